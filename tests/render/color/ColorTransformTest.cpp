// The colour arithmetic: temperature transforms, adjustments and the dual-colour tables, checked on pixels
// against values worked out by hand from the documented formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/color/ColorTransform.h"
#include "render/pdev/RenderPdev.h"

namespace {

using namespace Qvrend;

struct Rgb {
    int r, g, b;
};

// Pixels are stored blue, green, red.
Rgb ConvertOne(const ColorTransform* transform, Rgb in)
{
    uint8_t pixel[3] = {uint8_t(in.b), uint8_t(in.g), uint8_t(in.r)};
    ApplyTransform(transform, pixel, pixel, 1);
    return {pixel[2], pixel[1], pixel[0]};
}

TEST(ColorTransform, SixThousandFiveHundredKelvinWithGamma22KeepsGrays)
{
    ColorTransform transform{};
    ASSERT_EQ(BuildTemperatureTransform(&transform, 6500, 22), 0);
    EXPECT_EQ(transform.kind, kTransformMatrix);
    EXPECT_EQ(transform.whitePreservation, 0);
    // The two matrices multiply to nearly the identity: a gray stays a gray, at the sRGB encoding of its
    // gamma-2.2 light (which differs from the input by up to 9 levels in the shadows, where sRGB is linear).
    for (int v = 0; v < 256; v += 5) {
        const double light = std::pow(v / 255.0, 2.2);
        const double encoded = light <= 0.0031308 ? 12.92 * light : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
        const int expected = static_cast<int>(encoded * 255 + 0.5);
        const Rgb out = ConvertOne(&transform, {v, v, v});
        EXPECT_LE(std::abs(out.r - expected), 1) << v;
        EXPECT_LE(std::abs(out.g - expected), 1) << v;
        EXPECT_LE(std::abs(out.b - expected), 1) << v;
    }
}

TEST(ColorTransform, WarmAndCoolTemperaturesKeepWhiteThroughTheNearWhiteCorners)
{
    for (int temperature : {5000, 9300}) {
        ColorTransform transform{};
        ASSERT_EQ(BuildTemperatureTransform(&transform, temperature, 22), 0);
        EXPECT_EQ(transform.whitePreservation, 1);
        const Rgb white = ConvertOne(&transform, {255, 255, 255});
        EXPECT_EQ(white.r, 255) << temperature;
        EXPECT_EQ(white.g, 255) << temperature;
        EXPECT_EQ(white.b, 255) << temperature;
        // Without the corners the warm matrix would tint white: its blue row sums well below 1.
        const Rgb black = ConvertOne(&transform, {0, 0, 0});
        EXPECT_EQ(black.r + black.g + black.b, 0);
    }
}

TEST(ColorTransform, UnknownTemperatureOrGammaGivesATransformThatCopies)
{
    const struct {
        int temperature, gamma;
    } cases[] = {{7000, 22}, {6500, 20}, {0, 0}, {5000, 27}};
    for (const auto& c : cases) {
        ColorTransform transform{};
        EXPECT_EQ(BuildTemperatureTransform(&transform, c.temperature, c.gamma), -1);
        EXPECT_EQ(transform.kind, kTransformInvalid);
        const Rgb out = ConvertOne(&transform, {10, 200, 77});
        EXPECT_EQ(out.r, 10);
        EXPECT_EQ(out.g, 200);
        EXPECT_EQ(out.b, 77);
    }
    EXPECT_EQ(BuildTemperatureTransform(nullptr, 6500, 22), -1);
    const Rgb copied = ConvertOne(nullptr, {1, 2, 3});
    EXPECT_EQ(copied.r * 10000 + copied.g * 100 + copied.b, 10203);
}

TEST(ColorTransform, FixedCurvesFollowTheirFormulas)
{
    // 0.5^2.2 x 65535 = 14278.6; the sRGB encoding of 0.5 is 0.7354, x 255 = 187.5.
    ASSERT_NE(GammaCurve(22), nullptr);
    EXPECT_EQ(GammaCurve(22)[0], 0);
    EXPECT_EQ(GammaCurve(22)[255], 65535);
    EXPECT_EQ(GammaCurve(10)[128], 32896);  // 128 / 255 x 65535 = 32896.0
    EXPECT_EQ(GammaCurve(20), nullptr);
    EXPECT_EQ(SrgbOutputTable()[0], 0);
    EXPECT_EQ(SrgbOutputTable()[4095], 255);
    EXPECT_EQ(SrgbOutputTable()[2048], 188);  // f(0.50012) = 0.73545 → 187.54
    EXPECT_EQ(SrgbOutputTable()[10], 8);      // linear part: 12.92 x 10 / 4095 x 255 = 8.05
}

TEST(ColorTransform, AdjustmentMatrixCoefficientsAtTheLimits)
{
    const struct {
        int16_t brightness, saturation, contrast;
        int32_t redRed, greenRed, offset;
    } cases[] = {
        {0, 0, 0, 65536, 0, 0},
        // s = 0.5: 0.7 x 0.5 + 0.3 = 0.65; 0.3 x (1 - 0.5) = 0.15.
        {0, -100, 0, 42598, 9830, 0},
        // s = 2: 0.7 x 2 + 0.3 = 1.7; 0.3 x (1 - 2) = -0.3 → -19660.8 truncated.
        {0, 100, 0, 111411, -19660, 0},
        // Beyond the range is clamped like 100.
        {0, 300, 0, 111411, -19660, 0},
        // k = 0.7: 0.7 + 0.21 = 0.91; 0.3 x 0.7 - 0.3 = -0.09 → -5898.24; offset 0.3 x 255 = 76.5.
        {0, 0, -100, 59637, -5898, 5013504},
        // k = 1.3: 0.7 + 0.39 = 1.09; 0.3 x 0.3 = 0.09; brightness 100 → offset 50 - 76.5 = -26.5.
        {100, 0, 100, 71434, 5898, -1736704},
    };
    for (const auto& c : cases) {
        AdjustmentMatrix m{};
        ASSERT_EQ(BuildAdjustmentMatrix(&m, c.brightness, c.saturation, c.contrast), 0);
        EXPECT_EQ(m.coefficients[0], c.redRed) << c.saturation << " " << c.contrast;
        EXPECT_EQ(m.coefficients[3], c.greenRed) << c.saturation << " " << c.contrast;
        EXPECT_EQ(m.offsets[0], c.offset);
        EXPECT_EQ(m.offsets[2], c.offset);
    }
    EXPECT_EQ(BuildAdjustmentMatrix(nullptr, 0, 0, 0), -1);
}

TEST(ColorTransform, AdjustmentsKeepNeutralPixelsAndLimitTheRest)
{
    AdjustmentMatrix identity{};
    ASSERT_EQ(BuildAdjustmentMatrix(&identity, 0, 0, 0), 0);
    std::vector<uint8_t> pixels;
    for (int v = 0; v < 256; ++v) pixels.insert(pixels.end(), {uint8_t(v), uint8_t(255 - v), uint8_t(v / 2)});
    std::vector<uint8_t> out(pixels.size());
    ApplyAdjustmentMatrix(&identity, pixels.data(), out.data(), 256);
    EXPECT_EQ(out, pixels);

    // Brightness +100 adds 50: 250 is limited to 255. Brightness -100 takes 50: 10 is limited to 0.
    AdjustmentMatrix brighter{}, darker{};
    BuildAdjustmentMatrix(&brighter, 100, 0, 0);
    BuildAdjustmentMatrix(&darker, -100, 0, 0);
    uint8_t pixel[3] = {250, 100, 10};
    ApplyAdjustmentMatrix(&brighter, pixel, pixel, 1);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 150);
    EXPECT_EQ(pixel[2], 60);
    uint8_t dark[3] = {250, 100, 10};
    ApplyAdjustmentMatrix(&darker, dark, dark, 1);
    EXPECT_EQ(dark[0], 200);
    EXPECT_EQ(dark[1], 50);
    EXPECT_EQ(dark[2], 0);

