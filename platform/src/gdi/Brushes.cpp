// Brush objects: solid colours, patterns and hatches, realised for the driver through its DrvRealizeBrush.
#include <cstring>

#include "gdi/Objects.h"

namespace qvp::gdi {
namespace {

// Builds brushes, answers what colour a brush gives at a pixel, and obtains the driver's own form
// of a brush on demand. The Make functions fill a registered Brush with either a solid index or
// private copies of pattern, mask and translation, and hand it out as a BrushPtr whose deleter
// undoes this. BrushPixel tiles the pattern in software, while BRUSHOBJ_pvGetRbrush calls the
// device's realizeBrush, which may call back into BRUSHOBJ_pvAllocRbrush for memory. The registry
// is shared by all of them and tells these brushes from foreign BRUSHOBJs.
Registry<Brush>& Brushes()
{
    // Allocated once and not destroyed at exit, so a brush released by a late static destructor
    // still finds its registry.
    static auto* r = new Registry<Brush>;
    return *r;
}

constexpr LONG kMaxPatternSide = 4096;
constexpr ULONG kMaxRealization = 64u << 20;

Brush* NewBrush()
{
    auto* b = new Brush;
    // 0xFFFFFFFF means there is no single colour; BrushPixel and BRUSHOBJ_ulGetBrushColor test for
    // it, and MakeSolidBrush overwrites it.
    b->bo.iSolidColor = 0xFFFFFFFF;
    Brushes().Add(b);
    return b;
}

// A top-down copy of a bitmap surface in its own format; null when it is not one or is too large.
HSURF CopySurface(SURFOBJ* src)
{
    Surface* s = SurfaceFromObject(src);
    if (!s || s->so.iType != STYPE_BITMAP || !s->so.pvScan0 || s->so.sizlBitmap.cx > kMaxPatternSide ||
        s->so.sizlBitmap.cy > kMaxPatternSide)
        return nullptr;
    HSURF h = SurfaceOf(EngCreateBitmap(s->so.sizlBitmap, 0, s->so.iBitmapFormat, BMF_TOPDOWN, nullptr));
    if (!h) return nullptr;
    Surface* d = SurfaceFromHandle(h);
    // Pixel bits rounded up to whole bytes, without row padding: 10 pixels at 1 bit give (10 + 7)
    // / 8 = 2 bytes.
    size_t rowBytes = (size_t(s->so.sizlBitmap.cx) * FormatBits(s->so.iBitmapFormat) + 7) / 8;
    // Each side steps by its own lDelta, because the source may be bottom-up with a negative
    // stride while the copy is top-down.
    for (LONG y = 0; y < s->so.sizlBitmap.cy; ++y)
        std::memcpy(static_cast<BYTE*>(d->so.pvScan0) + static_cast<ptrdiff_t>(y) * d->so.lDelta,
                    static_cast<const BYTE*>(s->so.pvScan0) + static_cast<ptrdiff_t>(y) * s->so.lDelta, rowBytes);
    d->palette = s->palette;
    return h;
}

// Copies a translation for the brush's own use: a table or, for the engine's objects, its palettes.
XlatePtr CopyXlate(XLATEOBJ* pxlo)
{
    if (!pxlo) return nullptr;
    // An engine translation is rebuilt with its palettes, flags and types; a foreign one is
    // accepted only as a table of at most 65536 entries.
    if (Xlate* x = XlateFromObject(pxlo)) {
        XlatePtr copy = MakeTableXlate(x->table);
        Xlate* c = XlateFromObject(copy.get());
        c->src = x->src;
        c->dst = x->dst;
        c->xlo.flXlate = x->xlo.flXlate;
        c->xlo.iSrcType = x->xlo.iSrcType;
        c->xlo.iDstType = x->xlo.iDstType;
        return copy;
    }
    if ((pxlo->flXlate & XO_TABLE) && pxlo->pulXlate && pxlo->cEntries <= 65536)
        return MakeTableXlate(std::span<const ULONG>(pxlo->pulXlate, pxlo->cEntries));
    return nullptr;
}

// Whether pixel (x, y) of an 8 × 8 hatch cell lies on the hatch's lines.
bool OnHatch(ULONG hatch, LONG x, LONG y)
{
    switch (hatch) {
    case HS_HORIZONTAL: return y == 3;
    case HS_VERTICAL: return x == 3;
    case HS_FDIAGONAL: return x == y;
    case HS_BDIAGONAL: return x == 7 - y;
    case HS_CROSS: return x == 3 || y == 3;
    case HS_DIAGCROSS: return x == y || x == 7 - y;
    default: return false;
    }
}

LONG Mod(LONG a, LONG m)
{
    // The remainder takes the sign of a in C++, so -5 % 8 is -5 and becomes 3, which keeps tiling
    // continuous left of and above the origin.
    LONG r = a % m;
    return r < 0 ? r + m : r;
}

}  // namespace

Brush* BrushFromObject(BRUSHOBJ* pbo)
{
    // The cast works only while bo is the first member of Brush; the result must not be used as a
    // Brush until the registry has confirmed it.
    auto* b = reinterpret_cast<Brush*>(pbo);
    return b && Brushes().Has(b) ? b : nullptr;
}

BrushPtr MakeSolidBrush(ULONG iSolidColor, ULONG rgb)
{
    Brush* b = NewBrush();
    b->bo.iSolidColor = iSolidColor;
    b->rgb = rgb;
    return BrushPtr(&b->bo);
}

BrushPtr MakePatternBrush(SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* pxlo)
{
    HSURF copy = CopySurface(pattern);
    if (!copy) return nullptr;
    HSURF maskCopy = nullptr;
    if (mask) {
        maskCopy = CopySurface(mask);
        if (!maskCopy) {
            // The first copy has no owner yet, so it must be released by hand.
            EngDeleteSurface(copy);
            return nullptr;
        }
    }
    Brush* b = NewBrush();
    b->pattern = copy;
    b->mask = maskCopy;
    b->xlate = CopyXlate(pxlo);
    // Held as a pointer, not copied: BRUSHOBJ_pvGetRbrush uses it later to find the device.
    b->target = target;
    return BrushPtr(&b->bo);
}

BrushPtr MakeHatchBrush(SURFOBJ* target, ULONG iHatch, ULONG iColor, ULONG rgb)
{
    if (iHatch >= HS_DDI_MAX) return nullptr;
    // The hatch as a 1-bit 8 × 8 pattern: 0 on the lines (the brush's colour), 1 elsewhere (the background).
    HSURF h = SurfaceOf(EngCreateBitmap({8, 8}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr));
    if (!h) return nullptr;
    Surface* s = SurfaceFromHandle(h);
    PixelAccess px(s->so);
    for (LONG y = 0; y < 8; ++y)
        for (LONG x = 0; x < 8; ++x) px.Set(x, y, OnHatch(iHatch, x, y) ? 0 : 1);
    Brush* b = NewBrush();
    b->hatch = iHatch;
    b->hatchColor = iColor;
    b->rgb = rgb;
    b->pattern = h;
    b->target = target;
    ULONG background = 0xFFFFFF;
    if (Surface* t = SurfaceFromObject(target)) background = PaletteFromRgb(SurfacePalette(*t), 0xFFFFFF);
    // Indexed by the pattern's bit: 0 gives the line colour, 1 gives white as the target's palette
    // expresses it, or plain 0xFFFFFF when the target is not an engine surface.
    ULONG table[2] = {iColor, background};
    b->xlate = MakeTableXlate(table);
    return BrushPtr(&b->bo);
}

void BrushDeleter::operator()(BRUSHOBJ* p) const
{
    Brush* b = BrushFromObject(p);
    if (!b) return;
    // Unregistered before anything is freed, so BrushFromObject no longer accepts the pointer
    // while the brush is being taken apart.
    Brushes().Remove(b);
    if (b->pattern) EngDeleteSurface(b->pattern);
    if (b->mask) EngDeleteSurface(b->mask);
    delete b;
}

bool BrushPixel(BRUSHOBJ* pbo, const POINTL* origin, LONG x, LONG y, ULONG* value)
{
    if (!pbo) return false;
    // Solid colours need no registry lookup, so this also works for a BRUSHOBJ that was not made
    // here.
    if (pbo->iSolidColor != 0xFFFFFFFF) {
        *value = pbo->iSolidColor;
        return true;
    }
    Brush* b = BrushFromObject(pbo);
    if (!b || !b->pattern) return false;
    Surface* p = SurfaceFromHandle(b->pattern);
    LONG ox = origin ? origin->x : 0, oy = origin ? origin->y : 0;
    LONG px = Mod(x - ox, p->so.sizlBitmap.cx), py = Mod(y - oy, p->so.sizlBitmap.cy);
    ULONG raw = PixelAccess(p->so).Get(px, py);
    *value = b->xlate ? XLATEOBJ_iXlate(b->xlate.get(), raw) : raw;
    return true;
}

}  // namespace qvp::gdi

