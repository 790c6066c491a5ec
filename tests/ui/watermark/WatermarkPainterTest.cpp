// The watermark painter: its colour, font, box, extent, placement, cell and bitmap-size rules at the edges, and what
// it sends through the PostScript back-end for single, tiled and drag images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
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

    // Runs the body with a painter of the page over the screen back-end on a white page of that size; answers
    // the page's pixels, top row first, as 0x00RRGGBB.
    template <typename Body>
    std::vector<uint32_t> OnScreen(SIZE page, Body body)
    {
        HBITMAP bitmap = CreateCompatibleBitmap(memory_, page.cx, page.cy);
        HGDIOBJ old = SelectObject(memory_, bitmap);
        const RECT all{0, 0, page.cx, page.cy};
        FillRect(memory_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        {
            CPaintDC dc(memory_, nullptr);
            CGraphics graphics(&dc);
            CWatermarkPainter painter(&graphics, memory_, page, all, {0, 0, 0, 0});
            body(painter);
        }
        std::vector<uint32_t> pixels;
        for (int y = 0; y < page.cy; ++y)
            for (int x = 0; x < page.cx; ++x) {
                const COLORREF c = GetPixel(memory_, x, y);
                pixels.push_back(uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c));
            }
        SelectObject(memory_, old);
        DeleteObject(bitmap);
        return pixels;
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
// high fills nine copies, and an item without extent draws nothing and ends.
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
    // Nine copies of one outline: the outline and its fill written once, then one call per cell.
    EXPECT_EQ(Count(tiled, "fill\r\n"), 1u);
    EXPECT_EQ(Count(tiled, "newpath"), 1u);
    EXPECT_EQ(Count(tiled, " qvwmcopy\r\n"), 9u);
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

// The drag image of a bitmap: the picture lightened (and turned grey without colour) at a third of its size, centred
// on the page, upright. A 30 × 30 picture at 96 pixels per inch: its corners (0, 0) and (30, 30) go, from the
// centre (50, 50) of a 100 × 100 page, to ±15 / 3: the rectangle (45, 45)-(55, 55).
TEST_F(WatermarkPainterTest, DragImageOfABitmap)
{
    // Top half (0, 100, 210), bottom half (200, 0, 0); rows are stored bottom first, blue-green-red, 92 bytes each.
    std::vector<uint8_t> rows;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            const uint8_t bgr[3] = {uint8_t(y < 15 ? 0 : 210), uint8_t(y < 15 ? 0 : 100), uint8_t(y < 15 ? 200 : 0)};
            rows.insert(rows.end(), bgr, bgr + 3);
        }
        rows.insert(rows.end(), {0, 0});
    }
    std::ofstream(qvp::MapPath(u"C:\\halves.bmp"), std::ios::binary)
        << qvtest::BmpBytes({40, 30, 30, 24, 0, 3780, 3780, {}, {}, rows});
    auto setUp = [](CWatermarkPainter& p, uint8_t isColor) {
        p.record.type = kWatermarkBitmap;
        const std::u16string path = u"C:\\halves.bmp";
        std::copy(path.begin(), path.end(), p.record.bitmap);
        p.record.scale = 100;
        p.record.density = 50;
        p.isColor = isColor;
        p.zoom = 1.0f / 3;
    };
    // Density 50: c + (255 - c) × 50 / 100 gives 0 → 127, 100 → 177, 210 → 232, 200 → 227.
    // Grey: 0.3 × 127 + 0.6 × 177 + 0.1 × 232 = 167.5 → 167; 0.3 × 227 + 0.6 × 127 + 0.1 × 127 = 157.
    struct Case {
        uint8_t isColor;
        uint32_t top, bottom;
    } cases[] = {{1, 0x7FB1E8, 0xE37F7F}, {0, 0xA7A7A7, 0x9D9D9D}};
    for (const Case& c : cases) {
        bool drawn = false;
        const std::vector<uint32_t> page = OnScreen({100, 100}, [&](CWatermarkPainter& p) {
            setUp(p, c.isColor);
            drawn = p.DrawDragImage();
        });
        ASSERT_TRUE(drawn);
        auto at = [&page](int x, int y) { return page[size_t(y) * 100 + size_t(x)]; };
        for (int x = 46; x <= 53; ++x) {
            for (int y = 46; y <= 48; ++y)
                EXPECT_EQ(at(x, y), c.top) << x << "," << y << " colour " << int(c.isColor);
            for (int y = 51; y <= 53; ++y)
                EXPECT_EQ(at(x, y), c.bottom) << x << "," << y << " colour " << int(c.isColor);
        }
        for (auto [x, y] : {std::pair{43, 50}, {56, 50}, {50, 43}, {50, 56}, {0, 0}, {99, 99}})
            EXPECT_EQ(at(x, y), 0xFFFFFFu) << x << "," << y;
    }
    // At a zoom of 1 there is no drag image.
    bool drawn = true;
    const std::vector<uint32_t> none = OnScreen({100, 100}, [&](CWatermarkPainter& p) {
        setUp(p, 1);
        p.zoom = 1.0f;
        drawn = p.DrawDragImage();
    });
    EXPECT_FALSE(drawn);
    EXPECT_EQ(std::count(none.begin(), none.end(), 0xFFFFFFu), 100 * 100);
}

