// The binary form of a parsed description. It is both what every reader navigates in place and,
// byte for byte, the content of the ".dxdc" cache file: a 44-byte header, a table of 12-byte rows
// (one per entry plus one end row per list, lists laid out breadth first), a table of string
// offsets and a pool of distinct zero-terminated texts in ascending byte order. All numbers are
// little-endian.
//
// A description with more distinct texts than 16-bit indexes hold has no file form. It gets an
// image for memory only ("wide"): the same layout with 16-byte rows (32-bit keyword and value
// indexes at 0 and 4, their hashes at 8 and 10, the child row at 12) and a 32-bit string count. Such
// an image is never written to a cache file, and a file is always read as the 12-byte-row form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win/types.h"

namespace Qvpf {

class CParseNode;

struct DxdBinaryImage {
    static constexpr uint32_t kHeaderSize = 44;
    static constexpr uint32_t kRowSize = 12;
    static constexpr uint32_t kWideRowSize = 16;
    static constexpr uint32_t kEmptyHash = 0xFFFFFFFF;
    // Header fields by their offset.
    static constexpr uint32_t kMagicAt = 4, kHashAt = 8, kVersionAt = 12, kHeaderSizeAt = 14, kTotalAt = 16,
                              kRowsAt = 20, kStringsAt = 24, kPoolSizeAt = 28, kRowTableAt = 32,
                              kOffsetTableAt = 36, kPoolAt = 40;

    // The whole image in one block: header, rows, string offsets, pool.
    std::vector<BYTE> bytes;
    // True for an image made for memory only, with 16-byte rows.
    bool wide = false;

    uint32_t Field32(uint32_t offset) const;
    uint16_t Field16(uint32_t offset) const;
    void SetField32(uint32_t offset, uint32_t value);

    uint32_t GetSourceHash() const { return Field32(kHashAt); }
    uint32_t GetRowCount() const { return Field32(kRowsAt); }
    // The 16-bit string count that both writer and reader use (all 32 bits in a wide image).
    uint32_t GetStringCount() const { return wide ? Field32(kStringsAt) : Field32(kStringsAt) & 0xFFFF; }
    uint32_t RowSize() const { return wide ? kWideRowSize : kRowSize; }
    uint32_t GetTotalSize() const { return Field32(kTotalAt); }

    // Row fields; a row outside the table reads as an end row.
    uint32_t KeywordIndex(uint32_t row) const { return wide ? RowField32(row, 0) : RowField16(row, 0); }
    uint32_t ValueIndex(uint32_t row) const { return wide ? RowField32(row, 4) : RowField16(row, 2); }
    uint16_t KeywordHash(uint32_t row) const { return RowField16(row, wide ? 8 : 4); }
    uint16_t ValueHash(uint32_t row) const { return RowField16(row, wide ? 10 : 6); }
    uint32_t ChildRow(uint32_t row) const;
    // The text of a string index; "" for index 0 or an index outside the table.
    const char* Text(uint32_t index) const;
    const char* Keyword(uint32_t row) const { return Text(KeywordIndex(row)); }
    const char* Value(uint32_t row) const { return Text(ValueIndex(row)); }

private:
    uint16_t RowField16(uint32_t row, uint32_t at) const;
    uint32_t RowField32(uint32_t row, uint32_t at) const;
};

// The 16-bit hash of a text kept in the rows: h = h * 137 + byte, each byte taken as signed.
uint16_t DxdTextHash(const char* text);

// What an image is built for: a file (a description beyond 16-bit text indexes is refused), or a
// file when the description fits one and memory only when it does not.
enum class ImageUse { kFile, kFileOrMemory };

// Flattens a parse tree (its root placeholder) into a new image with magic "BDXD" and hash 0.
// Throws std::invalid_argument when the description has more distinct texts than 16-bit indexes
// hold and use is kFile, or when the image would pass 4 GiB.
DxdBinaryImage* BuildBinaryImage(const CParseNode* root, ImageUse use = ImageUse::kFile);
// Reads an image file. Never fails: an unreadable file, or one whose header, rows or strings do not
// fit together and inside the file, gives the empty image (source hash 0xFFFFFFFF, no rows).
DxdBinaryImage* LoadBinaryImage(const std::u16string& path);
// The same checks over bytes already in memory; false leaves *image the empty image.
bool ParseBinaryImage(const BYTE* data, size_t size, DxdBinaryImage* image);
// The header-only image that stands for a file that could not be used.
DxdBinaryImage* MakeEmptyImage();
void ReleaseBinaryImage(DxdBinaryImage* image);

}  // namespace Qvpf
