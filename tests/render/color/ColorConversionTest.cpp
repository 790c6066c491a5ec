// The colour conversion of solid colours and images, the grouping of images for the outside colour library and
// the conversion of held images at the raster flush.
#include "render/color/ColorConversion.h"

#include <gtest/gtest.h>

#include "render/color/ColorSetup.h"
#include "render/color/ColorTransform.h"
#include "support/RasterFixture.h"

namespace qvtest {
namespace {

using namespace Qvrend;

// The outside colour library as the held images meet it: what each call was asked, and what End answers.
struct FakeLibrary {
    int begins = 0, params = 0, ends = 0, converts = 0, deletes = 0;
    int endAnswer = 0;
};
FakeLibrary g_library;

int FakeBegin(uint64_t, uint8_t) { return ++g_library.begins, 0; }
int FakeParam(uint64_t, const uint8_t*, int32_t, int32_t) { return ++g_library.params, 0; }
int FakeEnd(uint64_t) { return ++g_library.ends, g_library.endAnswer; }
void FakeDelete(uint64_t) { ++g_library.deletes; }
// Makes every pixel white, so that a converted image is told from an unconverted one.
int FakeConvert(uint64_t, const uint8_t*, uint8_t* destination, int32_t width, int32_t height)
{
    ++g_library.converts;
    std::fill(destination, destination + size_t(width) * size_t(height) * 3, 0xFF);
    return 0;
}

class ColorConversionTest : public RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        g_library = {};
        state_.libraryHandle = 1;
        state_.okrBegin = &FakeBegin;
        state_.okrParam = &FakeParam;
        state_.okrEnd = &FakeEnd;
        state_.okrDelete = &FakeDelete;
        state_.okrConvert = &FakeConvert;
        record_->colorState = &state_;
    }
    void TearDown() override
    {
        record_->colorState = nullptr;
        RasterTest::TearDown();
    }
    void Settings(int colorMode, int grayDetection, int threshold)
    {
        manager_.values[270] = colorMode;
        manager_.values[455] = grayDetection;
        manager_.values[454] = threshold;
        manager_.values[291] = 1;
        ResetDdmCache(record_, false);
    }

    ColorState state_{};
};

TEST_F(ColorConversionTest, SolidColours)
{
    AdjustmentMatrix matrix{};
    BuildAdjustmentMatrix(&matrix, 50, 0, 0);
    state_.graphicsAdjust = &matrix;

    // A pure gray with gray detection: ink 255 - 128, and no colour correction although a matrix exists.
    Settings(2, 2, 0);
    const uint8_t gray[3] = {128, 128, 128};
    uint8_t out[3] = {};
    EXPECT_EQ(ConvertBrushBitmap(&state_, 0, record_, gray, out, 1, 1, kConvertGraphics, 0), kConvertedGray);
    EXPECT_EQ(out[0], 127);
    EXPECT_EQ(state_.graphicsFlags, kSolidGray);
    // The text kind detects gray only with item 455 at 1 or 3.
    EXPECT_EQ(ConvertBrushBitmap(&state_, 0, record_, gray, out, 1, 1, kConvertText, 0), kConvertedColor);

    // The threshold of black-and-white jobs: anything but white prints black.
    Settings(1, 0, 2);
    struct {
        uint8_t in[3];
        uint8_t out[3];
    } cases[] = {{{255, 255, 254}, {0, 0, 0}}, {{255, 255, 255}, {255, 255, 255}}, {{0, 0, 10}, {0, 0, 0}}};
    for (const auto& c : cases) {
        uint8_t result[3] = {};
        EXPECT_EQ(ConvertBrushBitmap(&state_, 0, record_, c.in, result, 1, 1, kConvertGraphics, 0), kConvertedColor);
        EXPECT_EQ(std::vector<uint8_t>(result, result + 3), std::vector<uint8_t>(c.out, c.out + 3));
    }

    // The threshold after a gray conversion works on the ink values: white stays 0, any ink becomes 255.
    uint16_t flags = kSolidGray | kSolidThreshold;
    SolidConversionParams params;
    params.flags = &flags;
    const uint8_t pixels[6] = {200, 200, 200, 255, 255, 255};
    uint8_t inks[6] = {};
    EXPECT_EQ(ConvertSolidColors(record_, &params, pixels, inks, 2, 1), kConvertedGray);
    EXPECT_EQ(inks[0], 255);
    EXPECT_EQ(inks[1], 0);
}

TEST_F(ColorConversionTest, ImageGroups)
{
    Settings(2, 0, 0);
    ImageGroupRecord group{};
    EXPECT_EQ(ClassifyImageGroup(record_, &group, 100, 20, 24, 2, 0xCC), kGroupStarts);
    EXPECT_EQ(ClassifyImageGroup(record_, &group, 100, 20, 24, 2, 0xCC), kGroupContinues);
    EXPECT_EQ(ClassifyImageGroup(record_, &group, 100, 20, 24, 2, 0xCC), kGroupContinues);
    // Another width and height: a new group.
    EXPECT_EQ(ClassifyImageGroup(record_, &group, 50, 30, 24, 2, 0xCC), kGroupStarts);
    // Another operation or an 8-bit image is never held and closes the group.
    EXPECT_EQ(ClassifyImageGroup(record_, &group, 50, 30, 24, 2, 0x66), kGroupCannotHold);
    EXPECT_EQ(group.marker, 0);
    EXPECT_EQ(ClassifyImageGroup(record_, &group, 50, 30, 8, 2, 0xCC), kGroupCannotHold);
    // Item 1862 at 1: any image of the same depth continues an open group.
    manager_.values[1862] = 1;
    ResetDdmCache(record_, false);
    EXPECT_EQ(ClassifyImageGroup(record_, &group, 50, 30, 24, 2, 0xCC), kGroupStarts);
    EXPECT_EQ(ClassifyImageGroup(record_, &group, 7, 9, 24, 2, 0xCC), kGroupContinues);
    EXPECT_EQ(ClassifyImageGroup(record_, &group, 7, 9, 32, 2, 0xCC), kGroupStarts);
}

