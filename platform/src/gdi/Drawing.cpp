// The engine's drawing fallbacks over bitmap surfaces. Every call works on raw pixel values of the target's
// format (colour indexes or packed colours): raster operations combine values bit by bit as GDI does, and
// cairo rasterises paths without anti-aliasing (a pixel is drawn when its centre is inside, as GDI fills).
// The drawing area of a call is always its clip intersected with the surface, so no call writes outside the
// surface and the cost of a call is bounded by the area it may touch.

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "gdi/Objects.h"

using namespace qvp::gdi;

namespace {

Surface* Bitmap(SURFOBJ* pso)
{
    Surface* s = SurfaceFromObject(pso);
    if (!s || s->so.iType != STYPE_BITMAP || !s->so.pvScan0 || !FormatBits(s->so.iBitmapFormat)) return nullptr;
    return s;
}

BOOL Fail()
{
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

RECTL Extent(const Surface& s) { return {0, 0, s.so.sizlBitmap.cx, s.so.sizlBitmap.cy}; }

RECTL Ordered(const RECTL& r)
{
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
            std::max(r.top, r.bottom)};
}

RECTL Intersect(const RECTL& a, const RECTL& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

ULONG ValueMask(ULONG bits) { return bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1); }

// A ROP3 on pattern, source and destination values: bit i of the code, for i = P·4 + S·2 + D, gives the
// result where the three operands have those bits.
ULONG Rop3(BYTE rop, ULONG p, ULONG s, ULONG d)
{
    ULONG result = 0;
    for (int i = 0; i < 8; ++i)
        if (rop & (1 << i)) result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return result;
}

// A binary raster operation R2_* on pen (brush) and destination values.
ULONG Rop2(ULONG r2, ULONG p, ULONG d)
{
    BYTE code = BYTE((r2 - 1) & 0x0F);
    ULONG result = 0;
    for (int i = 0; i < 4; ++i)
        if (code & (1 << i)) result |= ((i & 2) ? p : ~p) & ((i & 1) ? d : ~d);
    return result;
}

bool UsesSource(BYTE rop) { return ((rop >> 2) ^ rop) & 0x33; }
bool UsesPattern(BYTE rop) { return ((rop >> 4) ^ rop) & 0x0F; }

template <typename F>
void ForEachPixel(const Region& region, F&& f)
{
    int n = 0;
    const pixman_box32_t* boxes = region.Boxes(&n);
    for (int i = 0; i < n; ++i)
        for (LONG y = boxes[i].y1; y < boxes[i].y2; ++y)
            for (LONG x = boxes[i].x1; x < boxes[i].x2; ++x) f(x, y);
}

// Paints the pixels of a region with a brush through a mix.
bool PaintRegion(Surface* s, const Region& region, BRUSHOBJ* pbo, const POINTL* origin, MIX mix)
{
    ULONG r2 = mix & 0xFF;
    if (r2 < R2_BLACK || r2 > R2_WHITE) return false;
    PixelAccess px(s->so);
    ULONG mask = ValueMask(px.Bits());
    bool ok = true;
    ForEachPixel(region, [&](LONG x, LONG y) {
        ULONG p = 0;
        if (!BrushPixel(pbo, origin, x, y, &p)) {
            ok = false;
            return;
        }
        px.Set(x, y, Rop2(r2, p, px.Get(x, y)) & mask);
    });
    return ok;
}

// The pixels of a region covered by what draw puts on a cairo context in device coordinates (no
// anti-aliasing), where draw covers nothing outside reach: only the region within reach is rasterised and
// scanned, so a small shape on a large page costs its own size. Null region when cairo fails.
bool Coverage(const Region& clip, const RECTL& reach, const std::function<void(cairo_t*)>& draw, Region* out)
{
    Region area = clip;
    area.Intersect(reach);
    RECTL e = area.Extents();
    if (e.right <= e.left || e.bottom <= e.top) {
        *out = Region();
        return true;
    }
    if (!DrawLibrariesReady()) return false;
    cairo_surface_t* img = DrawLib().cairo_image_surface_create(CAIRO_FORMAT_A8, e.right - e.left, e.bottom - e.top);
    if (DrawLib().cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
        DrawLib().cairo_surface_destroy(img);
        return false;
    }
    cairo_t* cr = DrawLib().cairo_create(img);
    DrawLib().cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    DrawLib().cairo_translate(cr, -double(e.left), -double(e.top));
    draw(cr);
    DrawLib().cairo_destroy(cr);
    DrawLib().cairo_surface_flush(img);
    const BYTE* data = DrawLib().cairo_image_surface_get_data(img);
    int stride = DrawLib().cairo_image_surface_get_stride(img);
    std::vector<pixman_box32_t> boxes;
    int n = 0;
    const pixman_box32_t* b = area.Boxes(&n);
    for (int i = 0; i < n; ++i)
        for (LONG y = b[i].y1; y < b[i].y2; ++y) {
            const BYTE* row = data + static_cast<ptrdiff_t>(y - e.top) * stride - e.left;
            LONG x = b[i].x1;
            while (x < b[i].x2) {
                while (x < b[i].x2 && row[x] < 0x80) ++x;
                LONG start = x;
                while (x < b[i].x2 && row[x] >= 0x80) ++x;
                if (x > start) boxes.push_back({start, y, x, y + 1});
            }
        }
    DrawLib().cairo_surface_destroy(img);
    Region r;
    DrawLib().pixman_region32_fini(r.Get());
    DrawLib().pixman_region32_init_rects(r.Get(), boxes.data(), int(boxes.size()));
    *out = r;
    return true;
}

void AddPath(cairo_t* cr, const std::vector<Polygon>& polys, bool closeAll)
{
    for (const Polygon& poly : polys) {
        if (poly.points.empty()) continue;
        DrawLib().cairo_move_to(cr, poly.points[0].first, poly.points[0].second);
        for (size_t i = 1; i < poly.points.size(); ++i)
            DrawLib().cairo_line_to(cr, poly.points[i].first, poly.points[i].second);
        if (closeAll || poly.closed) DrawLib().cairo_close_path(cr);
    }
}

// The transform's average scale (the square root of its determinant), for widths in world units.
double XformScale(XFORMOBJ* pxo)
{
    Xform* x = XformFromObject(pxo);
    if (!x) return 1.0;
    return std::sqrt(std::fabs(x->m11 * x->m22 - x->m12 * x->m21));
}

// One source pixel of a stretch: the pixel whose span holds the centre of destination pixel i of n, over
// a source span from s0 of sn pixels (negative sn mirrors).
LONG StretchIndex(LONG i, LONG n, LONG s0, LONG sn)
{
    double t = (double(i) + 0.5) * double(sn) / double(n);
    return s0 + LONG(std::floor(t));
}

// The common body of the stretching blits: maps each destination pixel to its source pixel and hands both
// to put, which draws it.
bool Stretch(Surface* dst, Surface* src, CLIPOBJ* pco, const RECTL& dstRect, const RECTL& srcRect,
             const std::function<void(LONG x, LONG y, LONG sx, LONG sy)>& put)
{
    LONG dw = dstRect.right - dstRect.left, dh = dstRect.bottom - dstRect.top;
    LONG sw = srcRect.right - srcRect.left, sh = srcRect.bottom - srcRect.top;
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return true;
    // A mirrored destination is the same as a mirrored source.
    LONG sx0 = srcRect.left, sy0 = srcRect.top;
    if (dw < 0) {
        sx0 = srcRect.right;
        sw = -sw;
        dw = -dw;
    }
    if (dh < 0) {
        sy0 = srcRect.bottom;
        sh = -sh;
        dh = -dh;
    }
    RECTL d = Ordered(dstRect);
    Region region = ClipRegion(pco, Intersect(d, Extent(*dst)));
    LONG srcW = src->so.sizlBitmap.cx, srcH = src->so.sizlBitmap.cy;
    ForEachPixel(region, [&](LONG x, LONG y) {
        LONG sx = StretchIndex(x - d.left, dw, sx0, sw);
        LONG sy = StretchIndex(y - d.top, dh, sy0, sh);
        if (sx < 0 || sy < 0 || sx >= srcW || sy >= srcH) return;
        put(x, y, sx, sy);
    });
    return true;
}

ULONG SourceRgb(Surface* src, ULONG raw) { return PaletteToRgb(SurfacePalette(*src), raw); }

// A device-managed surface whose driver copies bitmaps onto it (HOOK_COPYBITS with the device's DrvCopyBits), with
// that function; null for any other surface.
Surface* DeviceManaged(SURFOBJ* pso, PFN_DrvCopyBits* copyBits)
{
    Surface* s = SurfaceFromObject(pso);
    if (!s || s->so.iType != STYPE_DEVICE || !(s->hooks & HOOK_COPYBITS) || !FormatBits(s->so.iBitmapFormat))
        return nullptr;
    Device* d = DeviceFromHandle(s->hdev);
    if (!d || !d->callbacks.copyBits) return nullptr;
    *copyBits = d->callbacks.copyBits;
    return s;
}

// The pixels of a device-managed surface simulated at a time: a band is the call's width by as many rows as keep
// each of its bitmaps within this many pixels (at least one row).
constexpr int64_t kDeviceBandPixels = int64_t(1) << 22;

// Draws a call on a bitmap of the device's format whose pixel (0, 0) is the device's (dx, dy).
using BandDrawing = std::function<BOOL(SURFOBJ* bitmap, LONG dx, LONG dy)>;

struct LockedBitmap {
    ScopedSurface handle;
    SURFOBJ* so = nullptr;
    LockedBitmap(SIZEL size, ULONG format)
        : handle(SurfaceOf(EngCreateBitmap(size, 0, format, BMF_TOPDOWN, nullptr))),
          so(handle ? EngLockSurface(handle.get()) : nullptr)
    {
    }
    ~LockedBitmap()
    {
        if (so) EngUnlockSurface(so);
    }
};

// Windows: the engine cannot draw on a device-managed surface; it draws the call on a bitmap and hands the result
// to the driver's DrvCopyBits. Here band by band over the call's area: the call is drawn on two bitmaps, one of
// pixels with all bits clear and one with all bits set. A pixel that comes out as it went in on both is one the
// call leaves alone (a mask's transparent part): it is kept out of the clip the driver gets, so the device keeps
// what lies under it. A pixel that comes out the same on both is written with that value. Any other depends on
// what the device shows: the band is read from the device through DrvCopyBits (a printer gives white paper) and the
// call drawn on it for those pixels.
BOOL DrawOnDevice(Surface* device, PFN_DrvCopyBits copyBits, CLIPOBJ* pco, const RECTL& target,
                  const BandDrawing& draw)
{
    RECTL area = Intersect(Ordered(target), Extent(*device));
    if (pco && pco->iDComplexity != DC_TRIVIAL) area = Intersect(area, Ordered(pco->rclBounds));
    if (area.left >= area.right || area.top >= area.bottom) return TRUE;
    const ULONG format = device->so.iBitmapFormat;
    const LONG width = area.right - area.left;
    const LONG bandRows = LONG(std::max<int64_t>(1, kDeviceBandPixels / width));
    for (LONG top = area.top; top < area.bottom; top += bandRows) {
        const LONG rows = std::min(bandRows, area.bottom - top);
        LockedBitmap clear(SIZEL{width, rows}, format), set(SIZEL{width, rows}, format);
        if (!clear.so || !set.so) return Fail();
        std::fill_n(static_cast<BYTE*>(set.so->pvBits), set.so->cjBits, BYTE(0xFF));
        if (!draw(clear.so, area.left, top) || !draw(set.so, area.left, top)) return FALSE;
        PixelAccess low(*clear.so), high(*set.so);
        const ULONG all = ValueMask(low.Bits());
        bool readsDevice = false;
        for (LONG y = 0; y < rows && !readsDevice; ++y)
            for (LONG x = 0; x < width && !readsDevice; ++x) {
                const ULONG a = low.Get(x, y), b = high.Get(x, y);
                readsDevice = a != b && !(a == 0 && b == all);
            }
        std::unique_ptr<LockedBitmap> shown;
        if (readsDevice) {
            shown = std::make_unique<LockedBitmap>(SIZEL{width, rows}, format);
            RECTL whole{0, 0, width, rows};
            POINTL from{area.left, top};
            if (!shown->so || !copyBits(shown->so, &device->so, nullptr, nullptr, &whole, &from) ||
                !draw(shown->so, area.left, top))
                return Fail();
        }
        // The written pixels, as runs of rows; their values go into the first bitmap.
        std::vector<RECTL> runs;
        for (LONG y = 0; y < rows; ++y) {
            LONG start = -1;
            for (LONG x = 0; x <= width; ++x) {
                bool written = false;
                if (x < width) {
                    const ULONG a = low.Get(x, y), b = high.Get(x, y);
                    written = !(a == 0 && b == all);
                    if (written && a != b) low.Set(x, y, PixelAccess(*shown->so).Get(x, y));
                }
                if (written && start < 0) start = x;
                if (!written && start >= 0) {
                    runs.push_back({area.left + start, top + y, area.left + x, top + y + 1});
                    start = -1;
                }
            }
        }
        if (runs.empty()) continue;
        ClipPtr written = MakeRectClip(runs);
        ClipPtr clip = pco && pco->iDComplexity != DC_TRIVIAL ? IntersectClips(pco, written.get())
                                                              : std::move(written);
        if (!clip) return Fail();
        const RECTL& b = clip->rclBounds;
        if (b.left >= b.right || b.top >= b.bottom) continue;
        RECTL band{area.left, top, area.right, top + rows};
        POINTL origin{0, 0};
        if (!copyBits(&device->so, clear.so, clip.get(), nullptr, &band, &origin)) return FALSE;
    }
    return TRUE;
}

RECTL Moved(const RECTL& r, LONG dx, LONG dy) { return {r.left - dx, r.top - dy, r.right - dx, r.bottom - dy}; }

// The three corners of EngPlgBlt's parallelogram in pixels (upper left, upper right, lower left of the source) and
// the pixels that bound all four corners (28.4 keeps each within 2^27 pixels of the origin, the fourth within three
// times that).
struct Parallelogram {
    double x[3], y[3];
    RECTL box;
};
Parallelogram ParallelogramOf(const POINTFIX* pptfx)
{
    Parallelogram p{};
    for (int i = 0; i < 3; ++i) {
        p.x[i] = pptfx[i].x / 16.0;
        p.y[i] = pptfx[i].y / 16.0;
    }
    const double xs[4] = {p.x[0], p.x[1], p.x[2], p.x[1] + p.x[2] - p.x[0]};
    const double ys[4] = {p.y[0], p.y[1], p.y[2], p.y[1] + p.y[2] - p.y[0]};
    p.box = {LONG(std::floor(*std::min_element(xs, xs + 4))), LONG(std::floor(*std::min_element(ys, ys + 4))),
             LONG(std::ceil(*std::max_element(xs, xs + 4))), LONG(std::ceil(*std::max_element(ys, ys + 4)))};
    return p;
}

}  // namespace

BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4)
{
    PFN_DrvCopyBits copyBits = nullptr;
    if (Surface* device = DeviceManaged(psoTrg, &copyBits)) {
        if (!prclTrg) return Fail();
        const POINTL brush = pptlBrush ? *pptlBrush : POINTL{0, 0};
        return DrawOnDevice(device, copyBits, pco, *prclTrg, [&](SURFOBJ* bitmap, LONG dx, LONG dy) {
            RECTL moved = Moved(*prclTrg, dx, dy);
            POINTL origin{brush.x - dx, brush.y - dy};
            return EngBitBlt(bitmap, psoSrc, psoMask, nullptr, pxlo, &moved, pptlSrc, pptlMask, pbo, &origin, rop4);
        });
    }
    Surface* dst = Bitmap(psoTrg);
    if (!dst || !prclTrg) return Fail();
    BYTE fg = BYTE(rop4 & 0xFF), bg = BYTE((rop4 >> 8) & 0xFF);
    bool needSource = UsesSource(fg) || UsesSource(bg);
    bool needPattern = UsesPattern(fg) || UsesPattern(bg);
    bool needMask = fg != bg;
    Surface* src = needSource ? Bitmap(psoSrc) : nullptr;
    Surface* mask = needMask ? Bitmap(psoMask) : nullptr;
    if ((needSource && (!src || !pptlSrc)) || (needPattern && !pbo) ||
        (needMask && (!mask || mask->so.iBitmapFormat != BMF_1BPP)))
        return Fail();
    RECTL target = Ordered(*prclTrg);
    RECTL area = Intersect(target, Extent(*dst));
    if (src) {
        // Only where the source has pixels.
        LONG ox = pptlSrc->x - target.left, oy = pptlSrc->y - target.top;
        area = Intersect(area, {-ox, -oy, src->so.sizlBitmap.cx - ox, src->so.sizlBitmap.cy - oy});
    }
    if (mask) {
        POINTL m = pptlMask ? *pptlMask : POINTL{0, 0};
        LONG ox = m.x - target.left, oy = m.y - target.top;
        area = Intersect(area, {-ox, -oy, mask->so.sizlBitmap.cx - ox, mask->so.sizlBitmap.cy - oy});
    }
    Region region = ClipRegion(pco, area);
    if (region.Empty()) return TRUE;
    PixelAccess dpx(dst->so);
    ULONG vmask = ValueMask(dpx.Bits());
    // A source that is the target is read from a copy, so overlapping moves see the pixels as they were.
    std::vector<ULONG> copy;
    RECTL e = region.Extents();
    LONG ox = src ? pptlSrc->x - target.left : 0, oy = src ? pptlSrc->y - target.top : 0;
    if (src && src == dst) {
        copy.resize(size_t(e.right - e.left) * size_t(e.bottom - e.top));
        PixelAccess spx(src->so);
        for (LONG y = e.top; y < e.bottom; ++y)
            for (LONG x = e.left; x < e.right; ++x)
                copy[size_t(y - e.top) * size_t(e.right - e.left) + size_t(x - e.left)] = spx.Get(x + ox, y + oy);
    }
    PixelAccess spx(src ? src->so : dst->so);
    PixelAccess mpx(mask ? mask->so : dst->so);
    POINTL m = pptlMask ? *pptlMask : POINTL{0, 0};
    bool ok = true;
    ForEachPixel(region, [&](LONG x, LONG y) {
        ULONG s = 0, p = 0;
        if (src) {
            s = copy.empty() ? spx.Get(x + ox, y + oy)
                             : copy[size_t(y - e.top) * size_t(e.right - e.left) + size_t(x - e.left)];
            s = XLATEOBJ_iXlate(pxlo, s);
        }
        if (needPattern && !BrushPixel(pbo, pptlBrush, x, y, &p)) {
            ok = false;
            return;
        }
        BYTE rop = fg;
        if (mask && !mpx.Get(x - target.left + m.x, y - target.top + m.y)) rop = bg;
        dpx.Set(x, y, Rop3(rop, p, s, dpx.Get(x, y)) & vmask);
    });
    return ok ? TRUE : Fail();
}

BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc)
{
    return EngBitBlt(psoDest, psoSrc, nullptr, pco, pxlo, prclDest, pptlSrc, nullptr, nullptr, nullptr, 0xCCCC);
}

BOOL EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT* /*pca*/, POINTL* /*pptlHTOrg*/, RECTL* prclDest, RECTL* prclSrc,
                      POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4)
{
    PFN_DrvCopyBits copyBits = nullptr;
    if (Surface* device = DeviceManaged(psoDest, &copyBits)) {
        if (!prclDest) return Fail();
        return DrawOnDevice(device, copyBits, pco, *prclDest, [&](SURFOBJ* bitmap, LONG dx, LONG dy) {
            RECTL moved = Moved(*prclDest, dx, dy);
            return EngStretchBltROP(bitmap, psoSrc, psoMask, nullptr, pxlo, nullptr, nullptr, &moved, prclSrc,
                                    pptlMask, iMode, pbo, rop4);
        });
    }
    Surface* dst = Bitmap(psoDest);
    Surface* src = Bitmap(psoSrc);
    if (!dst || !src || !prclDest || !prclSrc || iMode < BLACKONWHITE || iMode > HALFTONE) return Fail();
    BYTE fg = BYTE(rop4 & 0xFF), bg = BYTE((rop4 >> 8) & 0xFF);
    bool needPattern = UsesPattern(fg) || UsesPattern(bg);
    Surface* mask = psoMask ? Bitmap(psoMask) : nullptr;
    if ((needPattern && !pbo) || (psoMask && (!mask || mask->so.iBitmapFormat != BMF_1BPP))) return Fail();
    PixelAccess dpx(dst->so), spx(src->so), mpx(mask ? mask->so : src->so);
    ULONG vmask = ValueMask(dpx.Bits());
    POINTL m = pptlMask ? *pptlMask : POINTL{0, 0};
    bool ok = true;
    Stretch(dst, src, pco, *prclDest, *prclSrc, [&](LONG x, LONG y, LONG sx, LONG sy) {
        BYTE rop = fg;
        if (mask) {
            LONG mx = sx - prclSrc->left + m.x, my = sy - prclSrc->top + m.y;
            bool on = mx >= 0 && my >= 0 && mx < mask->so.sizlBitmap.cx && my < mask->so.sizlBitmap.cy &&
                      mpx.Get(mx, my);
            rop = on ? fg : bg;
        }
        ULONG p = 0;
        if (needPattern && !BrushPixel(pbo, nullptr, x, y, &p)) {
            ok = false;
            return;
        }
        ULONG s = XLATEOBJ_iXlate(pxlo, spx.Get(sx, sy));
        dpx.Set(x, y, Rop3(rop, p, s, dpx.Get(x, y)) & vmask);
    });
    return ok ? TRUE : Fail();
}

BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode)
{
    // With a mask, the source shows where the mask is 1 and the target stays where it is 0.
    return EngStretchBltROP(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode,
                            nullptr, psoMask ? 0xAACC : 0xCCCC);
}

BOOL EngAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, RECTL* prclSrc,
                   BLENDOBJ* pBlendObj)
{
    Surface* dst = Bitmap(psoDest);
    Surface* src = Bitmap(psoSrc);
    if (!dst || !src || !prclDest || !prclSrc || !pBlendObj) return Fail();
    const BLENDFUNCTION& bf = pBlendObj->BlendFunction;
    bool perPixel = (bf.AlphaFormat & AC_SRC_ALPHA) != 0;
    RECTL s = *prclSrc;
    if (bf.BlendOp != AC_SRC_OVER || (perPixel && src->so.iBitmapFormat != BMF_32BPP) || s.left > s.right ||
        s.top > s.bottom || s.left < 0 || s.top < 0 || s.right > src->so.sizlBitmap.cx ||
        s.bottom > src->so.sizlBitmap.cy || prclDest->left > prclDest->right || prclDest->top > prclDest->bottom)
        return Fail();
    Palette dstPal = SurfacePalette(*dst);
    PixelAccess dpx(dst->so), spx(src->so);
    ULONG sca = bf.SourceConstantAlpha;
    Stretch(dst, src, pco, *prclDest, s, [&](LONG x, LONG y, LONG sx, LONG sy) {
        ULONG raw = spx.Get(sx, sy);
        ULONG srgb, alpha;
        if (perPixel) {
            // Premultiplied BGRA: the colour bytes already carry the pixel's alpha.
            srgb = raw & 0xFFFFFF;
            alpha = raw >> 24;
        } else {
            srgb = pxlo ? PaletteToRgb(dstPal, XLATEOBJ_iXlate(pxlo, raw)) : SourceRgb(src, raw);
            alpha = 255;
        }
        ULONG drgb = PaletteToRgb(dstPal, dpx.Get(x, y));
        ULONG out = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            ULONG sc = (srgb >> shift) & 0xFF, dc = (drgb >> shift) & 0xFF;
            ULONG scaled = perPixel ? sc * sca / 255 : sc;
            ULONG a = alpha * sca / 255;
            ULONG v = perPixel ? scaled + dc * (255 - a) / 255 : (sc * sca + dc * (255 - sca)) / 255;
            out |= std::min<ULONG>(v, 255) << shift;
        }
        dpx.Set(x, y, PaletteFromRgb(dstPal, out) & ValueMask(dpx.Bits()));
    });
    return TRUE;
}

