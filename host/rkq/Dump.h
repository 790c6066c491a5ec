// The text form of a print file: one line per item in stream order (header, identification and trailer lines,
// operators with their operands, image headers and glyph records), as "qvhost rkq dump" prints it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace qvrkq {

struct DumpOptions {
    bool data = false;    // blocks, glyph rows and outlines in full
    bool pixels = false;  // images' decoded pixels as a CRC-32
};

// Writes the dump of the file to `out`. Answers true when the whole file decoded; otherwise the lines before
// the fault stay written and *error is "offset N: reason".
bool DumpStream(const uint8_t* data, size_t size, const DumpOptions& options, std::ostream& out, std::string* error);

// A text as the dump shows it: 0x20 to 0x7E as themselves but '\' as "\\", ESC "\e", CR "\r", TAB "\t", any
// other byte "\xHH"; with `quote` also '"' as "\"".
std::string EscapeText(std::string_view text, bool quote);

// The shortest decimal text that reads back to the same f32.
std::string FloatText(float value);

}  // namespace qvrkq
