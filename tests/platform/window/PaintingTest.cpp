// Painting and drawing on windows: update regions and the paint messages, contexts clipped to what shows,
// GDI on window and memory contexts, and pictures of windows.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "qvplatform/Scoped.h"
#include "qvplatform/WindowPicture.h"
#include "support/Psnr.h"
#include "support/ScreenFont.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0);
uint32_t Px(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// What the painting window was asked and what it fills on WM_PAINT.
struct PaintLog {
    std::vector<UINT> messages;
    std::vector<RECT> painted;  // rcPaint of each WM_PAINT
    COLORREF fill = kBlue;
};
PaintLog g_paint;

LRESULT CALLBACK PaintingProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCPAINT || msg == WM_ERASEBKGND || msg == WM_PAINT) g_paint.messages.push_back(msg);
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        g_paint.painted.push_back(ps.rcPaint);
        RECT all;
        GetClientRect(h, &all);
        HBRUSH brush = CreateSolidBrush(g_paint.fill);
        FillRect(dc, &all, brush);  // clipped to the update region
        DeleteObject(brush);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

class PaintingTest : public RootedTest {
protected:
    void SetUp() override
    {
        InstallTestScreenFont();
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = PaintingProc;
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
            wc.lpszClassName = u"PaintingTest";
            return RegisterClassExW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        g_paint = PaintLog();
        baseline_ = qvp::LiveDrawingObjects();
    }
    void TearDown() override
    {
        for (HWND h : windows_)
            if (IsWindow(h)) DestroyWindow(h);
        // Nothing drawn with is left: pictures, contexts and objects.
        EXPECT_EQ(qvp::LiveDrawingObjects(), baseline_);
    }
    HWND Make(DWORD style, int x, int y, int cx, int cy, HWND parent = nullptr, DWORD exStyle = 0)
    {
        HWND h = CreateWindowExW(exStyle, u"PaintingTest", u"", style | WS_VISIBLE, x, y, cx, cy, parent, nullptr,
                                 nullptr, nullptr);
        EXPECT_NE(h, nullptr);
        if (!parent) windows_.push_back(h);
        return h;
    }
    static qvp::WindowPicture Picture(HWND h)
    {
        qvp::WindowPicture p;
        std::string error;
        EXPECT_TRUE(qvp::PictureOfWindow(h, &p, &error)) << error;
        return p;
    }
    std::vector<HWND> windows_;
    std::size_t baseline_ = 0;
};

TEST_F(PaintingTest, FrameBackgroundAndPaintInOrderAndClippedToTheUpdateRegion)
{
    HWND w = Make(WS_POPUP | WS_BORDER, 10, 10, 60, 40);
    qvp::WindowPicture p = Picture(w);
    ASSERT_EQ(p.width, 60);
    ASSERT_EQ(p.height, 40);
    // WM_PAINT, whose BeginPaint has the frame and then the background drawn before the window's own painting.
    EXPECT_EQ(g_paint.messages, (std::vector<UINT>{WM_PAINT, WM_NCPAINT, WM_ERASEBKGND}));
    EXPECT_EQ(p.At(0, 0), Px(GetSysColor(COLOR_WINDOWFRAME)));
    EXPECT_EQ(p.At(59, 39), Px(GetSysColor(COLOR_WINDOWFRAME)));
    EXPECT_EQ(p.At(30, 20), Px(kBlue));

    // A part invalidated: only it is painted again, with rcPaint its rectangle.
    g_paint = PaintLog();
    g_paint.fill = kGreen;
    RECT part{5, 5, 15, 10};
    ASSERT_TRUE(InvalidateRect(w, &part, FALSE));
    RECT due{};
    EXPECT_TRUE(GetUpdateRect(w, &due, FALSE));
    EXPECT_TRUE(EqualRect(&due, &part));
    p = Picture(w);
    EXPECT_EQ(g_paint.messages, (std::vector<UINT>{WM_PAINT}));  // no erase asked, frame not due
    ASSERT_EQ(g_paint.painted.size(), 1u);
    EXPECT_TRUE(EqualRect(&g_paint.painted[0], &part));
    // Client (5, 5) is window (6, 6) inside the 1-pixel border.
    EXPECT_EQ(p.At(6, 6), Px(kGreen));
    EXPECT_EQ(p.At(15, 10), Px(kGreen));
    EXPECT_EQ(p.At(16, 11), Px(kBlue));  // just outside the part
    EXPECT_EQ(p.At(30, 20), Px(kBlue));
    EXPECT_FALSE(GetUpdateRect(w, &due, FALSE));

    // Two parts: the region is their union, not its bounding box.
    HRGN a = CreateRectRgn(0, 0, 4, 4), b = CreateRectRgn(20, 20, 24, 24);
    ASSERT_TRUE(InvalidateRgn(w, a, FALSE));
    ASSERT_TRUE(InvalidateRgn(w, b, FALSE));
    HRGN due2 = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetUpdateRgn(w, due2, FALSE), COMPLEXREGION);
    EXPECT_TRUE(PtInRegion(due2, 1, 1));
    EXPECT_FALSE(PtInRegion(due2, 10, 10));
    g_paint.fill = kRed;
    p = Picture(w);
    EXPECT_EQ(p.At(2, 2), Px(kRed));
    EXPECT_EQ(p.At(22, 22), Px(kRed));
    EXPECT_EQ(p.At(10, 10), Px(kGreen));  // between the parts: kept
    for (HRGN r : {a, b, due2}) DeleteObject(r);

    // Validated before its paint: nothing is painted.
    g_paint = PaintLog();
    InvalidateRect(w, nullptr, TRUE);
    ValidateRect(w, nullptr);
    Picture(w);
    EXPECT_TRUE(g_paint.messages.empty());
}

