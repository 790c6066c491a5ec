// The engine objects and services against hand-made cases: clips, paths, transforms, colour translations,
// brushes, surfaces, glyph sets and MulDiv.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <tuple>
#include <vector>

#include "qvplatform/Engine.h"
#include "windows.h"

namespace {

using namespace qvp::gdi;

bool operator==(const RECTL& a, const RECTL& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Enumerates a clip one rectangle per call, as a driver with a small buffer would.
std::vector<RECTL> Enumerate(CLIPOBJ* pco, ULONG direction, ULONG* count)
{
    *count = CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, direction, 100);
    std::vector<RECTL> out;
    struct {
        ULONG c;
        RECTL r[1];
    } buffer;
    BOOL more;
    int guard = 0;
    do {
        more = CLIPOBJ_bEnum(pco, sizeof buffer, reinterpret_cast<ULONG*>(&buffer));
        for (ULONG i = 0; i < buffer.c; ++i) out.push_back(buffer.r[i]);
    } while (more && ++guard < 100);
    return out;
}

struct PathRun {
    FLONG flags;
    std::vector<std::pair<FIX, FIX>> points;
    BOOL more;
};

std::vector<PathRun> EnumeratePath(PATHOBJ* ppo)
{
    std::vector<PathRun> runs;
    PATHOBJ_vEnumStart(ppo);
    BOOL more;
    do {
        PATHDATA pd;
        more = PATHOBJ_bEnum(ppo, &pd);
        PathRun r{pd.flags, {}, more};
        for (ULONG i = 0; i < pd.count; ++i) r.points.push_back({pd.pptfx[i].x, pd.pptfx[i].y});
        runs.push_back(r);
    } while (more && runs.size() < 50);
    return runs;
}

TEST(ClipObject, ThreeRectanglesEnumerateInEachDirection)
{
    // Two rectangles side by side in one band and a third below: the region keeps them as three.
    const RECTL a = {0, 0, 10, 5}, b = {20, 0, 30, 5}, c = {5, 10, 15, 20};
    RECTL rects[] = {c, b, a};
    ClipPtr clip = MakeRectClip(rects);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->iDComplexity, DC_COMPLEX);
    EXPECT_TRUE((clip->rclBounds == RECTL{0, 0, 30, 20}));
    EXPECT_NE(clip->iUniq, 0u);

    const struct {
        ULONG direction;
        std::vector<RECTL> expected;
    } cases[] = {
        {CD_RIGHTDOWN, {a, b, c}},
        {CD_LEFTDOWN, {b, a, c}},
        {CD_RIGHTUP, {c, a, b}},
        {CD_LEFTUP, {c, b, a}},
    };
    for (const auto& t : cases) {
        ULONG count = 0;
        std::vector<RECTL> got = Enumerate(clip.get(), t.direction, &count);
        EXPECT_EQ(count, 3u);
        ASSERT_EQ(got.size(), 3u) << "direction " << t.direction;
        for (size_t i = 0; i < 3; ++i)
            EXPECT_TRUE(got[i] == t.expected[i]) << "direction " << t.direction << " #" << i;
    }
    ULONG count = 0;
    EXPECT_EQ(Enumerate(clip.get(), CD_ANY, &count).size(), 3u);

    // A limit below the count: the count is not told; the rectangles all come all the same.
    EXPECT_EQ(CLIPOBJ_cEnumStart(clip.get(), TRUE, CT_RECTANGLES, CD_ANY, 2), 0xFFFFFFFFu);
    // A buffer without room for one rectangle ends the enumeration instead of answering "more" for ever.
    ULONG tiny[2] = {99, 0};
    EXPECT_FALSE(CLIPOBJ_bEnum(clip.get(), sizeof tiny, tiny));
    EXPECT_EQ(tiny[0], 0u);
    // An unknown enumeration type counts nothing.
    EXPECT_EQ(CLIPOBJ_cEnumStart(clip.get(), TRUE, 7, CD_ANY, 100), 0u);
}

TEST(ClipObject, OverlappingRectanglesMergeAndEmptyOnesVanish)
{
    RECTL rects[] = {{0, 0, 10, 10}, {5, 0, 15, 10}, {3, 3, 3, 9}};
    ClipPtr clip = MakeRectClip(rects);
    EXPECT_EQ(clip->iDComplexity, DC_RECT);
    EXPECT_TRUE((clip->rclBounds == RECTL{0, 0, 15, 10}));

    ClipPtr cut = IntersectClip(clip.get(), {12, 2, 40, 4});
    EXPECT_TRUE((cut->rclBounds == RECTL{12, 2, 15, 4}));

    // The clip's outline as a path: one closed figure per rectangle, in FIX.
    PathPtr outline(CLIPOBJ_ppoGetPath(cut.get()));
    ASSERT_TRUE(outline);
    RECTFX bounds;
    PATHOBJ_vGetBounds(outline.get(), &bounds);
    EXPECT_EQ(bounds.xLeft, 12 * 16);
    EXPECT_EQ(bounds.yBottom, 4 * 16);
}

