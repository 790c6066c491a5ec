/*
 * Applies the job's colour corrections to solid colours, brush pixels and images, giving colour
 * pixels or one gray ink byte each. For solids, ConvertBrushBitmap gathers the settings,
 * SelectSolidConversions turns them into a flag word and ConvertSolidColors runs the steps that
 * word names. For images, PrepareImageConversion rebuilds the image word before the blit; the
 * image then goes through ConvertImageColors at once or waits in the queue for
 * ConvertPendingImages. The flag words live in ColorState and are what links the choice of the
 * steps to their running.
 */
#include "render/color/ColorConversion.h"

#include <cstring>
#include <new>
#include <vector>

#include "render/color/ColorDetection.h"
#include "render/color/ColorSetup.h"
#include "render/color/ColorTransform.h"
#include "render/entry/BitBlt.h"
#include "render/job/DocumentFlow.h"
#include "render/output/BandCompression.h"
#include "render/output/RasterOutput.h"
#include "render/pdev/RenderPdev.h"

namespace Qvrend {

namespace {

constexpr uint16_t kItemColorMode = 270;
constexpr uint16_t kItemLibraryMode = 291;
// Items 454 and 455 share one coding: 1 is text, 2 is graphics and 3 is both, so text tests for 1
// or 3 and graphics for 2 or 3.
constexpr uint16_t kItemThreshold = 454;
constexpr uint16_t kItemGrayDetection = 455;
constexpr uint16_t kItemGroupAnySize = 1862;

bool IsOneOf(int32_t value, int32_t a, int32_t b) { return value == a || value == b; }

// A buffer that fails softly: empty when the memory is not there.
std::vector<uint8_t> SoftBuffer(size_t bytes)
{
    try {
        return std::vector<uint8_t>(bytes);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// An empty or negative side is refused as well. At least one pixel is left after this test, which
// lets ConvertSolidColors take an empty buffer for a failed allocation.
bool TooLarge(int width, int height)
{
    return width <= 0 || height <= 0 || width > kConvertMaxSide || height > kConvertMaxSide;
}

// Page colour detection of converted image data. A palette image is scanned over its indices with the converted
// palette, whose entries the scanner reads as four bytes.
void DetectConverted(RenderPdev* pdev, const uint8_t* pixels, int width, int height, const uint8_t* palette,
                     uint32_t entries, int formatKind, int bitsPerPixel)
{
    if (formatKind != kImageFormatPalette) {
        DetectColorForConversion(pdev, pixels, width, height, nullptr, 0, formatKind, bitsPerPixel);
        return;
    }
    std::vector<uint8_t> wide = SoftBuffer(size_t{entries} * 4);
    // Without memory the detection is skipped and the page keeps the colour state it had; zero
    // entries are not a failure.
    if (wide.empty() && entries) return;
    for (uint32_t i = 0; i < entries; ++i) std::memcpy(&wide[size_t{i} * 4], palette + size_t{i} * 3, 3);
    DetectColorForConversion(pdev, pixels, width, height, wide.data(), entries, formatKind, bitsPerPixel);
}

}  // namespace

// The weights add up to 256, so white gives exactly 0 and black 255. Pure red gives 255 x 77 =
// 19635, shifted 76, inverted 179. Solid colours use nearly equal weights instead, so the same
// colour can get another ink value there.
uint8_t ImageGrayInk(uint8_t blue, uint8_t green, uint8_t red)
{
    return static_cast<uint8_t>(((green * 151 + blue * 28 + red * 77) >> 8) ^ 0xFF);
}

int ConvertBrushBitmap(ColorState* state, int imageColorResult, RenderPdev* pdev, const uint8_t* source,
                       uint8_t* destination, int width, int height, int kind, int useResult)
{
    if (!state || !pdev || !source || !destination || (kind != kConvertText && kind != kConvertGraphics)) return -1;
    const bool text = kind == kConvertText;
    SolidConversionParams params;
    int32_t detection = 0, thresholdItem = 0;
    if (!ReadColorItem(pdev, kItemColorMode, &params.colorMode) ||
        !ReadColorItem(pdev, kItemGrayDetection, &detection))
        return -1;
    params.grayDetection = (text ? IsOneOf(detection, 1, 3) : IsOneOf(detection, 2, 3)) && params.colorMode != 1;
    params.temperature = state->temperature;
    params.monitorProfile = state->monitorProfile;
    // Without item 454 the kind has no flag word to write: the conversion cannot say what it did.
    if (!ReadColorItem(pdev, kItemThreshold, &thresholdItem)) return -1;
    // This points into the state: the selection writes the kind's word through it, and the
    // conversion reads it back and may change it.
    params.flags = text ? &state->textFlags : &state->graphicsFlags;
    params.grayAdjust = text ? state->textGray : state->graphicsGray;
    params.adjust = text ? state->textAdjust : state->graphicsAdjust;
    params.threshold = (text ? IsOneOf(thresholdItem, 1, 3) : IsOneOf(thresholdItem, 2, 3)) && params.colorMode == 1;
    if (pdev->pageColorMode != 1 && state->dualColor) params.dualColor = state->dualColor;
    SelectSolidConversions(imageColorResult, pdev, &params, source, width, height, useResult);
    return ConvertSolidColors(pdev, &params, source, destination, width, height);
}

// Builds the word from nothing and stores it in one write. Stamp or header mode leaves only the
// dual-colour mapping.
int SelectSolidConversions(int imageColorResult, RenderPdev* pdev, SolidConversionParams* params,
                           const uint8_t* pixels, int width, int height, int useResult)
{
    if (!params || !params->flags) return 0;
    uint16_t flags = 0;
    if (!IsStampOrHeaderMode(pdev)) {
        bool gray = false;
        if (params->grayDetection) {
            // A gray answer from an earlier detection is taken as it is, a colour answer only when
            // useResult is 1. Otherwise the pixels are scanned for exact gray, and null pixels
            // count as not gray.
            if (imageColorResult == kColorGray) gray = true;
            else if (imageColorResult == kColorFound && useResult == 1) gray = false;
            else gray = pixels && ScanRgbColor(pixels, width, height, kScanExact) == kColorGray;
        }
        if (gray) {
            flags |= kSolidGray;
            if (params->grayAdjust) flags |= kSolidGrayAdjust;
        }
        // The colour corrections are for pixels that stay in colour: gray ones have their own
        // adjustment, and a threshold leaves only black and white anyway.
        if ((params->colorMode == 1 && !params->threshold) || (params->colorMode != 1 && !gray)) {
            if (params->adjust) flags |= kSolidAdjust;
            if (params->temperature) flags |= kSolidTemperature;
            if (params->monitorProfile) flags |= kSolidMonitorProfile;
        }
        if (params->threshold) flags |= kSolidThreshold;
    }
    if (params->dualColor) flags |= kSolidDualColor;
    *params->flags = flags;
    return 0;
}

// Runs the steps in a fixed order: dual-colour mapping, gray, corrections, threshold. The work
// happens on private copies and the destination is written at the end, so source and destination
// may be the same buffer.
int ConvertSolidColors(RenderPdev* pdev, SolidConversionParams* params, const uint8_t* source, uint8_t* destination,
                       int width, int height)
{
    if (!params || !params->flags) return -1;
    if (!source || !destination) return -1;
    if (TooLarge(width, height)) return kConvertTooLarge;
    const size_t count = size_t(width) * size_t(height);
    std::vector<uint8_t> pixels = SoftBuffer(count * 3);
    std::vector<uint8_t> gray = SoftBuffer(count);
    if (pixels.empty() || gray.empty()) {
        std::memmove(destination, source, count * 3);
        return kConvertTooLarge;
    }
    std::memcpy(pixels.data(), source, count * 3);
    uint16_t& flags = *params->flags;

    // The mapping can turn colours into grays, so the gray choice made on the unmapped pixels is
    // repeated on the mapped ones. It can only switch gray on, and the colour corrections are then
    // dropped. A near-gray answer does not count.
    if (flags & kSolidDualColor) {
        ApplyDualColorTable(params->dualColor, pixels.data(), pixels.data(), count);
        const int found =
            DetectColorForConversion(pdev, pixels.data(), width, height, nullptr, 0, kImageFormatRgb, 24);
        if (params->grayDetection && found == kColorGray) {
            flags |= kSolidGray;
            if (params->grayAdjust) flags |= kSolidGrayAdjust;
            flags &= static_cast<uint16_t>(~(kSolidAdjust | kSolidTemperature | kSolidMonitorProfile));
        }
    }
    int result = kConvertedColor;
    if (flags & kSolidGray) {
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* p = &pixels[i * 3];
            // The weights 85, 86 and 85 add up to 256, so equal components would keep their value
            // anyway. Blue 30, green 60, red 90 give 120 x 85 + 60 x 86 = 15360, shifted 60.
            gray[i] = p[0] == p[1] && p[1] == p[2] ? p[0]
                                                   : static_cast<uint8_t>(((p[0] + p[2]) * 85 + p[1] * 86) >> 8);
            if ((flags & kSolidGrayAdjust) && params->grayAdjust)
                gray[i] = ApplyGrayAdjustment(*params->grayAdjust, gray[i]);
            // The adjustment works on lightness, so the turn into ink follows it: 60 becomes 195.
            gray[i] = static_cast<uint8_t>(255 - gray[i]);
        }
        result = kConvertedGray;
    }
    if (flags & kSolidTemperature) ApplyTransform(params->temperature, pixels.data(), pixels.data(), count);
    if (flags & kSolidMonitorProfile) ApplyTransform(params->monitorProfile, pixels.data(), pixels.data(), count);
    if (flags & kSolidAdjust) ApplyAdjustmentMatrix(params->adjust, pixels.data(), pixels.data(), count);
    if (flags & kSolidThreshold) {
        if (result == kConvertedGray) {
            // Gray ink values: white (0) stays, any ink prints black.
            for (uint8_t& g : gray) g = g ? 255 : 0;
        } else {
            for (size_t i = 0; i < count; ++i) {
                uint8_t* p = &pixels[i * 3];
                if (!(p[0] == 255 && p[1] == 255 && p[2] == 255)) p[0] = p[1] = p[2] = 0;
            }
        }
    }
    if (result == kConvertedGray) std::memcpy(destination, gray.data(), count);
    else std::memcpy(destination, pixels.data(), count * 3);
    return result;
}

// Only the hold bit survives from the image before, because it tells whether a group is waiting in
// the queue; the other bits are set anew from the current state and settings.
int PrepareImageConversion(ColorState* state, BandQueue* queue, RenderPdev* pdev, ImageGroupRecord* group, int width,
                           int height, int bitsPerPixel, int ropKind, uint32_t ropCode)
{
    (void)queue;  // the flush reaches the queue through the record
    if (!state || !pdev) return -1;
    int32_t colorMode = 0, libraryMode = 0;
    if (!ReadColorItem(pdev, kItemColorMode, &colorMode) || !ReadColorItem(pdev, kItemLibraryMode, &libraryMode))
        return -1;
    state->libraryMode = static_cast<uint8_t>(libraryMode);
    uint16_t flags = state->imageFlags & kImageHoldForLibrary;
    if (state->imageAdjust) flags |= kImageAdjust;
    if (state->temperature) flags |= kImageTemperature;
    if (state->imageProfile) flags |= CheckImageProfile(pdev);
    state->imageFlags = flags;
    if (state->libraryMode != 0 && state->libraryHandle) {
        switch (ClassifyImageGroup(pdev, group, width, height, bitsPerPixel, ropKind, ropCode)) {
        // The hold bit changes only after the flush, because ConvertPendingImages reads it to
        // decide whether the library gets the queued images.
        case kGroupCannotHold:
            if (FlushPendingRaster(pdev, 1) != 0) return -1;
            state->imageFlags &= static_cast<uint16_t>(~kImageHoldForLibrary);
            break;
        case kGroupStarts:
            if (FlushPendingRaster(pdev, 1) != 0) return -1;
            state->imageFlags |= kImageHoldForLibrary;
            break;
        case kGroupContinues: state->imageFlags |= kImageHoldForLibrary; break;
        default: break;
        }
    }
    if (colorMode == 1) state->imageFlags |= kImageGray;
    if (pdev->pageColorMode != 1 && state->dualColor) state->imageFlags |= kImageDualColor;
    return 0;
}

// Decides whether an image can join the open group and updates the record to match. A side stored
// as 0 may vary while the other is fixed. After 100 x 50, an image of 100 x 80 sets the height to
// 0, and 100 x 20 then fits too. An image of 60 x 50 still fits through the first height, and both
// sides are fixed again at 60 x 50.
int ClassifyImageGroup(RenderPdev* pdev, ImageGroupRecord* group, int width, int height, int bitsPerPixel,
                       int ropKind, uint32_t ropCode)
{
    if (!group) return -1;
    const bool holdable = (bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32) && ropKind == 2 &&
                          ropCode == 0xCC;
    if (!holdable) {
        group->marker = 0;
        return kGroupCannotHold;
    }
    if (group->marker == kGroupOpen && group->bitsPerPixel == bitsPerPixel) {
        int32_t anySize = 0;
        if (pdev && ReadColorItem(pdev, kItemGroupAnySize, &anySize) && anySize == 1) return kGroupContinues;
        int32_t& w = group->width;
        int32_t& h = group->height;
        if (w && h) {
            if (width == w && height == h) return kGroupContinues;
            if (width == w) {
                h = 0;
                return kGroupContinues;
            }
            if (height == h) {
                w = 0;
                return kGroupContinues;
            }
        } else {
            if (w && width == w) return kGroupContinues;
            if (h && height == h) return kGroupContinues;
            if (width == group->firstWidth || height == group->firstHeight) {
                w = width;
                h = height;
                return kGroupContinues;
            }
        }
    }
    group->marker = kGroupOpen;
    group->bitsPerPixel = static_cast<uint16_t>(bitsPerPixel);
    group->width = group->firstWidth = width;
    group->height = group->firstHeight = height;
    return kGroupStarts;
}

// Converts the pixels of a 24-bit image but only the palette of an indexed one, whose indices stay
// as they are. The output may be the input buffer itself but must not partly overlap it, because
// of the memcpy.
int ConvertImageColors(RenderPdev* pdev, ColorState* state, const uint8_t* pixels, uint8_t* outPixels, int width,
                       int height, const uint8_t* palette, uint8_t* outPalette, uint32_t entryCount, int formatKind,
                       int bitsPerPixel, int blackWhite)
{
    if (!state) return -1;
    const uint8_t* input = nullptr;
    uint8_t* output = nullptr;
    size_t count = 0;
    if (formatKind == kImageFormatRgb && bitsPerPixel == 24) {
        input = pixels;
        output = outPixels;
        if (TooLarge(width, height)) return kConvertTooLarge;
        count = size_t(width) * size_t(height);
    } else if (formatKind == kImageFormatPalette && (bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8)) {
        input = palette;
        output = outPalette;
        count = entryCount;
        // This sets the bit in the state, not just for this call; it stays until
        // PrepareImageConversion rebuilds the word.
        if (blackWhite) state->imageFlags |= kImageGray;
    } else {
        return -1;
    }
    if (!input || !output) return -1;
    if (input != output) std::memcpy(output, input, count * 3);
    const uint16_t flags = state->imageFlags;
    if (flags & kImageDualColor) {
        ApplyDualColorTable(state->dualColor, output, output, count);
        DetectConverted(pdev, formatKind == kImageFormatRgb ? output : pixels, width, height, output, entryCount,
                        formatKind, bitsPerPixel);
    }
    if (flags & kImageTemperature) ApplyTransform(state->temperature, output, output, count);
    // There is no library step here, so before and after mean the same and the profile runs once.
    if (flags & (kImageProfileBefore | kImageProfileAfter))
        ApplyTransform(state->imageProfile, output, output, count);
    if (flags & kImageAdjust) ApplyAdjustmentMatrix(state->imageAdjust, output, output, count);
    if (!(flags & kImageGray)) return kConvertedColor;
    // Packing in place works because the write at i never passes the read at 3i: pixel 1 reads
    // bytes 3 to 5 and writes byte 1.
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = &output[i * 3];
        output[i] = ImageGrayInk(p[0], p[1], p[2]);
    }
    return kConvertedGray;
}

// The hold bit is left out of the test because ConvertImageColors ignores it. A size that function
// refuses gives false, as it makes no output then.
bool ImageConversionKeepsPixels(const ColorState* state, int width, int height)
{
    constexpr uint16_t kChanging = kImageDualColor | kImageTemperature | kImageProfileBefore | kImageProfileAfter |
                                   kImageAdjust | kImageGray;
    return !state || (!TooLarge(width, height) && !(state->imageFlags & kChanging));
}

// Works in two passes, because the library is shown every image of the group before it converts
// the first one. A missing state or queue counts as nothing to do. A failure stops the passes, but
// a library session once begun is still closed.
int ConvertPendingImages(ColorState* state, BandQueue* queue, RenderPdev* pdev, int useLibrary)
{
    if (!state || !queue) return 0;
    if (!useLibrary) state->imageFlags &= static_cast<uint16_t>(~kImageHoldForLibrary);
    // Kept apart from hold, which the library can switch off halfway; the closing call depends on
    // the session having begun.
    const bool holdOnEntry = (state->imageFlags & kImageHoldForLibrary) && state->libraryHandle;
    bool hold = holdOnEntry;
    // A missing callback counts as a failure, and this return comes before any session that
    // okrDelete would close.
    if (hold && (!state->okrBegin || state->okrBegin(state->libraryHandle, state->libraryMode) != 0)) return -6;
    const uint16_t flags = state->imageFlags;
    int result = 0;
    if (flags != 0 && queue->count) {
        // First pass: the corrections before the library, and the library's look at every image of the group.
        for (QueuedBand* band = queue->head; band && result == 0; band = band->next) {
            uint8_t* pixels = LockBandData(band);
            if (!pixels) {
                result = -1;
                break;
            }
            const int w = band->header.width, h = band->header.height;
            const size_t count = size_t(w) * size_t(h);
            if (band->header.formatKind == kImageFormatRgb) {
                if (flags & kImageDualColor) {
                    ApplyDualColorTable(state->dualColor, pixels, pixels, count);
                    DetectColorForConversion(pdev, pixels, w, h, nullptr, 0, kImageFormatRgb, 24);
                }
                if (flags & kImageTemperature) ApplyTransform(state->temperature, pixels, pixels, count);
                if (flags & kImageProfileBefore) ApplyTransform(state->imageProfile, pixels, pixels, count);
                if (hold && (!state->okrParam || state->okrParam(state->libraryHandle, pixels, w, h) != 0))
                    result = -6;
            }
            // The band gets its data back even when the library has just failed on it.
            AttachBandData(band, pixels, band->data);
        }
        if (result == 0 && hold) {
            const int end = state->okrEnd ? state->okrEnd(state->libraryHandle) : -1;
            // An answer of 1 is no error: the library's conversion is skipped for the whole group,
            // while the later corrections still run.
            if (end == 1) hold = false;
            else if (end != 0) result = -6;
        }
        // Second pass: the library's conversion, the corrections after it, and gray for black-and-white jobs.
        for (QueuedBand* band = queue->head; band && result == 0; band = band->next) {
            uint8_t* pixels = LockBandData(band);
            if (!pixels) {
                result = -1;
                break;
            }
            ImageHeader& header = band->header;
            const int w = header.width, h = header.height;
            const size_t count = size_t(w) * size_t(h);
            if (header.formatKind == kImageFormatRgb) {
                if (hold) {
                    std::vector<uint8_t> converted = SoftBuffer(count * 3);
                    if (converted.empty()) result = -2;
                    else if (!state->okrConvert ||
                             state->okrConvert(state->libraryHandle, pixels, converted.data(), w, h) != 0)
                        result = -6;
                    else std::memcpy(pixels, converted.data(), count * 3);
                }
                if (result == 0) {
                    if (flags & kImageProfileAfter) ApplyTransform(state->imageProfile, pixels, pixels, count);
                    if (flags & kImageAdjust) ApplyAdjustmentMatrix(state->imageAdjust, pixels, pixels, count);
                    // Gray comes last because the library and the corrections need three bytes a
                    // pixel. The header must follow the smaller data: a band of 10 x 4 goes from
                    // 120 bytes to 40.
                    if (flags & kImageGray) {
                        for (size_t i = 0; i < count; ++i)
                            pixels[i] = ImageGrayInk(pixels[i * 3], pixels[i * 3 + 1], pixels[i * 3 + 2]);
                        header.formatKind = kBandFormatGray;
                        header.dataByteCount = static_cast<uint32_t>(count);
                        header.bitsPerComponent = 8;
                    }
                }
            }
            AttachBandData(band, pixels, band->data);
        }
    }
    if (holdOnEntry && state->okrDelete) state->okrDelete(state->libraryHandle);
    return result;
}

}  // namespace Qvrend