TEST_F(PaintingTest, ChildrenClipTheirParentOnlyWithClipChildrenAndSiblingsWithClipSiblings)
{
    for (DWORD clip : {DWORD(0), DWORD(WS_CLIPCHILDREN)}) {
        HWND parent = Make(WS_POPUP | clip, 0, 0, 50, 50);
        HWND child = Make(WS_CHILD, 10, 10, 20, 20, parent);
        ASSERT_NE(child, nullptr);
        // The child paints red; the parent repaints blue afterwards.
        g_paint.fill = kRed;
        ASSERT_TRUE(RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW));
        g_paint.fill = kBlue;
        RECT all{0, 0, 50, 50};
        InvalidateRect(parent, &all, FALSE);
        ValidateRect(child, nullptr);  // only the parent paints
        UpdateWindow(parent);
        HDC dc = GetDC(parent);  // a client context of the parent clips children the same way
        SetPixel(dc, 15, 15, kGreen);
        ReleaseDC(parent, dc);
        qvp::WindowPicture p = Picture(parent);
        const uint32_t inside = p.At(20, 20), dot = p.At(15, 15);
        if (clip) {
            EXPECT_EQ(inside, Px(kRed));
            EXPECT_EQ(dot, Px(kRed));
        } else {
            EXPECT_EQ(inside, Px(kBlue));
            EXPECT_EQ(dot, Px(kGreen));
        }
        EXPECT_EQ(p.At(5, 5), Px(kBlue));
        DestroyWindow(parent);
    }
    // Overlapping siblings: the one below does not draw over the one above when it clips siblings.
    HWND parent = Make(WS_POPUP | WS_CLIPCHILDREN, 0, 0, 50, 50);
    HWND top = Make(WS_CHILD, 0, 0, 30, 30, parent);
    HWND below = Make(WS_CHILD | WS_CLIPSIBLINGS, 20, 20, 30, 30, parent);
    SetWindowPos(below, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Picture(parent);
    g_paint.fill = kGreen;
    RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    g_paint.fill = kRed;
    RedrawWindow(below, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    qvp::WindowPicture p = Picture(parent);
    EXPECT_EQ(p.At(25, 25), Px(kGreen));  // where they overlap
    EXPECT_EQ(p.At(40, 40), Px(kRed));
}

// A part of a parent made invalid reaches the children it covers, each with its own part in its own
// coordinates, down to the grandchildren; children beside it, on its edge or hidden get nothing.
TEST_F(PaintingTest, APartInvalidatedReachesOnlyTheChildrenItCovers)
{
    HWND parent = Make(WS_POPUP, 0, 0, 100, 60);
    HWND left = Make(WS_CHILD, 0, 0, 20, 20, parent);
    HWND right = Make(WS_CHILD, 40, 0, 20, 20, parent);
    HWND edge = Make(WS_CHILD, 45, 0, 10, 10, parent);
    HWND far = Make(WS_CHILD, 70, 30, 20, 20, parent);
    HWND hidden = Make(WS_CHILD, 0, 0, 20, 20, parent);
    ShowWindow(hidden, SW_HIDE);
    HWND grand = Make(WS_CHILD, 2, 12, 10, 5, right);
    Picture(parent);  // everything painted: nothing is due
    for (HWND h : {parent, left, right, edge, far, hidden, grand}) ValidateRect(h, nullptr);

    RECT part{10, 10, 45, 25};
    ASSERT_TRUE(InvalidateRect(parent, &part, FALSE));
    struct Due {
        HWND window;
        bool due;
        RECT rect;
    };
    const Due expected[] = {
        {parent, true, {10, 10, 45, 25}},
        {left, true, {10, 10, 20, 20}},
        {right, true, {0, 10, 5, 20}},
        {grand, true, {0, 0, 3, 5}},
        {edge, false, {}},
        {far, false, {}},
        {hidden, false, {}},
    };
    for (const Due& d : expected) {
        RECT due{};
        EXPECT_EQ(GetUpdateRect(d.window, &due, FALSE) != FALSE, d.due) << d.rect.left << "," << d.rect.top;
        if (d.due) {
            EXPECT_TRUE(EqualRect(&due, &d.rect))
                << due.left << "," << due.top << "," << due.right << "," << due.bottom;
        }
    }
    // The same part of a parent that clips its children reaches none of them.
    for (HWND h : {parent, left, right, grand}) ValidateRect(h, nullptr);
    SetWindowLongW(parent, GWL_STYLE, GetWindowLongW(parent, GWL_STYLE) | WS_CLIPCHILDREN);
    ASSERT_TRUE(InvalidateRect(parent, &part, FALSE));
    RECT due{};
    EXPECT_TRUE(GetUpdateRect(parent, &due, FALSE));
    for (HWND h : {left, right, grand}) EXPECT_FALSE(GetUpdateRect(h, &due, FALSE));
}

TEST_F(PaintingTest, MemoryContextsBlitsDibsAndState)
{
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(GetObjectType(mem), DWORD(OBJ_MEMDC));
    HBITMAP bmp = CreateCompatibleBitmap(screen, 8, 4);
    HGDIOBJ old = SelectObject(mem, bmp);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(GetPixel(mem, 0, 0), RGB(0, 0, 0));  // a new bitmap is black

    // A rectangle: the pen on the outline inside the right and bottom edges, the brush inside.
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    HBRUSH brush = CreateSolidBrush(kBlue);
    HGDIOBJ oldPen = SelectObject(mem, pen), oldBrush = SelectObject(mem, brush);
    ASSERT_TRUE(Rectangle(mem, 0, 0, 5, 4));
    EXPECT_EQ(GetPixel(mem, 0, 0), kRed);
    EXPECT_EQ(GetPixel(mem, 4, 3), kRed);
    EXPECT_EQ(GetPixel(mem, 2, 1), kBlue);
    EXPECT_EQ(GetPixel(mem, 5, 1), RGB(0, 0, 0));

    // State saved and taken back; an offset viewport moves what is drawn.
    const int saved = SaveDC(mem);
    EXPECT_EQ(saved, 1);
    SetViewportOrgEx(mem, 6, 0, nullptr);
    SetTextColor(mem, kGreen);
    SetPixel(mem, 0, 0, kGreen);
    EXPECT_EQ(GetPixel(mem, 0, 0), kGreen);
    ASSERT_TRUE(RestoreDC(mem, -1));
    EXPECT_EQ(GetTextColor(mem), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(mem, 6, 0), kGreen);
    EXPECT_FALSE(RestoreDC(mem, 1));  // already taken

    // A metric mapping: 254 units of a tenth of a millimetre are an inch, y up.
    SetMapMode(mem, MM_LOMETRIC);
    POINT pt{254, -254};
    LPtoDP(mem, &pt, 1);
    EXPECT_EQ(pt.x, GetDeviceCaps(mem, LOGPIXELSX));
    EXPECT_EQ(pt.y, GetDeviceCaps(mem, LOGPIXELSY));
    SetMapMode(mem, MM_TEXT);

    // The bits read back bottom-up, 32 bits a pixel.
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    ASSERT_EQ(GetDIBits(mem, bmp, 0, 0, nullptr, &bi, DIB_RGB_COLORS), 4);
    EXPECT_EQ(bi.bmiHeader.biWidth, 8);
    std::vector<uint32_t> bits(32);
    bi.bmiHeader.biHeight = 4;
    bi.bmiHeader.biBitCount = 32;
    ASSERT_EQ(GetDIBits(mem, bmp, 0, 4, bits.data(), &bi, DIB_RGB_COLORS), 4);
    EXPECT_EQ(bits[3 * 8 + 0] & 0xFFFFFF, 0xFF0000u);  // top-left, in the last row of a bottom-up DIB
    EXPECT_EQ(bits[2 * 8 + 2] & 0xFFFFFF, 0x0000FFu);

    // Blits between memory contexts, with a raster operation.
    HDC other = CreateCompatibleDC(mem);
    HBITMAP copy = CreateCompatibleBitmap(mem, 8, 4);
    HGDIOBJ oldCopy = SelectObject(other, copy);
    ASSERT_TRUE(BitBlt(other, 0, 0, 8, 4, mem, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(other, 2, 1), kBlue);
    ASSERT_TRUE(BitBlt(other, 0, 0, 8, 4, nullptr, 0, 0, DSTINVERT));
    EXPECT_EQ(GetPixel(other, 2, 1), RGB(255, 255, 0));
    ASSERT_TRUE(StretchBlt(other, 0, 0, 8, 4, mem, 0, 0, 4, 2, SRCCOPY));
    EXPECT_EQ(GetPixel(other, 1, 1), kRed);   // source (0, 0) twice as large
    EXPECT_EQ(GetPixel(other, 2, 2), kBlue);  // source (1, 1)

    // A 24-bit DIB drawn: its first row in memory is the bottom one.
    BITMAPINFO dib{};
    dib.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    const BYTE pixels[16] = {0, 0, 255, 0, 0, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};  // rows padded to 8 bytes
    ASSERT_EQ(StretchDIBits(other, 0, 0, 2, 2, 0, 0, 2, 2, pixels, &dib, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(GetPixel(other, 0, 1), kRed);
    EXPECT_EQ(GetPixel(other, 0, 0), kBlue);
    EXPECT_EQ(GetPixel(other, 1, 0), kGreen);

    SelectObject(other, oldCopy);
    DeleteDC(other);
    DeleteObject(copy);
    SelectObject(mem, oldPen);
    SelectObject(mem, oldBrush);
    SelectObject(mem, old);
    DeleteObject(pen);
    DeleteObject(brush);
    DeleteObject(bmp);
    EXPECT_TRUE(DeleteDC(mem));
    ReleaseDC(nullptr, screen);
}

// DIB sections of every depth: the caller's bits in their own form read as colours through the colour table,
// drawing written back as the nearest entry (or the depth's own bits), GetDIBits at the same depth giving the
// bits back, and the same bits drawn with StretchDIBits. Each picture is 4 x 2, bottom-up: its first row in
// memory is the bottom one.
TEST_F(PaintingTest, DibSectionsOfEveryDepthKeepTheirBitsAndColours)
{
    constexpr COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255), kPink = RGB(255, 200, 200);
    struct Case {
        WORD bits;
        std::vector<COLORREF> table;  // entries 0, 1, … (the rest of a palette white)
        std::vector<BYTE> memory;     // the bottom row, then the top row
        COLORREF top[4], bottom[4];   // the colours those bits are
        COLORREF fill;                // put on the top row's second pixel
        std::vector<BYTE> topAfter;   // the top row's bits then
    };
    const std::vector<COLORREF> rgb = {kBlack, kRed, kGreen, kBlue};
    const Case cases[] = {
        // 1 bit: bit 7 of the first byte is the left pixel; pink is nearer white than black.
        {1,
         {kBlack, kWhite},
         {0xA0, 0, 0, 0, 0x10, 0, 0, 0},
         {kBlack, kBlack, kBlack, kWhite},
         {kWhite, kBlack, kWhite, kBlack},
         kPink,
         {0x50, 0, 0, 0}},
        // 4 bits: the high nibble is the left pixel; nearly blue becomes entry 3.
        {4,
         rgb,
         {0x12, 0x30, 0, 0, 0x00, 0x01, 0, 0},
         {kBlack, kBlack, kBlack, kRed},
         {kRed, kGreen, kBlue, kBlack},
         RGB(0, 0, 250),
         {0x03, 0x01, 0, 0}},
        {8,
         rgb,
         {1, 2, 3, 0, 0, 0, 0, 1},
         {kBlack, kBlack, kBlack, kRed},
         {kRed, kGreen, kBlue, kBlack},
         RGB(0, 0, 250),
         {0, 3, 0, 1}},
        // 16 bits: x-r5-g5-b5, little-endian; 250 keeps its upper five bits, 31, read back as 255.
        {16,
         {},
         {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x7C},
         {kBlack, kBlack, kBlack, kRed},
         {kRed, kGreen, kBlue, kBlack},
         RGB(0, 0, 250),
         {0, 0, 0x1F, 0x00, 0, 0, 0x00, 0x7C}},
        // 24 bits: blue, green, red bytes; rows padded to 12 bytes.
        {24,
         {},
         {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255},
         {kBlack, kBlack, kBlack, kRed},
         {kRed, kGreen, kBlue, kBlack},
         RGB(0, 0, 250),
         {0, 0, 0, 250, 0, 0, 0, 0, 0, 0, 0, 255}},
    };
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HDC plain = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, 4, 2);
    HGDIOBJ oldCanvas = SelectObject(plain, canvas);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        std::vector<BYTE> header(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
        auto* bmi = reinterpret_cast<BITMAPINFO*>(header.data());
        bmi->bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 2, 1, c.bits, BI_RGB, 0, 0, 0, 0, 0};
        if (c.bits <= 8)
            for (int i = 0; i < (1 << c.bits); ++i) {
                const COLORREF e = size_t(i) < c.table.size() ? c.table[size_t(i)] : kWhite;
                bmi->bmiColors[i] = RGBQUAD{GetBValue(e), GetGValue(e), GetRValue(e), 0};
            }
        void* bits = nullptr;
        HBITMAP section = CreateDIBSection(screen, bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(section, nullptr);
        ASSERT_NE(bits, nullptr);
        std::memcpy(bits, c.memory.data(), c.memory.size());
        BITMAP bm{};
        ASSERT_EQ(GetObjectW(section, sizeof bm, &bm), int(sizeof bm));
        EXPECT_EQ(bm.bmBitsPixel, c.bits);
        EXPECT_EQ(bm.bmBits, bits);
        EXPECT_EQ(size_t(bm.bmWidthBytes) * 2, c.memory.size());

        HGDIOBJ old = SelectObject(mem, section);
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(GetPixel(mem, x, 0), c.top[x]) << x;
            EXPECT_EQ(GetPixel(mem, x, 1), c.bottom[x]) << x;
        }
        HBRUSH brush = CreateSolidBrush(c.fill);
        const RECT one{1, 0, 2, 1};
        FillRect(mem, &one, brush);
        DeleteObject(brush);
        const size_t stride = c.memory.size() / 2;
        const auto* now = static_cast<const BYTE*>(bits);
        EXPECT_EQ(std::vector<BYTE>(now + stride, now + 2 * stride), c.topAfter);
        EXPECT_EQ(std::vector<BYTE>(now, now + stride),
                  std::vector<BYTE>(c.memory.begin(), c.memory.begin() + stride));

        // The same depth read back: the bits as they are, and the section's own table.
        std::vector<BYTE> readHeader(header.size());
        auto* read = reinterpret_cast<BITMAPINFO*>(readHeader.data());
        read->bmiHeader = bmi->bmiHeader;
        std::vector<BYTE> out(c.memory.size(), 0xEE);
        ASSERT_EQ(GetDIBits(mem, section, 0, 2, out.data(), read, DIB_RGB_COLORS), 2);
        EXPECT_EQ(out, std::vector<BYTE>(now, now + c.memory.size()));
        if (c.bits <= 8) {
            EXPECT_EQ(std::memcmp(read->bmiColors, bmi->bmiColors, 2 * sizeof(RGBQUAD)), 0);
        }
        SelectObject(mem, old);

        // The original bits drawn onto a 32-bit bitmap show the same colours.
        ASSERT_EQ(StretchDIBits(plain, 0, 0, 4, 2, 0, 0, 4, 2, c.memory.data(), bmi, DIB_RGB_COLORS, SRCCOPY), 2);
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(GetPixel(plain, x, 0), c.top[x]) << x;
            EXPECT_EQ(GetPixel(plain, x, 1), c.bottom[x]) << x;
        }
        DeleteObject(section);
    }

    // SetDIBits into an 8-bit section: a 24-bit red and nearly green land on entries 1 and 2.
    std::vector<BYTE> header(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* bmi = reinterpret_cast<BITMAPINFO*>(header.data());
    bmi->bmiHeader = {sizeof(BITMAPINFOHEADER), 2, -1, 1, 8, BI_RGB, 0, 0, 0, 3, 0};  // top-down, 3 entries
    bmi->bmiColors[0] = RGBQUAD{0, 0, 0, 0};
    bmi->bmiColors[1] = RGBQUAD{0, 0, 255, 0};
    bmi->bmiColors[2] = RGBQUAD{0, 255, 0, 0};
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(screen, bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(section, nullptr);
    BITMAPINFO source{};
    source.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    const BYTE twoPixels[8] = {0, 0, 255, 10, 240, 5, 0, 0};
    EXPECT_EQ(SetDIBits(screen, section, 0, 1, twoPixels, &source, DIB_RGB_COLORS), 1);
    EXPECT_EQ(static_cast<const BYTE*>(bits)[0], 1);
    EXPECT_EQ(static_cast<const BYTE*>(bits)[1], 2);
    // Its 8 bits asked of a 32-bit bitmap has no table to use; 4 bits use the 16 standard colours (red is 9).
    EXPECT_EQ(GetDIBits(screen, canvas, 0, 2, header.data() + 64, bmi, DIB_RGB_COLORS), 0);
    SetPixel(plain, 0, 0, kRed);
    SelectObject(plain, oldCanvas);
    bmi->bmiHeader = {sizeof(BITMAPINFOHEADER), 4, -2, 1, 4, BI_RGB, 0, 0, 0, 0, 0};
    BYTE nibbles[8] = {};
    ASSERT_EQ(GetDIBits(screen, canvas, 0, 2, nibbles, bmi, DIB_RGB_COLORS), 2);
    EXPECT_EQ(nibbles[0] >> 4, 9);
    EXPECT_EQ(bmi->bmiColors[9].rgbRed, 255);
    EXPECT_EQ(bmi->bmiColors[9].rgbGreen, 0);
    EXPECT_EQ(bmi->bmiColors[7].rgbRed, 0xC0);
    DeleteObject(section);
    DeleteObject(canvas);
    DeleteDC(plain);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    // Other forms are refused.
    bmi->bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 2, 1, 2, BI_RGB, 0, 0, 0, 0, 0};
    EXPECT_EQ(CreateDIBSection(nullptr, bmi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
}

// GetDIBits without bits: with a depth asked for, only the size of that form is filled in (the depth stays); with
// none, the bitmap's own form.
TEST_F(PaintingTest, GetDibitsWithoutBitsAnswersTheFormAskedFor)
{
    HDC screen = GetDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 5, 3);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 5, 3, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    EXPECT_NE(GetDIBits(screen, bmp, 0, 3, nullptr, &bi, DIB_RGB_COLORS), 0);
    EXPECT_EQ(bi.bmiHeader.biBitCount, 24);
    EXPECT_EQ(bi.bmiHeader.biSizeImage, 16u * 3);  // 15 bytes a row, padded to 16
    bi.bmiHeader.biBitCount = 0;
    bi.bmiHeader.biSizeImage = 0;
    EXPECT_NE(GetDIBits(screen, bmp, 0, 3, nullptr, &bi, DIB_RGB_COLORS), 0);
    EXPECT_EQ(bi.bmiHeader.biBitCount, 32);
    EXPECT_EQ(bi.bmiHeader.biSizeImage, 5u * 4 * 3);
    DeleteObject(bmp);
    ReleaseDC(nullptr, screen);
}

// A little-endian 16- or 32-bit value into a byte vector.
void PutLe(std::vector<BYTE>* out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) out->push_back(BYTE(v >> (8 * i)));
}

// Writes a BMP file of the platform's C: drive: 8 bits per pixel with the table given, rows bottom-up.
void WriteBmp8(const char16_t* path, LONG width, LONG height, const std::vector<uint32_t>& table,
               const std::vector<BYTE>& rows)
{
    std::vector<BYTE> f = {'B', 'M'};
    const uint32_t offset = 14 + 40 + uint32_t(table.size()) * 4;
    PutLe(&f, offset + uint32_t(rows.size()), 4);
    PutLe(&f, 0, 4);
    PutLe(&f, offset, 4);
    for (uint32_t v : {40u, uint32_t(width), uint32_t(height)}) PutLe(&f, v, 4);
    PutLe(&f, 1, 2);
    PutLe(&f, 8, 2);
    for (uint32_t v : {0u, uint32_t(rows.size()), 2835u, 2835u, uint32_t(table.size()), 0u}) PutLe(&f, v, 4);
    for (uint32_t c : table) PutLe(&f, c, 4);  // 0x00RRGGBB is blue, green, red, 0 in memory
    f.insert(f.end(), rows.begin(), rows.end());
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, f.data(), DWORD(f.size()), &written, nullptr));
    CloseHandle(file);
}

