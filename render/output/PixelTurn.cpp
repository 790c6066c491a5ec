#include "render/output/PixelTurn.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QV_TURN_VECTOR_KERNELS 1
#endif

namespace Qvrend {

namespace {

// Where the kernels work: source rows [jBegin, jEnd) and columns [iBegin, iEnd) of an image whose rows start
// `stride` bytes apart at `first`, turned into `out` (rows `outRow` bytes apart) of an image of `rows` rows.
struct TurnArea {
    const uint8_t* first;
    int64_t stride;
    uint32_t rows;
    uint8_t* out;
    size_t outRow;
};

// One pixel of N bytes; with `Swap`, the first and third of three bytes exchanged.
template <size_t N, bool Swap>
inline void CopyPixel(uint8_t* to, const uint8_t* from)
{
    if constexpr (Swap) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
    } else {
        std::memcpy(to, from, N);
    }
}

// The plain loop over columns [iBegin, iEnd) and rows [jBegin, jEnd): each output row written front to back,
// from the bottom source row up.
template <size_t N, bool Swap>
void TurnPlain(const TurnArea& a, uint32_t iBegin, uint32_t iEnd, uint32_t jBegin, uint32_t jEnd)
{
    for (uint32_t i = iBegin; i < iEnd; ++i) {
        uint8_t* to = a.out + size_t{i} * a.outRow + size_t{a.rows - jEnd} * N;
        const uint8_t* from = a.first + int64_t(jEnd - 1) * a.stride + int64_t(i) * int64_t(N);
        for (uint32_t j = jEnd; j > jBegin; --j, to += N, from -= a.stride) CopyPixel<N, Swap>(to, from);
    }
}

// A kernel turns squares of kBlock x kBlock three-byte pixels: columns [iBegin, iBegin + m * kBlock) and rows
// [jEnd - n * kBlock, jEnd), as the plain loop would.
using BlockTurn = void (*)(const TurnArea&, uint32_t iBegin, uint32_t iEnd, uint32_t jBegin, uint32_t jEnd);

#ifdef QV_TURN_VECTOR_KERNELS

#define QV_TURN_SSSE3 __attribute__((target("ssse3")))
#define QV_TURN_AVX2 __attribute__((target("avx2")))

// The shuffle that widens four three-byte pixels starting at byte `at` of a 16-byte half to four 32-bit lanes
// (the top byte zero), with the first and third byte exchanged when `swap`.
constexpr char Widen(int lane, int byte, int at, bool swap)
{
    if (byte == 3) return static_cast<char>(0x80);
    return static_cast<char>(at + 3 * lane + (swap ? 2 - byte : byte));
}

// SSSE3: four rows of four pixels at a time, twelve bytes read and written for each.
QV_TURN_SSSE3 inline __m128i LoadFour(const uint8_t* p, __m128i widen)
{
    uint32_t tail;
    std::memcpy(&tail, p + 8, 4);
    const __m128i bytes = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                             _mm_cvtsi32_si128(static_cast<int>(tail)));
    return _mm_shuffle_epi8(bytes, widen);
}

QV_TURN_SSSE3 inline void StoreFour(uint8_t* p, __m128i pixels, __m128i narrow)
{
    const __m128i bytes = _mm_shuffle_epi8(pixels, narrow);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), bytes);
    const uint32_t tail = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 8)));
    std::memcpy(p + 8, &tail, 4);
}

