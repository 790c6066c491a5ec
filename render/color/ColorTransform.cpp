#include "render/color/ColorTransform.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#define QV_COLOR_VECTOR_LOOPS 1
#endif

#include "render/pdev/RenderPdev.h"
#include "win/memory.h"

namespace Qvrend {

namespace {

constexpr int kGammaCodes[] = {10, 14, 18, 22, 26};

struct FixedCurves {
    std::array<std::array<uint16_t, 256>, 5> gamma;
    std::array<uint8_t, 4096> srgb;
    // The sRGB table in 256 runs of 16 for the widest loop: entry e of run r is srgbWindows[srgbRunOffset[r] + e]
    // + srgbRunBase[r] (modulo 256). Runs that step alike share a window of srgbWindows; srgbWindowsFit says that
    // every run found room in its 256 bytes.
    std::array<uint8_t, 256> srgbRunOffset, srgbRunBase, srgbWindows;
    bool srgbWindowsFit;
    // The sRGB table over the sums of the matrix products, which carry a bias of 2^31, shifted right by 18: entry
    // k is srgb[k - 8192], k - 8192 limited to 0..4095.
    std::array<uint8_t, 16384> srgbBiased;
};

const FixedCurves& Curves()
{
    static const FixedCurves curves = [] {
        FixedCurves c{};
        for (size_t g = 0; g < 5; ++g) {
            const double gamma = kGammaCodes[g] / 10.0;
            for (int i = 0; i < 256; ++i)
                c.gamma[g][i] = static_cast<uint16_t>(std::floor(std::pow(i / 255.0, gamma) * 65535.0 + 0.5));
        }
        for (int i = 0; i < 4096; ++i) {
            const double v = i / 4095.0;
            const double f = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
            c.srgb[i] = static_cast<uint8_t>(std::clamp(std::floor(255.0 * f + 0.5), 0.0, 255.0));
        }
        for (int k = 0; k < 16384; ++k) c.srgbBiased[k] = c.srgb[std::clamp(k - 8192, 0, 4095)];
        // Each run's 15 steps (differences from the entry before) are found among the windows' steps so far, or
        // added at the end, overlapping the steps that end them as far as they match.
        std::vector<uint8_t> steps;
        c.srgbWindowsFit = true;
        for (int run = 0; run < 256; ++run) {
            uint8_t own[15];
            for (int j = 0; j < 15; ++j)
                own[j] = static_cast<uint8_t>(c.srgb[run * 16 + j + 1] - c.srgb[run * 16 + j]);
            const auto found = std::search(steps.begin(), steps.end(), own, own + 15);
            size_t offset = static_cast<size_t>(found - steps.begin());
            if (found == steps.end()) {
                size_t overlap = std::min<size_t>(steps.size(), 15);
                while (overlap > 0 && !std::equal(own, own + overlap, steps.end() - static_cast<ptrdiff_t>(overlap)))
                    --overlap;
                offset = steps.size() - overlap;
                steps.insert(steps.end(), own + overlap, own + 15);
            }
            if (steps.size() > 255) {
                c.srgbWindowsFit = false;
                break;
            }
            c.srgbRunOffset[run] = static_cast<uint8_t>(offset);
        }
        if (c.srgbWindowsFit) {
            for (size_t i = 0; i < steps.size(); ++i)
                c.srgbWindows[i + 1] = static_cast<uint8_t>(c.srgbWindows[i] + steps[i]);
            for (int run = 0; run < 256; ++run)
                c.srgbRunBase[run] = static_cast<uint8_t>(c.srgb[run * 16] - c.srgbWindows[c.srgbRunOffset[run]]);
        }
        return c;
    }();
    return curves;
}

struct TemperatureMatrix {
    int temperature;
    double rgbToXyz[9];
    bool preserveWhite;
};
constexpr TemperatureMatrix kTemperatureMatrices[] = {
    {5000, {0.4333, 0.3961, 0.1349, 0.2178, 0.7125, 0.0697, 0.0147, 0.0911, 0.7236}, true},
    {6500, {0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193, 0.1192, 0.9505}, false},
    {9300, {0.3918, 0.3208, 0.2368, 0.2074, 0.7177, 0.0749, 0.0249, 0.1534, 1.2275}, true},
};

// Columns are the chromaticities (x, y, z) of the adaptation primaries.
constexpr double kAdaptationPrimaries[9] = {0.7465, -5.9428, 0.1748, 0.2535, 6.914, 0.0044, -5.551115123125783e-17,
                                            0.0288, 0.8208};
constexpr double kD65x = 0.3127035830618893;
constexpr double kD65y = 0.32902313032606195;

int32_t ToFixed16(double value)
{
    // Truncated; values far outside what a colour matrix holds are limited rather than overflowing.
    return static_cast<int32_t>(std::clamp(value * 65536.0, -2147483647.0, 2147483647.0));
}

// Tetrahedral interpolation within one cube: corner(r, g, b) gives the value of a corner (each 0 or 1) in one
// channel, the fractions are out of 4096. The sum is returned unshifted (weights total 4096).
template <typename Corner>
int64_t Tetrahedral(int fr, int fg, int fb, Corner corner)
{
    // Walk from the low corner along the axes, largest fraction first.
    int f[3] = {fr, fg, fb};
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&](int a, int b) { return f[a] > f[b]; });
    int at[3] = {0, 0, 0};
    int64_t sum = int64_t{4096 - f[order[0]]} * corner(0, 0, 0);
    const int weights[3] = {f[order[0]] - f[order[1]], f[order[1]] - f[order[2]], f[order[2]]};
    for (int step = 0; step < 3; ++step) {
        at[order[step]] = 1;
        sum += int64_t{weights[step]} * corner(at[0], at[1], at[2]);
    }
    return sum;
}

// A 17x17x17 table of 16-bit cells at the 16-bit channel values: three 12-bit results.
void InterpolateTable(const uint16_t* table, unsigned r, unsigned g, unsigned b, int out[3])
{
    const unsigned cr = r >> 12, cg = g >> 12, cb = b >> 12;
    for (int channel = 0; channel < 3; ++channel) {
        const int64_t sum = Tetrahedral(r & 0xFFF, g & 0xFFF, b & 0xFFF, [&](int dr, int dg, int db) {
            const size_t cell = ((cr + dr) * kColorGridPoints + (cg + dg)) * kColorGridPoints + (cb + db);
            return int64_t{table[cell * 3 + channel]};
        });
        out[channel] = static_cast<int>(std::clamp<int64_t>(sum >> 16, 0, 4095));
    }
}

void CopyPixels(const uint8_t* source, uint8_t* destination, size_t pixels)
{
    if (source != destination) std::memmove(destination, source, pixels * 3);
}

uint8_t ClampByte(int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); }

// One pixel of a usable transform (a matrix, or a table that is present).
void TransformPixel(const ColorTransform& transform, const uint8_t* srgb, const uint8_t* source, uint8_t* destination)
{
    const unsigned rgb[3] = {transform.curves[0][source[2]], transform.curves[1][source[1]],
                             transform.curves[2][source[0]]};
    int out[3];
    if (transform.kind == kTransformTable) {
        InterpolateTable(transform.table, rgb[0], rgb[1], rgb[2], out);
    } else if (transform.whitePreservation && rgb[0] > 0xEFFF && rgb[1] > 0xEFFF && rgb[2] > 0xEFFF) {
        for (int channel = 0; channel < 3; ++channel) {
            const int64_t sum =
                Tetrahedral(rgb[0] & 0xFFF, rgb[1] & 0xFFF, rgb[2] & 0xFFF, [&](int dr, int dg, int db) {
                    const int corner = dr << 2 | dg << 1 | db;
                    return int64_t{transform.whiteCorners[corner * 3 + channel]};
                });
            out[channel] = static_cast<int>(std::clamp<int64_t>(sum >> 16, 0, 4095));
        }
    } else {
        for (int row = 0; row < 3; ++row) {
            int64_t sum = 0;
            for (int col = 0; col < 3; ++col) sum += int64_t{transform.matrix[row * 3 + col] >> 2} * rgb[col];
            out[row] = static_cast<int>(std::clamp<int64_t>(sum >> 18, 0, 4095));
        }
    }
    destination[2] = srgb[out[0]];
    destination[1] = srgb[out[1]];
    destination[0] = srgb[out[2]];
}

