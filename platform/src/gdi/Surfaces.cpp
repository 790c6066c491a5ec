// Engine surfaces, palettes and devices: bitmaps in memory the fallbacks draw into, device surfaces the
// driver draws itself, and the colour layouts of both.

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "gdi/Objects.h"
#include "qvplatform/LargeBlocks.h"

namespace qvp::gdi {
namespace {

// Every object lives until it is deleted through its own call; registries hold the live ones.
Registry<Surface>& Surfaces()
{
    // Made on first use and never destroyed, so a handle can still be looked up while the
    // process's statics are being torn down.
    static auto* r = new Registry<Surface>;
    return *r;
}
Registry<Palette>& Palettes()
{
    static auto* r = new Registry<Palette>;
    return *r;
}
Registry<Device>& Devices()
{
    static auto* r = new Registry<Device>;
    return *r;
}

// Each new surface, bitmap or device, takes the next value as its iUniq; atomic because surfaces
// may be made on several threads.
std::atomic<ULONG> g_uniq{1};

// A bitmap above these is refused before anything is allocated: 2^30 pixels and 2 GiB of bits.
constexpr uint64_t kMaxPixels = uint64_t{1} << 30;
// The limit also keeps a row's stride within a LONG, as lDelta needs, where it is negated for
// bottom-up bitmaps.
constexpr uint64_t kMaxBytes = uint64_t{INT32_MAX};

// An even ramp from black to white with 2^bits entries. With 4 bits there are 16 entries 17 apart,
// so entry 5 is 85 in all three channels. Bits must be at least 1, or the division is by zero.
std::shared_ptr<Palette> GreyPalette(ULONG bits)
{
    auto pal = std::make_shared<Palette>();
    pal->mode = PAL_INDEXED;
    ULONG n = 1u << bits;
    for (ULONG i = 0; i < n; ++i) {
        ULONG v = i * 255 / (n - 1);
        pal->colors.push_back(v | (v << 8) | (v << 16));
    }
    return pal;
}

// Widens the field under a mask to 0..255, rounding down. The mask's bits must be contiguous. With
// mask 0x7C00 the shift is 10 and the maximum 31, so a field of 16 gives 16 * 255 / 31 = 131.
ULONG ExpandMask(ULONG value, FLONG mask)
{
    if (!mask) return 0;
    int shift = __builtin_ctz(mask);
    ULONG max = mask >> shift;
    return ((value & mask) >> shift) * 255 / max;
}

// The way back from ExpandMask, rounding to nearest to make up for its rounding down: level 131
// under 0x7C00 gives (131 * 31 + 127) / 255 = 16 again, stored as 0x4000.
ULONG PackMask(ULONG level, FLONG mask)
{
    if (!mask) return 0;
    int shift = __builtin_ctz(mask);
    ULONG max = mask >> shift;
    return (((level * max + 127) / 255) << shift) & mask;
}

}  // namespace

// Zero stands for a format without a plain pixel layout here; EngCreateBitmap and WritePng refuse
// such formats by it.
ULONG FormatBits(ULONG format)
{
    switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
    }
}

// Gives 0x00RRGGBB whatever the palette's mode, the order PaletteFromRgb takes and cairo's RGB24
// pixels use. The top byte is zero in every mode.
ULONG PaletteToRgb(const Palette& pal, ULONG value)
{
    switch (pal.mode) {
    case PAL_INDEXED: {
        // An index beyond the palette reads as black.
        if (value >= pal.colors.size()) return 0;
        ULONG c = pal.colors[value];  // 0x00BBGGRR
        return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }
    case PAL_BITFIELDS:
        return (ExpandMask(value, pal.masks[0]) << 16) | (ExpandMask(value, pal.masks[1]) << 8) |
               ExpandMask(value, pal.masks[2]);
    case PAL_RGB: return ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
    case PAL_CMYK: {
        // 0xKKYYMMCC: each ink takes its share of the light away.
        ULONG c = value & 0xFF, m = (value >> 8) & 0xFF, y = (value >> 16) & 0xFF, k = (value >> 24) & 0xFF;
        // With no ink and a black of 128, a channel keeps 255 * 127 / 255 = 127.
        auto comp = [k](ULONG ink) { return (255 - ink) * (255 - k) / 255; };
        return (comp(c) << 16) | (comp(m) << 8) | comp(y);
    }
    default: return value & 0xFFFFFF;  // PAL_BGR
    }
}