    // Saturation -100 halves the distance from gray: pure red (0.65 R, 0.15 for the others, each x 255 x 257 /
    // 256) → (166, 38, 38).
    AdjustmentMatrix pale{};
    BuildAdjustmentMatrix(&pale, 0, -100, 0);
    uint8_t red[3] = {0, 0, 255};
    ApplyAdjustmentMatrix(&pale, red, red, 1);
    EXPECT_EQ(red[2], 166);
    EXPECT_EQ(red[1], 38);
    EXPECT_EQ(red[0], 38);

    // Gray adjustment: contrast -100 (k 0.7, offset 76.5 → 76): 0 → 76, 100 → 76 + 70 = 146, 255 → 76 + 179.
    GrayAdjustment gray{};
    ASSERT_EQ(BuildGrayAdjustment(&gray, 0, -100), 0);
    EXPECT_EQ(ApplyGrayAdjustment(gray, 0), 76);
    EXPECT_EQ(ApplyGrayAdjustment(gray, 100), 146);
    EXPECT_EQ(ApplyGrayAdjustment(gray, 255), 255);
    EXPECT_EQ(BuildGrayAdjustment(nullptr, 0, 0), -1);
}

TEST(ColorTransform, MatrixInverseAndProduct)
{
    const double m[9] = {2, 0, 0, 0, 4, 0, 1, 0, 1};
    double inverse[9], product[9];
    ASSERT_TRUE(InvertMatrix3(m, inverse));
    MultiplyMatrix3(m, inverse, product);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(product[i], i % 4 == 0 ? 1.0 : 0.0, 1e-12);
    EXPECT_NEAR(inverse[6], -0.5, 1e-12);
    const double singular[9] = {1, 2, 3, 2, 4, 6, 0, 1, 1};
    EXPECT_FALSE(InvertMatrix3(singular, inverse));
    double adaptation[9];
    EXPECT_FALSE(BuildAdaptationMatrix(adaptation, 0, 0, 0));
    // D65 itself needs no adaptation: the result is the XYZ to sRGB matrix.
    ASSERT_TRUE(BuildAdaptationMatrix(adaptation, 0.9505, 1.0, 1.089));
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(adaptation[i], kXyzToLinearSrgb[i], 0.01) << i;
}