bool MatrixFitsVectorLoop(const ColorTransform& transform)
{
    // Channel values reach 65535: a row whose coefficients' magnitudes sum below 32768 keeps every product and
    // sum within 32 bits.
    for (int row = 0; row < 3; ++row) {
        int64_t total = 0;
        for (int col = 0; col < 3; ++col) total += std::abs(int64_t{transform.matrix[row * 3 + col] >> 2});
        if (total * 65535 > INT32_MAX) return false;
    }
    return true;
}

// A matrix transform's curves and matrix folded together: for each channel (red, green, blue) and byte, the curve
// value times the matrix column of that channel, as the rows blue, green and red (the order of a pixel's bytes),
// and a fourth value that is 1 where the curve value lies in the near-white range of a transform that keeps white.
// A pixel's three row sums are then three loads and two additions; for a matrix that MatrixFitsVectorLoop accepts
// every product and sum lies within 32 bits, so the sums are the plain loop's.
// The products of red carry a bias of 2^31 (a multiple of 2^18), so that the three row sums, taken as unsigned
// 32-bit values that wrap, are the plain loop's sums plus 2^31: shifted right by 18 they are 8192 more than the
// plain loop's index, and srgbBiased limits and looks them up at once.
struct MatrixProducts {
    alignas(64) uint32_t entry[3][256][4];
};

constexpr uint32_t kProductsBias = 0x80000000u;
static_assert(kProductsBias % (1u << 18) == 0 && kProductsBias >> 18 == 8192);

// Below this many pixels the products cost more to build than they save.
constexpr size_t kMatrixProductsMinimum = 128;

void BuildMatrixProducts(const ColorTransform& transform, MatrixProducts* products)
{
    for (int ch = 0; ch < 3; ++ch)
        for (int v = 0; v < 256; ++v) {
            const int64_t value = transform.curves[ch][v];
            uint32_t* entry = products->entry[ch][v];
            for (int row = 0; row < 3; ++row)
                entry[2 - row] = static_cast<uint32_t>(int64_t{transform.matrix[row * 3 + ch] >> 2} * value) +
                                 (ch == 0 ? kProductsBias : 0);
            entry[3] = transform.whitePreservation && value > 0xEFFF ? 1 : 0;
        }
}

// One pixel at a time on the products.
void TransformMatrixProducts(const ColorTransform& transform, const MatrixProducts& products, const uint8_t* srgb,
                             const uint8_t* source, uint8_t* destination, size_t pixels)
{
    const uint8_t* biased = Curves().srgbBiased.data();
    // Pure white, the most common near-white pixel of a page, once.
    uint8_t white[3] = {255, 255, 255};
    if (transform.whitePreservation) TransformPixel(transform, srgb, white, white);
    for (size_t p = 0; p < pixels; ++p, source += 3, destination += 3) {
        const uint32_t* red = products.entry[0][source[2]];
        const uint32_t* green = products.entry[1][source[1]];
        const uint32_t* blue = products.entry[2][source[0]];
        if (red[3] + green[3] + blue[3] == 3) {
            if (source[0] == 255 && source[1] == 255 && source[2] == 255) std::memcpy(destination, white, 3);
            else TransformPixel(transform, srgb, source, destination);
            continue;
        }
        uint8_t out[3];
        for (int c = 0; c < 3; ++c) out[c] = biased[(red[c] + green[c] + blue[c]) >> 18];
        std::memcpy(destination, out, 3);
    }
}

// The adjustment matrix as the per-pixel arithmetic uses it: coefficients 16.16 shifted right by 2 (they multiply
// channel bytes x 257, and the products are shifted by 22) and the whole offset.
struct AdjustmentCoefficients {
    int64_t c[9];
    int64_t offset;
};

void AdjustPixel(const AdjustmentCoefficients& a, const uint8_t* source, uint8_t* destination)
{
    const int64_t r = source[2] * 257, g = source[1] * 257, b = source[0] * 257;
    const uint8_t outR = ClampByte(a.offset + ((a.c[0] * r + a.c[1] * g + a.c[2] * b) >> 22));
    const uint8_t outG = ClampByte(a.offset + ((a.c[3] * r + a.c[4] * g + a.c[5] * b) >> 22));
    const uint8_t outB = ClampByte(a.offset + ((a.c[6] * r + a.c[7] * g + a.c[8] * b) >> 22));
    destination[2] = outR;
    destination[1] = outG;
    destination[0] = outB;
}

#ifdef QV_COLOR_VECTOR_LOOPS

// The AVX2 loops take eight pixels at a time with 32 bits per channel value (the adjustments hold them in two
// 128-bit halves of four pixels, twelve bytes, each). They and the widest loops compute what the one-pixel
// functions compute, bit for bit: every rewriting of the arithmetic below is exact for the ranges that the Fits
// checks allow, and the other cases stay with the plain loop.

#define QV_AVX2 __attribute__((target("avx2")))

// Eight pixels from p: bytes 0-15 and 12-27, so 28 bytes must be readable.
QV_AVX2 inline __m256i LoadEight(const uint8_t* p)
{
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// The byte at offset `at` of each of the four pixels of a half, widened to 32 bits.
QV_AVX2 inline __m256i ChannelOf(__m256i pixels, int at)
{
    const char a = static_cast<char>(at);
    const __m256i mask = _mm256_setr_epi8(a, -1, -1, -1, a + 3, -1, -1, -1, a + 6, -1, -1, -1, a + 9, -1, -1, -1, a,
                                          -1, -1, -1, a + 3, -1, -1, -1, a + 6, -1, -1, -1, a + 9, -1, -1, -1);
    return _mm256_shuffle_epi8(pixels, mask);
}

// Writes 24 bytes at p from the red, green and blue values of eight pixels, each limited to 0..255.
QV_AVX2 inline void StoreEight(uint8_t* p, __m256i red, __m256i green, __m256i blue)
{
    // Per half: red 0-3, green 4-7, blue 8-11 (and again 12-15), each limited as the packing saturates.
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(red, green), _mm256_packs_epi32(blue, blue));
    // The first half's twelve bytes in order; the second half's bytes 4-11 first and its bytes 0-3 last, so that
    // one 16-byte and one 8-byte store write the 24 bytes.
    const __m256i order = _mm256_setr_epi8(8, 4, 0, 9, 5, 1, 10, 6, 2, 11, 7, 3, -1, -1, -1, -1,  //
                                           5, 1, 10, 6, 2, 11, 7, 3, -1, -1, -1, -1, 8, 4, 0, 9);
    const __m256i ordered = _mm256_shuffle_epi8(bytes, order);
    const __m128i first = _mm256_castsi256_si128(ordered);
    const __m128i second = _mm256_extracti128_si256(ordered, 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_blend_epi32(first, second, 0x8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), second);
}

bool AdjustmentFitsVectorLoop(const AdjustmentCoefficients& a)
{
    // The coefficients multiply bytes as signed 16-bit values.
    for (int64_t c : a.c)
        if (c < INT16_MIN || c > INT16_MAX) return false;
    return true;
}

