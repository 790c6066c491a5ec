// DrawTextW's layout and drawing on the test's own font: line breaks, mnemonic underlines, ellipses and
// placement, each checked against the same text drawn by TextOutW where the rules put it.
#include <algorithm>

#include "qvplatform/Scoped.h"
#include "support/ScreenFont.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace qvtest {
namespace {

constexpr int kWide = 120, kHigh = 40;

class DrawTextTest : public RootedTest {
protected:
    void SetUp() override
    {
        InstallTestScreenFont();
        screen_ = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen_);
        bitmap_ = CreateCompatibleBitmap(screen_, kWide, kHigh);
        oldBitmap_ = SelectObject(dc_, bitmap_);
        font_ = TestFont(-12);
        oldFont_ = SelectObject(dc_, font_);
        SetBkMode(dc_, TRANSPARENT);
        GetTextMetricsW(dc_, &tm_);
    }
    void TearDown() override
    {
        SelectObject(dc_, oldFont_);
        SelectObject(dc_, oldBitmap_);
        DeleteObject(font_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
        ReleaseDC(nullptr, screen_);
    }
    // The bitmap's pixels after clearing it to white and drawing.
    template <typename F>
    std::vector<COLORREF> Draw(F&& draw)
    {
        RECT all{0, 0, kWide, kHigh};
        FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        draw();
        std::vector<COLORREF> px;
        for (int y = 0; y < kHigh; ++y)
            for (int x = 0; x < kWide; ++x) px.push_back(GetPixel(dc_, x, y));
        return px;
    }
    LONG Width(const char16_t* s)
    {
        SIZE size{};
        GetTextExtentPoint32W(dc_, s, int(std::char_traits<char16_t>::length(s)), &size);
        return size.cx;
    }
    HDC screen_ = nullptr, dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HFONT font_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr, oldFont_ = nullptr;
    TEXTMETRICW tm_{};
};

TEST_F(DrawTextTest, BreaksMeasuresAndPlacesAsTextOutWould)
{
    // DT_CALCRECT | DT_WORDBREAK: broken at the spaces into the lines that fit, each tmHeight high.
    RECT r{0, 0, Width(u"aaa bbb"), 0};
    EXPECT_EQ(DrawTextW(dc_, u"aaa bbb ccc", -1, &r, DT_CALCRECT | DT_WORDBREAK), 2 * tm_.tmHeight);
    EXPECT_EQ(r.bottom, 2 * tm_.tmHeight);
    EXPECT_EQ(r.right, Width(u"aaa bbb"));
    r = {0, 0, Width(u"aaa") + 1, 0};
    EXPECT_EQ(DrawTextW(dc_, u"aaa bbb ccc", -1, &r, DT_CALCRECT | DT_WORDBREAK), 3 * tm_.tmHeight);

    struct Case {
        const char* what;
        const char16_t* text;
        UINT format;
        RECT rect;
        const char16_t* shown;  // what TextOutW draws instead
        int x, y;               // and where
    } cases[] = {
        {"second line", u"aaa bbb", DT_WORDBREAK, {0, 0, Width(u"aaa") + 2, kHigh}, u"bbb", 0, tm_.tmHeight},
        {"end ellipsis",
         u"abcdefghijkl",
         DT_SINGLELINE | DT_END_ELLIPSIS,
         {0, 0, Width(u"abc...") + 1, kHigh},
         u"abc...",
         0,
         0},
        {"word ellipsis",
         u"one two three",
         DT_SINGLELINE | DT_WORD_ELLIPSIS,
         {0, 0, Width(u"one two th..."), kHigh},
         u"one two...",
         0,
         0},
        {"centred",
         u"ab",
         DT_SINGLELINE | DT_VCENTER | DT_CENTER,
         {0, 0, kWide, kHigh},
         u"ab",
         (kWide - Width(u"ab")) / 2,
         (kHigh - tm_.tmHeight) / 2},
        {"right and bottom",
         u"ab",
         DT_SINGLELINE | DT_BOTTOM | DT_RIGHT,
         {0, 0, kWide, kHigh},
         u"ab",
         kWide - Width(u"ab"),
         kHigh - tm_.tmHeight},
        {"no prefix", u"a&b", DT_NOPREFIX, {0, 0, kWide, kHigh}, u"a&b", 0, 0},
        {"tab", u"a\tb", DT_EXPANDTABS, {0, 0, kWide, kHigh}, u"b", 8 * tm_.tmAveCharWidth, 0},
    };
    for (const Case& c : cases) {
        auto expected = Draw([&] {
            TextOutW(dc_, c.x, c.y, c.shown, int(std::char_traits<char16_t>::length(c.shown)));
            // The tab case draws its first run too.
            if (c.format & DT_EXPANDTABS) TextOutW(dc_, 0, 0, u"a", 1);
            if (c.format == DT_WORDBREAK) TextOutW(dc_, 0, 0, u"aaa", 3);
        });
        RECT rect = c.rect;
        int answered = 0;
        auto got = Draw([&] { answered = DrawTextW(dc_, c.text, -1, &rect, c.format); });
        EXPECT_TRUE(got == expected) << c.what;
        const LONG bottom = (c.format & (DT_VCENTER | DT_BOTTOM)) ? c.y + tm_.tmHeight : LONG(answered);
        EXPECT_EQ(answered, bottom) << c.what;
    }
}

TEST_F(DrawTextTest, AMnemonicIsUnderlinedUnlessTheFormatSaysOtherwise)
{
    const LONG underline = tm_.tmAscent + 1, f = Width(u"F");
    auto dark = [&](const std::vector<COLORREF>& px, LONG from, LONG to) {
        int n = 0;
        for (LONG x = from; x < to; ++x) n += px[size_t(underline) * kWide + size_t(x)] != RGB(255, 255, 255);
        return n;
    };
    RECT r{0, 0, kWide, kHigh};
    auto plain = Draw([&] { DrawTextW(dc_, u"&File", -1, &r, 0); });
    EXPECT_EQ(dark(plain, 0, f), f);                   // the whole width of the F
    EXPECT_EQ(dark(plain, f + 1, Width(u"File")), 0);  // nothing under the rest
    auto hidden = Draw([&] { DrawTextW(dc_, u"&File", -1, &r, DT_HIDEPREFIX); });
    EXPECT_EQ(dark(hidden, 0, f), 0);
    auto only = Draw([&] { DrawTextW(dc_, u"&File", -1, &r, DT_PREFIXONLY); });
    EXPECT_EQ(dark(only, 0, f), f);
    EXPECT_EQ(std::count(only.begin(), only.end(), RGB(0, 0, 0)), f);  // the line and nothing else
    // "&&" is one '&' shown, and marks nothing.
    auto twice = Draw([&] { DrawTextW(dc_, u"a&&b", -1, &r, 0); });
    auto shown = Draw([&] { TextOutW(dc_, 0, 0, u"a&b", 3); });
    EXPECT_TRUE(twice == shown);
}

TEST_F(DrawTextTest, ClipsToTheRectangleUnlessNoClip)
{
    RECT r{0, 0, Width(u"ab"), kHigh};
    auto clipped = Draw([&] { DrawTextW(dc_, u"abcdef", -1, &r, DT_SINGLELINE); });
    for (int y = 0; y < kHigh; ++y)
        for (int x = r.right; x < kWide; ++x) EXPECT_EQ(clipped[size_t(y) * kWide + size_t(x)], RGB(255, 255, 255));
    auto loose = Draw([&] { DrawTextW(dc_, u"abcdef", -1, &r, DT_SINGLELINE | DT_NOCLIP); });
    auto whole = Draw([&] { TextOutW(dc_, 0, 0, u"abcdef", 6); });
    EXPECT_TRUE(loose == whole);
}

// Text goes through the shaper. The values are the face's own (DejaVu Sans, 2048 units an em): 'A' and 'V'
// advance 1401 and kern by -131, 'T' 1251 and 'o' 1253 kern by -348, U+1D5A0 (a surrogate pair) is one glyph
// of 1401. At 2048 pixels an em a unit is a pixel, so GetTextExtentPoint32W, DrawTextW and ExtTextOutW (by
// the current position it moves) all give the sums exactly.
TEST_F(DrawTextTest, TheThreeTextCallsMeasureTheShapedText)
{
    HFONT big = TestFont(-2048);
    HGDIOBJ old = SelectObject(dc_, big);
    SetTextAlign(dc_, TA_UPDATECP);
    const struct {
        std::u16string text;
        LONG width;
    } cases[] = {{u"AV", 1401 + 1401 - 131}, {u"To", 1251 + 1253 - 348}, {u"\U0001D5A0", 1401}};
    for (const auto& c : cases) {
        SIZE size{};
        ASSERT_TRUE(GetTextExtentPoint32W(dc_, c.text.data(), int(c.text.size()), &size));
        EXPECT_EQ(size.cx, c.width);
        RECT r{0, 0, 10000, 0};
        DrawTextW(dc_, c.text.data(), int(c.text.size()), &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        EXPECT_EQ(r.right, c.width);
        MoveToEx(dc_, 0, 0, nullptr);
        ExtTextOutW(dc_, 0, 0, 0, nullptr, c.text.data(), UINT(c.text.size()), nullptr);
        POINT moved{};
        MoveToEx(dc_, 0, 0, &moved);
        EXPECT_EQ(moved.x, c.width);
    }
    SetTextAlign(dc_, TA_TOP | TA_LEFT);
    SelectObject(dc_, old);
    DeleteObject(big);

    // At the test's 12 pixels the kerned 'A' advances round((1401 - 131) * 12 / 2048) = 7 pixels instead of
    // its own 8: the three draw the 'V' there.
    auto apart = Draw([&] {
        TextOutW(dc_, 0, 0, u"A", 1);
        TextOutW(dc_, 7, 0, u"V", 1);
    });
    auto together = Draw([&] { TextOutW(dc_, 0, 0, u"AV", 2); });
    EXPECT_TRUE(together == apart);
    RECT r{0, 0, kWide, kHigh};
    auto drawn = Draw([&] { DrawTextW(dc_, u"AV", 2, &r, DT_SINGLELINE); });
    EXPECT_TRUE(drawn == apart);
}

}  // namespace
}  // namespace qvtest
