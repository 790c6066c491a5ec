// The watermark painter: its colour, font, box, extent, placement, cell and bitmap-size rules at the edges, and what
// it sends through the PostScript back-end for single, tiled and drag images.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "support/BmpFile.h"
#include "support/DialogText.h"
#include "support/MapDeviceModelMgr.h"
#include "support/TempRoot.h"
#include "ui/drawing/DC.h"
#include "ui/drawing/Graphics.h"
#include "ui/drawing/XSpooler.h"
#include "ui/watermark/WatermarkPainter.h"
#include "windows.h"

namespace Qvui {
namespace {

struct PsSettings : qvtest::MapDeviceModelMgr {
    PsSettings() { AddFeature("PDLKind", {"PS"}); }
};

size_t Count(const std::string& text, const std::string& piece)
{
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

void SetText(WatermarkRecord* r, std::u16string_view text)
{
    std::copy(text.begin(), text.end(), r->text);
    r->text[text.size()] = 0;
}

void SetFont(WatermarkRecord* r, LONG points, LONG weight)
{
    r->logfont = {};
    r->logfont.lfHeight = points;
    r->logfont.lfWeight = weight;
    const std::u16string face = u"DejaVu Sans";
    std::copy(face.begin(), face.end(), r->logfont.lfFaceName);
}

class WatermarkPainterTest : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        qvtest::PinScreenFonts({"DejaVuSans.ttf"});
        devmode_.dmPrintQuality = 600;
        memory_ = CreateCompatibleDC(nullptr);
    }
    void TearDown() override { DeleteDC(memory_); }

    // Runs the body with a painter of the page over the PostScript back-end; answers what it wrote.
    template <typename Body>
    std::string OnPostScript(SIZE page, Body body)
    {
        CXSpooler spooler;
        CPrintDC dc(memory_, &settings_, &devmode_);
        dc.SetOutputOwner(&spooler);
        CGraphics graphics(&dc);
        CWatermarkPainter painter(&graphics, memory_, page, {0, 0, page.cx, page.cy}, {0, 0, 0, 0});
        body(painter);
        return std::string(reinterpret_cast<const char*>(ByteBufferData(spooler.Buffer())), spooler.Buffer()->length);
    }

