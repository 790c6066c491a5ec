// The pixels a filled path covers, row by row.
//
// The engine fills with cairo's rasteriser without antialiasing; these rules give its pixels, checked against
// it on hundreds of thousands of random figures (tests/platform/gdi/FillSpansTest.cpp keeps a set of them):
// - coordinates are rounded to 1/256 of a pixel;
// - an edge counts in a row when its top lies at or above the row's centre and its bottom below it;
// - where a slanted edge crosses the row is taken 1/256 of a pixel above the centre, rounded down to 1/256,
//   and a pixel is inside from the first pixel whose centre lies at or right of the crossing;
// - runs are cut to the drawn area, and a run that begins one pixel after the end of the run before it (or of
//   an empty one) begins at that end instead;
// - a path whose edges all run along the axes is taken exactly, without the last two rules.
// Where cairo's answer is not known from these rules (a slanted path cut by the drawn area, a corner on a
// row's centre whose edge's slope moves the crossing over a pixel's centre) the mask is drawn instead.
#include "gdi/FillSpans.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace qvp::gdi {
namespace {

// A point in 1/256 pixel, relative to the area's top left corner.
struct Fixed {
    int64_t x, y;
    bool operator==(const Fixed& o) const { return x == o.x && y == o.y; }
};

// An edge from top (x0, y0) to bottom (x1, y1), y0 < y1; dir +1 when the figure runs down it. It counts in
// rows first to end - 1.
struct Edge {
    int64_t x0, y0, x1, y1;
    int dir;
    int32_t first, end;
};

constexpr int64_t kUnit = 256;
constexpr int64_t kHalf = 128;

int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

int64_t ToFixed(double v)
{
    // Far outside any area; keeps the products of the crossings within 64 bits.
    constexpr double kFar = double(int64_t{1} << 40);
    return int64_t(std::nearbyint(std::clamp(v * kUnit, -kFar, kFar)));
}

// The first pixel (column or row) whose centre lies at or after a coordinate.
int64_t FirstPixelFrom(int64_t fixed) { return CeilDiv(fixed - kHalf, kUnit); }

// Collects the runs of consecutive rows into y-x banded boxes: rows with the same runs share a band.
class BandBuilder {
public:
    BandBuilder(const RECTL& area, std::vector<pixman_box32_t>* boxes) : area_(area), boxes_(boxes) {}
    // The runs (columns, relative to the area) of row y; rows come in increasing order.
    void Row(int32_t y, const std::vector<std::pair<int32_t, int32_t>>& runs)
    {
        if (y == end_ && runs == runs_) {
            ++end_;
            return;
        }
        Flush();
        runs_ = runs;
        top_ = y;
        end_ = y + 1;
    }
    void Flush()
    {
        for (const auto& [s, t] : runs_)
            boxes_->push_back({area_.left + s, area_.top + top_, area_.left + t, area_.top + end_});
        runs_.clear();
    }

private:
    RECTL area_;
    std::vector<pixman_box32_t>* boxes_;
    std::vector<std::pair<int32_t, int32_t>> runs_;
    int32_t top_ = 0, end_ = -1;
};

// A figure that is an axis-aligned rectangle with area: its corners and whether it turns clockwise on the
// screen (y down).
bool AsRectangle(const std::vector<Fixed>& pts, Fixed* low, Fixed* high, bool* clockwise)
{
    Fixed p[4];
    size_t n = 0;
    for (const Fixed& q : pts) {
        if (n && p[n - 1] == q) continue;
        if (n == 4) {
            if (!(q == p[0])) return false;  // a fifth corner (only a closing point may repeat the first)
            continue;
        }
        p[n++] = q;
    }
    if (n != 4) return false;
    const bool across = p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
    const bool down = p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
    if (!across && !down) return false;
    *low = {std::min(p[0].x, p[2].x), std::min(p[0].y, p[2].y)};
    *high = {std::max(p[0].x, p[2].x), std::max(p[0].y, p[2].y)};
    if (low->x == high->x || low->y == high->y) return false;
    // The sign of the turn from the first side to the second.
    const int64_t cross = (p[1].x - p[0].x) * (p[2].y - p[1].y) - (p[1].y - p[0].y) * (p[2].x - p[1].x);
    *clockwise = cross > 0;
    return true;
}

// Rectangles alone: each one's pixels whole. Their union is the fill when no two meet, and under the winding
// rule also when all turn the same way. False when they need the row by row reckoning.
bool RectangleFill(const std::vector<std::vector<Fixed>>& figures, FLONG fillMode, const RECTL& area, FillSpans* out)
{
    constexpr size_t kMaxPairwise = 64;
    const int64_t w = area.right - area.left, h = area.bottom - area.top;
    std::vector<pixman_box32_t> boxes;
    int turns = 0;  // clockwise minus counter-clockwise
    size_t rectangles = 0;
    for (const std::vector<Fixed>& f : figures) {
        Fixed low, high;
        bool clockwise;
        if (f.empty()) continue;
        if (!AsRectangle(f, &low, &high, &clockwise)) return false;
        turns += clockwise ? 1 : -1;
        ++rectangles;
        const int64_t x0 = std::clamp<int64_t>(FirstPixelFrom(low.x), 0, w);
        const int64_t x1 = std::clamp<int64_t>(FirstPixelFrom(high.x), 0, w);
        const int64_t y0 = std::clamp<int64_t>(FirstPixelFrom(low.y), 0, h);
        const int64_t y1 = std::clamp<int64_t>(FirstPixelFrom(high.y), 0, h);
        if (x0 < x1 && y0 < y1)
            boxes.push_back(
                {int32_t(area.left + x0), int32_t(area.top + y0), int32_t(area.left + x1), int32_t(area.top + y1)});
    }
    const bool sameTurn = size_t(std::abs(turns)) == rectangles;
    bool apart = true;
    if (boxes.size() > 1) {
        if (boxes.size() > kMaxPairwise) return false;
        for (size_t i = 0; i < boxes.size() && apart; ++i)
            for (size_t j = i + 1; j < boxes.size() && apart; ++j)
                apart = std::max(boxes[i].x1, boxes[j].x1) >= std::min(boxes[i].x2, boxes[j].x2) ||
                        std::max(boxes[i].y1, boxes[j].y1) >= std::min(boxes[i].y2, boxes[j].y2);
    }
    if (!apart && !(fillMode == FP_WINDINGMODE && sameTurn)) return false;
    out->boxes = std::move(boxes);
    out->oneTurn = apart;
    return true;
}

}  // namespace

