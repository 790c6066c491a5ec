// The screen back-end: paths and images played back through GDI on a memory context, read back as pixels.
#include <gtest/gtest.h>

#include "qvplatform/WindowPicture.h"
#include "support/TempRoot.h"
#include "ui/drawing/DC.h"
#include "ui/drawing/GDIObject.h"
#include "ui/drawing/Graphics.h"
#include "ui/drawing/Path.h"
#include "ui/drawing/XDriverDisp.h"
#include "windows.h"

namespace Qvui {
namespace {

// A white 60 × 60 picture in a memory context.
class XDriverDispTest : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        // The bitmap is made compatible with the screen because a new memory context holds a
        // one-pixel monochrome bitmap; one compatible with dc_ would be monochrome too and lose
        // the colours the tests read back.
        bitmap_ = CreateCompatibleBitmap(screen, 60, 60);
        ReleaseDC(nullptr, screen);
        ASSERT_NE(bitmap_, nullptr);
        // The context's first bitmap is kept so that TearDown can select it back before deleting
        // bitmap_: GDI does not delete a bitmap that is still selected.
        old_ = SelectObject(dc_, bitmap_);
        RECT all{0, 0, 60, 60};
        // The tests read white as "not drawn", so the new bitmap is painted first. FillRect leaves
        // out the right and bottom edges, so 60 covers pixels 0 to 59.
        FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        context_.hdc = dc_;
    }
    void TearDown() override
    {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    DrawContext context_;
    ReservedBlock reserved_;
    CXDriverDisp driver_;
};

TEST_F(XDriverDispTest, AFilledTriangle)
{
    const PathPointList triangle{{10, 10, PT_MOVETO}, {50, 10, PT_LINETO}, {10, 50, PT_LINETO | PT_CLOSEFIGURE}};
    // A hatched brush fills solid.
    const BrushInfo green{1, RGB(0, 160, 0), 1};
    ASSERT_TRUE(driver_.FillPath(&context_, &reserved_, &triangle, &green));
    // The slanted edge is x + y = 60 and the points inside have smaller sums: (12, 40) gives 52.
    for (const POINT inside : {POINT{15, 15}, POINT{12, 40}, POINT{40, 12}, POINT{20, 21}})
        EXPECT_EQ(GetPixel(dc_, inside.x, inside.y), RGB(0, 160, 0)) << inside.x << "," << inside.y;
    // (31, 31) sums to 62, just past the slanted edge; a fill of the bounding box would colour it.
    for (const POINT outside : {POINT{5, 5}, POINT{40, 40}, POINT{55, 20}, POINT{31, 31}})
        EXPECT_EQ(GetPixel(dc_, outside.x, outside.y), RGB(255, 255, 255)) << outside.x << "," << outside.y;
    // The context's own brush is back, and no path is left.
    EXPECT_NE(GetCurrentObject(dc_, OBJ_BRUSH), GetStockObject(DC_BRUSH));
    // GetPath gives -1 when the context has no closed path to read.
    EXPECT_EQ(GetPath(dc_, nullptr, nullptr, 0), -1);
}

TEST_F(XDriverDispTest, ALargePathIsPlayedBackWhole)
{
    // The square (10, 10)-(50, 50) traced in 100,000 steps: recorded point by point into GDI's path, which must
    // not copy itself at every step.
    PathPointList square;
    const int steps = 25000;
    for (int i = 0; i < 4 * steps; ++i) {
        const int side = i / steps, k = i % steps;
        // Runs from 10 to 49: the last k, 24,999, gives 10 + 39. The corner at 50 comes from the
        // next side's first point.
        const int along = 10 + int(int64_t(k) * 40 / steps);
        // The last two sides run backwards, as 60 - along falls from 50 to 11.
        const POINT p = side == 0   ? POINT{along, 10}
                        : side == 1 ? POINT{50, along}
                        : side == 2 ? POINT{60 - along, 50}
                                    : POINT{10, 60 - along};
        square.push_back({p.x, p.y, uint8_t(i == 0 ? PT_MOVETO : PT_LINETO)});
    }
    // The last point is (10, 11), so the close flag supplies the step back to (10, 10).
    square.back().type |= PT_CLOSEFIGURE;
    const BrushInfo black{0, RGB(0, 0, 0), -1};
    ASSERT_TRUE(driver_.FillPath(&context_, &reserved_, &square, &black));
    EXPECT_EQ(GetPixel(dc_, 30, 30), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc_, 55, 30), RGB(255, 255, 255));
}

