// Region objects and the application's clip of screen and memory contexts.
#include <climits>
#include <memory>

#include "gdi/ScreenDrawing.h"
#include "win/error.h"
#include "win/gdidraw.h"

using namespace qvp::gdi;

HRGN CreateRectRgn(int x1, int y1, int x2, int y2)
{
    if (!DrawLibrariesReady()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    Region r;
    // Ordered sorts the corners, so (10, 10, 0, 0) gives the same region as (0, 0, 10, 10).
    r.Reset(Ordered(x1, y1, x2, y2));
    return static_cast<HRGN>(AddRegionObject(r));
}

HRGN CreateRectRgnIndirect(const RECT* lprect)
{
    if (!lprect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateRectRgn(lprect->left, lprect->top, lprect->right, lprect->bottom);
}

BOOL SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom)
{
    auto r = RegionOf(hrgn);
    if (!r) return FALSE;
    // The region object is changed in place, so the handle stays the same and its other users see
    // the new rectangle.
    r->Reset(Ordered(left, top, right, bottom));
    return TRUE;
}

int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode)
{
    auto dst = RegionOf(hrgnDst), a = RegionOf(hrgnSrc1), b = RegionOf(hrgnSrc2);
    // The second source is needed by every mode except RGN_COPY, which may pass null for it. The
    // destination must already exist, as its contents are replaced and no handle is made.
    if (!dst || !a || (iMode != RGN_COPY && !b) || iMode < RGN_AND || iMode > RGN_COPY) return ERROR;
    // The result is built in a separate region, so the destination may also be one of the sources.
    Region out = *a;
    switch (iMode) {
    case RGN_AND: out.Intersect(*b); break;
    case RGN_OR: out.Union(*b); break;
    case RGN_DIFF: out.Subtract(*b); break;
    // Exclusive or is the union less the overlap: spans 0 to 10 and 5 to 15 unite to 0 to 15, and
    // taking out 5 to 10 leaves 0 to 5 and 10 to 15.
    case RGN_XOR: {
        Region both = *a;
        both.Intersect(*b);
        out.Union(*b);
        out.Subtract(both);
        break;
    }
    default: break;
    }
    *dst = out;
    return Complexity(*dst);
}

int OffsetRgn(HRGN hrgn, int x, int y)
{
    auto r = RegionOf(hrgn);
    if (!r) return ERROR;
    r->Translate(x, y);
    return Complexity(*r);
}

int GetRgnBox(HRGN hrgn, LPRECT lprc)
{
    auto r = RegionOf(hrgn);
    if (!r || !lprc) return ERROR;
    RECTL e = r->Extents();
    *lprc = {e.left, e.top, e.right, e.bottom};
    return Complexity(*r);
}

BOOL PtInRegion(HRGN hrgn, int x, int y)
{
    auto r = RegionOf(hrgn);
    return r && r->Contains(x, y);
}

BOOL EqualRgn(HRGN hrgn1, HRGN hrgn2)
{
    auto a = RegionOf(hrgn1), b = RegionOf(hrgn2);
    if (!a || !b) return FALSE;
    // Two regions are equal when neither has anything left after the other is subtracted; one
    // difference alone would also accept a region lying inside the other. Two empty regions
    // compare equal.
    Region x = *a, y = *b;
    x.Subtract(*b);
    y.Subtract(*a);
    return x.Empty() && y.Empty();
}

BOOL FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr)
{
    auto r = RegionOf(hrgn);
    Target t;
    if (!r || !Prepare(hdc, &t)) return FALSE;
    if (!t.Drawable()) return TRUE;
    // The region is in logical units of an unscaled mapping: moved by the mapping's offset.
    Region area = *r;
    POINT o = t.Canvas(0, 0);
    area.Translate(o.x, o.y);
    // The region becomes the clip of this local target, and filling its bounding box then paints
    // just the region's own shape. The context's stored clip is not touched.
    area.Intersect(t.clip);
    t.clip = area;
    t.clipObject.reset();
    BrushPtr brush = EngineBrush(t, hbr);
    FillCanvasRect(t, area.Extents(), brush.get());
    return TRUE;
}

namespace {

// Changes the application's clip with a device rectangle: intersected, or cut out.
int ClipWithRect(HDC hdc, int left, int top, int right, int bottom, bool exclude)
{
    DrawState s;
    if (!ReadDrawState(hdc, &s) || !DrawLibrariesReady()) return ERROR;
    POINT pts[2] = {{left, top}, {right, bottom}};
    LPtoDP(hdc, pts, 2);
    // Sorting comes after the conversion because a mapping can flip an axis, which swaps top and
    // bottom in device units.
    RECTL r = Ordered(pts[0].x, pts[0].y, pts[1].x, pts[1].y);
    int kind = ERROR;
    ChangeDrawState(hdc, [&](DrawState& st) {
        Region clip;
        // A context without a clip of its own is unbounded, yet subtracting needs something to
        // subtract from, so a huge rectangle stands in. Quarter-range limits leave room to move it
        // without integer overflow.
        if (st.clip) clip = *st.clip;
        else clip.Reset({INT_MIN / 4, INT_MIN / 4, INT_MAX / 4, INT_MAX / 4});
        if (exclude) clip.Subtract(r);
        else clip.Intersect(r);
        kind = Complexity(clip);
        // A new region is stored in place of the old one, which is held as const and may have
        // other holders.
        st.clip = std::make_shared<const Region>(clip);
    });
    return kind;
}

}  // namespace

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    return ClipWithRect(hdc, left, top, right, bottom, false);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    return ClipWithRect(hdc, left, top, right, bottom, true);
}

int SelectClipRgn(HDC hdc, HRGN hrgn)
{
    // A null handle removes the application's clip, while a handle that names no region is an
    // error; the two cases must stay apart.
    std::shared_ptr<Region> r = hrgn ? RegionOf(hrgn) : nullptr;
    if (hrgn && !r) return ERROR;
    // The context keeps its own copy, so later changes to the region object do not move the clip.
    std::shared_ptr<const Region> copy = r ? std::make_shared<const Region>(*r) : nullptr;
    if (!ChangeDrawState(hdc, [&](DrawState& s) { s.clip = copy; })) return ERROR;
    return copy ? Complexity(*copy) : SIMPLEREGION;
}

int GetClipBox(HDC hdc, LPRECT lprect)
{
    Target t;
    if (!lprect || !Prepare(hdc, &t)) return ERROR;
    if (!t.st.target) {
        *lprect = {0, 0, 0, 0};
        return NULLREGION;
    }
    RECTL e = t.clip.Extents();
    // The clip is kept in canvas coordinates; taking off the target's origin gives the device
    // units that DPtoLP expects.
    POINT pts[2] = {{e.left - t.st.origin.x, e.top - t.st.origin.y},
                    {e.right - t.st.origin.x, e.bottom - t.st.origin.y}};
    DPtoLP(hdc, pts, 2);
    *lprect = {std::min(pts[0].x, pts[1].x), std::min(pts[0].y, pts[1].y), std::max(pts[0].x, pts[1].x),
               std::max(pts[0].y, pts[1].y)};
    return Complexity(t.clip);
}