// Finds the pixel value for a 0x00RRGGBB colour. For an indexed palette that is the entry with the
// smallest squared distance over the three channels; an empty palette gives 0.
ULONG PaletteFromRgb(const Palette& pal, ULONG rgb)
{
    ULONG r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    switch (pal.mode) {
    case PAL_INDEXED: {
        ULONG best = 0;
        uint64_t bestDistance = UINT64_MAX;
        for (size_t i = 0; i < pal.colors.size(); ++i) {
            ULONG c = pal.colors[i];
            // Signed 64-bit differences, because unsigned ones would wrap when the entry is darker
            // than the colour. The entry has red in its low byte, the colour has it in the third.
            int64_t dr = int64_t(c & 0xFF) - r, dg = int64_t((c >> 8) & 0xFF) - g, db = int64_t((c >> 16) & 0xFF) - b;
            uint64_t d = uint64_t(dr * dr + dg * dg + db * db);
            // Strictly less, so of equally near entries the lowest index wins.
            if (d < bestDistance) {
                bestDistance = d;
                best = ULONG(i);
            }
        }
        return best;
    }
    case PAL_BITFIELDS: return PackMask(r, pal.masks[0]) | PackMask(g, pal.masks[1]) | PackMask(b, pal.masks[2]);
    case PAL_RGB: return r | (g << 8) | (b << 16);
    case PAL_CMYK: {
        // Black takes what all three channels lack, and the inks the rest: 0xFF8000 has k = 0 and
        // inks 0, 127 and 255, packed as 0x00FF7F00.
        ULONG k = 255 - std::max({r, g, b});
        // Pure black leaves no light to share out, and the ink formula would divide by zero.
        if (k == 255) return 0xFF000000u;
        auto ink = [k](ULONG v) { return (255 - v - k) * 255 / (255 - k); };
        return ink(r) | (ink(g) << 8) | (ink(b) << 16) | (k << 24);
    }
    default: return rgb & 0xFFFFFF;
    }
}

// A handle is the object's own address. It is looked up among the live palettes before anything is
// read through it, so a value that is not a live palette gives null. Devices and surfaces work the
// same way.
Palette* PaletteFromHandle(HPALETTE h)
{
    auto* p = reinterpret_cast<Palette*>(h);
    return p && Palettes().Has(p) ? p : nullptr;
}

Device* DeviceFromHandle(HDEV h)
{
    auto* d = reinterpret_cast<Device*>(h);
    return d && Devices().Has(d) ? d : nullptr;
}

Surface* SurfaceFromObject(SURFOBJ* pso)
{
    // The SURFOBJ is the first member of its Surface.
    auto* s = reinterpret_cast<Surface*>(pso);
    return s && Surfaces().Has(s) ? s : nullptr;
}

Surface* SurfaceFromHandle(HSURF h)
{
    auto* s = reinterpret_cast<Surface*>(h);
    return s && Surfaces().Has(s) ? s : nullptr;
}

// The palette the surface was given, or else the default for its format. It returns a copy, so a
// caller going over many pixels should fetch it once, as WritePng does.
Palette SurfacePalette(const Surface& s)
{
    if (s.palette) return *s.palette;
    ULONG bits = FormatBits(s.so.iBitmapFormat);
    // Zero bits must not reach GreyPalette, which would divide by zero.
    if (bits && bits <= 8) return *GreyPalette(bits);
    Palette pal;
    // Without a palette of its own, a 16-bit surface is read as 5-5-5 with the top bit unused.
    if (bits == 16) {
        pal.mode = PAL_BITFIELDS;
        pal.masks[0] = 0x7C00;
        pal.masks[1] = 0x03E0;
        pal.masks[2] = 0x001F;
    }
    return pal;
}