using namespace qvp::gdi;

PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj)
{
    Brush* b = BrushFromObject(pbo);
    if (!b || cj == 0 || cj > kMaxRealization) return nullptr;
    // The trailing parentheses zero the block, and nothrow turns exhausted memory into a null
    // return.
    auto block = std::unique_ptr<BYTE[]>(new (std::nothrow) BYTE[cj]());
    if (!block) return nullptr;
    PVOID p = block.get();
    // Moving the unique_ptr leaves the block's address unchanged, so p stays valid until the brush
    // is deleted.
    b->realizations.push_back(std::move(block));
    return p;
}

PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo)
{
    Brush* b = BrushFromObject(pbo);
    if (!b) return pbo ? pbo->pvRbrush : nullptr;
    if (b->bo.pvRbrush || b->realizeTried || !b->pattern) return b->bo.pvRbrush;
    // One try per brush: a driver that refuses the brush is not asked again for the same object.
    b->realizeTried = true;
    Surface* target = SurfaceFromObject(b->target);
    Device* dev = target ? DeviceFromHandle(target->hdev) : nullptr;
    if (!dev || !dev->callbacks.realizeBrush) return nullptr;
    SURFOBJ* pattern = EngLockSurface(b->pattern);
    SURFOBJ* mask = b->mask ? EngLockSurface(b->mask) : nullptr;
    // Comparing the count afterwards shows whether the driver allocated during this very call; if
    // it did, the newest block becomes the realization.
    size_t before = b->realizations.size();
    BOOL ok = dev->callbacks.realizeBrush(pbo, b->target, pattern, mask, b->xlate.get(), b->hatch);
    EngUnlockSurface(pattern);
    if (mask) EngUnlockSurface(mask);
    if (ok && b->realizations.size() > before) {
        b->bo.pvRbrush = b->realizations.back().get();
    } else {
        // A driver may set pvRbrush itself from the block it allocated; anything else is not kept.
        bool ownBlock = false;
        for (auto& r : b->realizations) ownBlock |= r.get() == b->bo.pvRbrush;
        if (!ok || !ownBlock) b->bo.pvRbrush = nullptr;
    }
    return b->bo.pvRbrush;
}

ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo)
{
    if (!pbo || pbo->iSolidColor == 0xFFFFFFFF) return 0xFFFFFFFF;
    Brush* b = BrushFromObject(pbo);
    return b ? b->rgb : pbo->iSolidColor;
}