// Every pixel of a grid with the given step on each channel (0 and 255 included), then every pixel of the cube
// 240..255, where the near-white corners take over.
std::vector<uint8_t> GridPixels(int step)
{
    std::vector<int> levels;
    for (int v = 0; v < 255; v += step) levels.push_back(v);
    levels.push_back(255);
    std::vector<uint8_t> pixels;
    for (int r : levels)
        for (int g : levels)
            for (int b : levels) pixels.insert(pixels.end(), {uint8_t(b), uint8_t(g), uint8_t(r)});
    for (int r = 240; r < 256; ++r)
        for (int g = 240; g < 256; ++g)
            for (int b = 240; b < 256; ++b) pixels.insert(pixels.end(), {uint8_t(b), uint8_t(g), uint8_t(r)});
    return pixels;
}

// One of the other loops against the plain one: the whole grid out of place and in place, and runs of up to 260
// pixels in a buffer of exactly their size (the vector loops read ahead within a run and must stop in time; the
// widest matrix loop takes 128 pixels at a time and then 64, the widest adjustments 64, AVX2 eight and reads 28
// bytes for them; the matrix products are used from 128 pixels on, with a remainder of 0 to 7 after the groups
// of eight).
template <typename Apply>
void ExpectLoopsAgree(PixelLoop loop, const Apply& apply, const std::string& what)
{
    const std::vector<uint8_t> grid = GridPixels(7);
    const size_t count = grid.size() / 3;
    std::vector<uint8_t> plain(grid.size());
    apply(grid.data(), plain.data(), count, PixelLoop::Plain);
    // A stretch of white with a few other pixels, as on a page: groups of eight whites and groups with others.
    std::vector<uint8_t> page(300 * 3, 255);
    page[50 * 3] = 254;
    std::memset(&page[131 * 3], 0, 3);
    page[200 * 3 + 1] = 240;
    std::vector<uint8_t> pagePlain(page.size());
    apply(page.data(), pagePlain.data(), 300, PixelLoop::Plain);
    std::vector<size_t> runs;
    for (size_t n = 0; n <= 20; ++n) runs.push_back(n);
    for (size_t n : {63, 64, 65, 73, 74, 75, 127, 128, 129, 135, 140, 191, 192, 200, 255, 256, 260})
        runs.push_back(n);
    const std::string name = what + (loop == PixelLoop::Widest ? " widest"
                                     : loop == PixelLoop::Avx2 ? " AVX2"
                                                               : " table");
    std::vector<uint8_t> wide(grid.size());
    apply(grid.data(), wide.data(), count, loop);
    size_t differing = 0;
    for (size_t i = 0; i < grid.size(); ++i) differing += plain[i] != wide[i];
    EXPECT_EQ(differing, 0u) << name;
    std::vector<uint8_t> pageOut = page;
    apply(pageOut.data(), pageOut.data(), 300, loop);
    EXPECT_TRUE(pageOut == pagePlain) << name << " white page";
    std::vector<uint8_t> inPlace = grid;
    apply(inPlace.data(), inPlace.data(), count, loop);
    EXPECT_TRUE(inPlace == plain) << name;
    for (size_t n : runs) {
        // Start among the near-white pixels so that short runs see the corners too.
        const size_t first = count - 4096 + 3000;
        auto run = std::make_unique<uint8_t[]>(n * 3 + 1);
        std::memcpy(run.get(), grid.data() + first * 3, n * 3);
        apply(run.get(), run.get(), n, loop);
        EXPECT_EQ(std::memcmp(run.get(), plain.data() + first * 3, n * 3), 0) << name << " run " << n;
    }
}

