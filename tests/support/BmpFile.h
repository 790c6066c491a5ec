// A 24-bit BMP file made in memory, for the pictures tests and benchmarks load.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

// A size × size 24-bit BMP whose pixel (x, y), y counted from the top, is colour(x, y) as 0xRRGGBB.
template <typename Colour>
std::string Bmp24(int size, Colour colour)
{
    const int stride = (size * 3 + 3) / 4 * 4;
    const int bytes = 54 + stride * size;
    std::string f(static_cast<size_t>(bytes), '\0');
    auto put = [&f](int at, uint32_t value, int count) {
        for (int i = 0; i < count; ++i) f[static_cast<size_t>(at + i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    f[0] = 'B';
    f[1] = 'M';
    put(2, static_cast<uint32_t>(bytes), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(size), 4);
    put(22, static_cast<uint32_t>(size), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    // The rows are stored bottom up, each pixel blue, green, red.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) put(54 + (size - 1 - y) * stride + x * 3, colour(x, y), 3);
    return f;
}

// A BMP file of any form, field by field: the rows are given as stored (padded, in the file's row order).
struct BmpForm {
    uint32_t headerSize = 40;  // 40, 108 (version 4) or 124 (version 5)
    int32_t width = 1;
    int32_t height = 1;  // negative for a top-down file
    uint16_t bitCount = 24;
    uint32_t compression = 0;  // 0 BI_RGB, 3 BI_BITFIELDS, 1 and 2 RLE
    int32_t perMetreX = 3780;
    int32_t perMetreY = 3780;
    std::vector<uint32_t> table;  // 0x00RRGGBB entries
    std::vector<uint32_t> masks;  // red, green, blue (and alpha): after a 40-byte header, else inside it
    std::vector<uint8_t> rows;
};

inline std::string BmpBytes(const BmpForm& form)
{
    std::string f;
    auto put = [&f](uint32_t value, int count) {
        for (int i = 0; i < count; ++i) f.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    const bool masksAfter = form.headerSize == 40 && !form.masks.empty();
    const uint32_t offset = 14 + form.headerSize + static_cast<uint32_t>(form.table.size()) * 4 +
                            (masksAfter ? static_cast<uint32_t>(form.masks.size()) * 4 : 0);
    f = "BM";
    put(offset + static_cast<uint32_t>(form.rows.size()), 4);
    put(0, 4);
    put(offset, 4);
    put(form.headerSize, 4);
    put(static_cast<uint32_t>(form.width), 4);
    put(static_cast<uint32_t>(form.height), 4);
    put(1, 2);
    put(form.bitCount, 2);
    put(form.compression, 4);
    put(static_cast<uint32_t>(form.rows.size()), 4);
    put(static_cast<uint32_t>(form.perMetreX), 4);
    put(static_cast<uint32_t>(form.perMetreY), 4);
    put(static_cast<uint32_t>(form.table.size()), 4);
    put(0, 4);
    for (size_t i = 40; i < form.headerSize; i += 4) {
        const size_t mask = (i - 40) / 4;
        put(!masksAfter && mask < form.masks.size() ? form.masks[mask] : 0, 4);
    }
    if (masksAfter)
        for (uint32_t m : form.masks) put(m, 4);
    for (uint32_t c : form.table) put(c, 4);
    f.append(form.rows.begin(), form.rows.end());
    return f;
}

}  // namespace qvtest