template <bool Swap>
QV_TURN_SSSE3 void TurnBlocksSsse3(const TurnArea& a, uint32_t iBegin, uint32_t iEnd, uint32_t jBegin, uint32_t jEnd)
{
#define QV_W(l, b) Widen(l, b, 0, Swap)
    const __m128i widen = _mm_setr_epi8(QV_W(0, 0), QV_W(0, 1), QV_W(0, 2), QV_W(0, 3), QV_W(1, 0), QV_W(1, 1),
                                        QV_W(1, 2), QV_W(1, 3), QV_W(2, 0), QV_W(2, 1), QV_W(2, 2), QV_W(2, 3),
                                        QV_W(3, 0), QV_W(3, 1), QV_W(3, 2), QV_W(3, 3));
#undef QV_W
    const __m128i narrow = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128);
    for (uint32_t i = iBegin; i < iEnd; i += 4) {
        uint8_t* to = a.out + size_t{i} * a.outRow + size_t{a.rows - jEnd} * 3;
        for (uint32_t j = jEnd; j > jBegin; j -= 4, to += 12) {
            const uint8_t* bottom = a.first + int64_t(j - 1) * a.stride + int64_t(i) * 3;
            const __m128i r0 = LoadFour(bottom, widen);
            const __m128i r1 = LoadFour(bottom - a.stride, widen);
            const __m128i r2 = LoadFour(bottom - 2 * a.stride, widen);
            const __m128i r3 = LoadFour(bottom - 3 * a.stride, widen);
            const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpackhi_epi32(r0, r1);
            const __m128i t2 = _mm_unpacklo_epi32(r2, r3), t3 = _mm_unpackhi_epi32(r2, r3);
            StoreFour(to, _mm_unpacklo_epi64(t0, t2), narrow);
            StoreFour(to + a.outRow, _mm_unpackhi_epi64(t0, t2), narrow);
            StoreFour(to + 2 * a.outRow, _mm_unpacklo_epi64(t1, t3), narrow);
            StoreFour(to + 3 * a.outRow, _mm_unpackhi_epi64(t1, t3), narrow);
        }
    }
}

// Five pixels at a time: 16 bytes read and written, the sixteenth (the next pixel's first byte, unchanged) written
// again by the next step or the plain tail, so the loop stops while six pixels remain.
QV_TURN_SSSE3 uint32_t SwapPixelsSsse3(const uint8_t* source, uint8_t* destination, uint32_t width)
{
    const __m128i swap = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    uint32_t x = 0;
    for (; width - x >= 6; x += 5) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + size_t{x} * 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + size_t{x} * 3), _mm_shuffle_epi8(bytes, swap));
    }
    return x;
}

// AVX2: eight rows of eight pixels at a time. A row's 24 bytes are read as bytes 0-15 (pixels 0-3 in the low
// half) and bytes 8-23 (pixels 4-7 at byte 4 of the high half), so nothing past the pixels is read.
QV_TURN_AVX2 inline __m256i LoadEight(const uint8_t* p, __m256i widen)
{
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    return _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), widen);
}

// Writes the 24 bytes of eight widened pixels: each half narrowed to 12 bytes, then the halves joined.
QV_TURN_AVX2 inline void StoreEight(uint8_t* p, __m256i pixels, __m256i narrow, __m256i join)
{
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(pixels, narrow), join);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm256_extracti128_si256(bytes, 1));
}

