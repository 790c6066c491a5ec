/*
 * Rounds and prints fixed-point lengths in integer arithmetic. A table row gives each unit's
 * stored decimals and divisor; FormatUnitValue takes the rounded value from RoundUnitLength and
 * splits it by that row into integer part and fraction.
 */
#include "ui/controls/UnitLength.h"

#include <cinttypes>
#include <cstdio>
#include <stdexcept>

namespace Qvui {

namespace {

constexpr int kMaxDecimals = 5;

struct UnitRow {
    int unit;
    int storedDecimals;
    uint64_t onePart;  // 10 to the power of the stored decimals: the integer part's divisor
};

constexpr UnitRow kUnits[] = {
    {kUnitRaw, 0, 1},
    {kUnitMillimetre, 3, 1000},
    {kUnitInch, 5, 100000},
    {kUnitPoint, 5, 100000},
};

constexpr uint64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000};

// Limiting decimals to 0 to 5 keeps each positive count of dropped digits a valid index into
// kPowersOfTen.
const UnitRow& FindUnit(int unit, int decimals)
{
    // The message names the unit by a placeholder it never fills: callers match the text as it stands.
    for (const UnitRow& row : kUnits)
        if (row.unit == unit && decimals >= 0 && decimals <= kMaxDecimals) return row;
    throw std::invalid_argument("Unknown aUnit(%d).\n");
}

uint64_t SourceValue(const UnitLength& length, int unit)
{
    switch (unit) {
    case kUnitInch: return length.hundredThousandthsInch;
    // The widening has to come before the multiplication: in 32 bits the product would wrap from
    // about 597 inches.
    case kUnitPoint: return uint64_t{length.hundredThousandthsInch} * 72;
    default: return length.thousandthsMm;
    }
}

}  // namespace

uint64_t RoundUnitLength(const UnitLength& length, int decimals, int unit)
{
    const UnitRow& row = FindUnit(unit, decimals);
    const uint64_t value = SourceValue(length, unit);
    const int dropped = row.storedDecimals - decimals;
    if (!length.round || dropped <= 0) return value;
    // This only adds half a step; the digits below it stay for the caller to cut. 12350 at one
    // decimal becomes 12400 and prints as 12.4.
    return value + kPowersOfTen[dropped] / 2;
}

bool FormatUnitValue(const UnitLength& length, char (&text)[64], int decimals, int unit)
{
    const UnitRow& row = FindUnit(unit, decimals);
    const uint64_t value = RoundUnitLength(length, decimals, unit);
    const uint64_t integer = value / row.onePart;
    if (decimals == 0) {
        std::snprintf(text, sizeof text, "%" PRIu64, integer);
    } else {
        uint64_t fraction = value % row.onePart;
        const int dropped = row.storedDecimals - decimals;
        if (dropped > 0) fraction /= kPowersOfTen[dropped];
        std::snprintf(text, sizeof text, "%" PRIu64 "%c%0*" PRIu64, integer, length.separator, decimals, fraction);
    }
    text[sizeof text - 1] = '\0';
    return true;
}

}  // namespace Qvui