class PixelLoops : public ::testing::TestWithParam<PixelLoop> {
protected:
    // Every loop is built on every machine; one that this processor cannot run is reported, not run (the Apply
    // functions would fall back to a narrower one).
    void SetUp() override
    {
        if (GetParam() == PixelLoop::Widest && WidestPixelLoop() != PixelLoop::Widest)
            GTEST_SKIP() << "this processor lacks the AVX-512 instructions of the widest loop";
        if (GetParam() == PixelLoop::Avx2 && WidestPixelLoop() == PixelLoop::Table)
            GTEST_SKIP() << "this processor lacks AVX2";
    }
};

TEST_P(PixelLoops, GiveThePlainLoopsBytes)
{
    const PixelLoop tested = GetParam();
    for (int temperature : {5000, 6500, 9300})
        for (int gamma : {10, 14, 18, 22, 26}) {
            ColorTransform transform{};
            ASSERT_EQ(BuildTemperatureTransform(&transform, temperature, gamma), 0);
            ExpectLoopsAgree(
                tested,
                [&](const uint8_t* s, uint8_t* d, size_t n, PixelLoop loop) {
                    ApplyTransform(&transform, s, d, n, loop);
                },
                "temperature " + std::to_string(temperature) + " gamma " + std::to_string(gamma));
        }
    // Own matrices: negative sums and sums beyond 4095 are limited; per-channel curves; a row at the limit of the
    // 32-bit sums (magnitudes 32767 / 65535 x 4); coefficients too large for the vector loop.
    const struct {
        int32_t matrix[9];
        const char* what;
    } matrices[] = {
        {{-70000, 30000, 20000, 131068, -65536, 65536, 0, 0, -131072}, "signs and limits"},
        {{-70000, 30000, 20000, 131068, -65536, 65536, 0, 0, -131068}, "signs and limits, rows summing above -32768"},
        {{131068, 0, 0, 0, 0, -131068, 43689, 43689, 43690}, "at the 32-bit limit"},
        {{400000, -300000, 0, 0, 70000, 0, 0, 0, 65536}, "beyond the vector loop"},
    };
    for (const auto& m : matrices) {
        ColorTransform transform{};
        ASSERT_EQ(BuildTemperatureTransform(&transform, 6500, 10), 0);
        std::memcpy(transform.matrix, m.matrix, sizeof m.matrix);
        std::memcpy(transform.curves[1], GammaCurve(26), sizeof transform.curves[1]);
        std::memcpy(transform.curves[2], GammaCurve(14), sizeof transform.curves[2]);
        ExpectLoopsAgree(
            tested,
            [&](const uint8_t* s, uint8_t* d, size_t n, PixelLoop loop) {
                ApplyTransform(&transform, s, d, n, loop);
            },
            m.what);
    }
    // Red and green sharing a curve, blue with its own, and each row
    // weighing the channels differently, so that a channel mixed up shows.
    {
        ColorTransform transform{};
        ASSERT_EQ(BuildTemperatureTransform(&transform, 5000, 18), 0);
        const int32_t matrix[9] = {60000, 9000, -3000, -5000, 50000, 20000, 7000, -11000, 70000};
        std::memcpy(transform.matrix, matrix, sizeof matrix);
        std::memcpy(transform.curves[2], GammaCurve(26), sizeof transform.curves[2]);
        ExpectLoopsAgree(
            tested,
            [&](const uint8_t* s, uint8_t* d, size_t n, PixelLoop loop) {
                ApplyTransform(&transform, s, d, n, loop);
            },
            "red and green sharing a curve");
    }
    // Near-white corners that tint white, so that a channel mixed up for white pixels shows.
    ColorTransform tinted{};
    ASSERT_EQ(BuildTemperatureTransform(&tinted, 9300, 22), 0);
    const int32_t corner[3] = {0xFFFF, 0x9000, 0x3000};
    for (int ch = 0; ch < 3; ++ch) tinted.whiteCorners[7 * 3 + ch] = corner[ch];
    ExpectLoopsAgree(
        tested,
        [&](const uint8_t* s, uint8_t* d, size_t n, PixelLoop loop) { ApplyTransform(&tinted, s, d, n, loop); },
        "tinted white");

    const struct {
        int16_t brightness, saturation, contrast;
    } levels[] = {{0, 0, 0},        {20, -30, 40},     {100, 100, 100}, {-100, -100, -100},
                  {100, -100, 100}, {-100, 100, -100}, {55, 73, -12}};
    for (const auto& l : levels) {
        AdjustmentMatrix matrix{};
        ASSERT_EQ(BuildAdjustmentMatrix(&matrix, l.brightness, l.saturation, l.contrast), 0);
        ExpectLoopsAgree(
            tested,
            [&](const uint8_t* s, uint8_t* d, size_t n, PixelLoop loop) {
                ApplyAdjustmentMatrix(&matrix, s, d, n, loop);
            },
            "levels " + std::to_string(l.brightness) + " " + std::to_string(l.saturation) + " " +
                std::to_string(l.contrast));
    }
    // Own matrices: coefficients at the ends of the 16-bit range (and one beyond), offsets far out both ways.
    const AdjustmentMatrix own[] = {
        {{32767 * 4, -32768 * 4, 32767 * 4, -32768 * 4, 32767 * 4, 0, 0, 0, -32768 * 4}, {0, 0, 0}},
        {{32767 * 4, 32767 * 4, 32767 * 4, 65536, 0, 0, 0, 0, 65536}, {-200 << 16, -200 << 16, -200 << 16}},
        {{-65536, 0, 0, 0, -65536, 0, 0, 0, -65536}, {300 << 16, 300 << 16, 300 << 16}},
        {{32768 * 4, 0, 0, 0, 65536, 0, 0, 0, 65536}, {0, 0, 0}},
    };
    for (const AdjustmentMatrix& matrix : own)
        ExpectLoopsAgree(
            tested,
            [&](const uint8_t* s, uint8_t* d, size_t n, PixelLoop loop) {
                ApplyAdjustmentMatrix(&matrix, s, d, n, loop);
            },
            "own adjustment " + std::to_string(matrix.coefficients[0]));
}

