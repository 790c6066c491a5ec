// The pixels behind the bitmap and icon handles that LoadImageW gives, for the drawing code.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "win/types.h"

namespace qvp {

struct ImageData {
    bool icon = false;
    LONG width = 0;
    LONG height = 0;  // as in the header: positive for a bottom-up DIB
    WORD bitCount = 0;
    bool dibSection = false;  // a bitmap loaded with LR_CREATEDIBSECTION: GDI keeps its depth and colour table
    // A packed DIB: the BITMAPINFOHEADER (or BITMAPCOREHEADER), the colour table and the bits.
    std::vector<uint8_t> dib;
};

// The image behind a handle from LoadImageW/LoadBitmapW/LoadIconW, or null.
QVPLATFORM_API std::shared_ptr<const ImageData> GetImageData(HANDLE image);
// Releases a handle that was not loaded shared; false when it is not an image handle.
QVPLATFORM_API bool ReleaseImage(HANDLE image);

}  // namespace qvp
