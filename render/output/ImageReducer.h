// ImageReducer: brings an image's pixel count down to what its destination rectangle needs at the target
// resolution, by area averaging (a box filter with weights in 1/256), row by row while the source rows are
// read, so that at most kReducerMaxRows source rows are held at a time. Pixels are 24-bit (three bytes).
// Each source row is reduced horizontally once, as it comes, and held in that form until the output rows it
// belongs to are done; every weighted mean is rounded to the nearest integer.
//
// One reducer per image blit, used on the job's thread: FitBandScale sizes the output, ComputeBandScaleFactor
// builds the tables, ReduceRow takes every source row in order, FreeBandBuffers releases what it holds.
#pragma once

#include <cstdint>

namespace Qvrend {

// Source rows one output row may need at most: the 14:1 limit keeps every output row within them.
inline constexpr int kReducerMaxRows = 16;
inline constexpr uint32_t kReducerMaxRatio = 14;

// One output pixel or row: its first and last source index with their weights in 1/256; the source pixels
// between them weigh 256 each.
struct ScaleEntry {
    uint16_t first;
    uint16_t firstWeight;
    uint16_t last;
    uint16_t lastWeight;
};

// (sum + half) x factor >> 32 is (sum + half) / total for every sum of 8-bit values an entry can make.
struct ScaleDivisor {
    uint32_t half;
    uint64_t factor;
};

struct ImageReducer {
    int16_t active;  // 1: reduction is on for this blit
    uint16_t sourceWidth, sourceHeight, outputWidth, outputHeight;
    uint16_t deviceResolutionX;  // setting item 20
    uint16_t deviceResolutionY;  // setting item 21
    uint16_t targetResolution;   // setting item 350
    uint16_t bufferedRows;       // source rows held, reduced horizontally, in reducedRows
    uint8_t* outputRow;          // outputWidth x 3 bytes
    uint16_t currentOutputRow;
    uint16_t rowsTaken;
    uint8_t* reducedRows[kReducerMaxRows];  // outputWidth x 3 bytes each, allocated at first use
    ScaleEntry* horizontal;                 // outputWidth entries
    ScaleEntry* vertical;                   // outputHeight entries
    // Per entry of each table: half its total weight and the factor that divides by the total exactly.
    ScaleDivisor* horizontalDivisors;
    ScaleDivisor* verticalDivisors;
    uint32_t* sums;  // outputWidth x 3 sums of the vertical pass
    // The horizontal table as fixed windows, so that the pass across a row makes no per-pixel decisions:
    // output pixel x weighs horizontalTaps source pixels from byte offset horizontalStarts[x] with the
    // horizontalTaps weights from horizontalWeights[x x horizontalTaps], 0 for pixels outside its entry.
    uint16_t horizontalTaps;
    uint32_t* horizontalStarts;
    uint16_t* horizontalWeights;
};

// The output size of a source drawn into a destination of device pixels, at the reducer's target and device
// resolutions: 1, or 0 when a size or a resolution is 0, an out pointer is missing or the reducer is not
// active.
int FitBandScale(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t destinationWidth, uint32_t destinationHeight,
                 uint16_t* outWidth, uint16_t* outHeight, const ImageReducer* reducer);

// Checks the sizes (all non-zero, the output no larger than the source and at most 14 times smaller in
// either direction), stores them and, for an active reducer, builds both tables: 1, else 0. Tables that
// cannot be had turn the reduction off (active 0) and answer 0.
int ComputeBandScaleFactor(ImageReducer* reducer, uint16_t sourceWidth, uint16_t sourceHeight, uint16_t outputWidth,
                           uint16_t outputHeight);

// The weights of `outputs` entries over `sources` source pixels (sources >= outputs >= 1) into `table`.
void BuildScaleTable(uint32_t sources, uint32_t outputs, ScaleEntry* table);

// Takes the next source row (`rowBytes`, at least sourceWidth x 3). Answers 0 while the current output row
// needs more rows, outputWidth x 3 when a finished row is in reducer->outputRow, or -1 when 16 rows are
// held already, the row is too short, every output row is done, or memory is missing.
int32_t ReduceRow(ImageReducer* reducer, const uint8_t* row, uint32_t rowBytes);

// Releases every row buffer and both tables; the sizes stay. Null is accepted.
void FreeBandBuffers(ImageReducer* reducer);

}  // namespace Qvrend
