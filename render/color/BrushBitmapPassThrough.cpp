/*
 * Hands the three-byte pixels back unchanged and reports them as colour; the state, kind and
 * detection arguments have no effect on the result.
 */
#include "render/color/BrushBitmapPassThrough.h"

#include <cstddef>
#include <cstring>

namespace Qvrend {

int ConvertBrushBitmap(ColorState* state, int imageColorResult, RenderPdev* pdev, const uint8_t* source,
                       uint8_t* destination, int width, int height, int kind, int useResult)
{
    (void)state, (void)imageColorResult, (void)kind, (void)useResult;
    if (!pdev || !source || !destination || width <= 0 || height <= 0) return -1;
    // memmove lets source and destination overlap.
    std::memmove(destination, source, static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    return 1;
}

}  // namespace Qvrend
