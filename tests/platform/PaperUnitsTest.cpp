// Lengths between thousandths of a millimetre, tenths, whole millimetres and units per inch: rounded to the
// nearest unit, a half away from zero, and held within 32 bits.
#include "qvplatform/PaperUnits.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(PaperUnits, EachConversionRoundsToTheNearestUnit)
{
    const struct {
        const char* what;
        int32_t got;
        int32_t expected;
    } kCases[] = {
        // A4 and A5 of a GPD in 1200ths of an inch: 9921 units are 209994.5 thousandths, 6992 are 147997.3.
        {"9921 units of 1/1200 inch", qvp::UnitsToMicrons(9921, 1200), 209995},
        {"6992 units of 1/1200 inch", qvp::UnitsToMicrons(6992, 1200), 147997},
        {"209994 thousandths", qvp::MicronsToTenths(209994), 2100},
        {"296989 thousandths", qvp::MicronsToTenths(296989), 2970},
        {"209949 thousandths", qvp::MicronsToTenths(209949), 2099},
        {"184150 thousandths, a half", qvp::MicronsToTenths(184150), 1842},
        {"minus 150 thousandths, a half", qvp::MicronsToTenths(-150), -2},
        {"minus 149 thousandths", qvp::MicronsToTenths(-149), -1},
        {"209994 thousandths in millimetres", qvp::MicronsToMillimetres(209994), 210},
        {"209499 thousandths in millimetres", qvp::MicronsToMillimetres(209499), 209},
        // A4's 210 mm at 600 dots per inch: 4960.6 dots; an inch is 600 of them exactly.
        {"210000 thousandths at 600 dpi", qvp::MicronsToUnits(210000, 600), 4961},
        {"25400 thousandths at 600 dpi", qvp::MicronsToUnits(25400, 600), 600},
        {"12 units of 1/600 inch, 508 thousandths", qvp::UnitsToMicrons(12, 600), 508},
        {"5 of 2", qvp::ScaleRounded(5, 1, 2), 3},
        {"minus 5 of 2", qvp::ScaleRounded(-5, 1, 2), -3},
    };
    for (const auto& c : kCases) EXPECT_EQ(c.got, c.expected) << c.what;
}

// A limit keeps within itself: a minimum rounds up to whole tenths, a maximum down.
TEST(PaperUnits, LimitsBecomeTenthsWithinThem)
{
    const struct {
        int64_t microns;
        int32_t minimum, maximum;
    } kCases[] = {
        {140000, 1400, 1400}, {140001, 1401, 1400}, {140099, 1401, 1400}, {487999, 4880, 4879}, {0, 0, 0},
        {-1, 0, -1},          {-100, -1, -1},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(qvp::MinimumToTenths(c.microns), c.minimum) << c.microns;
        EXPECT_EQ(qvp::MaximumToTenths(c.microns), c.maximum) << c.microns;
    }
    EXPECT_EQ(qvp::MaximumToTenths(INT64_MAX), INT32_MAX);
    EXPECT_EQ(qvp::MinimumToTenths(INT64_MIN), INT32_MIN);
}

TEST(PaperUnits, HostileNumbersGiveNoOverflowAndNoDivisionByZero)
{
    EXPECT_EQ(qvp::ScaleRounded(7, 1, 0), 0);
    EXPECT_EQ(qvp::ScaleRounded(7, 1, -5), 0);
    EXPECT_EQ(qvp::UnitsToMicrons(1000, 0), 0);
    EXPECT_EQ(qvp::UnitsToMicrons(INT64_MAX, 1), INT32_MAX);
    EXPECT_EQ(qvp::UnitsToMicrons(INT64_MIN, 1), INT32_MIN);
    EXPECT_EQ(qvp::MicronsToUnits(INT64_MAX, INT64_MAX), INT32_MAX);
    EXPECT_EQ(qvp::MicronsToTenths(INT64_MIN), INT32_MIN);
    static_assert(qvp::MicronsToTenths(297000) == 2970, "usable in constant expressions");
}

}  // namespace
