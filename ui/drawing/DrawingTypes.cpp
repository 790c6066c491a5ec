#include "ui/drawing/DrawingTypes.h"

namespace Qvui {

bool IsDrawableImage(const ImageRef& image, uint64_t* stride)
{
    if (!image.header || !image.bits) return false;
    const BITMAPINFOHEADER& h = *image.header;
    if (h.biWidth <= 0 || h.biHeight <= 0) return false;
    switch (h.biBitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: break;
    default: return false;
    }
    // Width and height are below 2^31 and the depth at most 32, so neither product passes 64 bits.
    const uint64_t rowBytes = (uint64_t(h.biWidth) * h.biBitCount + 31) / 32 * 4;
    if (rowBytes * uint64_t(h.biHeight) > kMaxImageBytes) return false;
    if (stride) *stride = rowBytes;
    return true;
}

}  // namespace Qvui
