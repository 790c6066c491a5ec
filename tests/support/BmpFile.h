// A 24-bit BMP file made in memory, for the pictures tests and benchmarks load.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace qvtest
