// The positional formatter of page decorations: directives, literal text and the length limit.
#include <gtest/gtest.h>

#include <string>

#include "ui/docevents/FormatPositional.h"

namespace {

using Qvui::FormatPositional;

struct Case {
    const char* name;
    const char16_t* format;
    size_t maxLength;
    std::u16string expected;
};

// Every case gets the same three arguments: a year, a month and a day as the date texts pass them.
TEST(FormatPositional, FormatsByPositionAndRules)
{
    const Case cases[] = {
        {"day-month-year", u"%3s/%2s/%1d", 11, u"05/03/2025"},
        {"month-day-year", u"%2s/%3s/%1d", 11, u"03/05/2025"},
        {"year-month-day", u"%1d/%2s/%3s", 11, u"2025/03/05"},
        // "%%" prints one "%"; the directives around it still count from 0.
        {"percent", u"%d%% of %s", 0, u"2025% of 03"},
        // An upper-case directive takes its argument and prints nothing: the day moves to the third slot.
        {"upper case", u"[%D]%s-%s", 0, u"[]03-05"},
        {"numbered upper case", u"%1D%2S%3s", 0, u"05"},
        // Two directives, so an index of 3 is at or above the count and stays as written.
        {"index above count", u"%1d %3s", 0, u"2025 %3s"},
        // A "%" that starts no directive is text.
        {"stray percent", u"100% %x %0s %", 0, u"100% %x %0s %"},
        // The day would bring the length to 10: it is left out, the shorter "!" after it still fits.
        {"cut by maximum", u"%1d/%2s/%3s!", 10, u"2025/03/!"},
        {"exactly at maximum", u"%1d", 4, u""},
        {"no directives", u"Page", 0, u"Page"},
    };
    for (const Case& c : cases) {
        char16_t out[64];
        const int length = FormatPositional(out, c.maxLength, c.format, 2025, u"03", u"05");
        EXPECT_EQ(std::u16string(out), c.expected) << c.name;
        EXPECT_EQ(length, static_cast<int>(c.expected.size())) << c.name;
    }
}

TEST(FormatPositional, IntegersAndNullTexts)
{
    char16_t out[64];
    EXPECT_EQ(FormatPositional(out, 0, u"%d|%d|%d", -2147483647 - 1, 0, 7), 15);
    EXPECT_EQ(std::u16string(out), u"-2147483648|0|7");
    // A null text prints nothing rather than being read.
    EXPECT_EQ(FormatPositional(out, 0, u"<%s>", static_cast<const char16_t*>(nullptr)), 2);
    EXPECT_EQ(std::u16string(out), u"<>");
    // A directive of one index twice takes two arguments and prints the later in both places.
    EXPECT_EQ(FormatPositional(out, 0, u"%1s %1s", u"first", u"second"), 13);
    EXPECT_EQ(std::u16string(out), u"second second");
}

// Directives are read in the first 19 pieces only; later ones are copied. Eleven and more unnumbered
// directives each take their own argument.
TEST(FormatPositional, ManyDirectives)
{
    char16_t out[128];
    FormatPositional(out, 0, u"%d%d%d%d%d%d%d%d%d%d%d%d", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    EXPECT_EQ(std::u16string(out), u"123456789101112");

    std::u16string format;
    for (int i = 0; i < 21; ++i) format += u"%d";
    FormatPositional(out, 0, format.c_str(), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19);
    EXPECT_EQ(std::u16string(out), u"12345678910111213141516171819%d%d");

    Qvui::PositionalItem items[Qvui::kMaxPositionalItems];
    size_t count = 0;
    EXPECT_EQ(Qvui::ParsePositionalFormat(format.c_str(), items, &count), 20u);
    EXPECT_EQ(count, 19u);
    EXPECT_EQ(items[19].kind, Qvui::PositionalItem::Literal);
    EXPECT_EQ(items[19].length, 4u);
}

}  // namespace
