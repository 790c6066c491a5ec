// Transform and colour-translation objects.
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>

#include "gdi/Objects.h"

namespace qvp::gdi {
namespace {

// Makes, finds and frees coordinate transforms and colour translations, and answers the XFORMOBJ
// and XLATEOBJ calls made on them. The Make functions enter each new object in a process-wide
// registry and hand out a pointer to its public part; the deleters take it out again and free it.
// Most calls turn that pointer back into the private object through the registry, while plain
// colour lookups read the public fields directly. The registries are allocated once and never
// destroyed, so objects can still be released during exit.
Registry<Xform>& Xforms()
{
    static auto* r = new Registry<Xform>;
    return *r;
}
Registry<Xlate>& Xlates()
{
    static auto* r = new Registry<Xlate>;
    return *r;
}

std::atomic<ULONG> g_xlateUniq{1};

// The comparisons are exact, and an offset is reported only for a unit matrix: m11 = 2 with dx = 5
// gives GX_SCALE, as does a mirroring m11 = -1.
ULONG Complexity(const Xform& x)
{
    bool offset = x.dx != 0 || x.dy != 0;
    if (x.m12 == 0 && x.m21 == 0) {
        if (x.m11 == 1 && x.m22 == 1) return offset ? GX_OFFSET : GX_IDENTITY;
        return GX_SCALE;
    }
    return GX_GENERAL;
}

bool ToLong(double v, LONG* out)
{
    double r = std::nearbyint(v);
    // The range is tested before the cast because converting an out-of-range double is undefined;
    // the negated form also rejects NaN.
    if (!(r >= double(INT32_MIN) && r <= double(INT32_MAX))) return false;
    *out = LONG(r);
    return true;
}

// The translation gets its own copy, so later changes to the palette behind the handle do not
// reach it.
std::shared_ptr<Palette> CopyOrDefault(HPALETTE h)
{
    if (Palette* p = PaletteFromHandle(h)) return std::make_shared<Palette>(*p);
    return std::make_shared<Palette>();  // PAL_BGR
}

Xlate* NewXlate()
{
    auto* x = new Xlate;
    x->xlo.iUniq = g_xlateUniq++;
    Xlates().Add(x);
    return x;
}

}  // namespace

Xform* XformFromObject(XFORMOBJ* pxo)
{
    // The cast relies on xo being the first member of Xform.
    auto* x = reinterpret_cast<Xform*>(pxo);
    return x && Xforms().Has(x) ? x : nullptr;
}

void InitXform(Xform* x, const XFORML& m)
{
    x->m11 = m.eM11;
    x->m12 = m.eM12;
    x->m21 = m.eM21;
    x->m22 = m.eM22;
    x->dx = m.eDx;
    x->dy = m.eDy;
}

XformPtr MakeXform(const XFORML& xform)
{
    auto* x = new Xform;
    InitXform(x, xform);
    Xforms().Add(x);
    return XformPtr(&x->xo);
}

void XformDeleter::operator()(XFORMOBJ* p) const
{
    Xform* x = XformFromObject(p);
    if (!x) return;
    // Removed before it is freed, so that the registry never holds a dead address.
    Xforms().Remove(x);
    delete x;
}

Xlate* XlateFromObject(XLATEOBJ* pxlo)
{
    auto* x = reinterpret_cast<Xlate*>(pxlo);
    return x && Xlates().Has(x) ? x : nullptr;
}

XlatePtr MakeXlate(HPALETTE src, HPALETTE dst)
{
    Xlate* x = NewXlate();
    x->src = CopyOrDefault(src);
    x->dst = CopyOrDefault(dst);
    x->xlo.iSrcType = USHORT(x->src->mode);
    x->xlo.iDstType = USHORT(x->dst->mode);
    if (x->src->mode == PAL_INDEXED) {
        for (ULONG c : x->src->colors) {
            // Swaps the lowest and third bytes and drops the top one: 0x00112233 becomes
            // 0x00332211.
            ULONG rgb = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
            x->table.push_back(PaletteFromRgb(*x->dst, rgb));
        }
        x->xlo.flXlate = XO_TABLE;
        x->xlo.cEntries = ULONG(x->table.size());
        // Points into the vector's own storage, so the table must not grow after this.
        x->xlo.pulXlate = x->table.data();
        // Indexes can match only if the destination is indexed too: {0, 1, 2} is trivial, {0, 2,
        // 1} is not. XO_TABLE stays set either way, so XLATEOBJ_piVector still returns the table.
        bool identity = x->dst->mode == PAL_INDEXED;
        for (size_t i = 0; identity && i < x->table.size(); ++i) identity = x->table[i] == i;
        if (identity) x->xlo.flXlate |= XO_TRIVIAL;
    } else if (x->src->mode == x->dst->mode && std::memcmp(x->src->masks, x->dst->masks, sizeof x->src->masks) == 0) {
        // With equal modes and masks a pixel value means the same on both sides. Otherwise neither
        // flag is set and XLATEOBJ_iXlate converts each colour through RGB.
        x->xlo.flXlate = XO_TRIVIAL;
    }
    if (x->dst->mode == PAL_INDEXED && x->dst->colors.size() == 2) x->xlo.flXlate |= XO_TO_MONO;
    return XlatePtr(&x->xlo);
}

// Copies the entries, so the caller's span need not outlive the call. No palettes are attached.
XlatePtr MakeTableXlate(std::span<const ULONG> table)
{
    Xlate* x = NewXlate();
    x->table.assign(table.begin(), table.end());
    x->xlo.flXlate = XO_TABLE;
    x->xlo.iSrcType = PAL_INDEXED;
    x->xlo.cEntries = ULONG(x->table.size());
    x->xlo.pulXlate = x->table.data();
    return XlatePtr(&x->xlo);
}

void XlateDeleter::operator()(XLATEOBJ* p) const
{
    Xlate* x = XlateFromObject(p);
    if (!x) return;
    Xlates().Remove(x);
    delete x;
}

ULONG Translate(XLATEOBJ* pxlo, ULONG value) { return XLATEOBJ_iXlate(pxlo, value); }

}  // namespace qvp::gdi

