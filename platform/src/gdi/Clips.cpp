// Clip objects: a rectangle or a region of y-x banded rectangles (pixman), enumerated as the DDI asks.

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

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
    if (!path || bound.left >= bound.right || bound.top >= bound.bottom) return nullptr;
    // Only the path's own bounds within the limit are scanned: a small clip on a large page costs its size.
    std::vector<Polygon> polys = FlattenPath(*path);
    RECTL b = PolygonBounds(polys, 0);
    RECTL limit = {std::max(bound.left, b.left), std::max(bound.top, b.top), std::min(bound.right, b.right),
                   std::min(bound.bottom, b.bottom)};
    int64_t w = int64_t(limit.right) - limit.left, h = int64_t(limit.bottom) - limit.top;
    if (w <= 0 || h <= 0) return MakeRectClip({});  // the path lies outside the limit: nothing is inside
    if (w * h > (int64_t{1} << 28) || w > 32767 || h > 32767 || !DrawLibrariesReady()) return nullptr;
    cairo_surface_t* mask = DrawLib().cairo_image_surface_create(CAIRO_FORMAT_A1, int(w), int(h));
    if (DrawLib().cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        DrawLib().cairo_surface_destroy(mask);
        return nullptr;
    }
    cairo_t* cr = DrawLib().cairo_create(mask);
    DrawLib().cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    DrawLib().cairo_set_fill_rule(cr,
                                  fillMode == FP_WINDINGMODE ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    DrawLib().cairo_translate(cr, -double(limit.left), -double(limit.top));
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
    int stride = DrawLib().cairo_image_surface_get_stride(mask);
    std::vector<pixman_box32_t> boxes;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        int x = 0;
        while (x < w) {
            // Cairo's A1 pixels are bits of native-endian 32-bit words, the lowest bit first on little-endian.
            auto bit = [&](int i) { return (row[i >> 5] >> (i & 31)) & 1; };
            while (x < w && !bit(x)) ++x;
            int start = x;
            while (x < w && bit(x)) ++x;
            if (x > start) boxes.push_back({limit.left + start, limit.top + y, limit.left + x, limit.top + y + 1});
        }
    }
    DrawLib().cairo_surface_destroy(mask);
    Clip* c = NewClip();
    DrawLib().pixman_region32_fini(c->region.Get());
    DrawLib().pixman_region32_init_rects(c->region.Get(), boxes.data(), int(boxes.size()));
    return Finish(c);
}

ClipPtr IntersectClip(CLIPOBJ* pco, const RECTL& rect)
{
    Clip* c = NewClip();
    c->region = ClipRegion(pco, rect);
    return Finish(c);
}

ClipPtr IntersectClips(CLIPOBJ* a, CLIPOBJ* b)
{
    RECTL all = {INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2};
    Clip* c = NewClip();
    c->region = ClipRegion(a, all);
    c->region.Intersect(ClipRegion(b, all));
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
    RECTL all = {INT_MIN / 32, INT_MIN / 32, INT_MAX / 32, INT_MAX / 32};
    Region r = ClipRegion(pco, all);
    PATHOBJ* ppo = EngCreatePath();
    if (!ppo) return nullptr;
    int n = 0;
    const pixman_box32_t* boxes = r.Boxes(&n);
    for (int i = 0; i < n; ++i) {
        const pixman_box32_t& b = boxes[i];
        POINTFIX pts[3] = {{LTOFX(b.x2), LTOFX(b.y1)}, {LTOFX(b.x2), LTOFX(b.y2)}, {LTOFX(b.x1), LTOFX(b.y2)}};
        if (!PATHOBJ_bMoveTo(ppo, {LTOFX(b.x1), LTOFX(b.y1)}) || !PATHOBJ_bPolyLineTo(ppo, pts, 3) ||
            !PATHOBJ_bCloseFigure(ppo)) {
            EngDeletePath(ppo);
            return nullptr;
        }
    }
    return ppo;
}
