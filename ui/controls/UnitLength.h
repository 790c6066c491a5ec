// A length held in two fixed-point units at once, printed in millimetres, inches or points with a chosen count of
// decimals and the user's decimal separator. The margin spin boxes, the favourites' texts and the dialogs' edit
// boxes show and round lengths through it.
#pragma once

#include <cstdint>

namespace Qvui {

struct UnitLength {
    char separator = '.';
    // The same length twice: in thousandths of a millimetre and in hundred-thousandths of an inch.
    uint32_t thousandthsMm = 0;
    uint32_t hundredThousandthsInch = 0;
    // Round half up at the last printed decimal; otherwise the digits after it are dropped.
    bool round = false;
};

// The units a caller names: a raw number (the millimetre field as it is), millimetres, inches, points.
enum UnitLengthUnit : int { kUnitRaw = 0, kUnitMillimetre = 1, kUnitInch = 2, kUnitPoint = 3 };

// Answers the length in the unit's stored decimals (0 for a raw number, 3 for millimetres, 5 for inches and
// points), rounded half up at the requested decimal when the record asks for it. Points are the inch field × 72;
// the value is computed in 64 bits, so a length of several hundred inches does not wrap. Throws
// std::invalid_argument("Unknown aUnit(%d).\n") for any other unit, the placeholder left as it is, and for more
// than 5 decimals, which no unit stores.
uint64_t RoundUnitLength(const UnitLength& length, int decimals, int unit);

// Writes the length as "INTEGER" (no decimals) or "INTEGER<separator>FRACTION" with exactly that many fraction
// digits into text (64 chars, the last always 0); true. Throws as RoundUnitLength does.
bool FormatUnitValue(const UnitLength& length, char (&text)[64], int decimals, int unit);

}  // namespace Qvui
