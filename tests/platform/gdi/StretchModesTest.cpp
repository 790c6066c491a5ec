// StretchBlt and StretchDIBits under SetStretchBltMode: HALFTONE averages what a target pixel covers,
// COLORONCOLOR takes the nearest source pixel, BLACKONWHITE and WHITEONBLACK AND and OR the pixels dropped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "qvplatform/Platform.h"
#include "qvplatform/WindowPicture.h"
#include "support/DrawingLeakTest.h"
#include "windows.h"

namespace qvtest::stretch_modes {
namespace {

// A memory context over a 32-bit bitmap of its own, with the pixels given (rows top first).
class Picture {
public:
    Picture(int width, int height, const std::vector<COLORREF>& pixels = {})
    {
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateBitmap(width, height, 1, 32, nullptr);
        old_ = SelectObject(dc_, bitmap_);
        for (size_t i = 0; i < pixels.size(); ++i)
            SetPixel(dc_, int(i % size_t(width)), int(i / size_t(width)), pixels[i]);
    }
    ~Picture()
    {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    HDC Dc() const { return dc_; }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

// Whether each channel of a colour is within `tolerance` of the expected one.
::testing::AssertionResult Near(COLORREF actual, COLORREF expected, int tolerance)
{
    for (int shift = 0; shift <= 16; shift += 8)
        if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not 0x" << expected;
    return ::testing::AssertionSuccess();
}

constexpr COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255), kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255);

class StretchModesTest : public DrawingLeakTest {};

TEST_F(StretchModesTest, EachModeMakesTheTargetPixelsItsOwnWay)
{
    struct Case {
        const char* what;
        int mode;
        int sw, sh;
        std::vector<COLORREF> source;
        int dw, dh;  // negative: mirrored
        std::vector<COLORREF> expected;
        int tolerance;
    };
    const Case cases[] = {
        {"halftone averages two", HALFTONE, 2, 1, {kBlack, kWhite}, 1, 1, {RGB(127, 127, 127)}, 1},
        {"halftone averages a third",
         HALFTONE,
         3,
         3,
         {kRed, kGreen, kBlue, kRed, kGreen, kBlue, kRed, kGreen, kBlue},
         1,
         1,
         {RGB(85, 85, 85)},
         1},
        {"halftone averages the block each covers",
         HALFTONE,
         4,
         2,
         {kWhite, kBlack, kRed, kRed, kBlack, kWhite, kRed, kBlue},
         2,
         1,
         {RGB(127, 127, 127), RGB(191, 0, 64)},
         1},
        {"halftone enlarged keeps a lone colour", HALFTONE, 1, 1, {kRed}, 3, 2, std::vector<COLORREF>(6, kRed), 0},
        {"black on white keeps black", BLACKONWHITE, 2, 1, {kBlack, kWhite}, 1, 1, {kBlack}, 0},
        {"white on black keeps white", WHITEONBLACK, 2, 1, {kBlack, kWhite}, 1, 1, {kWhite}, 0},
        {"black on white ands the colours bit by bit",
         BLACKONWHITE,
         2,
         1,
         {RGB(0xF0, 0x0F, 0xFF), RGB(0x3C, 0xFF, 0x00)},
         1,
         1,
         {RGB(0x30, 0x0F, 0x00)},
         0},
        {"white on black ors them",
         WHITEONBLACK,
         2,
         1,
         {RGB(0xF0, 0x0F, 0x00), RGB(0x0C, 0x10, 0x01)},
         1,
         1,
         {RGB(0xFC, 0x1F, 0x01)},
         0},
        {"black on white enlarged repeats", BLACKONWHITE, 2, 1, {kRed, kBlue}, 4, 1, {kRed, kRed, kBlue, kBlue}, 0},
        {"halftone mirrored", HALFTONE, 4, 1, {kWhite, kWhite, kBlack, kRed}, -2, 1, {RGB(127, 0, 0), kWhite}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture source(c.sw, c.sh, c.source);
        const int w = std::abs(c.dw), h = std::abs(c.dh);
        Picture target(w, h);
        EXPECT_EQ(SetStretchBltMode(target.Dc(), c.mode), BLACKONWHITE);
        const int x = c.dw < 0 ? w : 0, y = c.dh < 0 ? h : 0;
        ASSERT_TRUE(StretchBlt(target.Dc(), x, y, c.dw, c.dh, source.Dc(), 0, 0, c.sw, c.sh, SRCCOPY));
        for (int i = 0; i < w * h; ++i)
            EXPECT_TRUE(Near(GetPixel(target.Dc(), i % w, i / w), c.expected[size_t(i)], c.tolerance))
                << "pixel " << i;
    }
}

TEST_F(StretchModesTest, TheNearestPixelIsWholeAndDeleteScansIsTheSameMode)
{
    EXPECT_EQ(STRETCH_DELETESCANS, COLORONCOLOR);
    Picture source(2, 1, {kBlack, kWhite});
    Picture target(1, 1);
    SetStretchBltMode(target.Dc(), COLORONCOLOR);
    ASSERT_TRUE(StretchBlt(target.Dc(), 0, 0, 1, 1, source.Dc(), 0, 0, 2, 1, SRCCOPY));
    const COLORREF p = GetPixel(target.Dc(), 0, 0);
    EXPECT_TRUE(p == kBlack || p == kWhite) << std::hex << p;
    // A third of a picture: each target pixel is one of the three source pixels it covers.
    Picture wide(6, 1, {kRed, kGreen, kBlue, kBlue, kRed, kGreen});
    Picture third(2, 1);
    SetStretchBltMode(third.Dc(), STRETCH_DELETESCANS);
    ASSERT_TRUE(StretchBlt(third.Dc(), 0, 0, 2, 1, wide.Dc(), 0, 0, 6, 1, SRCCOPY));
    EXPECT_EQ(GetPixel(third.Dc(), 0, 0), kGreen);
    EXPECT_EQ(GetPixel(third.Dc(), 1, 0), kRed);
}

TEST_F(StretchModesTest, StretchDibitsHonoursTheModeToo)
{
    // A 2 x 1 24-bit DIB, black then white; its row padded to 8 bytes.
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    const BYTE bits[8] = {0, 0, 0, 255, 255, 255, 0, 0};
    Picture target(1, 1);
    for (auto [mode, expected] : {std::pair{HALFTONE, RGB(127, 127, 127)}, std::pair{BLACKONWHITE, kBlack},
                                  std::pair{WHITEONBLACK, kWhite}}) {
        SetStretchBltMode(target.Dc(), mode);
        ASSERT_EQ(StretchDIBits(target.Dc(), 0, 0, 1, 1, 0, 0, 2, 1, bits, &info, DIB_RGB_COLORS, SRCCOPY), 1);
        EXPECT_TRUE(Near(GetPixel(target.Dc(), 0, 0), expected, 1)) << mode;
    }
}

TEST_F(StretchModesTest, FarReachingRectanglesCostOnlyThePixelsThatExist)
{
    // A source rectangle far past its bitmap: only the 4 x 4 pixels it has are averaged, into the one target
    // pixel whose share holds them; the other target pixels are left alone.
    std::vector<COLORREF> sixteen(16, kWhite);
    sixteen[0] = kBlack;
    Picture source(4, 4, sixteen);
    Picture target(2, 2, std::vector<COLORREF>(4, kRed));
    SetStretchBltMode(target.Dc(), HALFTONE);
    ASSERT_TRUE(StretchBlt(target.Dc(), 0, 0, 2, 2, source.Dc(), 0, 0, 1 << 28, 1 << 28, SRCCOPY));
    EXPECT_TRUE(Near(GetPixel(target.Dc(), 0, 0), RGB(239, 239, 239), 1));
    EXPECT_EQ(GetPixel(target.Dc(), 1, 1), kRed);
    // A target rectangle far past the bitmap: only the bitmap's pixels are made.
    Picture one(1, 1, {kBlue});
    ASSERT_TRUE(StretchBlt(target.Dc(), 0, 0, 1 << 28, 1 << 28, one.Dc(), 0, 0, 1, 1, SRCCOPY));
    EXPECT_EQ(GetPixel(target.Dc(), 1, 1), kBlue);
}

}  // namespace
}  // namespace qvtest::stretch_modes