// A monochrome bitmap: a colour source blitted into it is white where it has the source context's background
// colour; blitted into colour it gives the target's text and background colours. The transparent-colour recipe
// built from these keeps the background under magenta pixels.
TEST_F(PaintingTest, MonochromeBitmapsConvertByTheContextsColours)
{
    constexpr COLORREF kMagenta = RGB(255, 0, 255), kGrey = RGB(128, 128, 128);
    HDC screen = GetDC(nullptr);
    HDC image = CreateCompatibleDC(screen), mono = CreateCompatibleDC(screen), mask = CreateCompatibleDC(screen);
    HDC back = CreateCompatibleDC(screen);
    HBITMAP imageBits = CreateCompatibleBitmap(screen, 4, 1), monoBits = CreateBitmap(4, 1, 1, 1, nullptr);
    HBITMAP maskBits = CreateCompatibleBitmap(screen, 4, 1), backBits = CreateCompatibleBitmap(screen, 4, 1);
    HGDIOBJ old[] = {SelectObject(image, imageBits), SelectObject(mono, monoBits), SelectObject(mask, maskBits),
                     SelectObject(back, backBits)};
    BITMAP info{};
    ASSERT_EQ(GetObjectW(monoBits, sizeof info, &info), int(sizeof info));
    EXPECT_EQ(info.bmBitsPixel, 1);
    EXPECT_EQ(info.bmWidthBytes, 2);  // rows of whole words
    EXPECT_EQ(info.bmBits, nullptr);
    // Drawing into the monochrome bitmap keeps the nearest of black and white.
    SetPixel(mono, 0, 0, RGB(200, 200, 200));
    SetPixel(mono, 1, 0, RGB(20, 0, 40));
    EXPECT_EQ(GetPixel(mono, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(mono, 1, 0), RGB(0, 0, 0));

    // Image: magenta, red, magenta, blue.
    const COLORREF pixels[] = {kMagenta, kRed, kMagenta, kBlue};
    for (int x = 0; x < 4; ++x) SetPixel(image, x, 0, pixels[x]);
    SetBkColor(image, kMagenta);
    ASSERT_TRUE(BitBlt(mono, 0, 0, 4, 1, image, 0, 0, SRCCOPY));
    SetBkColor(image, RGB(255, 255, 255));
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(GetPixel(mono, x, 0), pixels[x] == kMagenta ? RGB(255, 255, 255) : RGB(0, 0, 0)) << x;
    // Into colour: black is the target's text colour, white its background colour.
    SetTextColor(back, kGreen);
    SetBkColor(back, kBlue);
    ASSERT_TRUE(BitBlt(back, 0, 0, 4, 1, mono, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(back, 0, 0), kBlue);
    EXPECT_EQ(GetPixel(back, 1, 0), kGreen);
    SetTextColor(back, RGB(0, 0, 0));
    SetBkColor(back, RGB(255, 255, 255));

    // The mask (black where transparent), the image whitened there, then both onto a grey background.
    ASSERT_TRUE(BitBlt(mask, 0, 0, 4, 1, mono, 0, 0, NOTSRCCOPY));
    ASSERT_TRUE(BitBlt(image, 0, 0, 4, 1, mask, 0, 0, MERGEPAINT));
    HBRUSH grey = CreateSolidBrush(kGrey);
    RECT all{0, 0, 4, 1};
    FillRect(back, &all, grey);
    ASSERT_TRUE(BitBlt(back, 0, 0, 4, 1, mask, 0, 0, SRCPAINT));
    ASSERT_TRUE(BitBlt(back, 0, 0, 4, 1, image, 0, 0, SRCAND));
    const COLORREF expected[] = {kGrey, kRed, kGrey, kBlue};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(GetPixel(back, x, 0), expected[x]) << x;

    // A stretched copy converts as well.
    ASSERT_TRUE(StretchBlt(back, 0, 0, 4, 1, mono, 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(GetPixel(back, 1, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(back, 2, 0), RGB(0, 0, 0));

    HDC dcs[] = {image, mono, mask, back};
    for (int i = 0; i < 4; ++i) SelectObject(dcs[i], old[i]);
    for (HDC dc : dcs) DeleteDC(dc);
    for (HBITMAP b : {imageBits, monoBits, maskBits, backBits}) DeleteObject(b);
    DeleteObject(grey);
    ReleaseDC(nullptr, screen);
}

// A bitmap LoadImageW read is a GDI bitmap: a memory context selects it, BitBlt and StretchBlt copy from it,
// GetDIBits converts it, and DeleteObject releases it. With LR_CREATEDIBSECTION it keeps the file's depth.
TEST_F(PaintingTest, LoadedBitmapsAreSelectedAndDrawnLikeOthers)
{
    // 2 x 2: top row red, green; bottom row blue, white (the file's first row is the bottom one).
    WriteBmp8(u"C:\\picture.bmp", 2, 2, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}, {3, 4, 0, 0, 1, 2, 0, 0});
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen), other = CreateCompatibleDC(screen);
    HBITMAP target = CreateCompatibleBitmap(screen, 4, 4);
    HGDIOBJ oldTarget = SelectObject(other, target);
    for (UINT flags : {UINT(LR_LOADFROMFILE), UINT(LR_LOADFROMFILE | LR_CREATEDIBSECTION)}) {
        SCOPED_TRACE(flags);
        auto bmp = static_cast<HBITMAP>(LoadImageW(nullptr, u"C:\\picture.bmp", IMAGE_BITMAP, 0, 0, flags));
        ASSERT_NE(bmp, nullptr);
        EXPECT_EQ(GetObjectType(bmp), DWORD(OBJ_BITMAP));
        BITMAP bm{};
        ASSERT_EQ(GetObjectW(bmp, sizeof bm, &bm), int(sizeof bm));
        EXPECT_EQ(bm.bmWidth, 2);
        EXPECT_EQ(bm.bmHeight, 2);
        EXPECT_EQ(bm.bmBitsPixel, (flags & LR_CREATEDIBSECTION) ? 8 : 32);
        HGDIOBJ old = SelectObject(mem, bmp);
        ASSERT_NE(old, nullptr);
        EXPECT_EQ(GetPixel(mem, 0, 0), kRed);
        EXPECT_EQ(GetPixel(mem, 1, 0), kGreen);
        EXPECT_EQ(GetPixel(mem, 0, 1), kBlue);
        ASSERT_TRUE(BitBlt(other, 0, 0, 2, 2, mem, 0, 0, SRCCOPY));
        EXPECT_EQ(GetPixel(other, 1, 0), kGreen);
        EXPECT_EQ(GetPixel(other, 1, 1), RGB(255, 255, 255));
        ASSERT_TRUE(StretchBlt(other, 0, 0, 4, 4, mem, 0, 0, 2, 2, SRCCOPY));
        EXPECT_EQ(GetPixel(other, 3, 1), kGreen);  // source (1, 0) twice as large
        EXPECT_EQ(GetPixel(other, 1, 3), kBlue);
        // Converted to 24 bits as a printed picture is: 2 pixels of 3 bytes, rows padded to 8, bottom-up.
        SelectObject(mem, old);
        BITMAPINFO bi{};
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        ASSERT_NE(GetDIBits(screen, bmp, 0, 2, nullptr, &bi, DIB_RGB_COLORS), 0);
        EXPECT_EQ(bi.bmiHeader.biSizeImage, 16u);
        std::vector<BYTE> rows(16, 0xEE);
        ASSERT_EQ(GetDIBits(screen, bmp, 0, 2, rows.data(), &bi, DIB_RGB_COLORS), 2);
        EXPECT_EQ(rows, (std::vector<BYTE>{255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0}));
        EXPECT_TRUE(DeleteObject(bmp));
        EXPECT_EQ(GetObjectType(bmp), 0u);
    }
    SelectObject(other, oldTarget);
    DeleteObject(target);
    DeleteDC(other);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
}

// A picture file above 256 MiB is refused before it is read: a sound 2 x 1 bitmap followed by zeros up to one byte
// past the bound (a sparse file) would load if it were read whole.
TEST_F(PaintingTest, APictureFileAbove256MiBIsRefusedUnread)
{
    WriteBmp8(u"C:\\huge.bmp", 2, 1, {0xFF0000, 0x0000FF}, {0, 1, 0, 0});
    WriteBmp8(u"C:\\fine.bmp", 2, 1, {0xFF0000, 0x0000FF}, {0, 1, 0, 0});
    std::filesystem::resize_file(qvp::MapPath(u"C:\\huge.bmp"), (std::uintmax_t(256) << 20) + 1);
    std::filesystem::resize_file(qvp::MapPath(u"C:\\fine.bmp"), 4096);
    SetLastError(0);
    EXPECT_EQ(LoadImageW(nullptr, u"C:\\huge.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
    // The same bitmap with trailing bytes under the bound loads.
    HANDLE fine = LoadImageW(nullptr, u"C:\\fine.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    ASSERT_NE(fine, nullptr);
    DeleteObject(fine);
}

// DrawIconEx's flags on white, with an icon of two pixels: red, and magenta (transparent).
TEST_F(PaintingTest, DrawIconExDrawsTheMaskTheImageOrBoth)
{
    WriteBmp8(u"C:\\icon.bmp", 2, 1, {0xFF0000, 0xFF00FF}, {0, 1, 0, 0});
    auto icon = static_cast<HICON>(LoadImageW(nullptr, u"C:\\icon.bmp", IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(icon, nullptr);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 64, 64);
    HGDIOBJ old = SelectObject(mem, bmp);
    HBRUSH green = CreateSolidBrush(kGreen);
    constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);
    struct Case {
        const char* what;
        UINT flags;
        HBRUSH background;
        COLORREF left, right;
    } cases[] = {
        {"normal", DI_NORMAL, nullptr, kRed, kWhite}, {"mask", DI_MASK, nullptr, kBlack, kWhite},
        {"image", DI_IMAGE, nullptr, kRed, kBlack},   {"normal on a brush", DI_NORMAL, green, kRed, kGreen},
        {"neither", 0, nullptr, kWhite, kWhite},
    };
    const RECT all{0, 0, 64, 64};
    for (const Case& c : cases) {
        FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        EXPECT_TRUE(DrawIconEx(mem, 0, 0, icon, 0, 0, 0, c.background, c.flags)) << c.what;
        EXPECT_EQ(GetPixel(mem, 0, 0), c.left) << c.what;
        EXPECT_EQ(GetPixel(mem, 1, 0), c.right) << c.what;
        EXPECT_EQ(GetPixel(mem, 0, 1), kWhite) << c.what;  // its own size: one row
    }
    // DI_DEFAULTSIZE with no size given: the system's icon size, the left half red.
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_TRUE(DrawIconEx(mem, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE));
    const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
    EXPECT_EQ(GetPixel(mem, 0, cy - 1), kRed);
    EXPECT_EQ(GetPixel(mem, cx - 1, cy - 1), kWhite);
    EXPECT_EQ(GetPixel(mem, 0, cy), kWhite);
    // A handle that is no icon.
    EXPECT_FALSE(DrawIconEx(mem, 0, 0, reinterpret_cast<HICON>(bmp), 0, 0, 0, nullptr, DI_NORMAL));
    DeleteObject(green);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    DestroyIcon(icon);
}

// An image list's images drawn: a cell of a bitmap strip with its mask colour clear, an icon, the blends with the
// highlight colour and the mask; and a tree view that shows each item's image and state image.
TEST_F(PaintingTest, ImageListsDrawTheirImagesAndTreeViewsShowThem)
{
    constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0), kMagenta = RGB(255, 0, 255);
    // A strip of two 2 x 1 cells: red and magenta, then blue and green.
    WriteBmp8(u"C:\\strip.bmp", 4, 1, {0xFF0000, 0xFF00FF, 0x0000FF, 0x00FF00}, {0, 1, 2, 3});
    auto strip = static_cast<HBITMAP>(LoadImageW(nullptr, u"C:\\strip.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(strip, nullptr);
    HIMAGELIST masked = ImageList_Create(2, 1, ILC_COLOR32 | ILC_MASK, 2, 0);
    HIMAGELIST plain = ImageList_Create(2, 1, ILC_COLOR32, 2, 0);
    EXPECT_EQ(ImageList_AddMasked(masked, strip, kMagenta), 0);
    EXPECT_EQ(ImageList_AddMasked(plain, strip, kMagenta), 0);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP target = CreateCompatibleBitmap(screen, 8, 8);
    HGDIOBJ old = SelectObject(mem, target);
    const RECT all{0, 0, 8, 8};
    const COLORREF hl = GetSysColor(COLOR_HIGHLIGHT);
    // Red mixed with the highlight colour by half: each channel (2 * own + 2 * highlight + 2) / 4.
    const COLORREF redHalf = RGB((2 * 255 + 2 * GetRValue(hl) + 2) / 4, (2 * 0 + 2 * GetGValue(hl) + 2) / 4,
                                 (2 * 0 + 2 * GetBValue(hl) + 2) / 4);
    struct Case {
        const char* what;
        HIMAGELIST list;
        int index;
        UINT style;
        COLORREF left, right;
    } cases[] = {
        {"first cell, mask colour clear", masked, 0, ILD_NORMAL, kRed, kWhite},
        {"second cell", masked, 1, ILD_TRANSPARENT, kBlue, kGreen},
        {"a list without masks keeps the colour", plain, 0, ILD_NORMAL, kRed, kMagenta},
        {"blended by half", masked, 0, ILD_BLEND50, redHalf, kWhite},
        {"the mask", masked, 0, ILD_MASK, kBlack, kWhite},
    };
    for (const Case& c : cases) {
        FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        EXPECT_TRUE(ImageList_Draw(c.list, c.index, mem, 3, 2, c.style)) << c.what;
        EXPECT_EQ(GetPixel(mem, 3, 2), c.left) << c.what;
        EXPECT_EQ(GetPixel(mem, 4, 2), c.right) << c.what;
        EXPECT_EQ(GetPixel(mem, 5, 2), kWhite) << c.what;  // the list's width: two pixels
        EXPECT_EQ(GetPixel(mem, 3, 3), kWhite) << c.what;
    }
    EXPECT_FALSE(ImageList_Draw(masked, 2, mem, 0, 0, ILD_NORMAL));
    EXPECT_FALSE(ImageList_Draw(masked, -1, mem, 0, 0, ILD_NORMAL));
    // An icon (red, magenta transparent) drawn at the list's size: 4 x 2, each pixel twice as large.
    WriteBmp8(u"C:\\icon2.bmp", 2, 1, {0xFF0000, 0xFF00FF}, {0, 1, 0, 0});
    auto icon = static_cast<HICON>(LoadImageW(nullptr, u"C:\\icon2.bmp", IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(icon, nullptr);
    HIMAGELIST icons = ImageList_Create(4, 2, ILC_COLOR32 | ILC_MASK, 1, 0);
    EXPECT_EQ(ImageList_AddIcon(icons, icon), 0);
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_TRUE(ImageList_Draw(icons, 0, mem, 0, 0, ILD_NORMAL));
    EXPECT_EQ(GetPixel(mem, 1, 1), kRed);
    EXPECT_EQ(GetPixel(mem, 2, 1), kWhite);
    EXPECT_EQ(GetPixel(mem, 0, 2), kWhite);
    SelectObject(mem, old);
    DeleteObject(target);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);

    // A tree view with the strip's cells as its state images and the icon and the whole strip as its normal
    // ones: the selected item shows its selected image, the other its plain one.
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    HWND frame = Make(WS_POPUP, 0, 0, 200, 100);
    HWND tree = CreateWindowExW(0, WC_TREEVIEWW, u"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, frame, nullptr, nullptr,
                                nullptr);
    ASSERT_NE(tree, nullptr);
    HIMAGELIST normal = ImageList_Create(4, 2, ILC_COLOR32 | ILC_MASK, 2, 0);
    EXPECT_EQ(ImageList_AddIcon(normal, icon), 0);
    EXPECT_EQ(ImageList_AddMasked(normal, strip, kMagenta), 1);  // the whole strip: red, clear, blue, green
    HIMAGELIST states = ImageList_Create(2, 2, ILC_COLOR32 | ILC_MASK, 2, 0);
    EXPECT_EQ(ImageList_AddMasked(states, strip, kMagenta), 0);
    SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(normal));
    SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(states));
    TVINSERTSTRUCTW ins{};
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE;
    ins.item.pszText = const_cast<LPWSTR>(u"A");
    ins.item.iImage = 1;
    ins.item.iSelectedImage = 0;
    ins.item.stateMask = TVIS_STATEIMAGEMASK;
    ins.item.state = INDEXTOSTATEIMAGEMASK(1);  // the strip's second cell: blue, green
    auto* first = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
    ins.item.pszText = const_cast<LPWSTR>(u"B");
    ins.item.iSelectedImage = 1;
    ins.item.state = 0;
    auto* second =
        reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(first));
    const qvp::WindowPicture p = Picture(frame);
    RECT a{}, b{};
    std::memcpy(&a, &first, sizeof first);
    std::memcpy(&b, &second, sizeof second);
    ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&a)));
    ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&b)));
    // Left of each label: the image (4 wide), and before it on the first row the state image (2 wide), each
    // centred in the row's height.
    const LONG rowA = (a.top + a.bottom) / 2, rowB = (b.top + b.bottom) / 2;
    const uint32_t window = Px(GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(p.At(a.left - 6, rowA), Px(kBlue));  // state image 1
    EXPECT_EQ(p.At(a.left - 5, rowA), Px(kGreen));
    EXPECT_EQ(p.At(a.left - 4, rowA), Px(kRed));  // selected: the icon, its left half red
    EXPECT_EQ(p.At(a.left - 2, rowA), window);
    EXPECT_EQ(p.At(b.left - 4, rowB), Px(kRed));  // plain image 1, the strip: red, clear, blue
    EXPECT_EQ(p.At(b.left - 3, rowB), window);
    EXPECT_EQ(p.At(b.left - 2, rowB), Px(kBlue));
    DestroyWindow(frame);
    for (HIMAGELIST list : {normal, states, masked, plain, icons}) ImageList_Destroy(list);
    DestroyIcon(icon);
    DeleteObject(strip);
}