// Whole groups of eight while 28 bytes stay readable; returns the pixels done.
QV_AVX2 size_t AdjustVector(const AdjustmentCoefficients& a, const uint8_t* source, uint8_t* destination,
                            size_t pixels)
{
    // Each channel is S = cR x red + cG x green + cB x blue on the bytes; the plain loop shifts 257 x S right by
    // 22, and floor(257 S / 2^22) = floor((S + floor(S / 256)) / 2^14) keeps it within 32 bits. Red and green
    // sit in the two halves of one 32-bit value so that one multiply-add takes both.
    __m256i redGreen[3], blue[3];
    for (int row = 0; row < 3; ++row) {
        const uint32_t low = static_cast<uint16_t>(a.c[row * 3]), high = static_cast<uint16_t>(a.c[row * 3 + 1]);
        redGreen[row] = _mm256_set1_epi32(static_cast<int32_t>(low | high << 16));
        blue[row] = _mm256_set1_epi32(static_cast<uint16_t>(a.c[row * 3 + 2]));
    }
    const __m256i offset = _mm256_set1_epi32(static_cast<int32_t>(a.offset));
    const __m256i pairs = _mm256_setr_epi8(2, -1, 1, -1, 5, -1, 4, -1, 8, -1, 7, -1, 11, -1, 10, -1,  //
                                           2, -1, 1, -1, 5, -1, 4, -1, 8, -1, 7, -1, 11, -1, 10, -1);
    size_t done = 0;
    for (; pixels - done >= 10; done += 8) {
        const __m256i in = LoadEight(source + done * 3);
        const __m256i rg = _mm256_shuffle_epi8(in, pairs);
        const __m256i b = ChannelOf(in, 0);
        __m256i out[3];
        for (int row = 0; row < 3; ++row) {
            const __m256i sum =
                _mm256_add_epi32(_mm256_madd_epi16(rg, redGreen[row]), _mm256_madd_epi16(b, blue[row]));
            const __m256i scaled = _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_srai_epi32(sum, 8)), 14);
            out[row] = _mm256_add_epi32(scaled, offset);
        }
        StoreEight(destination + done * 3, out[0], out[1], out[2]);
    }
    return done;
}

// Eight pixels at a time on the products: a pixel's three sums are three loads and two additions in one 128-bit
// register, two pixels are limited to table indices together, and the sRGB bytes are plain loads (gathers are slow
// on many processors, and the 4,096 entries do not fit in registers).
template <bool kKeepsWhite>
QV_AVX2 size_t TransformMatrixVector(const ColorTransform& transform, const MatrixProducts& products,
                                     const uint8_t* source, uint8_t* destination, size_t pixels)
{
    const uint8_t* srgb = Curves().srgb.data();
    const uint8_t* biased = Curves().srgbBiased.data();
    const __m256i zero = _mm256_setzero_si256();
    const __m256i three = _mm256_set1_epi32(3);
    // Pure white, the most common near-white pixel of a page, once.
    uint8_t white[3] = {255, 255, 255};
    if (kKeepsWhite) TransformPixel(transform, srgb, white, white);
    uint8_t whites[24];
    for (int k = 0; k < 8; ++k) std::memcpy(whites + k * 3, white, 3);
    size_t done = 0;
    for (; pixels - done >= 8; done += 8) {
        const uint8_t* in = source + done * 3;
        uint8_t* out = destination + done * 3;
        if (kKeepsWhite) {
            // Eight pure white pixels, as on most of a page.
            uint64_t words[3];
            std::memcpy(words, in, sizeof words);
            if ((words[0] & words[1] & words[2]) == ~uint64_t{0}) {
                std::memcpy(out, whites, sizeof whites);
                continue;
            }
        }
        // Pixel k's blue, green and red indices into srgbBiased (and an unused value) at index[k].
        alignas(32) uint32_t index[8][4];
        __m256i nearWhite = zero;
        for (int k = 0; k < 8; k += 2) {
            __m128i sum[2];
            for (int h = 0; h < 2; ++h) {
                const uint8_t* pixel = in + (k + h) * 3;
                const __m128i red = _mm_load_si128(reinterpret_cast<const __m128i*>(products.entry[0][pixel[2]]));
                const __m128i green = _mm_load_si128(reinterpret_cast<const __m128i*>(products.entry[1][pixel[1]]));
                const __m128i blue = _mm_load_si128(reinterpret_cast<const __m128i*>(products.entry[2][pixel[0]]));
                sum[h] = _mm_add_epi32(_mm_add_epi32(red, green), blue);
            }
            const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(sum[0]), sum[1], 1);
            if (kKeepsWhite) nearWhite = _mm256_or_si256(nearWhite, _mm256_cmpeq_epi32(both, three));
            _mm256_store_si256(reinterpret_cast<__m256i*>(index[k]), _mm256_srli_epi32(both, 18));
        }
        // The fourth value of each pixel counts its near-white channels; the other three are sums that may
        // happen to be 3, so only lanes 3 and 7 say anything.
        const bool anyWhite = kKeepsWhite && (_mm256_movemask_ps(_mm256_castsi256_ps(nearWhite)) & 0x88) != 0;
        // Near-white pixels take the corners; the source may be the destination, so keep it first.
        uint8_t kept[24];
        if (anyWhite) std::memcpy(kept, in, sizeof kept);
        for (int k = 0; k < 8; ++k) {
            out[3 * k] = biased[index[k][0]];
            out[3 * k + 1] = biased[index[k][1]];
            out[3 * k + 2] = biased[index[k][2]];
        }
        if (!anyWhite) continue;
        for (int k = 0; k < 8; ++k) {
            const uint8_t* pixel = kept + k * 3;
            if (products.entry[0][pixel[2]][3] + products.entry[1][pixel[1]][3] + products.entry[2][pixel[0]][3] != 3)
                continue;
            if (pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 255) std::memcpy(out + k * 3, white, 3);
            else TransformPixel(transform, srgb, pixel, out + k * 3);
        }
    }
    return done;
}

#undef QV_AVX2

// GCC 12 warns of the undefined register its AVX-512 intrinsics start from, wherever they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#define QV_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512bitalg,avx512vnni,bmi2")))

// The widest loops take 64 pixels (192 bytes) at a time as three planes of 64 bytes: byte 0 (blue), 1 (green) and
// 2 (red) of each pixel. Table lookups of bytes are byte permutes of tables held in registers.
struct PlaneOrder {
    // Plane c, lane i: byte 3i + c modulo 128, within the first two registers below 128 and within the third (as
    // its low six bits) from 128 on.
    alignas(64) uint8_t gather[3][64];
    uint64_t gatherFromThird[3];  // lanes whose byte lies at 128 or beyond
    // Output register o, byte t: its lane in planes 0 and 1 (64 up for plane 1), or in plane 2 as the low six bits.
    alignas(64) uint8_t scatter[3][64];
    uint64_t scatterFromThird[3];  // bytes that come from plane 2
    // Two registers of 16-bit values (as packed from 32-bit sums in the order the unpacking gave) back to bytes
    // in pixel order: the high byte of each value, or the low one.
    alignas(64) uint8_t runOrder[64];
    alignas(64) uint8_t entryOrder[64];
    // The matrix loop's input: red and green of pixels 0-31 side by side (byte 2k red, 2k + 1 green of pixel k)
    // from the first two registers, those of pixels 32-63 from the last two, and the blue bytes, byte j holding
    // pixel 32 (j >> 3 & 1) + 8 (j >> 4) + 4 (j >> 2 & 1) + (j & 3) (the order in which the unpacking to 16 and
    // 32 bits gives each pixel's blue the lane of its red and green).
    alignas(64) uint8_t redGreenGather[2][64];
    alignas(64) uint8_t blueGather[64];
    uint64_t blueFromThird;
    // Row values (two registers of 16-bit values) to bytes: red and green of pixel i side by side at 2i and
    // 2i + 1, from a red and a green register, or pixels in order from a blue register and the next; the high
    // byte of each value (run) or the low one (entry).
    alignas(64) uint8_t pairRun[64], pairEntry[64], plainRun[64], plainEntry[64];
    // Output register o, byte t, from red-green pairs of pixels 0-31 and of 32-63 and blue bytes: register 0 from
    // pairs 0-31 and blue (64 up), 2 from pairs 32-63 and blue, 1 from both pairs (64 up for 32-63) and, where
    // pairScatterFromBlue says so, blue as the low six bits.
    alignas(64) uint8_t pairScatter[3][64];
    uint64_t pairScatterFromBlue;
};

