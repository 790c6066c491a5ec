// The fax cover page's texts as positioned items: four fixed blocks of labels and values (the header, the
// recipient, the sender, the subject and comment) laid out from a destination of the job's destination list
// and the cover settings, and the two short texts a destination gives the job-monitor report.
//
// Labels and the count text come from the model's resource-string module; their wording is the module's.
// The destination list comes from the application: it is read only within the size handed over, and every
// text of an entry only up to the end of its field.
// Threads: nothing is shared; every call works on its arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "render/job/CoverText.h"
#include "render/job/JobOptions.h"
#include "win/types.h"

namespace Qvrend {

// One row of a cover block: what it shows (kind), the label's string id for kind 1, the style, whether x is
// its right edge, the size in tenths of a point, the position in tenths of a millimetre, the width of a line
// in ANSI bytes, the most lines and the step between lines. Kind kCoverRowEnd ends a block.
struct CoverLayoutRow {
    uint16_t kind;
    uint16_t stringId;
    uint16_t style;
    uint16_t rightAligned;
    uint16_t fontSize;
    uint16_t x, y;
    uint16_t lineWidth;
    uint16_t maxLines;
    uint16_t lineStep;
};
inline constexpr uint16_t kCoverRowEnd = 11;
inline constexpr size_t kCoverBlocks = 4;

// The rows of a block (0 to 3) in the variant (0, or 1 for any other layout variant), ended by a row of kind
// kCoverRowEnd; null for a block out of range.
const CoverLayoutRow* GetCoverLayoutRows(size_t block, uint16_t variant);

// The fields of a destination entry.
inline constexpr size_t kFaxEntryKindOffset = 0;
inline constexpr size_t kFaxEntryNumberOffset = 2;
inline constexpr size_t kFaxEntryNumberChars = 129;
inline constexpr size_t kFaxEntryPrefixKindOffset = 260;
inline constexpr size_t kFaxEntryNameOffset = 262;
inline constexpr size_t kFaxEntryNameChars = 41;
inline constexpr size_t kFaxEntrySecondTextOffset = 344;
inline constexpr size_t kFaxEntrySecondTextChars = 199;

struct FaxEntryTexts {
    uint16_t entryKind = 0;
    uint16_t prefixKind = 0;
    std::u16string number, name, secondText;
};
// The fields of a 742-byte entry, each text up to its terminator or the end of its field.
FaxEntryTexts ReadFaxEntry(const BYTE* entry);

// The lines of a text for a row: converted to the ANSI code page and walked byte by byte; CR LF ends a line
// (an empty line counts), a character that would pass `width` bytes starts a new one, a double-byte character
// counts 2 and is never split; the walk stops at `maxLines` lines and what remains at the end is the last
// line. Each line back in UTF-16. Empty for a text that cannot be converted.
std::vector<std::u16string> SplitTextLines(const std::u16string& text, size_t width, size_t maxLines);

// Adds the items of one row's text to the set (at most kMaxCoverTextItems; an item's text is cut to
// kCoverTextChars - 1 characters): one item per line, each line i placed at the row's y + i x step, a
// right-aligned row ending at its x by half an em per ANSI byte, a kind-8 text of 52 bytes or more shrunk
// to fit 107 mm. Empty lines keep their place but make no item. False when the set is full.
bool AddCoverTextItems(const CoverLayoutRow& row, const std::u16string& text, std::vector<CoverTextItem>* items);

// The dial prefixes the settings give: prefix 1 (setting item 5143) and prefix 2 (5141).
struct CoverPrefixTexts {
    std::u16string prefix1, prefix2;
};

// The items of the cover page of the destination: the four blocks in order, every row whose text is not empty.
// Labels (at most 49 characters) and the suffix texts are loaded from `resources`; a label that cannot be
// loaded leaves its row out. 1 with the items, 0 when a row would make more than kMaxCoverTextItems items.
int ComposeHeaderFooterText(const JobSetRecord& record, const CoverSheetSettings& settings,
                            const CoverPrefixTexts& prefixes, HMODULE resources, std::vector<CoverTextItem>* items);

// String 0 of the resource module with the number put in place of its first "%d" (or "%u", "%i"); every
// other character is taken as it stands, so the text can never read arguments that are not there. False when
// the string cannot be loaded.
bool FormatCountText(HMODULE resources, int number, std::string* out);

// The destination's texts for the job-monitor report, in the ANSI code page, each at most 32 bytes and never
// ending inside a double-byte character: the name, and with more than one destination the count text (count
// - 1) in place of its 21st byte onward; the number, after string 0 for an entry of kind 1, and with more than
// one destination cut to 25 bytes and followed by the count text when it is longer than 28 bytes.
// 1, or 0 when the index is not below the count or the list's entries, or a string cannot be loaded.
int FormatFaxDestinationTexts(const BYTE* list, size_t listSize, size_t index, size_t count, HMODULE resources,
                              std::string* faxName, std::string* faxNumber);

// The bytes of an ANSI text cut to at most `limit` bytes without splitting a double-byte character.
std::string CutAnsi(const std::string& text, size_t limit);

}  // namespace Qvrend
