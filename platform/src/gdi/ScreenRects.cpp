// The window system's rectangles on screen and memory contexts: filled, framed, inverted, focus rectangles and
// edges.
#include "gdi/ScreenDrawing.h"
#include "win/error.h"
#include "win/gdidraw.h"
#include "win/metrics.h"

using namespace qvp::gdi;

// Rectangles of the window system --------------------------------------------------------------------------------

int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr)
{
    Target t;
    if (!lprc || !Prepare(hDC, &t)) return 0;
    // A context that prepares but offers nothing to draw on counts as success, so callers see 0
    // only for a null rectangle or a context that Prepare turns down.
    if (!t.Drawable()) return 1;
    BrushPtr brush = EngineBrush(t, hbr);
    FillCanvasRect(t, t.Box(*lprc), brush.get());
    return 1;
}

int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr)
{
    Target t;
    if (!lprc || !Prepare(hDC, &t)) return 0;
    if (!t.Drawable()) return 1;
    BrushPtr brush = EngineBrush(t, hbr);
    RECTL b = t.Box(*lprc);
    // An empty or inverted box has to stop here: with left and right both 5, the right-hand strip
    // below would cover column 4, outside the rectangle.
    if (b.right <= b.left || b.bottom <= b.top) return 1;
    // The box is already in canvas units, so each side is one canvas pixel thick whatever the
    // mapping's scale. The corners fall in two strips and get the same brush both times.
    FillCanvasRect(t, {b.left, b.top, b.right, b.top + 1}, brush.get());
    FillCanvasRect(t, {b.left, b.bottom - 1, b.right, b.bottom}, brush.get());
    FillCanvasRect(t, {b.left, b.top, b.left + 1, b.bottom}, brush.get());
    FillCanvasRect(t, {b.right - 1, b.top, b.right, b.bottom}, brush.get());
    return 1;
}

BOOL InvertRect(HDC hDC, const RECT* lprc)
{
    Target t;
    if (!lprc || !Prepare(hDC, &t)) return FALSE;
    if (!t.Drawable()) return TRUE;
    // DSTINVERT works on the destination alone, so this brush only fills the parameter and its
    // colour has no effect.
    BrushPtr brush = SolidBrush(0);
    FillCanvasRect(t, t.Box(*lprc), brush.get(), DSTINVERT);
    return TRUE;
}

BOOL DrawFocusRect(HDC hDC, const RECT* lprc)
{
    Target t;
    if (!lprc || !Prepare(hDC, &t)) return FALSE;
    if (!t.Drawable()) return TRUE;
    RECTL b = t.Box(*lprc);
    if (b.right <= b.left || b.bottom <= b.top) return TRUE;
    // Every other pixel of the outline, by the parity of its canvas position, inverted.
    auto dot = [&](LONG x, LONG y) {
        // XOR makes the drawing its own inverse: the same call a second time restores the pixels.
        // The clip is tested first because the row is then indexed directly.
        if (((x + y) & 1) == 0 && t.clip.Contains(x, y)) t.st.target->Row(y)[x] ^= 0xFFFFFF;
    };
    for (LONG x = b.left; x < b.right; ++x) {
        dot(x, b.top);
        // In a box one row high the top and bottom edges are the same pixels, and a second XOR
        // would wipe out the first.
        if (b.bottom - 1 > b.top) dot(x, b.bottom - 1);
    }
    // The corner rows are left out, since the horizontal loop has already inverted them.
    for (LONG y = b.top + 1; y < b.bottom - 1; ++y) {
        dot(b.left, y);
        if (b.right - 1 > b.left) dot(b.right - 1, y);
    }
    return TRUE;
}

BOOL DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT grfFlags)
{
    Target t;
    if (!qrc || !Prepare(hdc, &t)) return FALSE;
    // The rings shrink a copy; the caller's rectangle changes only under BF_ADJUST.
    RECT r = *qrc;
    // Outer ring, then inner: the top-left colour and the bottom-right colour of each.
    struct Ring {
        UINT raised, sunken;
        int raisedTl, raisedBr, sunkenTl, sunkenBr;
    };
    const Ring rings[2] = {{BDR_RAISEDOUTER, BDR_SUNKENOUTER, COLOR_3DLIGHT, COLOR_3DDKSHADOW, COLOR_3DSHADOW,
                            COLOR_3DHILIGHT},
                           {BDR_RAISEDINNER, BDR_SUNKENINNER, COLOR_3DHILIGHT, COLOR_3DSHADOW, COLOR_3DDKSHADOW,
                            COLOR_3DLIGHT}};
    for (const Ring& ring : rings) {
        const bool raised = edge & ring.raised, sunken = edge & ring.sunken;
        if (!raised && !sunken) continue;
        // Raised wins if the caller sets both flags of a ring.
        int tl = raised ? ring.raisedTl : ring.sunkenTl, br = raised ? ring.raisedBr : ring.sunkenBr;
        if (grfFlags & BF_FLAT) tl = br = COLOR_3DSHADOW;
        if (t.Drawable()) {
            BrushPtr a = SolidBrush(GetSysColor(tl)), b = SolidBrush(GetSysColor(br));
            RECTL box = t.Box(r);
            // Bottom and right are painted after top and left, so the corners they share take the
            // bottom-right colour.
            if (grfFlags & BF_TOP) FillCanvasRect(t, {box.left, box.top, box.right, box.top + 1}, a.get());
            if (grfFlags & BF_LEFT) FillCanvasRect(t, {box.left, box.top, box.left + 1, box.bottom}, a.get());
            if (grfFlags & BF_BOTTOM) FillCanvasRect(t, {box.left, box.bottom - 1, box.right, box.bottom}, b.get());
            if (grfFlags & BF_RIGHT) FillCanvasRect(t, {box.right - 1, box.top, box.right, box.bottom}, b.get());
        }
        // Only the sides asked for move inwards, and they do so even when nothing can be drawn, so
        // BF_ADJUST reports the same interior either way. With both rings and all four sides, {0,
        // 0, 10, 10} becomes {1, 1, 9, 9} and then {2, 2, 8, 8}.
        if (grfFlags & BF_TOP) ++r.top;
        if (grfFlags & BF_LEFT) ++r.left;
        if (grfFlags & BF_BOTTOM) --r.bottom;
        if (grfFlags & BF_RIGHT) --r.right;
    }
    if ((grfFlags & BF_MIDDLE) && t.Drawable()) {
        BrushPtr face = SolidBrush(GetSysColor(COLOR_3DFACE));
        FillCanvasRect(t, t.Box(r), face.get());
    }
    if (grfFlags & BF_ADJUST) *qrc = r;
    return TRUE;
}
