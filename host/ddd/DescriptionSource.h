// The project's own writer of binary render descriptions: a readable JSON source compiled into the ".ddd" and
// ".cdd" pair that the rendering plug-in reads.
//
// Source format ("format": "qvddd/1"); every member but "format" and "header" may be left out:
//   "header":      {"first": TEXT, "version": "NAME:MAJOR.MINOR.BUILD", "level": N, "model": TEXT}; the header of
//                  both files (first text and model name at most 63 bytes, the version at most 23, in the ANSI
//                  code page). "cddHeader" (same members) gives the ".cdd" a header of its own.
//   "properties":  {"N": ITEMS, ...} for properties 1 to 41 of the ".ddd" (property 0, the directory offset, is
//                  the compiler's); "cddProperties" the same for the ".cdd". ITEMS is a list (or one item): a
//                  number where the item size is fixed (written in that size), a text where it is stored
//                  (the record text's body is the item). A property with a fixed count needs exactly that many
//                  items; an absent one is written as zeros (fixed) or with no items (stored count).
//   record lists, each record {"id": N, "file": "ddd"|"cdd" (default "ddd"), fields...}, in directory order:
//     "bins", "mediaTypes": "name": TEXT, "sizePair": ID, "code": N, "keys": [N...], "values": [N...],
//                  "usable": N (level 512), "secondText": TEXT (level 1024)
//     "papers":    "name": TEXT, "attribute": N, "size": ID, "printable": ID, "margins": ID, "code1": N,
//                  "code2": N, "bypassRule": N and "bypassRange": ID or 0 (level 512), "code3": N (level 1280)
//     "fonts":     "name": TEXT, "secondText": TEXT, "faces": [TEXT...], "aliases": [TEXT...], "skipped": HEX,
//                  "data": HEX (the font data block) or "body": {...} (the block written from the form of
//                  DeviceFontBody.h), "number": N, "values": [VALUE...] (level 1024)
//     "sizePairs": "first": [X, Y], "second": [X, Y]
//   Fields marked with a level are written only when the format level of the record's file is at least that.
//   TEXT:  a string (stored as complemented ANSI text), {"library": N, "id": M} (a reference to string M of
//          string-resource library N), or {"bytes": HEX} (the body exactly as given).
//   VALUE: {"kind": K, "value": N} for kinds 1, 2, 3, 4, 5, 8 and 10, {"kind": 7, "value": FLOAT},
//          {"kind": 6, "text": TEXT}, {"kind": K} for an empty value, or {"kind": K, "size": N, "bytes": HEX}
//          written exactly as given.
// Numbers must fit their fields. The types the rendering plug-in does not read get empty blocks.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qvhost {

struct CompiledDescription {
    std::vector<uint8_t> ddd;
    std::vector<uint8_t> cdd;
};

// Throws std::invalid_argument naming the member at fault when the source does not follow the format.
CompiledDescription CompileDescription(const nlohmann::json& source);

}  // namespace qvhost
