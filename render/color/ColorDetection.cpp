/*
 * Decides whether pixels hold real colour, marks the page when they do, and lists the distinct
 * colours a page uses. DetectImageColor examines a whole image at once; the band functions do the
 * same for 24-bit rows in pieces, called as begin, rows, end. Both scan only while the page is
 * open and its colour mode is still 0, and a colour found sets that mode to 2.
 * DetectColorForConversion serves converted data and keeps a page flag of its own as well.
 */
#include "render/color/ColorDetection.h"

#include <algorithm>

#include "render/pdev/RenderPdev.h"

namespace Qvrend {

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0;
constexpr uint8_t kBlackEntry[3] = {0, 0, 0};

// Rows are padded to whole bytes only: 10 pixels of 1 bit take 2 bytes, 5 pixels of 4 bits take 3.
size_t PaletteRowBytes(int width, int bitsPerPixel) { return (static_cast<size_t>(width) * bitsPerPixel + 7) / 8; }

bool IsPaletteBits(int bitsPerPixel) { return bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8; }

// The leftmost pixel sits in the highest bits: at 4 bits the byte 0xA3 holds index 10, then 3.
unsigned IndexAt(const uint8_t* row, int x, int bitsPerPixel)
{
    switch (bitsPerPixel) {
    case 8: return row[x];
    case 4: return x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4;
    default: return (row[x / 8] >> (7 - x % 8)) & 1;
    }
}

// An index past the palette reads as black, which is gray and so cannot make an image coloured.
const uint8_t* EntryAt(const uint8_t* palette, uint32_t entryCount, unsigned index)
{
    return index < entryCount ? palette + size_t{index} * 4 : kBlackEntry;
}

bool IsGrayFor(const uint8_t* p, int mode)
{
    return mode == kScanExact ? p[0] == p[1] && p[1] == p[2] : IsNearGray(p[0], p[1], p[2]);
}

// The first byte goes on top, so blue 1, green 2, red 3 become 0x010203.
uint32_t ColorOf(const uint8_t* p) { return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]; }

bool PageOpenForDrawing(const RenderPdev* pdev) { return (pdev->jobFlags & kJobPageOpenMask) == kJobPageOpenMask; }

// The scan of DetectImageColor and DetectColorForConversion; kColorUndecided for a format it cannot examine.
int ScanImage(const uint8_t* pixels, int width, int height, const uint8_t* palette, uint32_t entryCount,
              int formatKind, int bitsPerPixel, int mode)
{
    if (formatKind == kImageFormatRgb && bitsPerPixel == 24) return ScanRgbColor(pixels, width, height, mode);
    if (formatKind == kImageFormatPalette && IsPaletteBits(bitsPerPixel) && palette)
        return ScanPaletteColor(pixels, width, height, palette, entryCount, bitsPerPixel, mode);
    return kColorUndecided;
}

}  // namespace

// Lets the components stray from their mean by 5, or by 2 once the mean reaches 192. 100, 104, 108
// has mean 104 and passes, lying within 99 to 109; 200, 203, 206 has mean 203 and fails, since 200
// is below 201.
bool IsNearGray(uint8_t a, uint8_t b, uint8_t c)
{
    if (a == b && b == c) return true;
    static constexpr int kTolerance[4] = {5, 5, 5, 2};
    const double mean = (a + b + c) / 3.0;
    const double tolerance = kTolerance[static_cast<int>(mean) / 64];
    return std::min({a, b, c}) >= mean - tolerance && std::max({a, b, c}) <= mean + tolerance;
}

// Stops at the first colour pixel. An image without pixels counts as gray, even with a null
// pointer.
int ScanRgbColor(const uint8_t* pixels, int width, int height, int mode)
{
    if ((mode != kScanExact && mode != kScanTolerant) || width < 0 || height < 0) return kColorUndecided;
    const int gray = mode == kScanExact ? kColorGray : kColorNearGray;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (count && !pixels) return kColorUndecided;
    for (size_t i = 0; i < count; ++i)
        if (!IsGrayFor(pixels + i * 3, mode)) return kColorFound;
    return gray;
}