TEST_P(PixelLoops, GiveThePlainLoopsBytesOnPixelsFromTheWholeCube)
{
    // Pseudo-random pixels from all 2^24, for every temperature and gamma, out of place and in place: the grid
    // above steps over most byte values.
    const PixelLoop tested = GetParam();
    constexpr size_t kCount = 1 << 16;
    std::vector<uint8_t> pixels(kCount * 3);
    uint32_t seed = 2024;
    for (uint8_t& b : pixels) {
        seed = seed * 1664525 + 1013904223;
        b = static_cast<uint8_t>(seed >> 24);
    }
    for (int temperature : {5000, 6500, 9300})
        for (int gamma : {10, 14, 18, 22, 26}) {
            ColorTransform transform{};
            ASSERT_EQ(BuildTemperatureTransform(&transform, temperature, gamma), 0);
            std::vector<uint8_t> plain(pixels.size()), out(pixels.size());
            ApplyTransform(&transform, pixels.data(), plain.data(), kCount, PixelLoop::Plain);
            ApplyTransform(&transform, pixels.data(), out.data(), kCount, tested);
            EXPECT_TRUE(out == plain) << temperature << " K, gamma " << gamma;
            out = pixels;
            ApplyTransform(&transform, out.data(), out.data(), kCount, tested);
            EXPECT_TRUE(out == plain) << temperature << " K, gamma " << gamma << " in place";
        }
}

