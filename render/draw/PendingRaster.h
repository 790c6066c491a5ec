// The raster that image output holds back for a page: every drawing body writes it before its own operators,
// so that the page keeps the order in which it was drawn.
#pragma once

namespace Qvrend {

struct RenderPdev;

// Writes the page's held-back images and bands; 0, or -1 when they could not be written (they are dropped).
int FlushPendingRaster(RenderPdev* pdev, int flag);

}  // namespace Qvrend
