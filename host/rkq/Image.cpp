#include "host/rkq/Image.h"

#include <algorithm>
#include <string>

namespace qvrkq {

namespace {

// Decoded images are held whole: one of more bytes than this is refused rather than allocated (a page at
// 600 dpi holds a tenth of it).
constexpr uint64_t kLargestImage = uint64_t(1) << 30;

}  // namespace

ImagePixels DecodeImagePixels(const ImageHeader& h, const uint8_t* file) { return DecodeImagePixels(h, file, 0); }

// jpegDenominator 0: the plain decoding, every pixel in bytes.
ImagePixels DecodeImagePixels(const ImageHeader& h, const uint8_t* file, unsigned jpegDenominator)
{
    ImagePixels px;
    if (uint64_t(h.width) * h.height * 3 > kLargestImage)
        throw DecodeError(h.dataAt, "an image of " + std::to_string(h.width) + " x " + std::to_string(h.height) +
                                        " pixels is too large to decode");
    px.width = h.width;
    px.height = h.height;
    if (h.sourceFlag != 2) throw DecodeError(h.dataAt, "the image has no data");
    const uint8_t* data = file + h.dataAt;
    switch (h.method) {
    case kMethodNone:
        // The header check made dataBytes exactly the rows' size.
        px.bitsPerPixel = h.BitsPerPixel();
        px.kind = h.format == kFormatRgb    ? ImagePixels::Kind::Bgr
                  : h.format == kFormatGray ? ImagePixels::Kind::Gray
                                            : ImagePixels::Kind::Indexed;
        px.rowBytes = (size_t(px.bitsPerPixel) * h.width + 7) / 8;
        if (jpegDenominator) px.view = data;
        else px.bytes.assign(data, data + h.dataBytes);
        return px;
    case kMethodRowCodec: {
        if (h.BitsPerPixel() != 8 && h.BitsPerPixel() != 24)
            throw DecodeError(h.dataAt, "row codec data with " + std::to_string(h.BitsPerPixel()) + " bits a pixel");
        const unsigned bytes = h.BitsPerPixel() / 8;
        px.bitsPerPixel = h.BitsPerPixel();
        px.kind = h.format == kFormatRgb    ? ImagePixels::Kind::Bgr
                  : h.format == kFormatGray ? ImagePixels::Kind::Gray
                                            : ImagePixels::Kind::Indexed;
        px.rowBytes = size_t(h.width) * bytes;
        px.bytes = DecodeRowCodec(data, h.dataBytes, h.width, h.height, bytes, h.dataAt);
        return px;
    }
    case kMethodJpeg: {
        unsigned components = 0;
        px.bytes = DecodeJpeg(data, h.dataBytes, h.width, h.height, h.dataAt, &components,
                              std::max(1u, jpegDenominator), &px.width, &px.height);
        px.bitsPerPixel = components * 8;
        px.rowBytes = size_t(px.width) * components;
        if (components == 1) {
            // Gray bands are stored complemented: the decoded value is 255 minus the ink.
            px.kind = ImagePixels::Kind::Gray;
            for (uint8_t& b : px.bytes) b = static_cast<uint8_t>(255 - b);
        } else {
            px.kind = ImagePixels::Kind::Bgr;
        }
        return px;
    }
    case kMethodOutside1:
    case kMethodOutside2:
        // The outside codec takes 1-bit bitmaps only: here the indices of a two-colour palette.
        if (h.BitsPerPixel() != 1)
            throw DecodeError(h.dataAt,
                              "outside codec data with " + std::to_string(h.BitsPerPixel()) + " bits a pixel");
        px.bitsPerPixel = 1;
        px.kind = ImagePixels::Kind::Indexed;
        px.rowBytes = (size_t(h.width) + 7) / 8;
        px.bytes = DecodeOutsideCodec(data, h.dataBytes, h.width, h.height, h.method == kMethodOutside2, h.dataAt);
        return px;
    default: throw DecodeError(h.dataAt, "compression method " + std::to_string(h.method));
    }
}

}  // namespace qvrkq