BOOL EngTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst, RECTL* prclSrc,
                       ULONG iTransColor, ULONG /*ulReserved*/)
{
    Surface* dst = Bitmap(psoDst);
    Surface* src = Bitmap(psoSrc);
    if (!dst || !src || !prclDst || !prclSrc) return Fail();
    PixelAccess dpx(dst->so), spx(src->so);
    ULONG vmask = ValueMask(dpx.Bits());
    Stretch(dst, src, pco, *prclDst, *prclSrc, [&](LONG x, LONG y, LONG sx, LONG sy) {
        ULONG raw = spx.Get(sx, sy);
        if (raw == iTransColor) return;
        dpx.Set(x, y, XLATEOBJ_iXlate(pxlo, raw) & vmask);
    });
    return TRUE;
}

BOOL EngPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
               COLORADJUSTMENT* /*pca*/, POINTL* /*pptlBrushOrg*/, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl,
               ULONG iMode)
{
    PFN_DrvCopyBits copyBits = nullptr;
    if (Surface* device = DeviceManaged(psoTrg, &copyBits)) {
        if (!pptfx || !prcl) return Fail();
        const Parallelogram p = ParallelogramOf(pptfx);
        return DrawOnDevice(device, copyBits, pco, p.box, [&](SURFOBJ* bitmap, LONG dx, LONG dy) {
            // A corner at the edge of 28.4's reach may pass it once moved to the band's origin: it stays at the edge,
            // some hundred million pixels off the band either way.
            auto fix = [](double v) {
                return FIX(std::lround(std::clamp(v * 16, double(INT32_MIN), double(INT32_MAX))));
            };
            POINTFIX moved[3];
            for (int i = 0; i < 3; ++i) moved[i] = {fix(p.x[i] - dx), fix(p.y[i] - dy)};
            return EngPlgBlt(bitmap, psoSrc, psoMsk, nullptr, pxlo, nullptr, nullptr, moved, prcl, pptl, iMode);
        });
    }
    Surface* dst = Bitmap(psoTrg);
    Surface* src = Bitmap(psoSrc);
    Surface* mask = psoMsk ? Bitmap(psoMsk) : nullptr;
    if (!dst || !src || !pptfx || !prcl || (psoMsk && (!mask || mask->so.iBitmapFormat != BMF_1BPP))) return Fail();
    RECTL s = Ordered(*prcl);
    LONG sw = s.right - s.left, sh = s.bottom - s.top;
    if (sw <= 0 || sh <= 0) return TRUE;
    const Parallelogram p = ParallelogramOf(pptfx);
    const double ax = p.x[0], ay = p.y[0];
    const double ux = p.x[1] - ax, uy = p.y[1] - ay;  // along the source's rows
    const double vx = p.x[2] - ax, vy = p.y[2] - ay;  // down the source's columns
    const double det = ux * vy - uy * vx;
    if (det == 0 || !std::isfinite(det)) return TRUE;  // a flat parallelogram covers no pixel
    Region region = ClipRegion(pco, Intersect(p.box, Extent(*dst)));
    PixelAccess dpx(dst->so), spx(src->so), mpx(mask ? mask->so : src->so);
    ULONG vmask = ValueMask(dpx.Bits());
    POINTL m = pptl ? *pptl : POINTL{0, 0};
    ForEachPixel(region, [&](LONG x, LONG y) {
        double px = x + 0.5 - ax, py = y + 0.5 - ay;
        double u = (px * vy - py * vx) / det, v = (ux * py - uy * px) / det;
        if (u < 0 || u >= 1 || v < 0 || v >= 1) return;
        LONG sx = s.left + LONG(u * sw), sy = s.top + LONG(v * sh);
        if (sx < 0 || sy < 0 || sx >= src->so.sizlBitmap.cx || sy >= src->so.sizlBitmap.cy) return;
        if (mask) {
            LONG mx = m.x + sx - s.left, my = m.y + sy - s.top;
            if (mx < 0 || my < 0 || mx >= mask->so.sizlBitmap.cx || my >= mask->so.sizlBitmap.cy || !mpx.Get(mx, my))
                return;
        }
        dpx.Set(x, y, XLATEOBJ_iXlate(pxlo, spx.Get(sx, sy)) & vmask);
    });
    return TRUE;
}

