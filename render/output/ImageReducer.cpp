#include "render/output/ImageReducer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <utility>

namespace Qvrend {

namespace {

// The output size of one direction.
uint32_t FitOne(uint32_t source, uint32_t destination, uint32_t target, uint32_t device)
{
    uint64_t t = uint64_t{destination} * target / device;
    if (t == 0) t = 1;
    if (source / t > kReducerMaxRatio) t = source / kReducerMaxRatio + 1;
    return static_cast<uint32_t>(std::min<uint64_t>(t, source));
}

uint32_t TotalWeight(const ScaleEntry& e)
{
    if (e.first == e.last) return e.firstWeight;
    return uint32_t{e.firstWeight} + e.lastWeight + 256u * (uint32_t{e.last} - e.first - 1u);
}

// With factor = ceil(2^32 / total), x x factor >> 32 equals x / total (rounded down) whenever x times the
// factor's error (below total) stays below 2^32. A sum with its rounding half stays below 256 x total, and
// totals stay below 15 x 256 at the 14:1 limit: 256 x 3840 x 3840 < 2^32.
ScaleDivisor MakeDivisor(uint32_t total) { return {total / 2, ((uint64_t{1} << 32) + total - 1) / total}; }

uint8_t Divide(uint32_t sum, uint32_t half, uint64_t factor)
{
    return static_cast<uint8_t>((uint64_t{sum + half} * factor) >> 32);
}

bool BuildDivisors(const ScaleEntry* table, uint32_t count, ScaleDivisor** out)
{
    delete[] * out;
    *out = new (std::nothrow) ScaleDivisor[count];
    if (!*out) return false;
    for (uint32_t i = 0; i < count; ++i) (*out)[i] = MakeDivisor(TotalWeight(table[i]));
    return true;
}

// Turns the horizontal table into windows of one width, the most source pixels an entry covers. A window
// starts at its entry's first pixel, or earlier where that would run past the row's end; the pixels it holds
// outside the entry weigh 0, so every sum is the entry's own.
bool BuildWindows(ImageReducer& r)
{
    uint32_t taps = 1;
    for (uint32_t x = 0; x < r.outputWidth; ++x)
        taps = std::max<uint32_t>(taps, uint32_t{r.horizontal[x].last} - r.horizontal[x].first + 1u);
    if (taps > kReducerMaxRows) return false;  // beyond the 14:1 limit: the tables are wrong
    r.horizontalTaps = static_cast<uint16_t>(taps);
    r.horizontalStarts = new (std::nothrow) uint32_t[r.outputWidth];
    r.horizontalWeights = new (std::nothrow) uint16_t[size_t{r.outputWidth} * taps]();
    if (!r.horizontalStarts || !r.horizontalWeights) return false;
    for (uint32_t x = 0; x < r.outputWidth; ++x) {
        const ScaleEntry& e = r.horizontal[x];
        const uint32_t start = std::min<uint32_t>(e.first, uint32_t{r.sourceWidth} - taps);
        r.horizontalStarts[x] = start * 3;
        uint16_t* w = r.horizontalWeights + size_t{x} * taps;
        // A single pixel weighs firstWeight, as TotalWeight counts it.
        for (uint32_t i = e.first; i <= e.last; ++i)
            w[i - start] = i == e.first ? e.firstWeight : i == e.last ? e.lastWeight : 256;
    }
    return true;
}

// One source row reduced horizontally into `out`, over windows of `taps` pixels. Instantiated for each
// window width, so that the loop over a window is unrolled and the pass runs without branches.
template <uint32_t taps>
void ReduceAcross(const ImageReducer& r, const uint8_t* src, uint8_t* out)
{
    const ScaleDivisor* divisors = r.horizontalDivisors;
    const uint32_t* starts = r.horizontalStarts;
    const uint16_t* w = r.horizontalWeights;
    // A local count: the byte stores below may alias the reducer, which would reload it every pixel.
    const uint32_t outputs = r.outputWidth;
    for (uint32_t x = 0; x < outputs; ++x, out += 3, w += taps) {
        const uint8_t* p = src + starts[x];
        uint32_t s0 = 0, s1 = 0, s2 = 0;
        for (uint32_t i = 0; i < taps; ++i) {
            const uint32_t weight = w[i];
            s0 += weight * p[i * 3];
            s1 += weight * p[i * 3 + 1];
            s2 += weight * p[i * 3 + 2];
        }
        const uint64_t factor = divisors[x].factor;
        const uint32_t half = divisors[x].half;
        out[0] = Divide(s0, half, factor);
        out[1] = Divide(s1, half, factor);
        out[2] = Divide(s2, half, factor);
    }
}

using AcrossPass = void (*)(const ImageReducer&, const uint8_t*, uint8_t*);

template <size_t... widths>
constexpr std::array<AcrossPass, sizeof...(widths)> MakeAcrossPasses(std::index_sequence<widths...>)
{
    return {&ReduceAcross<uint32_t(widths) + 1>...};
}

// Index: window width - 1.
constexpr std::array<AcrossPass, kReducerMaxRows> kAcrossPasses =
    MakeAcrossPasses(std::make_index_sequence<kReducerMaxRows>());

}  // namespace

int FitBandScale(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t destinationWidth, uint32_t destinationHeight,
                 uint16_t* outWidth, uint16_t* outHeight, const ImageReducer* reducer)
{
    if (!outWidth || !outHeight || !reducer || reducer->active != 1) return 0;
    if (!sourceWidth || !sourceHeight || !destinationWidth || !destinationHeight) return 0;
    // Resolutions come from the settings: a zero would divide by zero or scale to nothing.
    if (!reducer->deviceResolutionX || !reducer->deviceResolutionY || !reducer->targetResolution) return 0;
    if (sourceWidth > 0xFFFF || sourceHeight > 0xFFFF) return 0;
    *outWidth = static_cast<uint16_t>(
        FitOne(sourceWidth, destinationWidth, reducer->targetResolution, reducer->deviceResolutionX));
    *outHeight = static_cast<uint16_t>(
        FitOne(sourceHeight, destinationHeight, reducer->targetResolution, reducer->deviceResolutionY));
    return 1;
}

void BuildScaleTable(uint32_t sources, uint32_t outputs, ScaleEntry* table)
{
    uint32_t b = 0;
    uint32_t k = 0;
    for (uint32_t i = 0; i < outputs; ++i) {
        table[i].first = static_cast<uint16_t>(k);
        table[i].firstWeight = static_cast<uint16_t>(256 - b * 256 / outputs);
        b += sources;
        while (b >= outputs) {
            ++k;
            b -= outputs;
        }
    }
    for (uint32_t i = 0; i + 1 < outputs; ++i) {
        const ScaleEntry& next = table[i + 1];
        if (next.firstWeight == 256) {
            table[i].last = static_cast<uint16_t>(next.first - 1);
            table[i].lastWeight = 256;
        } else {
            table[i].last = next.first;
            table[i].lastWeight = static_cast<uint16_t>(256 - next.firstWeight);
        }
    }
    table[outputs - 1].last = static_cast<uint16_t>(sources - 1);
    table[outputs - 1].lastWeight = 256;
}

int ComputeBandScaleFactor(ImageReducer* reducer, uint16_t sourceWidth, uint16_t sourceHeight, uint16_t outputWidth,
                           uint16_t outputHeight)
{
    if (!reducer || !sourceWidth || !sourceHeight || !outputWidth || !outputHeight) return 0;
    if (sourceWidth < outputWidth || sourceHeight < outputHeight) return 0;
    if (sourceWidth / outputWidth > kReducerMaxRatio || sourceHeight / outputHeight > kReducerMaxRatio) return 0;
    reducer->sourceWidth = sourceWidth;
    reducer->sourceHeight = sourceHeight;
    reducer->outputWidth = outputWidth;
    reducer->outputHeight = outputHeight;
    if (reducer->active != 1) return 1;
    FreeBandBuffers(reducer);
    reducer->horizontal = new (std::nothrow) ScaleEntry[outputWidth];
    reducer->vertical = new (std::nothrow) ScaleEntry[outputHeight];
    bool ok = reducer->horizontal && reducer->vertical;
    if (ok) {
        BuildScaleTable(sourceWidth, outputWidth, reducer->horizontal);
        BuildScaleTable(sourceHeight, outputHeight, reducer->vertical);
        ok = BuildDivisors(reducer->horizontal, outputWidth, &reducer->horizontalDivisors) &&
             BuildDivisors(reducer->vertical, outputHeight, &reducer->verticalDivisors) && BuildWindows(*reducer);
    }
    if (!ok) {
        FreeBandBuffers(reducer);
        reducer->active = 0;
        return 0;
    }
    reducer->currentOutputRow = 0;
    reducer->rowsTaken = 0;
    return 1;
}

int32_t ReduceRow(ImageReducer* reducer, const uint8_t* row, uint32_t rowBytes)
{
    if (!reducer || !row || !reducer->horizontal || !reducer->vertical || !reducer->horizontalWeights) return -1;
    ImageReducer& r = *reducer;
    const uint32_t outBytes = uint32_t{r.outputWidth} * 3;
    if (r.bufferedRows >= kReducerMaxRows || r.currentOutputRow >= r.outputHeight) return -1;
    if (rowBytes < uint32_t{r.sourceWidth} * 3) return -1;
    const int slot = r.bufferedRows;
    if (!r.reducedRows[slot]) r.reducedRows[slot] = new (std::nothrow) uint8_t[outBytes]();
    if (!r.reducedRows[slot]) return -1;
    if (r.sourceWidth > r.outputWidth) kAcrossPasses[r.horizontalTaps - 1](r, row, r.reducedRows[slot]);
    else std::memcpy(r.reducedRows[slot], row, outBytes);
    ++r.bufferedRows;
    ++r.rowsTaken;

    const ScaleEntry& v = r.vertical[r.currentOutputRow];
    if (r.rowsTaken < uint32_t{v.last} + 1) return 0;

    if (!r.outputRow) r.outputRow = new (std::nothrow) uint8_t[outBytes]();
    if (!r.sums) r.sums = new (std::nothrow) uint32_t[outBytes]();
    if (!r.outputRow || !r.sums) return -1;
    if (r.sourceHeight > r.outputHeight) {
        // Held row j is source row v.first + j.
        const int count = r.bufferedRows;
        uint32_t* sums = r.sums;
        const uint32_t firstWeight = v.firstWeight;
        const uint8_t* first = r.reducedRows[0];
        for (uint32_t b = 0; b < outBytes; ++b) sums[b] = firstWeight * first[b];
        for (int j = 1; j < count - 1; ++j) {
            const uint8_t* src = r.reducedRows[j];
            for (uint32_t b = 0; b < outBytes; ++b) sums[b] += 256u * src[b];
        }
        const uint32_t half = r.verticalDivisors[r.currentOutputRow].half;
        const uint64_t factor = r.verticalDivisors[r.currentOutputRow].factor;
        uint8_t* out = r.outputRow;
        if (count == 1) {
            for (uint32_t b = 0; b < outBytes; ++b) out[b] = Divide(sums[b], half, factor);
        } else {
            // The last row is added as the sums are divided: one pass over the sums fewer.
            const uint32_t lastWeight = v.lastWeight;
            const uint8_t* last = r.reducedRows[count - 1];
            for (uint32_t b = 0; b < outBytes; ++b) out[b] = Divide(sums[b] + lastWeight * last[b], half, factor);
        }
        if (v.lastWeight != 256) {
            // The last row belongs to the next output row too.
            std::swap(r.reducedRows[0], r.reducedRows[count - 1]);
            r.bufferedRows = 1;
        } else {
            r.bufferedRows = 0;
        }
    } else {
        std::memcpy(r.outputRow, r.reducedRows[0], outBytes);
        r.bufferedRows = 0;
    }
    ++r.currentOutputRow;
    return static_cast<int32_t>(outBytes);
}

void FreeBandBuffers(ImageReducer* reducer)
{
    if (!reducer) return;
    for (uint8_t*& rowBuffer : reducer->reducedRows) {
        delete[] rowBuffer;
        rowBuffer = nullptr;
    }
    delete[] reducer->outputRow;
    reducer->outputRow = nullptr;
    delete[] reducer->sums;
    reducer->sums = nullptr;
    delete[] reducer->horizontal;
    reducer->horizontal = nullptr;
    delete[] reducer->vertical;
    reducer->vertical = nullptr;
    delete[] reducer->horizontalDivisors;
    reducer->horizontalDivisors = nullptr;
    delete[] reducer->verticalDivisors;
    reducer->verticalDivisors = nullptr;
    delete[] reducer->horizontalStarts;
    reducer->horizontalStarts = nullptr;
    delete[] reducer->horizontalWeights;
    reducer->horizontalWeights = nullptr;
    reducer->bufferedRows = 0;
}

}  // namespace Qvrend
