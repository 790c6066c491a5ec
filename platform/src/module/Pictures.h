// What LoadImageW makes of a BMP: its pixels, an icon's mask from its magenta, and a copy at another size.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "qvplatform/Images.h"

namespace qvp::pictures {

// The pixels of a packed DIB as ARGB, top row first (uncompressed 1, 4, 8, 16, 24 and 32 bits per pixel, with
// colour tables and bit fields; the alpha of 32-bit pixels is kept only when some pixel has one); false for a form
// that is not read here (run-length compression).
bool Pixels(const ImageData& image, std::vector<uint32_t>* argb, int* width, int* height);

// A 32-bit bottom-up DIB of the pixels at the size given (nearest pixel), as the system's own pictures are.
std::shared_ptr<ImageData> FromPixels(const std::vector<uint32_t>& argb, int width, int height, int cx, int cy,
                                      bool icon);

// An icon of a bundle or file: a plain bitmap whose magenta RGB(255, 0, 255) is transparent, at the size given.
// Null when the bitmap's form is not read here.
std::shared_ptr<ImageData> IconFromBitmap(const ImageData& bitmap, int cx, int cy);

}  // namespace qvp::pictures