TEST(ClipObject, PathClipKeepsPixelsWhoseCentresAreInside)
{
    // A triangle with its right angle at the top left and legs of 8.25 pixels: the centre of pixel (x, y)
    // is inside when x + y + 1 < 8.25, so row y holds the pixels x < 8 - y.
    PathPtr path = MakePath();
    POINTFIX pts[] = {{132, 0}, {0, 132}};
    ASSERT_TRUE(PATHOBJ_bMoveTo(path.get(), {0, 0}));
    ASSERT_TRUE(PATHOBJ_bPolyLineTo(path.get(), pts, 2));
    ClipPtr clip = MakePathClip(path.get(), FP_ALTERNATEMODE, {0, 0, 16, 16});
    ASSERT_TRUE(clip);
    ULONG count = 0;
    std::vector<RECTL> rows = Enumerate(clip.get(), CD_RIGHTDOWN, &count);
    ASSERT_EQ(rows.size(), 8u);
    for (LONG y = 0; y < 8; ++y) EXPECT_TRUE((rows[size_t(y)] == RECTL{0, y, 8 - y, y + 1})) << "row " << y;

    EXPECT_FALSE(MakePathClip(path.get(), FP_ALTERNATEMODE, {0, 0, 0, 16})) << "an empty limit";

    // Only the path's bounds within the limit are scanned: the same rows within a limit of 2^40 pixels, none
    // beyond a limit the path does not reach, and a failure only when what lies within the limit is too large.
    ClipPtr wide = MakePathClip(path.get(), FP_ALTERNATEMODE, {-(1 << 20), -(1 << 20), 1 << 20, 1 << 20});
    ASSERT_TRUE(wide);
    std::vector<RECTL> wideRows = Enumerate(wide.get(), CD_RIGHTDOWN, &count);
    ASSERT_EQ(wideRows.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_TRUE(wideRows[i] == rows[i]) << "row " << i;
    ClipPtr beside = MakePathClip(path.get(), FP_ALTERNATEMODE, {100, 0, 200, 16});
    ASSERT_TRUE(beside);
    EXPECT_TRUE(Enumerate(beside.get(), CD_RIGHTDOWN, &count).empty());
    // A square of 20,000 pixels a side (4 x 10^8 pixels) is one rectangle, taken whole; a triangle of 40,000
    // rows is worked out row by row; past 2^20 pixels a side within the limit, no clip is made.
    PathPtr large = MakePath();
    POINTFIX corners[] = {{LTOFX(20000), 0}, {LTOFX(20000), LTOFX(20000)}, {0, LTOFX(20000)}};
    ASSERT_TRUE(PATHOBJ_bMoveTo(large.get(), {0, 0}));
    ASSERT_TRUE(PATHOBJ_bPolyLineTo(large.get(), corners, 3));
    ClipPtr whole = MakePathClip(large.get(), FP_ALTERNATEMODE, {0, 0, 1 << 20, 1 << 20});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->iDComplexity, DC_RECT);
    EXPECT_TRUE((whole->rclBounds == RECTL{0, 0, 20000, 20000}));
    EXPECT_TRUE(MakePathClip(large.get(), FP_ALTERNATEMODE, {0, 0, 100, 100})) << "a small part of it";
    auto triangle = [](LONG side) {
        PathPtr path = MakePath();
        POINTFIX far[] = {{LTOFX(side), 0}, {0, LTOFX(side)}};
        EXPECT_TRUE(PATHOBJ_bMoveTo(path.get(), {0, 0}));
        EXPECT_TRUE(PATHOBJ_bPolyLineTo(path.get(), far, 2));
        return path;
    };
    ClipPtr tall = MakePathClip(triangle(40000).get(), FP_ALTERNATEMODE, {0, 0, 1 << 22, 1 << 22});
    ASSERT_TRUE(tall);
    // Its long edge passes through the centres of the pixels along it; cairo takes them in (its rows are
    // sampled a 256th of a pixel above their centres).
    EXPECT_TRUE((tall->rclBounds == RECTL{0, 0, 40000, 40000}));
    SetLastError(0);
    EXPECT_FALSE(MakePathClip(triangle(2000000).get(), FP_ALTERNATEMODE, {0, 0, 1 << 22, 1 << 22}));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
}

// Rectangles as (left, top, right, bottom), for comparing lists of them.
using Boxes = std::vector<std::tuple<LONG, LONG, LONG, LONG>>;
Boxes Corners(const std::vector<RECTL>& rects)
{
    Boxes out;
    for (const RECTL& r : rects) out.emplace_back(r.left, r.top, r.right, r.bottom);
    return out;
}

