/*
 * Converts between the packed special-pages blob and SpecialPageEntry values, and turns decimal
 * attribute texts into the codes the records store. The parser asks SpecialPageRecordSize whether
 * a kind is known and how many bytes it needs before it decodes a record, and the writer asks it
 * before it stores one. ReadRecord and WriteSpecialPageRecord hold the same byte offsets twice, so
 * a layout change must be made in both and in the size constants. No state is kept between calls.
 */
#include "framework/jcl/SPBlob.h"

#include <algorithm>

namespace Qvpf {

namespace {

// Assembled byte by byte because 16-bit fields can start at odd offsets: bytes 0x34 0x08 give
// 0x0834, or 2100.
uint16_t Read16(const BYTE* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

void Write16(BYTE* at, uint16_t value)
{
    at[0] = static_cast<BYTE>(value & 0xFF);
    at[1] = static_cast<BYTE>(value >> 8);
}

// Does no bounds check itself: the caller must have shown that the kind is known and that its full
// record size is readable at r. The length byte r[1] is left to the caller, which uses it to step
// on.
SpecialPageEntry ReadRecord(const BYTE* r)
{
    SpecialPageEntry e;
    e.kind = r[0];
    switch (e.kind) {
    case SpecialPage_FrontCover:
    case SpecialPage_BackCover:
        e.coverOption = r[2];
        e.paperSize = Read16(r + 3);
        e.paperColor = r[5];
        e.paperType = r[6];
        e.coverPrinting = r[7];
        e.inserter = r[8];
        e.units = r[9];
        e.customLength = Read16(r + 10);
        e.customWidth = Read16(r + 12);
        break;
    case SpecialPage_Insert:
        e.insertPosition = r[2];
        e.paperSize = Read16(r + 3);
        e.paperColor = r[5];
        e.paperType = r[6];
        e.inserter = r[7];
        e.units = r[8];
        e.insertCount = Read16(r + 9);
        e.insertAfterPage = Read16(r + 11);
        e.customLength = Read16(r + 13);
        e.customWidth = Read16(r + 15);
        break;
    // Only kind 4 arrives here, since the parser refuses kinds whose record size is 0.
    default:  // page exception
        e.paperSize = Read16(r + 2);
        e.paperColor = r[4];
        e.paperType = r[5];
        e.sides = r[6];
        e.units = r[7];
        e.firstPage = Read16(r + 8);
        e.lastPage = Read16(r + 10);
        e.customLength = Read16(r + 12);
        e.customWidth = Read16(r + 14);
        e.inserter = kNoInserter;
        break;
    }
    return e;
}

}  // namespace

size_t SpecialPageRecordSize(uint8_t kind)
{
    switch (kind) {
    case SpecialPage_FrontCover:
    case SpecialPage_BackCover: return kSpecialPagesCoverSize;
    case SpecialPage_Insert: return kSpecialPagesInsertSize;
    case SpecialPage_Exception: return kSpecialPagesExceptionSize;
    default: return 0;
    }
}

size_t ParseSpecialPagesBlob(std::vector<SpecialPageEntry>* entries, const BYTE* blob, size_t length)
{
    if (!entries || !blob) return 0;
    // A longer buffer is cut to the record's maximum, so an end byte beyond it is not seen.
    length = std::min(length, kSpecialPagesRecordSize);
    if (length <= kSpecialPagesCountSize) return 0;
    // Records collect here first, so a blob that fails halfway leaves the caller's vector as it
    // was.
    std::vector<SpecialPageEntry> parsed;
    // The element count is skipped, not read; the end byte alone decides where the list stops.
    size_t at = kSpecialPagesCountSize;
    // Every accepted record advances by at least its kind's size, so the walk always ends.
    while (at < length) {
        const uint8_t kind = blob[at];
        if (kind == SpecialPage_End) {
            const size_t count = parsed.size();
            // The closing entry is appended but not counted: two covers give three entries and a
            // result of 2.
            parsed.push_back(SpecialPageEntry{});
            entries->insert(entries->end(), parsed.begin(), parsed.end());
            return count;
        }
        const size_t size = SpecialPageRecordSize(kind);
        // The order matters: the remaining size is checked before the length byte is read, because
        // a lone kind byte at the end has no byte after it.
        if (size == 0 || length - at < size || blob[at + 1] < size) return 0;
        parsed.push_back(ReadRecord(blob + at));
        // Steps by the stored length, not the kind's size, so extra bytes in a longer record are
        // skipped. A front cover at 4 with length 14 puts the next kind byte at 18.
        at += blob[at + 1];
    }
    return 0;
}

size_t WriteSpecialPageRecord(BYTE* dest, const SpecialPageEntry& e)
{
    const size_t size = SpecialPageRecordSize(e.kind);
    if (!dest || size == 0) return 0;
    BYTE* r = dest;
    r[0] = e.kind;
    r[1] = static_cast<BYTE>(size);
    switch (e.kind) {
    case SpecialPage_FrontCover:
    case SpecialPage_BackCover:
        r[2] = e.coverOption;
        Write16(r + 3, e.paperSize);
        r[5] = e.paperColor;
        r[6] = e.paperType;
        r[7] = e.coverPrinting;
        // The record has one byte for the inserter, so kNoInserter (256) is stored as 0.
        r[8] = static_cast<BYTE>(e.inserter & 0xFF);
        r[9] = e.units;
        Write16(r + 10, e.customLength);
        Write16(r + 12, e.customWidth);
        break;
    case SpecialPage_Insert:
        r[2] = e.insertPosition;
        Write16(r + 3, e.paperSize);
        r[5] = e.paperColor;
        r[6] = e.paperType;
        r[7] = static_cast<BYTE>(e.inserter & 0xFF);
        r[8] = e.units;
        Write16(r + 9, e.insertCount);
        Write16(r + 11, e.insertAfterPage);
        Write16(r + 13, e.customLength);
        Write16(r + 15, e.customWidth);
        break;
    default:  // page exception
        Write16(r + 2, e.paperSize);
        r[4] = e.paperColor;
        r[5] = e.paperType;
        r[6] = e.sides;
        r[7] = e.units;
        Write16(r + 8, e.firstPage);
        Write16(r + 10, e.lastPage);
        Write16(r + 12, e.customLength);
        Write16(r + 14, e.customWidth);
        break;
    }
    return size;
}

uint32_t SpecialPagesValueBits(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint32_t value = 0;  // modulo 2^32: the low bits stay exact however long the digits run
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    // Unsigned negation wraps, so "-1" gives 0xFFFFFFFF, whose low 8 bits are 255 and whose low 16
    // bits read as signed are -1.
    return negative ? 0u - value : value;
}

uint8_t SpecialPagesOptionCode(const std::string& text)
{
    // Larger numbers wrap: "300" gives 44.
    return static_cast<uint8_t>(SpecialPagesValueBits(text) & 0xFFu);
}

int16_t SpecialPagesPaperSizeCode(const std::string& text)
{
    return static_cast<int16_t>(static_cast<uint16_t>(SpecialPagesValueBits(text) & 0xFFFFu));
}

}  // namespace Qvpf
