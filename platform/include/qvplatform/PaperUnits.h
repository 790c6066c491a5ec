// Lengths between the units paper sizes come in: thousandths of a millimetre (forms, the cores' papers and every
// "PaperDimension"), tenths of a millimetre (the public DEVMODE's dmPaperWidth and dmPaperLength, DC_PAPERSIZE,
// the user sizes of the descriptions) and units per inch (a GPD's master units, device pixels).
//
// A size rounds to the nearest unit, a half away from zero, never by truncation: A4 of a 1200-unit GPD is
// 9921 × 14031 units, 209994.5 × 296989.5 thousandths, and must read 2100 × 2970 tenths as Windows' form does, not
// 2099 × 2969. A limit rounds towards its inside (MinimumToTenths, MaximumToTenths). Results are held within the
// 32-bit range; a divisor that is not positive gives 0.
#pragma once

#include <cstdint>

namespace qvp {

namespace paper_units_detail {
// Far below the range where a product of a length and a resolution could overflow 64 bits.
constexpr int64_t Held(int64_t v, int64_t limit = int64_t{1} << 40)
{
    return v > limit ? limit : v < -limit ? -limit : v;
}
constexpr int32_t Clamp32(int64_t v)
{
    return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
}
// The greatest whole number not above a / b, for b > 0.
constexpr int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
}  // namespace paper_units_detail

// value × numerator / denominator, rounded to the nearest whole number.
constexpr int32_t ScaleRounded(int64_t value, int64_t numerator, int64_t denominator)
{
    using namespace paper_units_detail;
    if (denominator <= 0) return 0;
    const int64_t product = Held(value) * Held(numerator, int64_t{1} << 20);
    const int64_t magnitude = ((product < 0 ? -product : product) + denominator / 2) / denominator;
    return Clamp32(product < 0 ? -magnitude : magnitude);
}

// Thousandths of a millimetre to tenths.
constexpr int32_t MicronsToTenths(int64_t microns) { return ScaleRounded(microns, 1, 100); }

// A limit in thousandths of a millimetre as whole tenths that keep within it, so that a field admitting the tenths
// between them admits only sizes the printer takes: the least number of tenths not below a minimum (140001 gives
// 1401, where the nearest, 1400, lies below it), the greatest not above a maximum (487999 gives 4879).
constexpr int32_t MinimumToTenths(int64_t microns)
{
    using namespace paper_units_detail;
    return Clamp32(-FloorDiv(-Held(microns), 100));
}
constexpr int32_t MaximumToTenths(int64_t microns)
{
    using namespace paper_units_detail;
    return Clamp32(FloorDiv(Held(microns), 100));
}

// Thousandths of a millimetre to whole millimetres.
constexpr int32_t MicronsToMillimetres(int64_t microns) { return ScaleRounded(microns, 1, 1000); }

// Thousandths of a millimetre to units of which unitsPerInch make an inch (device pixels, master units).
constexpr int32_t MicronsToUnits(int64_t microns, int64_t unitsPerInch)
{
    return ScaleRounded(microns, unitsPerInch, 25400);
}

// Units of which unitsPerInch make an inch to thousandths of a millimetre.
constexpr int32_t UnitsToMicrons(int64_t units, int64_t unitsPerInch)
{
    return ScaleRounded(units, 25400, unitsPerInch);
}

}  // namespace qvp