// A path of closed figures of lines, each a list of FIX points.
PathPtr FigurePath(std::initializer_list<std::vector<POINTFIX>> figures)
{
    PathPtr path = MakePath();
    for (const std::vector<POINTFIX>& f : figures) {
        EXPECT_TRUE(PATHOBJ_bMoveTo(path.get(), f[0]));
        std::vector<POINTFIX> rest(f.begin() + 1, f.end());
        EXPECT_TRUE(PATHOBJ_bPolyLineTo(path.get(), rest.data(), ULONG(rest.size())));
        EXPECT_TRUE(PATHOBJ_bCloseFigure(path.get()));
    }
    return path;
}

TEST(ClipObject, RectanglePathsAreTakenWhole)
{
    // One rectangle with edges between pixel centres: the pixels whose centres lie inside, as one rectangle.
    PathPtr one = FigurePath({{{LTOFX(2) + 4, LTOFX(1) + 8},
                               {LTOFX(9) + 8, LTOFX(1) + 8},
                               {LTOFX(9) + 8, LTOFX(5)},
                               {LTOFX(2) + 4, LTOFX(5)}}});
    ClipPtr clip = MakePathClip(one.get(), FP_WINDINGMODE, {0, 0, 100, 100});
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->iDComplexity, DC_RECT);
    EXPECT_TRUE((clip->rclBounds == RECTL{2, 1, 9, 5}));

    // Two apart and two overlapping the same way round: their union under the winding rule; under the
    // alternate rule the overlap is cut out.
    auto square = [](LONG x, LONG y, LONG size) {
        return std::vector<POINTFIX>{{LTOFX(x), LTOFX(y)},
                                     {LTOFX(x + size), LTOFX(y)},
                                     {LTOFX(x + size), LTOFX(y + size)},
                                     {LTOFX(x), LTOFX(y + size)}};
    };
    PathPtr apart = FigurePath({square(0, 0, 4), square(10, 0, 4)});
    ClipPtr two = MakePathClip(apart.get(), FP_ALTERNATEMODE, {0, 0, 100, 100});
    ULONG count = 0;
    EXPECT_EQ(Corners(Enumerate(two.get(), CD_RIGHTDOWN, &count)), (Boxes{{0, 0, 4, 4}, {10, 0, 14, 4}}));
    PathPtr overlapping = FigurePath({square(0, 0, 4), square(2, 2, 4)});
    ClipPtr united = MakePathClip(overlapping.get(), FP_WINDINGMODE, {0, 0, 100, 100});
    EXPECT_EQ(Corners(Enumerate(united.get(), CD_RIGHTDOWN, &count)),
              (Boxes{{0, 0, 4, 2}, {0, 2, 6, 4}, {2, 4, 6, 6}}));
    ClipPtr cut = MakePathClip(overlapping.get(), FP_ALTERNATEMODE, {0, 0, 100, 100});
    EXPECT_EQ(Corners(Enumerate(cut.get(), CD_RIGHTDOWN, &count)),
              (Boxes{{0, 0, 4, 2}, {0, 2, 2, 4}, {4, 2, 6, 4}, {2, 4, 6, 6}}));
}

