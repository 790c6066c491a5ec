// GDI's paths on memory contexts as the drawing layer captures them: shapes, lines, Béziers and text recorded
// between BeginPath and EndPath and read back with GetPath, world transforms combined and applied, and paths
// drawn with the DC brush.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "qvplatform/WindowPicture.h"
#include "support/DialogText.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace qvtest {
namespace {

struct CapturedPath {
    std::vector<POINT> points;
    std::vector<BYTE> types;
};

CapturedPath ReadPath(HDC dc)
{
    CapturedPath p;
    const int n = GetPath(dc, nullptr, nullptr, 0);
    if (n <= 0) return p;
    p.points.resize(size_t(n));
    p.types.resize(size_t(n));
    EXPECT_EQ(GetPath(dc, p.points.data(), p.types.data(), n), n);
    return p;
}

// A 100 × 100 memory context on a 32-bit bitmap, white.
class PathCaptureTest : public RootedTest {
protected:
    void SetUp() override
    {
        PinScreenFonts({"DejaVuSans.ttf"});
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        bitmap_ = CreateCompatibleBitmap(screen, 100, 100);
        ReleaseDC(nullptr, screen);
        ASSERT_NE(dc_, nullptr);
        ASSERT_NE(bitmap_, nullptr);
        old_ = SelectObject(dc_, bitmap_);
        RECT all{0, 0, 100, 100};
        FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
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
};

TEST_F(PathCaptureTest, ShapesGiveTheirFiguresWithPointTypes)
{
    ASSERT_TRUE(BeginPath(dc_));
    ASSERT_TRUE(Rectangle(dc_, 10, 20, 50, 60));
    ASSERT_TRUE(EndPath(dc_));
    CapturedPath rect = ReadPath(dc_);
    // GDI's rectangle runs inside its right and bottom edges.
    const std::vector<std::pair<LONG, LONG>> corners = {{10, 20}, {49, 20}, {49, 59}, {10, 59}};
    ASSERT_EQ(rect.points.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rect.points[i].x, corners[i].first) << i;
        EXPECT_EQ(rect.points[i].y, corners[i].second) << i;
    }
    EXPECT_EQ(rect.types, (std::vector<BYTE>{PT_MOVETO, PT_LINETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE}));

    ASSERT_TRUE(BeginPath(dc_));
    ASSERT_TRUE(Ellipse(dc_, 0, 0, 41, 21));
    ASSERT_TRUE(EndPath(dc_));
    CapturedPath ellipse = ReadPath(dc_);
    ASSERT_EQ(ellipse.points.size(), 13u);
    EXPECT_EQ(ellipse.types[0], PT_MOVETO);
    for (size_t i = 1; i < 12; ++i) EXPECT_EQ(ellipse.types[i], PT_BEZIERTO) << i;
    EXPECT_EQ(ellipse.types[12], PT_BEZIERTO | PT_CLOSEFIGURE);
    // It starts at the right end of the horizontal axis and ends there.
    EXPECT_EQ(ellipse.points[0].x, 40);
    EXPECT_EQ(ellipse.points[0].y, 10);
    EXPECT_EQ(ellipse.points[12].x, 40);
    EXPECT_EQ(ellipse.points[12].y, 10);
}

TEST_F(PathCaptureTest, LinesBeziersAndClosedFigures)
{
    ASSERT_TRUE(BeginPath(dc_));
    MoveToEx(dc_, 1, 2, nullptr);
    LineTo(dc_, 3, 4);
    const POINT curve[3] = {{5, 6}, {7, 8}, {9, 10}};
    ASSERT_TRUE(PolyBezierTo(dc_, curve, 3));
    ASSERT_TRUE(CloseFigure(dc_));
    MoveToEx(dc_, 50, 50, nullptr);  // a lone move-to is no figure
    ASSERT_TRUE(EndPath(dc_));
    CapturedPath p = ReadPath(dc_);
    EXPECT_EQ(p.types,
              (std::vector<BYTE>{PT_MOVETO, PT_LINETO, PT_BEZIERTO, PT_BEZIERTO, PT_BEZIERTO | PT_CLOSEFIGURE}));
    ASSERT_EQ(p.points.size(), 5u);
    EXPECT_EQ(p.points[4].x, 9);
    EXPECT_EQ(p.points[4].y, 10);

    // Two of a Bézier's three points, or a buffer too small, are refused.
    EXPECT_FALSE(PolyBezierTo(dc_, curve, 2));
    POINT few[2];
    BYTE kinds[2];
    SetLastError(0);
    EXPECT_EQ(GetPath(dc_, few, kinds, 2), -1);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // While a path is open there is no path to read.
    ASSERT_TRUE(BeginPath(dc_));
    EXPECT_EQ(GetPath(dc_, nullptr, nullptr, 0), -1);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CAN_NOT_COMPLETE));
    AbortPath(dc_);
}