// A colour entry proves nothing until a pixel uses it, so the indices are scanned unless all
// entries are gray; in that case they may even be null.
int ScanPaletteColor(const uint8_t* indices, int width, int height, const uint8_t* palette, uint32_t entryCount,
                     int bitsPerPixel, int mode)
{
    if ((mode != kScanExact && mode != kScanTolerant) || !IsPaletteBits(bitsPerPixel) || width < 0 || height < 0)
        return kColorUndecided;
    const int gray = mode == kScanExact ? kColorGray : kColorNearGray;
    bool allGray = true;
    for (uint32_t e = 0; e < entryCount && allGray; ++e) allGray = IsGrayFor(palette + size_t{e} * 4, mode);
    // A palette of grays cannot give a colour pixel, whatever the indices.
    if (allGray) return gray;
    if (width && height && !indices) return kColorUndecided;
    const size_t rowBytes = PaletteRowBytes(width, bitsPerPixel);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = indices + rowBytes * y;
        for (int x = 0; x < width; ++x)
            if (!IsGrayFor(EntryAt(palette, entryCount, IndexAt(row, x, bitsPerPixel)), mode)) return kColorFound;
    }
    return gray;
}

// Mode 0 leaves out white, mode 1 white and black; mode 2 leaves out white and folds the other
// grays into black. Another mode gives -1.
int AddUsedColor(PageColorUsage* usage, uint32_t color)
{
    if (!usage || !usage->active) return 0;
    color &= 0xFFFFFF;
    switch (usage->mode) {
    case 0:
        if (color == kWhite) return 0;
        break;
    case 1:
        if (color == kWhite || color == kBlack) return 0;
        break;
    case 2:
        if (color == kWhite) return 0;
        if ((color >> 16) == ((color >> 8) & 0xFF) && (color >> 16) == (color & 0xFF)) color = kBlack;
        break;
    default: return -1;
    }
    // The slots hold 16 colours whatever capacity the page set-up gave.
    const uint16_t capacity = std::min<uint16_t>(usage->capacity, 16);
    if (usage->count > capacity) return 0;
    for (uint16_t i = 0; i < usage->count; ++i)
        if (static_cast<uint32_t>(usage->colors[i]) == color) return 0;
    // The count goes one past the capacity to mark the overflow, and no slot is written then: with
    // capacity 4 the fifth new colour sets the count to 5.
    ++usage->count;
    if (usage->count > capacity) usage->active = 0;  // too many colours: collecting stops
    else usage->colors[usage->count - 1] = static_cast<int32_t>(color);
    return 0;
}

// The loops also watch active, so the scan ends as soon as the list overflows; this is not an
// error.
int ScanRowColors(PageColorUsage* usage, const uint8_t* pixels, int width, int height, int bitsPerPixel,
                  const uint8_t* palette, uint32_t entryCount)
{
    if (!usage || width < 0 || height < 0 || (width && height && !pixels)) return -1;
    if (bitsPerPixel == 24) {
        for (int y = 0; y < height && usage->active; ++y) {
            const uint8_t* row = pixels + static_cast<size_t>(width) * 3 * y;
            for (int x = 0; x < width && usage->active; ++x)
                if (AddUsedColor(usage, ColorOf(row + size_t{3} * x)) != 0) return -1;
        }
        return 0;
    }
    if (!IsPaletteBits(bitsPerPixel) || !palette) return -1;
    const size_t rowBytes = PaletteRowBytes(width, bitsPerPixel);
    for (int y = 0; y < height && usage->active; ++y) {
        const uint8_t* row = pixels + rowBytes * y;
        bool seen[2] = {false, false};
        for (int x = 0; x < width && usage->active; ++x) {
            const unsigned index = IndexAt(row, x, bitsPerPixel);
            if (AddUsedColor(usage, ColorOf(EntryAt(palette, entryCount, index))) != 0) return -1;
            // A 1-bit row has only two colours to give.
            if (bitsPerPixel == 1) {
                seen[index] = true;
                if (seen[0] && seen[1]) break;
            }
        }
    }
    return 0;
}

