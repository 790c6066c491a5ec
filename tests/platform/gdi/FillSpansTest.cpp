// The pixels of a filled path worked out row by row, against cairo drawing the same path into a mask (the
// engine's own fills) and against hand-made cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "gdi/FillSpans.h"

namespace {

using namespace qvp::gdi;
// The engine's polygon (the name alone is also GDI's Polygon function).
using Figures = qvp::gdi::Polygon;

// The boxes as a grid of covered pixels of area, row by row; a box outside the area shows as a failure.
std::vector<uint8_t> Pixels(const std::vector<pixman_box32_t>& boxes, const RECTL& area)
{
    const LONG w = area.right - area.left, h = area.bottom - area.top;
    std::vector<uint8_t> grid(size_t(w) * size_t(h), 0);
    for (const pixman_box32_t& b : boxes) {
        EXPECT_TRUE(b.x1 >= area.left && b.y1 >= area.top && b.x2 <= area.right && b.y2 <= area.bottom);
        for (LONG y = std::max(b.y1, area.top); y < std::min(b.y2, area.bottom); ++y)
            for (LONG x = std::max(b.x1, area.left); x < std::min(b.x2, area.right); ++x)
                grid[size_t(y - area.top) * size_t(w) + size_t(x - area.left)] = 1;
    }
    return grid;
}

Figures Figure(std::initializer_list<std::pair<double, double>> points) { return Figures{points, true}; }

// The rows of a grid as text, '#' for a covered pixel.
std::vector<std::string> Rows(const std::vector<uint8_t>& grid, LONG w)
{
    std::vector<std::string> rows;
    for (size_t i = 0; i < grid.size(); i += size_t(w)) {
        std::string row;
        for (LONG x = 0; x < w; ++x) row += grid[i + size_t(x)] ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

class FillSpansTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!DrawLibrariesReady()) GTEST_SKIP() << "cairo is not there to compare with";
    }

    // Both ways give the same pixels; false (with the figures in the failure) when the rows were worked out
    // and differ.
    void ExpectLikeCairo(const std::vector<Figures>& polys, FLONG mode, const RECTL& area, int* unsure = nullptr)
    {
        FillSpans rows, drawn;
        const SpanOutcome outcome = PathFillSpans(polys, mode, area, &rows);
        ASSERT_TRUE(DrawnFillSpans(polys, mode, area, &drawn));
        if (outcome == SpanOutcome::Unsure) {
            if (unsure) ++*unsure;
            return;
        }
        ASSERT_EQ(outcome, SpanOutcome::Done);
        if (Pixels(rows.boxes, area) == Pixels(drawn.boxes, area)) return;
        std::string text;
        for (const Figures& p : polys) {
            for (const auto& [x, y] : p.points) text += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
            text += "| ";
        }
        ADD_FAILURE() << (mode == FP_WINDINGMODE ? "winding " : "alternate ") << text;
    }
};

TEST_F(FillSpansTest, RandomFiguresCoverWhatCairoFills)
{
    // Figures of 3 to 12 corners: simple ones (corners around their centre), self-crossing ones, two nested
    // figures, corners on the 1/16 pixel grid of FIX coordinates or anywhere, and many corners on rows' centres.
    std::mt19937 random(91);
    std::uniform_real_distribution<double> at(1, 63);
    const RECTL area{100, 200, 164, 264};
    int unsure = 0;
    constexpr int kFigures = 3000;
    for (int t = 0; t < kFigures; ++t) {
        const int n = 3 + int(random() % 10);
        std::vector<std::pair<double, double>> pts;
        for (int i = 0; i < n; ++i) {
            double x = at(random), y = at(random);
            if (t % 2) x = std::round(x * 16) / 16, y = std::round(y * 16) / 16;
            if (t % 7 == 0) y = std::floor(y) + 0.5;
            pts.push_back({area.left + x, area.top + y});
        }
        if (t % 4 != 3) {
            double cx = 0, cy = 0;
            for (const auto& [x, y] : pts) cx += x / n, cy += y / n;
            std::sort(pts.begin(), pts.end(), [&](const auto& a, const auto& b) {
                return std::atan2(a.second - cy, a.first - cx) < std::atan2(b.second - cy, b.first - cx);
            });
        }
        std::vector<Figures> polys{Figures{pts, true}};
        if (t % 4 == 1) {
            Figures inner{{}, true};
            for (const auto& [x, y] : pts)
                inner.points.push_back({area.left + 10 + (x - area.left) / 2, area.top + 12 + (y - area.top) / 2});
            polys.push_back(inner);
        }
        ExpectLikeCairo(polys, t % 3 ? FP_WINDINGMODE : FP_ALTERNATEMODE, area, &unsure);
        if (HasFailure()) return;
    }
    // The mask is drawn for a few only.
    EXPECT_LT(unsure, kFigures / 20);
}