    PsSettings settings_;
    DEVMODEW devmode_{};
    HDC memory_ = nullptr;
};

TEST_F(WatermarkPainterTest, ColourFontAndBorderWidth)
{
    CPaintDC dc(memory_, nullptr);
    CGraphics graphics(&dc);
    CWatermarkPainter p(&graphics, memory_, {600, 800}, {0, 0, 600, 800}, {0, 0, 0, 0});
    struct Colour {
        COLORREF color;
        int16_t density;
        uint8_t isColor;
        COLORREF expected;
    } colours[] = {
        {RGB(255, 0, 0), 50, 1, RGB(255, 127, 127)},
        {RGB(255, 0, 0), 100, 0, RGB(76, 76, 76)},
        {RGB(10, 20, 30), 100, 1, RGB(10, 20, 30)},
        {RGB(10, 20, 30), 0, 1, RGB(255, 255, 255)},
    };
    for (const Colour& c : colours) {
        p.record.color = c.color;
        p.record.density = c.density;
        p.isColor = c.isColor;
        EXPECT_EQ(p.DrawColor(), c.expected) << std::hex << c.color << std::dec << " at " << c.density;
    }
    ASSERT_EQ(GetDeviceCaps(memory_, LOGPIXELSY), 96);
    SetFont(&p.record, 72, 400);
    EXPECT_EQ(p.ScaledFont().lfHeight, -96);
    EXPECT_NEAR(p.BorderWidth(), 5.76, 1e-5);
    p.record.logfont.lfWeight = 700;
    EXPECT_NEAR(p.BorderWidth(), 6.72, 1e-5);
    p.record.type = kWatermarkBitmap;
    EXPECT_EQ(p.BorderWidth(), 0);
}

TEST_F(WatermarkPainterTest, BoxesAndRotatedExtents)
{
    struct Turn {
        int32_t angle;
        SIZE expected;
    } turns[] = {{45, {106, 106}}, {135, {106, 106}}, {200, {111, 81}},
                 {300, {93, 111}}, {90, {50, 100}},   {0, {100, 50}}};
    for (const Turn& t : turns) {
        const SIZE e = CWatermarkPainter::RotatedExtent(kWmBorderSquare, t.angle, {100, 50});
        EXPECT_EQ(e.cx, t.expected.cx) << t.angle;
        EXPECT_EQ(e.cy, t.expected.cy) << t.angle;
    }
    // A circle turns into itself.
    EXPECT_EQ(CWatermarkPainter::RotatedExtent(kWmBorderCircle, 45, {113, 113}).cx, 113);
    const SIZE square = CWatermarkPainter::TextBox(kWmBorderSquare, {100, 40}, 5.76f);
    const SIZE circle = CWatermarkPainter::TextBox(kWmBorderCircle, {100, 40}, 5.76f);
    const SIZE none = CWatermarkPainter::TextBox(kWmBorderOff, {100, 40}, 5.76f);
    EXPECT_EQ(square.cx, 125);
    EXPECT_EQ(square.cy, 53);
    EXPECT_EQ(circle.cx, 113);
    EXPECT_EQ(circle.cy, 113);
    EXPECT_EQ(none.cx, 100);
    EXPECT_EQ(none.cy, 40);
}

TEST_F(WatermarkPainterTest, PlacementByPositionOffsetsAndMargins)
{
    CPaintDC dc(memory_, nullptr);
    CGraphics graphics(&dc);
    CWatermarkPainter p(&graphics, memory_, {1000, 1000}, {0, 0, 400, 600}, {0, 0, 0, 0});
    float x = 0, y = 0;
    struct Case {
        int32_t position, horizontal, vertical;
        float x, y;
    } cases[] = {
        {4, 0, 0, 0, 0},                    // the page centre whatever the area
        {9, 100, -100, 37.795f, -37.795f},  // outside the nine: the offsets alone, 10 mm at 96 dpi
        {0, 0, 0, -150, 275},               // left and top edges on the area's: -200 + 50, 300 - 25
        {8, 0, 0, 150, -275},
        {4, 100, 0, 37.795f, 0},
    };
    for (const Case& c : cases) {
        p.record.position = c.position;
        p.record.horizontal = c.horizontal;
        p.record.vertical = c.vertical;
        p.Placement({100, 50}, 0, &x, &y);
        EXPECT_NEAR(x, c.x, 1e-3) << c.position;
        EXPECT_NEAR(y, c.y, 1e-3) << c.position;
    }
    // Margins are insets of the area's sides; a ring's half width keeps the item inside too.
    CWatermarkPainter inset(&graphics, memory_, {1000, 1000}, {0, 0, 400, 600}, {10, 20, 30, 40});
    inset.record.position = kWmLeftTop;
    inset.Placement({100, 50}, 4, &x, &y);
    EXPECT_NEAR(x, -200 + 10 + 50 + 2, 1e-3);
    EXPECT_NEAR(y, 300 - 20 - 25 - 2, 1e-3);
    inset.record.position = kWmCenter;
    inset.Placement({100, 50}, 4, &x, &y);
    EXPECT_NEAR(x, 10 - 30, 1e-3);
    EXPECT_NEAR(y, 40 - 20, 1e-3);
}

TEST_F(WatermarkPainterTest, CellsAndBitmapSizes)
{
    const std::vector<POINT> cells = CWatermarkPainter::Cells({600, 800}, {200, 300});
    const std::vector<std::pair<LONG, LONG>> expected = {{0, 0},     {0, 300}, {0, 600},   {200, 0},  {200, 300},
                                                         {200, 600}, {400, 0}, {400, 300}, {400, 600}};
    ASSERT_EQ(cells.size(), expected.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(cells[i].x, expected[i].first) << i;
        EXPECT_EQ(cells[i].y, expected[i].second) << i;
    }
    bool tooMany = false;
    EXPECT_TRUE(CWatermarkPainter::Cells({600, 800}, {0, 300}).empty());
    EXPECT_TRUE(CWatermarkPainter::Cells({0, 800}, {200, 300}).empty());
    EXPECT_TRUE(CWatermarkPainter::Cells({100000, 100000}, {1, 1}, &tooMany).empty());
    EXPECT_TRUE(tooMany);

    const SIZE full = CWatermarkPainter::BitmapDisplaySize(300, 300, 3780, 3780, 96, 96, 100);
    const SIZE half = CWatermarkPainter::BitmapDisplaySize(300, 300, 3780, 3780, 96, 96, 50);
    EXPECT_EQ(full.cx, 300);
    EXPECT_EQ(full.cy, 300);
    EXPECT_EQ(half.cx, 150);
    EXPECT_EQ(half.cy, 150);
    // 600 pixels at 7560 per metre (192 per inch) are 3.125 inches.
    EXPECT_EQ(CWatermarkPainter::BitmapDisplaySize(600, 60, 7560, 7560, 96, 96, 100).cx, 300);

    // A few copies of a small picture keep its pixels (a factor of 1 or more); many copies of a large one share
    // the budget.
    EXPECT_GE(CWatermarkPainter::TileFactor(100, 100, 100, 4), 1.0);
    const double f = CWatermarkPainter::TileFactor(3000, 3000, 100, 9);
    EXPECT_NEAR(3000 * f * 3000 * f * 9, kWatermarkTilePixelBudget, 1);
}

TEST_F(WatermarkPainterTest, BoundsAndMeasuresOfABitmap)
{
    std::vector<uint8_t> rows(size_t(300) * 900, 0);
    const std::string bmp = qvtest::BmpBytes({40, 300, 300, 24, 0, 3780, 3780, {}, {}, rows});
    std::ofstream(qvp::MapPath(u"C:\\mark.bmp"), std::ios::binary) << bmp;
    CPaintDC dc(memory_, nullptr);
    CGraphics graphics(&dc);
    CWatermarkPainter p(&graphics, memory_, {1000, 1000}, {0, 0, 1000, 1000}, {0, 0, 0, 0});
    p.record.type = kWatermarkBitmap;
    std::u16string path = u"C:\\mark.bmp";
    std::copy(path.begin(), path.end(), p.record.bitmap);
    p.record.scale = 100;
    p.record.position = kWmCenter;
    RECT r{};
    ASSERT_TRUE(p.MeasureWatermark(&r));
    EXPECT_EQ(r.right, 300);
    EXPECT_EQ(r.bottom, 300);
    EXPECT_FALSE(p.GetWatermarkBounds(&r));  // no offsets
    p.record.horizontal = 100;
    ASSERT_TRUE(p.GetWatermarkBounds(&r));
    // 500 + 37.795 - 150 across, 500 - 150 down.
    EXPECT_EQ(r.left, 387);
    EXPECT_EQ(r.top, 350);
    EXPECT_EQ(r.right, 687);
    EXPECT_EQ(r.bottom, 650);
    p.record.repeatOnWholePage = 1;
    EXPECT_FALSE(p.GetWatermarkBounds(&r));
    EXPECT_FALSE(p.MeasureWatermark(nullptr));
    // A scale of 0 draws no bitmap; a missing file neither.
    p.record.repeatOnWholePage = 0;
    p.record.scale = 0;
    EXPECT_FALSE(p.DrawBitmap());
    p.record.scale = 100;
    p.record.bitmap[3] = u'X';
    EXPECT_FALSE(p.DrawBitmap());
    EXPECT_FALSE(p.MeasureWatermark(&r));
    p.record.bitmap[0] = 0;
    EXPECT_TRUE(p.DrawBitmap());
}

// On the PostScript back-end: one text item is one fill (ring: two), tiling over a page three extents wide and
// high fills nine times, and an item without extent draws nothing and ends.
TEST_F(WatermarkPainterTest, FillsOnThePostScriptBackEnd)
{
    auto text = [](CWatermarkPainter& p, int32_t border) {
        SetText(&p.record, u"DRAFT");
        SetFont(&p.record, 36, 400);
        p.record.density = 100;
        p.record.angle = 30;
        p.record.border = border;
        p.record.position = kWmCenter;
    };
    RECT extent{};
    OnPostScript({800, 800}, [&](CWatermarkPainter& p) {
        text(p, kWmBorderOff);
        ASSERT_TRUE(p.MeasureWatermark(&extent));
    });
    ASSERT_GT(extent.right, 0);
    ASSERT_GT(extent.bottom, 0);
    const std::string single = OnPostScript({800, 800}, [&](CWatermarkPainter& p) {
        text(p, kWmBorderOff);
        EXPECT_TRUE(p.DrawText());
    });
    EXPECT_EQ(Count(single, "fill\r\n"), 1u);
    const std::string ringed = OnPostScript({800, 800}, [&](CWatermarkPainter& p) {
        text(p, kWmBorderCircle);
        EXPECT_TRUE(p.DrawText());
    });
    EXPECT_EQ(Count(ringed, "fill\r\n"), 2u);
    const SIZE page{3 * extent.right - 1, 3 * extent.bottom - 1};
    const std::string tiled = OnPostScript(page, [&](CWatermarkPainter& p) {
        text(p, kWmBorderOff);
        p.record.repeatOnWholePage = 1;
        EXPECT_TRUE(p.DrawText());
    });
    EXPECT_EQ(Count(tiled, "fill\r\n"), 9u);
    const std::string empty = OnPostScript(page, [&](CWatermarkPainter& p) {
        text(p, kWmBorderOff);
        SetText(&p.record, u"");
        EXPECT_TRUE(p.DrawText());
    });
    EXPECT_EQ(empty.size(), 0u);

    // A one-pixel picture at 1 % is no painter unit wide: tiling it draws nothing and answers true.
    std::ofstream(qvp::MapPath(u"C:\\dot.bmp"), std::ios::binary)
        << qvtest::BmpBytes({40, 1, 1, 24, 0, 3780, 3780, {}, {}, {0, 0, 0, 0}});
    const std::string dot = OnPostScript({800, 800}, [&](CWatermarkPainter& p) {
        p.record.type = kWatermarkBitmap;
        std::u16string path = u"C:\\dot.bmp";
        std::copy(path.begin(), path.end(), p.record.bitmap);
        p.record.scale = 1;
        p.record.density = 100;
        p.record.repeatOnWholePage = 1;
        EXPECT_TRUE(p.DrawBitmap());
    });
    EXPECT_EQ(Count(dot, "image"), 0u);
}

TEST_F(WatermarkPainterTest, DragImageIsTwoCopies)
{
    const std::string atOne = OnPostScript({800, 800}, [&](CWatermarkPainter& p) {
        SetText(&p.record, u"DRAFT");
        SetFont(&p.record, 36, 400);
        EXPECT_FALSE(p.DrawDragImage());
    });
    EXPECT_EQ(atOne.size(), 0u);
    const std::string drag = OnPostScript({800, 800}, [&](CWatermarkPainter& p) {
        SetText(&p.record, u"DRAFT");
        SetFont(&p.record, 36, 400);
        p.record.density = 100;
        p.record.border = kWmBorderSquare;
        p.zoom = 1.0f / 3;
        EXPECT_TRUE(p.DrawDragImage());
    });
    // Each copy: its frame stroked and its text filled; light grey first, then 0xFF0000 (blue) over it.
    EXPECT_EQ(Count(drag, "stroke"), 2u);
    EXPECT_EQ(Count(drag, "fill\r\n"), 2u);
    const size_t grey = drag.find("200 255 div 200 255 div 200 255 div setcolor");
    const size_t blue = drag.find("0 255 div 0 255 div 255 255 div setcolor");
    ASSERT_NE(grey, std::string::npos);
    ASSERT_NE(blue, std::string::npos);
    EXPECT_LT(grey, blue);
}

}  // namespace
}  // namespace Qvui