using namespace qvp::gdi;

ULONG XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform)
{
    Xform* x = XformFromObject(pxo);
    if (!x) return DDI_ERROR;
    if (pxform)
        *pxform = {FLOATL(x->m11), FLOATL(x->m12), FLOATL(x->m21), FLOATL(x->m22), FLOATL(x->dx), FLOATL(x->dy)};
    return Complexity(*x);
}

ULONG XFORMOBJ_iGetFloatObjXform(XFORMOBJ* pxo, FLOATOBJ_XFORM* pxfo)
{
    XFORML m;
    ULONG c = XFORMOBJ_iGetXform(pxo, &m);
    // m is filled only on success, so it must not be read after DDI_ERROR.
    if (c != DDI_ERROR && pxfo) *pxfo = {m.eM11, m.eM12, m.eM21, m.eM22, m.eDx, m.eDy};
    return c;
}

BOOL XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut)
{
    Xform* x = XformFromObject(pxo);
    if (!x || !pvIn || !pvOut || iMode > XF_INV_FXTOL) return FALSE;
    double a = x->m11, b = x->m12, c = x->m21, d = x->m22, dx = x->dx, dy = x->dy;
    bool inverse = iMode == XF_INV_LTOL || iMode == XF_INV_FXTOL;
    if (inverse) {
        double det = a * d - b * c;
        if (det == 0 || !std::isfinite(det)) return FALSE;
        // The inverse of (x·a + y·c + dx, x·b + y·d + dy).
        double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        // The offset is undone with the inverted coefficients: for a scale of 2 and dx = 10, ia is
        // 0.5 and idx is -5, so 30 maps back to 10.
        double idx = -(dx * ia + dy * ic), idy = -(dx * ib + dy * id);
        a = ia, b = ib, c = ic, d = id, dx = idx, dy = idy;
    }
    double inScale = iMode == XF_INV_FXTOL ? 1.0 / 16 : 1.0;
    // Fixed-point coordinates count sixteenths. Scaling comes before rounding, so 2.5 becomes 40
    // and keeps its fraction.
    double outScale = iMode == XF_LTOFX ? 16.0 : 1.0;
    // Results go to a copy first, so that pvIn and pvOut may be the same array and a failure writes nothing.
    std::vector<POINTL> out(cPoints);
    const auto* in = static_cast<const POINTL*>(pvIn);  // POINTFIX has the same layout
    for (ULONG i = 0; i < cPoints; ++i) {
        double px = in[i].x * inScale, py = in[i].y * inScale;
        if (!ToLong((px * a + py * c + dx) * outScale, &out[i].x) ||
            !ToLong((px * b + py * d + dy) * outScale, &out[i].y))
            return FALSE;
    }
    if (cPoints) std::memcpy(pvOut, out.data(), cPoints * sizeof(POINTL));
    return TRUE;
}

ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor)
{
    // Tested before the table, so a trivial translation returns even an index beyond its table
    // unchanged.
    if (!pxlo || (pxlo->flXlate & XO_TRIVIAL)) return iColor;
    if (pxlo->flXlate & XO_TABLE) {
        if (!pxlo->pulXlate || iColor >= pxlo->cEntries) return 0xFFFFFFFF;
        return pxlo->pulXlate[iColor];
    }
    Xlate* x = XlateFromObject(pxlo);
    if (!x || !x->src || !x->dst) return iColor;
    return PaletteFromRgb(*x->dst, PaletteToRgb(*x->src, iColor));
}

// The array still belongs to the translation and must not be used after that is freed.
ULONG* XLATEOBJ_piVector(XLATEOBJ* pxlo) { return pxlo && (pxlo->flXlate & XO_TABLE) ? pxlo->pulXlate : nullptr; }

ULONG XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal)
{
    Xlate* x = XlateFromObject(pxlo);
    if (!x) return 0;
    const Palette* pal = iPal == XO_SRCPALETTE ? x->src.get() : (iPal == XO_DESTPALETTE ? x->dst.get() : nullptr);
    if (!pal) return 0;
    if (iPal == XO_SRCBITFIELDS || iPal == XO_DESTBITFIELDS) return 0;
    if (pal->mode != PAL_INDEXED) return 0;
    // Without a buffer the answer is the full count; with one, it is the number copied: 16 for a
    // 256-colour palette and cPal = 16.
    if (!pPal) return ULONG(pal->colors.size());
    ULONG n = std::min<ULONG>(cPal, ULONG(pal->colors.size()));
    std::memcpy(pPal, pal->colors.data(), n * sizeof(ULONG));
    return n;
}