TEST_F(PathCaptureTest, TextAddsGlyphOutlinesAndPaintsNothing)
{
    HFONT font = TestFont(-40);
    HGDIOBJ old = SelectObject(dc_, font);
    SetBkMode(dc_, TRANSPARENT);
    SIZE extent{};
    ASSERT_TRUE(GetTextExtentPoint32W(dc_, u"HO", 2, &extent));
    ASSERT_TRUE(BeginPath(dc_));
    ASSERT_TRUE(TextOutW(dc_, 10, 5, u"HO", 2));
    ASSERT_TRUE(EndPath(dc_));
    CapturedPath text = ReadPath(dc_);
    // "H" is one closed outline of lines, "O" two closed outlines of curves.
    ASSERT_FALSE(text.points.empty());
    EXPECT_EQ(std::count(text.types.begin(), text.types.end(), PT_MOVETO), 3);
    EXPECT_GT(std::count(text.types.begin(), text.types.end(), PT_BEZIERTO), 0);
    EXPECT_EQ(std::count_if(text.types.begin(), text.types.end(), [](BYTE t) { return (t & PT_CLOSEFIGURE) != 0; }),
              3);
    for (const POINT& p : text.points) {
        EXPECT_GE(p.x, 10);
        EXPECT_LE(p.x, 10 + extent.cx);
        EXPECT_GE(p.y, 5);
        EXPECT_LE(p.y, 5 + extent.cy);
    }
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 60; ++y) ASSERT_EQ(GetPixel(dc_, x, y), RGB(255, 255, 255)) << x << "," << y;

    // DrawTextW's lines, centred in their rectangle, join the path the same way.
    ASSERT_TRUE(BeginPath(dc_));
    RECT box{0, 0, 100, 50};
    EXPECT_GT(DrawTextW(dc_, u"HO", 2, &box, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX), 0);
    ASSERT_TRUE(EndPath(dc_));
    CapturedPath drawn = ReadPath(dc_);
    ASSERT_EQ(drawn.points.size(), text.points.size());
    const LONG shift = drawn.points[0].x - text.points[0].x;
    EXPECT_EQ(shift, (100 - extent.cx) / 2 - 10);
    SelectObject(dc_, old);
    DeleteObject(font);
}

TEST_F(PathCaptureTest, CombinedTransformsMapPointsInOrder)
{
    const XFORM scale{2, 0, 0, 2, 0, 0}, move{1, 0, 0, 1, 10, 0};
    XFORM both{};
    ASSERT_TRUE(CombineTransform(&both, &scale, &move));
    ASSERT_EQ(SetGraphicsMode(dc_, GM_ADVANCED), GM_COMPATIBLE);
    ASSERT_TRUE(SetWorldTransform(dc_, &both));
    POINT p{1, 1};
    ASSERT_TRUE(LPtoDP(dc_, &p, 1));
    EXPECT_EQ(p.x, 12);
    EXPECT_EQ(p.y, 2);
    // The operands may be the result.
    XFORM inPlace = scale;
    ASSERT_TRUE(CombineTransform(&inPlace, &inPlace, &move));
    EXPECT_EQ(inPlace.eDx, 10.0f);
    EXPECT_EQ(inPlace.eM11, 2.0f);
    EXPECT_FALSE(CombineTransform(nullptr, &scale, &move));
    const XFORM huge{3e38f, 0, 0, 3e38f, 0, 0};
    EXPECT_FALSE(CombineTransform(&both, &huge, &huge));
}

TEST_F(PathCaptureTest, TheDcBrushFillsAPath)
{
    const size_t drawing = qvp::LiveDrawingObjects();
    HGDIOBJ old = SelectObject(dc_, GetStockObject(DC_BRUSH));
    SetDCBrushColor(dc_, RGB(0, 0, 255));
    ASSERT_TRUE(BeginPath(dc_));
    MoveToEx(dc_, 10, 10, nullptr);
    LineTo(dc_, 60, 10);
    LineTo(dc_, 10, 60);
    CloseFigure(dc_);
    ASSERT_TRUE(EndPath(dc_));
    ASSERT_TRUE(FillPath(dc_));
    SelectObject(dc_, old);
    EXPECT_EQ(GetPixel(dc_, 20, 20), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc_, 55, 55), RGB(255, 255, 255));
    // Filling takes the path away.
    EXPECT_EQ(GetPath(dc_, nullptr, nullptr, 0), -1);
    EXPECT_EQ(qvp::LiveDrawingObjects(), drawing);
}

}  // namespace
}  // namespace qvtest
