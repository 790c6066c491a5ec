// Clip objects: a rectangle or a region of y-x banded rectangles (pixman), enumerated as the DDI asks.

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#include "gdi/FillSpans.h"
#include "gdi/Objects.h"

namespace qvp::gdi {
namespace {

Registry<Clip>& Clips()
{
    static auto* r = new Registry<Clip>;
    return *r;
}

std::atomic<ULONG> g_clipUniq{1};

ULONG NextUniq()
{
    ULONG u = g_clipUniq++;
    return u ? u : g_clipUniq++;  // 0 means "no cache" to a driver
}

pixman_box32_t Box(const RECTL& rc) { return {rc.left, rc.top, rc.right, rc.bottom}; }

Clip* NewClip()
{
    auto* c = new Clip;
    c->co.iUniq = NextUniq();
    c->co.iDComplexity = DC_TRIVIAL;
    c->co.iFComplexity = FC_RECT;
    c->co.iMode = TC_RECTANGLES;
    c->co.rclBounds = {INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2};
    Clips().Add(c);
    return c;
}

// A clip made from another one whose region it kept whole keeps its outline too.
void KeepOutline(Clip* made, CLIPOBJ* from)
{
    const Clip* source = ClipFromObject(from);
    if (source && source->outline && source->co.iDComplexity == DC_COMPLEX && made->region == source->region)
        made->outline = source->outline;
}

// The region's rectangles as closed figures, each from its top left corner clockwise.
std::shared_ptr<const KeptPath> RectangleOutline(const Region& region)
{
    auto kept = std::make_shared<KeptPath>();
    int n = 0;
    const pixman_box32_t* boxes = region.Boxes(&n);
    kept->figures.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const pixman_box32_t& b = boxes[i];
        PathFigure f;
        f.points = {{LTOFX(b.x1), LTOFX(b.y1)},
                    {LTOFX(b.x2), LTOFX(b.y1)},
                    {LTOFX(b.x2), LTOFX(b.y2)},
                    {LTOFX(b.x1), LTOFX(b.y2)}};
        f.bezier.assign(3, 0);
        f.closed = true;
        kept->figures.push_back(std::move(f));
    }
    kept->points = size_t(n) * 4;
    return kept;
}

// Sets the complexity and bounds from the region.
ClipPtr Finish(Clip* c)
{
    int n = 0;
    c->region.Boxes(&n);
    c->co.rclBounds = c->region.Extents();
    c->co.iDComplexity = n > 1 ? DC_COMPLEX : DC_RECT;
    c->co.iFComplexity = n > 1 ? (n <= 4 ? FC_RECT4 : FC_COMPLEX) : FC_RECT;
    return ClipPtr(&c->co);
}

}  // namespace

void Region::Reset(const RECTL& rc)
{
    DrawLib().pixman_region32_fini(&r_);
    if (rc.left < rc.right && rc.top < rc.bottom)
        DrawLib().pixman_region32_init_rect(&r_, rc.left, rc.top, unsigned(rc.right - rc.left),
                                            unsigned(rc.bottom - rc.top));
    else DrawLib().pixman_region32_init(&r_);
}

void Region::Intersect(const RECTL& rc)
{
    if (rc.left >= rc.right || rc.top >= rc.bottom) {
        DrawLib().pixman_region32_clear(&r_);
        return;
    }
    DrawLib().pixman_region32_intersect_rect(&r_, &r_, rc.left, rc.top, unsigned(rc.right - rc.left),
                                             unsigned(rc.bottom - rc.top));
}

void Region::Intersect(const Region& other)
{
    DrawLib().pixman_region32_intersect(&r_, &r_, const_cast<pixman_region32_t*>(&other.r_));
}

void Region::Union(const RECTL& rc)
{
    if (rc.left >= rc.right || rc.top >= rc.bottom) return;
    DrawLib().pixman_region32_union_rect(&r_, &r_, rc.left, rc.top, unsigned(rc.right - rc.left),
                                         unsigned(rc.bottom - rc.top));
}

