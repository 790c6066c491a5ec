// The page matrix of a logical page: cell orders and rectangles of the N-up grid, zoom and fit to size, binding
// margins, image shift, half turns and placement; the imposition settings read into the layout with their
// refusals; the booklet's page order and subsets.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "render/job/Imposition.h"
#include "render/job/LayoutGeometry.h"
#include "render/job/Poster.h"
#include "render/pdev/RenderPdev.h"

namespace {

using namespace Qvrend;

// At 254 dpi a device pixel is a tenth of a millimetre; points are 72/254 of a pixel.
constexpr float kPoint = 72.0f / 254.0f;

// A sheet of 200 x 300 mm printed to its edges, with a page of the same paper: the grid's cells fill the sheet.
PageLayout EdgeToEdge()
{
    PageLayout l{};
    l.paper = {0, 2000, 3000, 2000, 3000, 0, 0, {0, 0}, 0, 0, 0, 0, 0, 0};
    l.outputPaper = l.paper;
    l.resolutionX = l.resolutionY = 254;
    l.zoomPercent = 100;
    l.scaleX = l.scaleY = 10000;
    l.nupCount = 1;
    l.nupColumns = l.nupRows = 1;
    return l;
}

// The page of the one-up tests: printable 10 mm in at the sides and 20 mm at top and bottom, on the same paper.
PageLayout Inset()
{
    PageLayout l = EdgeToEdge();
    l.paper = {0, 2000, 3000, 1800, 2600, 100, 200, {0, 0}, 100, 100, 200, 200, 0, 0};
    l.outputPaper = l.paper;
    return l;
}

void SetGrid(PageLayout& l, uint16_t count, uint16_t columns, uint16_t rows, uint32_t order, uint32_t nupLandscape)
{
    l.nupCount = count, l.nupColumns = columns, l.nupRows = rows, l.nupOrder = order;
    l.nupLandscape = nupLandscape;
    l.cellsTurnedByCount = count == 2 || count == 8 || count == 32 ? 1 : 0;
    l.cellsRotated = l.cellsTurnedByCount ^ nupLandscape;
}

// Where an application point (pixels from the printable corner, y down) lands on the sheet, in pixels from its
// bottom left corner.
void Map(const PageLayout& l, uint32_t cell, uint32_t side, float x, float y, float* px, float* py)
{
    float m[6];
    ASSERT_EQ(LayoutPageMatrix({}, m, l, cell, side), 0);
    *px = (x * m[0] + y * m[2] + m[4]) / kPoint;
    *py = (x * m[1] + y * m[3] + m[5]) / kPoint;
}

TEST(LayoutGeometry, CellOrderCodesFollowTheCountOrderAndRotation)
{
    struct Case {
        uint16_t count;
        bool rotated;
        uint32_t order;
        uint32_t code;
    } cases[] = {
        {1, false, 5, 4},
        {1, true, 0, 4},
        {2, false, 1, 5},
        {2, false, 0, 1},
        {2, false, 4, 5},
        {2, true, 1, 1},
        {2, true, 2, 5},
        {4, false, 3, 4},
        {4, false, 6, 7},
        {9, true, 3, 1},
        {16, true, 4, 0},
        {32, true, 6, 4},
        // Orders that name no corner fill row by row (code 0).
        {4, false, 0, 0},
        {8, true, 2, 0},
        {16, false, 9, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CellOrderCode(c.count, c.rotated, c.order), c.code)
            << c.count << " " << c.rotated << " " << c.order;
}

TEST(LayoutGeometry, CellPositionsOfEachCode)
{
    // A grid of 2 columns and 4 rows, cell index 5 (the sixth cell).
    const std::pair<uint16_t, uint16_t> expected[8] = {{1, 2}, {1, 1}, {0, 2}, {0, 1},
                                                       {1, 1}, {1, 2}, {0, 1}, {0, 2}};
    for (uint32_t code = 0; code < 8; ++code) {
        uint16_t column = 9, row = 9;
        CellPosition(code, 5, 2, 4, &column, &row);
        EXPECT_EQ(column, expected[code].first) << code;
        EXPECT_EQ(row, expected[code].second) << code;
    }
}

TEST(LayoutGeometry, CellRectanglesOfTheGrid)
{
    struct Case {
        uint16_t count, columns, rows;
        uint32_t order, nupLandscape;
        uint32_t cell;
        float rect[4];  // x0, y0, x1, y1 with y down the sheet
    } cases[] = {
        // Order 3 reads like a page: the first cell at the top left, the third below it.
        {4, 2, 2, 3, 0, 1, {0, 0, 1000, 1500}},
        {4, 2, 2, 3, 0, 2, {1000, 0, 2000, 1500}},
        {4, 2, 2, 3, 0, 3, {0, 1500, 1000, 3000}},
        // Order 0 fills from the first corner, the bottom left.
        {4, 2, 2, 0, 0, 1, {0, 1500, 1000, 3000}},
        // Two cells one above the other; column by column from the bottom.
        {2, 1, 2, 1, 0, 1, {0, 1500, 2000, 3000}},
        {2, 1, 2, 1, 0, 2, {0, 0, 2000, 1500}},
        // 3 x 3, order 5 (code 6): from the top right, row by row leftwards.
        {9, 3, 3, 5, 0, 2, {666.667f, 0, 1333.333f, 1000}},
        // 4 x 8 cells of 500 x 375, order 6 (code 7): from the top right, column by column; the 33rd cell is the
        // first again.
        {32, 4, 8, 6, 1, 33, {1500, 0, 2000, 375}},
    };
    for (const Case& c : cases) {
        PageLayout l = EdgeToEdge();
        SetGrid(l, c.count, c.columns, c.rows, c.order, c.nupLandscape);
        LayoutParams p;
        ASSERT_EQ(ComputeLayoutParams({}, &p, l), 0);
        float m[6], rect[4];
        ASSERT_EQ(ComposePageMatrix(m, p, c.cell, 1, rect), 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(rect[i], c.rect[i], 0.01) << c.count << " cell " << c.cell << " " << i;
    }
}

TEST(LayoutGeometry, PagesLandInTheirCellsScaledToFit)
{
    struct Case {
        const char* what;
        uint16_t count, columns, rows;
        uint32_t order;
        uint32_t cell;
        float x, y;    // application pixels
        float px, py;  // sheet pixels from the bottom left
    } cases[] = {
        // Four cells of 1000 x 1500: the page at half size, its top left in the cell's top left.
        {"4-up first", 4, 2, 2, 3, 0, 0, 0, 0, 3000},
        {"4-up first far corner", 4, 2, 2, 3, 0, 2000, 3000, 1000, 1500},
        {"4-up fourth", 4, 2, 2, 3, 3, 0, 0, 1000, 1500},
        // Two cells of 2000 x 1500 across a portrait sheet: the page turned, two thirds of its size, its top
        // towards the sheet's left edge.
        {"2-up first", 2, 1, 2, 1, 0, 0, 0, 0, 0},
        {"2-up first top right", 2, 1, 2, 1, 0, 2000, 0, 0, 1333.333f},
        {"2-up first bottom left", 2, 1, 2, 1, 0, 0, 3000, 2000, 0},
        {"2-up second", 2, 1, 2, 1, 1, 0, 0, 0, 1500},
    };
    for (const Case& c : cases) {
        PageLayout l = EdgeToEdge();
        SetGrid(l, c.count, c.columns, c.rows, c.order, 0);
        float px = 0, py = 0;
        Map(l, c.cell, 0, c.x, c.y, &px, &py);
        EXPECT_NEAR(px, c.px, 0.05) << c.what;
        EXPECT_NEAR(py, c.py, 0.05) << c.what;
    }
}

TEST(LayoutGeometry, ZoomFitToSizePlacementShiftAndTurns)
{
    struct Case {
        const char* what;
        PageLayout (*make)();
        void (*set)(PageLayout&);
        uint32_t side;
        float x, y, px, py;
    } cases[] = {
        // Zoom 50 %: half size from the top left corner, the cell fit staying 1.
        {"zoom 50", EdgeToEdge, [](PageLayout& l) { l.zoomOn = 1, l.zoomPercent = 50; }, 0, 2000, 3000, 1000, 1500},
        // Centred: 500 pixels free on each side across, 750 along.
        {"zoom 50 centred", EdgeToEdge, [](PageLayout& l) { l.zoomOn = 1, l.zoomPercent = 50, l.placement = 4; }, 0,
         0, 0, 500, 2250},
        // Fit to size 50 % along and 100 % across: only the length is halved.
        {"fit to size", EdgeToEdge, [](PageLayout& l) { l.fitToSize = 1, l.scaleX = 5000, l.scaleY = 10000; }, 0,
         2000, 3000, 2000, 1500},
        // A left binding margin of 20 mm moves the printable area 10 mm right.
        {"left margin", Inset, [](PageLayout& l) { l.bindingEdge = 1, l.bindingMargins[0] = 200; }, 0, 0, 0, 200,
         2800},
        // On the back of a long-edge sheet the binding is on the right: 30 mm from the right edge.
        {"left margin back", Inset,
         [](PageLayout& l) { l.bindingEdge = 1, l.bindingMargins[1] = 300, l.duplexKind = 2; }, 1, 1800, 0, 1700,
         2800},
        // A top margin of 40 mm moves the area 20 mm down.
        {"top margin", Inset, [](PageLayout& l) { l.bindingEdge = 3, l.bindingMargins[0] = 400; }, 0, 0, 0, 100,
         2600},
        // With centring the area keeps its place on the side away from the margin.
        {"left margin centred", Inset,
         [](PageLayout& l) { l.bindingEdge = 1, l.bindingMargins[0] = 200, l.centring = 1; }, 0, 1800, 0, 1900, 2800},
        // Image shift of 5 mm across and 3 mm along.
        {"shift", Inset, [](PageLayout& l) { l.imageShiftKind = 1, l.shiftX = 50, l.shiftY = 30; }, 0, 0, 0, 150,
         2830},
        // Half turns: all pages, portrait pages, and a kind for landscape pages that leaves a portrait page.
        {"turn all", Inset, [](PageLayout& l) { l.rotateKind = 3; }, 0, 0, 0, 1900, 200},
        {"turn portrait", Inset, [](PageLayout& l) { l.rotateKind = 2; }, 0, 0, 0, 1900, 200},
        {"turn landscape only", Inset, [](PageLayout& l) { l.rotateKind = 1; }, 0, 0, 0, 100, 2800},
    };
    for (const Case& c : cases) {
        PageLayout l = c.make();
        c.set(l);
        float px = 0, py = 0;
        Map(l, 0, c.side, c.x, c.y, &px, &py);
        EXPECT_NEAR(px, c.px, 0.05) << c.what;
        EXPECT_NEAR(py, c.py, 0.05) << c.what;
    }
}

TEST(LayoutGeometry, ALayoutWithoutExtentOrAnOutOfRangeCellIsRefused)
{
    float m[6];
    const PageLayout good = EdgeToEdge();
    EXPECT_EQ(LayoutPageMatrix({}, m, good, 31, 1), 0);
    EXPECT_EQ(LayoutPageMatrix({}, m, good, 32, 0), -1);
    EXPECT_EQ(LayoutPageMatrix({}, m, good, 0, 2), -1);
    void (*breakers[])(PageLayout&) = {
        [](PageLayout& l) { l.resolutionY = 0; },           [](PageLayout& l) { l.paper.width = 0; },
        [](PageLayout& l) { l.paper.printableLength = 0; }, [](PageLayout& l) { l.outputPaper.printableWidth = 0; },
        [](PageLayout& l) { l.outputPaper.length = -5; },
    };
    for (auto breaker : breakers) {
        PageLayout l = good;
        breaker(l);
        EXPECT_EQ(LayoutPageMatrix({}, m, l, 0, 0), -1);
    }
    // Device units: a resolution of 0 leaves the value; no layout gives 0.
    PageLayout l = good;
    l.resolutionX = 600;
    EXPECT_FLOAT_EQ(ToDeviceUnitsF(&l, 254, kLayoutAxisX), 600.0f);
    EXPECT_EQ(ToDeviceUnits(&l, 100, kLayoutAxisX), 236);
    l.resolutionY = 0;
    EXPECT_FLOAT_EQ(ToDeviceUnitsF(&l, 77, kLayoutAxisY), 77.0f);
    EXPECT_EQ(ToDeviceUnits(nullptr, 100, kLayoutAxisX), 0);
}

TEST(LayoutGeometry, StampsArePlacedFromThePrintableCornerOfTheSheet)
{
    RenderPdev* pdev = CreateRenderPdev(nullptr, nullptr);
    ASSERT_NE(pdev, nullptr);
    pdev->job.layout = Inset();
    // 5 mm right of the output's printable corner and 3 mm down.
    float m[6];
    ASSERT_EQ(PlaceStampMatrix(pdev, m, 50, 30, false), 0);
    EXPECT_NEAR(m[4] / kPoint, 150, 0.05);
    EXPECT_NEAR(m[5] / kPoint, 2770, 0.05);
    EXPECT_FALSE(IsReverseSideLayout(pdev));
    // A layout that turns every page turns its stamps about the sheet's middle.
    pdev->job.layout.rotateKind = 3;
    ASSERT_EQ(PlaceStampMatrix(pdev, m, 50, 30, false), 0);
    EXPECT_NEAR(m[4] / kPoint, 1850, 0.05);
    EXPECT_NEAR(m[5] / kPoint, 230, 0.05);
    // A booklet's stamps lie across its halves.
    pdev->bookletOn = 1;
    EXPECT_TRUE(IsReverseSideLayout(pdev));
    pdev->job.layout.resolutionX = 0;
    EXPECT_EQ(PlaceStampMatrix(pdev, m, 50, 30, false), -1);
    FreeRenderPdev(pdev);
}

// Settings by number for ComputeImposition; an item not given reads 0.
struct FakeSettings {
    std::map<uint32_t, uint32_t> items;
    std::map<std::string, std::pair<int32_t, int32_t>> limits;

    ImpositionSettings Reader()
    {
        ImpositionSettings s;
        s.context = this;
        s.item = [](void* c, uint32_t id, uint32_t, uint32_t) {
            const auto& items = static_cast<FakeSettings*>(c)->items;
            const auto it = items.find(id);
            return it == items.end() ? 0u : it->second;
        };
        s.limits = [](void* c, const char* name, int32_t* low, int32_t* high) {
            const auto& limits = static_cast<FakeSettings*>(c)->limits;
            const auto it = limits.find(name);
            if (it == limits.end()) return false;
            *low = it->second.first, *high = it->second.second;
            return true;
        };
        return s;
    }
};

// Simplex, one page per side, portrait.
FakeSettings PlainSettings()
{
    FakeSettings f;
    f.items = {{16, 1}, {295, 1}, {7, 1}};
    return f;
}

TEST(Imposition, OutOfRangeSettingsAreRefused)
{
    struct Case {
        const char* what;
        std::map<uint32_t, uint32_t> items;
        bool booklet = false;
        uint16_t posterColumns = 0;
        bool ok = false;
    } cases[] = {
        {"zoom 24", {{1281, 1}, {263, 24}}},
        {"zoom 25", {{1281, 1}, {263, 25}}, false, 0, true},
        {"zoom 400", {{1281, 1}, {263, 400}}, false, 0, true},
        {"zoom 401", {{1281, 1}, {263, 401}}},
        // A percent out of range does not matter while zoom is off.
        {"zoom off", {{263, 401}}, false, 0, true},
        {"scale 2499", {{29243, 1}, {29244, 2499}, {29245, 10000}}},
        {"scale 40001", {{29243, 1}, {29244, 10000}, {29245, 40001}}},
        {"fit to size without scales", {{29243, 1}}},
        {"turn kind 4", {{437, 4}}},
        {"duplex 4", {{16, 4}}},
        {"binding edge 9", {{267, 9}}},
        {"order 7", {{264, 7}}},
        {"N-up 3", {{295, 3}}},
        {"N-up unset", {{295, 0}}, false, 0, true},
        {"N-up 64", {{295, 64}}},
        {"N-up orientation 3", {{294, 3}}},
        {"booklet binding 2", {{322, 2}}, true},
        {"booklet binding 1", {{322, 1}}, true, 0, true},
        {"poster 5 x 1", {}, false, 5},
        {"poster 4 x 1", {}, false, 4, true},
    };
    for (const Case& c : cases) {
        FakeSettings f = PlainSettings();
        for (const auto& [id, value] : c.items) f.items[id] = value;
        ImpositionJob job;
        job.booklet = c.booklet;
        job.poster = c.posterColumns != 0;
        job.posterColumns = c.posterColumns;
        job.posterRows = 1;
        PageLayout l{};
        const char* reason = nullptr;
        EXPECT_EQ(ComputeImposition(&l, job, f.Reader(), &reason), c.ok ? 0 : -1) << c.what;
        if (!c.ok) {
            EXPECT_NE(reason, nullptr) << c.what;
        }
    }
}

TEST(Imposition, SettingsBecomeTheLayoutsImpositionValues)
{
    // 8-up with zoom asked: the grid is 2 x 4 and turned, zoom and centring are off.
    FakeSettings f = PlainSettings();
    f.items[295] = 8, f.items[264] = 5, f.items[1281] = 1, f.items[263] = 50, f.items[1283] = 1;
    f.items[294] = 0, f.items[7] = 2;  // no N-up orientation of its own: the page's landscape
    f.items[16] = 3, f.items[267] = 6, f.items[268] = 120, f.items[269] = 80;
    f.items[459] = 1, f.items[460] = static_cast<uint16_t>(-40), f.items[461] = 25, f.items[382] = 4;
    PageLayout l{};
    ASSERT_EQ(ComputeImposition(&l, ImpositionJob{}, f.Reader()), 0);
    EXPECT_EQ(l.nupCount, 8);
    EXPECT_EQ(l.nupColumns, 2);
    EXPECT_EQ(l.nupRows, 4);
    EXPECT_EQ(l.nupOrder, 5u);
    EXPECT_EQ(l.nupLandscape, 1u);
    EXPECT_EQ(l.cellsTurnedByCount, 1u);
    EXPECT_EQ(l.cellsRotated, 0u);
    EXPECT_EQ(l.zoomOn, 0u);
    EXPECT_EQ(l.zoomPercent, 100);
    EXPECT_EQ(l.centring, 1u);  // zoom was switched off by the grid, so centring stays
    EXPECT_EQ(l.duplexKind, 1u);
    EXPECT_EQ(l.bindingEdge, 3u);
    EXPECT_EQ(l.bindingMargins[0], 120);
    EXPECT_EQ(l.bindingMargins[1], 80);
    EXPECT_EQ(l.imageShiftKind, 1u);
    EXPECT_EQ(l.shiftX, -40);
    EXPECT_EQ(l.shiftY, 25);
    EXPECT_EQ(l.placement, 4u);
    EXPECT_EQ(l.bookletBinding, 0u);

    // Zoom one-up turns centring off.
    f = PlainSettings();
    f.items[1281] = 1, f.items[263] = 50, f.items[1283] = 1;
    ASSERT_EQ(ComputeImposition(&l, ImpositionJob{}, f.Reader()), 0);
    EXPECT_EQ(l.zoomOn, 1u);
    EXPECT_EQ(l.zoomPercent, 50);
    EXPECT_EQ(l.centring, 0u);

    // A booklet has no duplex or binding edge of its own, and its creep is held to the description's limits for
    // the paper weight.
    f = PlainSettings();
    f.items[16] = 2, f.items[267] = 1;
    f.items[295] = 4, f.items[1291] = 1, f.items[324] = 60, f.items[1292] = 1, f.items[322] = 1, f.items[1363] = 1;
    f.items[480] = 1, f.items[4371] = 90, f.items[482] = 15;
    f.limits["ThickPaperCreepSize"] = {0, 50};
    f.limits["CreepMarginSize"] = {0, 20};
    ImpositionJob booklet;
    booklet.booklet = true;
    ASSERT_EQ(ComputeImposition(&l, booklet, f.Reader()), 0);
    EXPECT_EQ(l.duplexKind, 0u);
    EXPECT_EQ(l.bindingEdge, 0u);
    EXPECT_EQ(l.bookletBinding, 2u);
    EXPECT_EQ(l.bookletNup, 1u);
    EXPECT_EQ(l.gutterWidth, 60);
    EXPECT_EQ(l.creepSize, 50);
    EXPECT_EQ(l.creepMargin, 15);
    f.items[482] = 21;
    EXPECT_EQ(ComputeImposition(&l, booklet, f.Reader()), -1);
}

TEST(Booklet, VirtualPagePlacementAndHalfTurn)
{
    // Printable 200 x 280 mm: a half is 140 x 200, so the virtual page is scaled by 0.7 to 200 x 285.7 mm.
    const PaperGeometry paper{0, 2200, 3000, 2000, 2800, 100, 100, {0, 0}, 100, 100, 100, 100, 0, 0};
    float rect[4], size[2];
    ASSERT_EQ(FitPageToCell(254, paper, 100, 100, 0, 0, rect, size), 0);
    const float expected[4] = {100, 100, 2100, 2957.143f};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(rect[i], expected[i], 0.01) << i;
    EXPECT_NEAR(size[0], 2200, 0.01);
    EXPECT_NEAR(size[1], 3057.143f, 0.01);
    // A gutter of 7 mm and a creep margin of 3.5 mm take 10 and 5 mm of the virtual page.
    ASSERT_EQ(FitPageToCell(254, paper, 100, 100, 70, 35, rect, size), 0);
    EXPECT_NEAR(rect[2], 1950, 0.01);
    EXPECT_NEAR(size[0], 2050, 0.01);
    PaperGeometry empty = paper;
    empty.printableWidth = 0;
    EXPECT_EQ(FitPageToCell(254, empty, 0, 0, 0, 0, rect, size), -1);

    EXPECT_EQ(BookletPlacement(1, true, 0), 3u);
    EXPECT_EQ(BookletPlacement(1, false, 0), 1u);
    EXPECT_EQ(BookletPlacement(3, false, 2), 3u);
    EXPECT_EQ(BookletPlacement(3, true, 4), 4u);
    EXPECT_EQ(BookletPlacement(2, true, 2), 2u);
    EXPECT_EQ(BookletPlacement(2, false, 7), 4u);

    // The half turn about the middle of a 254 x 508 mm sheet, in points.
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    float m[6];
    ASSERT_EQ(TurnHalf180(PageLayout{}, LayoutState{}, m, identity, 2540, 5080), 0);
    EXPECT_FLOAT_EQ(m[0], -1);
    EXPECT_FLOAT_EQ(m[3], -1);
    EXPECT_FLOAT_EQ(m[4], 720);
    EXPECT_FLOAT_EQ(m[5], 1440);
}

TEST(Booklet, PagePositionsInBothOrders)
{
    // Eight pages, binding 1, no cover: (half 0, half 1) of each side.
    const std::pair<int32_t, int32_t> faceDown[4] = {{7, 0}, {1, 6}, {5, 2}, {3, 4}};
    const std::pair<int32_t, int32_t> faceUp[4] = {{3, 4}, {5, 2}, {1, 6}, {7, 0}};
    ASSERT_EQ(BookletSideCount(0, 7, false), 4);
    for (uint32_t side = 0; side < 4; ++side) {
        EXPECT_EQ(BookletPagePosition(0, 7, side, 1, 0, true, false), faceDown[side].first) << side;
        EXPECT_EQ(BookletPagePosition(0, 7, side, 1, 1, true, false), faceDown[side].second) << side;
        EXPECT_EQ(BookletPagePosition(0, 7, side, 1, 0, false, false), faceUp[side].first) << side;
        EXPECT_EQ(BookletPagePosition(0, 7, side, 1, 1, false, false), faceUp[side].second) << side;
        // Binding 2 exchanges the halves.
        EXPECT_EQ(BookletPagePosition(0, 7, side, 2, 1, true, false), faceDown[side].first) << side;
    }
    // Nine pages: three sheets; the halves of pages 9 to 11 are empty.
    ASSERT_EQ(BookletSideCount(0, 8, false), 6);
    std::vector<int32_t> pages;
    for (uint32_t side = 0; side < 6; ++side)
        for (uint32_t half = 0; half < 2; ++half)
            pages.push_back(BookletPagePosition(0, 8, side, 1, half, true, false));
    const std::vector<int32_t> expected =
        {kBookletEmptyHalf, 0, 1, kBookletEmptyHalf, kBookletEmptyHalf, 2, 3, 8, 7, 4, 5, 6};
    EXPECT_EQ(pages, expected);
    // A single-sided cover leaves out the cover's back.
    EXPECT_EQ(BookletSideCount(0, 5, false), 4);
    EXPECT_EQ(BookletSideCount(0, 5, true), 3);
    EXPECT_EQ(BookletSideCount(8, 15, true), 4);
    // Face down with the cover: its front, then the next sheet's sides.
    const std::pair<int32_t, int32_t> covered[3] = {{5, 0}, {4, 1}, {2, 3}};
    for (uint32_t side = 0; side < 3; ++side) {
        EXPECT_EQ(BookletPagePosition(0, 5, side, 1, 0, true, true), covered[side].first) << side;
        EXPECT_EQ(BookletPagePosition(0, 5, side, 1, 1, true, true), covered[side].second) << side;
    }
}

TEST(Booklet, SplitIntoSubsets)
{
    // 40 pages in subsets of 3 sheets: 10 sheets as 3, 3, 2 and 2.
    ASSERT_EQ(SplitBooklet(40, false, 3, nullptr, 0), 4);
    BookletRange ranges[4];
    ASSERT_EQ(SplitBooklet(40, false, 3, ranges, 4), 4);
    const BookletRange expected[4] = {{0, 11}, {12, 23}, {24, 31}, {32, 39}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ranges[i].first, expected[i].first) << i;
        EXPECT_EQ(ranges[i].last, expected[i].last) << i;
    }
    // Reversed: the subset of the last pages first.
    ASSERT_EQ(SplitBooklet(40, true, 3, ranges, 4), 4);
    EXPECT_EQ(ranges[0].first, 32u);
    EXPECT_EQ(ranges[3].last, 11u);
    // Too little room is refused; the last subset ends with the last page.
    EXPECT_EQ(SplitBooklet(40, false, 3, ranges, 3), -1);
    ASSERT_EQ(SplitBooklet(9, false, 1, ranges, 4), 3);
    EXPECT_EQ(ranges[2].first, 8u);
    EXPECT_EQ(ranges[2].last, 8u);
    // No sheets per subset: one subset of all pages; no pages: none.
    ASSERT_EQ(SplitBooklet(40, false, 0, ranges, 4), 1);
    EXPECT_EQ(ranges[0].last, 39u);
    EXPECT_EQ(SplitBooklet(0, false, 3, ranges, 4), 0);
}

// The walk over a poster's tiles follows the signs of the page matrix: an upright or quarter-turned page goes
// along the rows from the top; a mirrored quarter turn (both off-diagonal terms of one sign) down the columns from
// the bottom. A matrix that mixes the axes gives no walk: its tiles would have no defined place.
TEST(PosterGridTraversal, FollowsTheSignsOfTheMatrix)
{
    struct Case {
        float m[4];
        int result;
        uint32_t columnFirst;
        int16_t rowStep, firstRow, lastRow;
    } cases[] = {
        {{1, 0, 0, 1}, 0, 1, -1, 2, 0},  {{0.5f, 0, 0, -2}, 0, 1, -1, 2, 0},
        {{0, 1, -1, 0}, 0, 1, -1, 2, 0}, {{0, 1, 1, 0}, 0, 0, 1, 0, 2},
        {{0, -1, -1, 0}, 0, 0, 1, 0, 2}, {{0.7f, 0.7f, -0.7f, 0.7f}, -1, 0, 0, 0, 0},
        {{1, 0, 1, 0}, 0, 1, -1, 2, 0},  {{1, 1, 0, 1}, -1, 0, 0, 0, 0},
        {{0, 0, 0, 1}, -1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        PosterGrid grid;
        grid.columns = 2, grid.rows = 3;
        std::copy(c.m, c.m + 4, grid.matrix);
        ASSERT_EQ(InitPosterGrid(&grid), c.result) << c.m[0] << " " << c.m[1] << " " << c.m[2] << " " << c.m[3];
        if (c.result != 0) continue;
        EXPECT_EQ(grid.columnFirst, c.columnFirst) << c.m[1];
        EXPECT_EQ(grid.columnStep, 1);
        EXPECT_EQ(grid.firstColumn, 0);
        EXPECT_EQ(grid.lastColumn, 1);
        EXPECT_EQ(grid.rowStep, c.rowStep) << c.m[1];
        EXPECT_EQ(grid.firstRow, c.firstRow) << c.m[1];
        EXPECT_EQ(grid.lastRow, c.lastRow) << c.m[1];
    }
}

}  // namespace
