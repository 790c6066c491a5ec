// A paper with its printable area as the page control works with it, in tenths of a millimetre: the paper of a
// page, the sheet the printer feeds, or a separator or fax cover sheet.
#pragma once

#include <cstdint>

namespace Qvrend {

struct PaperGeometry {
    int16_t paperCode;  // the render description's paper number
    int16_t width;
    int16_t length;
    int16_t printableWidth;
    int16_t printableLength;
    int16_t leftOffset;  // the printable area centred on the paper
    int16_t topOffset;
    int16_t reserved[2];
    int16_t leftMargin;
    int16_t rightMargin;
    int16_t topMargin;
    int16_t bottomMargin;
    int16_t gap;
    int32_t bypass;  // 1 when the paper may be fed from the bypass tray
};

}  // namespace Qvrend
