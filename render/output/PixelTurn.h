// Quarter turns of pixel rows for the raster output, and the exchange of red and blue. Three-byte pixels, the
// bulk of every photo a page carries, are turned eight or four pixels square at a time by a vector kernel when
// the processor has one (AVX2, SSSE3), with the exchange of the first and third byte done in the same shuffle,
// and exchanged five at a time in rows that are not turned (SSSE3); every kernel gives the bytes of the plain
// loop.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Qvrend {

// The kernels that turn three-byte pixels.
enum class TurnKernel { Plain, Ssse3, Avx2 };

// Whether this processor runs `kernel` (Plain always).
bool TurnKernelSupported(TurnKernel kernel);
// The kernel in use: the best this processor runs, unless SelectTurnKernel chose another.
TurnKernel CurrentTurnKernel();
// Makes `kernel` the one in use for the whole process and returns the one before; a kernel the processor does
// not run is not taken (the one in use stays). For tests and benchmarks that compare the kernels.
TurnKernel SelectTurnKernel(TurnKernel kernel);

// Turns `rows` rows of `width` pixels of `pixelBytes` bytes (1 to 4), `stride` bytes apart from `first`, a
// quarter turn clockwise: source (column i, row j) goes to out + i * outRow + (rows - 1 - j) * pixelBytes.
// With `swap` (three-byte pixels only) the first and third byte of each pixel are exchanged on the way. Reads
// and writes only the bytes of those pixels.
void TurnPixelRows(const uint8_t* first, int64_t stride, uint32_t width, uint32_t rows, size_t pixelBytes, bool swap,
                   uint8_t* out, size_t outRow);

// Copies `width` three-byte pixels from `source` to `destination` with the first and third byte of each
// exchanged. The two must not overlap. Reads and writes only those pixels' bytes.
void SwapPixelRow(const uint8_t* source, uint8_t* destination, uint32_t width);

}  // namespace Qvrend
