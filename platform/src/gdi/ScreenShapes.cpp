// Lines, shapes, paths and pixels on screen and memory contexts: the pen strokes the outline, the brush fills the
// inside, and while a path is open the figures join the path instead.
#include <climits>
#include <cmath>
#include <utility>

#include "gdi/ScreenDrawing.h"
#include "win/error.h"
#include "win/gdidraw.h"

using namespace qvp::gdi;

namespace {

// Four Béziers around the ellipse in a box (logical units).
RecordedPath::Figure EllipseFigure(double l, double t, double r, double b)
{
    // The distance of a control point from its end point, as a fraction of the radius, that makes
    // one cubic curve follow a quarter of an ellipse. For a box from 0 to 10 the first control
    // point is at y = 5 + 0.55 * 5 = 7.76, rounded to 8.
    const double k = 0.5522847498;
    const double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
    auto p = [](double x, double y) { return POINT{LONG(std::lround(x)), LONG(std::lround(y))}; };
    RecordedPath::Figure f;
    // Thirteen points: the start at the right-hand middle, then two control points and an end
    // point for each quarter, coming back to the start.
    f.points = {p(cx + rx, cy),          p(cx + rx, cy + k * ry), p(cx + k * rx, cy + ry), p(cx, cy + ry),
                p(cx - k * rx, cy + ry), p(cx - rx, cy + k * ry), p(cx - rx, cy),          p(cx - rx, cy - k * ry),
                p(cx - k * rx, cy - ry), p(cx, cy - ry),          p(cx + k * rx, cy - ry), p(cx + rx, cy - k * ry),
                p(cx + rx, cy)};
    // One flag for each point after the first, so the list is always one shorter than the points.
    // GetPath relies on this offset.
    f.bezier.assign(12, 1);
    f.closed = true;
    return f;
}

// Windows' shapes: the pen draws the outline on the pixels just inside the right and bottom edges, the brush
// fills the inside.
BOOL Shape(HDC hdc, const RecordedPath::Figure& outline, bool fill)
{
    // An open path takes the figure and nothing is drawn. This has to be asked before Prepare, as
    // recording needs no drawing target.
    if (RecordInPath(hdc, {outline})) return TRUE;
    Target t;
    if (!Prepare(hdc, &t)) return FALSE;
    if (!t.Drawable()) return TRUE;
    // The fill goes first so that the pen's outline lies on top of the edge of the inside.
    if (fill) {
        BrushPtr brush = EngineBrush(t, t.brush);
        FillFigures(t, {outline}, brush.get());
    }
    StrokeFigures(t, {outline});
    return TRUE;
}

}  // namespace

// Lines, shapes and paths -----------------------------------------------------------------------------------------

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt)
{
    POINT old{};
    if (!ChangeDrawState(hdc, [&](DrawState& s) {
            old = std::exchange(s.current, POINT{x, y});
            // While a path is open, a move starts a new figure of one point. If nothing is added
            // to it, GetPath leaves it out.
            if (s.pathOpen) OwnPath(s).figures.push_back({{POINT{x, y}}, {}, false});
        })) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The old position is handed out only after the change has gone through, so a failed call
    // leaves the caller's point alone.
    if (lppt) *lppt = old;
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* apt, int cpt)
{
    if (!apt || cpt < 2) return FALSE;
    if (RecordInPath(hdc, {Poly(apt, size_t(cpt), false)})) return TRUE;
    Target t;
    if (!Prepare(hdc, &t)) return FALSE;
    StrokeFigures(t, {Poly(apt, size_t(cpt), false)});
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y)
{
    // This snapshot keeps the position from before the call, which is the start of the line; the
    // change below overwrites the context's own.
    DrawState s;
    if (!ReadDrawState(hdc, &s)) return FALSE;
    s.path.reset();  // so that the open path is the context's alone
    bool recorded = false;
    ChangeDrawState(hdc, [&](DrawState& st) {
        if (st.pathOpen) {
            RecordedPath::Figure& f = OpenFigure(st);
            f.points.push_back({x, y});
            // A zero flag marks the new point as the end of a straight segment; one flag is added
            // for the one point, keeping the two lists in step.
            f.bezier.push_back(0);
            recorded = true;
        }
        // The position moves whether the line is recorded or drawn, and before Prepare, so it has
        // moved even if drawing then fails.
        st.current = {x, y};
    });
    if (recorded) return TRUE;
    POINT pts[2] = {s.current, {x, y}};
    Target t;
    if (!Prepare(hdc, &t)) return FALSE;
    StrokeFigures(t, {Poly(pts, 2, false)});
    return TRUE;
}

BOOL PolyBezier(HDC hdc, const POINT* apt, DWORD cpt)
{
    // One start point and three points for each curve, so 4, 7 or 10 points pass and 5 or 6 do
    // not.
    if (!apt || cpt < 4 || (cpt - 1) % 3) return FALSE;
    RecordedPath::Figure f = Poly(apt, cpt, false);
    f.bezier.assign(cpt - 1, 1);
    if (RecordInPath(hdc, {f})) return TRUE;
    Target t;
    if (!Prepare(hdc, &t)) return FALSE;
    StrokeFigures(t, {f});
    return TRUE;
}