void Region::Union(const Region& other)
{
    DrawLib().pixman_region32_union(&r_, &r_, const_cast<pixman_region32_t*>(&other.r_));
}

void Region::Subtract(const RECTL& rc)
{
    Region r;
    r.Reset(rc);
    Subtract(r);
}

void Region::Subtract(const Region& other)
{
    DrawLib().pixman_region32_subtract(&r_, &r_, const_cast<pixman_region32_t*>(&other.r_));
}

RECTL Region::Extents() const
{
    if (Empty()) return {0, 0, 0, 0};
    const pixman_box32_t* e = DrawLib().pixman_region32_extents(const_cast<pixman_region32_t*>(&r_));
    return {e->x1, e->y1, e->x2, e->y2};
}

Clip* ClipFromObject(CLIPOBJ* pco)
{
    auto* c = reinterpret_cast<Clip*>(pco);
    return c && Clips().Has(c) ? c : nullptr;
}

Region ClipRegion(CLIPOBJ* pco, const RECTL& bounds)
{
    Region r;
    r.Reset(bounds);
    if (!pco || pco->iDComplexity == DC_TRIVIAL) return r;
    if (pco->iDComplexity == DC_COMPLEX) {
        if (Clip* c = ClipFromObject(pco)) {
            r.Intersect(c->region);
            return r;
        }
    }
    r.Intersect(pco->rclBounds);
    return r;
}

ClipPtr MakeRectClip(std::span<const RECTL> rects)
{
    std::vector<pixman_box32_t> boxes;
    for (const RECTL& rc : rects)
        if (rc.left < rc.right && rc.top < rc.bottom) boxes.push_back(Box(rc));
    Clip* c = NewClip();
    DrawLib().pixman_region32_fini(c->region.Get());
    // init_rects takes boxes in any order and merges them into bands.
    DrawLib().pixman_region32_init_rects(c->region.Get(), boxes.data(), int(boxes.size()));
    return Finish(c);
}

ClipPtr MakePathClip(PATHOBJ* ppo, FLONG fillMode, const RECTL& bound)
{
    Path* path = PathFromObject(ppo);
    if (!path || bound.left >= bound.right || bound.top >= bound.bottom || !BaseLibrariesReady()) return nullptr;
    // Only the path's own bounds within the limit are worked through: a small clip on a large page costs its size.
    std::vector<Polygon> polys = FlattenPath(*path);
    RECTL b = PolygonBounds(polys, 0);
    RECTL limit = {std::max(bound.left, b.left), std::max(bound.top, b.top), std::min(bound.right, b.right),
                   std::min(bound.bottom, b.bottom)};
    int64_t w = int64_t(limit.right) - limit.left, h = int64_t(limit.bottom) - limit.top;
    if (w <= 0 || h <= 0) return MakeRectClip({});  // the path lies outside the limit: nothing is inside
    FillSpans spans;
    SpanOutcome outcome = PathFillSpans(polys, fillMode, limit, &spans);
    // Where the rows cannot tell cairo's rounding, cairo draws the mask; a mask too large to draw (or no cairo)
    // takes the rows' own answer, a pixel off cairo's at most at a few corners.
    if (outcome == SpanOutcome::Unsure && !DrawnFillSpans(polys, fillMode, limit, &spans))
        outcome = PathFillSpans(polys, fillMode, limit, &spans, /*settle=*/true);
    if (outcome == SpanOutcome::TooLarge) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Clip* c = NewClip();
    DrawLib().pixman_region32_fini(c->region.Get());
    DrawLib().pixman_region32_init_rects(c->region.Get(), spans.boxes.data(), int(spans.boxes.size()));
    ClipPtr clip = Finish(c);
    // The path outlines the region with fewer points than its rectangles would (four each), and a device that
    // clips to it fills it as the region is filled whatever its fill rule.
    int n = 0;
    c->region.Boxes(&n);
    if (spans.oneTurn && n > 1 && path->points <= size_t(n) * 4)
        c->outline = std::make_shared<const KeptPath>(KeptPath{path->figures, path->points});
    return clip;
}

