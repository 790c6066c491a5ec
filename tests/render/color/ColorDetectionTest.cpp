// Page colour detection and colour counting over small hand-made images.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/color/ColorDetection.h"
#include "render/pdev/RenderPdev.h"

namespace {

using namespace Qvrend;

TEST(ColorDetection, NearGrayUsesTheToleranceOfTheMean)
{
    const struct {
        uint8_t a, b, c;
        bool nearGray;
    } cases[] = {
        {100, 104, 98, true},                     // mean 100.67, tolerance 5
        {200, 205, 200, false},                   // mean 201.67, tolerance 2
        {7, 7, 7, true},        {0, 6, 0, true},  // mean 2: 6 is within 2 + 5
        {0, 9, 0, false},                         // mean 3: 9 is beyond 3 + 5
        {190, 194, 192, true},                    // mean 192: tolerance 2, both ends within
        {189, 195, 192, false},                   // mean 192: 189 and 195 are 3 away
        {255, 255, 250, false},                   // mean 253.3: 250 is 3.3 below
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNearGray(c.a, c.b, c.c), c.nearGray) << int(c.a) << "," << int(c.b) << "," << int(c.c);
}

TEST(ColorDetection, RgbScanInBothModes)
{
    // A 2x2 photograph of grays, then the same with one near-gray and then one colour pixel.
    std::vector<uint8_t> gray = {10, 10, 10, 80, 80, 80, 200, 200, 200, 255, 255, 255};
    std::vector<uint8_t> nearGray = gray;
    nearGray[3] = 84;  // (84, 80, 80): near gray, not gray
    std::vector<uint8_t> colour = gray;
    colour[9] = 0;  // (0, 255, 255)
    const struct {
        const std::vector<uint8_t>* pixels;
        int height, mode, result;
    } cases[] = {
        {&gray, 2, kScanExact, kColorGray},       {&gray, 2, kScanTolerant, kColorNearGray},
        {&nearGray, 2, kScanExact, kColorFound},  {&nearGray, 2, kScanTolerant, kColorNearGray},
        {&colour, 2, kScanTolerant, kColorFound}, {&colour, 1, kScanExact, kColorGray},  // colour in row 2
        {&colour, 0, kScanExact, kColorGray},     {&colour, 0, kScanTolerant, kColorNearGray},
        {&colour, 2, 3, kColorUndecided},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScanRgbColor(c.pixels->data(), 2, c.height, c.mode), c.result) << c.height << " " << c.mode;
}

TEST(ColorDetection, PaletteScanLooksAtThePixelsOnlyWhenThePaletteHasColour)
{
    // Entries: black, white, red (blue, green, red, unused), a near gray.
    const uint8_t palette[] = {0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 100, 104, 98, 0};
    // 1 bit, 9 pixels per row (two bytes); the ninth pixel of the second row uses entry 1.
    const uint8_t oneBit[] = {0xFF, 0x00, 0x00, 0x80};
    // 4 bits, 3 pixels: entries 0, 1, then 2 (red) in the high nibble of the second byte.
    const uint8_t fourBitRed[] = {0x01, 0x20};
    const uint8_t fourBitNear[] = {0x01, 0x30};
    // 8 bits: entry 3, then an index beyond the palette (black).
    const uint8_t eightBit[] = {3, 200};
    const struct {
        const uint8_t* pixels;
        int width, height;
        uint32_t entries;
        int bits, mode, result;
    } cases[] = {
        // The red entry is unused: gray, but only after every pixel was looked at.
        {oneBit, 9, 2, 3, 1, kScanExact, kColorGray},
        {oneBit, 9, 2, 2, 1, kScanTolerant, kColorNearGray},  // no colour entry at all
        {fourBitRed, 3, 1, 4, 4, kScanExact, kColorFound},
        {fourBitRed, 2, 1, 4, 4, kScanExact, kColorGray},  // the red pixel is outside the row
        {fourBitNear, 3, 1, 4, 4, kScanExact, kColorFound},
        {fourBitNear, 3, 1, 4, 4, kScanTolerant, kColorNearGray},
        {eightBit, 2, 1, 4, 8, kScanTolerant, kColorNearGray},
        {eightBit, 2, 1, 4, 2, kScanExact, kColorUndecided},  // 2 bits per pixel
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScanPaletteColor(c.pixels, c.width, c.height, palette, c.entries, c.bits, c.mode), c.result)
            << c.bits << " " << c.width << " " << c.mode;
}

TEST(ColorDetection, UsageCountsDistinctColoursUpToItsCapacity)
{
    PageColorUsage usage{};
    usage.active = 1;
    usage.capacity = 15;
    for (uint32_t colour = 1; colour <= 15; ++colour) {
        EXPECT_EQ(AddUsedColor(&usage, colour * 0x010000), 0);
        EXPECT_EQ(AddUsedColor(&usage, colour * 0x010000), 0);  // the same colour again counts once
    }
    EXPECT_EQ(usage.count, 15);
    EXPECT_EQ(usage.active, 1);
    EXPECT_EQ(usage.colors[14], 15 * 0x010000);
    AddUsedColor(&usage, 0x123456);
    EXPECT_EQ(usage.count, 16);
    EXPECT_EQ(usage.active, 0);

    const struct {
        int mode;
        std::vector<uint32_t> colours;
        uint16_t count;
        std::vector<int32_t> slots;
    } cases[] = {
        {0, {0xFFFFFF, 0, 0x0A0A0A, 0}, 2, {0, 0x0A0A0A}},
        {1, {0xFFFFFF, 0, 0x0A0A0A, 0x0000FF}, 2, {0x0A0A0A, 0x0000FF}},
        {2, {0x101010, 0x202020, 0, 0xFFFFFF, 0x808080, 0x102030}, 2, {0, 0x102030}},
    };
    for (const auto& c : cases) {
        PageColorUsage u{};
        u.active = 1;
        u.capacity = 16;
        u.mode = c.mode;
        for (uint32_t colour : c.colours) EXPECT_EQ(AddUsedColor(&u, colour), 0);
        EXPECT_EQ(u.count, c.count) << c.mode;
        for (size_t i = 0; i < c.slots.size(); ++i) EXPECT_EQ(u.colors[i], c.slots[i]) << c.mode;
    }
    PageColorUsage bad{};
    bad.active = 1;
    bad.mode = 3;
    EXPECT_EQ(AddUsedColor(&bad, 5), -1);
    // A capacity beyond the 16 slots is held to 16.
    PageColorUsage wide{};
    wide.active = 1;
    wide.capacity = 500;
    for (uint32_t colour = 1; colour <= 17; ++colour) AddUsedColor(&wide, colour);
    EXPECT_EQ(wide.active, 0);
    EXPECT_EQ(wide.count, 17);
}

TEST(ColorDetection, RowColoursFollowTheBitDepth)
{
    const uint8_t palette[] = {0, 0, 0x10, 0, 0, 0, 0x20, 0, 0x30, 0, 0, 0};  // three entries
    PageColorUsage usage{};
    usage.active = 1;
    usage.capacity = 16;
    // 4 bits, 3 pixels: entries 1, 0, then 2 from the high nibble.
    const uint8_t nibbles[] = {0x10, 0x2F};
    ASSERT_EQ(ScanRowColors(&usage, nibbles, 3, 1, 4, palette, 3), 0);
    ASSERT_EQ(usage.count, 3);
    EXPECT_EQ(usage.colors[0], 0x000020);
    EXPECT_EQ(usage.colors[1], 0x000010);
    EXPECT_EQ(usage.colors[2], 0x300000);
    const uint8_t rgb[] = {1, 2, 3};
    ASSERT_EQ(ScanRowColors(&usage, rgb, 1, 1, 24, nullptr, 0), 0);
    EXPECT_EQ(usage.colors[3], 0x010203);
    EXPECT_EQ(ScanRowColors(&usage, rgb, 1, 1, 16, palette, 3), -1);
    EXPECT_EQ(ScanRowColors(&usage, nibbles, 3, 1, 4, nullptr, 0), -1);
}

TEST(ColorDetection, DetectionMovesAnOpenUndecidedPageToColour)
{
    auto pdev = std::make_unique<RenderPdev>();
    const uint8_t colour[] = {0, 0, 255};
    const uint8_t gray[] = {9, 9, 9};
    const uint8_t nearGray[] = {100, 104, 98};
    int result = 0;

    pdev->jobFlags = kJobPageOpenMask;
    EXPECT_EQ(DetectImageColor(&result, nullptr, pdev.get(), gray, 1, 1, nullptr, 0, kImageFormatRgb, 24), 0);
    EXPECT_EQ(result, kColorGray);
    EXPECT_EQ(pdev->pageColorMode, 0u);
    pdev->nearGrayAsGray = 1;
    DetectImageColor(&result, nullptr, pdev.get(), nearGray, 1, 1, nullptr, 0, kImageFormatRgb, 24);
    EXPECT_EQ(result, kColorNearGray);
    EXPECT_EQ(DetectImageColor(&result, nullptr, pdev.get(), colour, 1, 1, nullptr, 0, kImageFormatRgb, 24), 0);
    EXPECT_EQ(result, kColorFound);
    EXPECT_EQ(pdev->pageColorMode, 2u);
    EXPECT_EQ(pdev->imageColorResult, kColorFound);

    // A page decided as black and white is not scanned, but its colours are still collected.
    *pdev = RenderPdev{};
    pdev->jobFlags = kJobPageOpenMask;
    pdev->pageColorMode = 1;
    PageColorUsage usage{};
    usage.active = 1;
    usage.capacity = 4;
    EXPECT_EQ(DetectImageColor(&result, &usage, pdev.get(), colour, 1, 1, nullptr, 0, kImageFormatRgb, 24), 0);
    EXPECT_EQ(result, kColorUndecided);
    EXPECT_EQ(pdev->pageColorMode, 1u);
    EXPECT_EQ(usage.count, 1);
    EXPECT_EQ(usage.colors[0], 0x0000FF);

    // With no page open nothing is examined; a format that cannot be examined fails.
    *pdev = RenderPdev{};
    EXPECT_EQ(DetectImageColor(&result, nullptr, pdev.get(), colour, 1, 1, nullptr, 0, kImageFormatRgb, 24), 0);
    EXPECT_EQ(result, kColorUndecided);
    pdev->jobFlags = kJobPageOpenMask;
    EXPECT_EQ(DetectImageColor(&result, nullptr, pdev.get(), colour, 1, 1, nullptr, 0, kImageFormatRgb, 32), -1);
    EXPECT_EQ(DetectImageColor(&result, nullptr, pdev.get(), colour, 1, 1, nullptr, 0, kImageFormatPalette, 8),
              -1);  // no palette
    EXPECT_EQ(DetectImageColor(nullptr, nullptr, pdev.get(), colour, 1, 1, nullptr, 0, kImageFormatRgb, 24), -1);
}

TEST(ColorDetection, DetectionAfterConversion)
{
    auto pdev = std::make_unique<RenderPdev>();
    const uint8_t colour[] = {0, 0, 255};
    const uint8_t gray[] = {9, 9, 9};
    // A page already known to be colour answers 1 without looking.
    pdev->pageColorFlag = 2;
    EXPECT_EQ(DetectColorForConversion(pdev.get(), gray, 1, 1, nullptr, 0, kImageFormatRgb, 24), kColorFound);
    // A closed page is scanned but not marked.
    *pdev = RenderPdev{};
    EXPECT_EQ(DetectColorForConversion(pdev.get(), colour, 1, 1, nullptr, 0, kImageFormatRgb, 24), kColorFound);
    EXPECT_EQ(pdev->pageColorFlag, 0u);
    pdev->jobFlags = kJobPageOpenMask;
    EXPECT_EQ(DetectColorForConversion(pdev.get(), gray, 1, 1, nullptr, 0, kImageFormatRgb, 24), kColorGray);
    EXPECT_EQ(DetectColorForConversion(pdev.get(), colour, 1, 1, nullptr, 0, kImageFormatRgb, 24), kColorFound);
    EXPECT_EQ(pdev->pageColorFlag, 2u);
    EXPECT_EQ(pdev->pageColorMode, 2u);
    EXPECT_EQ(DetectColorForConversion(pdev.get(), nullptr, 1, 1, nullptr, 0, kImageFormatRgb, 24), -1);
    *pdev = RenderPdev{};
    EXPECT_EQ(DetectColorForConversion(pdev.get(), colour, 1, 1, nullptr, 0, 7, 24), -1);
}

}  // namespace