SpanOutcome PathFillSpans(const std::vector<Polygon>& polys, FLONG fillMode, const RECTL& area, FillSpans* out,
                          bool settle)
{
    out->boxes.clear();
    out->oneTurn = true;
    const int64_t w = int64_t(area.right) - area.left, h = int64_t(area.bottom) - area.top;
    if (w <= 0 || h <= 0) return SpanOutcome::Done;
    if (w > kMaxFillSide || h > kMaxFillSide) return SpanOutcome::TooLarge;

    // The figures in 1/256 pixel, as cairo takes them (translated to the area first).
    std::vector<std::vector<Fixed>> figures;
    figures.reserve(polys.size());
    bool axisAligned = true, within = true;
    size_t edgeCount = 0;
    for (const Polygon& poly : polys) {
        std::vector<Fixed> f;
        f.reserve(poly.points.size());
        for (const auto& [x, y] : poly.points) {
            f.push_back({ToFixed(x - area.left), ToFixed(y - area.top)});
            within = within && f.back().x >= 0 && f.back().y >= 0 && f.back().x <= w * kUnit &&
                     f.back().y <= h * kUnit;
        }
        for (size_t i = 0; i < f.size(); ++i) {
            const Fixed& a = f[i];
            const Fixed& b = f[(i + 1) % f.size()];
            if (a.x != b.x && a.y != b.y) axisAligned = false;
            if (a.y != b.y) ++edgeCount;
        }
        figures.push_back(std::move(f));
    }
    if (axisAligned && RectangleFill(figures, fillMode, area, out)) return SpanOutcome::Done;

    // The crossings are counted in full before any answer: an unsure path goes to cairo, whose work grows
    // with them as well.
    bool unsure = !axisAligned && !within && !settle;
    std::vector<Edge> edges;
    edges.reserve(edgeCount);
    size_t crossings = 0;
    for (const std::vector<Fixed>& f : figures)
        for (size_t i = 0; i < f.size(); ++i) {
            Fixed a = f[i], b = f[(i + 1) % f.size()];
            if (a.y == b.y) continue;
            int dir = 1;
            if (a.y > b.y) {
                std::swap(a, b);
                dir = -1;
            }
            const int64_t first = std::clamp<int64_t>(FirstPixelFrom(a.y), 0, h);
            const int64_t end = std::clamp<int64_t>(FirstPixelFrom(b.y), 0, h);
            if (first >= end) continue;
            // An edge whose top lies on its first row's centre: how far above the centre its crossing is taken
            // decides pixels that the rules do not tell.
            if (!axisAligned && !settle && a.y == first * kUnit + kHalf &&
                FirstPixelFrom(a.x + FloorDiv(a.x - b.x, b.y - a.y)) != FirstPixelFrom(a.x))
                unsure = true;
            crossings += size_t(end - first);
            if (crossings > kMaxFillCrossings) return SpanOutcome::TooLarge;
            if (!unsure) edges.push_back({a.x, a.y, b.x, b.y, dir, int32_t(first), int32_t(end)});
        }
    if (unsure) return SpanOutcome::Unsure;
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.first < b.first; });

    const bool evenOdd = fillMode != FP_WINDINGMODE;
    auto inside = [evenOdd](int wind) { return evenOdd ? (wind & 1) != 0 : wind != 0; };
    BandBuilder bands(area, &out->boxes);
    std::vector<const Edge*> active;
    std::vector<std::pair<int64_t, int>> cross;
    std::vector<std::pair<int32_t, int32_t>> runs;
    size_t next = 0;
    for (int64_t y = edges.empty() ? h : edges.front().first; y < h;) {
        while (next < edges.size() && edges[next].first == y) active.push_back(&edges[next++]);
        std::erase_if(active, [y](const Edge* e) { return e->end <= y; });
        if (active.empty()) {
            bands.Row(int32_t(y), {});
            if (next == edges.size()) break;
            y = edges[next].first;
            continue;
        }
        const int64_t sample = y * kUnit + kHalf - 1;
        cross.clear();
        for (const Edge* e : active) {
            int64_t x;
            if (within) {
                x = e->x0 + FloorDiv((sample - e->y0) * (e->x1 - e->x0), e->y1 - e->y0);
            } else {
                // Corners up to 2^40 away (a settled path that leaves the area) need 128 bits for the product.
                const __int128 n = __int128{sample - e->y0} * (e->x1 - e->x0);
                const int64_t d = e->y1 - e->y0;
                __int128 q = n / d;
                if (n % d != 0 && n < 0) --q;
                constexpr __int128 kFar = __int128{1} << 48;
                x = e->x0 + int64_t(q < -kFar ? -kFar : q > kFar ? kFar : q);
            }
            cross.push_back({FirstPixelFrom(x), e->dir});
        }
        std::sort(cross.begin(), cross.end());
        runs.clear();
        int wind = 0;
        int64_t start = 0, lastEnd = INT64_MIN / 2;
        for (const auto& [x, dir] : cross) {
            const bool was = inside(wind);
            wind += dir;
            if (wind > 1 || wind < -1) out->oneTurn = false;
            const bool now = inside(wind);
            if (now && !was) start = x;
            if (now || !was) continue;
            int64_t s = std::clamp<int64_t>(start, 0, w);
            const int64_t t = std::clamp<int64_t>(x, 0, w);
            if (!axisAligned && s == lastEnd + 1) s = lastEnd;
            lastEnd = t;
            if (s >= t) continue;
            if (!runs.empty() && runs.back().second >= s) runs.back().second = int32_t(t);
            else runs.push_back({int32_t(s), int32_t(t)});
        }
        bands.Row(int32_t(y), runs);
        ++y;
    }
    bands.Flush();
    return SpanOutcome::Done;
}

