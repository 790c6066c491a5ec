// The colour arithmetic against its references: building and applying an ICC table transform against the
// reference colour engine with the same profile on the same 8-bit RGB image (goal: at most twice its time), and
// the matrix transform and the adjustments in pixels per second against a memory copy of the same pixels (goal:
// at least a fifth of the copy's rate). The copy and the per-pixel work run on a one-megapixel image, which
// stays in the caches, and on a page (A4 at 600 dpi, 4,960 x 7,016 pixels), which does not.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchRoot.h"
#include "render/color/ColorTransform.h"
#include "render/color/ProfileTransform.h"
#include "support/IccProfileBuilder.h"

namespace {

constexpr size_t kPixels = size_t{1024} * 1024;      // a 1024 x 1024 image, one megapixel
constexpr size_t kPagePixels = size_t{4960} * 7016;  // an A4 page at 600 dpi

// Pseudo-random pixels, made once per size: a page takes a noticeable time to fill.
const std::vector<uint8_t>& Image(size_t pixels = kPixels)
{
    static std::vector<uint8_t> images[2];
    std::vector<uint8_t>& image = images[pixels == kPixels ? 0 : 1];
    if (image.size() != pixels * 3) {
        image.resize(pixels * 3);
        uint32_t seed = 12345;
        for (uint8_t& b : image) {
            seed = seed * 1103515245 + 12345;
            b = static_cast<uint8_t>(seed >> 16);
        }
    }
    return image;
}

// A scanner profile with a 16-bit table of 9 points per axis in XYZ, taking device values as linear sRGB.
const std::vector<uint8_t>& ScannerProfile()
{
    static const std::vector<uint8_t> bytes = [] {
        qvtest::IccProfileBuilder p;
        p.deviceClass = "scnr";
        p.AddXyz("wtpt", qvtest::IccProfileBuilder::kD65);
        p.AddLut(true, 9, [](double r, double g, double b, uint16_t out[3]) {
            for (int i = 0; i < 3; ++i) {
                const double v = qvtest::IccProfileBuilder::kRed[i] * r + qvtest::IccProfileBuilder::kGreen[i] * g +
                                 qvtest::IccProfileBuilder::kBlue[i] * b;
                out[i] = static_cast<uint16_t>(std::min(v * 32768, 65535.0));
            }
        });
        std::vector<uint8_t> out = p.Bytes();
        out[8] = 2;  // version 2.1
        out[9] = 0x10;
        return out;
    }();
    return bytes;
}

// The profile on the program's own root, as a Windows path.
std::string ProfilePath()
{
    static const std::string path = [] {
        qvbench::UseRoot();
        const std::string folder = qvp::MapPath(u"C:\\Bench");
        std::filesystem::create_directories(folder);
        const auto& bytes = ScannerProfile();
        FILE* f = std::fopen((folder + "/scanner.icc").c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return std::string("C:\\Bench\\scanner.icc");
    }();
    return path;
}

void BM_TableTransformBuildAndApply(benchmark::State& state)
{
    const std::vector<uint8_t>& image = Image();
    std::vector<uint8_t> out(image.size());
    const std::string path = ProfilePath();
    for (auto _ : state) {
        Qvrend::ColorTransform transform{};
        if (Qvrend::BuildProfileTransform(&transform, path.c_str()) != 0) {
            state.SkipWithError("profile refused");
            return;
        }
        Qvrend::ApplyTransform(&transform, image.data(), out.data(), kPixels);
        Qvrend::ReleaseTransform(&transform);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_TableTransformBuildAndApply)->Unit(benchmark::kMillisecond);

void BM_ReferenceTableTransformBuildAndApply(benchmark::State& state)
{
    const std::vector<uint8_t>& image = Image();
    std::vector<uint8_t> out(image.size());
    const auto& bytes = ScannerProfile();
    for (auto _ : state) {
        cmsHPROFILE input = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
        cmsHPROFILE output = cmsCreate_sRGBProfile();
        cmsHTRANSFORM transform =
            input ? cmsCreateTransform(input, TYPE_BGR_8, output, TYPE_BGR_8, INTENT_PERCEPTUAL, 0) : nullptr;
        if (!transform) {
            state.SkipWithError("the reference refused the profile");
            return;
        }
        cmsDoTransform(transform, image.data(), out.data(), static_cast<cmsUInt32Number>(kPixels));
        cmsDeleteTransform(transform);
        cmsCloseProfile(input);
        cmsCloseProfile(output);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_ReferenceTableTransformBuildAndApply)->Unit(benchmark::kMillisecond);

// Range 0 is the number of pixels.
void BM_MemoryCopy(benchmark::State& state)
{
    const size_t pixels = static_cast<size_t>(state.range(0));
    const std::vector<uint8_t>& image = Image(pixels);
    std::vector<uint8_t> out(image.size());
    for (auto _ : state) {
        std::memcpy(out.data(), image.data(), image.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}
BENCHMARK(BM_MemoryCopy)->Arg(kPixels)->Arg(kPagePixels)->Unit(benchmark::kMillisecond);

// The loop of the last range: 0 the widest the processor has, 1 at most AVX2 (what processors without AVX-512
// run), 2 one pixel at a time on the matrix products (what processors without AVX2 run), 3 the plain one.
Qvrend::PixelLoop LoopOf(int64_t range)
{
    constexpr Qvrend::PixelLoop kLoops[] = {Qvrend::PixelLoop::Widest, Qvrend::PixelLoop::Avx2,
                                            Qvrend::PixelLoop::Table, Qvrend::PixelLoop::Plain};
    return kLoops[range];
}

// Range 0 is the temperature, range 1 the number of pixels, range 2 the loop.
void BM_MatrixTransform(benchmark::State& state)
{
    const size_t pixels = static_cast<size_t>(state.range(1));
    const std::vector<uint8_t>& image = Image(pixels);
    std::vector<uint8_t> out(image.size());
    Qvrend::ColorTransform transform{};
    Qvrend::BuildTemperatureTransform(&transform, static_cast<int>(state.range(0)), 22);
    for (auto _ : state) {
        Qvrend::ApplyTransform(&transform, image.data(), out.data(), pixels, LoopOf(state.range(2)));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}
// 6500 K: the plain matrix; 5000 K: with the near-white corners.
BENCHMARK(BM_MatrixTransform)
    ->ArgsProduct({{6500, 5000}, {kPixels, kPagePixels}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond);

// A white page at 5000 K, where every pixel takes the near-white corners; range 0 is the loop.
void BM_MatrixTransformWhitePage(benchmark::State& state)
{
    const std::vector<uint8_t> image(kPagePixels * 3, 255);
    std::vector<uint8_t> out(image.size());
    Qvrend::ColorTransform transform{};
    Qvrend::BuildTemperatureTransform(&transform, 5000, 22);
    for (auto _ : state) {
        Qvrend::ApplyTransform(&transform, image.data(), out.data(), kPagePixels, LoopOf(state.range(0)));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPagePixels);
}
BENCHMARK(BM_MatrixTransformWhitePage)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// Range 0 is the number of pixels, range 1 the loop.
void BM_AdjustmentMatrix(benchmark::State& state)
{
    const size_t pixels = static_cast<size_t>(state.range(0));
    const std::vector<uint8_t>& image = Image(pixels);
    std::vector<uint8_t> out(image.size());
    Qvrend::AdjustmentMatrix matrix{};
    Qvrend::BuildAdjustmentMatrix(&matrix, 20, -30, 40);
    for (auto _ : state) {
        Qvrend::ApplyAdjustmentMatrix(&matrix, image.data(), out.data(), pixels, LoopOf(state.range(1)));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}
BENCHMARK(BM_AdjustmentMatrix)->ArgsProduct({{kPixels, kPagePixels}, {0, 1, 3}})->Unit(benchmark::kMillisecond);

}  // namespace
