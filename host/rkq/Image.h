// The pixels of a "Cq" image: uncompressed data at every depth and format kind, the row codec, and JPEG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/rkq/Stream.h"

namespace qvrkq {

// Decoded pixels, rows top first without padding beyond the byte, bytes in stored order.
struct ImagePixels {
    enum class Kind : uint8_t {
        Bgr,      // 3 bytes a pixel: blue, green, red
        Gray,     // 1 byte a pixel: an ink value, 0 white to 255 black
        Indexed,  // bitsPerPixel (1, 4 or 8) a pixel: palette indices, the first pixel in the high bits
    };
    Kind kind = Kind::Bgr;
    unsigned bitsPerPixel = 24;
    size_t rowBytes = 0;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> bytes;
    const uint8_t* view = nullptr;  // the rows where they lie instead of in bytes

    const uint8_t* Row(uint32_t y) const { return (view ? view : bytes.data()) + size_t(y) * rowBytes; }
};

// Decodes the image data of `h` (which lie in `file`). Throws DecodeError naming the offset of the data for
// data that do not decode to width x height pixels. Nothing larger than the compressed data can expand to is
// allocated.
ImagePixels DecodeImagePixels(const ImageHeader& h, const uint8_t* file);
// The same for drawing: uncompressed data are read where they lie in the file (`view`, valid as long as the file)
// instead of copied, and JPEG data are decoded at 1 / jpegDenominator of their size (DecodeJpeg): width and height
// are then that size.
ImagePixels DecodeImagePixels(const ImageHeader& h, const uint8_t* file, unsigned jpegDenominator);

// The row codec: decodes `size` bytes into width x height pixels of 1 (8-bit) or 3 (24-bit) bytes, rows
// without padding. Throws DecodeError (offsets counted from `base`) when the data end before the end code,
// code pixels beyond the band, end before the band is full, or carry bytes after the end code.
std::vector<uint8_t> DecodeRowCodec(const uint8_t* data, size_t size, uint32_t width, uint32_t height,
                                    unsigned bytesPerPixel, size_t base = 0);

// The outside codec's run-length items: decodes from [data, data + size) until `outSize` bytes are made, into
// `out` unless it is null, and returns the bytes the items took. Throws DecodeError (offsets counted from
// `base`) when the data end first, inside an item, or an item decodes past `outSize`.
size_t DecodeOutsideCodecItems(const uint8_t* data, size_t size, uint8_t* out, uint64_t outSize, size_t base);

// A 1-bit bitmap of width x height pixels (rows of (width + 7) / 8 bytes) coded by the outside codec: type 1
// (method 7) as it is, type 2 (method 6, glyphs) with `xorRows`, each row stored XORed with the row above.
// All of the data must be items, and they must make exactly the bitmap.
std::vector<uint8_t> DecodeOutsideCodec(const uint8_t* data, size_t size, uint32_t width, uint32_t height,
                                        bool xorRows, size_t base = 0);

// JPEG data through libjpeg's decompressor: width x height pixels of 1 or 3 components, as the compressor
// was given them (3 components: blue, green, red). Throws DecodeError for data that do not decode or whose
// size differs. With a denominator of 2, 4 or 8 the pixels come at that fraction of the size, each from its block
// (libjpeg's scaled decoding): ceil(width / denominator) x ceil(height / denominator), in *outWidth, *outHeight.
std::vector<uint8_t> DecodeJpeg(const uint8_t* data, size_t size, uint32_t width, uint32_t height, size_t base,
                                unsigned* components, unsigned denominator = 1, uint32_t* outWidth = nullptr,
                                uint32_t* outHeight = nullptr);

}  // namespace qvrkq