TEST_F(FillSpansTest, EllipsesAndAxisAlignedFiguresCoverWhatCairoFills)
{
    std::mt19937 random(55);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int t = 0; t < 300; ++t) {
        // Flattened ellipses, turned, one to three of them, as curved clips reach the engine.
        const LONG w = 50 + LONG(random() % 300), h = 50 + LONG(random() % 300);
        const RECTL area{-40, 30, -40 + w, 30 + h};
        std::vector<Figures> polys;
        for (int f = 1 + int(random() % 3); f > 0; --f) {
            const double cx = w * (0.3 + 0.4 * unit(random)), cy = h * (0.3 + 0.4 * unit(random));
            const double room = std::min({cx, cy, w - cx, h - cy}) - 1;
            const double rx = 1 + unit(random) * (room - 1), ry = 1 + unit(random) * (room - 1),
                         turn = unit(random) * 6;
            Figures p{{}, true};
            for (int i = 0, n = 8 + int(random() % 120); i < n; ++i) {
                const double a = 6.283185307179586 * i / n, x = rx * std::cos(a), y = ry * std::sin(a);
                double px = cx + x * std::cos(turn) - y * std::sin(turn),
                       py = cy + x * std::sin(turn) + y * std::cos(turn);
                if (t % 2) px = std::round(px * 16) / 16, py = std::round(py * 16) / 16;
                p.points.push_back({area.left + px, area.top + py});
            }
            if (random() % 2) std::reverse(p.points.begin(), p.points.end());
            polys.push_back(p);
        }
        ExpectLikeCairo(polys, random() % 2 ? FP_WINDINGMODE : FP_ALTERNATEMODE, area);
        if (HasFailure()) return;
    }
    for (int t = 0; t < 1000; ++t) {
        // Staircases along the axes, crossing themselves and leaving the area on every side.
        const RECTL area{0, 0, 64, 64};
        std::vector<Figures> polys;
        for (int f = 1 + int(random() % 3); f > 0; --f) {
            auto at = [&] { return -20.0 + double(random() % 100) + (t % 2 ? double(random() % 16) / 16 : 0.0); };
            Figures p{{}, true};
            double x = at(), y = at();
            for (int i = 0, n = 2 + int(random() % 5); i < n; ++i) {
                const double nx = at(), ny = at();
                p.points.insert(p.points.end(), {{x, y}, {nx, y}, {nx, ny}});
                x = nx, y = ny;
            }
            p.points.push_back({p.points.front().first, y});
            polys.push_back(p);
        }
        int unsure = 0;
        ExpectLikeCairo(polys, random() % 2 ? FP_WINDINGMODE : FP_ALTERNATEMODE, area, &unsure);
        EXPECT_EQ(unsure, 0) << "figures along the axes are always worked out";
        if (HasFailure()) return;
    }
}

TEST(FillSpans, RowsOfHandMadeFigures)
{
    const RECTL area{0, 0, 8, 6};
    struct Case {
        const char* what;
        std::vector<Figures> polys;
        FLONG mode;
        std::vector<std::string> rows;
    } cases[] = {
        // A pixel is inside when its centre is: left and top edges on a centre take it, right and bottom ones
        // do not.
        {"a rectangle with edges on pixel centres",
         {Figure({{1.5, 0.5}, {4.5, 0.5}, {4.5, 3.5}, {1.5, 3.5}})},
         FP_WINDINGMODE,
         {".###....", ".###....", ".###....", "........", "........", "........"}},
        // Two overlapping squares drawn the same way round: one region under the winding rule, a hole where
        // they overlap under the alternate rule.
        {"two squares, winding",
         {Figure({{0, 0}, {4, 0}, {4, 4}, {0, 4}}), Figure({{2, 2}, {6, 2}, {6, 6}, {2, 6}})},
         FP_WINDINGMODE,
         {"####....", "####....", "######..", "######..", "..####..", "..####.."}},
        {"two squares, alternate",
         {Figure({{0, 0}, {4, 0}, {4, 4}, {0, 4}}), Figure({{2, 2}, {6, 2}, {6, 6}, {2, 6}})},
         FP_ALTERNATEMODE,
         {"####....", "####....", "##..##..", "##..##..", "..####..", "..####.."}},
        // The inner square drawn the other way round cuts a hole under either rule.
        {"a frame",
         {Figure({{0, 0}, {7, 0}, {7, 6}, {0, 6}}), Figure({{2, 2}, {2, 4}, {5, 4}, {5, 2}})},
         FP_WINDINGMODE,
         {"#######.", "#######.", "##...##.", "##...##.", "#######.", "#######."}},
        // Two slanted wedges whose gap holds one pixel centre: cairo's rasteriser runs the spans together, so
        // the gap closes; two pixels of gap stay open.
        {"a one-pixel gap between slanted edges closes",
         {Figure({{0, 0}, {3.6, 0}, {3.8, 6}, {0, 6}}), Figure({{4.6, 0}, {8, 0}, {8, 6}, {4.8, 6}})},
         FP_WINDINGMODE,
         {"########", "########", "########", "########", "########", "########"}},
        {"a two-pixel gap stays",
         {Figure({{0, 0}, {2.6, 0}, {2.8, 6}, {0, 6}}), Figure({{4.6, 0}, {8, 0}, {8, 6}, {4.8, 6}})},
         FP_WINDINGMODE,
         {"###..###", "###..###", "###..###", "###..###", "###..###", "###..###"}},
    };
    for (const Case& c : cases) {
        FillSpans spans;
        ASSERT_EQ(PathFillSpans(c.polys, c.mode, area, &spans), SpanOutcome::Done) << c.what;
        EXPECT_EQ(Rows(Pixels(spans.boxes, area), 8), c.rows) << c.what;
    }
}