TEST(ClipObject, OutlineIsThePathTheClipWasMadeFrom)
{
    // A diamond with a curved side: its clip answers the path itself, Bézier and all, each time it is asked,
    // and so does a clip made from it that keeps its region.
    PathPtr diamond = MakePath();
    POINTFIX lines[] = {{LTOFX(20), LTOFX(10)}, {LTOFX(10), LTOFX(20)}};
    POINTFIX curve[] = {{LTOFX(4), LTOFX(16)}, {LTOFX(0), LTOFX(12)}, {LTOFX(0), LTOFX(10)}};
    ASSERT_TRUE(PATHOBJ_bMoveTo(diamond.get(), {LTOFX(10), 0}));
    ASSERT_TRUE(PATHOBJ_bPolyLineTo(diamond.get(), lines, 2));
    ASSERT_TRUE(PATHOBJ_bPolyBezierTo(diamond.get(), curve, 3));
    ASSERT_TRUE(PATHOBJ_bCloseFigure(diamond.get()));
    const std::vector<PathRun> original = EnumeratePath(diamond.get());
    ClipPtr clip = MakePathClip(diamond.get(), FP_ALTERNATEMODE, {0, 0, 100, 100});
    ASSERT_TRUE(clip);
    ASSERT_EQ(clip->iDComplexity, DC_COMPLEX);
    auto same = [&](CLIPOBJ* pco) {
        PathPtr outline(CLIPOBJ_ppoGetPath(pco));
        if (!outline) return false;
        const std::vector<PathRun> runs = EnumeratePath(outline.get());
        bool equal = runs.size() == original.size() && outline->cCurves == diamond->cCurves &&
                     (outline->fl & PO_BEZIERS) && (outline->fl & PO_ALL_INTEGERS);
        for (size_t i = 0; equal && i < runs.size(); ++i)
            equal = runs[i].flags == original[i].flags && runs[i].points == original[i].points;
        return equal;
    };
    EXPECT_TRUE(same(clip.get()));
    EXPECT_TRUE(same(clip.get())) << "asked again";
    ClipPtr page = MakeRectClip(std::vector<RECTL>{{0, 0, 200, 200}});
    ClipPtr onPage = IntersectClips(page.get(), clip.get());
    EXPECT_TRUE(same(onPage.get())) << "within the page";
    EXPECT_TRUE(same(IntersectClip(clip.get(), {0, 0, 50, 50}).get())) << "within a rectangle";

    // Cut by a rectangle, the region's rectangles are its outline: one closed figure of four corners each.
    ClipPtr half = IntersectClip(clip.get(), {0, 0, 100, 10});
    ULONG count = 0;
    const std::vector<RECTL> boxes = Enumerate(half.get(), CD_RIGHTDOWN, &count);
    PathPtr outline(CLIPOBJ_ppoGetPath(half.get()));
    ASSERT_TRUE(outline);
    const std::vector<PathRun> runs = EnumeratePath(outline.get());
    ASSERT_EQ(runs.size(), boxes.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        const RECTL& b = boxes[i];
        EXPECT_EQ(runs[i].points, (std::vector<std::pair<FIX, FIX>>{{LTOFX(b.left), LTOFX(b.top)},
                                                                    {LTOFX(b.right), LTOFX(b.top)},
                                                                    {LTOFX(b.right), LTOFX(b.bottom)},
                                                                    {LTOFX(b.left), LTOFX(b.bottom)}}));
    }

    // A star drawn in one stroke covers its centre twice: the two fill rules differ there, so the outline is
    // the region's rectangles, not a path a device might fill by the other rule.
    PathPtr star = FigurePath(
        {{{LTOFX(10), 0}, {LTOFX(16), LTOFX(19)}, {0, LTOFX(7)}, {LTOFX(20), LTOFX(7)}, {LTOFX(4), LTOFX(19)}}});
    ClipPtr starClip = MakePathClip(star.get(), FP_ALTERNATEMODE, {0, 0, 100, 100});
    PathPtr starOutline(CLIPOBJ_ppoGetPath(starClip.get()));
    ASSERT_TRUE(starOutline);
    EXPECT_EQ(starOutline->cCurves, 3 * Enumerate(starClip.get(), CD_ANY, &count).size());
}

TEST(ClipObject, HostilePathsStayBounded)
{
    // A million teeth down the page: refused after counting its crossings, not worked through row by row.
    std::vector<POINTFIX> teeth;
    for (LONG i = 0; i < 1000000; ++i)
        teeth.push_back({LONG(int64_t{i} * LTOFX(4960) / 1000000), i % 2 ? LTOFX(7000) : 0});
    PathPtr zigzag = MakePath();
    ASSERT_TRUE(PATHOBJ_bMoveTo(zigzag.get(), {0, LTOFX(7000)}));
    ASSERT_TRUE(PATHOBJ_bPolyLineTo(zigzag.get(), teeth.data(), ULONG(teeth.size())));
    SetLastError(0);
    EXPECT_FALSE(MakePathClip(zigzag.get(), FP_WINDINGMODE, {0, 0, 4961, 7016}));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));

    // Corners millions of pixels away: only the page's rows are worked through.
    PathPtr wide = FigurePath(
        {{{-LTOFX(4000000), -LTOFX(4000000)}, {LTOFX(4000000), LTOFX(10)}, {-LTOFX(4000000), LTOFX(4000000)}}});
    ClipPtr clip = MakePathClip(wide.get(), FP_WINDINGMODE, {0, 0, 4961, 7016});
    ASSERT_TRUE(clip);
    EXPECT_TRUE((clip->rclBounds == RECTL{0, 0, 4961, 7016})) << "the page is inside the triangle";
}