ClipPtr IntersectClip(CLIPOBJ* pco, const RECTL& rect)
{
    Clip* c = NewClip();
    c->region = ClipRegion(pco, rect);
    KeepOutline(c, pco);
    return Finish(c);
}

ClipPtr IntersectClips(CLIPOBJ* a, CLIPOBJ* b)
{
    RECTL all = {INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2};
    Clip* c = NewClip();
    c->region = ClipRegion(a, all);
    c->region.Intersect(ClipRegion(b, all));
    KeepOutline(c, a);
    if (!c->outline) KeepOutline(c, b);
    return Finish(c);
}

}  // namespace qvp::gdi

using namespace qvp::gdi;

CLIPOBJ* EngCreateClip() { return &NewClip()->co; }

VOID EngDeleteClip(CLIPOBJ* pco)
{
    Clip* c = ClipFromObject(pco);
    if (!c) return;
    Clips().Remove(c);
    delete c;
}


ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL /*bAll*/, ULONG iType, ULONG iDirection, ULONG cLimit)
{
    Clip* c = ClipFromObject(pco);
    if (!c || iType != CT_RECTANGLES || iDirection > CD_ANY) {
        if (c) {
            c->order.clear();
            c->next = 0;
        }
        return 0;
    }
    c->order.clear();
    c->next = 0;
    if (pco->iDComplexity != DC_COMPLEX) {
        const RECTL& b = pco->rclBounds;
        if (b.left < b.right && b.top < b.bottom) c->order.push_back(b);
    } else {
        int n = 0;
        const pixman_box32_t* boxes = c->region.Boxes(&n);
        c->order.reserve(size_t(n));
        for (int i = 0; i < n; ++i) c->order.push_back({boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
        // The region is in bands from the top, each left to right (CD_RIGHTDOWN). The other directions
        // reverse the band order, the order within each band, or both.
        bool leftwards = iDirection != CD_ANY && (iDirection & CD_LEFTWARDS);
        bool upwards = iDirection != CD_ANY && (iDirection & CD_UPWARDS);
        if (upwards) {
            std::reverse(c->order.begin(), c->order.end());
            if (!leftwards) {
                // Reversing everything made each band right to left; turn each band back.
                for (size_t i = 0; i < c->order.size();) {
                    size_t j = i;
                    while (j < c->order.size() && c->order[j].top == c->order[i].top) ++j;
                    std::reverse(c->order.begin() + ptrdiff_t(i), c->order.begin() + ptrdiff_t(j));
                    i = j;
                }
            }
        } else if (leftwards) {
            for (size_t i = 0; i < c->order.size();) {
                size_t j = i;
                while (j < c->order.size() && c->order[j].top == c->order[i].top) ++j;
                std::reverse(c->order.begin() + ptrdiff_t(i), c->order.begin() + ptrdiff_t(j));
                i = j;
            }
        }
    }
    return c->order.size() <= cLimit ? ULONG(c->order.size()) : 0xFFFFFFFF;
}

BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul)
{
    Clip* c = ClipFromObject(pco);
    if (!c || !pul || cj < sizeof(ULONG)) return FALSE;
    auto* er = reinterpret_cast<ENUMRECTS*>(pul);
    size_t capacity = (cj - offsetof(ENUMRECTS, arcl)) / sizeof(RECTL);
    size_t n = std::min(capacity, c->order.size() - c->next);
    er->c = ULONG(n);
    if (n) std::memcpy(er->arcl, c->order.data() + c->next, n * sizeof(RECTL));
    c->next += n;
    // A buffer too small for one rectangle ends the enumeration rather than answering "more" for ever.
    return n > 0 && c->next < c->order.size();
}

PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* pco)
{
    if (!pco) return nullptr;
    if (Clip* c = ClipFromObject(pco); c && pco->iDComplexity == DC_COMPLEX) {
        if (!c->outline) c->outline = RectangleOutline(c->region);
        return NewPathOf(*c->outline);
    }
    RECTL all = {INT_MIN / 32, INT_MIN / 32, INT_MAX / 32, INT_MAX / 32};
    return NewPathOf(*RectangleOutline(ClipRegion(pco, all)));
}