// Reads the raw pixel value, not a colour; PaletteToRgb makes one of it. Coordinates are not
// checked here, so callers keep them inside the bitmap.
ULONG PixelAccess::Get(LONG x, LONG y) const
{
    const BYTE* row = Row(y);
    switch (bits_) {
    // The leftmost pixel sits in the highest bit: x = 10 is byte 1, shifted right by 5. Four-bit
    // pixels likewise have the even x in the high half.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    case 8: return row[x];
    case 16: return ULONG(row[2 * x]) | (ULONG(row[2 * x + 1]) << 8);
    case 24: return ULONG(row[3 * x]) | (ULONG(row[3 * x + 1]) << 8) | (ULONG(row[3 * x + 2]) << 16);
    case 32: {
        ULONG v;
        // Copied bytewise, so the row needs no particular alignment.
        std::memcpy(&v, row + 4 * x, 4);
        return v;
    }
    default: return 0;
    }
}

// Stores the low bits of value that fit the format and drops the rest. Coordinates are unchecked,
// as in Get. Below 8 bits a pixel shares its byte with neighbours, so the byte is read, changed
// and written back; two threads must not write pixels of the same byte at once.
void PixelAccess::Set(LONG x, LONG y, ULONG value) const
{
    BYTE* row = Row(y);
    switch (bits_) {
    case 1: {
        BYTE bit = BYTE(0x80 >> (x & 7));
        row[x >> 3] = (value & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
        break;
    }
    case 4:
        if (x & 1) row[x >> 1] = BYTE((row[x >> 1] & 0xF0) | (value & 0x0F));
        else row[x >> 1] = BYTE((row[x >> 1] & 0x0F) | ((value & 0x0F) << 4));
        break;
    case 8: row[x] = BYTE(value); break;
    case 16:
        row[2 * x] = BYTE(value);
        row[2 * x + 1] = BYTE(value >> 8);
        break;
    case 24:
        row[3 * x] = BYTE(value);
        row[3 * x + 1] = BYTE(value >> 8);
        row[3 * x + 2] = BYTE(value >> 16);
        break;
    case 32: std::memcpy(row + 4 * x, &value, 4); break;
    default: break;
    }
}

// The callbacks are copied into the device, which lives until DeleteDevice.
HDEV CreateDevice(const DeviceCallbacks& callbacks)
{
    auto* d = new Device{callbacks};
    Devices().Add(d);
    return reinterpret_cast<HDEV>(d);
}

void DeleteDevice(HDEV hdev)
{
    Device* d = DeviceFromHandle(hdev);
    if (!d) return;
    // Taken off the registry before it is freed, so no lookup can return a device already deleted.
    // The surface and palette deletions keep the same order.
    Devices().Remove(d);
    delete d;
}

// An unknown handle gives 0, the same as a surface with no hooks.
FLONG SurfaceHooks(HSURF hsurf)
{
    Surface* s = SurfaceFromHandle(hsurf);
    return s ? s->hooks : 0;
}

BOOL SetSurfacePalette(HSURF hsurf, HPALETTE hpal)
{
    Surface* s = SurfaceFromHandle(hsurf);
    Palette* p = PaletteFromHandle(hpal);
    if (!s || !p) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The surface gets a copy of its own, so the caller may delete its palette afterwards.
    s->palette = std::make_shared<Palette>(*p);
    return TRUE;
}

// The colour of one pixel as 0x00RRGGBB. Failure is 0xFFFFFFFF, which no colour can equal because
// the top byte of a colour is zero. Device surfaces fail here, as they are made without pvScan0.
ULONG PixelRgb(SURFOBJ* pso, LONG x, LONG y)
{
    Surface* s = SurfaceFromObject(pso);
    if (!s || !s->so.pvScan0 || x < 0 || y < 0 || x >= s->so.sizlBitmap.cx || y >= s->so.sizlBitmap.cy)
        return 0xFFFFFFFF;
    return PaletteToRgb(SurfacePalette(*s), PixelAccess(s->so).Get(x, y));
}

// Converts the bitmap to a cairo image pixel by pixel and writes that as PNG. On failure the
// reason goes to error, which may be null.
bool WritePng(SURFOBJ* pso, const std::string& hostPath, std::string* error)
{
    Surface* s = SurfaceFromObject(pso);
    if (!s || !s->so.pvScan0 || s->so.iType != STYPE_BITMAP || !FormatBits(s->so.iBitmapFormat)) {
        if (error) *error = "not a bitmap surface";
        return false;
    }
    if (std::string why; !DrawLibrariesReady(&why)) {
        if (error) *error = why;
        return false;
    }
    const LONG w = s->so.sizlBitmap.cx, h = s->so.sizlBitmap.cy;
    cairo_surface_t* img = DrawLib().cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    // Cairo reports failure through an error surface instead of null, and that surface is
    // destroyed like a real one.
    if (DrawLib().cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
        DrawLib().cairo_surface_destroy(img);
        if (error) *error = "out of memory";
        return false;
    }
    // Cairo wants a flush before its pixels are touched directly and mark_dirty afterwards;
    // without the latter it may work from stale contents.
    DrawLib().cairo_surface_flush(img);
    Palette pal = SurfacePalette(*s);
    PixelAccess px(s->so);
    BYTE* data = DrawLib().cairo_image_surface_get_data(img);
    int stride = DrawLib().cairo_image_surface_get_stride(img);
    for (LONG y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        // RGB24 pixels are native 32-bit words with the top byte unused, so the converted colour
        // is stored as it is.
        for (LONG x = 0; x < w; ++x) row[x] = PaletteToRgb(pal, px.Get(x, y));
    }
    DrawLib().cairo_surface_mark_dirty(img);
    cairo_status_t st = DrawLib().cairo_surface_write_to_png(img, hostPath.c_str());
    // Released before the status is looked at, so success and failure both free the image.
    DrawLib().cairo_surface_destroy(img);
    if (st != CAIRO_STATUS_SUCCESS) {
        if (error) *error = std::string("cannot write ") + hostPath + ": " + DrawLib().cairo_status_to_string(st);
        return false;
    }
    return true;
}

}  // namespace qvp::gdi

