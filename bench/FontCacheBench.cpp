// Glyph lookups in the render side's map of the printer's glyph memory, with 10 and with 10,000 glyphs held:
// the goal is the same cost per lookup whatever the number of blocks. Downloads (probe and commit) beside them. Every lookup hits; the glyphs are
// visited in a fixed random order, so each hit also moves its block to the most recently used end.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "render/stream/FontCache.h"

namespace {

void BM_FontCacheLookup(benchmark::State& state)
{
    const auto glyphs = static_cast<uint32_t>(state.range(0));
    // One 64-byte block per glyph and one spare, so that every glyph fits.
    Qvrend::FontCache cache((glyphs + 1) * Qvrend::kFontCacheGranule);
    for (uint32_t i = 0; i < glyphs; ++i)
        cache.Commit({static_cast<uint16_t>(i % 60000 + 1), static_cast<uint16_t>(i / 60000 + 1), 0x21}, 64);
    std::vector<Qvrend::FontCacheTag> order;
    std::mt19937 rng(7);
    for (int i = 0; i < 4096; ++i) {
        uint32_t g = rng() % glyphs;
        order.push_back({static_cast<uint16_t>(g % 60000 + 1), static_cast<uint16_t>(g / 60000 + 1), 0x21});
    }
    size_t next = 0;
    for (auto _ : state) {
        uint32_t address = cache.FindGlyph(order[next]);
        benchmark::DoNotOptimize(address);
        next = (next + 1) % order.size();
    }
    state.counters["blocks"] = static_cast<double>(cache.BlockCount());
}
BENCHMARK(BM_FontCacheLookup)->Arg(10)->Arg(1000)->Arg(10000);

// A download into a full memory: the probe and the commit of a new glyph, which takes the room of the least
// recently used one. Half the blocks are twice as large, so a search passes over small ones first.
void BM_FontCacheDownload(benchmark::State& state)
{
    const auto glyphs = static_cast<uint32_t>(state.range(0));
    Qvrend::FontCache cache((glyphs + glyphs / 2 + 1) * Qvrend::kFontCacheGranule);
    uint32_t next = 0;
    auto tagOf = [](uint32_t g) {
        return Qvrend::FontCacheTag{static_cast<uint16_t>(g % 60000 + 1),
                                    static_cast<uint16_t>(g / 60000 % 60000 + 1), 0x21};
    };
    for (; next < glyphs; ++next) cache.Commit(tagOf(next), next % 2 ? 128 : 64);
    for (auto _ : state) {
        uint32_t size = next % 2 ? 128 : 64;
        benchmark::DoNotOptimize(cache.Probe(size));
        benchmark::DoNotOptimize(cache.Commit(tagOf(next), size));
        ++next;
    }
    state.counters["blocks"] = static_cast<double>(cache.BlockCount());
}
BENCHMARK(BM_FontCacheDownload)->Arg(10)->Arg(1000)->Arg(10000);

}  // namespace