// The result is written even when no scan ran, as undecided with status 0. Collecting used colours
// does not depend on the scan and goes on after the page is known to be coloured.
int DetectImageColor(int* result, PageColorUsage* usage, RenderPdev* pdev, const uint8_t* pixels, int width,
                     int height, const uint8_t* palette, uint32_t entryCount, int formatKind, int bitsPerPixel)
{
    if (!result) return -1;
    int found = kColorUndecided;
    int status = 0;
    if (pdev && PageOpenForDrawing(pdev) && pdev->pageColorMode == 0) {
        const int mode = pdev->nearGrayAsGray ? kScanTolerant : kScanExact;
        found = ScanImage(pixels, width, height, palette, entryCount, formatKind, bitsPerPixel, mode);
        if (found == kColorUndecided) status = -1;
        if (found == kColorFound) pdev->pageColorMode = 2;
    }
    *result = found;
    if (pdev) pdev->imageColorResult = found;
    if (usage && usage->active && ScanRowColors(usage, pixels, width, height, bitsPerPixel, palette, entryCount))
        status = -1;
    return status;
}

// The scan mode is chosen only when pdev exists, which is why DetectRgbBandColor writes through
// pdev without a null test.
void BeginRgbBandDetection(RgbBandDetection* detection, PageColorUsage* usage, RenderPdev* pdev)
{
    *detection = RgbBandDetection{};
    detection->pdev = pdev;
    detection->usage = usage;
    if (pdev && PageOpenForDrawing(pdev) && pdev->pageColorMode == 0) {
        detection->mode = pdev->nearGrayAsGray ? kScanTolerant : kScanExact;
        // What the scan of an image without a colour pixel answers.
        detection->found = detection->mode == kScanExact ? kColorGray : kColorNearGray;
    }
}

// False means that further rows can change neither the answer nor the list of used colours.
bool RgbBandDetectionWantsRows(const RgbBandDetection& detection)
{
    return (detection.mode && detection.found != kColorFound) || (detection.usage && detection.usage->active);
}

// One colour pixel in one band settles the whole image; later bands are then read only for the
// used colours.
void DetectRgbBandColor(RgbBandDetection* detection, const uint8_t* pixels, int width, int rows)
{
    if (detection->mode && detection->found != kColorFound &&
        ScanRgbColor(pixels, width, rows, detection->mode) == kColorFound) {
        detection->found = kColorFound;
        detection->pdev->pageColorMode = 2;
    }
    PageColorUsage* usage = detection->usage;
    if (usage && usage->active && ScanRowColors(usage, pixels, width, rows, 24, nullptr, 0)) detection->status = -1;
}

int EndRgbBandDetection(RgbBandDetection* detection, int* result)
{
    if (!result) return -1;
    *result = detection->found;
    if (detection->pdev) detection->pdev->imageColorResult = detection->found;
    // A failure in an earlier band is kept and reported here.
    return detection->status;
}

// A page flag of 2 answers colour without a scan. A page that is not open is scanned for exact
// gray and is not marked.
int DetectColorForConversion(RenderPdev* pdev, const uint8_t* pixels, int width, int height, const uint8_t* palette,
                             uint32_t entryCount, int formatKind, int bitsPerPixel)
{
    if (!pdev || !pixels) return -1;
    if (pdev->pageColorFlag == 2) return kColorFound;
    const bool open = PageOpenForDrawing(pdev);
    const int mode = open && pdev->nearGrayAsGray ? kScanTolerant : kScanExact;
    const int found = ScanImage(pixels, width, height, palette, entryCount, formatKind, bitsPerPixel, mode);
    if (found == kColorUndecided) return -1;
    if (found == kColorFound && open) {
        pdev->pageColorFlag = 2;
        pdev->pageColorMode = 2;
    }
    return found;
}

}  // namespace Qvrend