const PlaneOrder& Planes()
{
    static const PlaneOrder order = [] {
        PlaneOrder o{};
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 64; ++i) {
                const int at = 3 * i + c;
                o.gather[c][i] = static_cast<uint8_t>(at & 127);
                if (at >= 128) o.gatherFromThird[c] |= uint64_t{1} << i;
                const int j = 64 * c + i, plane = j % 3, lane = j / 3;
                o.scatter[c][i] = static_cast<uint8_t>(plane == 1 ? 64 + lane : lane);
                if (plane == 2) o.scatterFromThird[c] |= uint64_t{1} << i;
            }
        // As a byte packing would: per 128-bit quarter, eight values of the first register, then eight of the
        // second.
        for (int j = 0; j < 64; ++j) {
            const int quarter = j / 16, k = j % 16;
            const int word = quarter * 8 + k % 8 + (k < 8 ? 0 : 32);
            o.entryOrder[j] = static_cast<uint8_t>(2 * word);
            o.runOrder[j] = static_cast<uint8_t>(2 * word + 1);
        }
        for (int half = 0; half < 2; ++half)
            for (int k = 0; k < 32; ++k)
                for (int c = 0; c < 2; ++c) {
                    // Red is byte 2 of a pixel, green byte 1; the second half reads from the second register on.
                    const int at = 3 * (32 * half + k) + (c == 0 ? 2 : 1) - 64 * half;
                    o.redGreenGather[half][2 * k + c] = static_cast<uint8_t>(at);
                }
        for (int j = 0; j < 64; ++j) {
            const int pixel = 32 * (j >> 3 & 1) + 8 * (j >> 4) + 4 * (j >> 2 & 1) + (j & 3);
            o.blueGather[j] = static_cast<uint8_t>(3 * pixel & 127);
            if (3 * pixel >= 128) o.blueFromThird |= uint64_t{1} << j;
        }
        for (int i = 0; i < 32; ++i) {
            o.pairEntry[2 * i] = static_cast<uint8_t>(2 * i);
            o.pairEntry[2 * i + 1] = static_cast<uint8_t>(64 + 2 * i);
            o.pairRun[2 * i] = static_cast<uint8_t>(2 * i + 1);
            o.pairRun[2 * i + 1] = static_cast<uint8_t>(64 + 2 * i + 1);
        }
        for (int i = 0; i < 64; ++i) {
            o.plainEntry[i] = static_cast<uint8_t>(2 * i);
            o.plainRun[i] = static_cast<uint8_t>(2 * i + 1);
        }
        for (int r = 0; r < 3; ++r)
            for (int t = 0; t < 64; ++t) {
                const int j = 64 * r + t, pixel = j / 3, c = j % 3;
                int index;
                if (c == 0) {
                    index = r == 1 ? pixel : 64 + pixel;
                    if (r == 1) o.pairScatterFromBlue |= uint64_t{1} << t;
                } else {
                    // Byte 2 of a pixel is red (even in a pair), byte 1 green.
                    index = 2 * (pixel % 32) + (c == 1 ? 1 : 0) + (r == 1 && pixel >= 32 ? 64 : 0);
                }
                o.pairScatter[r][t] = static_cast<uint8_t>(index);
            }
        return o;
    }();
    return order;
}

QV_AVX512 inline __m512i Load64(const void* p) { return _mm512_load_si512(p); }

// A mask the compiler cannot see through: with a known mask it turns a merging permute into a second permute and
// a blend of constant indices, three permutes where two do.
QV_AVX512 inline __mmask64 Opaque(__mmask64 mask)
{
    __asm__("" : "+k"(mask));
    return mask;
}

QV_AVX512 inline void GatherPlanes(const uint8_t* p, __m512i planes[3], const uint8_t (*gather)[64],
                                   const uint64_t* fromThird)
{
    const __m512i a0 = _mm512_loadu_si512(p), a1 = _mm512_loadu_si512(p + 64), a2 = _mm512_loadu_si512(p + 128);
    // Two permutes a plane: the third register's bytes go straight into the lanes they belong to.
    for (int c = 0; c < 3; ++c) {
        const __m512i index = Load64(gather[c]);
        planes[c] =
            _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(a0, index, a1), Opaque(fromThird[c]), index, a2);
    }
}

QV_AVX512 inline void LoadPlanes(const uint8_t* p, __m512i planes[3])
{
    GatherPlanes(p, planes, Planes().gather, Planes().gatherFromThird);
}

// Red-green pairs of pixels 0-31 and 32-63 and the blue bytes as 192 bytes of pixels: four permutes.
QV_AVX512 inline void StorePairs(uint8_t* p, __m512i pairs0, __m512i pairs1, __m512i blue)
{
    const PlaneOrder& o = Planes();
    _mm512_storeu_si512(p, _mm512_permutex2var_epi8(pairs0, Load64(o.pairScatter[0]), blue));
    const __m512i index = Load64(o.pairScatter[1]);
    _mm512_storeu_si512(p + 64, _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(pairs0, index, pairs1),
                                                             Opaque(o.pairScatterFromBlue), index, blue));
    _mm512_storeu_si512(p + 128, _mm512_permutex2var_epi8(pairs1, Load64(o.pairScatter[2]), blue));
}

// The pixels (bit k for pixel k) whose red, green and blue bytes all have their bits set in masks of the matrix
// loop's red-green registers (pixels 0-31 and 32-63) and blue register (in the order of PlaneOrder::blueGather:
// pixels 0-31 where bit 3 of the byte is clear).
QV_AVX512 inline uint64_t PixelsOf(uint64_t redGreen0, uint64_t redGreen1, uint64_t blue)
{
    constexpr uint64_t kEven = 0x5555555555555555u, kFirstBlue = 0x00FF00FF00FF00FFu;
    const uint64_t first = _pext_u64(redGreen0 & redGreen0 >> 1, kEven) & _pext_u64(blue, kFirstBlue);
    const uint64_t second = _pext_u64(redGreen1 & redGreen1 >> 1, kEven) & _pext_u64(blue, ~kFirstBlue);
    return first | second << 32;
}

// A mask of 32 pixels as one of their red-green pairs.
QV_AVX512 inline uint64_t ForPairs(uint64_t pixels)
{
    return _pdep_u64(pixels & 0xFFFFFFFFu, 0x5555555555555555u) * 3;
}

QV_AVX512 inline void StorePlanes(uint8_t* p, const __m512i planes[3])
{
    const PlaneOrder& o = Planes();
    for (int r = 0; r < 3; ++r) {
        const __m512i index = Load64(o.scatter[r]);
        _mm512_storeu_si512(p + 64 * r,
                            _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(planes[0], index, planes[1]),
                                                         Opaque(o.scatterFromThird[r]), index, planes[2]));
    }
}