namespace {

// Draws a one-pixel line from (x1, y1) towards (x2, y2), the last pixel excluded, through the region.
// Pixel i of the line (0 at its start) lies i steps along the major axis, the minor axis rounded from the
// exact line. on(i) says whether pixel i of a styled line is drawn. Only the steps that can meet the
// region's extent are walked, so a line from far outside costs no more than the surface it crosses.
void CosmeticLine(Surface* s, const Region& region, BRUSHOBJ* pbo, MIX mix, LONG x1, LONG y1, LONG x2, LONG y2,
                  const std::function<bool(int64_t)>& on)
{
    PixelAccess px(s->so);
    ULONG vmask = ValueMask(px.Bits());
    const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const int64_t steps = xMajor ? std::llabs(dx) : std::llabs(dy);
    if (steps == 0) return;
    RECTL e = region.Extents();
    if (e.right <= e.left || e.bottom <= e.top) return;
    // The range of steps whose major coordinate lies inside the extent.
    int64_t start = xMajor ? x1 : y1, dir = (xMajor ? dx : dy) > 0 ? 1 : -1;
    int64_t lo = xMajor ? e.left : e.top, hi = (xMajor ? e.right : e.bottom) - 1;
    int64_t first = dir > 0 ? lo - start : start - hi, last = dir > 0 ? hi - start : start - lo;
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, steps - 1);
    const int64_t minor = xMajor ? dy : dx;
    for (int64_t i = first; i <= last; ++i) {
        // Rounded half up: floor((2·i·minor + steps) / (2·steps)), exact in 128 bits.
        __int128 num = __int128(2) * i * minor + steps;
        __int128 den = __int128(2) * steps;
        __int128 q = num / den;
        if ((num % den != 0) && (num < 0)) --q;
        int64_t major = start + dir * i, other = (xMajor ? y1 : x1) + int64_t(q);
        int64_t x = xMajor ? major : other, y = xMajor ? other : major;
        if (x < e.left || x >= e.right || y < e.top || y >= e.bottom || !on(i)) continue;
        if (!DrawLib().pixman_region32_contains_point(const_cast<Region&>(region).Get(), int(x), int(y), nullptr))
            continue;
        ULONG p = 0;
        if (BrushPixel(pbo, nullptr, LONG(x), LONG(y), &p))
            px.Set(LONG(x), LONG(y), Rop2(mix & 0xFF, p, px.Get(LONG(x), LONG(y))) & vmask);
    }
}

bool ValidMix(MIX mix) { return (mix & 0xFF) >= R2_BLACK && (mix & 0xFF) <= R2_WHITE; }

}  // namespace

BOOL EngLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL* /*prclBounds*/,
               MIX mix)
{
    Surface* s = Bitmap(pso);
    if (!s || !pbo || !ValidMix(mix)) return Fail();
    Region region = ClipRegion(pco, Extent(*s));
    CosmeticLine(s, region, pbo, mix, x1, y1, x2, y2, [](int64_t) { return true; });
    return TRUE;
}

BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* plineattrs, MIX mix)
{
    Surface* s = Bitmap(pso);
    Path* path = PathFromObject(ppo);
    if (!s || !path || !pbo || !plineattrs || !ValidMix(mix)) return Fail();
    std::vector<Polygon> polys = FlattenPath(*path);
    Region area = ClipRegion(pco, Extent(*s));
    const LINEATTRS& la = *plineattrs;
    if (!(la.fl & LA_GEOMETRIC)) {
        // Cosmetic: one-pixel lines, styled by the style array (pixels on, off, on …, from a gap with
        // LA_STARTGAP) or every other pixel (LA_ALTERNATE); the style runs on along the whole path.
        std::vector<int64_t> style;
        int64_t period = 0;
        if (la.pstyle && la.cstyle && la.cstyle <= 64)
            for (ULONG i = 0; i < la.cstyle; ++i) {
                style.push_back(std::max<LONG>(la.pstyle[i].l, 1));
                period += style.back();
            }
        if (style.size() % 2) {
            // An odd count repeats once more so that dashes and gaps alternate.
            size_t n = style.size();
            for (size_t i = 0; i < n; ++i) style.push_back(style[i]);
            period *= 2;
        }
        const bool alternate = (la.fl & LA_ALTERNATE) != 0, startGap = (la.fl & LA_STARTGAP) != 0;
        int64_t base = 0;
        auto on = [&](int64_t i) {
            int64_t at = base + i;
            if (alternate) return (at % 2) == 0;
            if (style.empty()) return true;
            int64_t pos = at % period;
            size_t k = 0;
            while (pos >= style[k]) pos -= style[k++];
            return ((k % 2) == 0) != startGap;
        };
        auto segment = [&](std::pair<double, double> a, std::pair<double, double> b) {
            LONG ax = LONG(std::lround(a.first)), ay = LONG(std::lround(a.second));
            LONG bx = LONG(std::lround(b.first)), by = LONG(std::lround(b.second));
            CosmeticLine(s, area, pbo, mix, ax, ay, bx, by, on);
            base += std::max(std::llabs(int64_t(bx) - ax), std::llabs(int64_t(by) - ay));
        };
        for (const Polygon& poly : polys) {
            for (size_t i = 1; i < poly.points.size(); ++i) segment(poly.points[i - 1], poly.points[i]);
            if (poly.closed && poly.points.size() > 1) segment(poly.points.back(), poly.points.front());
        }
        return TRUE;
    }
    double scale = XformScale(pxo);
    double width = std::min(std::max(1.0, double(la.elWidth.e) * scale), 1e6);
    double miterLimit = std::max(1.0, double(la.eMiterLimit));
    // How far the pen reaches from the path: half its width, a square cap's corner half a diagonal, and a
    // miter join's point up to the miter limit times half the width (beyond it the join is bevelled).
    double reach = width / 2;
    if (la.iEndCap == ENDCAP_SQUARE) reach *= std::sqrt(2.0);
    if (la.iJoin == JOIN_MITER) reach = std::max(reach, miterLimit * width / 2);
    Region covered;
    bool ok = Coverage(
        area, PolygonBounds(polys, reach),
        [&](cairo_t* cr) {
            AddPath(cr, polys, false);
            DrawLib().cairo_set_line_width(cr, width);
            DrawLib().cairo_set_line_join(cr, la.iJoin == JOIN_BEVEL   ? CAIRO_LINE_JOIN_BEVEL
                                              : la.iJoin == JOIN_MITER ? CAIRO_LINE_JOIN_MITER
                                                                       : CAIRO_LINE_JOIN_ROUND);
            DrawLib().cairo_set_line_cap(cr, la.iEndCap == ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                             : la.iEndCap == ENDCAP_BUTT ? CAIRO_LINE_CAP_BUTT
                                                                         : CAIRO_LINE_CAP_ROUND);
            DrawLib().cairo_set_miter_limit(cr, miterLimit);
            if (la.pstyle && la.cstyle && la.cstyle <= 64) {
                std::vector<double> dashes;
                double total = 0;
                for (ULONG i = 0; i < la.cstyle; ++i) {
                    double d = std::max(0.0, double(la.pstyle[i].e) * scale);
                    dashes.push_back(d);
                    total += d;
                }
                // A dash pattern far finer than the path is long would make millions of dashes: the line is
                // drawn solid then.
                double length = 0;
                for (const Polygon& poly : polys)
                    for (size_t i = 1; i < poly.points.size(); ++i)
                        length += std::hypot(poly.points[i].first - poly.points[i - 1].first,
                                             poly.points[i].second - poly.points[i - 1].second);
                if (total > 0.25 && length / total < 1e6)
                    DrawLib().cairo_set_dash(cr, dashes.data(), int(dashes.size()),
                                             (la.fl & LA_STARTGAP) ? dashes[0] : 0);
            }
            DrawLib().cairo_stroke(cr);
        },
        &covered);
    if (!ok) return Fail();
    return PaintRegion(s, covered, pbo, pptlBrushOrg, mix) ? TRUE : Fail();
}

BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                 FLONG flOptions)
{
    Surface* s = Bitmap(pso);
    Path* path = PathFromObject(ppo);
    if (!s || !path || !pbo || !ValidMix(mix)) return Fail();
    std::vector<Polygon> polys = FlattenPath(*path);
    Region covered;
    bool ok = Coverage(
        ClipRegion(pco, Extent(*s)), PolygonBounds(polys, 0),
        [&](cairo_t* cr) {
            DrawLib().cairo_set_fill_rule(cr, (flOptions & FP_WINDINGMODE) ? CAIRO_FILL_RULE_WINDING
                                                                           : CAIRO_FILL_RULE_EVEN_ODD);
            AddPath(cr, polys, true);
            DrawLib().cairo_fill(cr);
        },
        &covered);
    if (!ok) return Fail();
    return PaintRegion(s, covered, pbo, pptlBrushOrg, mix) ? TRUE : Fail();
}

BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                          FLONG flOptions)
{
    if (!EngFillPath(pso, ppo, pco, pboFill, pptlBrushOrg, mixFill, flOptions)) return FALSE;
    return EngStrokePath(pso, ppo, pco, pxo, pboStroke, pptlBrushOrg, plineattrs, R2_COPYPEN | (R2_COPYPEN << 8));
}