template <bool Swap>
QV_TURN_AVX2 void TurnBlocksAvx2(const TurnArea& a, uint32_t iBegin, uint32_t iEnd, uint32_t jBegin, uint32_t jEnd)
{
#define QV_W(l, b) Widen(l, b, 0, Swap)
#define QV_H(l, b) Widen(l, b, 4, Swap)
    const __m256i widen = _mm256_setr_epi8(QV_W(0, 0), QV_W(0, 1), QV_W(0, 2), QV_W(0, 3), QV_W(1, 0), QV_W(1, 1),
                                           QV_W(1, 2), QV_W(1, 3), QV_W(2, 0), QV_W(2, 1), QV_W(2, 2), QV_W(2, 3),
                                           QV_W(3, 0), QV_W(3, 1), QV_W(3, 2), QV_W(3, 3), QV_H(0, 0), QV_H(0, 1),
                                           QV_H(0, 2), QV_H(0, 3), QV_H(1, 0), QV_H(1, 1), QV_H(1, 2), QV_H(1, 3),
                                           QV_H(2, 0), QV_H(2, 1), QV_H(2, 2), QV_H(2, 3), QV_H(3, 0), QV_H(3, 1),
                                           QV_H(3, 2), QV_H(3, 3));
#undef QV_W
#undef QV_H
    const __m256i narrow = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128, 0, 1, 2,
                                            4, 5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128);
    const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    const int64_t s = a.stride;
    const size_t o = a.outRow;
    for (uint32_t i = iBegin; i < iEnd; i += 8) {
        uint8_t* to = a.out + size_t{i} * o + size_t{a.rows - jEnd} * 3;
        for (uint32_t j = jEnd; j > jBegin; j -= 8, to += 24) {
            const uint8_t* bottom = a.first + int64_t(j - 1) * s + int64_t(i) * 3;
            // Row r of the square is source row j - 1 - r: output pixel r of each column.
            const __m256i r0 = LoadEight(bottom, widen), r1 = LoadEight(bottom - s, widen);
            const __m256i r2 = LoadEight(bottom - 2 * s, widen), r3 = LoadEight(bottom - 3 * s, widen);
            const __m256i r4 = LoadEight(bottom - 4 * s, widen), r5 = LoadEight(bottom - 5 * s, widen);
            const __m256i r6 = LoadEight(bottom - 6 * s, widen), r7 = LoadEight(bottom - 7 * s, widen);
            const __m256i t0 = _mm256_unpacklo_epi32(r0, r1), t1 = _mm256_unpackhi_epi32(r0, r1);
            const __m256i t2 = _mm256_unpacklo_epi32(r2, r3), t3 = _mm256_unpackhi_epi32(r2, r3);
            const __m256i t4 = _mm256_unpacklo_epi32(r4, r5), t5 = _mm256_unpackhi_epi32(r4, r5);
            const __m256i t6 = _mm256_unpacklo_epi32(r6, r7), t7 = _mm256_unpackhi_epi32(r6, r7);
            // Columns k and k + 4 of rows 0-3 (u0-u3) and of rows 4-7 (u4-u7).
            const __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
            const __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
            const __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
            const __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
            StoreEight(to, _mm256_permute2x128_si256(u0, u4, 0x20), narrow, join);
            StoreEight(to + o, _mm256_permute2x128_si256(u1, u5, 0x20), narrow, join);
            StoreEight(to + 2 * o, _mm256_permute2x128_si256(u2, u6, 0x20), narrow, join);
            StoreEight(to + 3 * o, _mm256_permute2x128_si256(u3, u7, 0x20), narrow, join);
            StoreEight(to + 4 * o, _mm256_permute2x128_si256(u0, u4, 0x31), narrow, join);
            StoreEight(to + 5 * o, _mm256_permute2x128_si256(u1, u5, 0x31), narrow, join);
            StoreEight(to + 6 * o, _mm256_permute2x128_si256(u2, u6, 0x31), narrow, join);
            StoreEight(to + 7 * o, _mm256_permute2x128_si256(u3, u7, 0x31), narrow, join);
        }
    }
}

#endif  // QV_TURN_VECTOR_KERNELS

TurnKernel BestKernel()
{
#ifdef QV_TURN_VECTOR_KERNELS
    if (__builtin_cpu_supports("avx2")) return TurnKernel::Avx2;
    if (__builtin_cpu_supports("ssse3")) return TurnKernel::Ssse3;
#endif
    return TurnKernel::Plain;
}

std::atomic<TurnKernel>& KernelInUse()
{
    static std::atomic<TurnKernel> kernel{BestKernel()};
    return kernel;
}