// A table of 256 bytes in four registers, looked up by every byte of index.
QV_AVX512 inline __m512i Lookup256(const __m512i table[4], __m512i index)
{
    const __m512i low = _mm512_permutex2var_epi8(table[0], index, table[1]);
    const __m512i high = _mm512_permutex2var_epi8(table[2], index, table[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
}

QV_AVX512 inline void LoadTable256(const uint8_t* bytes, __m512i table[4])
{
    for (int i = 0; i < 4; ++i) table[i] = _mm512_loadu_si512(bytes + 64 * i);
}

// Bytes of a plane widened to 32 bits, as four registers in the order the packing instructions undo: lanes 0-3,
// 4-7, 8-11 and 12-15 of each 128-bit quarter. `high` gives the bytes above (bits 8-15), or zero.
QV_AVX512 inline void Widen(__m512i low, __m512i high, __m512i out[4])
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i words[2] = {_mm512_unpacklo_epi8(low, high), _mm512_unpackhi_epi8(low, high)};
    for (int h = 0; h < 2; ++h) {
        out[2 * h] = _mm512_unpacklo_epi16(words[h], zero);
        out[2 * h + 1] = _mm512_unpackhi_epi16(words[h], zero);
    }
}

// Four registers of 32-bit values back to one plane of bytes, each limited to 0..255 (signed saturation first).
QV_AVX512 inline __m512i NarrowSigned(const __m512i in[4])
{
    return _mm512_packus_epi16(_mm512_packs_epi32(in[0], in[1]), _mm512_packs_epi32(in[2], in[3]));
}

QV_AVX512 size_t AdjustWidest(const AdjustmentCoefficients& a, const uint8_t* source, uint8_t* destination,
                              size_t pixels)
{
    // The arithmetic of AdjustVector on 16 pixels per register.
    __m512i redGreen[3], blue[3];
    for (int row = 0; row < 3; ++row) {
        const uint32_t low = static_cast<uint16_t>(a.c[row * 3]), high = static_cast<uint16_t>(a.c[row * 3 + 1]);
        redGreen[row] = _mm512_set1_epi32(static_cast<int32_t>(low | high << 16));
        blue[row] = _mm512_set1_epi32(static_cast<uint16_t>(a.c[row * 3 + 2]));
    }
    const __m512i offset = _mm512_set1_epi32(static_cast<int32_t>(a.offset));
    const __m512i zero = _mm512_setzero_si512();
    size_t done = 0;
    for (; pixels - done >= 64; done += 64) {
        __m512i planes[3];
        LoadPlanes(source + done * 3, planes);
        // Red in the low and green in the high 16 bits of each 32-bit value; blue alone.
        __m512i red[4], green[4], b[4], rg[4];
        Widen(planes[2], zero, red);
        Widen(planes[1], zero, green);
        Widen(planes[0], zero, b);
        for (int q = 0; q < 4; ++q) rg[q] = _mm512_or_si512(red[q], _mm512_slli_epi32(green[q], 16));
        __m512i out[3];
        for (int row = 0; row < 3; ++row) {
            __m512i values[4];
            for (int q = 0; q < 4; ++q) {
                const __m512i sum =
                    _mm512_add_epi32(_mm512_madd_epi16(rg[q], redGreen[row]), _mm512_madd_epi16(b[q], blue[row]));
                const __m512i scaled = _mm512_srai_epi32(_mm512_add_epi32(sum, _mm512_srai_epi32(sum, 8)), 14);
                values[q] = _mm512_add_epi32(scaled, offset);
            }
            out[row] = NarrowSigned(values);
        }
        const __m512i outPlanes[3] = {out[2], out[1], out[0]};
        StorePlanes(destination + done * 3, outPlanes);
    }
    return done;
}

// The sRGB table as runs of 16 in registers (see FixedCurves).
struct SrgbRegisters {
    __m512i runOffset[4], runBase[4], windows[4];
};

// The sRGB bytes of 64 indices given as runs and bytes whose bits 4-7 are the entries.
QV_AVX512 inline __m512i SrgbLookup(__m512i run, __m512i entryBits, const SrgbRegisters& t)
{
    // Each byte's bits 4-7 to bits 0-3.
    const __m512i entry = _mm512_and_si512(_mm512_srli_epi16(entryBits, 4), _mm512_set1_epi8(15));
    const __m512i at = _mm512_add_epi8(Lookup256(t.runOffset, run), entry);
    return _mm512_add_epi8(Lookup256(t.windows, at), Lookup256(t.runBase, run));
}

// What the widest matrix loop holds for a call: the matrix as multiply-add operands, the curves as byte tables,
// the sRGB table and the result of pure white.
struct WidestMatrix {
    __m512i redGreen[3], blueAndStart[3];
    // Each curve as two tables of 256 bytes: the low byte of each entry, and the high byte with its top bit
    // flipped (which takes 32768 off the 16-bit value).
    alignas(64) uint8_t curveBytes[3][2][256];
    bool greenOwnCurve, keepsWhite;
    SrgbRegisters tables;
    uint8_t white[3];
    __m512i whitePairs, whiteBlue;
};

// Blocks of 64 pixels that the widest matrix loop takes together.
constexpr int kWidestGroup = 2;

// kBlocks blocks of 64 pixels, each stage for all of them before the next, so that their dependency chains
// overlap.
template <int kBlocks>
QV_AVX512 inline void TransformWidestBlocks(const ColorTransform& transform, const WidestMatrix& m, const uint8_t* in,
                                            uint8_t* out)
{
    const PlaneOrder& order = Planes();
    const __mmask64 greenBytes = 0xAAAAAAAAAAAAAAAAu;
    // Above 0xEFFF exactly when the high byte is 0xF0 or more, 0x70 or more (signed) once flipped.
    const __m512i nearWhite = _mm512_set1_epi8(0x70);
    __m512i a[kBlocks][3];
    for (int b = 0; b < kBlocks; ++b)
        for (int r = 0; r < 3; ++r) a[b][r] = _mm512_loadu_si512(in + 192 * b + 64 * r);
    __m512i pairBytes[kBlocks][2], blueBytes[kBlocks];
    for (int b = 0; b < kBlocks; ++b) {
        pairBytes[b][0] = _mm512_permutex2var_epi8(a[b][0], Load64(order.redGreenGather[0]), a[b][1]);
        pairBytes[b][1] = _mm512_permutex2var_epi8(a[b][1], Load64(order.redGreenGather[1]), a[b][2]);
        const __m512i blueIndex = Load64(order.blueGather);
        blueBytes[b] = _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(a[b][0], blueIndex, a[b][1]),
                                                    Opaque(order.blueFromThird), blueIndex, a[b][2]);
    }
    // Curve values less 32768 as 16-bit values: red-green pairs of pixels 0-31 and 32-63 and the blue, low
    // bytes and high bytes.
    __m512i pairLow[kBlocks][2], pairHigh[kBlocks][2], blueLow[kBlocks], blueHigh[kBlocks];
    for (int part = 0; part < 2; ++part) {
        __m512i table[4];
        LoadTable256(m.curveBytes[0][part], table);
        for (int b = 0; b < kBlocks; ++b)
            for (int h = 0; h < 2; ++h) (part == 0 ? pairLow : pairHigh)[b][h] = Lookup256(table, pairBytes[b][h]);
        if (m.greenOwnCurve) {
            LoadTable256(m.curveBytes[1][part], table);
            for (int b = 0; b < kBlocks; ++b)
                for (int h = 0; h < 2; ++h) {
                    __m512i& bytes = (part == 0 ? pairLow : pairHigh)[b][h];
                    bytes = _mm512_mask_blend_epi8(greenBytes, bytes, Lookup256(table, pairBytes[b][h]));
                }
        }
        LoadTable256(m.curveBytes[2][part], table);
        for (int b = 0; b < kBlocks; ++b) (part == 0 ? blueLow : blueHigh)[b] = Lookup256(table, blueBytes[b]);
    }
    uint64_t nearWhites[kBlocks] = {};
    if (m.keepsWhite)
        for (int b = 0; b < kBlocks; ++b)
            nearWhites[b] = PixelsOf(_mm512_cmpge_epi8_mask(pairHigh[b][0], nearWhite),
                                     _mm512_cmpge_epi8_mask(pairHigh[b][1], nearWhite),
                                     _mm512_cmpge_epi8_mask(blueHigh[b], nearWhite));
    // Lane i = 4q + t of rg[h][k] holds red and green of pixel 32 h + 8 q + 4 k + t, the same lane of
    // blue[h][k] its blue and -32768, which the row's last coefficient pair (blue and minus the sum of the row's
    // coefficients) turns into what the 32768 taken off each curve value took from the sum.
    __m512i rg[kBlocks][2][2], blue[kBlocks][2][2];
    const __m512i lowest = _mm512_set1_epi16(-32768);
    for (int b = 0; b < kBlocks; ++b) {
        for (int h = 0; h < 2; ++h) {
            rg[b][h][0] = _mm512_unpacklo_epi8(pairLow[b][h], pairHigh[b][h]);
            rg[b][h][1] = _mm512_unpackhi_epi8(pairLow[b][h], pairHigh[b][h]);
        }
        const __m512i blueWords[2] = {_mm512_unpacklo_epi8(blueLow[b], blueHigh[b]),
                                      _mm512_unpackhi_epi8(blueLow[b], blueHigh[b])};
        for (int h = 0; h < 2; ++h) {
            blue[b][h][0] = _mm512_unpacklo_epi16(blueWords[h], lowest);
            blue[b][h][1] = _mm512_unpackhi_epi16(blueWords[h], lowest);
        }
    }
    __m512i firstOf[kBlocks][3], secondOf[kBlocks][3];
    for (int row = 0; row < 3; ++row)
        for (int b = 0; b < kBlocks; ++b) {
            // The sum shifted by 14, not 18: limited to 0..65535 by the packing, its bits 4-15 are the table
            // index limited to 0..4095, bits 8-15 the run and bits 4-7 the entry within the run.
            __m512i sum[2][2];
            for (int h = 0; h < 2; ++h)
                for (int k = 0; k < 2; ++k)
                    sum[h][k] = _mm512_srai_epi32(_mm512_dpwssd_epi32(_mm512_madd_epi16(rg[b][h][k], m.redGreen[row]),
                                                                      blue[b][h][k], m.blueAndStart[row]),
                                                  14);
            // Pixels 0-31 and 32-63 in order.
            firstOf[b][row] = _mm512_packus_epi32(sum[0][0], sum[0][1]);
            secondOf[b][row] = _mm512_packus_epi32(sum[1][0], sum[1][1]);
        }
    // The high bytes are the runs, bits 4-7 of the low bytes the entries. Red and green come as pairs, blue
    // alone.
    __m512i pairs0[kBlocks], pairs1[kBlocks], outBlue[kBlocks];
    for (int b = 0; b < kBlocks; ++b)
        pairs0[b] = SrgbLookup(_mm512_permutex2var_epi8(firstOf[b][0], Load64(order.pairRun), firstOf[b][1]),
                               _mm512_permutex2var_epi8(firstOf[b][0], Load64(order.pairEntry), firstOf[b][1]),
                               m.tables);
    for (int b = 0; b < kBlocks; ++b)
        pairs1[b] = SrgbLookup(_mm512_permutex2var_epi8(secondOf[b][0], Load64(order.pairRun), secondOf[b][1]),
                               _mm512_permutex2var_epi8(secondOf[b][0], Load64(order.pairEntry), secondOf[b][1]),
                               m.tables);
    for (int b = 0; b < kBlocks; ++b)
        outBlue[b] = SrgbLookup(_mm512_permutex2var_epi8(firstOf[b][2], Load64(order.plainRun), secondOf[b][2]),
                                _mm512_permutex2var_epi8(firstOf[b][2], Load64(order.plainEntry), secondOf[b][2]),
                                m.tables);
    for (int b = 0; b < kBlocks; ++b) {
        uint8_t* to = out + 192 * b;
        if (nearWhites[b] == 0) {
            StorePairs(to, pairs0[b], pairs1[b], outBlue[b]);
            continue;
        }
        // Near-white pixels: pure white (the most common on a page) from its result taken once, the others by
        // the corners. The source may be the destination, so keep it first.
        uint8_t kept[192];
        std::memcpy(kept, in + 192 * b, sizeof kept);
        uint64_t pure = 0;
        for (int k = 0; k < 64; ++k)
            if ((nearWhites[b] >> k & 1) && kept[3 * k] == 255 && kept[3 * k + 1] == 255 && kept[3 * k + 2] == 255)
                pure |= uint64_t{1} << k;
        const uint64_t others = nearWhites[b] & ~pure;
        StorePairs(to, _mm512_mask_blend_epi8(ForPairs(pure), pairs0[b], m.whitePairs),
                   _mm512_mask_blend_epi8(ForPairs(pure >> 32), pairs1[b], m.whitePairs),
                   _mm512_mask_blend_epi8(pure, outBlue[b], m.whiteBlue));
        for (int k = 0; k < 64; ++k)
            if (others >> k & 1) TransformPixel(transform, Curves().srgb.data(), kept + k * 3, to + k * 3);
    }
}

