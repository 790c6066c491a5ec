#include "render/output/ImageReducer.h"

#include <algorithm>
#include <cstring>
#include <new>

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

// Per channel, the weighted mean of the source values that `e` covers; `at(i)` gives source value i.
template <typename At>
uint8_t Average(const ScaleEntry& e, At at)
{
    if (e.first == e.last) return at(e.first);
    uint32_t sum = uint32_t{e.firstWeight} * at(e.first) + uint32_t{e.lastWeight} * at(e.last);
    uint32_t total = uint32_t{e.firstWeight} + e.lastWeight;
    for (uint32_t i = e.first + 1u; i < e.last; ++i) {
        sum += 256u * at(i);
        total += 256;
    }
    return static_cast<uint8_t>((sum + total / 2) / total);
}

bool Reserve(uint8_t** block, uint32_t* size, uint32_t bytes)
{
    if (*block && *size >= bytes) return true;
    delete[] * block;
    *block = new (std::nothrow) uint8_t[bytes]();
    *size = *block ? bytes : 0;
    return *block != nullptr;
}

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
    delete[] reducer->horizontal;
    delete[] reducer->vertical;
    reducer->horizontal = new (std::nothrow) ScaleEntry[outputWidth];
    reducer->vertical = new (std::nothrow) ScaleEntry[outputHeight];
    if (!reducer->horizontal || !reducer->vertical) {
        FreeBandBuffers(reducer);
        reducer->active = 0;
        return 0;
    }
    BuildScaleTable(sourceWidth, outputWidth, reducer->horizontal);
    BuildScaleTable(sourceHeight, outputHeight, reducer->vertical);
    reducer->bufferedRows = 0;
    reducer->currentOutputRow = 0;
    reducer->rowsTaken = 0;
    return 1;
}

int32_t ReduceRow(ImageReducer* reducer, const uint8_t* row, uint32_t rowBytes)
{
    if (!reducer || !row || !reducer->horizontal || !reducer->vertical) return -1;
    ImageReducer& r = *reducer;
    const uint32_t outBytes = uint32_t{r.outputWidth} * 3;
    if (r.bufferedRows >= kReducerMaxRows || r.currentOutputRow >= r.outputHeight) return -1;
    if (rowBytes < uint32_t{r.sourceWidth} * 3) return -1;
    const int slot = r.bufferedRows;
    if (!Reserve(&r.sourceRows[slot], &r.sourceRowBytes[slot], rowBytes)) return -1;
    std::memcpy(r.sourceRows[slot], row, rowBytes);
    ++r.bufferedRows;
    ++r.rowsTaken;

    const ScaleEntry& v = r.vertical[r.currentOutputRow];
    if (r.rowsTaken < uint32_t{v.last} + 1) return 0;

    if (!r.outputRow) r.outputRow = new (std::nothrow) uint8_t[outBytes]();
    if (!r.outputRow) return -1;
    for (int i = 0; i < r.bufferedRows; ++i) {
        if (!r.reducedRows[i]) r.reducedRows[i] = new (std::nothrow) uint8_t[outBytes]();
        if (!r.reducedRows[i]) return -1;
        const uint8_t* src = r.sourceRows[i];
        uint8_t* dst = r.reducedRows[i];
        if (r.sourceWidth > r.outputWidth) {
            for (uint32_t x = 0; x < r.outputWidth; ++x) {
                const ScaleEntry& h = r.horizontal[x];
                for (int c = 0; c < 3; ++c) dst[x * 3 + c] = Average(h, [&](uint32_t i) { return src[i * 3 + c]; });
            }
        } else {
            std::memcpy(dst, src, outBytes);
        }
    }
    if (r.sourceHeight > r.outputHeight) {
        for (uint32_t b = 0; b < outBytes; ++b)
            r.outputRow[b] = Average(v, [&](uint32_t i) { return r.reducedRows[i - v.first][b]; });
        if (v.lastWeight != 256) {
            // The last row belongs to the next output row too.
            std::swap(r.sourceRows[0], r.sourceRows[r.bufferedRows - 1]);
            std::swap(r.sourceRowBytes[0], r.sourceRowBytes[r.bufferedRows - 1]);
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
    for (int i = 0; i < kReducerMaxRows; ++i) {
        delete[] reducer->sourceRows[i];
        reducer->sourceRows[i] = nullptr;
        reducer->sourceRowBytes[i] = 0;
        delete[] reducer->reducedRows[i];
        reducer->reducedRows[i] = nullptr;
    }
    delete[] reducer->outputRow;
    reducer->outputRow = nullptr;
    delete[] reducer->horizontal;
    reducer->horizontal = nullptr;
    delete[] reducer->vertical;
    reducer->vertical = nullptr;
    reducer->bufferedRows = 0;
}

}  // namespace Qvrend