// A transparent watermark fills with the hatched brush of pattern 1, a checkerboard: on the PostScript back-end the
// pattern of rows AA 55 in the draw colour, which Ghostscript shows as every other pixel at 72 dots per inch (one
// pattern bit a point); on the screen, whose back-end fills hatches solid, as the plain colour.
TEST_F(WatermarkPainterTest, TransparentTextIsHatched)
{
    auto setUp = [](CWatermarkPainter& p) {
        SetText(&p.record, u"H");
        SetFont(&p.record, 200, 700);
        p.record.color = RGB(0, 0, 255);
        p.record.density = 100;
        p.record.position = kWmCenter;
        p.isTransparent = 1;
    };
    devmode_.dmPrintQuality = 96;
    const std::string ps = OnPostScript({400, 400}, [&](CWatermarkPainter& p) {
        setUp(p);
        EXPECT_TRUE(p.DrawText());
    });
    EXPECT_EQ(Count(ps, "{< AA 55 AA 55 AA 55 AA 55 >} imagemask"), 1u);
    EXPECT_EQ(Count(ps, "0 255 div 0 255 div 255 255 div specialpattern setcolor"), 1u);
    EXPECT_EQ(Count(ps, "[/DeviceRGB] setcolorspace"), 0u);
    EXPECT_EQ(Count(ps, "fill\r\n"), 1u);

    if (std::system("gs --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Ghostscript";
    // The page: 400 × 400 painter units at 96 per inch are 300 × 300 points; device units at 96 dpi are 3/4 of a
    // point, y downwards from the top.
    const std::string file = qvp::MapPath(u"C:\\hatch.ps"), shown = qvp::MapPath(u"C:\\hatch.ppm");
    std::ofstream(file, std::ios::binary)
        << "%!PS\n<< /PageSize [300 300] >> setpagedevice\n0 300 translate 0.75 -0.75 scale\n"
        << ps << "showpage\n";
    const std::string command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r72 -sOutputFile='" + shown +
                                "' '" + file + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // A binary PPM: "P6", width, height, 255 (Ghostscript puts a comment line after "P6"), then the RGB rows.
    std::ifstream in(shown, std::ios::binary);
    std::string magic, line;
    int width = 0, height = 0, top = 0;
    std::getline(in, magic);
    while (in.peek() == '#') std::getline(in, line);
    in >> width >> height >> top;
    in.get();
    ASSERT_EQ(magic, "P6");
    ASSERT_EQ(width, 300);
    ASSERT_EQ(height, 300);
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    ASSERT_TRUE(in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size())));
    // Row 0 of the pattern's cell (AA, bits 1 0 1 0 …) lies on the page's bottom line of points: a pixel is painted
    // where its column and its line counted from the bottom (299 - y) have an even sum, so where x + y is odd.
    int painted = 0, offPattern = 0, otherColour = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
            ++painted;
            if ((x + y) % 2 == 0) ++offPattern;
            if (p[0] != 0 || p[1] != 0 || p[2] != 255) ++otherColour;
        }
    EXPECT_GT(painted, 500);
    EXPECT_EQ(offPattern, 0);
    EXPECT_EQ(otherColour, 0);

    // On the screen the same item is solid: blue pixels side by side, which the checkerboard never has.
    const std::vector<uint32_t> screen = OnScreen({400, 400}, [&](CWatermarkPainter& p) {
        setUp(p);
        EXPECT_TRUE(p.DrawText());
    });
    size_t pairs = 0;
    for (size_t i = 0; i + 1 < screen.size(); ++i) pairs += screen[i] == 0x0000FF && screen[i + 1] == 0x0000FF;
    EXPECT_GT(pairs, 1000u);
}

}  // namespace
}  // namespace Qvui