QV_AVX512 size_t TransformMatrixWidest(const ColorTransform& transform, const uint8_t* source, uint8_t* destination,
                                       size_t pixels)
{
    const FixedCurves& fixed = Curves();
    if (!fixed.srgbWindowsFit || pixels < 64) return 0;
    // The products are taken by 16-bit multiply-adds of the curve values less 32768 (signed 16-bit), and -32768
    // times minus the sum of the row's coefficients puts back what that took off: in 32-bit arithmetic that
    // wraps, the result equals the plain loop's sum, which MatrixFitsVectorLoop keeps within 32 bits.
    int32_t coefficient[9];
    for (int i = 0; i < 9; ++i) {
        coefficient[i] = transform.matrix[i] >> 2;
        if (coefficient[i] < INT16_MIN || coefficient[i] > INT16_MAX) return 0;
    }
    WidestMatrix m;
    // Red and green of a pixel share a 32-bit value (red in the low half), blue shares one with -32768.
    for (int row = 0; row < 3; ++row) {
        const int32_t* c = coefficient + row * 3;
        const int32_t restore = -(c[0] + c[1] + c[2]);
        if (restore < INT16_MIN || restore > INT16_MAX) return 0;
        const uint32_t low = static_cast<uint16_t>(c[0]), high = static_cast<uint16_t>(c[1]);
        m.redGreen[row] = _mm512_set1_epi32(static_cast<int32_t>(low | high << 16));
        m.blueAndStart[row] = _mm512_set1_epi32(static_cast<int32_t>(
            static_cast<uint16_t>(c[2]) | static_cast<uint32_t>(static_cast<uint16_t>(restore)) << 16));
    }
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 256; ++i) {
            m.curveBytes[ch][0][i] = static_cast<uint8_t>(transform.curves[ch][i]);
            m.curveBytes[ch][1][i] = static_cast<uint8_t>(transform.curves[ch][i] >> 8 ^ 0x80);
        }
    // Red and green are looked up together, green separately only where its curve differs.
    m.greenOwnCurve = std::memcmp(transform.curves[0], transform.curves[1], sizeof transform.curves[0]) != 0;
    m.keepsWhite = transform.whitePreservation != 0;
    LoadTable256(fixed.srgbRunOffset.data(), m.tables.runOffset);
    LoadTable256(fixed.srgbRunBase.data(), m.tables.runBase);
    LoadTable256(fixed.srgbWindows.data(), m.tables.windows);
    std::memset(m.white, 255, sizeof m.white);
    TransformPixel(transform, fixed.srgb.data(), m.white, m.white);
    m.whitePairs = _mm512_set1_epi16(static_cast<int16_t>(m.white[2] | m.white[1] << 8));
    m.whiteBlue = _mm512_set1_epi8(static_cast<char>(m.white[0]));
    const __m512i allOnes = _mm512_set1_epi8(-1);
    // 64 pure white pixels, as on most of a page, before any lookup.
    alignas(64) uint8_t whites[192];
    for (int k = 0; k < 64; ++k) std::memcpy(whites + k * 3, m.white, 3);
    const auto pureWhite = [&](const uint8_t* in) QV_AVX512 {
        const __m512i all = _mm512_and_si512(_mm512_and_si512(_mm512_loadu_si512(in), _mm512_loadu_si512(in + 64)),
                                             _mm512_loadu_si512(in + 128));
        return m.keepsWhite && _mm512_cmpneq_epi8_mask(all, allOnes) == 0;
    };
    const auto storeWhites = [&](uint8_t* out) QV_AVX512 {
        for (int r = 0; r < 3; ++r) _mm512_storeu_si512(out + 64 * r, Load64(whites + 64 * r));
    };
    size_t done = 0;
    for (; pixels - done >= 64 * kWidestGroup; done += 64 * kWidestGroup) {
        const uint8_t* in = source + done * 3;
        uint8_t* out = destination + done * 3;
        bool white[kWidestGroup], anyWhite = false;
        for (int b = 0; b < kWidestGroup; ++b) {
            white[b] = pureWhite(in + 192 * b);
            anyWhite = anyWhite || white[b];
        }
        if (!anyWhite) {
            TransformWidestBlocks<kWidestGroup>(transform, m, in, out);
            continue;
        }
        for (int b = 0; b < kWidestGroup; ++b) {
            if (white[b]) storeWhites(out + 192 * b);
            else TransformWidestBlocks<1>(transform, m, in + 192 * b, out + 192 * b);
        }
    }
    for (; pixels - done >= 64; done += 64) {
        if (pureWhite(source + done * 3)) storeWhites(destination + done * 3);
        else TransformWidestBlocks<1>(transform, m, source + done * 3, destination + done * 3);
    }
    return done;
}

