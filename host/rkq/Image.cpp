#include "host/rkq/Image.h"

#include <string>

namespace qvrkq {

ImagePixels DecodeImagePixels(const ImageHeader& h, const uint8_t* file)
{
    ImagePixels px;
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
        px.bytes.assign(data, data + h.dataBytes);
        return px;
    default: throw DecodeError(h.dataAt, "unsupported method " + std::to_string(h.method) + " (outside codec)");
    }
}

}  // namespace qvrkq