TEST_F(PaintingTest, TextFocusRectanglesAndClipping)
{
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 60, 20);
    HGDIOBJ old = SelectObject(mem, bmp);
    RECT all{0, 0, 60, 20};
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // Text with an opaque background fills its cell; the glyphs are in the text colour.
    SetBkColor(mem, kGreen);
    SetTextColor(mem, kRed);
    HFONT font = TestFont(-12);
    HGDIOBJ oldFont = SelectObject(mem, font);
    SIZE size{};
    GetTextExtentPoint32W(mem, u"H", 1, &size);
    ASSERT_TRUE(TextOutW(mem, 0, 0, u"H", 1));
    int red = 0, green = 0;
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) {
            red += GetPixel(mem, x, y) == kRed;
            green += GetPixel(mem, x, y) == kGreen;
        }
    EXPECT_GT(red, 10);
    EXPECT_GT(green, 10);
    EXPECT_EQ(red + green, size.cx * size.cy);
    EXPECT_EQ(GetPixel(mem, size.cx + 1, 2), RGB(255, 255, 255));

    // A clip keeps drawing inside it; the focus rectangle inverts every other pixel and a second call restores.
    IntersectClipRect(mem, 30, 0, 40, 20);
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(GetPixel(mem, 35, 5), RGB(0, 0, 0));
    SelectClipRgn(mem, nullptr);
    EXPECT_EQ(GetPixel(mem, 45, 5), RGB(255, 255, 255));
    RECT focus{42, 2, 52, 8};
    DrawFocusRect(mem, &focus);
    int dark = 0;
    for (int x = 42; x < 52; ++x) dark += GetPixel(mem, x, 2) == RGB(0, 0, 0);
    EXPECT_EQ(dark, 5);
    DrawFocusRect(mem, &focus);
    for (int x = 42; x < 52; ++x) EXPECT_EQ(GetPixel(mem, x, 2), RGB(255, 255, 255));

    SelectObject(mem, oldFont);
    DeleteObject(font);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
}

