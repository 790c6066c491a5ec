// The cairo surfaces of a page's images and 1-bit masks, made at the size the page shows them: an image drawn
// smaller than its own pixels is reduced as its pixels are converted, each surface pixel the average of the
// whole block of image pixels it stands for (area sampling), and JPEG data are decoded reduced already by
// libjpeg's scaled decoding. A photo of a 600 dpi page drawn back at 100 dpi is so never held at full size, and
// its thin lines and fine detail come out as their share of the pixel instead of a chance pick of one sample.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/rkq/Stream.h"

namespace qvrkq {

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// A new image surface; a DecodeError at `offset` when cairo cannot make one of that size (more than 32767
// pixels a side, or no memory).
SurfacePtr NewSurface(cairo_format_t format, int width, int height, size_t offset);

// How many image pixels make one surface pixel along each of the image's axes (1 or more), and the image's
// surface size in pixels that follows: ceil(width / x) x ceil(height / y), the last block of a row or column
// holding what is left.
struct Reduction {
    uint32_t x = 1, y = 1;
    bool None() const { return x == 1 && y == 1; }
};

// The whole blocks of image pixels that fit in one device pixel along each image axis under `imageToDevice`
// (image pixels to device pixels), at most the image's own size: the rest of a reduction is the drawing's.
Reduction ReductionOf(const cairo_matrix_t& imageToDevice, uint32_t width, uint32_t height);

// The colours of a "Cq" image (its data in `file`) as an RGB24 surface reduced by r. Throws DecodeError for data
// that do not decode or a palette index beyond the palette (`at`: the offset named for a surface that cannot be
// made).
SurfacePtr ImageSurface(const ImageHeader& h, const uint8_t* file, Reduction r, size_t at);

// A 1-bit bitmap (rows of (width + 7) / 8 bytes, first pixel in the high bit) as an A8 surface reduced by r: the
// share of each block's pixels that paint (bit 1 with paintOnes, else bit 0), 0 to 255.
SurfacePtr BitSurface(const uint8_t* rows, uint32_t width, uint32_t height, bool paintOnes, Reduction r, size_t at);

}  // namespace qvrkq
