/*
 * Lays out the texts of a fax cover sheet and prepares the name and number texts of one fax
 * destination. Constant tables, one for each block and variant, give every text its kind, place
 * and font size. ComposeHeaderFooterText walks them, picks each row's text from the string
 * resources, the fax entry, the settings or the job record, and AddCoverTextItems turns it into
 * positioned items. Positions are tenths of a millimetre, font sizes tenths of a point; widths and
 * line breaks are reckoned in ANSI bytes. FormatFaxDestinationTexts works apart from the tables,
 * on one entry of a destination list. No state is kept between calls.
 */
#include "render/job/CoverLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/support/RenderText.h"
#include "windows.h"

namespace Qvrend {

namespace {

constexpr uint16_t kNo = 0;
constexpr uint16_t kYes = 1;
constexpr uint16_t kStyle = 1;

// Must close every table: the walk in ComposeHeaderFooterText has no row count and stops only at
// kCoverRowEnd.
constexpr CoverLayoutRow End() { return {kCoverRowEnd, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }
// Apart from the label kind 1, what a kind stands for depends on the block: kind 4 is the entry's
// second text in block 2 but senderText2 in block 3. width (ANSI bytes) and step take effect only
// when lines is 2 or more.
constexpr CoverLayoutRow Row(uint16_t kind, uint16_t id, uint16_t right, uint16_t size, uint16_t x, uint16_t y,
                             uint16_t width, uint16_t lines, uint16_t step)
{
    return {kind, id, kStyle, right, size, x, y, width, lines, step};
}

// Blocks 1 to 4 in variant 0 and 1.
constexpr CoverLayoutRow kBlock1V0[] = {Row(1, 1774, kYes, 100, 1750, 518, 0, 1, 0),
                                        Row(0, 0, kYes, 100, 1397, 518, 0, 1, 0), End()};
// Besides the label's string, variant 1 moves the right edge of the header text from 1397 to 1715.
constexpr CoverLayoutRow kBlock1V1[] = {Row(1, 1775, kYes, 100, 1750, 518, 0, 1, 0),
                                        Row(0, 0, kYes, 100, 1715, 518, 0, 1, 0), End()};
// The number's label has kind 7 instead of 1, so that it can be left out together with the number
// in the kind-8 row.
constexpr CoverLayoutRow kBlock2V0[] = {Row(1, 1776, kNo, 110, 350, 680, 0, 1, 0),
                                        Row(2, 0, kNo, 145, 680, 669, 40, 1, 0),
                                        Row(3, 0, kNo, 120, 1708, 676, 0, 1, 0),
                                        Row(4, 0, kNo, 90, 680, 762, 40, 2, 40),
                                        Row(5, 0, kYes, 90, 1750, 762, 0, 1, 0),
                                        Row(7, 1778, kNo, 90, 350, 870, 0, 1, 0),
                                        Row(8, 0, kNo, 120, 680, 864, 100, 1, 0),
                                        End()};
// Without rows of kind 3 and 5, the settings' nameSuffix and secondTextSuffix have no effect in
// variant 1.
constexpr CoverLayoutRow kBlock2V1[] = {Row(1, 1777, kNo, 110, 350, 680, 0, 1, 0),
                                        Row(2, 0, kNo, 145, 680, 669, 40, 1, 0),
                                        Row(4, 0, kNo, 90, 680, 762, 40, 2, 40),
                                        Row(7, 1779, kNo, 90, 350, 870, 0, 1, 0),
                                        Row(8, 0, kNo, 120, 680, 864, 100, 1, 0),
                                        End()};
// The five lines of the kind-4 row start at y 1101, 1141, 1181, 1221 and 1261, above the next row
// at 1323; more lines or a larger step would need the rows below moved.
constexpr CoverLayoutRow kBlock3V0[] = {Row(1, 1780, kNo, 110, 350, 1021, 0, 1, 0),
                                        Row(2, 0, kNo, 145, 680, 1010, 40, 1, 0),
                                        Row(4, 0, kNo, 90, 680, 1101, 40, 5, 40),
                                        Row(1, 1782, kNo, 90, 350, 1335, 0, 1, 0),
                                        Row(6, 0, kNo, 140, 680, 1323, 30, 1, 0),
                                        Row(1, 1784, kNo, 90, 350, 1418, 0, 1, 0),
                                        Row(8, 0, kNo, 140, 680, 1406, 30, 1, 0),
                                        End()};
// Differs from variant 0 only in the label strings, so a change of position belongs in both
// tables. The same holds for block 4.
constexpr CoverLayoutRow kBlock3V1[] = {Row(1, 1781, kNo, 110, 350, 1021, 0, 1, 0),
                                        Row(2, 0, kNo, 145, 680, 1010, 40, 1, 0),
                                        Row(4, 0, kNo, 90, 680, 1101, 40, 5, 40),
                                        Row(1, 1783, kNo, 90, 350, 1335, 0, 1, 0),
                                        Row(6, 0, kNo, 140, 680, 1323, 30, 1, 0),
                                        Row(1, 1785, kNo, 90, 350, 1418, 0, 1, 0),
                                        Row(8, 0, kNo, 140, 680, 1406, 30, 1, 0),
                                        End()};
// The comment's 16 lines at a step of 49 run from y 1744 to 2479.
constexpr CoverLayoutRow kBlock4V0[] = {Row(1, 1786, kNo, 100, 350, 1650, 0, 1, 0),
                                        Row(9, 0, kNo, 130, 680, 1640, 40, 1, 0),
                                        Row(1, 1788, kNo, 90, 350, 1744, 0, 1, 0),
                                        Row(10, 0, kNo, 110, 680, 1744, 40, 16, 49), End()};
constexpr CoverLayoutRow kBlock4V1[] = {Row(1, 1787, kNo, 100, 350, 1650, 0, 1, 0),
                                        Row(9, 0, kNo, 130, 680, 1640, 40, 1, 0),
                                        Row(1, 1789, kNo, 90, 350, 1744, 0, 1, 0),
                                        Row(10, 0, kNo, 110, 680, 1744, 40, 16, 49), End()};

// Indexed by zero-based block, then variant: block 2 of the tables is index 1 here and in
// ComposeHeaderFooterText.
constexpr const CoverLayoutRow* kBlocks[kCoverBlocks][2] = {{kBlock1V0, kBlock1V1},
                                                            {kBlock2V0, kBlock2V1},
                                                            {kBlock3V0, kBlock3V1},
                                                            {kBlock4V0, kBlock4V1}};

// The longest label, in characters.
constexpr int kLabelChars = 49;
// The most bytes of a fax text for the job-monitor report.
constexpr size_t kFaxTextBytes = 32;
// Where the count text goes into a name, and the limits of a number with it.
constexpr size_t kNameCountAt = 20;
constexpr size_t kNumberCutAbove = 28;
constexpr size_t kNumberCutTo = 25;
// A kind-8 text this long or longer is shrunk to fit 107 mm.
constexpr size_t kShrinkFromBytes = 52;
constexpr double kShrinkWidthMm = 107.0;
constexpr double kMmPerPoint = 0.35277777777777775;

// Puts the value together from single bytes, low byte first, so the entry needs no alignment.
uint16_t U16At(const BYTE* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

// Stops at the first zero or after chars characters, so a field filled to its end needs no
// terminator.
std::u16string FieldText(const BYTE* at, size_t chars)
{
    std::u16string text;
    for (size_t i = 0; i < chars; ++i) {
        const char16_t c = U16At(at + 2 * i);
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

// As FieldText, for WCHAR arrays: without a zero, std::find answers the end and the whole field is
// taken.
std::u16string RecordText(const WCHAR* field, size_t chars)
{
    const WCHAR* end = std::find(field, field + chars, WCHAR{0});
    return std::u16string(field, end);
}

// The buffer has one place more than chars, for the terminator LoadStringW writes; a longer string
// is cut to chars characters. A missing string or a null module gives an empty text.
std::u16string LoadText(HMODULE resources, UINT id, int chars)
{
    if (!resources) return {};
    std::vector<WCHAR> buffer(static_cast<size_t>(chars) + 1, WCHAR{0});
    const int n = LoadStringW(resources, id, buffer.data(), chars + 1);
    return n > 0 ? std::u16string(buffer.data(), static_cast<size_t>(n)) : std::u16string();
}

// Serves as a width measure in half-width units, in which a two-byte character counts 2. If the
// conversion fails, the number of UTF-16 units stands in.
size_t AnsiBytes(const std::u16string& text)
{
    std::string ansi;
    return WideToAnsiAlloc(text.c_str(), &ansi) ? ansi.size() : text.size();
}

// The caller makes sure that at is inside the text and is the start of a character: a trail byte
// can have a lead byte's value.
bool Lead(const std::string& text, size_t at) { return IsDBCSLeadByte(static_cast<BYTE>(text[at])) != 0; }

}  // namespace

// Any non-zero variant means variant 1. Null comes back only for a block outside the tables.
const CoverLayoutRow* GetCoverLayoutRows(size_t block, uint16_t variant)
{
    return block < kCoverBlocks ? kBlocks[block][variant == 0 ? 0 : 1] : nullptr;
}

FaxEntryTexts ReadFaxEntry(const BYTE* entry)
{
    FaxEntryTexts texts;
    if (!entry) return texts;
    texts.entryKind = U16At(entry + kFaxEntryKindOffset);
    texts.prefixKind = U16At(entry + kFaxEntryPrefixKindOffset);
    texts.number = FieldText(entry + kFaxEntryNumberOffset, kFaxEntryNumberChars);
    texts.name = FieldText(entry + kFaxEntryNameOffset, kFaxEntryNameChars);
    texts.secondText = FieldText(entry + kFaxEntrySecondTextOffset, kFaxEntrySecondTextChars);
    return texts;
}

// Walks from the start character by character, since a cut at a fixed byte could split a two-byte
// character. With limit 32, 31 single bytes followed by a two-byte character give 31 bytes.
std::string CutAnsi(const std::string& text, size_t limit)
{
    size_t at = 0;
    while (at < text.size()) {
        // A lead byte at the very end has no partner and counts as one byte.
        const size_t length = Lead(text, at) && at + 1 < text.size() ? 2 : 1;
        if (at + length > limit) break;
        at += length;
    }
    return text.substr(0, at);
}

// Breaks at CR LF and after width bytes, without regard to words; width 0 means no wrapping. Text
// beyond maxLines is dropped: 85 single-byte characters at width 40 with two lines give 40 and 40,
// and the last 5 are lost. A failed conversion to ANSI gives no lines.
std::vector<std::u16string> SplitTextLines(const std::u16string& text, size_t width, size_t maxLines)
{
    std::vector<std::u16string> lines;
    std::string ansi;
    if (!WideToAnsiAlloc(text.c_str(), &ansi)) return lines;
    std::vector<std::string> parts;
    std::string line;
    size_t at = 0;
    while (at < ansi.size() && parts.size() < maxLines) {
        // Tested before the width, so a CR LF right after a full line ends that line and adds no
        // blank one. Two in a row give an empty line, which counts towards maxLines.
        if (ansi[at] == '\r' && at + 1 < ansi.size() && ansi[at + 1] == '\n') {
            parts.push_back(line);
            line.clear();
            at += 2;
            continue;
        }
        const size_t length = Lead(ansi, at) && at + 1 < ansi.size() ? 2 : 1;
        // The test for an empty line lets a two-byte character stand alone at width 1 instead of
        // pushing empty lines.
        if (width > 0 && !line.empty() && line.size() + length > width) {
            parts.push_back(line);
            line.clear();
            if (parts.size() >= maxLines) break;
        }
        line.append(ansi, at, length);
        at += length;
    }
    if (parts.size() < maxLines && !line.empty()) parts.push_back(line);
    for (const std::string& part : parts) {
        std::u16string wide;
        // The line stays in the list as an empty one, so the lines after it keep their vertical
        // places.
        if (!AnsiToWideAlloc(part.c_str(), &wide)) wide.clear();
        lines.push_back(wide);
    }
    return lines;
}

// Answers false without a list or when the list is full; items added before that stay in it. A
// text that yields no lines still counts as success.
bool AddCoverTextItems(const CoverLayoutRow& row, const std::u16string& text, std::vector<CoverTextItem>* items)
{
    if (!items) return false;
    // A single-line row takes the text whole: it is neither wrapped nor split at CR LF.
    const std::vector<std::u16string> lines = row.maxLines < 2 ? std::vector<std::u16string>{text}
                                                               : SplitTextLines(text, row.lineWidth, row.maxLines);
    uint16_t fontSize = row.fontSize;
    // Applies to the fax number in block 2 and to senderText4 in block 3. The new size depends on
    // the byte count alone, not on the row's size: 52 bytes give 107 / 52 * 2 / 0.35278 * 10 =
    // 116.6, cut to 116, or 11.6 points.
    if (row.kind == 8) {
        const size_t bytes = AnsiBytes(text);
        if (bytes >= kShrinkFromBytes)
            fontSize =
                static_cast<uint16_t>(std::trunc(kShrinkWidthMm / static_cast<float>(bytes) * 2 / kMmPerPoint * 10));
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        // An empty line makes no item, but i still counts it, so the gap remains: a comment of
        // "A", a blank line and "B" puts B at 1744 + 2 * 49 = 1842.
        if (lines[i].empty()) continue;
        if (items->size() >= kMaxCoverTextItems) return false;
        CoverTextItem item;
        const long y = static_cast<long>(row.y) + static_cast<long>(i) * row.lineStep;
        long x = row.x;
        // x is the right edge here, so the estimated width is taken off. Ten bytes at size 100
        // give 10 * 25.4 / 72 * 5 * 10 = 176, which moves x from 1750 to 1574.
        if (row.rightAligned) {
            // Half an em per byte, in tenths of a millimetre.
            const double em = static_cast<float>(row.fontSize / 10.0);
            const double half = static_cast<float>(static_cast<double>(AnsiBytes(lines[i])) * 0.5);
            x -= static_cast<long>(std::trunc(em * 25.4 / 72 * half * 10));
        }
        // A right-aligned text wider than its edge allows would make x negative and wrap round in
        // 16 bits; it starts at 0 instead.
        item.x = static_cast<uint16_t>(std::clamp<long>(x, 0, 0xFFFF));
        item.y = static_cast<uint16_t>(std::clamp<long>(y, 0, 0xFFFF));
        item.fontSize = fontSize;
        item.style = row.style;
        size_t length = std::min(lines[i].size(), kCoverTextChars - 1);
        // A pair of surrogates is kept whole or left out.
        if (length < lines[i].size() && length > 0 && lines[i][length - 1] >= 0xD800 && lines[i][length - 1] < 0xDC00)
            --length;
        std::copy(lines[i].begin(), lines[i].begin() + static_cast<std::ptrdiff_t>(length), item.text);
        items->push_back(item);
    }
    return true;
}

// Clears the list, then fills it in table order. Answers 1, or 0 without a list or as soon as an
// item no longer fits; the list then holds the items made so far. A row whose text is empty is
// passed over, but a kind-1 label is placed even when its value is empty.
int ComposeHeaderFooterText(const JobSetRecord& record, const CoverSheetSettings& settings,
                            const CoverPrefixTexts& prefixes, HMODULE resources, std::vector<CoverTextItem>* items)
{
    if (!items) return 0;
    items->clear();
    const FaxEntryTexts entry = ReadFaxEntry(record.entry);
    const bool fromSettings = settings.recipientFromSettings == 1;
    // Entry kind 1 drops only the number and its label; a recipient from the settings also
    // replaces the entry's name and drops its second text and both suffixes.
    const bool noNumber = entry.entryKind == 1 || fromSettings;
    for (size_t block = 0; block < kCoverBlocks; ++block) {
        // block stays below kCoverBlocks, so the returned pointer is never null.
        for (const CoverLayoutRow* row = GetCoverLayoutRows(block, settings.layoutVariant); row->kind != kCoverRowEnd;
             ++row) {
            std::u16string text;
            if (row->kind == 1) {
                text = LoadText(resources, row->stringId, kLabelChars);
            } else if (block == 0) {
                if (row->kind == 0) text = RecordText(settings.headerText, std::size(settings.headerText));
            } else if (block == 1) {
                switch (row->kind) {
                case 2:
                    text = fromSettings ? RecordText(settings.recipientName, std::size(settings.recipientName))
                                        : entry.name;
                    break;
                case 3:
                    if (!fromSettings && (settings.nameSuffix == 1 || settings.nameSuffix == 2))
                        text = LoadText(resources, settings.nameSuffix == 1 ? 1770 : 1771, kLabelChars);
                    break;
                case 4:
                    if (!fromSettings) text = entry.secondText;
                    break;
                case 5:
                    if (!fromSettings && (settings.secondTextSuffix == 1 || settings.secondTextSuffix == 2))
                        text = LoadText(resources, settings.secondTextSuffix == 1 ? 1772 : 1773, kLabelChars);
                    break;
                case 7:
                    if (!noNumber) text = LoadText(resources, row->stringId, kLabelChars);
                    break;
                case 8:
                    if (!noNumber) {
                        // The prefix goes directly before the number and adds to the byte count
                        // that decides on shrinking in AddCoverTextItems.
                        if (settings.usePrefix == 1 && entry.prefixKind == 1) text = prefixes.prefix1;
                        else if (settings.usePrefix == 1 && entry.prefixKind == 2) text = prefixes.prefix2;
                        text += entry.number;
                    }
                    break;
                default: break;
                }
            } else if (block == 2) {
                switch (row->kind) {
                case 2: text = RecordText(settings.senderText1, std::size(settings.senderText1)); break;
                case 4: text = RecordText(settings.senderText2, std::size(settings.senderText2)); break;
                case 6: text = RecordText(settings.senderText3, std::size(settings.senderText3)); break;
                case 8: text = RecordText(settings.senderText4, std::size(settings.senderText4)); break;
                default: break;
                }
            } else {
                if (row->kind == 9) text = RecordText(record.subject, std::size(record.subject));
                else if (row->kind == 10) text = RecordText(record.comment, std::size(record.comment));
            }
            if (!text.empty() && !AddCoverTextItems(*row, text, items)) return 0;
        }
    }
    return 1;
}

// Puts number in place of the first %d, %u or %i and copies everything else as it stands, further
// placeholders included: "+%d" with 3 becomes "+3". Answers false with an empty result when string
// 0 cannot be loaded or converted.
bool FormatCountText(HMODULE resources, int number, std::string* out)
{
    if (!out) return false;
    out->clear();
    // String 0's text is a few words; a longer one is cut.
    const std::u16string format = LoadText(resources, 0, 255);
    std::string ansi;
    if (format.empty() || !WideToAnsiAlloc(format.c_str(), &ansi)) return false;
    bool placed = false;
    for (size_t at = 0; at < ansi.size(); ++at) {
        if (!placed && ansi[at] == '%' && at + 1 < ansi.size() &&
            (ansi[at + 1] == 'd' || ansi[at + 1] == 'u' || ansi[at + 1] == 'i')) {
            *out += std::to_string(number);
            placed = true;
            ++at;
            continue;
        }
        *out += ansi[at];
    }
    return true;
}

// Answers 1 on success and 0 otherwise; both outputs are written only at the end, so a failure
// leaves them untouched. A count of 0 always fails, as no index is below it.
int FormatFaxDestinationTexts(const BYTE* list, size_t listSize, size_t index, size_t count, HMODULE resources,
                              std::string* faxName, std::string* faxNumber)
{
    if (!faxName || !faxNumber || index >= count) return 0;
    BYTE entryBytes[kFaxListEntrySize] = {};
    if (!GetHeaderFooterItem(list, listSize, index, entryBytes)) return 0;
    const FaxEntryTexts entry = ReadFaxEntry(entryBytes);
    std::string countText;
    // The text tells how many destinations there are besides this one: for count 4 it carries 3.
    if (count > 1 && !FormatCountText(resources, static_cast<int>(count - 1), &countText)) return 0;

    std::string name;
    if (!WideToAnsiAlloc(entry.name.c_str(), &name)) return 0;
    name = CutAnsi(name, kFaxTextBytes);
    // The name gives way to the count text: at most 20 bytes of it remain, which leaves 12 for the
    // count text within the 32.
    if (count > 1) name = CutAnsi(CutAnsi(name, kNameCountAt) + countText, kFaxTextBytes);

    std::string number;
    if (entry.entryKind == 1) {
        const std::u16string prefix = LoadText(resources, 0, 255);
        if (prefix.empty() || !WideToAnsiAlloc(prefix.c_str(), &number)) return 0;
    }
    std::string digits;
    if (!WideToAnsiAlloc(entry.number.c_str(), &digits)) return 0;
    number = CutAnsi(number + digits, kFaxTextBytes);
    // Only a number above 28 bytes gets the count text: 30 bytes are cut to 25, leaving 7 for the
    // count text, while 28 bytes stay as they are.
    if (count > 1 && number.size() > kNumberCutAbove)
        number = CutAnsi(CutAnsi(number, kNumberCutTo) + countText, kFaxTextBytes);
    *faxName = name;
    *faxNumber = number;
    return 1;
}

}  // namespace Qvrend
