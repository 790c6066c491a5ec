// The render side's setting-item reads on the sample printer's manager, from the render record's cache against
// the same reads with the cache left empty, which ask the data manager and apply the items' rules each time:
// item 20 (the resolution) alone, and the twelve items of the cache's list, which are the ones the drawing
// calls read most. The goal is a cached read at least ten times faster.
#include <benchmark/benchmark.h>

#include <iterator>

#include "SampleRenderManager.h"
#include "render/items/DdmItems.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"

namespace {

struct Setup {
    qvbench::SampleRenderManager sample{"ddmitem"};
    Qvrend::COemPDEVUni pdev{nullptr, nullptr};
    Qvrend::RenderPdev* record = nullptr;
    Setup()
    {
        pdev.AttachDataManager(&sample.Manager());
        record = Qvrend::CreateRenderPdev(nullptr, &pdev);
        if (!record) std::abort();
        pdev.SetRenderPdev(record);
    }
};

Setup& TheSetup()
{
    static Setup s;
    return s;
}

constexpr Qvrend::DdmId kResolution = 20;

void BM_CachedGetDdmValue(benchmark::State& state)
{
    Setup& s = TheSetup();
    Qvrend::ResetDdmCache(s.record, /*fill=*/true);
    for (auto _ : state) benchmark::DoNotOptimize(Qvrend::GetDdmValue(s.record, kResolution, 0, 0));
}
BENCHMARK(BM_CachedGetDdmValue);

void BM_UncachedGetDdmValue(benchmark::State& state)
{
    Setup& s = TheSetup();
    Qvrend::ResetDdmCache(s.record, /*fill=*/false);
    for (auto _ : state) benchmark::DoNotOptimize(Qvrend::GetDdmValue(s.record, kResolution, 0, 0));
}
BENCHMARK(BM_UncachedGetDdmValue);

// The items of the cache's list.
constexpr Qvrend::DdmId kCachedItems[] = {455, 270, 454, 1335, 346, 20, 21, 292, 17, 1307, 467, 291};

void ReadCachedItems(benchmark::State& state, bool fill)
{
    Setup& s = TheSetup();
    Qvrend::ResetDdmCache(s.record, fill);
    for (auto _ : state)
        for (Qvrend::DdmId id : kCachedItems) benchmark::DoNotOptimize(Qvrend::GetDdmValue(s.record, id, 0, 0));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kCachedItems)));
}

void BM_CachedListGetDdmValue(benchmark::State& state) { ReadCachedItems(state, /*fill=*/true); }
BENCHMARK(BM_CachedListGetDdmValue);

void BM_UncachedListGetDdmValue(benchmark::State& state) { ReadCachedItems(state, /*fill=*/false); }
BENCHMARK(BM_UncachedListGetDdmValue);

}  // namespace
