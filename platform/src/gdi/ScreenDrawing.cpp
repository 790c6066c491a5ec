// GDI on screen and memory device contexts, the pieces every call shares: a call's view of its context and the
// engine's brushes, pens, fills and strokes (gdi/ScreenDrawing.h).
#include "gdi/ScreenDrawing.h"

#include <mutex>

#include "win/error.h"
#include "win/metrics.h"

namespace qvp::gdi {

// Turns a context handle into what drawing calls work with, and draws fills and strokes through
// the engine. Prepare comes first: it reads the context's state into a Target, works out the
// mapping and builds the clip in canvas coordinates. Brushes and pens are then derived from that
// Target, and figures become engine paths through BuildPath before they are filled or stroked.
// Path recording works on the context's own state instead, inside ChangeDrawState, and copies a
// shared path before changing it.
Mapping MappingOf(const DrawState& s)
{
    // A window extent of 0 counts as 1, which avoids dividing by zero.
    const double sx = double(s.viewportExt.cx) / (s.windowExt.cx ? s.windowExt.cx : 1);
    const double sy = double(s.viewportExt.cy) / (s.windowExt.cy ? s.windowExt.cy : 1);
    const XFORM& w = s.world;
    Mapping m;
    m.m11 = w.eM11 * sx;
    m.m12 = w.eM12 * sy;
    m.m21 = w.eM21 * sx;
    m.m22 = w.eM22 * sy;
    // The world transform applies first, then window to viewport. With no world transform, window
    // origin 10, scale 2 and viewport origin 5, dx is (0 - 10) * 2 + 5 = -15, so x = 10 lands on
    // 5.
    m.dx = (w.eDx - s.windowOrg.x) * sx + s.viewportOrg.x;
    m.dy = (w.eDy - s.windowOrg.y) * sy + s.viewportOrg.y;
    return m;
}

bool Prepare(HDC hdc, Target* t)
{
    if (!ReadDrawState(hdc, &t->st, &t->font, &t->brush)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    t->map = MappingOf(t->st);
    // A context without a target still succeeds, with its clip not set up here; callers test
    // Drawable before drawing.
    if (!t->st.target) return true;
    t->st.target->Pull();
    // Starting from the canvas bounds keeps every later clip inside the canvas, which code writing
    // rows directly depends on.
    t->clip.Reset({0, 0, t->st.target->Width(), t->st.target->Height()});
    if (t->st.visible) t->clip.Intersect(*t->st.visible);
    if (t->st.clip) {
        // The application's clip is relative to the context's origin, so a copy is moved and the
        // context's region stays as it is: with origin x 100, a left edge of 10 becomes 110. The
        // visible region is used unmoved.
        Region app = *t->st.clip;
        app.Translate(t->st.origin.x, t->st.origin.y);
        t->clip.Intersect(app);
    }
    return true;
}

// Null means there is nothing to paint with: a hollow brush, or a handle that is not a brush.
// FillCanvasRect and FillFigures then draw nothing, while PatBlt puts a brush of colour 0 in its
// place.
BrushPtr EngineBrush(const Target& t, HGDIOBJ brush)
{
    auto v = reinterpret_cast<uintptr_t>(brush);
    // Small values are not handles but a system colour index plus one, as Windows allows for
    // brushes: 6 means colour 5. They must be caught before the object lookup.
    if (v > 0 && v <= 31) {
        COLORREF c = GetSysColor(int(v - 1));
        return MakeSolidBrush(PixelOf(c), c);
    }
    // The stock DC brush takes its colour from the context, not from the object.
    if (brush == GetStockObject(DC_BRUSH)) return MakeSolidBrush(PixelOf(t.st.dcBrush), t.st.dcBrush);
    ObjectInfo info;
    if (!brush) brush = GetStockObject(WHITE_BRUSH);
    if (!DescribeObject(brush, &info) || info.kind != ObjectKind::Brush || info.brush.lbStyle == BS_NULL)
        return nullptr;
    if (info.pattern) return PatternBrush(t, *info.pattern);
    const COLORREF c = info.brush.lbColor & 0xFFFFFF;
    if (info.brush.lbStyle == BS_HATCHED) return MakeHatchBrush(t.So(), ULONG(info.brush.lbHatch), PixelOf(c), c);
    return MakeSolidBrush(PixelOf(c), c);
}

PenInfo PenOf(const Target& t)
{
    PenInfo p;
    if (t.st.pen == GetStockObject(DC_PEN)) {
        p.color = t.st.dcPen;
        return p;
    }
    ObjectInfo info;
    // Without a usable pen the defaults of PenInfo are returned.
    if (!t.st.pen || !DescribeObject(t.st.pen, &info) || info.kind != ObjectKind::Pen) return p;
    p.style = info.pen.lopnStyle & 0x0F;
    p.hollow = p.style == PS_NULL;
    p.color = info.pen.lopnColor & 0xFFFFFF;
    // Widths of 0 and 1 stay one pixel at any scale; a width of 3 at scale 2 becomes 6.
    p.width = info.pen.lopnWidth.x > 1 ? info.pen.lopnWidth.x * t.map.Scale() : 1;
    return p;
}

void FillCanvasRect(Target& t, const RECTL& box, BRUSHOBJ* brush, DWORD rop)
{
    if (!t.Drawable() || !brush || box.left >= box.right || box.top >= box.bottom) return;
    // An iSolidColor of 0xFFFFFFFF marks a brush that is not one plain colour, which needs the
    // engine to realize its pattern.
    if (rop == PATCOPY && brush->iSolidColor != 0xFFFFFFFF) {
        // A solid colour copied: the rows are filled directly, the common case of every background.
        Region area = t.clip;
        area.Intersect(box);
        int n = 0;
        const pixman_box32_t* boxes = area.Boxes(&n);
        for (int i = 0; i < n; ++i)
            for (LONG y = boxes[i].y1; y < boxes[i].y2; ++y)
                std::fill(t.st.target->Row(y) + boxes[i].x1, t.st.target->Row(y) + boxes[i].x2, brush->iSolidColor);
        return;
    }
    RECTL r = box;
    POINTL org{t.st.brushOrg.x + t.st.origin.x, t.st.brushOrg.y + t.st.origin.y};
    // The operation's code sits in bits 16 to 23 and is used for both halves of the ROP4: PATCOPY,
    // 0x00F00021, gives 0xF0 and then 0xF0F0.
    const ROP4 rop3 = (rop >> 16) & 0xFF;
    EngBitBlt(t.So(), nullptr, nullptr, t.Clip(), nullptr, &r, nullptr, nullptr, brush, &org, rop3 | (rop3 << 8));
}

PathPtr BuildPath(const Target& t, const Figures& figures)
{
    PathPtr path = MakePath();
    for (const auto& f : figures) {
        if (f.points.empty()) continue;
        PATHOBJ_bMoveTo(path.get(), t.Fix(f.points[0].x, f.points[0].y));
        size_t i = 1;
        while (i < f.points.size()) {
            // The flag at i - 1 belongs to the segment that ends at or starts its control points
            // with point i. A curve takes three points, so 4 points with the first flag set make
            // one curve; with fewer than three left, lines are drawn.
            if (i - 1 < f.bezier.size() && f.bezier[i - 1] && i + 2 < f.points.size()) {
                POINTFIX three[3] = {t.Fix(f.points[i].x, f.points[i].y), t.Fix(f.points[i + 1].x, f.points[i + 1].y),
                                     t.Fix(f.points[i + 2].x, f.points[i + 2].y)};
                PATHOBJ_bPolyBezierTo(path.get(), three, 3);
                i += 3;
                continue;
            }
            POINTFIX p = t.Fix(f.points[i].x, f.points[i].y);
            PATHOBJ_bPolyLineTo(path.get(), &p, 1);
            ++i;
        }
        if (f.closed) PATHOBJ_bCloseFigure(path.get());
    }
    return path;
}

void FillFigures(Target& t, const Figures& figures, BRUSHOBJ* brush)
{
    if (!t.Drawable() || !brush) return;
    PathPtr path = BuildPath(t, figures);
    POINTL org{t.st.brushOrg.x + t.st.origin.x, t.st.brushOrg.y + t.st.origin.y};
    // Alternate mode leaves areas enclosed an even number of times unfilled, so a figure inside
    // another makes a hole.
    EngFillPath(t.So(), path.get(), t.Clip(), brush, &org, MixOf(R2_COPYPEN), FP_ALTERNATEMODE);
}

void StrokeFigures(Target& t, const Figures& figures)
{
    PenInfo pen = PenOf(t);
    if (!t.Drawable() || pen.hollow) return;
    BrushPtr brush = SolidBrush(pen.color);
    PathPtr path = BuildPath(t, figures);
    LINEATTRS la{};
    FLOAT_LONG dash[6];
    // Dash styles apply only to pens one pixel wide; wider ones are drawn solid with round joins
    // and ends.
    if (pen.width > 1) {
        la.fl = LA_GEOMETRIC;
        la.iJoin = JOIN_ROUND;
        la.iEndCap = ENDCAP_ROUND;
        la.elWidth.e = FLOATL(pen.width);
        la.eMiterLimit = 10;
    } else {
        // Cosmetic styles in pixels, as GDI's dashes and dots.
        static const LONG kDash[] = {18, 6}, kDot[] = {3, 3}, kDashDot[] = {9, 6, 3, 6},
                          kDashDotDot[] = {9, 3, 3, 3, 3, 3};
        const LONG* style = nullptr;
        ULONG n = 0;
        switch (pen.style) {
        case PS_DASH: style = kDash, n = 2; break;
        case PS_DOT: style = kDot, n = 2; break;
        case PS_DASHDOT: style = kDashDot, n = 4; break;
        case PS_DASHDOTDOT: style = kDashDotDot, n = 6; break;
        default: break;
        }
        for (ULONG i = 0; i < n; ++i) dash[i].l = style[i];
        la.cstyle = n;
        // Points into the local array, which therefore has to live until the stroke call below
        // returns.
        la.pstyle = n ? dash : nullptr;
        la.elWidth.l = 1;
    }
    EngStrokePath(t.So(), path.get(), t.Clip(), nullptr, brush.get(), nullptr, &la, MixOf(t.st.rop2));
}

RecordedPath& OwnPath(DrawState& s)
{
    // Copies of a DrawState share the path, so it is cloned when anyone else holds it; changing it
    // in place would alter their copy too.
    if (!s.path || s.path.use_count() > 1) s.path = std::make_shared<RecordedPath>(s.path ? *s.path : RecordedPath());
    // Every recorded path is made as a RecordedPath that is not const (here and by BeginPath).
    return const_cast<RecordedPath&>(*s.path);
}

RecordedPath::Figure& OpenFigure(DrawState& s)
{
    RecordedPath& path = OwnPath(s);
    // A new figure starts at the current position, so the first segment added has its starting
    // point.
    if (path.figures.empty() || path.figures.back().closed) path.figures.push_back({{s.current}, {}, false});
    return path.figures.back();
}

// Appends figures to the context's open path instead of drawing them; false when no path is open.
bool RecordInPath(HDC hdc, const Figures& figures)
{
    // Set only inside the callback, so the result is also false if the callback does not run.
    bool open = false;
    ChangeDrawState(hdc, [&](DrawState& s) {
        if (!s.pathOpen) return;
        open = true;
        RecordedPath& path = OwnPath(s);
        for (const auto& f : figures) path.figures.push_back(f);
    });
    return open;
}

// The curve flags stay empty, so BuildPath joins the points with straight lines; with n = 0 it
// skips the figure.
RecordedPath::Figure Poly(const POINT* pts, size_t n, bool closed)
{
    RecordedPath::Figure f;
    f.points.assign(pts, pts + n);
    f.closed = closed;
    return f;
}

std::shared_ptr<Region> RegionOf(HRGN h)
{
    ObjectInfo info;
    if (!h || !DescribeObject(h, &info) || info.kind != ObjectKind::Region) return nullptr;
    return info.region;
}

int Complexity(const Region& r)
{
    int n = 0;
    r.Boxes(&n);
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

void FillDeviceRect(HDC hdc, const RECT& rc, COLORREF color)
{
    Target t;
    if (!Prepare(hdc, &t) || !t.Drawable()) return;
    BrushPtr brush = SolidBrush(color);
    // Only the origin is added, not the mapping: the rectangle is in device units, and the clip
    // still applies.
    RECTL box{rc.left + t.st.origin.x, rc.top + t.st.origin.y, rc.right + t.st.origin.x, rc.bottom + t.st.origin.y};
    FillCanvasRect(t, box, brush.get());
}

}  // namespace qvp::gdi
