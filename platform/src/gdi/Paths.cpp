// Path objects: figures of FIX points with lines and cubic Béziers, built by the core or the driver and
// enumerated run by run as the DDI gives them.
#include <algorithm>
#include <climits>
#include <cmath>

#include "gdi/Objects.h"

namespace qvp::gdi {
namespace {

Registry<Path>& Paths()
{
    static auto* r = new Registry<Path>;
    return *r;
}

// A path holds at most this many points: a driver or document cannot make one call grow without bound.
constexpr size_t kMaxPoints = size_t{1} << 24;
// Points that flattening may add to a path's own.
constexpr size_t kFlattenBudget = size_t{1} << 22;

void NoteIntegers(Path* p, const POINTFIX* pts, ULONG n)
{
    for (ULONG i = 0; i < n; ++i)
        if ((pts[i].x & 15) || (pts[i].y & 15)) p->po.fl &= ~FLONG(PO_ALL_INTEGERS);
}

// The figure new segments go to: the open last figure, or a new one from the start of a closed figure (as
// GDI continues from a closed figure's start point).
PathFigure* Current(Path* p)
{
    if (p->figures.empty()) return nullptr;
    PathFigure& last = p->figures.back();
    if (!last.closed) return &last;
    PathFigure next;
    next.points.push_back(last.points.front());
    p->figures.push_back(std::move(next));
    ++p->points;
    return &p->figures.back();
}

bool AddSegments(PATHOBJ* ppo, const POINTFIX* pts, ULONG n, bool bezier)
{
    Path* p = PathFromObject(ppo);
    if (!p || (n && !pts) || (bezier && n % 3)) return false;
    if (p->points + n > kMaxPoints) return false;
    PathFigure* f = Current(p);
    if (!f) return false;
    f->points.insert(f->points.end(), pts, pts + n);
    p->points += n;
    f->bezier.insert(f->bezier.end(), n, bezier ? 1 : 0);
    p->po.cCurves += bezier ? n / 3 : n;
    if (bezier && n) p->po.fl |= PO_BEZIERS;
    NoteIntegers(p, pts, n);
    return true;
}

}  // namespace

Path* PathFromObject(PATHOBJ* ppo)
{
    auto* p = reinterpret_cast<Path*>(ppo);
    return p && Paths().Has(p) ? p : nullptr;
}

PATHOBJ* NewPathOf(const KeptPath& kept)
{
    PATHOBJ* ppo = EngCreatePath();
    Path* p = PathFromObject(ppo);
    if (!p) return nullptr;
    p->figures = kept.figures;
    p->points = kept.points;
    for (const PathFigure& f : p->figures) {
        NoteIntegers(p, f.points.data(), ULONG(f.points.size()));
        // A line counts one curve a point, a Bézier one for its three.
        const auto curves = size_t(std::count(f.bezier.begin(), f.bezier.end(), uint8_t{1}));
        p->po.cCurves += ULONG(f.bezier.size() - curves + curves / 3);
        if (curves) p->po.fl |= PO_BEZIERS;
    }
    return ppo;
}

void SetPathFlags(PATHOBJ* ppo, FLONG flags)
{
    if (Path* p = PathFromObject(ppo)) p->po.fl |= flags;
}

std::vector<Polygon> FlattenPath(const Path& path)
{
    std::vector<Polygon> out;
    size_t flattened = 0;
    for (const PathFigure& f : path.figures) {
        if (f.points.empty()) continue;
        Polygon poly;
        poly.closed = f.closed;
        auto px = [](const POINTFIX& p) { return std::pair<double, double>(p.x / 16.0, p.y / 16.0); };
        poly.points.push_back(px(f.points[0]));
        for (size_t i = 1; i < f.points.size();) {
            if (f.bezier[i - 1] && i + 2 < f.points.size()) {
                auto p0 = px(f.points[i - 1]), p1 = px(f.points[i]), p2 = px(f.points[i + 1]),
                     p3 = px(f.points[i + 2]);
                // Steps by the control polygon's length: about one per two pixels, 2 to 256.
                double len = std::hypot(p1.first - p0.first, p1.second - p0.second) +
                             std::hypot(p2.first - p1.first, p2.second - p1.second) +
                             std::hypot(p3.first - p2.first, p3.second - p2.second);
                int steps = std::clamp(int(len / 2), 2, 256);
                // Past a budget of points for the whole path, curves become single lines: a path of millions
                // of curves costs its own size, not 256 times it.
                if (flattened > kFlattenBudget) steps = 1;
                flattened += size_t(steps);
                for (int s = 1; s <= steps; ++s) {
                    double t = double(s) / steps, u = 1 - t;
                    double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
                    poly.points.push_back({a * p0.first + b * p1.first + c * p2.first + d * p3.first,
                                           a * p0.second + b * p1.second + c * p2.second + d * p3.second});
                }
                i += 3;
            } else {
                poly.points.push_back(px(f.points[i]));
                ++i;
            }
        }
        out.push_back(std::move(poly));
    }
    return out;
}

RECTL PolygonBounds(const std::vector<Polygon>& polys, double reach)
{
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
    for (const Polygon& poly : polys)
        for (const auto& [x, y] : poly.points) {
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            maxX = std::max(maxX, x);
            maxY = std::max(maxY, y);
        }
    if (!(minX <= maxX && minY <= maxY)) return {0, 0, 0, 0};
    // Pixel x is drawn when x + 0.5 lies within [minX - reach, maxX + reach]; two pixels more on each side
    // leave room for the rasteriser's fixed point. A reach beyond all bounds (or NaN) takes everything.
    double grow = std::isnan(reach) ? HUGE_VAL : std::max(reach, 0.0) + 2;
    auto clamp = [](double v) { return LONG(std::clamp(v, double(INT_MIN / 2), double(INT_MAX / 2))); };
    return {clamp(std::floor(minX - grow)), clamp(std::floor(minY - grow)), clamp(std::ceil(maxX + grow)),
            clamp(std::ceil(maxY + grow))};
}

}  // namespace qvp::gdi

