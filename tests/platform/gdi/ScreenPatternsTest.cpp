// Pattern brushes on screen and memory contexts: a copy of a bitmap or DIB tiled from the brush origin in every
// fill and every raster operation with a pattern.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qvplatform/Platform.h"
#include "qvplatform/WindowPicture.h"
#include "support/DrawingLeakTest.h"
#include "windows.h"

namespace qvtest::screen_patterns {
namespace {

constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0);
constexpr COLORREF kYellow = RGB(255, 255, 0), kGrey = RGB(128, 128, 128);

// The 4 x 4 pattern: red where (x + 2y) mod 3 is 0, blue elsewhere; no symmetry hides a turned or moved tile.
COLORREF PatternAt(int x, int y) { return (x + 2 * y) % 3 == 0 ? kRed : kBlue; }

int Mod(int a, int m) { return ((a % m) + m) % m; }

void Fill(HDC dc, RECT area, HBRUSH brush) { ASSERT_TRUE(FillRect(dc, &area, brush)); }

HBITMAP MakePattern()
{
    uint32_t bits[16];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const COLORREF c = PatternAt(x, y);
            bits[y * 4 + x] = (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
        }
    return CreateBitmap(4, 4, 1, 32, bits);
}

class ScreenPatternsTest : public DrawingLeakTest {
protected:
    void SetUp() override
    {
        dc_ = CreateCompatibleDC(nullptr);
        canvas_ = CreateBitmap(12, 10, 1, 32, nullptr);
        old_ = SelectObject(dc_, canvas_);
    }
    void TearDown() override
    {
        SelectObject(dc_, old_);
        DeleteObject(canvas_);
        DeleteDC(dc_);
    }
    // Every pixel of the canvas against the pattern's pixel at its place from the origin.
    void ExpectTiled(POINT origin, const RECT& area, COLORREF outside)
    {
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x) {
                const bool in = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
                ASSERT_EQ(GetPixel(dc_, x, y), in ? PatternAt(Mod(x - origin.x, 4), Mod(y - origin.y, 4)) : outside)
                    << "(" << x << ", " << y << ") origin (" << origin.x << ", " << origin.y << ")";
            }
    }
    HDC dc_ = nullptr;
    HBITMAP canvas_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

TEST_F(ScreenPatternsTest, APatternTilesFromTheBrushOriginAndOutlivesItsBitmap)
{
    HBITMAP pattern = MakePattern();
    HBRUSH brush = CreatePatternBrush(pattern);
    ASSERT_NE(brush, nullptr);
    // The brush keeps a copy: the bitmap may go, and drawing into it later changes nothing.
    ASSERT_TRUE(DeleteObject(pattern));
    const RECT all{0, 0, 12, 10};
    for (POINT origin : {POINT{0, 0}, POINT{1, 1}, POINT{3, 2}, POINT{-1, 6}}) {
        POINT before{};
        ASSERT_TRUE(SetBrushOrgEx(dc_, origin.x, origin.y, &before));
        ASSERT_TRUE(FillRect(dc_, &all, brush));
        ExpectTiled(origin, all, 0);
    }
    // The origin is in device pixels: a moved viewport moves what is filled, not the tiles.
    SetBrushOrgEx(dc_, 1, 1, nullptr);
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetViewportOrgEx(dc_, 2, 3, nullptr);
    const RECT part{0, 0, 6, 4};
    FillRect(dc_, &part, brush);
    SetViewportOrgEx(dc_, 0, 0, nullptr);
    ExpectTiled({1, 1}, {2, 3, 8, 7}, 0);

    LOGBRUSH lb{};
    ASSERT_EQ(GetObjectW(brush, sizeof lb, &lb), int(sizeof lb));
    EXPECT_EQ(lb.lbStyle, UINT(BS_PATTERN));
    EXPECT_EQ(lb.lbHatch, ULONG_PTR(pattern));
    EXPECT_EQ(GetObjectType(brush), DWORD(OBJ_BRUSH));
    DeleteObject(brush);
}

TEST_F(ScreenPatternsTest, EveryFillAndRasterOperationWithAPatternTilesIt)
{
    HBITMAP pattern = MakePattern();
    LOGBRUSH lb{BS_PATTERN, 0, ULONG_PTR(pattern)};
    HBRUSH brush = CreateBrushIndirect(&lb);
    ASSERT_NE(brush, nullptr);
    DeleteObject(pattern);
    SetBrushOrgEx(dc_, 2, 1, nullptr);
    HGDIOBJ oldBrush = SelectObject(dc_, brush);
    HGDIOBJ oldPen = SelectObject(dc_, GetStockObject(NULL_PEN));

    // PatBlt, a shape's inside and FillRgn.
    ASSERT_TRUE(PatBlt(dc_, 0, 0, 12, 10, PATCOPY));
    ExpectTiled({2, 1}, {0, 0, 12, 10}, 0);
    Fill(dc_, {0, 0, 12, 10}, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ASSERT_TRUE(Rectangle(dc_, 1, 2, 9, 8));  // the null pen leaves the inside up to the right and bottom edges
    ExpectTiled({2, 1}, {1, 2, 8, 7}, RGB(255, 255, 255));
    Fill(dc_, {0, 0, 12, 10}, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    HRGN region = CreateRectRgn(3, 0, 12, 5);
    ASSERT_TRUE(FillRgn(dc_, region, brush));
    DeleteObject(region);
    ExpectTiled({2, 1}, {3, 0, 12, 5}, 0);

    // A raster operation combining pattern and target: PATINVERT is pattern XOR target.
    Fill(dc_, {0, 0, 12, 10}, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ASSERT_TRUE(PatBlt(dc_, 0, 0, 12, 10, PATINVERT));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(GetPixel(dc_, x, y), PatternAt(Mod(x - 2, 4), Mod(y - 1, 4)) ^ RGB(255, 255, 255));

    // A blit that uses pattern and source (MERGECOPY: source AND pattern) from another context, stretched.
    HDC other = CreateCompatibleDC(dc_);
    HBITMAP source = CreateBitmap(6, 5, 1, 32, nullptr);
    HGDIOBJ oldSource = SelectObject(other, source);
    Fill(other, {0, 0, 6, 5}, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ASSERT_TRUE(StretchBlt(dc_, 0, 0, 12, 10, other, 0, 0, 6, 5, MERGECOPY));
    ExpectTiled({2, 1}, {0, 0, 12, 10}, 0);
    SelectObject(other, oldSource);
    DeleteObject(source);
    DeleteDC(other);

    SelectObject(dc_, oldPen);
    SelectObject(dc_, oldBrush);
    DeleteObject(brush);
}

TEST_F(ScreenPatternsTest, AMonochromePatternTakesTheContextsTextAndBackgroundColours)
{
    // 1 bits (white) in the first column and the first row only; rows are word-aligned.
    const BYTE bits[8 * 2] = {0xFF, 0, 0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0};
    HBITMAP pattern = CreateBitmap(8, 8, 1, 1, bits);
    HBRUSH brush = CreatePatternBrush(pattern);
    DeleteObject(pattern);
    ASSERT_NE(brush, nullptr);
    for (auto [text, back] : {std::pair{kRed, kGreen}, std::pair{kYellow, kGrey}}) {
        SetTextColor(dc_, text);
        SetBkColor(dc_, back);
        Fill(dc_, {0, 0, 12, 10}, brush);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x)
                ASSERT_EQ(GetPixel(dc_, x, y), x % 8 == 0 || y % 8 == 0 ? back : text) << x << ", " << y;
    }
    DeleteObject(brush);
}

TEST_F(ScreenPatternsTest, ADibPatternTakesItsOwnColourTableAndRowOrder)
{
    // A packed 8-bit DIB of 2 x 2, bottom-up: its first row in memory is the bottom one. Its colour table follows
    // the header whatever the header's size: a version 5 header's 124 bytes, zeros after the first 40, would read as
    // a table of black if the table were taken from right after the first 40.
    HBRUSH brush = nullptr;
    for (DWORD headerSize : {DWORD(sizeof(BITMAPINFOHEADER)), DWORD(124)}) {
        SCOPED_TRACE(headerSize);
        const BITMAPINFOHEADER header{headerSize, 2, 2, 1, 8, BI_RGB, 0, 0, 0, 3, 0};
        const RGBQUAD table[3] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}};
        const BYTE rows[2][4] = {{0, 1, 0, 0}, {2, 2, 0, 0}};
        std::vector<BYTE> dib(headerSize + sizeof table + sizeof rows, 0);
        std::memcpy(dib.data(), &header, sizeof header);
        std::memcpy(dib.data() + headerSize, table, sizeof table);
        std::memcpy(dib.data() + headerSize + sizeof table, rows, sizeof rows);
        if (brush) DeleteObject(brush);
        brush = CreateDIBPatternBrushPt(dib.data(), DIB_RGB_COLORS);
        ASSERT_NE(brush, nullptr);
        SetTextColor(dc_, kYellow);  // a DIB's colours are its own, whatever its depth
        Fill(dc_, {0, 0, 12, 10}, brush);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x) {
                const COLORREF expected = y % 2 == 0 ? kBlue : (x % 2 == 0 ? kRed : kGreen);
                ASSERT_EQ(GetPixel(dc_, x, y), expected) << x << ", " << y;
            }
    }
    LOGBRUSH lb{};
    GetObjectW(brush, sizeof lb, &lb);
    EXPECT_EQ(lb.lbStyle, UINT(BS_DIBPATTERN));
    DeleteObject(brush);
}

TEST_F(ScreenPatternsTest, APatternOnAWindowTilesFromItsClientOrigin)
{
    HWND top =
        CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr, nullptr, nullptr);
    HWND child =
        CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, 5, 3, 20, 12, top, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    HBITMAP pattern = MakePattern();
    HBRUSH brush = CreatePatternBrush(pattern);
    DeleteObject(pattern);
    HDC dc = GetDC(child);
    SetBrushOrgEx(dc, 1, 0, nullptr);
    Fill(dc, {0, 0, 20, 12}, brush);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(GetPixel(dc, x, y), PatternAt(Mod(x - 1, 4), y % 4)) << x << ", " << y;
    ReleaseDC(child, dc);
    DeleteObject(brush);
    DestroyWindow(top);
}

