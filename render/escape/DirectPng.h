// The PNG data of a direct image, decoded for the ordinary raster output: the device cannot read PNG, so the
// gathered file is decoded here into 24-bit pixels (blue, green, red) or, for a palette PNG, 8-bit indices with
// their colours. Transparency is laid over white paper.
//
// Outside input: the file's dimensions must be the ones the escape announced, and the decoded pixels may take
// at most kMaxDirectPngBytes, checked before anything of the size is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Qvrend {

// The largest PNG a direct image may send, both as the gathered file and as decoded pixels: 64 MiB.
inline constexpr uint64_t kMaxDirectPngBytes = 64ull << 20;

struct DecodedPng {
    uint32_t width = 0, height = 0;
    uint32_t rowBytes = 0;         // a row's bytes in `pixels`, a multiple of 4
    bool indexed = false;          // 8-bit indices into `colors`; else 24-bit pixels blue, green, red
    std::vector<uint8_t> pixels;   // rows top first
    std::vector<uint32_t> colors;  // 0x00RRGGBB, at most 256 entries, for indexed pixels
};

// A PNG transfer under way: the placement its first chunk gave, and the file's bytes gathered so far (the
// image is drawn once the last chunk arrived). Owned by the render record's escape state.
struct DirectPngTransfer {
    uint16_t transfer = 0;  // the transfer id
    uint16_t x = 0, y = 0, destinationWidth = 0, destinationHeight = 0;
    uint16_t width = 0, height = 0, rotation = 0;
    uint16_t ropCode = 0;
    bool hasClip = false;
    uint16_t clip[4] = {};  // left, top, right, bottom
    std::vector<uint8_t> bytes;
};

// Decodes a whole PNG file of `width` x `height` pixels: 0, or -1 for a damaged file (bad CRC, truncated
// data), other dimensions, or pixels beyond kMaxDirectPngBytes.
int DecodeDirectPng(const uint8_t* data, size_t size, uint32_t width, uint32_t height, DecodedPng* out);

}  // namespace Qvrend
