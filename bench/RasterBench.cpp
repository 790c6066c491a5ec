// The raster output's conversion of a full-page 24-bit image (an A4 page at 300 dpi): its rows read through a
// translation that exchanges red and blue and turned a quarter turn, as the output path does it in one pass
// (with the processor's vector kernel, and with the plain loop), against a memory copy of the same bytes. Goal: the conversion takes at most four times the copy.
// Each benchmark warms up first: a single cold round (fresh memory, empty caches) would otherwise stand for the
// figure, as a round of the conversion is long enough for the library to stop after one.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "qvplatform/Engine.h"
#include "render/output/PixelTurn.h"
#include "render/output/RasterOutput.h"
#include "win/memory.h"

namespace {

constexpr LONG kWidth = 2480;
constexpr LONG kHeight = 3508;

struct Page {
    std::vector<uint8_t> bits;
    SURFOBJ so{};

    Page() : bits(size_t(kWidth) * 3 * kHeight)
    {
        for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
        so.sizlBitmap = {kWidth, kHeight};
        so.lDelta = kWidth * 3;
        so.pvBits = so.pvScan0 = bits.data();
        so.iBitmapFormat = BMF_24BPP;
        so.fjBitmap = BMF_TOPDOWN;
    }
};

const Page& ThePage()
{
    static const Page page;
    return page;
}

// The scratch images are turned in, kept across the rounds and runs of a benchmark as the output keeps it for a
// job: a fresh one would put its first use's cost on one round.
Qvrend::RotationBuffer& TheScratch()
{
    static struct Kept {
        Qvrend::RotationBuffer buffer{};
        ~Kept() { Qvrend::FreeRotationBuffer(&buffer); }
    } kept;
    return kept.buffer;
}

void BM_MemoryCopy(benchmark::State& state)
{
    const Page& page = ThePage();
    std::vector<uint8_t> out(page.bits.size());
    for (auto _ : state) {
        std::memcpy(out.data(), page.bits.data(), page.bits.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.bits.size()));
}
BENCHMARK(BM_MemoryCopy)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

void BM_ReadTranslateTurn(benchmark::State& state)
{
    Page& page = const_cast<Page&>(ThePage());
    // Red, green, blue pixels onto the device's blue, green, red: every byte of a row is moved.
    HPALETTE rgb = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    auto swap = qvp::gdi::MakeXlate(rgb, bgr);
    for (auto _ : state) {
        HGLOBAL turned = nullptr;
        if (!Qvrend::ReadImageRowsTurned(&page.so, kWidth, kHeight, {0, 0}, swap.get(), &turned)) {
            state.SkipWithError("the rows cannot be read");
            break;
        }
        benchmark::DoNotOptimize(GlobalLock(turned));
        GlobalUnlock(turned);
        GlobalFree(turned);
    }
    EngDeletePalette(rgb);
    EngDeletePalette(bgr);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.bits.size()));
}
BENCHMARK(BM_ReadTranslateTurn)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

// The same with the plain loop in place of the processor's vector kernel.
void BM_ReadTranslateTurnPlain(benchmark::State& state)
{
    const Qvrend::TurnKernel before = Qvrend::SelectTurnKernel(Qvrend::TurnKernel::Plain);
    BM_ReadTranslateTurn(state);
    Qvrend::SelectTurnKernel(before);
}
BENCHMARK(BM_ReadTranslateTurnPlain)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

// The same in two steps, the rows read and translated into one block and then turned into another, as the
// output path does for images it holds back.
void BM_ReadTranslateThenTurn(benchmark::State& state)
{
    Page& page = const_cast<Page&>(ThePage());
    HPALETTE rgb = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    auto swap = qvp::gdi::MakeXlate(rgb, bgr);
    Qvrend::RotationBuffer& scratch = TheScratch();
    for (auto _ : state) {
        HGLOBAL rows = nullptr;
        if (!Qvrend::ReadImageRows(&page.so, kWidth, kHeight, {0, 0}, swap.get(), Qvrend::kReadNormal, &rows, nullptr,
                                   1)) {
            state.SkipWithError("the rows cannot be read");
            break;
        }
        auto* data = static_cast<uint8_t*>(GlobalLock(rows));
        benchmark::DoNotOptimize(Qvrend::RotateImage(&scratch, data, kWidth, kHeight, 24));
        GlobalUnlock(rows);
        GlobalFree(rows);
    }
    EngDeletePalette(rgb);
    EngDeletePalette(bgr);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.bits.size()));
}
BENCHMARK(BM_ReadTranslateThenTurn)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

}  // namespace

namespace {

// The two halves of the conversion apart.
void BM_ReadTranslate(benchmark::State& state)
{
    Page& page = const_cast<Page&>(ThePage());
    HPALETTE rgb = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    auto swap = qvp::gdi::MakeXlate(rgb, bgr);
    for (auto _ : state) {
        HGLOBAL rows = nullptr;
        Qvrend::ReadImageRows(&page.so, kWidth, kHeight, {0, 0}, swap.get(), Qvrend::kReadNormal, &rows, nullptr, 1);
        GlobalFree(rows);
    }
    EngDeletePalette(rgb);
    EngDeletePalette(bgr);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.bits.size()));
}
BENCHMARK(BM_ReadTranslate)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

void BM_Turn(benchmark::State& state)
{
    const Page& page = ThePage();
    Qvrend::RotationBuffer& scratch = TheScratch();
    for (auto _ : state)
        benchmark::DoNotOptimize(Qvrend::RotateImage(&scratch, page.bits.data(), kWidth, kHeight, 24));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.bits.size()));
}
BENCHMARK(BM_Turn)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

}  // namespace