using namespace qvp::gdi;

PATHOBJ* EngCreatePath()
{
    auto* p = new Path;
    p->po.fl = PO_ALL_INTEGERS;
    Paths().Add(p);
    return &p->po;
}

VOID EngDeletePath(PATHOBJ* ppo)
{
    Path* p = PathFromObject(ppo);
    if (!p) return;
    Paths().Remove(p);
    delete p;
}

BOOL PATHOBJ_bMoveTo(PATHOBJ* ppo, POINTFIX ptfx)
{
    Path* p = PathFromObject(ppo);
    if (!p || p->points >= kMaxPoints) return FALSE;
    // A move right after a move replaces the lone point rather than leaving an empty figure.
    if (!p->figures.empty() && !p->figures.back().closed && p->figures.back().points.size() == 1) {
        p->figures.back().points[0] = ptfx;
    } else {
        PathFigure f;
        f.points.push_back(ptfx);
        p->figures.push_back(std::move(f));
        ++p->points;
    }
    NoteIntegers(p, &ptfx, 1);
    return TRUE;
}

BOOL PATHOBJ_bPolyLineTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx)
{
    return AddSegments(ppo, pptfx, cptfx, false) ? TRUE : FALSE;
}

BOOL PATHOBJ_bPolyBezierTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx)
{
    return AddSegments(ppo, pptfx, cptfx, true) ? TRUE : FALSE;
}

BOOL PATHOBJ_bCloseFigure(PATHOBJ* ppo)
{
    Path* p = PathFromObject(ppo);
    if (!p || p->figures.empty()) return FALSE;
    p->figures.back().closed = true;
    return TRUE;
}

VOID PATHOBJ_vEnumStart(PATHOBJ* ppo)
{
    if (Path* p = PathFromObject(ppo)) {
        p->figure = 0;
        p->point = 0;
    }
}

BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd)
{
    Path* p = PathFromObject(ppo);
    if (!ppd) return FALSE;
    *ppd = {};
    if (!p) return FALSE;
    // Skip figures without points (none are made, but a finished enumeration lands here).
    while (p->figure < p->figures.size() && p->figures[p->figure].points.empty()) ++p->figure;
    if (p->figure >= p->figures.size()) return FALSE;
    const PathFigure& f = p->figures[p->figure];
    size_t start = p->point;
    size_t end;
    FLONG flags = 0;
    if (start == 0) {
        flags |= PD_BEGINSUBPATH | PD_RESETSTYLE;
        // The first run is the start point and the segments of the first segment's kind.
        end = 1;
        if (f.points.size() > 1) {
            uint8_t kind = f.bezier[0];
            if (kind) flags |= PD_BEZIERS;
            while (end < f.points.size() && f.bezier[end - 1] == kind) ++end;
        }
    } else {
        uint8_t kind = f.bezier[start - 1];
        if (kind) flags |= PD_BEZIERS;
        end = start;
        while (end < f.points.size() && f.bezier[end - 1] == kind) ++end;
    }
    ppd->count = ULONG(end - start);
    ppd->pptfx = const_cast<POINTFIX*>(f.points.data() + start);
    if (end >= f.points.size()) {
        flags |= PD_ENDSUBPATH;
        if (f.closed) flags |= PD_CLOSEFIGURE;
        ++p->figure;
        p->point = 0;
    } else {
        p->point = end;
    }
    ppd->flags = flags;
    // More follows when a later figure has points.
    for (size_t i = p->figure; i < p->figures.size(); ++i)
        if (!p->figures[i].points.empty()) return TRUE;
    return p->point != 0 ? TRUE : FALSE;
}

VOID PATHOBJ_vGetBounds(PATHOBJ* ppo, PRECTFX prectfx)
{
    if (!prectfx) return;
    *prectfx = {0, 0, 0, 0};
    Path* p = PathFromObject(ppo);
    if (!p) return;
    bool first = true;
    for (const PathFigure& f : p->figures)
        for (const POINTFIX& pt : f.points) {
            if (first) {
                *prectfx = {pt.x, pt.y, pt.x, pt.y};
                first = false;
                continue;
            }
            prectfx->xLeft = std::min(prectfx->xLeft, pt.x);
            prectfx->yTop = std::min(prectfx->yTop, pt.y);
            prectfx->xRight = std::max(prectfx->xRight, pt.x);
            prectfx->yBottom = std::max(prectfx->yBottom, pt.y);
        }
}