bool DrawnFillSpans(const std::vector<Polygon>& polys, FLONG fillMode, const RECTL& area, FillSpans* out)
{
    out->boxes.clear();
    out->oneTurn = false;
    const int64_t w = int64_t(area.right) - area.left, h = int64_t(area.bottom) - area.top;
    if (w <= 0 || h <= 0) return true;
    if (w * h > (int64_t{1} << 28) || w > 32767 || h > 32767 || !DrawLibrariesReady()) return false;
    cairo_surface_t* mask = DrawLib().cairo_image_surface_create(CAIRO_FORMAT_A1, int(w), int(h));
    if (DrawLib().cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        DrawLib().cairo_surface_destroy(mask);
        return false;
    }
    cairo_t* cr = DrawLib().cairo_create(mask);
    DrawLib().cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    DrawLib().cairo_set_fill_rule(cr,
                                  fillMode == FP_WINDINGMODE ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    DrawLib().cairo_translate(cr, -double(area.left), -double(area.top));
    for (const Polygon& poly : polys) {
        if (poly.points.empty()) continue;
        DrawLib().cairo_move_to(cr, poly.points[0].first, poly.points[0].second);
        for (size_t i = 1; i < poly.points.size(); ++i)
            DrawLib().cairo_line_to(cr, poly.points[i].first, poly.points[i].second);
        DrawLib().cairo_close_path(cr);
    }
    DrawLib().cairo_fill(cr);
    DrawLib().cairo_destroy(cr);
    DrawLib().cairo_surface_flush(mask);
    const BYTE* data = DrawLib().cairo_image_surface_get_data(mask);
    const int stride = DrawLib().cairo_image_surface_get_stride(mask);
    BandBuilder bands(area, &out->boxes);
    std::vector<std::pair<int32_t, int32_t>> runs;
    const int64_t words = (w + 31) / 32;
    for (int64_t y = 0; y < h; ++y) {
        // Cairo's A1 pixels are bits of native-endian 32-bit words, the lowest bit first on little-endian: a
        // set bit in word ^ (word << 1 | the bit before) marks where a run begins or ends.
        const BYTE* row = data + static_cast<ptrdiff_t>(y) * stride;
        runs.clear();
        uint32_t carry = 0;
        int32_t start = 0;
        bool in = false;
        for (int64_t i = 0; i < words; ++i) {
            uint32_t v;
            std::memcpy(&v, row + i * 4, 4);
            if (i == words - 1 && w % 32) v &= (uint32_t{1} << (w % 32)) - 1;
            uint32_t changes = v ^ ((v << 1) | carry);
            carry = v >> 31;
            while (changes) {
                const int32_t x = int32_t(i * 32 + __builtin_ctz(changes));
                changes &= changes - 1;
                if (in) runs.push_back({start, x});
                else start = x;
                in = !in;
            }
        }
        if (in) runs.push_back({start, int32_t(w)});
        bands.Row(int32_t(y), runs);
    }
    bands.Flush();
    DrawLib().cairo_surface_destroy(mask);
    return true;
}

}  // namespace qvp::gdi
