/*
 * Turns the engine's bitmap transfers into operators of the device stream. RenderBitBlt sorts a
 * call by its ROP4: constant and brush-only operations become filled rectangles, 0xAAAA draws
 * nothing, and the rest goes to WriteImageBlit as a stencil or an image. The transparent and alpha
 * calls reduce their work to a masked RenderBitBlt under 0xAACC or to an unmasked one, and turn to
 * the engine when that fails. Images can wait in the job's band queue, shared through the PDEV, so
 * the queue is flushed before a fill or an engine call to keep the drawing order.
 */
#include "render/entry/BitBlt.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "render/color/ColorDetection.h"
#include "render/color/ColorSetup.h"
#include "render/draw/Brushes.h"
#include "render/draw/Paths.h"
#include "render/entry/DdiHooks.h"
#include "render/job/DocumentFlow.h"
#include "render/output/BandCompression.h"
#include "render/output/ImageReducer.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/PdlOperatorLayer.h"

namespace Qvrend {

namespace {

// Item numbers for ReadColorItem. WriteImageBlit reads them before it reduces an image; if one
// cannot be read or is zero, the image goes out at its full size.
constexpr uint16_t kItemDeviceResolutionX = 20;
constexpr uint16_t kItemDeviceResolutionY = 21;
constexpr uint16_t kItemTargetResolution = 350;
constexpr uint16_t kItemReductionOn = 0x516;

// The ROP4s that only combine the brush with the destination.
constexpr uint16_t kPatternOnly[] = {0x0505, 0x0A0A, 0x0F0F, 0x5050, 0x5555, 0x5A5A, 0x5F5F, 0xA0A0,
                                     0xA5A5, 0xAAA0, 0xAAF0, 0xAFAF, 0xF0F0, 0xF5F5, 0xFAFA};

// Compares all 16 bits, so both halves of the ROP4 must match an entry. 0x0000, 0xFFFF and 0xAAAA
// are absent because RenderBitBlt handles them separately.
bool IsPatternOnly(uint32_t rop4)
{
    return std::find(std::begin(kPatternOnly), std::end(kPatternOnly), rop4) != std::end(kPatternOnly);
}

// Shared edges count as inside, so a rectangle equal to the clip is not cut.
bool Inside(const RECTL& inner, const RECTL& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Rectangles that do not meet give a reversed result: spans 0-10 and 20-30 give left 20 and right
// 10. Callers have to test for left >= right and top >= bottom.
RECTL Intersect(const RECTL& a, const RECTL& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// The fill of a rectangle in the current colour or brush: fill rule even-odd, paint mode fill.
bool FillRectangle(RenderPdev* pdev, const RECTL& r)
{
    PdlOperatorLayer* layer = pdev->operatorLayer;
    if (r.left >= r.right || r.top >= r.bottom) return true;  // cut away entirely
    // The operators return 0 on success, and the first failure stops the chain, so no rectangle is
    // written under a wrong fill rule or paint mode.
    return PdlOpSetFillRule(layer, 1) == 0 && PdlOpSetPaintMode(layer, 2) == 0 &&
           PdlOpRectangleInt(layer, {r.left, r.top, r.right, r.bottom}) == 0;
}

// The clip of a fill: a rectangle clip that the destination reaches out of is not sent; the rectangle is cut to
// it instead. False when the clip cannot be set.
bool ClipFill(RenderPdev* pdev, CLIPOBJ* clip, RECTL* rect, bool sameSize)
{
    // The rectangle is changed in place, and the caller must fill the changed one. It may come
    // back reversed when the clip misses it; FillRectangle then writes nothing and reports
    // success.
    if (sameSize && clip && clip->iDComplexity == DC_RECT && !Inside(*rect, Normalised(clip->rclBounds))) {
        *rect = Intersect(*rect, Normalised(clip->rclBounds));
        return SetClipState(pdev, nullptr, rect) == 1;
    }
    return SetClipState(pdev, clip, rect) == 1;
}

// Whether a ternary operation (or either half of a ROP4) reads the brush: its result changes with the pattern bit.
bool UsesPattern(uint32_t operation, int ropForm)
{
    // In a ternary code the high nibble holds the results for a pattern bit of 1 and the low
    // nibble those for 0. Equal nibbles mean that the brush does not matter: 0xCC (source copy)
    // does not read it, 0xB8 does.
    auto reads = [](uint32_t code) { return ((code >> 4) & 0x0F) != (code & 0x0F); };
    return ropForm == 3 ? reads(operation & 0xFF) || reads(operation >> 8 & 0xFF) : reads(operation & 0xFF);
}

// An engine bitmap over a mask the body built (its rows top down, (width + 7) / 8 bytes each): the engine's
// fallbacks read it as well as the body. get() is null when the engine cannot make it.
class MaskBitmap {
public:
    // The engine bitmap uses the vector's memory directly, so the vector must outlive this object
    // and must not be resized. The callers declare the vector first, so it is destroyed last.
    MaskBitmap(std::vector<uint8_t>& bits, LONG width, LONG height)
        : handle_(reinterpret_cast<HSURF>(
              EngCreateBitmap(SIZEL{width, height}, (width + 7) / 8, BMF_1BPP, BMF_TOPDOWN, bits.data())))
    {
        if (handle_) surface_ = EngLockSurface(handle_);
    }
    ~MaskBitmap()
    {
        // The lock is released before the surface is deleted. Either member may be null after a
        // failed construction.
        if (surface_) EngUnlockSurface(surface_);
        if (handle_) EngDeleteSurface(handle_);
    }
    // A copy would unlock and delete the same surface a second time.
    MaskBitmap(const MaskBitmap&) = delete;
    MaskBitmap& operator=(const MaskBitmap&) = delete;
    SURFOBJ* get() const { return surface_; }

private:
    HSURF handle_ = nullptr;
    SURFOBJ* surface_ = nullptr;
};

// A copy of a 32-bit source whose pixels carry premultiplied alpha (as AC_SRC_ALPHA hands them over), each
// pixel's colour divided by its alpha; the alpha byte stays. get() is null when the source is refused (not 32
// bits, rows shorter than its width, larger than an image may be) or the copy cannot be made.
class StraightAlphaCopy {
public:
    explicit StraightAlphaCopy(SURFOBJ* source)
    {
        if (!source || source->iBitmapFormat != BMF_32BPP || !source->pvScan0) return;
        const LONG width = source->sizlBitmap.cx, height = source->sizlBitmap.cy;
        // lDelta is negative when the rows run upwards in memory, so its size is taken in 64 bits
        // before it is compared with the row length.
        const uint64_t stride = uint64_t(source->lDelta < 0 ? -int64_t(source->lDelta) : int64_t(source->lDelta));
        if (width <= 0 || height <= 0 || uint64_t(width) * 4 > stride ||
            uint64_t(width) * 4 * uint64_t(height) > kRasterMaxImageBytes)
            return;
        // With no buffer given, the engine allocates the pixels and chooses the row length, which
        // is why the output rows are stepped by the new surface's own lDelta.
        handle_ = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{width, height}, 0, BMF_32BPP, BMF_TOPDOWN, nullptr));
        if (handle_) surface_ = EngLockSurface(handle_);
        if (!surface_) return;
        for (LONG y = 0; y < height; ++y) {
            // pvScan0 is the top row and the signed lDelta leads to the next one down, so this
            // reads both row orders from top to bottom.
            const uint8_t* in = static_cast<const uint8_t*>(source->pvScan0) + int64_t(y) * source->lDelta;
            uint8_t* out = static_cast<uint8_t*>(surface_->pvScan0) + int64_t(y) * surface_->lDelta;
            for (LONG x = 0; x < width; ++x, in += 4, out += 4) {
                const unsigned a = in[3];
                // Divides with rounding: colour 64 at alpha 128 gives (64 * 255 + 64) / 128 = 128.
                // Alpha 0 would divide by zero and 255 changes nothing, so both copy the byte. A
                // colour above its alpha, such as 200 at alpha 100, would give 510 and is limited
                // to 255.
                for (int c = 0; c < 3; ++c)
                    out[c] = a == 255 || a == 0
                                 ? in[c]
                                 : static_cast<uint8_t>(std::min(255u, (unsigned{in[c]} * 255 + a / 2) / a));
                out[3] = in[3];
            }
        }
    }
    ~StraightAlphaCopy()
    {
        if (surface_) EngUnlockSurface(surface_);
        if (handle_) EngDeleteSurface(handle_);
    }
    StraightAlphaCopy(const StraightAlphaCopy&) = delete;
    StraightAlphaCopy& operator=(const StraightAlphaCopy&) = delete;
    SURFOBJ* get() const { return surface_; }

private:
    HSURF handle_ = nullptr;
    SURFOBJ* surface_ = nullptr;
};

// The raw value of a pixel as the colour key compares it.
uint32_t RawPixel(const uint8_t* row, LONG x, int bits)
{
    switch (bits) {
    // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
    case 1: return row[x >> 3] >> (7 - (x & 7)) & 1;
    // An even x lies in the high nibble, an odd x in the low one.
    case 4: return x & 1 ? row[x >> 1] & 0xF : row[x >> 1] >> 4;
    case 8: return row[x];
    case 16: return row[x * 2] | uint32_t(row[x * 2 + 1]) << 8;
    case 24: return row[x * 3] | uint32_t(row[x * 3 + 1]) << 8 | uint32_t(row[x * 3 + 2]) << 16;
    default: {
        uint32_t v;
        // Copied bytewise, so the row need not be aligned for a 32-bit read.
        std::memcpy(&v, row + size_t(x) * 4, 4);
        return v;
    }
    }
}

template <typename Keep>
std::vector<uint8_t> BuildMask(SURFOBJ* source, int bits, Keep keep)
{
    // An empty vector is the answer to every refusal; the blend calls take it as the sign to hand
    // the work to the engine.
    if (!source || !source->pvScan0 || bits == 0) return {};
    const LONG width = source->sizlBitmap.cx, height = source->sizlBitmap.cy;
    if (width <= 0 || height <= 0) return {};
    const uint64_t rowBytes = (uint64_t(width) + 7) / 8;
    const uint64_t bytes = rowBytes * uint64_t(height);
    // The bytes that a row's pixels occupy: 10 pixels of 24 bits need 30. A stride shorter than
    // that is refused, because RawPixel would read beyond the row.
    const uint64_t needed = (uint64_t(width) * uint64_t(bits) + 7) / 8;
    const uint64_t stride = uint64_t(source->lDelta < 0 ? -int64_t(source->lDelta) : int64_t(source->lDelta));
    if (bytes > kRasterMaxImageBytes || needed > stride) return {};
    std::vector<uint8_t> mask;
    try {
        mask.assign(static_cast<size_t>(bytes), 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
    // Mask rows come out top down whatever the source's order. Pixel x = 10 sets 0x20 in byte 1,
    // and the padding bits at a row's end stay 0.
    for (LONG y = 0; y < height; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(source->pvScan0) + int64_t(y) * source->lDelta;
        uint8_t* out = &mask[size_t(y) * rowBytes];
        for (LONG x = 0; x < width; ++x)
            if (keep(RawPixel(row, x, bits))) out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    return mask;
}

}  // namespace

// Just the two low bits count; RenderTransparentBlt and RenderAlphaBlend each test theirs and
// return FALSE without it. A null PDEV has neither.
uint32_t BlendingCapabilities(const RenderPdev* pdev) { return pdev ? pdev->transparencyMethod & 0x3 : 0; }

std::vector<uint8_t> BuildColorKeyMask(SURFOBJ* source, const RECTL& area, ULONG key)
{
    (void)area;  // the mask covers the whole source: the blit's mask origin is the source rectangle's corner
    // The comparison uses the raw pixel before any colour translation, so the key must be in the
    // source's own format: a palette index for an 8-bit source.
    const int bits = source ? BitsPerPixelOfFormat(source->iBitmapFormat) : 0;
    return BuildMask(source, bits, [key](uint32_t v) { return v != key; });
}

std::vector<uint8_t> BuildAlphaMask(SURFOBJ* source, const RECTL& area)
{
    (void)area;
    if (!source || source->iBitmapFormat != BMF_32BPP) return {};
    // The top bit of alpha decides: 0x80 and above is printed in full, 0x7F and below is left out.
    // A mask bit has no partial coverage.
    return BuildMask(source, 32, [](uint32_t v) { return (v & 0x80000000u) != 0; });
}

int CreateBandState(BandSpoolState** state, RenderPdev* pdev, BandQueue** list, uint32_t bandMode, HMODULE module)
{
    (void)pdev;
    // Returns 0 on success, -1 for a missing argument or a failed spool file, and -2 when memory
    // runs out. Once both addresses are given, the results stay null until everything has been
    // made, so a failed call leaves nothing to release through them.
    if (!state || !list) return -1;
    *state = nullptr;
    *list = nullptr;
    auto* made = new (std::nothrow) BandSpoolState{};
    if (!made) return -2;
    if (SpoolFileInit(&made->spool, false, module, nullptr) != 0) {
        delete made;
        return -1;
    }
    // The divisor and the method follow from the same mode and must be changed together: 1 gives 8
    // with the row codec, 2 gives 4 with JPEG, any other value 1 with no method.
    made->bandDivisor = bandMode == 1 ? 8 : bandMode == 2 ? 4 : 1;
    made->requestedMethod = bandMode == 1 ? kBandMethodRowCodec : bandMode == 2 ? kBandMethodJpeg : kBandMethodNone;
    auto* queue = new (std::nothrow) BandQueue{};
    if (!queue) {
        delete made;
        return -2;
    }
    *state = made;
    *list = queue;
    return 0;
}

void FreeBandState(BandSpoolState* state, BandQueue* list)
{
    // Both arguments may be null on their own; a list is released even when there is no state.
    if (list) {
        DropBandList(list);
        delete list;
    }
    if (!state) return;
    SpoolFileDelete(&state->spool);
    FreeRotationBuffer(&state->rotation);
    delete state;
}

ImageGroupRecord* ImageGroupOf(RenderPdev* pdev, SURFOBJ* source)
{
    BandSpoolState* state = pdev ? pdev->job.bandState : nullptr;
    if (!state || !source) return nullptr;
    // A source is recognised by its surface handle, so repeated calls for one surface get the same
    // record. A surface with a null handle never matches and takes a new slot on each call.
    for (int i = 0; i < kImageGroupSlots; ++i)
        if (state->groupKeys[i] == source->hsurf && source->hsurf) return &state->groups[i];
    // Slots are reused in turn. The record is cleared when its slot is taken again, so a returned
    // pointer serves the current call and should not be kept.
    const uint32_t slot = state->nextGroupSlot++ % kImageGroupSlots;
    state->groupKeys[slot] = source->hsurf;
    state->groups[slot] = {};
    return &state->groups[slot];
}

int FlushPendingRaster(RenderPdev* pdev, int useLibrary)
{
    if (!pdev) return -1;
    BandQueue* queue = pdev->job.bandList;
    if (!queue || queue->count == 0) {
        // With nothing waiting, a call with useLibrary 0 still ends the hold. WriteImageBlit reads
        // this flag and sends no clip while it is set.
        if (!useLibrary && pdev->colorState)
            pdev->colorState->imageFlags &= static_cast<uint16_t>(~kImageHoldForLibrary);
        return 0;
    }
    const int converted = ConvertPendingImages(pdev->colorState, queue, pdev, useLibrary);
    // The two calls report success differently, 0 for the conversion and 1 for the flush. A failed
    // conversion skips the flush.
    if (converted == 0 && FlushBandList(pdev) == 1) return 0;
    // A failed page must not carry its images into the next call.
    DropBandList(queue);
    return -1;
}

int SetSolidFillColor(RenderPdev* pdev, uint32_t rgb)
{
    if (!pdev || !pdev->operatorLayer) return -1;
    // The colour is laid out with bits 16-23 first, and the RGB operand below reverses the order.
    // Without a colour state, 0x0000FF becomes {0, 0, 255} here and goes out as {255, 0, 0}, so
    // the low byte of the argument is the first component sent.
    const uint8_t pixel[3] = {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                              static_cast<uint8_t>(rgb)};
    uint8_t out[3] = {pixel[0], pixel[1], pixel[2]};
    // Without a colour state no conversion runs, and the colour goes out as RGB unchanged.
    int result = kConvertedColor;
    if (pdev->colorState) {
        result =
            ConvertBrushBitmap(pdev->colorState, pdev->imageColorResult, pdev, pixel, out, 1, 1, kConvertGraphics, 0);
        if (result < 0) return -1;
    }
    if (result == kConvertedGray) return PdlOpSetColor(pdev->operatorLayer, 2, kPdlSpaceGray, out);
    const uint8_t rgbOut[3] = {out[2], out[1], out[0]};
    return PdlOpSetColor(pdev->operatorLayer, 2, kPdlSpaceRgb, rgbOut);
}

// Fills use the destination put in order, while an image gets the rectangle as given, because its
// reversed edges express mirroring. The ROP4 tests run from special to general, and each branch
// returns, so their order matters.
BOOL RenderBitBlt(SURFOBJ* destination, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                  RECTL* destinationRect, RECTL* sourceRect, POINTL* sourceOrigin, POINTL* maskOrigin,
                  BRUSHOBJ* brush, POINTL* brushOrigin, uint32_t rop4, int kind, COLORADJUSTMENT* colorAdjust,
                  ULONG stretchMode)
{
    (void)colorAdjust;
    (void)stretchMode;
    if (!destinationRect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RECTL target = Normalised(*destinationRect);
    // Without a source rectangle the transfer takes the destination's size. This reference is
    // bound before the stencil case below clears sourceRect, so the sizes computed here stay valid
    // for it.
    const RECTL& from = sourceRect ? *sourceRect : *destinationRect;
    const int64_t sourceWidth = int64_t(from.right) - from.left;
    const int64_t sourceHeight = int64_t(from.bottom) - from.top;
    RenderPdev* pdev = RenderPdevOf(destination);
    if (!pdev) return FALSE;
    if (pdev->stateFlags & kStateJobFailed) return FALSE;
    // PrepareDrawing comes before the operator layer is tested or used.
    if (PrepareDrawing(pdev) == -1 || !pdev->operatorLayer) return FALSE;
    uint32_t rop = rop4 & 0xFFFF;
    // The brush where a 1-bit mask is set and the page elsewhere, without a source (how a stencil image reaches
    // the plug-in): filling the whole rectangle would lose the mask's shape. The mask becomes the source of the
    // stencil path under ROP 0xE2, which draws the brush where the source is set and keeps the page elsewhere.
    if (rop == 0xAAF0 && mask && !source && mask->iBitmapFormat == BMF_1BPP) {
        // Both halves of the new operation are equal, so the later steps see a transfer without a
        // mask: the overlay branch is passed by, and the ternary code 0xE2 reaches WriteImageBlit.
        // This has to come before halvesDiffer is computed and before the brush-only test, whose
        // list contains 0xAAF0.
        source = mask;
        sourceOrigin = maskOrigin;
        sourceRect = nullptr;
        mask = nullptr;
        rop = 0xE2E2;
    }
    const bool halvesDiffer = (rop >> 8) != (rop & 0xFF);
    // A page of overlay mode goes to the merge component, which is handed no masked transfer: the engine draws it
    // and gives the device the pixels it writes through DrvCopyBits. A transfer that stretches its source goes to
    // the engine's stretching form, which keeps the call's size.
    if (pdev->overlayMode && halvesDiffer) {
        // The waiting images go out first; otherwise they would follow the engine's pixels and
        // cover them.
        if (FlushPendingRaster(pdev, 1) != 0) return FALSE;
        // Compares with the destination as given, so a mirrored transfer counts as stretched: a
        // source 100 wide drawn from left 100 to right 0 compares 100 with -100. EngBitBlt takes
        // just a source origin and could not express either case.
        const bool stretched = source && sourceRect &&
                               (sourceWidth != int64_t(destinationRect->right) - destinationRect->left ||
                                sourceHeight != int64_t(destinationRect->bottom) - destinationRect->top);
        if (stretched) {
            RECTL sourceArea = *sourceRect;
            return EngStretchBltROP(destination, source, mask, clip, xlate, nullptr, nullptr, destinationRect,
                                    &sourceArea, maskOrigin, COLORONCOLOR, brush, rop4);
        }
        return EngBitBlt(destination, source, mask, clip, xlate, destinationRect, sourceOrigin, maskOrigin, brush,
                         brushOrigin, rop4);
    }
    const bool sameSize = sourceWidth == int64_t(target.right) - target.left &&
                          sourceHeight == int64_t(target.bottom) - target.top;
    // These results depend on neither source nor brush: all bits 0 is black, all bits 1 white.
    // They are drawn as a solid colour under mix 13 (R2_COPYPEN), which replaces the page.
    if (rop == 0x0000 || rop == 0xFFFF) {
        if (FlushPendingRaster(pdev, 1) != 0 || !ClipFill(pdev, clip, &target, sameSize)) return FALSE;
        if (SetSolidFillColor(pdev, rop == 0 ? 0x000000 : 0xFFFFFF) != 0) return FALSE;
        if (PdlOpSetRop(pdev->operatorLayer, kPdlRopMix, 13) != 0) return FALSE;
        return FillRectangle(pdev, target) ? TRUE : FALSE;
    }
    if (IsPatternOnly(rop)) {
        if (FlushPendingRaster(pdev, 1) != 0 || !ClipFill(pdev, clip, &target, sameSize)) return FALSE;
        // A missing brush origin means that the pattern is aligned to the surface's corner.
        const POINTL origin = brushOrigin ? *brushOrigin : POINTL{0, 0};
        if (SetBrush(pdev, kBrushTargetFill, &origin, brush, &rop) != 1) return FALSE;
        return FillRectangle(pdev, target) ? TRUE : FALSE;
    }
    // 0xAA keeps the destination in both halves, so nothing is drawn, but the call still flushes
    // the waiting images and reports their failure.
    if (rop == 0xAAAA) return FlushPendingRaster(pdev, 1) == 0 ? TRUE : FALSE;

    // An image transfer. Its source rectangle is in order (mirroring is the destination's); an empty or reversed
    // one is refused with a reason.
    if (!source || sourceWidth <= 0 || sourceHeight <= 0 || sourceWidth > 0x7FFFFFFF || sourceHeight > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // With equal halves a set and a clear mask bit do the same, so the mask is dropped and the
    // shorter ternary form is enough.
    if (!halvesDiffer) mask = nullptr;
    // The four-code form needs both the mask and its origin. Otherwise the low byte, which is the
    // operation for set mask bits, applies to the whole rectangle.
    const int ropForm = mask && maskOrigin ? 3 : 2;
    const uint32_t operation = ropForm == 3 ? rop : rop & 0xFF;
    // Runs before WriteImageBlit, which reads the hold flag from this same colour state.
    if (pdev->colorState &&
        PrepareImageConversion(pdev->colorState, pdev->job.bandList, pdev, ImageGroupOf(pdev, source),
                               static_cast<int>(sourceWidth), static_cast<int>(sourceHeight),
                               BitsPerPixelOfFormat(source->iBitmapFormat), ropForm, operation) != 0)
        return FALSE;
    POINTL origin{from.left, from.top};
    // Copy and plain blit calls give the source position as a point; for the other kinds it is the
    // corner of the source rectangle.
    if ((kind == kBlitCopyBits || kind == kBlitBitBlt) && sourceOrigin) origin = *sourceOrigin;
    return WriteImageBlit(pdev, source, mask, clip, xlate, *destinationRect, origin,
                          static_cast<uint32_t>(sourceWidth), static_cast<uint32_t>(sourceHeight), maskOrigin, brush,
                          brushOrigin, rop, ropForm);
}

// Sets the operation, the brush and the clip in turn, then describes the image by its source part,
// its place and a scale matrix. A transfer left with no pixels by the cuts counts as drawn and
// returns TRUE.
BOOL WriteImageBlit(RenderPdev* pdev, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                    const RECTL& destinationGiven, POINTL sourceOrigin, uint32_t width, uint32_t height,
                    POINTL* maskOrigin, BRUSHOBJ* brush, POINTL* brushOrigin, uint32_t rop4, int ropForm)
{
    if (!pdev || !pdev->operatorLayer || !source) return FALSE;
    // A 1-bit source without a translation is a mask (0 black, 1 white): drawn only by the stencil path.
    const bool bareMask = !xlate && source->iBitmapFormat == BMF_1BPP;
    // Without a translation the pixels must already be 24-bit colour, or be a 1-bit mask in the
    // ternary form.
    if ((!xlate && source->iBitmapFormat != BMF_24BPP && !bareMask) || (bareMask && ropForm != 2)) return FALSE;
    // The source origin clamped into the surface.
    int64_t x = sourceOrigin.x, y = sourceOrigin.y, w = width, h = height;
    // Origin -5 with width 20 becomes origin 0 with width 15. A surface 12 wide then cuts the
    // width to 12 below.
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    w = std::min<int64_t>(w, int64_t(source->sizlBitmap.cx) - x);
    h = std::min<int64_t>(h, int64_t(source->sizlBitmap.cy) - y);
    if (w <= 0 || h <= 0) return TRUE;  // nothing of the source lies within the surface
    POINTL maskAt = maskOrigin ? POINTL{std::max<LONG>(maskOrigin->x, 0), std::max<LONG>(maskOrigin->y, 0)}
                               : POINTL{0, 0};

    PdlOperatorLayer* layer = pdev->operatorLayer;
    const uint32_t operation = ropForm == 3 ? rop4 : rop4 & 0xFF;
    bool stencil = false;
    if (ropForm == 2) {
        // 0xE2 draws the brush where the source is 1, 0xB8 where it is 0; both keep the page
        // elsewhere, which is exactly what a stencil does. It carries a single colour, hence the
        // solid brush: an iSolidColor of 0xFFFFFFFF means a pattern.
        stencil = bareMask
                      ? (operation == 0xB8 || operation == 0xE2) && brush && brush->iSolidColor != 0xFFFFFFFF
                      : IsBlackWhiteImage(source, {LONG(x), LONG(y)}, xlate, brush ? brush->iSolidColor : 0xFFFFFFFF,
                                          operation, static_cast<uint32_t>(w), static_cast<uint32_t>(h)) == 1;
        if (bareMask && !stencil) return FALSE;
        // A stencil's shape already selects the pixels, so its colour simply replaces the page
        // under mix 13; any other image needs the ternary operation itself.
        if (PdlOpSetRop(layer, stencil ? kPdlRopMix : kPdlRopTernary, stencil ? 13 : operation) != 0) return FALSE;
    } else if (PdlOpSetRop(layer, kPdlRopFourCode, rop4) != 0) {
        return FALSE;
    }
    // A brush that the operation does not read is not sent.
    if (brush && (stencil || UsesPattern(operation, ropForm))) {
        if (stencil) {
            const ULONG rgb = BRUSHOBJ_ulGetBrushColor(brush);
            const uint8_t pixel[4] = {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                      static_cast<uint8_t>(rgb), 0};
            int found = 0;
            // The stencil's pixels carry no colour of their own, so the brush colour is given to
            // the detection as a one-pixel image together with the page's usage record.
            DetectImageColor(&found, &pdev->pageColorUsage, pdev, pixel, 1, 1, nullptr, 0, kImageFormatRgb, 24);
            if (SetSolidFillColor(pdev, rgb) != 0) return FALSE;
        } else if (SetBrush(pdev, kBrushTargetFill, brushOrigin, brush, nullptr) != 1) {
            return FALSE;
        }
    }
    // The clip takes the destination normalised; the image is placed by the destination as given, so that a
    // mirrored one (left right of right, or top below bottom, and a negative scale in the matrix) lands in it.
    const RECTL target = Normalised(destinationGiven);
    RECTL placed = destinationGiven;
    const bool held = pdev->colorState && (pdev->colorState->imageFlags & kImageHoldForLibrary);
    // For a held image no clip operator is written at this point; ImageBlitArgs still carries the
    // clip.
    if (!held && SetClipState(pdev, clip, &target) != 1) return FALSE;

    const int64_t givenWidth = int64_t(destinationGiven.right) - destinationGiven.left;
    const int64_t givenHeight = int64_t(destinationGiven.bottom) - destinationGiven.top;
    // Equal sizes mean one source pixel per destination pixel and no mirroring, so the image can
    // be cut by whole pixels instead of being clipped.
    if (pdev->clipBlitToRect && clip && clip->iDComplexity == DC_RECT && w == givenWidth && h == givenHeight) {
        const RECTL bounds = Normalised(clip->rclBounds);
        const RECTL cut = Intersect(target, bounds);
        if (cut.left >= cut.right || cut.top >= cut.bottom) return TRUE;
        // The source moves by as much as the left edge: a target from 100 to 200 under a clip from
        // 150 to 300 gives x + 50 and a width of 50. The mask origin moves equally, or mask and
        // image would come apart.
        x += cut.left - target.left;
        y += cut.top - target.top;
        maskAt.x += cut.left - target.left;
        maskAt.y += cut.top - target.top;
        w = cut.right - cut.left;
        h = cut.bottom - cut.top;
        placed = cut;
    }

    const int bits = BitsPerPixelOfFormat(source->iBitmapFormat);
    ImageReducer reducer{};
    int32_t reductionOn = 0, target350 = 0, resolutionX = 0, resolutionY = 0;
    // Just a plain source copy of more than 8 bits per pixel is reduced; palette indices and
    // raster operations need the original pixels. The limit of 0xFFFF keeps the 16-bit casts below
    // exact.
    if (ropForm == 2 && operation == 0xCC && bits > 8 && ReadColorItem(pdev, kItemReductionOn, &reductionOn) &&
        reductionOn && ReadColorItem(pdev, kItemTargetResolution, &target350) && target350 > 0 &&
        ReadColorItem(pdev, kItemDeviceResolutionX, &resolutionX) && resolutionX > 0 &&
        ReadColorItem(pdev, kItemDeviceResolutionY, &resolutionY) && resolutionY > 0 && w <= 0xFFFF && h <= 0xFFFF) {
        reducer.active = 1;
        reducer.deviceResolutionX = static_cast<uint16_t>(resolutionX);
        reducer.deviceResolutionY = static_cast<uint16_t>(resolutionY);
        reducer.targetResolution = static_cast<uint16_t>(target350);
        uint16_t outWidth = 0, outHeight = 0;
        const bool fits = FitBandScale(static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                       static_cast<uint32_t>(std::llabs(givenWidth)),
                                       static_cast<uint32_t>(std::llabs(givenHeight)), &outWidth, &outHeight,
                                       &reducer) == 1;
        // The reduction is kept if it makes at least one side smaller and its scale factors can be
        // computed; otherwise the original pixels are sent.
        if (!fits || !(outWidth < w || outHeight < h) ||
            !ComputeBandScaleFactor(&reducer, static_cast<uint16_t>(w), static_cast<uint16_t>(h), outWidth,
                                    outHeight))
            reducer.active = 0;
    }
    const bool reduced = reducer.active != 0;
    const double sentWidth = reduced ? reducer.outputWidth : double(w);
    const double sentHeight = reduced ? reducer.outputHeight : double(h);
    // Each scale is sent pixels per destination pixel: 300 pixels across 600 give 0.5, and a
    // mirrored width of -600 gives -0.5. An empty side gives 0 instead of a division by zero.
    const float matrix[6] = {givenWidth ? float(sentWidth / double(givenWidth)) : 0.0f,    0, 0,
                             givenHeight ? float(sentHeight / double(givenHeight)) : 0.0f, 0, 0};

    // The page's quarter turn of images (the answer of the binding check at the page's start) is off while an
    // image of a four-code operation goes out: a masked transfer keeps its orientation.
    const uint32_t quarterTurn = pdev->imageQuarterTurn;
    if (ropForm == 3) pdev->imageQuarterTurn = 0;
    int written = 0;
    // A stencil is placed by its left and top corner together with the matrix, whereas an image
    // also gets the whole rectangle, its mask, the clip and the reducer.
    if (stencil) {
        StencilBlitArgs blit;
        blit.source = source;
        blit.width = static_cast<uint32_t>(w);
        blit.height = static_cast<uint32_t>(h);
        blit.sourceOrigin = {LONG(x), LONG(y)};
        blit.destination = {placed.left, placed.top};
        blit.xlate = xlate;
        std::memcpy(blit.transform, matrix, sizeof matrix);
        blit.ropCode = operation;
        written = OutputImageHeader(pdev, blit);
    } else {
        ImageBlitArgs blit;
        blit.source = source;
        blit.mask = mask;
        blit.width = static_cast<uint32_t>(w);
        blit.height = static_cast<uint32_t>(h);
        blit.sourceOrigin = {LONG(x), LONG(y)};
        blit.maskOrigin = maskAt;
        blit.destination = placed;
        blit.xlate = xlate;
        std::memcpy(blit.transform, matrix, sizeof matrix);
        blit.clip = clip;
        blit.reducer = reduced ? &reducer : nullptr;
        written = OutputImage(pdev, blit);
    }
    // No return lies between the saving of the value and this line, so a failed write restores it
    // as well. The same holds for the reducer's buffers, which are released next.
    pdev->imageQuarterTurn = quarterTurn;
    FreeBandBuffers(&reducer);
    return written == 1 ? TRUE : FALSE;
}

BOOL RenderTransparentBlt(SURFOBJ* destination, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                          RECTL* destinationRect, RECTL* sourceRect, ULONG transparentColor, ULONG reserved)
{
    RenderPdev* pdev = RenderPdevOf(destination);
    if (!pdev) return FALSE;
    // Without the capability the call fails outright. The engine is the fallback for the cases
    // after this point.
    if (!(BlendingCapabilities(pdev) & kBlendTransparent)) return FALSE;
    auto engine = [&] {
        return EngTransparentBlt(destination, source, clip, xlate, destinationRect, sourceRect, transparentColor,
                                 reserved);
    };
    if (!sourceRect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return engine();
    }
    if (!source || BitsPerPixelOfFormat(source->iBitmapFormat) == 0) return engine();
    std::vector<uint8_t> bits = BuildColorKeyMask(source, *sourceRect, transparentColor);
    if (bits.empty()) return engine();
    MaskBitmap mask(bits, source->sizlBitmap.cx, source->sizlBitmap.cy);
    if (!mask.get()) return engine();
    // The mask has the same size as the whole source, so both start at the same corner and each
    // mask bit lies over its pixel.
    POINTL maskOrigin{sourceRect->left, sourceRect->top};
    POINTL sourceOrigin{sourceRect->left, sourceRect->top};
    // 0xAACC copies the source where the mask is set (0xCC) and keeps the page where it is clear
    // (0xAA), so the pixels in the key colour stay out.
    if (RenderBitBlt(destination, source, mask.get(), clip, xlate, destinationRect, sourceRect, &sourceOrigin,
                     &maskOrigin, nullptr, nullptr, 0xAACC, kBlitMasked, nullptr, 0))
        return TRUE;
    return engine();
}

// Per-pixel alpha becomes a one-bit mask over colours freed from their alpha; other blends become
// an unmasked transfer whose operation AlphaBlendRop chooses. Either way the result is a raster
// operation, not a computed mixture with the page.
BOOL RenderAlphaBlend(SURFOBJ* destination, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* destinationRect,
                      RECTL* sourceRect, BLENDOBJ* blend)
{
    RenderPdev* pdev = RenderPdevOf(destination);
    if (!pdev) return FALSE;
    if (!(BlendingCapabilities(pdev) & kBlendAlpha)) return FALSE;
    if (!sourceRect || !blend) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto engine = [&] { return EngAlphaBlend(destination, source, clip, xlate, destinationRect, sourceRect, blend); };
    POINTL sourceOrigin{sourceRect->left, sourceRect->top};
    if (blend->BlendFunction.AlphaFormat == AC_SRC_ALPHA) {
        if (!source || source->iBitmapFormat != BMF_32BPP) return engine();
        std::vector<uint8_t> bits = BuildAlphaMask(source, *sourceRect);
        if (bits.empty()) return engine();
        MaskBitmap mask(bits, source->sizlBitmap.cx, source->sizlBitmap.cy);
        if (!mask.get()) return engine();
        // The kept pixels are printed as they are: their colours without the alpha they were multiplied by.
        StraightAlphaCopy straight(source);
        if (!straight.get()) return engine();
        POINTL maskOrigin{sourceRect->left, sourceRect->top};
        // The mask is built from the original source and the colours come from the copy. Both have
        // the same size and row direction on the page, so one corner serves for both.
        if (RenderBitBlt(destination, straight.get(), mask.get(), clip, xlate, destinationRect, sourceRect,
                         &sourceOrigin, &maskOrigin, nullptr, nullptr, 0xAACC, kBlitMasked, nullptr, 0))
            return TRUE;
        return engine();
    }
    // 0xCA takes the source where the pattern bit is 1 (high nibble 0xC) and keeps the page where
    // it is 0 (low nibble 0xA). The equal halves mean that no mask is needed.
    uint32_t rop4 = 0xCACA;
    const bool ropSet = AlphaBlendRop(destination, &blend->BlendFunction, &rop4) == 1;
    const BOOL drawn = RenderBitBlt(destination, source, nullptr, clip, xlate, destinationRect, sourceRect,
                                    &sourceOrigin, nullptr, nullptr, nullptr, rop4, kBlitStretchRop, nullptr, 4);
    if (ropSet && drawn) return TRUE;
    return engine();
}

// Stores the brush as one block: the RealizedBrush header, then the pattern rows, then the palette
// at paletteOffset. The standard hatches have no rows, so their palette follows the header
// directly. The engine owns the block and releases it with the brush, so nothing is freed here.
BOOL RenderRealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* xlate,
                        ULONG hatch)
{
    (void)mask;
    if (!brush || !target || !pattern || !xlate || !RenderPdevOf(target)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint32_t paletteEntries = (xlate->flXlate & XO_TABLE) && xlate->pulXlate ? xlate->cEntries : 0;
    if (paletteEntries > 0x10000) return FALSE;
    // The dither flag is removed for this test alone; the record's kind keeps the value as it was
    // given.
    const uint32_t hatchIndex = hatch & ~static_cast<ULONG>(RB_DITHERCOLOR);
    if (hatchIndex < HS_DDI_MAX) {
        const uint64_t bytes = sizeof(RealizedBrush) + uint64_t(paletteEntries) * 4;
        auto* record = static_cast<uint8_t*>(BRUSHOBJ_pvAllocRbrush(brush, static_cast<ULONG>(bytes)));
        if (!record) return FALSE;
        auto* head = reinterpret_cast<RealizedBrush*>(record);
        std::memset(head, 0, sizeof *head);
        head->paletteCount = paletteEntries;
        head->paletteOffset = sizeof(RealizedBrush);
        head->kind = hatch;
        if (paletteEntries) std::memcpy(record + sizeof(RealizedBrush), xlate->pulXlate, size_t{paletteEntries} * 4);
        brush->pvRbrush = record;
        return TRUE;
    }
    const int bits = BitsPerPixelOfFormat(pattern->iBitmapFormat);
    const LONG cx = pattern->sizlBitmap.cx, cy = pattern->sizlBitmap.cy;
    if (bits == 0 || cx <= 0 || cy <= 0 || !pattern->pvScan0) return FALSE;
    // Patterns of 16 and 32 bits are stored as 24, and rows are padded to 4 bytes: 5 pixels make
    // 120 bits, which take 16 bytes.
    const uint64_t rowBits = uint64_t(cx) * uint64_t(bits > 8 ? 24 : bits);
    const uint64_t rowBytes = (rowBits + 31) / 32 * 4;
    const uint64_t patternBytes = rowBytes * uint64_t(cy);
    const uint64_t sourceRowBytes = (uint64_t(cx) * uint64_t(bits) + 7) / 8;
    const uint64_t stride = uint64_t(pattern->lDelta < 0 ? -int64_t(pattern->lDelta) : int64_t(pattern->lDelta));
    const uint64_t total = sizeof(RealizedBrush) + patternBytes + uint64_t(paletteEntries) * 4;
    // The first test keeps the row copies inside the source. The second bounds the block at 64 MB,
    // so the casts to ULONG lose nothing.
    if (sourceRowBytes > stride || total > 0x4000000) return FALSE;
    auto* record = static_cast<uint8_t*>(BRUSHOBJ_pvAllocRbrush(brush, static_cast<ULONG>(total)));
    if (!record) return FALSE;
    // Clears the rows as well as the header, so the padding at the end of each row is zero.
    std::memset(record, 0, static_cast<size_t>(total));
    auto* head = reinterpret_cast<RealizedBrush*>(record);
    head->width = cx;
    head->height = cy;
    // 5 is BMF_24BPP, the format in which every pattern deeper than 8 bits is stored.
    head->format = bits > 8 ? 5 : static_cast<uint32_t>(pattern->iBitmapFormat);
    // Bit 0 is BMF_TOPDOWN. It is set whatever the pattern's own order, because the loop below
    // writes the top row first.
    head->flags = pattern->fjBitmap | 1u;
    head->paletteCount = paletteEntries;
    head->paletteOffset = static_cast<uint32_t>(sizeof(RealizedBrush) + patternBytes);
    head->kind = hatch;
    uint8_t* rows = record + sizeof(RealizedBrush);
    for (LONG y = 0; y < cy; ++y) {
        const uint8_t* in = static_cast<const uint8_t*>(pattern->pvScan0) + int64_t(y) * pattern->lDelta;
        uint8_t* out = rows + size_t(y) * rowBytes;
        // These pixels are translated one by one, with the low byte of the result stored first.
        // Other depths are copied as they are, and the palette entries added at the end give
        // indexed pixels their colours.
        if (bits == 16 || bits == 32) {
            for (LONG x = 0; x < cx; ++x) {
                const ULONG raw = bits == 16 ? ULONG(in[x * 2] | in[x * 2 + 1] << 8) : RawPixel(in, x, 32);
                const ULONG v = XLATEOBJ_iXlate(xlate, raw);
                out[x * 3] = static_cast<uint8_t>(v);
                out[x * 3 + 1] = static_cast<uint8_t>(v >> 8);
                out[x * 3 + 2] = static_cast<uint8_t>(v >> 16);
            }
        } else {
            std::memcpy(out, in, static_cast<size_t>(sourceRowBytes));
        }
    }
    if (paletteEntries) std::memcpy(record + head->paletteOffset, xlate->pulXlate, size_t{paletteEntries} * 4);
    brush->pvRbrush = record;
    return TRUE;
}

}  // namespace Qvrend