BOOL EngGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* /*pxlo*/, TRIVERTEX* pVertex, ULONG nVertex,
                     PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL* /*pptlDitherOrg*/, ULONG ulMode)
{
    Surface* s = Bitmap(psoDest);
    if (!s || !pVertex || !pMesh || ulMode > GRADIENT_FILL_TRIANGLE) return Fail();
    // Every index is checked before anything is drawn.
    if (ulMode == GRADIENT_FILL_TRIANGLE) {
        auto* tri = static_cast<GRADIENT_TRIANGLE*>(pMesh);
        for (ULONG i = 0; i < nMesh; ++i)
            if (tri[i].Vertex1 >= nVertex || tri[i].Vertex2 >= nVertex || tri[i].Vertex3 >= nVertex) return Fail();
    } else {
        auto* rc = static_cast<GRADIENT_RECT*>(pMesh);
        for (ULONG i = 0; i < nMesh; ++i)
            if (rc[i].UpperLeft >= nVertex || rc[i].LowerRight >= nVertex) return Fail();
    }
    RECTL bounds = Extent(*s);
    if (prclExtents) bounds = Intersect(bounds, Ordered(*prclExtents));
    Palette pal = SurfacePalette(*s);
    PixelAccess px(s->so);
    ULONG vmask = ValueMask(px.Bits());
    auto put = [&](LONG x, LONG y, double r, double g, double b) {
        auto c = [](double v) { return ULONG(std::clamp(std::lround(v / 256.0), 0L, 255L)); };
        px.Set(x, y, PaletteFromRgb(pal, (c(r) << 16) | (c(g) << 8) | c(b)) & vmask);
    };
    for (ULONG i = 0; i < nMesh; ++i) {
        if (ulMode == GRADIENT_FILL_TRIANGLE) {
            const GRADIENT_TRIANGLE& t = static_cast<GRADIENT_TRIANGLE*>(pMesh)[i];
            const TRIVERTEX* v[3] = {&pVertex[t.Vertex1], &pVertex[t.Vertex2], &pVertex[t.Vertex3]};
            RECTL box = {std::min({v[0]->x, v[1]->x, v[2]->x}), std::min({v[0]->y, v[1]->y, v[2]->y}),
                         std::max({v[0]->x, v[1]->x, v[2]->x}) + 1, std::max({v[0]->y, v[1]->y, v[2]->y}) + 1};
            double det =
                double(v[1]->x - v[0]->x) * (v[2]->y - v[0]->y) - double(v[2]->x - v[0]->x) * (v[1]->y - v[0]->y);
            if (det == 0) continue;
            Region region = ClipRegion(pco, Intersect(box, bounds));
            ForEachPixel(region, [&](LONG x, LONG y) {
                double px0 = x - v[0]->x, py0 = y - v[0]->y;
                double l1 = (px0 * (v[2]->y - v[0]->y) - py0 * (v[2]->x - v[0]->x)) / det;
                double l2 = (py0 * (v[1]->x - v[0]->x) - px0 * (v[1]->y - v[0]->y)) / det;
                double l0 = 1 - l1 - l2;
                if (l0 < -1e-9 || l1 < -1e-9 || l2 < -1e-9) return;
                put(x, y, l0 * v[0]->Red + l1 * v[1]->Red + l2 * v[2]->Red,
                    l0 * v[0]->Green + l1 * v[1]->Green + l2 * v[2]->Green,
                    l0 * v[0]->Blue + l1 * v[1]->Blue + l2 * v[2]->Blue);
            });
        } else {
            const GRADIENT_RECT& g = static_cast<GRADIENT_RECT*>(pMesh)[i];
            const TRIVERTEX& a = pVertex[g.UpperLeft];
            const TRIVERTEX& b = pVertex[g.LowerRight];
            RECTL box = Ordered({a.x, a.y, b.x, b.y});
            bool horizontal = ulMode == GRADIENT_FILL_RECT_H;
            // Colours run from the upper-left vertex to the lower-right one, whichever way the rectangle lies.
            double from = horizontal ? a.x : a.y, span = horizontal ? double(b.x - a.x) : double(b.y - a.y);
            Region region = ClipRegion(pco, Intersect(box, bounds));
            ForEachPixel(region, [&](LONG x, LONG y) {
                double t = span == 0 ? 0 : ((horizontal ? x : y) - from) / span;
                t = std::clamp(t, 0.0, 1.0);
                put(x, y, a.Red + t * (double(b.Red) - a.Red), a.Green + t * (double(b.Green) - a.Green),
                    a.Blue + t * (double(b.Blue) - a.Blue));
            });
        }
    }
    return TRUE;
}

BOOL EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix)
{
    Surface* s = Bitmap(pso);
    if (!s || !pstro || !pboFore || !ValidMix(mix) || (prclOpaque && !pboOpaque)) return Fail();
    RECTL all = Extent(*s);
    if (prclOpaque) {
        Region r = ClipRegion(pco, Intersect(Ordered(*prclOpaque), all));
        if (!PaintRegion(s, r, pboOpaque, pptlOrg, R2_COPYPEN)) return Fail();
    }
    Region area = ClipRegion(pco, all);
    RECTL e = area.Extents();
    PixelAccess px(s->so);
    ULONG vmask = ValueMask(px.Bits());
    auto drawGlyph = [&](const GLYPHPOS& gp) {
        GLYPHBITS* gb = gp.pgdf ? gp.pgdf->pgb : nullptr;
        if (!gb && pfo) {
            HGLYPH hg = gp.hg;
            GLYPHDATA* gd = nullptr;
            if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&gd)) == 1 && gd)
                gb = gd->gdf.pgb;
        }
        if (!gb) return;
        LONG left = gp.ptl.x + gb->ptlOrigin.x, top = gp.ptl.y + gb->ptlOrigin.y;
        LONG w = gb->sizlBitmap.cx, h = gb->sizlBitmap.cy;
        size_t rowBytes = size_t((w + 7) / 8);
        RECTL box = Intersect({left, top, left + w, top + h}, e);
        for (LONG y = box.top; y < box.bottom; ++y)
            for (LONG x = box.left; x < box.right; ++x) {
                LONG gx = x - left, gy = y - top;
                if (!(gb->aj[size_t(gy) * rowBytes + size_t(gx >> 3)] & (0x80 >> (gx & 7)))) continue;
                if (!DrawLib().pixman_region32_contains_point(area.Get(), int(x), int(y), nullptr)) continue;
                ULONG p = 0;
                if (BrushPixel(pboFore, pptlOrg, x, y, &p)) px.Set(x, y, Rop2(mix & 0xFF, p, px.Get(x, y)) & vmask);
            }
    };
    STROBJ_vEnumStart(pstro);
    ULONG count = 0;
    GLYPHPOS* batch = nullptr;
    BOOL more;
    // Every batch advances the enumeration, so the loop ends after cGlyphs glyphs at most.
    do {
        more = STROBJ_bEnum(pstro, &count, &batch);
        for (ULONG i = 0; batch && i < count; ++i) drawGlyph(batch[i]);
    } while (more && count > 0);
    if (prclExtra) {
        // Underlines and strike-outs: rectangles up to one of all zeros.
        for (int i = 0; i < 256; ++i) {
            const RECTL& r = prclExtra[i];
            if (!r.left && !r.top && !r.right && !r.bottom) break;
            Region extra = ClipRegion(pco, Intersect(Ordered(r), all));
            PaintRegion(s, extra, pboFore, pptlOrg, mix);
        }
    }
    return TRUE;
}