TEST(PathObject, BeziersAndClosedFiguresEnumerateRunByRun)
{
    PathPtr path = MakePath();
    PATHOBJ* p = path.get();
    POINTFIX line1[] = {{16, 0}};
    POINTFIX curve[] = {{32, 0}, {32, 16}, {16, 32}};
    POINTFIX line2[] = {{0, 32}};
    POINTFIX line3[] = {{116, 100}};
    ASSERT_TRUE(PATHOBJ_bMoveTo(p, {0, 0}));
    ASSERT_TRUE(PATHOBJ_bPolyLineTo(p, line1, 1));
    ASSERT_TRUE(PATHOBJ_bPolyBezierTo(p, curve, 3));
    ASSERT_TRUE(PATHOBJ_bPolyLineTo(p, line2, 1));
    ASSERT_TRUE(PATHOBJ_bCloseFigure(p));
    ASSERT_TRUE(PATHOBJ_bMoveTo(p, {100, 100}));
    ASSERT_TRUE(PATHOBJ_bPolyLineTo(p, line3, 1));

    EXPECT_EQ(p->cCurves, 4u);
    EXPECT_TRUE(p->fl & PO_BEZIERS);
    EXPECT_FALSE(p->fl & PO_ALL_INTEGERS) << "(100, 100) is not on whole pixels";

    std::vector<PathRun> runs = EnumeratePath(p);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].flags, FLONG(PD_BEGINSUBPATH | PD_RESETSTYLE));
    EXPECT_EQ(runs[0].points, (std::vector<std::pair<FIX, FIX>>{{0, 0}, {16, 0}}));
    EXPECT_EQ(runs[1].flags, FLONG(PD_BEZIERS));
    EXPECT_EQ(runs[1].points, (std::vector<std::pair<FIX, FIX>>{{32, 0}, {32, 16}, {16, 32}}));
    EXPECT_EQ(runs[2].flags, FLONG(PD_ENDSUBPATH | PD_CLOSEFIGURE));
    EXPECT_EQ(runs[2].points, (std::vector<std::pair<FIX, FIX>>{{0, 32}}));
    EXPECT_TRUE(runs[2].more);
    EXPECT_EQ(runs[3].flags, FLONG(PD_BEGINSUBPATH | PD_RESETSTYLE | PD_ENDSUBPATH));
    EXPECT_EQ(runs[3].points, (std::vector<std::pair<FIX, FIX>>{{100, 100}, {116, 100}}));
    EXPECT_FALSE(runs[3].more);

    // Enumerating again gives the same runs; past the end there is nothing.
    EXPECT_EQ(EnumeratePath(p).size(), 4u);
    PATHDATA pd;
    EXPECT_FALSE(PATHOBJ_bEnum(p, &pd));
    EXPECT_EQ(pd.count, 0u);

    RECTFX bounds;
    PATHOBJ_vGetBounds(p, &bounds);
    EXPECT_EQ(bounds.xLeft, 0);
    EXPECT_EQ(bounds.yTop, 0);
    EXPECT_EQ(bounds.xRight, 116);
    EXPECT_EQ(bounds.yBottom, 100);
}

TEST(PathObject, BadSegmentsAreRefusedAndLinesAfterACloseStartAgain)
{
    PathPtr path = MakePath();
    POINTFIX two[] = {{16, 16}, {32, 32}};
    EXPECT_FALSE(PATHOBJ_bPolyLineTo(path.get(), two, 2)) << "no figure to continue";
    EXPECT_FALSE(PATHOBJ_bCloseFigure(path.get()));
    ASSERT_TRUE(PATHOBJ_bMoveTo(path.get(), {0, 0}));
    EXPECT_FALSE(PATHOBJ_bPolyBezierTo(path.get(), two, 2)) << "a Bézier needs three points";
    ASSERT_TRUE(PATHOBJ_bPolyLineTo(path.get(), two, 2));
    ASSERT_TRUE(PATHOBJ_bCloseFigure(path.get()));
    POINTFIX more[] = {{48, 0}};
    ASSERT_TRUE(PATHOBJ_bPolyLineTo(path.get(), more, 1));
    std::vector<PathRun> runs = EnumeratePath(path.get());
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].points, (std::vector<std::pair<FIX, FIX>>{{0, 0}, {48, 0}}))
        << "a line after a closed figure starts at the figure's start";
    EXPECT_FALSE(PATHOBJ_bMoveTo(reinterpret_cast<PATHOBJ*>(two), {0, 0})) << "not a path of the engine";
}