BOOL PolyBezierTo(HDC hdc, const POINT* apt, DWORD cpt)
{
    // The curves start at the current position, so the count is a plain multiple of three.
    // Refusing zero also protects the read of the last point, apt[cpt - 1].
    if (!apt || cpt == 0 || cpt % 3) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DrawState s;
    if (!ReadDrawState(hdc, &s)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    s.path.reset();  // so that the open path is the context's alone
    bool recorded = false;
    ChangeDrawState(hdc, [&](DrawState& st) {
        if (st.pathOpen) {
            RecordedPath::Figure& f = OpenFigure(st);
            // The open figure already ends at the start of the first curve, so only the new points
            // are added, with a curve flag for each.
            f.points.insert(f.points.end(), apt, apt + cpt);
            f.bezier.insert(f.bezier.end(), cpt, 1);
            recorded = true;
        }
        st.current = apt[cpt - 1];
    });
    if (recorded) return TRUE;
    RecordedPath::Figure f;
    // When drawing directly, the position saved before the change is put in front as the start
    // point, which gives cpt + 1 points to cpt flags.
    f.points.push_back(s.current);
    f.points.insert(f.points.end(), apt, apt + cpt);
    f.bezier.assign(cpt, 1);
    Target t;
    if (!Prepare(hdc, &t)) return FALSE;
    StrokeFigures(t, {f});
    return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* apt, int cpt)
{
    if (!apt || cpt < 2) return FALSE;
    return Shape(hdc, Poly(apt, size_t(cpt), true), true);
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    RECTL r = Ordered(left, top, right, bottom);
    // The outline runs through the pixels inside the right and bottom edges.
    POINT pts[4] = {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}};
    // Recording is tried here as well as in Shape, because the axis-aligned branch below never
    // reaches Shape.
    if (RecordInPath(hdc, {Poly(pts, 4, true)})) return TRUE;
    Target t;
    if (!Prepare(hdc, &t)) return FALSE;
    if (!t.Drawable()) return TRUE;
    BrushPtr brush = EngineBrush(t, t.brush);
    if (t.map.AxisAligned()) {
        // The fill may stop short of the last column and row because the outline covers them: for
        // 0 to 10 the pen runs along 0 and 9 and the brush fills 0 to 8. Without a pen the figure
        // is therefore one unit smaller.
        FillCanvasRect(t, t.Box({r.left, r.top, r.right - 1, r.bottom - 1}), brush.get());
        RecordedPath::Figure outline = Poly(pts, 4, true);
        StrokeFigures(t, {outline});
        return TRUE;
    }
    // Under a rotated or sheared mapping the rectangle is no longer a box on the canvas, so it is
    // filled and stroked as a general polygon.
    return Shape(hdc, Poly(pts, 4, true), true);
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom)
{
    RECTL r = Ordered(left, top, right, bottom);
    // One unit comes off the right and bottom so that the outline falls on the last pixels inside
    // the box, as in Rectangle.
    return Shape(hdc, EllipseFigure(r.left, r.top, r.right - 1, r.bottom - 1), true);
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height)
{
    RECTL r = Ordered(left, top, right, bottom);
    // The corner ellipse is given by its full width and height, so the radii are half of them, and
    // neither may exceed half the box. A width of 20 in a box from 0 to 100 gives a radius of 10,
    // and the top edge runs from 10 to 89.
    const double rx = std::min<double>(std::abs(width) / 2.0, (r.right - r.left) / 2.0);
    const double ry = std::min<double>(std::abs(height) / 2.0, (r.bottom - r.top) / 2.0);
    const double l = r.left, t = r.top, rr = r.right - 1, b = r.bottom - 1, k = 0.5522847498;
    auto p = [](double x, double y) { return POINT{LONG(std::lround(x)), LONG(std::lround(y))}; };
    RecordedPath::Figure f;
    f.points = {p(l + rx, t),  p(rr - rx, t), p(rr - rx + k * rx, t), p(rr, t + ry - k * ry),
                p(rr, t + ry), p(rr, b - ry), p(rr, b - ry + k * ry), p(rr - rx + k * rx, b),
                p(rr - rx, b), p(l + rx, b),  p(l + rx - k * rx, b),  p(l, b - ry + k * ry),
                p(l, b - ry),  p(l, t + ry),  p(l, t + ry - k * ry),  p(l + rx - k * rx, t),
                p(l + rx, t)};
    // Each group of four is a straight edge followed by the three points of a corner's curve; 16
    // flags go with the 17 points.
    f.bezier = {0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1};
    f.closed = true;
    return Shape(hdc, f, true);
}

BOOL BeginPath(HDC hdc)
{
    return ChangeDrawState(hdc,
                           [](DrawState& s) {
                               s.pathOpen = true;
                               // A new path replaces whatever the context held, including a
                               // finished path that was never drawn.
                               s.path = std::make_shared<RecordedPath>();
                           })
               ? TRUE
               : FALSE;
}

