// Page colour detection and colour counting. With the automatic colour mode a page prints in colour only when
// something on it is in colour: every image and converted colour is scanned while the page is undecided, and
// the first colour pixel marks the page. When colour counting is on, the distinct colours drawn are collected
// into the page's usage block for the job information.
//
// Images are 24-bit pixels (blue, green, red; rows of width x 3 bytes, no padding) or palette indices (rows of
// (width x bits + 7) / 8 bytes, the index of a pixel taken from the most significant end) with a palette of
// 4-byte entries (blue, green, red, unused). An index beyond the palette reads as black.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Qvrend {

struct PageColorUsage;
struct RenderPdev;

// Detection results.
inline constexpr int kColorFound = 1;
inline constexpr int kColorGray = 2;       // every pixel has three equal bytes
inline constexpr int kColorNearGray = 3;   // every pixel is near gray
inline constexpr int kColorUndecided = 4;  // not examined, or a format that cannot be examined

// Scan modes.
inline constexpr int kScanExact = 1;
inline constexpr int kScanTolerant = 2;

// Image format kinds.
inline constexpr int kImageFormatRgb = 4;
inline constexpr int kImageFormatPalette = 11;

// Three equal bytes, or all within a tolerance (5 below a mean of 192, else 2) of their mean.
bool IsNearGray(uint8_t a, uint8_t b, uint8_t c);

// 1 or 2 (exact), 1 or 3 (tolerant); 4 for another mode, bit count or a negative size.
int ScanRgbColor(const uint8_t* pixels, int width, int height, int mode);
int ScanPaletteColor(const uint8_t* indices, int width, int height, const uint8_t* palette, uint32_t entryCount,
                     int bitsPerPixel, int mode);

// Collects the colours of an image (1, 4, 8 bits with a palette, or 24 bits) while the usage stays active.
// 0, or -1 for another bit count or a palette image without a palette.
int ScanRowColors(PageColorUsage* usage, const uint8_t* pixels, int width, int height, int bitsPerPixel,
                  const uint8_t* palette, uint32_t entryCount);
// 0, or -1 for a usage mode other than 0, 1 and 2.
int AddUsedColor(PageColorUsage* usage, uint32_t color);

// Detects while a page is open for drawing and undecided; a colour image moves the page to colour. Collects the
// image's colours when the usage is active. 0, or -1 (no result pointer, a format that cannot be examined,
// collecting failed).
int DetectImageColor(int* result, PageColorUsage* usage, RenderPdev* pdev, const uint8_t* pixels, int width,
                     int height, const uint8_t* palette, uint32_t entryCount, int formatKind, int bitsPerPixel);
// DetectImageColor for a 24-bit image handed over a band of rows at a time, top to bottom: Begin decides once
// whether the page is scanned, each band is scanned (until the first colour pixel) and its colours collected,
// and End answers and records what DetectImageColor over the whole image would.
struct RgbBandDetection {
    RenderPdev* pdev = nullptr;
    PageColorUsage* usage = nullptr;
    int mode = 0;  // the scan mode; 0 while the page is not scanned
    int found = kColorUndecided;
    int status = 0;
};
void BeginRgbBandDetection(RgbBandDetection* detection, PageColorUsage* usage, RenderPdev* pdev);
// Whether the bands still to come need looking at.
bool RgbBandDetectionWantsRows(const RgbBandDetection& detection);
void DetectRgbBandColor(RgbBandDetection* detection, const uint8_t* pixels, int width, int rows);
int EndRgbBandDetection(RgbBandDetection* detection, int* result);

// After a dual-colour conversion: 1 at once when the page is already colour; else the scan's result (1 to 3),
// marking the page as colour on a colour result while it is open. -1 without pdev or pixels, or for a format
// that cannot be examined.
int DetectColorForConversion(RenderPdev* pdev, const uint8_t* pixels, int width, int height, const uint8_t* palette,
                             uint32_t entryCount, int formatKind, int bitsPerPixel);

}  // namespace Qvrend