// The image is walked in small square tiles, each output row of a tile written front to back, so that the rows
// read and the rows written both stay in the cache; the next tile's rows are fetched ahead while a tile is
// turned, as neither the rows read nor the rows written run through memory in an order the processor would
// guess. Within a tile a kernel takes the whole squares, the plain loop the rest.
template <size_t N, bool Swap>
void TurnTiles(const TurnArea& a, uint32_t width, BlockTurn blocks, uint32_t block)
{
    constexpr uint32_t kTile = 32;
    constexpr size_t kLine = 64;
    for (uint32_t j0 = 0; j0 < a.rows; j0 += kTile) {
        const uint32_t j1 = std::min(a.rows, j0 + kTile);
        for (uint32_t i0 = 0; i0 < width; i0 += kTile) {
            const uint32_t i1 = std::min(width, i0 + kTile);
            if (i1 < width) {
                const uint32_t next = std::min(width, i1 + kTile);
                for (uint32_t j = j0; j < j1; ++j) {
                    const uint8_t* row = a.first + int64_t(j) * a.stride;
                    for (size_t at = size_t{i1} * N; at < size_t{next} * N; at += kLine)
                        __builtin_prefetch(row + at, 0);
                }
                for (uint32_t i = i1; i < next; ++i) {
                    uint8_t* row = a.out + size_t{i} * a.outRow + size_t{a.rows - j1} * N;
                    for (size_t at = 0; at < size_t{j1 - j0} * N; at += kLine) __builtin_prefetch(row + at, 1);
                }
            }
            if (!blocks) {
                TurnPlain<N, Swap>(a, i0, i1, j0, j1);
                continue;
            }
            const uint32_t iSquares = i0 + (i1 - i0) / block * block;
            const uint32_t jSquares = j1 - (j1 - j0) / block * block;
            if (iSquares > i0 && jSquares < j1) blocks(a, i0, iSquares, jSquares, j1);
            TurnPlain<N, Swap>(a, i0, iSquares, j0, jSquares);
            TurnPlain<N, Swap>(a, iSquares, i1, j0, j1);
        }
    }
}

}  // namespace

bool TurnKernelSupported(TurnKernel kernel)
{
    switch (kernel) {
    case TurnKernel::Plain: return true;
#ifdef QV_TURN_VECTOR_KERNELS
    case TurnKernel::Ssse3: return __builtin_cpu_supports("ssse3");
    case TurnKernel::Avx2: return __builtin_cpu_supports("avx2");
#endif
    default: return false;
    }
}

TurnKernel CurrentTurnKernel() { return KernelInUse().load(std::memory_order_relaxed); }

TurnKernel SelectTurnKernel(TurnKernel kernel)
{
    const TurnKernel before = CurrentTurnKernel();
    if (TurnKernelSupported(kernel)) KernelInUse().store(kernel, std::memory_order_relaxed);
    return before;
}

void TurnPixelRows(const uint8_t* first, int64_t stride, uint32_t width, uint32_t rows, size_t pixelBytes, bool swap,
                   uint8_t* out, size_t outRow)
{
    if (!first || !out || width == 0 || rows == 0) return;
    const TurnArea area{first, stride, rows, out, outRow};
    BlockTurn blocks = nullptr;
    uint32_t block = 0;
#ifdef QV_TURN_VECTOR_KERNELS
    if (pixelBytes == 3) {
        switch (CurrentTurnKernel()) {
        case TurnKernel::Avx2:
            blocks = swap ? TurnBlocksAvx2<true> : TurnBlocksAvx2<false>;
            block = 8;
            break;
        case TurnKernel::Ssse3:
            blocks = swap ? TurnBlocksSsse3<true> : TurnBlocksSsse3<false>;
            block = 4;
            break;
        case TurnKernel::Plain: break;
        }
    }
#endif
    switch (pixelBytes) {
    case 1: TurnTiles<1, false>(area, width, nullptr, 0); break;
    case 2: TurnTiles<2, false>(area, width, nullptr, 0); break;
    case 3:
        if (swap) TurnTiles<3, true>(area, width, blocks, block);
        else TurnTiles<3, false>(area, width, blocks, block);
        break;
    case 4: TurnTiles<4, false>(area, width, nullptr, 0); break;
    default: break;
    }
}

void SwapPixelRow(const uint8_t* source, uint8_t* destination, uint32_t width)
{
    if (!source || !destination) return;
    uint32_t x = 0;
#ifdef QV_TURN_VECTOR_KERNELS
    if (width >= 6 && CurrentTurnKernel() != TurnKernel::Plain) x = SwapPixelsSsse3(source, destination, width);
#endif
    for (; x < width; ++x) CopyPixel<3, true>(destination + size_t{x} * 3, source + size_t{x} * 3);
}

}  // namespace Qvrend
