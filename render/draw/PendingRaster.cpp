#include "render/draw/PendingRaster.h"

namespace Qvrend {

// Image output does not hold raster back yet (the band queue comes with the raster output): a page never has
// pending raster, and there is nothing to write.
int FlushPendingRaster(RenderPdev* pdev, int flag)
{
    (void)flag;
    return pdev ? 0 : -1;
}

}  // namespace Qvrend
