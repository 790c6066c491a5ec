// The solid-colour conversion the drawing bodies call for brush colours and pattern pixels, until the job's
// colour conversions of colours, patterns and images are joined here: colours pass unchanged, as RGB.
// To be replaced by that conversion, with the same name and arguments.
#pragma once

#include <cstdint>

namespace Qvrend {

struct ColorState;
struct RenderPdev;

// Kinds of the conversion.
inline constexpr int kConvertText = 0;
inline constexpr int kConvertGraphics = 1;

// Converts width x height pixels (blue, green, red) into destination (as many bytes): 1 for RGB pixels, 2 for
// one gray ink value a pixel, -1 for a missing argument or a size that is not positive.
int ConvertBrushBitmap(ColorState* state, int imageColorResult, RenderPdev* pdev, const uint8_t* source,
                       uint8_t* destination, int width, int height, int kind, int useResult);

}  // namespace Qvrend