TEST(XformObject, RotatedTransformAppliesBothWays)
{
    // A quarter turn with an offset: (x, y) -> (-y + 100, x + 50).
    XformPtr quarter = MakeXform({0, 1, -1, 0, 100, 50});
    XFORML m;
    EXPECT_EQ(XFORMOBJ_iGetXform(quarter.get(), &m), ULONG(GX_GENERAL));
    EXPECT_EQ(m.eM21, -1.0f);
    POINTL p[2] = {{10, 3}, {0, 0}};
    POINTL out[2];
    ASSERT_TRUE(XFORMOBJ_bApplyXform(quarter.get(), XF_LTOL, 2, p, out));
    EXPECT_EQ(out[0].x, 97);
    EXPECT_EQ(out[0].y, 60);
    EXPECT_EQ(out[1].x, 100);
    EXPECT_EQ(out[1].y, 50);
    POINTFIX fx[1];
    ASSERT_TRUE(XFORMOBJ_bApplyXform(quarter.get(), XF_LTOFX, 1, p, fx));
    EXPECT_EQ(fx[0].x, 97 * 16);
    EXPECT_EQ(fx[0].y, 60 * 16);
    POINTL back[1];
    ASSERT_TRUE(XFORMOBJ_bApplyXform(quarter.get(), XF_INV_FXTOL, 1, fx, back));
    EXPECT_EQ(back[0].x, 10);
    EXPECT_EQ(back[0].y, 3);
    ASSERT_TRUE(XFORMOBJ_bApplyXform(quarter.get(), XF_INV_LTOL, 1, out, back));
    EXPECT_EQ(back[0].x, 10);
    EXPECT_EQ(back[0].y, 3);

    // Thirty degrees: results round to the nearest pixel (86.6 -> 87).
    XformPtr thirty = MakeXform({0.8660254f, 0.5f, -0.5f, 0.8660254f, 0, 0});
    POINTL q[2] = {{100, 0}, {0, 100}};
    ASSERT_TRUE(XFORMOBJ_bApplyXform(thirty.get(), XF_LTOL, 2, q, q)) << "in place";
    EXPECT_EQ(q[0].x, 87);
    EXPECT_EQ(q[0].y, 50);
    EXPECT_EQ(q[1].x, -50);
    EXPECT_EQ(q[1].y, 87);
}

TEST(XformObject, ComplexityAndFailures)
{
    const struct {
        XFORML m;
        ULONG expected;
    } cases[] = {
        {{1, 0, 0, 1, 0, 0}, GX_IDENTITY},
        {{1, 0, 0, 1, 5, 0}, GX_OFFSET},
        {{2, 0, 0, -2, 0, 0}, GX_SCALE},
        {{1, 0.5f, 0, 1, 0, 0}, GX_GENERAL},
    };
    for (const auto& t : cases) EXPECT_EQ(XFORMOBJ_iGetXform(MakeXform(t.m).get(), nullptr), t.expected);

    POINTL p[1] = {{10, 0}}, out[1] = {{7, 7}};
    XformPtr singular = MakeXform({1, 2, 2, 4, 0, 0});
    EXPECT_FALSE(XFORMOBJ_bApplyXform(singular.get(), XF_INV_LTOL, 1, p, out));
    XformPtr huge = MakeXform({1e9f, 0, 0, 1, 0, 0});
    EXPECT_FALSE(XFORMOBJ_bApplyXform(huge.get(), XF_LTOL, 1, p, out)) << "beyond the range of LONG";
    EXPECT_EQ(out[0].x, 7) << "a failure writes nothing";
    EXPECT_FALSE(XFORMOBJ_bApplyXform(huge.get(), 9, 1, p, out));
    EXPECT_EQ(XFORMOBJ_iGetXform(reinterpret_cast<XFORMOBJ*>(p), nullptr), ULONG(DDI_ERROR));
}

