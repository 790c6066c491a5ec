// Colour conversion of what is drawn: solid colours and brush pixels (the text and the graphics kind) and
// images (the image kind), through the transforms the job's colour set-up built (ColorSetup.h). A colour may
// become a gray ink value (one byte, 0 white, 255 black), be corrected by the temperature or profile transforms
// and the adjustments, be forced to black or white, or be mapped onto the dual-colour tones. Images of 16 to 32
// bits drawn by plain source copy may be held back in the band queue as a group and adjusted together by the
// outside colour library at the next raster flush.
//
// Pixels are 24-bit, stored blue, green, red. One job's calls run on its drawing thread.
#pragma once

#include <cstdint>

namespace Qvrend {

struct AdjustmentMatrix;
struct BandQueue;
struct ColorState;
struct ColorTransform;
struct DualColorRecord;
struct GrayAdjustment;
struct RenderPdev;

// Flags of the text and graphics words.
inline constexpr uint16_t kSolidGray = 0x0001;
inline constexpr uint16_t kSolidAdjust = 0x0002;
inline constexpr uint16_t kSolidGrayAdjust = 0x0004;
inline constexpr uint16_t kSolidTemperature = 0x0008;
inline constexpr uint16_t kSolidMonitorProfile = 0x0010;
inline constexpr uint16_t kSolidThreshold = 0x0020;
inline constexpr uint16_t kSolidDualColor = 0x0040;
// Flags of the image word (0x0100, the hold for the library, is RasterOutput.h's kImageHoldForLibrary).
inline constexpr uint16_t kImageAdjust = 0x0002;
inline constexpr uint16_t kImageTemperature = 0x0008;
inline constexpr uint16_t kImageProfileBefore = 0x0010;
inline constexpr uint16_t kImageGray = 0x0020;
inline constexpr uint16_t kImageProfileAfter = 0x0040;
inline constexpr uint16_t kImageDualColor = 0x0200;

// Kinds of the solid conversion.
inline constexpr int kConvertText = 0;
inline constexpr int kConvertGraphics = 1;

// Results.
inline constexpr int kConvertedColor = 1;
inline constexpr int kConvertedGray = 2;
inline constexpr int kConvertTooLarge = -5;

// The largest side a conversion takes.
inline constexpr int kConvertMaxSide = 0xFFFF;

struct SolidConversionParams {
    int32_t colorMode = 0;  // setting item 270; 1 black and white
    int32_t grayDetection = 0;
    int32_t threshold = 0;
    uint16_t* flags = nullptr;  // the kind's word in the colour state
    const ColorTransform* temperature = nullptr;
    const ColorTransform* monitorProfile = nullptr;
    const AdjustmentMatrix* adjust = nullptr;
    const GrayAdjustment* grayAdjust = nullptr;
    const DualColorRecord* dualColor = nullptr;
};

// One per source bitmap: the group of images it belongs to.
struct ImageGroupRecord {
    uint16_t marker;  // 3 while a group is open
    uint16_t bitsPerPixel;
    int32_t width, height, firstWidth, firstHeight;
};
inline constexpr uint16_t kGroupOpen = 3;

// Results of ClassifyImageGroup.
inline constexpr int kGroupStarts = 6;
inline constexpr int kGroupContinues = 7;
inline constexpr int kGroupCannotHold = 8;

// Converts width x height solid pixels of the text or graphics kind into `destination` (room for width x height
// x 3 bytes): 1 colour pixels, 2 gray ink values (one byte each), -1 a missing argument or an unreadable setting,
// -5 too large (the source copied unchanged).
int ConvertBrushBitmap(ColorState* state, int imageColorResult, RenderPdev* pdev, const uint8_t* source,
                       uint8_t* destination, int width, int height, int kind, int useResult);
// Sets the kind's flag word for the pixels; 0.
int SelectSolidConversions(int imageColorResult, RenderPdev* pdev, SolidConversionParams* params,
                           const uint8_t* pixels, int width, int height, int useResult);
// Runs the flags of the word on the pixels: 1, 2, -1 (no parameters) or -5.
int ConvertSolidColors(RenderPdev* pdev, SolidConversionParams* params, const uint8_t* source, uint8_t* destination,
                       int width, int height);

// Sets the image word for the next blit, flushing the queue with the library when a group ends: 0, or -1 (a
// setting cannot be read, or the flush failed).
int PrepareImageConversion(ColorState* state, BandQueue* queue, RenderPdev* pdev, ImageGroupRecord* group, int width,
                           int height, int bitsPerPixel, int ropKind, uint32_t ropCode);
int ClassifyImageGroup(RenderPdev* pdev, ImageGroupRecord* group, int width, int height, int bitsPerPixel,
                       int ropKind, uint32_t ropCode);
// Converts an image that is written at once: 24-bit pixels (format kind 4) or a palette of three bytes per entry
// (format kind 11 with 1, 4 or 8 bits). The output holds as many bytes as the input; a gray result has one byte
// per pixel or entry. 1, 2, -1 (another format) or -5 (too large).
int ConvertImageColors(RenderPdev* pdev, ColorState* state, const uint8_t* pixels, uint8_t* outPixels, int width,
                       int height, const uint8_t* palette, uint8_t* outPalette, uint32_t entryCount, int formatKind,
                       int bitsPerPixel, int blackWhite);
// Whether ConvertImageColors hands 24-bit pixels of this size back as they are, in colour: no correction and no
// gray of the image word applies (the output is then a copy of the input); true for a null state, which stands
// for no conversion at all.
bool ImageConversionKeepsPixels(const ColorState* state, int width, int height);
// Converts the held-back images of the queue: 0, -1 (a band's data could not be locked), -2 (no memory), -6 (the
// outside library failed).
int ConvertPendingImages(ColorState* state, BandQueue* queue, RenderPdev* pdev, int useLibrary);

// The gray ink value of a pixel as images get it: ((green x 151 + blue x 28 + red x 77) >> 8) XOR 0xFF.
uint8_t ImageGrayInk(uint8_t blue, uint8_t green, uint8_t red);

}  // namespace Qvrend
