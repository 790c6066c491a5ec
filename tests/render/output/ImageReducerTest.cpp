/*
 * Checks a downscaler that takes RGB rows one at a time and hands back a reduced row once enough
 * source rows have been gathered. FitBandScale picks the output size from the drawn size and the
 * resolutions, ComputeBandScaleFactor prepares an ImageReducer for a pair of sizes, ReduceRow is
 * then fed the source rows from top to bottom, and FreeBandBuffers ends the sequence. A finished
 * row is read from outputRow right after the call that completed it. Results are held against
 * hand-worked weights, flat pictures and a floating-point box filter.
 */
#include "render/output/ImageReducer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "support/Psnr.h"

namespace qvtest {
namespace {

using namespace Qvrend;

ImageReducer ActiveReducer(uint16_t deviceX, uint16_t deviceY, uint16_t target)
{
    ImageReducer r{};
    r.active = 1;
    r.deviceResolutionX = deviceX;
    r.deviceResolutionY = deviceY;
    r.targetResolution = target;
    return r;
}

// The expected size is the drawn size converted to the target resolution, then kept between a
// fourteenth of the source, rounded up, and the source itself. First case: 600 x 300 / 600 = 300.
// Second: 100 x 300 / 600 = 50 would be 200:1, so 10000 / 14 = 714.3 becomes 715. Third: 600 x 300
// / 600 = 300 exceeds the source width, which stays 200.
TEST(ImageReducerTest, FitsTheOutputToTheTargetResolution)
{
    struct Case {
        const char* name;
        uint32_t sourceW, sourceH, destW, destH;
        uint16_t deviceX, deviceY, target;
        int ok;
        uint16_t outW, outH;
    } const cases[] = {
        {"3000 pixels drawn 600 wide at 600 dpi, target 300", 3000, 2000, 600, 400, 600, 600, 300, 1, 300, 200},
        {"10,000 pixels drawn 100 wide: the 14:1 limit", 10000, 10, 100, 10, 600, 600, 300, 1, 715, 5},
        {"already below the target", 200, 100, 600, 300, 600, 600, 300, 1, 200, 100},
        {"a destination that rounds to nothing", 100, 100, 1, 1, 600, 600, 300, 1, 8, 8},
        {"each direction at its own resolution", 1000, 1000, 600, 1200, 600, 1200, 300, 1, 300, 300},
        {"no vertical resolution", 1000, 1000, 600, 600, 600, 0, 300, 0, 0, 0},
        {"no horizontal resolution", 1000, 1000, 600, 600, 0, 600, 300, 0, 0, 0},
        {"no target resolution", 1000, 1000, 600, 600, 600, 600, 0, 0, 0, 0},
        {"an empty source", 0, 1000, 600, 600, 600, 600, 300, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const ImageReducer r = ActiveReducer(c.deviceX, c.deviceY, c.target);
        uint16_t w = 0, h = 0;
        EXPECT_EQ(FitBandScale(c.sourceW, c.sourceH, c.destW, c.destH, &w, &h, &r), c.ok) << c.name;
        // The zeros in outW and outH of the refused cases are fillers and are not compared.
        if (!c.ok) continue;
        EXPECT_EQ(w, c.outW) << c.name;
        EXPECT_EQ(h, c.outH) << c.name;
    }
    ImageReducer off = ActiveReducer(600, 600, 300);
    // The sizes are those of the first case, which succeeds with active set, so the 0 from the
    // next call is due to this field alone.
    off.active = 0;
    uint16_t w = 0, h = 0;
    EXPECT_EQ(FitBandScale(3000, 2000, 600, 400, &w, &h, &off), 0);
    EXPECT_EQ(FitBandScale(3000, 2000, 600, 400, nullptr, &h, &off), 0);
}

TEST(ImageReducerTest, WeightTables)
{
    // Flattens each entry to {first, firstWeight, last, lastWeight}, where 256 stands for a whole
    // source pixel.
    auto table = [](uint32_t n, uint32_t m) {
        std::vector<ScaleEntry> t(m);
        BuildScaleTable(n, m, t.data());
        std::vector<std::vector<int>> out;
        for (const ScaleEntry& e : t) out.push_back({e.first, e.firstWeight, e.last, e.lastWeight});
        return out;
    };
    // Each output covers 3 / 2 = 1.5 source pixels: output 0 takes all of pixel 0 and half (128)
    // of pixel 1, output 1 takes the other half and all of pixel 2.
    EXPECT_EQ(table(3, 2), (std::vector<std::vector<int>>{{0, 256, 1, 128}, {1, 128, 2, 256}}));
    // Each output covers 1.25 pixels. Output 1 spans 1.25 to 2.5: three quarters of pixel 1 (192)
    // and half of pixel 2 (128).
    EXPECT_EQ(table(5, 4),
              (std::vector<std::vector<int>>{{0, 256, 1, 64}, {1, 192, 2, 128}, {2, 128, 3, 192}, {3, 64, 4, 256}}));
    EXPECT_EQ(table(6, 2), (std::vector<std::vector<int>>{{0, 256, 2, 256}, {3, 256, 5, 256}}));
    // At equal sizes first and last name the same pixel, so an entry describes one pixel twice,
    // not two pixels.
    EXPECT_EQ(table(4, 4), (std::vector<std::vector<int>>{{0, 256, 0, 256},
                                                          {1, 256, 1, 256},
                                                          {2, 256, 2, 256},
                                                          {3, 256, 3, 256}}));

    ImageReducer r = ActiveReducer(600, 600, 300);
    EXPECT_EQ(ComputeBandScaleFactor(&r, 15, 10, 1, 10), 0);   // 15:1
    EXPECT_EQ(ComputeBandScaleFactor(&r, 10, 10, 11, 10), 0);  // larger than the source
    EXPECT_EQ(ComputeBandScaleFactor(&r, 10, 0, 5, 0), 0);
    EXPECT_EQ(ComputeBandScaleFactor(&r, 14, 10, 1, 10), 1);
    FreeBandBuffers(&r);
}

TEST(ImageReducerTest, ReducesThreeByThreeToTwoByTwo)
{
    ImageReducer r = ActiveReducer(600, 600, 300);
    ASSERT_EQ(ComputeBandScaleFactor(&r, 3, 3, 2, 2), 1);
    // Repeats each value in all three channels, so three values make a 9-byte RGB row.
    auto row = [](std::initializer_list<uint8_t> values) {
        std::vector<uint8_t> v;
        for (uint8_t x : values) v.insert(v.end(), {x, x, x});
        return v;
    };
    auto pixels = [](uint8_t a, uint8_t b) { return std::vector<uint8_t>{a, a, a, b, b, b}; };
    const std::vector<uint8_t> rows[] = {row({0, 100, 200}), row({30, 60, 90}), row({255, 0, 51})};
    // Horizontal 3 to 2 with weights 256 and 128 (sum 384, rounded): 33 167 / 40 80 / 170 34; vertical
    // the same: (33 x 256 + 40 x 128 + 192) / 384 = 35 …
    EXPECT_EQ(ReduceRow(&r, rows[0].data(), 9), 0);
    // Row 0 alone gave 0 because output row 0 also needs half of source row 1. This call completes
    // it and returns its length, 2 pixels x 3 bytes, while the other half of row 1 counts towards
    // output row 1.
    ASSERT_EQ(ReduceRow(&r, rows[1].data(), 9), 6);
    EXPECT_EQ(std::vector<uint8_t>(r.outputRow, r.outputRow + 6), pixels(35, 138));
    ASSERT_EQ(ReduceRow(&r, rows[2].data(), 9), 6);
    // The weights are now mirrored: (40 x 128 + 170 x 256 + 192) / 384 = 127 and (80 x 128 + 34 x
    // 256 + 192) / 384 = 49.
    EXPECT_EQ(std::vector<uint8_t>(r.outputRow, r.outputRow + 6), pixels(127, 49));
    EXPECT_EQ(ReduceRow(&r, rows[2].data(), 9), -1);  // every output row is done
    FreeBandBuffers(&r);

    ImageReducer s = ActiveReducer(600, 600, 300);
    ASSERT_EQ(ComputeBandScaleFactor(&s, 3, 3, 2, 2), 1);
    EXPECT_EQ(ReduceRow(&s, rows[0].data(), 8), -1);  // shorter than the source width
    EXPECT_EQ(ReduceRow(&s, nullptr, 9), -1);
    FreeBandBuffers(&s);
}

// Every level of a flat picture comes through every ratio unchanged: the weighted means divide exactly.
TEST(ImageReducerTest, FlatPicturesKeepTheirLevel)
{
    // The pairs reach both ends of the range: 14 to 1 across, 17 to 16 and 45 to 44 down. 29 rows
    // to 2 is 14.5:1 and still accepted, although 15:1 is refused above.
    const struct {
        uint16_t sw, sh, ow, oh;
    } sizes[] = {{3, 3, 2, 2}, {14, 29, 1, 2}, {209, 17, 15, 16}, {100, 45, 37, 44}};
    for (const auto& size : sizes) {
        for (int level = 0; level < 256; level += 5) {
            ImageReducer r = ActiveReducer(600, 600, 300);
            ASSERT_EQ(ComputeBandScaleFactor(&r, size.sw, size.sh, size.ow, size.oh), 1);
            const std::vector<uint8_t> row(size_t(size.sw) * 3, uint8_t(level));
            int rows = 0;
            for (int y = 0; y < size.sh; ++y) {
                const int32_t n = ReduceRow(&r, row.data(), uint32_t(row.size()));
                ASSERT_GE(n, 0);
                // Zero means the row was only accumulated; outputRow is read only after a positive
                // length.
                if (n == 0) continue;
                ++rows;
                for (int32_t i = 0; i < n; ++i) ASSERT_EQ(r.outputRow[i], level) << size.sw << "x" << size.sh;
            }
            EXPECT_EQ(rows, size.oh);
            FreeBandBuffers(&r);
        }
    }
}

// A photo-like picture reduced 2.5 : 1 against an exact box filter (area weights in floating point).
TEST(ImageReducerTest, ReducedPhotoMatchesABoxFilter)
{
    const int sw = 500, sh = 300, ow = 200, oh = 120;
    // A fixed seed gives the same noise sequence on each run, so the PSNR does not vary between
    // runs.
    std::mt19937 rng(126);
    std::vector<uint8_t> source(size_t(sw) * sh * 3);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
            for (int c = 0; c < 3; ++c) {
                // Waves of a different width per channel, noise of -15 to 15 and a 20-level
                // checkerboard. The extremes are 128 - 80 - 15 - 20 = 13 and 243, so the clamp
                // below does not flatten anything.
                const double v = 128 + 80 * std::sin(x / (17.0 + c * 5)) * std::cos(y / 23.0) + int(rng() % 31) - 15 +
                                 ((x / 40 + y / 30) % 2 ? 20 : -20);
                source[(size_t(y) * sw + x) * 3 + c] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
            }
    ImageReducer r = ActiveReducer(600, 600, 300);
    ASSERT_EQ(ComputeBandScaleFactor(&r, sw, sh, ow, oh), 1);
    std::vector<uint8_t> reduced;
    for (int y = 0; y < sh; ++y) {
        const int32_t n = ReduceRow(&r, &source[size_t(y) * sw * 3], uint32_t(sw) * 3);
        ASSERT_GE(n, 0) << "row " << y;
        if (n > 0) reduced.insert(reduced.end(), r.outputRow, r.outputRow + n);
    }
    FreeBandBuffers(&r);
    ASSERT_EQ(reduced.size(), size_t(ow) * oh * 3);

    // Weight of source index s in output index o: the overlap of [s, s + 1) with [o x n / m, (o + 1) x n / m).
    auto weight = [](int s, int o, int n, int m) {
        // For 500 to 200, output 1 spans 2.5 to 5: pixel 2 weighs 0.5, pixels 3 and 4 weigh 1, and
        // pixel 5 weighs 0.
        const double lo = double(o) * n / m, hi = double(o + 1) * n / m;
        return std::max(0.0, std::min<double>(s + 1, hi) - std::max<double>(s, lo));
    };
    std::vector<uint8_t> box(reduced.size());
    for (int oy = 0; oy < oh; ++oy)
        for (int ox = 0; ox < ow; ++ox)
            for (int c = 0; c < 3; ++c) {
                double sum = 0, total = 0;
                // The upper bound is inclusive and may name one pixel past the span; its weight is
                // then 0. The min keeps the last output inside the picture, where (oy + 1) * sh /
                // oh equals sh.
                for (int y = oy * sh / oh; y <= std::min(sh - 1, (oy + 1) * sh / oh); ++y)
                    for (int x = ox * sw / ow; x <= std::min(sw - 1, (ox + 1) * sw / ow); ++x) {
                        const double w = weight(x, ox, sw, ow) * weight(y, oy, sh, oh);
                        sum += w * source[(size_t(y) * sw + x) * 3 + c];
                        total += w;
                    }
                box[(size_t(oy) * ow + ox) * 3 + c] = static_cast<uint8_t>(std::lround(sum / total));
            }
    // An exact match is not expected, since the reducer rounds to whole levels after each
    // direction and the box filter rounds once. By the usual 8-bit formula 45 dB is a mean squared
    // error of about 2.
    EXPECT_GE(PsnrRgb(reduced, box, ow, {0, 0, ow, oh}), 45.0);
}

}  // namespace
}  // namespace qvtest
