/*
 * Sets up the device's clip and fill before a blit is drawn, and sends output just for the plain
 * cases. The clip last given to the device is remembered in the job's band state, so a repeated
 * rectangle costs no output and a later unclipped drawing knows there is one to undo. The brush
 * and alpha selection keep no state here: they check the request, then set the operator layer or
 * hand back a ROP4.
 */
#include "render/entry/DrawingJoin.h"

#include <algorithm>

#include "framework/util/Log.h"
#include "render/entry/BitBlt.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/PdlOperatorLayer.h"
#include "render/stream/PdlOutputStream.h"

namespace Qvrend {

namespace {

bool Inside(const RECTL& inner, const RECTL& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Flag 0 means no clip is in force, so nothing is sent. It drops to 0 after a successful write, so
// a failed reset is tried again by the next call.
int ResetClip(RenderPdev* pdev, BandSpoolState* state)
{
    if (state->blitClipState == 0) return 1;
    if (PdlWriteBytes(pdev->operatorLayer->stream, 2, "AR") < 0) return 0;
    state->blitClipState = 0;
    return 1;
}

}  // namespace

int SetBlitClip(RenderPdev* pdev, CLIPOBJ* clip, const RECTL* bounds, const uint8_t* copiedPath, uint32_t entries)
{
    BandSpoolState* state = pdev ? pdev->job.bandState : nullptr;
    if (!state || !pdev->operatorLayer) return 0;
    if (!clip || clip->iDComplexity == DC_TRIVIAL) return ResetClip(pdev, state);
    if (clip->iDComplexity != DC_RECT || copiedPath || entries) {
        Qvpf::CLog() << "<SetBlitClip> refused: a complex clip needs the clip state of the path output\n";
        return 0;
    }
    RECTL r = clip->rclBounds;
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    // A clip that cuts nothing off is not set: bounds of 10..50 inside a clip of 0..100 on both
    // axes remove an earlier rectangle instead.
    if (bounds && Inside(*bounds, r)) return ResetClip(pdev, state);
    if (state->blitClipState == 1 && r.left == state->blitClipRect.left && r.top == state->blitClipRect.top &&
        r.right == state->blitClipRect.right && r.bottom == state->blitClipRect.bottom)
        return 1;
    if (PdlOpSetClipRect(pdev->operatorLayer, {r.left, r.top, r.right, r.bottom}) != 0) return 0;
    state->blitClipState = 1;
    state->blitClipRect = r;
    return 1;
}

int SelectBlitBrush(RenderPdev* pdev, BRUSHOBJ* brush, POINTL origin, uint32_t rop4)
{
    (void)origin;
    if (!pdev || !pdev->operatorLayer || !brush) return -1;
    if (brush->iSolidColor == 0xFFFFFFFF) {
        Qvpf::CLog() << "<SelectBlitBrush> refused: pattern and hatch brushes need the brush selection\n";
        return -1;
    }
    // A ROP4 of 0xCCCC passes on 0xCC; zero leaves the raster operation as it was.
    if (rop4 && PdlOpSetRop(pdev->operatorLayer, kPdlRopTernary, rop4 & 0xFF) != 0) return -1;
    return SetSolidFillColor(pdev, BRUSHOBJ_ulGetBrushColor(brush));
}

int SelectAlphaRop(RenderPdev* pdev, const BLENDOBJ* blend, uint32_t* rop4)
{
    if (!pdev || !blend || !rop4) return -1;
    // Only an opaque blend can be drawn without the constant-alpha settings: it is a plain copy.
    if (blend->BlendFunction.SourceConstantAlpha != 255) {
        Qvpf::CLog() << "<SelectAlphaRop> refused: constant alpha needs the alpha pattern of the brush code\n";
        return -1;
    }
    *rop4 = 0xCCCC;
    return 0;
}

}  // namespace Qvrend