BOOL EndPath(HDC hdc)
{
    bool ok = false;
    ChangeDrawState(hdc, [&](DrawState& s) {
        // Succeeds only if a path was open. The path itself stays in the state, ready for GetPath
        // or for the fill and stroke calls.
        ok = s.pathOpen;
        s.pathOpen = false;
    });
    return ok ? TRUE : FALSE;
}

BOOL AbortPath(HDC hdc)
{
    return ChangeDrawState(hdc,
                           [](DrawState& s) {
                               // Both an open and a finished path are dropped, and having no path
                               // at all is not an error.
                               s.pathOpen = false;
                               s.path.reset();
                           })
               ? TRUE
               : FALSE;
}

BOOL CloseFigure(HDC hdc)
{
    bool ok = false;
    ChangeDrawState(hdc, [&](DrawState& s) {
        // There must be an open path with at least one figure, since back() on an empty list is
        // undefined.
        if (!s.pathOpen || !s.path || s.path->figures.empty()) return;
        OwnPath(s).figures.back().closed = true;
        ok = true;
    });
    return ok ? TRUE : FALSE;
}

namespace {

// Draws the closed path (EndPath done) and discards it.
BOOL DrawPath(HDC hdc, bool fill, bool stroke)
{
    std::shared_ptr<const RecordedPath> path;
    // Starts as true so that a context that cannot be changed ends in the failure return below.
    bool open = true;
    ChangeDrawState(hdc, [&](DrawState& s) {
        open = s.pathOpen;
        // The path is taken out of the state in the same change that checks it, so it is used up
        // even if Prepare fails afterwards. A path still open is left in place.
        if (!open) path = std::exchange(s.path, nullptr);
    });
    if (open || !path) return FALSE;
    Target t;
    if (!Prepare(hdc, &t)) return FALSE;
    if (fill) {
        // Filling needs closed outlines, so a copy is closed; the stroke below uses the original
        // figures and leaves the open ones open.
        Figures closed = path->figures;
        for (auto& f : closed) f.closed = true;
        BrushPtr brush = EngineBrush(t, t.brush);
        FillFigures(t, closed, brush.get());
    }
    if (stroke) StrokeFigures(t, path->figures);
    return TRUE;
}

}  // namespace

BOOL FillPath(HDC hdc) { return DrawPath(hdc, true, false); }
BOOL StrokePath(HDC hdc) { return DrawPath(hdc, false, true); }
BOOL StrokeAndFillPath(HDC hdc) { return DrawPath(hdc, true, true); }

int GetPath(HDC hdc, LPPOINT apt, LPBYTE aj, int cpt)
{
    DrawState s;
    if (!ReadDrawState(hdc, &s)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    if (s.pathOpen || !s.path || cpt < 0) {
        SetLastError(s.pathOpen || !s.path ? ERROR_CAN_NOT_COMPLETE : ERROR_INVALID_PARAMETER);
        return -1;
    }
    size_t total = 0;
    // Figures of a single point are left out here just as in the copying loop; the two must agree,
    // or the loop would run past the size checked against cpt.
    for (const auto& f : s.path->figures)
        if (f.points.size() > 1) total += f.points.size();
    if (total > size_t(INT_MAX)) {
        SetLastError(ERROR_ARITHMETIC_OVERFLOW);
        return -1;
    }
    // A count of zero asks for the number of points only, so the buffers may be null.
    if (cpt == 0) return int(total);
    if (size_t(cpt) < total || !apt || !aj) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    size_t k = 0;
    for (const auto& f : s.path->figures) {
        if (f.points.size() < 2) continue;  // a lone move-to
        for (size_t i = 0; i < f.points.size(); ++i, ++k) {
            apt[k] = f.points[i];
            // The flag of point i is at i - 1, as the first point has none; a point without a flag
            // counts as the end of a line. A closed triangle gives a move, a line, and a line with
            // PT_CLOSEFIGURE added.
            aj[k] = i == 0 ? PT_MOVETO : (i - 1 < f.bezier.size() && f.bezier[i - 1]) ? PT_BEZIERTO : PT_LINETO;
        }
        if (f.closed) aj[k - 1] |= PT_CLOSEFIGURE;
    }
    return int(total);
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    Target t;
    if (!Prepare(hdc, &t)) return CLR_INVALID;
    if (!t.Drawable()) return color & 0xFFFFFF;
    POINT p = t.Canvas(x, y);
    // The test must come before the write, which indexes the row directly. A clipped pixel is
    // reported as CLR_INVALID, while a context with nothing to draw on returns the colour as if it
    // had been set.
    if (!t.clip.Contains(p.x, p.y)) return CLR_INVALID;
    t.st.target->Row(p.y)[p.x] = PixelOf(color & 0xFFFFFF);
    return color & 0xFFFFFF;
}

COLORREF GetPixel(HDC hdc, int x, int y)
{
    Target t;
    if (!Prepare(hdc, &t) || !t.Drawable()) return CLR_INVALID;
    POINT p = t.Canvas(x, y);
    if (!t.clip.Contains(p.x, p.y)) return CLR_INVALID;
    return ColorOf(t.st.target->Pixel(p.x, p.y));
}