#undef QV_AVX512

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif

}  // namespace

const uint16_t* GammaCurve(int gammaCode)
{
    for (size_t g = 0; g < 5; ++g)
        if (kGammaCodes[g] == gammaCode) return Curves().gamma[g].data();
    return nullptr;
}

const uint8_t* SrgbOutputTable() { return Curves().srgb.data(); }

const double kXyzToLinearSrgb[9] = {3.241, -1.5374, -0.4986, -0.9692, 1.876, 0.0416, 0.0556, -0.204, 1.057};

void InvalidateTransform(ColorTransform* transform)
{
    transform->kind = kTransformInvalid;
    transform->whitePreservation = 0;
}

int BuildTemperatureTransform(ColorTransform* transform, int temperature, int gammaCode)
{
    if (!transform) return -1;
    InvalidateTransform(transform);
    const TemperatureMatrix* chosen = nullptr;
    for (const TemperatureMatrix& m : kTemperatureMatrices)
        if (m.temperature == temperature) chosen = &m;
    const uint16_t* curve = GammaCurve(gammaCode);
    if (!chosen || !curve) return -1;
    for (auto& c : transform->curves) std::memcpy(c, curve, sizeof c);
    double product[9];
    MultiplyMatrix3(kXyzToLinearSrgb, chosen->rgbToXyz, product);
    for (int i = 0; i < 9; ++i) transform->matrix[i] = ToFixed16(product[i]);
    if (chosen->preserveWhite) {
        for (int corner = 0; corner < 8; ++corner) {
            const int64_t at[3] = {corner & 4 ? 0xFFFF : 0xEFFF, corner & 2 ? 0xFFFF : 0xEFFF,
                                   corner & 1 ? 0xFFFF : 0xEFFF};
            for (int row = 0; row < 3; ++row) {
                int64_t sum = 0;
                for (int col = 0; col < 3; ++col) sum += int64_t{transform->matrix[row * 3 + col] >> 2} * at[col];
                transform->whiteCorners[corner * 3 + row] = corner == 7 ? 0xFFFF : static_cast<int32_t>(sum >> 14);
            }
        }
    }
    transform->whitePreservation = chosen->preserveWhite ? 1 : 0;
    transform->kind = kTransformMatrix;
    return 0;
}

bool BuildAdaptationMatrix(double out[9], double whiteX, double whiteY, double whiteZ)
{
    const double total = whiteX + whiteY + whiteZ;
    if (!(total != 0.0) || !std::isfinite(total)) return false;
    double q[9];
    if (!InvertMatrix3(kAdaptationPrimaries, q)) return false;
    const double x = whiteX / total, y = whiteY / total;
    for (int i = 0; i < 3; ++i) {
        const double a = q[i * 3], b = q[i * 3 + 1], c = q[i * 3 + 2];
        const double denominator = (a - c) * x + (b - c) * y + c;
        if (denominator == 0.0) return false;
        const double scale = ((b - c) * kD65y + (a - c) * kD65x + c) / denominator * y / kD65y;
        for (int j = 0; j < 3; ++j) q[i * 3 + j] *= scale;
    }
    double pq[9], result[9];
    MultiplyMatrix3(kAdaptationPrimaries, q, pq);
    MultiplyMatrix3(kXyzToLinearSrgb, pq, result);
    for (double v : result)
        if (!std::isfinite(v)) return false;
    std::memcpy(out, result, sizeof result);
    return true;
}

int BuildAdjustmentMatrix(AdjustmentMatrix* matrix, int16_t brightness, int16_t saturation, int16_t contrast)
{
    if (!matrix) return -1;
    const int b = std::clamp<int>(brightness, -100, 100);
    const int sat = std::clamp<int>(saturation, -100, 100);
    const int con = std::clamp<int>(contrast, -100, 100);
    const double k = 1.0 + 0.003 * con;
    const double s = 1.0 + (sat < 0 ? 0.005 : 0.01) * sat;
    const double offset = 0.5 * b + (1.0 - k) * 255.0;
    const double rows[9] = {0.7 * s + 0.3 * k, 0.59 * (k - s),      0.11 * (k - s),
                            0.3 * (k - s),     0.41 * s + 0.59 * k, 0.11 * (k - s),
                            0.3 * (k - s),     0.59 * (k - s),      0.89 * s + 0.11 * k};
    for (int i = 0; i < 9; ++i) matrix->coefficients[i] = ToFixed16(rows[i]);
    for (int32_t& o : matrix->offsets) o = ToFixed16(offset);
    return 0;
}

int BuildGrayAdjustment(GrayAdjustment* record, int16_t brightness, int16_t contrast)
{
    if (!record) return -1;
    const double k = 1.0 + 0.003 * std::clamp<int>(contrast, -100, 100);
    record->contrast = ToFixed16(k);
    record->offset = ToFixed16(0.5 * std::clamp<int>(brightness, -100, 100) + (1.0 - k) * 255.0);
    return 0;
}

uint8_t ApplyGrayAdjustment(const GrayAdjustment& record, uint8_t gray)
{
    return ClampByte((record.offset >> 16) + ((int64_t{gray} * 257 * (record.contrast >> 2)) >> 22));
}

namespace {

// The loop asked for, or the widest below it that the processor runs (Table where it has no vector loop).
PixelLoop UsableLoop(PixelLoop asked)
{
    if (asked == PixelLoop::Plain || asked == PixelLoop::Table) return asked;
    const PixelLoop widest = WidestPixelLoop();
    if (widest == PixelLoop::Table) return PixelLoop::Table;
    return asked == PixelLoop::Widest ? widest : PixelLoop::Avx2;
}

}  // namespace