TEST(XlateObject, TranslatesPalettesAndTables)
{
    ULONG colors[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(255, 255, 255)};
    HPALETTE indexed = EngCreatePalette(PAL_INDEXED, 3, colors, 0, 0, 0);
    ASSERT_NE(indexed, nullptr);
    {
        // Indexed to the direct BGR layout (0x00RRGGBB values): a table.
        XlatePtr toDirect = MakeXlate(indexed, nullptr);
        EXPECT_TRUE(toDirect->flXlate & XO_TABLE);
        EXPECT_EQ(toDirect->cEntries, 3u);
        EXPECT_EQ(XLATEOBJ_iXlate(toDirect.get(), 0), 0xFF0000u);
        EXPECT_EQ(XLATEOBJ_iXlate(toDirect.get(), 1), 0x00FF00u);
        EXPECT_EQ(XLATEOBJ_iXlate(toDirect.get(), 3), 0xFFFFFFFFu) << "past the table";
        EXPECT_EQ(XLATEOBJ_piVector(toDirect.get())[2], 0xFFFFFFu);
        ULONG pal[3] = {};
        EXPECT_EQ(XLATEOBJ_cGetPalette(toDirect.get(), XO_SRCPALETTE, 0, nullptr), 3u);
        EXPECT_EQ(XLATEOBJ_cGetPalette(toDirect.get(), XO_SRCPALETTE, 3, pal), 3u);
        EXPECT_EQ(pal[1], ULONG(RGB(0, 255, 0)));

        // Direct to indexed: the nearest entry.
        XlatePtr toIndexed = MakeXlate(nullptr, indexed);
        EXPECT_EQ(XLATEOBJ_iXlate(toIndexed.get(), 0xF01010), 0u);
        EXPECT_EQ(XLATEOBJ_iXlate(toIndexed.get(), 0xE0F0E0), 2u);
        EXPECT_TRUE(MakeXlate(nullptr, nullptr)->flXlate & XO_TRIVIAL);
    }
    EXPECT_EQ(XLATEOBJ_iXlate(nullptr, 1234), 1234u) << "no translation";
    EXPECT_TRUE(EngDeletePalette(indexed));
    EXPECT_FALSE(EngDeletePalette(indexed));

    const struct {
        ULONG mode, count;
        FLONG r, g, b;
    } bad[] = {{PAL_INDEXED, 0, 0, 0, 0},
               {PAL_INDEXED, 70000, 0, 0, 0},
               {PAL_BITFIELDS, 0, 0xF800, 0, 0x1F},
               {77, 0, 0, 0, 0}};
    for (const auto& t : bad) {
        SetLastError(0);
        EXPECT_EQ(EngCreatePalette(t.mode, t.count, colors, t.r, t.g, t.b), nullptr) << "mode " << t.mode;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
}

// A driver's brush realisation that records its calls.
struct Realizer {
    static inline int calls = 0;
    static inline bool accept = true;
    static inline ULONG lastHatch = 0;
    static inline LONG patternWidth = 0;
    static BOOL Realize(BRUSHOBJ* pbo, SURFOBJ*, SURFOBJ* pattern, SURFOBJ*, XLATEOBJ*, ULONG iHatch)
    {
        ++calls;
        lastHatch = iHatch;
        patternWidth = pattern ? pattern->sizlBitmap.cx : -1;
        if (!accept) return FALSE;
        auto* block = static_cast<ULONG*>(BRUSHOBJ_pvAllocRbrush(pbo, 16));
        if (!block) return FALSE;
        block[0] = 0xB0B0;
        return TRUE;
    }
};

TEST(BrushObject, PatternsAreRealisedOnceThroughTheDriver)
{
    HDEV dev = CreateDevice({nullptr, &Realizer::Realize});
    qvp::gdi::ScopedSurface target(SurfaceOf(EngCreateBitmap({8, 8}, 0, BMF_24BPP, 0, nullptr)));
    qvp::gdi::ScopedSurface pattern(SurfaceOf(EngCreateBitmap({4, 2}, 0, BMF_8BPP, 0, nullptr)));
    ASSERT_TRUE(EngAssociateSurface(target.get(), dev, HOOK_BITBLT));
    EXPECT_EQ(SurfaceHooks(target.get()), FLONG(HOOK_BITBLT));
    SURFOBJ* so = EngLockSurface(target.get());
    SURFOBJ* pso = EngLockSurface(pattern.get());

    Realizer::calls = 0;
    Realizer::accept = true;
    BrushPtr brush = MakePatternBrush(so, pso, nullptr, nullptr);
    ASSERT_TRUE(brush);
    EXPECT_EQ(brush->iSolidColor, 0xFFFFFFFFu);
    auto* r = static_cast<ULONG*>(BRUSHOBJ_pvGetRbrush(brush.get()));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[0], 0xB0B0u);
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush.get()), r);
    EXPECT_EQ(brush->pvRbrush, r);
    EXPECT_EQ(Realizer::calls, 1);
    EXPECT_EQ(Realizer::patternWidth, 4);
    EXPECT_GE(Realizer::lastHatch, ULONG(HS_DDI_MAX)) << "a pattern brush is no hatch";

    // A refused brush stays unrealised and the driver is not asked again for it.
    Realizer::calls = 0;
    Realizer::accept = false;
    BrushPtr refused = MakeHatchBrush(so, HS_CROSS, 0, 0);
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(refused.get()), nullptr);
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(refused.get()), nullptr);
    EXPECT_EQ(Realizer::calls, 1);
    EXPECT_EQ(Realizer::lastHatch, ULONG(HS_CROSS));
    EXPECT_EQ(Realizer::patternWidth, 8);

    // A solid brush has its colour and no realisation.
    BrushPtr solid = MakeSolidBrush(0x123456, RGB(1, 2, 3));
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(solid.get()), nullptr);
    EXPECT_EQ(BRUSHOBJ_ulGetBrushColor(solid.get()), ULONG(RGB(1, 2, 3)));
    EXPECT_EQ(BRUSHOBJ_ulGetBrushColor(brush.get()), 0xFFFFFFFFu);
    EXPECT_EQ(BRUSHOBJ_pvAllocRbrush(solid.get(), 0), nullptr);
    EXPECT_EQ(BRUSHOBJ_pvAllocRbrush(solid.get(), 0x7FFFFFFF), nullptr) << "beyond the realisation limit";

    EngUnlockSurface(pso);
    EngUnlockSurface(so);
    target.reset();
    DeleteDevice(dev);
}