using namespace qvp::gdi;

// Zero bytes give null, not a block. Memory is cleared only under FL_ZERO_MEMORY, and it goes back
// through EngFreeMem.
PVOID EngAllocMem(ULONG Flags, ULONG cjMem, ULONG /*ulTag*/)
{
    if (cjMem == 0) return nullptr;
    return (Flags & FL_ZERO_MEMORY) ? std::calloc(1, cjMem) : std::malloc(cjMem);
}

VOID EngFreeMem(PVOID pv) { std::free(pv); }

// Makes a bitmap over the caller's bits, or over a new block when pvBits is null. All sizes are
// worked out in 64 bits and checked before anything is allocated.
HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits)
{
    // A bitmap holds pixels only: what draws on it through cairo asks for cairo itself, so that a print
    // that only hands bitmaps to its driver does not load cairo and the X libraries it brings.
    if (!BaseLibrariesReady()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    ULONG bits = FormatBits(iFormat);
    // The signs are tested first, since a negative size cast to unsigned would become huge.
    if (!bits || sizl.cx <= 0 || sizl.cy <= 0 || uint64_t(sizl.cx) * uint64_t(sizl.cy) > kMaxPixels) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The least a row can take, against the caller's lWidth or, when that is 0, rows padded to 32
    // bits. Five pixels of 24 bits are 120 bits: at least 15 bytes, padded to 16. Only the size of
    // lWidth counts; the row order comes from BMF_TOPDOWN.
    uint64_t minRow = (uint64_t(sizl.cx) * bits + 7) / 8;
    uint64_t stride = lWidth ? uint64_t(lWidth < 0 ? -int64_t(lWidth) : lWidth)
                             : (uint64_t(sizl.cx) * bits + 31) / 32 * 4;
    if (stride < minRow || stride * uint64_t(sizl.cy) > kMaxBytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto s = std::make_unique<Surface>();
    size_t bytes = size_t(stride * uint64_t(sizl.cy));
    BYTE* base = static_cast<BYTE*>(pvBits);
    if (!base) {
        // Only a block allocated here is recorded in memory, which EngDeleteSurface frees; bits
        // passed in stay the caller's.
        s->memory = static_cast<BYTE*>(qvp::AllocateBlock(bytes, !(fl & BMF_NOZEROINIT)));
        if (!s->memory) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        base = s->memory;
    }
    SURFOBJ& so = s->so;
    so.hsurf = reinterpret_cast<HSURF>(s.get());
    so.sizlBitmap = sizl;
    so.cjBits = ULONG(bytes);
    so.pvBits = base;
    if (fl & BMF_TOPDOWN) {
        so.pvScan0 = base;
        so.lDelta = LONG(stride);
    } else {
        // Bottom-up: the top row lies last in memory and lDelta steps backwards. With 3 rows of 16
        // bytes, pvScan0 is base + 32 and row 2 is at base. Rows are therefore found from pvScan0
        // and lDelta, not from pvBits.
        so.pvScan0 = base + (uint64_t(sizl.cy) - 1) * stride;
        so.lDelta = -LONG(stride);
    }
    so.iUniq = g_uniq++;
    so.iBitmapFormat = iFormat;
    so.iType = STYPE_BITMAP;
    so.fjBitmap = USHORT(fl & (BMF_TOPDOWN | BMF_DONTCACHE | BMF_USERMEM | BMF_KMSECTION | BMF_NOTSYSMEM));
    // Ownership passes to the registry's user here: from now on the surface lives until
    // EngDeleteSurface.
    Surface* raw = s.release();
    Surfaces().Add(raw);
    return reinterpret_cast<HBITMAP>(raw);
}

// The surface starts with no device and no hooks set; EngAssociateSurface ties it to a device.
HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat)
{
    // A device's surface holds no pixels: only its clips and the objects of its drawing calls reach the
    // libraries, and what of them draws through cairo asks for it itself.
    if (!BaseLibrariesReady()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (sizl.cx <= 0 || sizl.cy <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* s = new Surface;
    s->so.dhsurf = dhsurf;
    s->so.hsurf = reinterpret_cast<HSURF>(s);
    s->so.sizlBitmap = sizl;
    s->so.iUniq = g_uniq++;
    s->so.iBitmapFormat = iFormatCompat;
    s->so.iType = STYPE_DEVICE;
    Surfaces().Add(s);
    return reinterpret_cast<HSURF>(s);
}

BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks)
{
    Surface* s = SurfaceFromHandle(hsurf);
    Device* d = DeviceFromHandle(hdev);
    // Everything is checked before the surface changes, so a refused call leaves its earlier
    // association as it was.
    if (!s || !d || (flHooks & ~FLONG(HOOK_FLAGS))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    s->hdev = hdev;
    s->hooks = flHooks;
    s->so.hdev = hdev;
    // Copied now, so the SURFOBJ shows the device's dhpdev as it was when the two were associated.
    s->so.dhpdev = d->callbacks.dhpdev;
    return TRUE;
}

BOOL EngDeleteSurface(HSURF hsurf)
{
    Surface* s = SurfaceFromHandle(hsurf);
    // A locked surface is refused, since a caller of EngLockSurface still holds a pointer into it.
    if (!s || s->locks > 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Surfaces().Remove(s);
    // The bits go before the surface, because the pointer to them is stored in it.
    qvp::FreeBlock(s->memory);
    delete s;
    return TRUE;
}

// The pointer is into the surface itself, not a copy. Locks are counted, not exclusive: each one
// needs its own EngUnlockSurface before the surface can be deleted.
SURFOBJ* EngLockSurface(HSURF hsurf)
{
    Surface* s = SurfaceFromHandle(hsurf);
    if (!s) return nullptr;
    ++s->locks;
    return &s->so;
}

VOID EngUnlockSurface(SURFOBJ* pso)
{
    Surface* s = SurfaceFromObject(pso);
    // An unlock too many is ignored, so the count never falls below zero.
    if (s && s->locks > 0) --s->locks;
}

// The colours are copied, so pulColors need not outlive the call. An indexed palette needs 1 to
// 65536 of them and a bitfield palette three nonzero masks; the other modes ignore both.
HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen, FLONG flBlue)
{
    auto pal = std::make_unique<Palette>();
    pal->mode = iMode;
    switch (iMode) {
    case PAL_INDEXED:
        if (cColors == 0 || cColors > 65536 || !pulColors) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        pal->colors.assign(pulColors, pulColors + cColors);
        // Keeps 0x00BBGGRR and drops whatever the caller had in the top byte.
        for (ULONG& c : pal->colors) c &= 0xFFFFFF;
        break;
    case PAL_BITFIELDS:
        if (!flRed || !flGreen || !flBlue) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        pal->masks[0] = flRed;
        pal->masks[1] = flGreen;
        pal->masks[2] = flBlue;
        break;
    case PAL_RGB:
    case PAL_BGR:
    case PAL_CMYK: break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
    Palette* raw = pal.release();
    Palettes().Add(raw);
    return reinterpret_cast<HPALETTE>(raw);
}

BOOL EngDeletePalette(HPALETTE hpal)
{
    Palette* p = PaletteFromHandle(hpal);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Palettes().Remove(p);
    delete p;
    return TRUE;
}

ULONG PALOBJ_cGetColors(PALOBJ* ppalo, ULONG iStart, ULONG cColors, ULONG* pulColors)
{
    // A PALOBJ is handed out as the engine palette itself.
    Palette* p = PaletteFromHandle(reinterpret_cast<HPALETTE>(ppalo));
    // A start past the end is refused here, so the subtraction below cannot wrap.
    if (!p || !pulColors || p->mode != PAL_INDEXED || iStart >= p->colors.size()) return 0;
    // Cut to what is left: from 250 in a palette of 256, a request for 16 copies 6. The return
    // value tells the caller how many were written.
    ULONG n = std::min<ULONG>(cColors, ULONG(p->colors.size() - iStart));
    std::memcpy(pulColors, p->colors.data() + iStart, n * sizeof(ULONG));
    return n;
}

// Fills a rectangle with iColor, a raw pixel value in the surface's own format and not an RGB
// colour.
BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor)
{
    Surface* s = SurfaceFromObject(pso);
    if (!s || !prcl || s->so.iType != STYPE_BITMAP || !s->so.pvScan0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Cut to the bitmap, as Set checks nothing: -5 to 10 on a bitmap 8 wide becomes 0 to 8. An
    // empty or inverted rectangle fills nothing and still succeeds.
    LONG left = std::max<LONG>(prcl->left, 0), top = std::max<LONG>(prcl->top, 0);
    LONG right = std::min<LONG>(prcl->right, s->so.sizlBitmap.cx);
    LONG bottom = std::min<LONG>(prcl->bottom, s->so.sizlBitmap.cy);
    PixelAccess px(s->so);
    for (LONG y = top; y < bottom; ++y)
        for (LONG x = left; x < right; ++x) px.Set(x, y, iColor);
    return TRUE;
}

// Multiplies in 64 bits, where two ints cannot overflow, then divides with rounding. It gives -1
// for a zero divisor or a result too large for an int, which a caller cannot tell from a true -1.
int MulDiv(int nNumber, int nNumerator, int nDenominator)
{
    if (nDenominator == 0) return -1;
    int64_t product = int64_t(nNumber) * nNumerator;
    // Rounded half away from zero: add half the divisor's size in the direction of the result's sign.
    int64_t half = (nDenominator < 0 ? -int64_t(nDenominator) : int64_t(nDenominator)) / 2;
    bool negative = (product < 0) != (nDenominator < 0);
    // The sign is set aside and put back at the end: -7 * 1 / 2 becomes (7 + 1) / 2 = 4, then -4.
    int64_t magnitude = (product < 0 ? -product : product) + half;
    int64_t q = magnitude / (nDenominator < 0 ? -int64_t(nDenominator) : int64_t(nDenominator));
    if (negative) q = -q;
    if (q > INT_MAX || q < INT_MIN) return -1;
    return int(q);
}