void ApplyTransform(const ColorTransform* transform, const uint8_t* source, uint8_t* destination, size_t pixels,
                    PixelLoop loop)
{
    if (!source || !destination) return;
    const bool usable = transform && (transform->kind == kTransformMatrix ||
                                      (transform->kind == kTransformTable && transform->table));
    if (!usable) {
        CopyPixels(source, destination, pixels);
        return;
    }
    const PixelLoop use = UsableLoop(loop);
    if (use != PixelLoop::Plain && transform->kind == kTransformMatrix && MatrixFitsVectorLoop(*transform)) {
        size_t done = 0;
#ifdef QV_COLOR_VECTOR_LOOPS
        if (use == PixelLoop::Widest) done = TransformMatrixWidest(*transform, source, destination, pixels);
#endif
        if (pixels - done >= kMatrixProductsMinimum) {
            MatrixProducts products;
            BuildMatrixProducts(*transform, &products);
#ifdef QV_COLOR_VECTOR_LOOPS
            if (use != PixelLoop::Table)
                done += transform->whitePreservation
                            ? TransformMatrixVector<true>(*transform, products, source + done * 3,
                                                          destination + done * 3, pixels - done)
                            : TransformMatrixVector<false>(*transform, products, source + done * 3,
                                                           destination + done * 3, pixels - done);
#endif
            TransformMatrixProducts(*transform, products, SrgbOutputTable(), source + done * 3,
                                    destination + done * 3, pixels - done);
            return;
        }
        source += done * 3;
        destination += done * 3;
        pixels -= done;
    }
    const uint8_t* srgb = SrgbOutputTable();
    for (size_t p = 0; p < pixels; ++p, source += 3, destination += 3)
        TransformPixel(*transform, srgb, source, destination);
}

void ApplyAdjustmentMatrix(const AdjustmentMatrix* matrix, const uint8_t* source, uint8_t* destination, size_t pixels,
                           PixelLoop loop)
{
    if (!source || !destination) return;
    if (!matrix) {
        CopyPixels(source, destination, pixels);
        return;
    }
    AdjustmentCoefficients a;
    for (int i = 0; i < 9; ++i) a.c[i] = matrix->coefficients[i] >> 2;
    a.offset = matrix->offsets[0] >> 16;
#ifdef QV_COLOR_VECTOR_LOOPS
    const PixelLoop use = UsableLoop(loop);
    if ((use == PixelLoop::Widest || use == PixelLoop::Avx2) && AdjustmentFitsVectorLoop(a)) {
        size_t done = use == PixelLoop::Widest ? AdjustWidest(a, source, destination, pixels) : 0;
        done += AdjustVector(a, source + done * 3, destination + done * 3, pixels - done);
        source += done * 3;
        destination += done * 3;
        pixels -= done;
    }
#else
    (void)loop;
#endif
    for (size_t p = 0; p < pixels; ++p, source += 3, destination += 3) AdjustPixel(a, source, destination);
}

PixelLoop WidestPixelLoop()
{
#ifdef QV_COLOR_VECTOR_LOOPS
    static const PixelLoop widest = [] {
        if (!__builtin_cpu_supports("avx2")) return PixelLoop::Table;
        const bool wide = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bitalg") &&
                          __builtin_cpu_supports("avx512vnni") && __builtin_cpu_supports("bmi2");
        return wide ? PixelLoop::Widest : PixelLoop::Avx2;
    }();
    return widest;
#else
    return PixelLoop::Table;
#endif
}

void ApplyDualColorTable(const DualColorRecord* record, const uint8_t* source, uint8_t* destination, size_t pixels)
{
    if (!source || !destination) return;
    if (!record || !record->table) {
        CopyPixels(source, destination, pixels);
        return;
    }
    for (size_t p = 0; p < pixels; ++p, source += 3, destination += 3) {
        int out[3];
        InterpolateTable(record->table, source[2] * 257u, source[1] * 257u, source[0] * 257u, out);
        destination[2] = ClampByte((out[0] + 8) >> 4);
        destination[1] = ClampByte((out[1] + 8) >> 4);
        destination[0] = ClampByte((out[2] + 8) >> 4);
    }
}

int BuildDualColorTable(DualColorRecord* record, const RenderPdev* pdev)
{
    if (!record) return -1;
    record->table = static_cast<uint16_t*>(AllocLocked(kColorTableBytes));
    if (!record->table) return -8;
    // RenderPdev::dualColor names the printing colour; 1 (red) and every unknown value use table kind 0.
    static constexpr struct {
        uint32_t dualColor;
        int32_t kind;
    } kKinds[] = {{2, 2}, {3, 1}, {4, 3}, {5, 4}, {6, 5}};
    record->kind = 0;
    record->mode = 0;
    if (pdev) {
        for (const auto& entry : kKinds)
            if (entry.dualColor == pdev->dualColor) record->kind = entry.kind;
        record->mode = pdev->dualColorMode == 1 ? 1 : 0;
    }
    SelectDualColorTable(record);
    return 0;
}

void SelectDualColorTable(DualColorRecord* record)
{
    if (!record || !record->table || record->kind < 0 || record->kind > 5 || record->mode < 0 || record->mode > 1)
        return;
    const uint8_t* stored = kDualColorTables + (6 * record->mode + record->kind) * kDualColorTableStride;
    for (size_t i = 0; i < kDualColorTableBytes; ++i) record->table[i] = static_cast<uint16_t>(stored[i] * 257);
}

void FreeDualColorTable(DualColorRecord* record)
{
    if (!record) return;
    FreeLocked(record->table);
    record->table = nullptr;
    record->kind = 0;
    record->mode = 0;
}

void ReleaseTransform(ColorTransform* transform)
{
    if (!transform) return;
    FreeLocked(transform->table);
    transform->table = nullptr;
    InvalidateTransform(transform);
}

bool InvertMatrix3(const double in[9], double out[9])
{
    const double c00 = in[4] * in[8] - in[5] * in[7];
    const double c01 = in[5] * in[6] - in[3] * in[8];
    const double c02 = in[3] * in[7] - in[4] * in[6];
    const double det = in[0] * c00 + in[1] * c01 + in[2] * c02;
    if (det == 0.0 || !std::isfinite(det)) return false;
    const double r[9] = {c00 / det, (in[2] * in[7] - in[1] * in[8]) / det, (in[1] * in[5] - in[2] * in[4]) / det,
                         c01 / det, (in[0] * in[8] - in[2] * in[6]) / det, (in[2] * in[3] - in[0] * in[5]) / det,
                         c02 / det, (in[1] * in[6] - in[0] * in[7]) / det, (in[0] * in[4] - in[1] * in[3]) / det};
    for (double v : r)
        if (!std::isfinite(v)) return false;
    std::memcpy(out, r, sizeof r);
    return true;
}

void MultiplyMatrix3(const double a[9], const double b[9], double out[9])
{
    double r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    std::memcpy(out, r, sizeof r);
}

// The handle of the movable block sits in front of the address handed out, so that FreeLocked needs only the
// address.
void* AllocLocked(size_t bytes)
{
    constexpr size_t kHeader = 16;
    if (bytes > SIZE_MAX - kHeader) return nullptr;
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes + kHeader);
    if (!handle) return nullptr;
    auto* base = static_cast<uint8_t*>(GlobalLock(handle));
    if (!base) {
        GlobalFree(handle);
        return nullptr;
    }
    std::memcpy(base, &handle, sizeof handle);
    return base + kHeader;
}

void FreeLocked(void* block)
{
    if (!block) return;
    uint8_t* base = static_cast<uint8_t*>(block) - 16;
    HGLOBAL handle;
    std::memcpy(&handle, base, sizeof handle);
    GlobalUnlock(handle);
    GlobalFree(handle);
}

}  // namespace Qvrend