TEST(Surface, BitmapsHaveTheDocumentedLayout)
{
    HBITMAP h = EngCreateBitmap({3, 4}, 0, BMF_24BPP, 0, nullptr);
    ASSERT_NE(h, nullptr);
    SURFOBJ* so = EngLockSurface(SurfaceOf(h));
    ASSERT_NE(so, nullptr);
    EXPECT_EQ(so->iType, STYPE_BITMAP);
    EXPECT_EQ(so->cjBits, 12u * 4u) << "rows of 9 bytes padded to 12";
    EXPECT_EQ(so->lDelta, -12) << "bottom-up without BMF_TOPDOWN";
    EXPECT_EQ(so->pvScan0, static_cast<BYTE*>(so->pvBits) + 36);
    EXPECT_FALSE(EngDeleteSurface(SurfaceOf(h))) << "still locked";
    EngUnlockSurface(so);
    EXPECT_TRUE(EngDeleteSurface(SurfaceOf(h)));
    EXPECT_FALSE(EngDeleteSurface(SurfaceOf(h)));

    BYTE own[8 * 2] = {};
    HBITMAP top = EngCreateBitmap({33, 2}, 8, BMF_1BPP, BMF_TOPDOWN, own);
    ASSERT_NE(top, nullptr);
    so = EngLockSurface(SurfaceOf(top));
    EXPECT_EQ(so->pvScan0, static_cast<void*>(own));
    EXPECT_EQ(so->lDelta, 8);
    EngUnlockSurface(so);
    EXPECT_TRUE(EngDeleteSurface(SurfaceOf(top)));

    const struct {
        SIZEL size;
        LONG width;
        ULONG format;
    } bad[] = {
        {{0, 4}, 0, BMF_8BPP}, {{4, -1}, 0, BMF_8BPP}, {{65536, 32768}, 0, BMF_1BPP}, {{46341, 46341}, 0, BMF_32BPP},
        {{4, 4}, 0, BMF_4RLE}, {{4, 4}, 0, 0},         {{33, 2}, 4, BMF_1BPP},
    };
    for (const auto& t : bad) {
        SetLastError(0);
        EXPECT_EQ(EngCreateBitmap(t.size, t.width, t.format, 0, nullptr), nullptr)
            << t.size.cx << "x" << t.size.cy << " format " << t.format;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
}

WCHAR GlyphUnicode(const FD_GLYPHSET* gs, HGLYPH handle)
{
    for (ULONG r = 0; r < gs->cRuns; ++r)
        for (USHORT i = 0; i < gs->awcrun[r].cGlyphs; ++i)
            if (gs->awcrun[r].phg[i] == handle) return WCHAR(gs->awcrun[r].wcLow + i);
    return 0;
}

TEST(GlyphSet, SingleByteCodesMapToUnicodeRuns)
{
    FD_GLYPHSET* gs = EngComputeGlyphSet(1252, 0x20, 0xE0);
    ASSERT_NE(gs, nullptr);
    EXPECT_EQ(gs->awcrun[0].wcLow, u' ');
    EXPECT_EQ(GlyphUnicode(gs, 0), u' ') << "handles count from the first code";
    EXPECT_EQ(GlyphUnicode(gs, 'A' - 0x20), u'A');
    EXPECT_EQ(GlyphUnicode(gs, 0x80 - 0x20), u'\u20AC') << "0x80 is the euro sign in 1252";
    EXPECT_EQ(GlyphUnicode(gs, 0xE9 - 0x20), u'\u00E9');
    for (ULONG r = 1; r < gs->cRuns; ++r)
        EXPECT_GT(gs->awcrun[r].wcLow, gs->awcrun[r - 1].wcLow + gs->awcrun[r - 1].cGlyphs - 1) << "sorted runs";
    EXPECT_EQ(GlobalFree(gs), nullptr) << "one block for GlobalFree";

    const std::tuple<INT, INT, INT> bad[] = {{0, 0, 0}, {0, 200, 100}, {0, -1, 10}, {0, 0, 70000}};
    for (auto [cp, first, count] : bad)
        EXPECT_EQ(EngComputeGlyphSet(cp, first, count), nullptr) << first << "+" << count;
}

TEST(MulDiv, RoundsHalfAwayFromZeroAndFailsOnOverflow)
{
    const struct {
        int n, num, den, expected;
    } cases[] = {
        {10, 3, 2, 15},
        {7, 1, 2, 4},
        {-7, 1, 2, -4},
        {7, -1, 2, -4},
        {1, 1, 3, 0},
        {2, 1, 3, 1},
        {300, 72, 600, 36},
        {1, 1, 0, -1},
        {INT_MAX, 2, 1, -1},
        {INT_MAX, 2, 2, INT_MAX},
        {INT_MIN, 1, 1, INT_MIN},
        {-5, -5, -5, -5},
    };
    for (const auto& t : cases)
        EXPECT_EQ(MulDiv(t.n, t.num, t.den), t.expected) << t.n << "*" << t.num << "/" << t.den;
}

}  // namespace
