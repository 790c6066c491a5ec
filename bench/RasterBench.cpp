// The raster output's conversion of a full-page 24-bit image (an A4 page at 300 dpi): its rows read through a
// translation that exchanges red and blue, then turned a quarter turn, against a memory copy of the same bytes.
// Goal: the conversion takes at most four times the copy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "qvplatform/Engine.h"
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
BENCHMARK(BM_MemoryCopy)->Unit(benchmark::kMillisecond);

void BM_ReadTranslateTurn(benchmark::State& state)
{
    Page& page = const_cast<Page&>(ThePage());
    // Red, green, blue pixels onto the device's blue, green, red: every byte of a row is moved.
    HPALETTE rgb = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    auto swap = qvp::gdi::MakeXlate(rgb, bgr);
    Qvrend::RotationBuffer scratch{};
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
    Qvrend::FreeRotationBuffer(&scratch);
    EngDeletePalette(rgb);
    EngDeletePalette(bgr);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.bits.size()));
}
BENCHMARK(BM_ReadTranslateTurn)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_ReadTranslate)->Unit(benchmark::kMillisecond);

void BM_Turn(benchmark::State& state)
{
    const Page& page = ThePage();
    Qvrend::RotationBuffer scratch{};
    for (auto _ : state)
        benchmark::DoNotOptimize(Qvrend::RotateImage(&scratch, page.bits.data(), kWidth, kHeight, 24));
    Qvrend::FreeRotationBuffer(&scratch);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.bits.size()));
}
BENCHMARK(BM_Turn)->Unit(benchmark::kMillisecond);

}  // namespace