TEST(FillSpans, RectanglesAreTakenWholeAndTellWhetherTheyOverlap)
{
    const RECTL area{0, 0, 32000, 32000};
    FillSpans spans;
    // A page-sized rectangle costs one box however tall it is.
    ASSERT_EQ(PathFillSpans({Figure({{10, 10}, {31000, 10}, {31000, 31000}, {10, 31000}})}, FP_WINDINGMODE, area,
                            &spans),
              SpanOutcome::Done);
    ASSERT_EQ(spans.boxes.size(), 1u);
    EXPECT_EQ(spans.boxes[0].x1, 10);
    EXPECT_EQ(spans.boxes[0].y2, 31000);
    EXPECT_TRUE(spans.oneTurn);
    // Rectangles side by side: either rule fills both, each one whole.
    ASSERT_EQ(PathFillSpans({Figure({{0, 0}, {5, 0}, {5, 5}, {0, 5}}), Figure({{5, 0}, {9, 0}, {9, 5}, {5, 5}})},
                            FP_ALTERNATEMODE, area, &spans),
              SpanOutcome::Done);
    EXPECT_EQ(spans.boxes.size(), 2u);
    EXPECT_TRUE(spans.oneTurn);
    // Overlapping ones under the winding rule: their union, with samples inside two turns.
    ASSERT_EQ(PathFillSpans({Figure({{0, 0}, {5, 0}, {5, 5}, {0, 5}}), Figure({{3, 0}, {9, 0}, {9, 5}, {3, 5}})},
                            FP_WINDINGMODE, area, &spans),
              SpanOutcome::Done);
    EXPECT_FALSE(spans.oneTurn);
}

TEST(FillSpans, UnsureAndTooLargePaths)
{
    const RECTL area{0, 0, 64, 64};
    FillSpans spans;
    // A slanted figure cut by the area: cairo's own cut decides the pixels at the cut.
    EXPECT_EQ(PathFillSpans({Figure({{-5, 3}, {30, 10}, {10, 40}})}, FP_WINDINGMODE, area, &spans),
              SpanOutcome::Unsure);
    // A corner on row 10's centre whose shallow edge would move the crossing over pixel 10's centre.
    EXPECT_EQ(PathFillSpans({Figure({{10.5, 10.5}, {60, 10.6}, {30, 40}})}, FP_WINDINGMODE, area, &spans),
              SpanOutcome::Unsure);
    // The same corner a little lower is told from the edges.
    EXPECT_EQ(PathFillSpans({Figure({{10.5, 10.6}, {60, 10.7}, {30, 40}})}, FP_WINDINGMODE, area, &spans),
              SpanOutcome::Done);

    // A zigzag of 600 edges down 32,000 rows crosses them 19 million times: refused at once, not worked through.
    const RECTL tall{0, 0, 1000, 32000};
    Figures zigzag{{}, true};
    for (int i = 0; i <= 600; ++i) zigzag.points.push_back({1.5 * i, i % 2 ? 31999.0 : 1.0});
    zigzag.points.push_back({950, 31999});
    EXPECT_EQ(PathFillSpans({zigzag}, FP_WINDINGMODE, tall, &spans), SpanOutcome::TooLarge);
}

}  // namespace
