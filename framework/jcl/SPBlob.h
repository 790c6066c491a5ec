// The special-pages record: the binary setting "SpecialPagesSummary" that the user interface writes from its
// special-pages list and the rendering side reads to describe covers, inserted sheets and page exceptions in
// the job ticket. One layout, one reader and one writer serve both plug-ins, so that they never disagree about
// a record.
//
// Layout (little-endian, no padding): a u32 element count, then one record per element, then a kind byte 0;
// the rest of the 8283 bytes is zero. Every record starts with its kind and its own length:
//   cover (kind 1 front, 2 back), 14 bytes: kind, length, cover option, paper size (16 bits), colour, type,
//     cover printing, inserter, units, custom length, custom width;
//   insert (kind 3), 17 bytes: kind, length, insert option, paper size (16 bits), colour, type, inserter,
//     units, quantity, insert page, custom length, custom width;
//   exception (kind 4), 16 bytes: kind, length, paper size (16 bits), colour, type, duplex, units, first page,
//     last page, custom length, custom width.
// Numbers are 16 bits, lengths in tenths of a millimetre. Option fields hold option codes, taken from each
// option's "*Value:" attribute (SpecialPagesOptionCode, SpecialPagesPaperSizeCode).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "win/types.h"

namespace Qvpf {

// Room for two covers, 250 inserts, 250 exceptions, the count and the end mark.
constexpr size_t kSpecialPagesRecordSize = 8283;
constexpr size_t kSpecialPagesCountSize = 4;
constexpr size_t kSpecialPagesCoverSize = 14;
constexpr size_t kSpecialPagesInsertSize = 17;
constexpr size_t kSpecialPagesExceptionSize = 16;

// Kinds of the records of the special-pages blob.
enum SpecialPageKind : uint8_t {
    SpecialPage_End = 0,
    SpecialPage_FrontCover = 1,
    SpecialPage_BackCover = 2,
    SpecialPage_Insert = 3,
    SpecialPage_Exception = 4,
};

// An inserter value that names no inserter option (page exceptions have none).
constexpr uint16_t kNoInserter = 256;

// One decoded record; the fields a kind does not have stay as they are here.
struct SpecialPageEntry {
    uint8_t kind = SpecialPage_End;
    uint8_t coverOption = 0;
    uint8_t insertPosition = 0;  // the insert option code
    uint8_t coverPrinting = 0;
    uint16_t paperSize = 0;  // the 16-bit pattern of the signed paper-size code
    uint8_t paperColor = 0;
    uint8_t paperType = 0;
    uint16_t inserter = kNoInserter;
    uint8_t sides = 0;  // the exception duplex code
    uint8_t units = 0;
    uint16_t customLength = 0;  // tenths of a millimetre
    uint16_t customWidth = 0;
    uint16_t insertAfterPage = 0;
    uint16_t insertCount = 0;
    uint16_t firstPage = 0;
    uint16_t lastPage = 0;
};

// The record size of a kind; 0 for the end mark and unknown kinds.
size_t SpecialPageRecordSize(uint8_t kind);

// Reads the records after the 4-byte element count into entries (appended, with a closing entry of kind 0)
// and returns their number (0 for a blob of the end byte alone). Reads at most the first 8283 bytes. 0, with
// nothing appended, for a blob that is not valid: a kind above 4, a record that does not fit, a length byte
// shorter than its kind's record (0 included), a length that runs past the size, or no end byte.
size_t ParseSpecialPagesBlob(std::vector<SpecialPageEntry>* entries, const BYTE* blob, size_t length);

// Writes the record of the entry at dest, which has room for the kind's size; the number of bytes written,
// 0 for the end mark or an unknown kind (nothing written).
size_t WriteSpecialPageRecord(BYTE* dest, const SpecialPageEntry& entry);

// The number of a "*Value:" text read the usual decimal way (leading blanks, an optional sign, digits up to
// the first other character, 0 without digits), kept modulo 2^32 so that its low bits are exact.
uint32_t SpecialPagesValueBits(const std::string& text);
// The option code of a "*Value:" text: its low 8 bits.
uint8_t SpecialPagesOptionCode(const std::string& text);
// The paper-size code of a "*Value:" text: its low 16 bits, signed.
int16_t SpecialPagesPaperSizeCode(const std::string& text);

}  // namespace Qvpf