INSTANTIATE_TEST_SUITE_P(ColorTransform, PixelLoops,
                         ::testing::Values(PixelLoop::Widest, PixelLoop::Avx2, PixelLoop::Table),
                         [](const ::testing::TestParamInfo<PixelLoop>& info) {
                             return std::string(info.param == PixelLoop::Widest ? "Widest"
                                                : info.param == PixelLoop::Avx2 ? "Avx2"
                                                                                : "Table");
                         });

const uint8_t* StoredCell(int table, int r, int g, int b)
{
    return kDualColorTables + table * kDualColorTableStride + ((r * 17 + g) * 17 + b) * 3;
}

TEST(DualColorTable, StoredTablesKeepGraysAndThePinnedCells)
{
    for (int table = 0; table < 12; ++table) {
        for (int i = 0; i <= 16; ++i) {
            const int expected = (i * 255 + 8) / 16;  // i / 16 x 255 rounded half up
            const uint8_t* c = StoredCell(table, i, i, i);
            EXPECT_EQ(c[0], expected) << table << " " << i;
            EXPECT_EQ(c[1], expected) << table << " " << i;
            EXPECT_EQ(c[2], expected) << table << " " << i;
        }
        EXPECT_EQ(StoredCell(table, 8, 8, 8)[0], 128);
    }
    const struct {
        int r, g, b, outR, outG, outB;
    } pinned[] = {{16, 0, 0, 255, 32, 77}, {0, 16, 0, 255, 124, 151}, {0, 0, 16, 94, 12, 28}};
    for (const auto& p : pinned) {
        const uint8_t* c = StoredCell(0, p.r, p.g, p.b);
        EXPECT_EQ(c[0], p.outR);
        EXPECT_EQ(c[1], p.outG);
        EXPECT_EQ(c[2], p.outB);
    }
}