TEST_F(ColorConversionTest, HeldBandsAreConvertedTogetherAndAnEightBitImageEndsTheGroup)
{
    Settings(2, 0, 0);
    MemorySurface band(BMF_24BPP, 40, 30, 120, std::vector<uint8_t>(120 * 30, 0x20));
    ImageBlitArgs blit;
    blit.source = &band.so;
    blit.width = 40;
    blit.height = 30;
    blit.destination = {0, 0, 40, 30};
    // Three bands of one image: one group, held.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(PrepareImageConversion(&state_, record_->job.bandList, record_, ImageGroupOf(record_, &band.so), 40,
                                         30, 24, 2, 0xCC),
                  0);
        ASSERT_EQ(OutputImage(record_, blit), 1);
    }
    EXPECT_EQ(record_->job.bandList->count, 3u);
    EXPECT_TRUE(Ops().empty());
    // An 8-bit image: the group is converted and written first, then the image is not held.
    ASSERT_EQ(PrepareImageConversion(&state_, record_->job.bandList, record_, ImageGroupOf(record_, &band.so), 40, 30,
                                     8, 2, 0xCC),
              0);
    EXPECT_EQ(state_.imageFlags & kImageHoldForLibrary, 0);
    EXPECT_EQ(record_->job.bandList->count, 0u);
    EXPECT_EQ(g_library.begins, 1);
    EXPECT_EQ(g_library.params, 3);
    EXPECT_EQ(g_library.ends, 1);
    EXPECT_EQ(g_library.converts, 3);
    EXPECT_EQ(g_library.deletes, 1);
    auto ops = Ops();
    int images = 0;
    for (const RasterOp& op : ops)
        if (op.code == "Cq") {
            ++images;
            EXPECT_EQ(op.data, std::vector<uint8_t>(40 * 30 * 3, 0xFF));
        }
    EXPECT_EQ(images, 3);
}

TEST_F(ColorConversionTest, LibraryThatNeedsNoConversionAndGrayJobs)
{
    // The flag word of a black-and-white job whose model keeps the library on: held, and gray. Held images are
    // converted to gray like any other, after the library's turn.
    Settings(2, 0, 0);
    state_.imageFlags = kImageHoldForLibrary | kImageGray;
    g_library.endAnswer = 1;
    MemorySurface band(BMF_24BPP, 40, 30, 120, std::vector<uint8_t>(120 * 30, 0x20));
    ImageBlitArgs blit;
    blit.source = &band.so;
    blit.width = 40;
    blit.height = 30;
    blit.destination = {0, 0, 40, 30};
    ASSERT_EQ(OutputImage(record_, blit), 1);
    ASSERT_EQ(record_->job.bandList->count, 1u);
    ASSERT_EQ(FlushPendingRaster(record_, 1), 0);
    // End answered 1: no library conversion, but the library's parameters are released.
    EXPECT_EQ(g_library.params, 1);
    EXPECT_EQ(g_library.converts, 0);
    EXPECT_EQ(g_library.deletes, 1);
    auto ops = Ops();
    ASSERT_FALSE(ops.empty());
    const RasterOp& image = ops.back();
    EXPECT_EQ(image.image.format, 3);
    // 0x20 in every channel: (32 x 151 + 32 x 28 + 32 x 77) >> 8 = 32, ink 255 - 32.
    EXPECT_EQ(image.data, std::vector<uint8_t>(40 * 30, 223));
}

TEST_F(ColorConversionTest, ImageColoursToGrayInk)
{
    state_.imageFlags = kImageGray;
    // Blue 10, green 200, red 50: (200 x 151 + 10 x 28 + 50 x 77) >> 8 = 134, ink 121.
    const uint8_t pixel[3] = {10, 200, 50};
    uint8_t out[3] = {};
    EXPECT_EQ(ConvertImageColors(record_, &state_, pixel, out, 1, 1, nullptr, nullptr, 0, 4, 24, 0), kConvertedGray);
    EXPECT_EQ(out[0], 121);
    // A palette image converts its palette; the black-and-white flag turns on gray.
    state_.imageFlags = 0;
    const uint8_t palette[6] = {0, 0, 0, 255, 255, 255};
    uint8_t converted[6] = {};
    EXPECT_EQ(ConvertImageColors(record_, &state_, nullptr, nullptr, 2, 1, palette, converted, 2, 11, 1, 1),
              kConvertedGray);
    EXPECT_EQ(converted[0], 255);
    EXPECT_EQ(converted[1], 0);
    EXPECT_EQ(ConvertImageColors(record_, &state_, pixel, out, 1, 1, nullptr, nullptr, 0, 4, 16, 0), -1);
}

}  // namespace
}  // namespace qvtest