TEST_F(PaintingTest, PicturesAreTheSameBytesTwiceHoldOwnedPopupsAndRefuseHugeWindows)
{
    HWND w = Make(WS_POPUP | WS_BORDER, 100, 100, 40, 30);
    Picture(w);  // painted blue
    // An owned popup partly below the window grows the picture to hold it, placed as on the screen.
    g_paint.fill = kRed;
    HWND popup = CreateWindowExW(0, u"PaintingTest", u"", WS_POPUP | WS_VISIBLE, 120, 120, 30, 20, w, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(popup, nullptr);
    qvp::WindowPicture p = Picture(w);
    EXPECT_EQ(p.width, 50);
    EXPECT_EQ(p.height, 40);
    EXPECT_EQ(p.At(25, 25), Px(kRed));                       // the popup, over the window
    EXPECT_EQ(p.At(5, 5), Px(kBlue));                        // the window
    EXPECT_EQ(p.At(45, 5), Px(GetSysColor(COLOR_DESKTOP)));  // neither

    const std::string a = qvp::MapPath(u"C:\\a.png"), b = qvp::MapPath(u"C:\\b.png");
    std::string error;
    ASSERT_TRUE(qvp::CaptureWindow(w, a, &error)) << error;
    g_paint.fill = kBlue;  // painted again as it was
    InvalidateRect(w, nullptr, TRUE);
    ASSERT_TRUE(qvp::CaptureWindow(w, b, &error)) << error;
    auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string first = bytes(a);
    ASSERT_GT(first.size(), 8u);
    EXPECT_EQ(first.substr(1, 3), "PNG");
    EXPECT_EQ(first, bytes(b));
    // The colour type of the header chunk: 2, RGB with 8 bits a channel.
    EXPECT_EQ(first[24], 8);
    EXPECT_EQ(first[25], 2);
    // The file holds the picture's pixels exactly, each channel in its place.
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadPngRgb(a, &rgb, &width, &height));
    ASSERT_EQ(width, p.width);
    ASSERT_EQ(height, p.height);
    size_t wrong = 0;
    for (LONG y = 0; y < p.height; ++y)
        for (LONG x = 0; x < p.width; ++x) {
            const uint8_t* o = rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
            if ((uint32_t(o[0]) << 16 | uint32_t(o[1]) << 8 | o[2]) != p.At(x, y)) ++wrong;
        }
    EXPECT_EQ(wrong, 0u);
    // A file that cannot be made fails with the reason and leaves nothing.
    const std::string nowhere = qvp::MapPath(u"C:\\no such folder\\c.png");
    EXPECT_FALSE(qvp::CaptureWindow(w, nowhere, &error));
    EXPECT_EQ(error.rfind("cannot write " + nowhere + ": ", 0), 0u) << error;
    EXPECT_FALSE(std::filesystem::exists(nowhere));

    DestroyWindow(popup);
    HWND huge = Make(WS_POPUP, 0, 0, 16385, 10);
    EXPECT_FALSE(qvp::CaptureWindow(huge, a, &error));
    EXPECT_NE(error.find("16384"), std::string::npos);
    // A child of it is refused too (its top-level window would need the picture), and drawing there draws
    // nothing instead of making one.
    HWND child = Make(WS_CHILD, 0, 0, 10, 10, huge);
    EXPECT_FALSE(qvp::CaptureWindow(child, a, &error));
    HDC dc = GetDC(child);
    ASSERT_NE(dc, nullptr);
    EXPECT_TRUE(SetPixel(dc, 1, 1, kRed) != CLR_INVALID);
    ReleaseDC(child, dc);
    EXPECT_FALSE(qvp::CaptureWindow(reinterpret_cast<HWND>(0x1234), a, &error));
}