TEST(DualColorTable, GroupsFollowTheirRules)
{
    // Group A: every cell is a tone of the table's colour, so the channel that colour lacks stays lowest
    // (or the one it has most stays highest).
    for (int r = 0; r <= 16; r += 4)
        for (int g = 0; g <= 16; g += 4)
            for (int b = 0; b <= 16; b += 4) {
                const uint8_t* red = StoredCell(0, r, g, b);
                EXPECT_TRUE(red[0] >= red[1] && red[0] >= red[2]);
                const uint8_t* green = StoredCell(1, r, g, b);
                EXPECT_TRUE(green[1] >= green[0] && green[1] >= green[2]);
                const uint8_t* blue = StoredCell(2, r, g, b);
                EXPECT_TRUE(blue[2] >= blue[0] && blue[2] >= blue[1]);
                const uint8_t* cyan = StoredCell(3, r, g, b);
                EXPECT_TRUE(cyan[0] <= cyan[1] && cyan[0] <= cyan[2]);
                const uint8_t* magenta = StoredCell(4, r, g, b);
                EXPECT_TRUE(magenta[1] <= magenta[0] && magenta[1] <= magenta[2]);
                const uint8_t* yellow = StoredCell(5, r, g, b);
                EXPECT_TRUE(yellow[2] <= yellow[0] && yellow[2] <= yellow[1]);
            }
    // Group B: every saturated primary and secondary becomes one tone.
    const int saturated[][3] = {{16, 0, 0}, {0, 16, 0}, {0, 0, 16}, {0, 16, 16}, {16, 0, 16}, {16, 16, 0}};
    for (int table = 6; table < 12; ++table)
        for (const auto& s : saturated)
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_EQ(StoredCell(table, s[0], s[1], s[2])[ch], StoredCell(table, 16, 0, 0)[ch]) << table;
    EXPECT_EQ(StoredCell(6, 0, 16, 0)[0], 255);
    EXPECT_EQ(StoredCell(6, 0, 16, 0)[1], 1);
    EXPECT_EQ(StoredCell(6, 0, 16, 0)[2], 11);
}

TEST(DualColorTable, PrintingColourAndModeChooseTheTable)
{
    const struct {
        uint32_t dualColor, mode;
        int32_t kind, recordMode;
        int outR, outG, outB;  // pure red through the chosen table
    } cases[] = {
        {1, 0, 0, 0, 255, 32, 77},  // red, tones
        {0, 0, 0, 0, 255, 32, 77},  // an unknown colour uses the red table
        {3, 0, 1, 0, -1, -1, -1},   // green: stored table 1
        {2, 0, 2, 0, -1, -1, -1},   // blue: stored table 2
        {6, 0, 5, 0, -1, -1, -1},   // yellow: stored table 5
        {1, 1, 0, 1, 255, 1, 11},   // group B: one full tone
        {2, 2, 2, 0, -1, -1, -1},   // a mode other than 1 is tones
    };
    auto pdev = std::make_unique<RenderPdev>();
    for (const auto& c : cases) {
        *pdev = RenderPdev{};
        pdev->dualColor = c.dualColor;
        pdev->dualColorMode = c.mode;
        DualColorRecord record{};
        ASSERT_EQ(BuildDualColorTable(&record, pdev.get()), 0);
        EXPECT_EQ(record.kind, c.kind) << c.dualColor;
        EXPECT_EQ(record.mode, c.recordMode) << c.dualColor;
        const int stored = 6 * c.recordMode + c.kind;
        // Black and white come through unchanged, a middle gray stays gray (128 lies between two grid points);
        // pure red gives the stored cell.
        uint8_t pixels[12] = {0, 0, 0, 255, 255, 255, 128, 128, 128, 0, 0, 255};
        ApplyDualColorTable(&record, pixels, pixels, 4);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(pixels[i], 0);
            EXPECT_EQ(pixels[3 + i], 255);
            EXPECT_EQ(pixels[6 + i], pixels[6]);
            EXPECT_LE(std::abs(pixels[6 + i] - 128), 1);
        }
        // The quoted cells come out exactly; other tables within one level (the neighbouring cell weighs 1/4096).
        const uint8_t* cell = StoredCell(stored, 16, 0, 0);
        const int expected[3] = {c.outR < 0 ? cell[0] : c.outR, c.outG < 0 ? cell[1] : c.outG,
                                 c.outB < 0 ? cell[2] : c.outB};
        const int slack = c.outR < 0 ? 1 : 0;
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_LE(std::abs(pixels[11 - ch] - expected[ch]), slack) << c.dualColor << " " << ch;
        FreeDualColorTable(&record);
        EXPECT_EQ(record.table, nullptr);
    }
    EXPECT_EQ(BuildDualColorTable(nullptr, pdev.get()), -1);
    uint8_t pixel[3] = {1, 2, 3};
    ApplyDualColorTable(nullptr, pixel, pixel, 1);
    EXPECT_EQ(pixel[2], 3);
}

}  // namespace