TEST_F(XDriverDispTest, MissingArgumentsDrawNothing)
{
    const PathPointList triangle{{10, 10, PT_MOVETO}, {50, 10, PT_LINETO}, {10, 50, PT_LINETO | PT_CLOSEFIGURE}};
    const BrushInfo red{0, RGB(255, 0, 0), -1};
    const PenInfo pen{0, 3};
    // Each of these four calls lacks one argument: the brush, the context, the stroke's colour,
    // then the reserved block.
    EXPECT_FALSE(driver_.FillPath(&context_, &reserved_, &triangle, nullptr));
    EXPECT_FALSE(driver_.FillPath(nullptr, &reserved_, &triangle, &red));
    EXPECT_FALSE(driver_.StrokePath(&context_, &reserved_, &triangle, nullptr, &pen));
    EXPECT_FALSE(driver_.StrokeAndFillPath(&context_, nullptr, &triangle, &red, &pen, &red));
    // This pixel lies inside the triangle, so a red fill by a refused call would show here.
    EXPECT_EQ(GetPixel(dc_, 15, 15), RGB(255, 255, 255));
    // A stroke draws the outline only, and its pen goes with it.
    const size_t drawing = qvp::LiveDrawingObjects();
    ASSERT_TRUE(driver_.StrokeAndFillPath(&context_, &reserved_, &triangle, &red, &pen, &red));
    EXPECT_EQ(qvp::LiveDrawingObjects(), drawing);
    EXPECT_EQ(GetPixel(dc_, 20, 20), RGB(255, 0, 0));
    // The fill above left (20, 20) red; without a fresh white ground the stroke could not be shown
    // to leave the inside alone.
    RECT all{0, 0, 60, 60};
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ASSERT_TRUE(driver_.StrokePath(&context_, &reserved_, &triangle, &red, &pen));
    // (30, 10) is on the top edge, while (20, 20) is ten pixels from the nearest edge, out of
    // reach of a pen 3 wide.
    EXPECT_EQ(GetPixel(dc_, 30, 10), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc_, 20, 20), RGB(255, 255, 255));
}

TEST_F(XDriverDispTest, ThroughTheLayerWithAnImage)
{
    CPaintDC dc(dc_, nullptr);
    // The brush and the path below can only be constructed while a CGraphics is open, so it comes
    // first and, as a local, is destroyed after them.
    CGraphics graphics(&dc);
    EXPECT_EQ(graphics.resolutionX, 96);
    ASSERT_TRUE(graphics.TranslateTransform(20, 0));
    CSolidBrush blue(RGB(0, 0, 255));
    CPath circle;
    ASSERT_TRUE(circle.AddEllipse({0, 0, 20, 20}));
    ASSERT_TRUE(graphics.FillPath(&blue, &circle));
    // The translation moves the circle's centre from (10, 10) to (30, 10), so the old centre must
    // stay white.
    EXPECT_EQ(GetPixel(dc_, 30, 10), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc_, 10, 10), RGB(255, 255, 255));
    // A 2 × 1 image stretched over (0, 40)-(20, 50) under the translation: red then green.
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = 2;
    header.biHeight = 1;
    header.biPlanes = 1;
    header.biBitCount = 24;
    // Pixels are stored blue, green, red, so 0, 0, 255 is red. Two pixels take 6 bytes, and the
    // row is padded to 8 because DIB rows end on a four-byte boundary.
    const unsigned char row[8] = {0, 0, 255, 0, 255, 0, 0, 0};
    ASSERT_TRUE(graphics.DrawImage({&header, row}, {0, 40, 20, 50}));
    // The image lands on x 20 to 40 with the colours meeting at 30; both samples keep well away
    // from that seam. At x = 5 there would be red if the translation were ignored.
    EXPECT_EQ(GetPixel(dc_, 22, 45), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc_, 38, 45), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dc_, 5, 45), RGB(255, 255, 255));
}

}  // namespace
}  // namespace Qvui