// A file's pixels, each as the sources place it: a popup above and left of its owner moves the owner's part
// right and down, a child's file is its part of its top-level window.
TEST_F(PaintingTest, PictureFilesPlaceEachSourceWhereTheScreenHasIt)
{
    HWND w = Make(WS_POPUP, 100, 100, 40, 30);
    Picture(w);  // blue
    g_paint.fill = kGreen;
    HWND child = Make(WS_CHILD, 5, 5, 10, 10, w);
    Picture(w);
    g_paint.fill = kRed;
    HWND popup =
        CreateWindowExW(0, u"PaintingTest", u"", WS_POPUP | WS_VISIBLE, 90, 95, 20, 10, w, nullptr, nullptr, nullptr);
    ASSERT_NE(popup, nullptr);
    auto file = [](HWND h, int* width, int* height) {
        const std::string path = qvp::MapPath(u"C:\\placed.png");
        std::string error;
        std::vector<uint8_t> rgb;
        EXPECT_TRUE(qvp::CaptureWindow(h, path, &error)) << error;
        EXPECT_TRUE(ReadPngRgb(path, &rgb, width, height));
        return rgb;
    };
    int width = 0, height = 0;
    std::vector<uint8_t> rgb = file(w, &width, &height);
    ASSERT_EQ(width, 50);   // screen x 90 to 140
    ASSERT_EQ(height, 35);  // screen y 95 to 130
    auto at = [&](int x, int y) {
        const uint8_t* o = rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
        return uint32_t(o[0]) << 16 | uint32_t(o[1]) << 8 | o[2];
    };
    const uint32_t desktop = Px(GetSysColor(COLOR_DESKTOP));
    struct Spot {
        int x, y;
        uint32_t colour;
    } spots[] = {
        {0, 0, Px(kRed)},     {19, 9, Px(kRed)},    {15, 7, Px(kRed)},    // the popup, over the window too
        {20, 4, desktop},     {9, 10, desktop},     {49, 0, desktop},     // beside both
        {10, 10, Px(kBlue)},  {49, 34, Px(kBlue)},  {14, 9, Px(kRed)},    // the window's corners, one under the popup
        {15, 10, Px(kGreen)}, {24, 19, Px(kGreen)}, {25, 20, Px(kBlue)},  // the child and past it
    };
    for (const Spot& s : spots) EXPECT_EQ(at(s.x, s.y), s.colour) << s.x << "," << s.y;

    rgb = file(child, &width, &height);
    ASSERT_EQ(width, 10);
    ASSERT_EQ(height, 10);
    size_t green = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) green += at(x, y) == Px(kGreen);
    EXPECT_EQ(green, 100u);
    DestroyWindow(popup);
}

}  // namespace
}  // namespace qvtest
