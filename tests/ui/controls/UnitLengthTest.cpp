/*
 * Checks that lengths kept as whole numbers print as the right decimal text in millimetres,
 * inches, points or as a raw number. Mm and Inch build a length with one integer field set, and
 * Format passes it through FormatUnitValue and returns a string to compare. RoundUnitLength is
 * also checked alone, where results stay scaled integers.
 */
#include "ui/controls/UnitLength.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace Qvui {
namespace {

UnitLength Mm(uint32_t thousandths, bool round, char separator = '.')
{
    UnitLength length;
    length.separator = separator;
    length.thousandthsMm = thousandths;
    length.round = round;
    return length;
}

UnitLength Inch(uint32_t hundredThousandths, bool round)
{
    UnitLength length;
    length.hundredThousandthsInch = hundredThousandths;
    length.round = round;
    return length;
}

std::string Format(const UnitLength& length, int decimals, int unit)
{
    char text[64];
    // The fill makes a missing terminator visible: leftover x characters would follow the number
    // in the compared text.
    std::memset(text, 'x', sizeof text);
    EXPECT_TRUE(FormatUnitValue(length, text, decimals, unit));
    return text;
}

TEST(UnitLengthTest, PrintsEachUnitWithItsDecimalsAndSeparator)
{
    struct Case {
        UnitLength length;
        int decimals;
        int unit;
        const char* text;
    };
    const Case cases[] = {
        {Mm(12345, true, ','), 1, kUnitMillimetre, "12,3"},
        {Mm(12345, true, ','), 2, kUnitMillimetre, "12,35"},
        {Mm(12349, false), 1, kUnitMillimetre, "12.3"},  // without rounding the digits are dropped
        {Mm(12349, true), 0, kUnitMillimetre, "12"},
        {Mm(12500, true), 0, kUnitMillimetre, "13"},  // half rounds up
        {Mm(12005, false), 3, kUnitMillimetre, "12.005"},
        {Mm(7, false), 0, kUnitRaw, "7"},
        {Mm(7, true), 2, kUnitRaw, "7.00"},  // a raw number has no fraction
        {Inch(150000, true), 2, kUnitInch, "1.50"},
        {Inch(150000, true), 0, kUnitPoint, "108"},
        {Inch(1, false), 5, kUnitInch, "0.00001"},
        {Inch(100000, false), 4, kUnitPoint, "72.0000"},
        // 700 inches in points: the inch field × 72 passes 2^32 and must not wrap to a small length.
        {Inch(70000000, false), 0, kUnitPoint, "50400"},
        {Inch(70000000, true), 1, kUnitPoint, "50400.0"},
        {Inch(4294967295u, true), 0, kUnitInch, "42950"},  // rounding past the field's top
    };
    for (const Case& c : cases) EXPECT_EQ(Format(c.length, c.decimals, c.unit), c.text) << c.text;
}

TEST(UnitLengthTest, RoundingAddsHalfOfTheDroppedDigits)
{
    // Millimetres carry three decimals, so keeping one drops two digits and half of 100 is added:
    // 12345 + 50 = 12395. The dropped digits are still in the result.
    EXPECT_EQ(RoundUnitLength(Mm(12345, true), 1, kUnitMillimetre), 12395u);
    EXPECT_EQ(RoundUnitLength(Mm(12345, true), 3, kUnitMillimetre), 12345u);
    EXPECT_EQ(RoundUnitLength(Inch(100000, false), 0, kUnitPoint), 7200000u);
    // 70000000 × 72 = 5040000000 is above 4294967295, so the result must be wider than 32 bits.
    EXPECT_EQ(RoundUnitLength(Inch(70000000, false), 0, kUnitPoint), 5040000000u);
}

TEST(UnitLengthTest, AnUnknownUnitOrTooManyDecimalsThrowsTheUnfilledText)
{
    // int{} keeps every pair a std::pair<int, int>, as the braced list needs one element type.
    for (const auto& [unit, decimals] :
         {std::pair{4, 1}, std::pair{-1, 0}, std::pair{int{kUnitInch}, 6}, std::pair{int{kUnitMillimetre}, -1}}) {
        try {
            RoundUnitLength(Mm(1000, true), decimals, unit);
            // Reached only when nothing was thrown; without it such a case would pass.
            ADD_FAILURE() << unit << " " << decimals;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Unknown aUnit(%d).\n");
        }
        char text[64];
        EXPECT_THROW(FormatUnitValue(Mm(1000, true), text, decimals, unit), std::invalid_argument);
    }
}

}  // namespace
}  // namespace Qvui