TEST_F(ScreenPatternsTest, WhatIsNoPatternIsRefusedUnread)
{
    HBITMAP tooWide = CreateBitmap(4097, 1, 1, 32, nullptr);
    HBITMAP tooHigh = CreateBitmap(1, 4097, 1, 1, nullptr);
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    BITMAPINFOHEADER large{sizeof(BITMAPINFOHEADER), 5000, 1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};  // no bits follow
    struct {
        BITMAPINFOHEADER header = {sizeof(BITMAPINFOHEADER), 1, 1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        DWORD bits = 0;
    } fine;
    const HGDIOBJ notBitmaps[] = {nullptr, pen,    GetStockObject(WHITE_BRUSH), reinterpret_cast<HGDIOBJ>(0x12345678),
                                  tooWide, tooHigh};
    for (HGDIOBJ h : notBitmaps) {
        SetLastError(0);
        EXPECT_EQ(CreatePatternBrush(static_cast<HBITMAP>(h)), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
        LOGBRUSH lb{BS_PATTERN, 0, ULONG_PTR(h)};
        EXPECT_EQ(CreateBrushIndirect(&lb), nullptr);
    }
    // A header said to be longer than any there is: what would follow it is never read.
    BITMAPINFOHEADER longHeader{200, 1, 1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    for (const BITMAPINFOHEADER* h : {&large, &longHeader}) {
        SetLastError(0);
        EXPECT_EQ(CreateDIBPatternBrushPt(h, DIB_RGB_COLORS), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
    EXPECT_EQ(CreateDIBPatternBrushPt(nullptr, DIB_RGB_COLORS), nullptr);
    EXPECT_EQ(CreateDIBPatternBrushPt(&fine, DIB_PAL_COLORS), nullptr);
    HBRUSH made = CreateDIBPatternBrushPt(&fine, DIB_RGB_COLORS);
    EXPECT_NE(made, nullptr);
    DeleteObject(made);
    DeleteObject(tooWide);
    DeleteObject(tooHigh);
    DeleteObject(pen);
}

}  // namespace
}  // namespace qvtest::screen_patterns
