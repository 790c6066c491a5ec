// What the bit-block transfers and the raster output ask of the clip state and the brush selection of the
// path and brush code: setting the device's clip for a drawing, and selecting a brush with its raster
// operation. Until those bodies are joined here, these carry out the plain cases themselves and refuse the
// others (a complex clip, a pattern or hatch brush, a constant alpha below 255), so that such a call fails
// cleanly instead of printing something half made.
#pragma once

#include <cstdint>

#include "win/ddi.h"
#include "win/types.h"

namespace Qvrend {

struct RenderPdev;

// The device's clip for a drawing within `bounds` (or none): the clip object, or, for a held-back image, the
// copied path record of its complex clip (`copiedPath`, `entries` sub-paths). 1 success, 0 failure.
int SetBlitClip(RenderPdev* pdev, CLIPOBJ* clip, const RECTL* bounds, const uint8_t* copiedPath, uint32_t entries);
// Selects the brush as the fill (target 2) at `origin`; with a non-zero `rop4` also its raster operation. 0
// success, -1 failure.
int SelectBlitBrush(RenderPdev* pdev, BRUSHOBJ* brush, POINTL origin, uint32_t rop4);
// The constant-alpha settings of a blend and the ROP4 that draws it: 0 with *rop4 set, -1 when it cannot be
// drawn.
int SelectAlphaRop(RenderPdev* pdev, const BLENDOBJ* blend, uint32_t* rop4);

}  // namespace Qvrend
