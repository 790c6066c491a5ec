// Bit-block transfers: the common body behind DrvCopyBits, DrvBitBlt, DrvStretchBlt and DrvStretchBltROP, the
// transparent and alpha-blended transfers it reduces to masked ones, brush realisation, and the job's raster
// band state with the flush of held-back images that every drawing body runs before it writes.
//
// The ROP4 decides: black and white fills and the fifteen pattern-only operations become filled rectangles,
// 0xAAAA only flushes, everything else is an image transfer through the raster output (RasterOutput.h).
//
// Threads: runs on the drawing thread of its PDEV; nothing is shared between PDEVs.
#pragma once

#include <cstdint>
#include <vector>

#include "render/color/ColorConversion.h"
#include "render/draw/Brushes.h"
#include "render/output/RasterOutput.h"
#include "render/stream/SpoolFile.h"
#include "win/ddi.h"
#include "win/types.h"

namespace Qvrend {

struct RenderPdev;

// Kinds of RenderBitBlt (which hook called it).
inline constexpr int kBlitCopyBits = 0;
inline constexpr int kBlitStretch = 1;
inline constexpr int kBlitBitBlt = 2;
inline constexpr int kBlitStretchRop = 3;
inline constexpr int kBlitMasked = 4;  // masks built here for transparency and per-pixel alpha

// Bits of RenderPdev::transparencyMethod ("TransparentProcessMethod" Type1 … Type4 as 0 … 3) turned into the
// blending capabilities.
inline constexpr uint32_t kBlendAlpha = 0x1;
inline constexpr uint32_t kBlendTransparent = 0x2;
uint32_t BlendingCapabilities(const RenderPdev* pdev);

// Group records kept per source bitmap between blits (keyed by the surface's handle).
inline constexpr int kImageGroupSlots = 16;

// The job's raster band state: the scratch spool file for compressed output, the requested band compression,
// the rotation scratch, the group records of the outside colour library, and the clip this code set last.
struct BandSpoolState {
    SpoolFile spool;
    uint32_t bandDivisor;     // 8 for band mode 1, 4 for band mode 2, else 1
    uint8_t requestedMethod;  // band mode 1: row codec (8), 2: JPEG (4), else none (1)
    RotationBuffer rotation;
    HSURF groupKeys[kImageGroupSlots];
    ImageGroupRecord groups[kImageGroupSlots];
    uint32_t nextGroupSlot;
};

// Makes the band state and its empty band list: 0, -1 (null outputs, or the spool file cannot be set up), -2
// (no memory). On failure both outputs are null.
int CreateBandState(BandSpoolState** state, RenderPdev* pdev, BandQueue** list, uint32_t bandMode, HMODULE module);
// Frees the band state (its spool file deleted, its scratch freed) and the band list with every queued image.
void FreeBandState(BandSpoolState* state, BandQueue* list);
// The group record of a source surface for this job (a slot is reused when all are taken); null without state.
ImageGroupRecord* ImageGroupOf(RenderPdev* pdev, SURFOBJ* source);

// Writes the held-back images: their conversion (ConvertPendingImages with the library when `useLibrary`),
// then the queue. 0 when both succeed; otherwise every queued image is dropped and the result is -1.
int FlushPendingRaster(RenderPdev* pdev, int useLibrary);

// A colour 0x00BBGGRR converted for graphics (ConvertBrushBitmap) and set as the fill colour (target 2): gray
// when the conversion answers gray. 0, or -1.
int SetSolidFillColor(RenderPdev* pdev, uint32_t rgb);

// The common body (see the kinds above). TRUE or FALSE.
BOOL RenderBitBlt(SURFOBJ* destination, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                  RECTL* destinationRect, RECTL* sourceRect, POINTL* sourceOrigin, POINTL* maskOrigin,
                  BRUSHOBJ* brush, POINTL* brushOrigin, uint32_t rop4, int kind, COLORADJUSTMENT* colorAdjust,
                  ULONG stretchMode);
// The image transfer of the common body; `ropForm` 2 (the low byte) or 3 (the whole ROP4).
BOOL WriteImageBlit(RenderPdev* pdev, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                    const RECTL& destinationGiven, POINTL sourceOrigin, uint32_t width, uint32_t height,
                    POINTL* maskOrigin, BRUSHOBJ* brush, POINTL* brushOrigin, uint32_t rop4, int ropForm);
BOOL RenderTransparentBlt(SURFOBJ* destination, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                          RECTL* destinationRect, RECTL* sourceRect, ULONG transparentColor, ULONG reserved);
BOOL RenderAlphaBlend(SURFOBJ* destination, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* destinationRect,
                      RECTL* sourceRect, BLENDOBJ* blend);
BOOL RenderRealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* xlate,
                        ULONG hatch);

// The realized brush record is RealizedBrush (render/draw/Brushes.h), which SetBrush reads.

// The transparency mask of a source: 1 where the pixel is kept. Built for a colour key (every pixel whose raw
// value is `key` cleared) or for per-pixel alpha (32-bit pixels whose top byte is below 128 cleared). Rows of
// (width + 7) / 8 bytes; empty when the format is not handled or the size is refused.
std::vector<uint8_t> BuildColorKeyMask(SURFOBJ* source, const RECTL& area, ULONG key);
std::vector<uint8_t> BuildAlphaMask(SURFOBJ* source, const RECTL& area);

}  // namespace Qvrend
