// The body of a device-font record written from a readable JSON form, for the "body" member of a font record
// in the render description source (DescriptionSource.h) and for tests that need bodies.
//
// Form (every member may be left out; numbers are written in their field's width, 0 when absent):
//   "aspect": [X, Y]; "ascent", "descent", "gap": the signed values A, D and G (the descent the engine sees is
//   D - A + 1000, the line gap G - D); "italic", "underline", "strikeOut": 0 or 1; "weight"; "charSet";
//   "pitchFamily": the family in the high nibble, 0 in the low nibble for a fixed-pitch font; "average",
//   "maximum": widths; "first", "last": the single-byte range; "defaultChar", "breakChar": relative to first;
//   "key", "group": the face key and the grouping name (UTF-8, written in the code page "codePage", default
//   1252); "metrics": {"lowestPPEm", "capHeight", "xHeight", "strikeoutBase", "italicAngle",
//   "superscriptYOffset", "subscriptYOffset", "superscriptYSize", "subscriptYSize", "underscoreSize",
//   "strikeoutSize"}; "widths": [W...] one per code from first to last (absent: no width table); "kerning":
//   [[FIRST, SECOND, AMOUNT]...] (absent: no kerning table); "number": the font number as hexadecimal text;
//   "lookup": {"ranges": [[LOW, HIGH, WIDTH]...], "blocks": [[LOW, [W...]]...], "pairs": [[CODE, WIDTH]...]}
//   (absent: no lookup header; pairs are written in the order given).
// The parts follow the fixed fields in the order names, metrics, widths, kerning, number, lookup.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qvhost {

// Throws std::invalid_argument naming the member at fault.
std::vector<uint8_t> BuildDeviceFontBody(const nlohmann::json& body, const std::string& where);

}  // namespace qvhost
