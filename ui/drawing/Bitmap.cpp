#include "ui/drawing/Bitmap.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#define QV_GREY_VECTOR_LOOP 1
#endif

#include "ui/drawing/DC.h"
#include "ui/drawing/GSToken.h"
#include "win/file.h"
#include "win/gdi.h"
#include "win/gdidraw.h"
#include "win/resource.h"

namespace Qvui {
namespace {

// 96 pixels per inch, for a file that gives no resolution.
constexpr int32_t kDefaultPixelsPerMetre = 3780;

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// A handle from CreateFileW, closed on every path.
struct ScopedFile {
    HANDLE h;
    ~ScopedFile()
    {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

bool ReadExactly(HANDLE file, uint8_t* into, DWORD count)
{
    DWORD got = 0;
    return ReadFile(file, into, count, &got, nullptr) && got == count;
}

// A new block of the size, zeroed or left as it comes; null when memory is short.
std::unique_ptr<uint8_t[]> NewBlock(size_t size, bool zeroed = true)
{
    if (!zeroed) return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]);
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]());
}

// The products 0.3 × c, 0.6 × c and 0.1 × c of every byte c, as the formula computes them in double.
struct GreyProducts {
    std::array<double, 256> red, green, blue;
    GreyProducts()
    {
        for (int c = 0; c < 256; ++c) {
            red[size_t(c)] = 0.3 * c;
            green[size_t(c)] = 0.6 * c;
            blue[size_t(c)] = 0.1 * c;
        }
    }
};

void GrayPixelsPlain(uint8_t* p, size_t count)
{
    static const GreyProducts products;
    for (size_t i = 0; i < count; ++i, p += 3) {
        const auto g = uint8_t(products.red[p[2]] + products.green[p[1]] + products.blue[p[0]]);
        p[0] = p[1] = p[2] = g;
    }
}

#ifdef QV_GREY_VECTOR_LOOP

#define QV_AVX2 __attribute__((target("avx2")))

// Four pixels' channel at offset `at` of each 128-bit half, widened to 32 bits; the second half's pixels start at
// byte 4 of it.
QV_AVX2 inline __m256i GreyChannel(__m256i pixels, int at)
{
    const char a = static_cast<char>(at), b = static_cast<char>(at + 4);
    return _mm256_shuffle_epi8(pixels, _mm256_setr_epi8(a, -1, -1, -1, a + 3, -1, -1, -1, a + 6, -1, -1, -1, a + 9,
                                                        -1, -1, -1, b, -1, -1, -1, b + 3, -1, -1, -1, b + 6, -1, -1,
                                                        -1, b + 9, -1, -1, -1));
}

// 0.3 × red + 0.6 × green + 0.1 × blue for four pixels in double, truncated: the products and the two sums are the
// operations of the one-pixel loop, each rounded as there (AVX2 alone has no fused multiply-add).
QV_AVX2 inline __m128i GreyOfFour(__m128i red, __m128i green, __m128i blue)
{
    const __m256d r = _mm256_mul_pd(_mm256_cvtepi32_pd(red), _mm256_set1_pd(0.3));
    const __m256d g = _mm256_mul_pd(_mm256_cvtepi32_pd(green), _mm256_set1_pd(0.6));
    const __m256d b = _mm256_mul_pd(_mm256_cvtepi32_pd(blue), _mm256_set1_pd(0.1));
    return _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_add_pd(r, g), b));
}

// Whole groups of eight pixels, reading and writing their 24 bytes only; answers the pixels done.
QV_AVX2 size_t GrayPixelsAvx2(uint8_t* p, size_t count)
{
    const __m128i firstSixteen = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
    const __m128i lastEight = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, -1, -1, -1, -1, -1, -1, -1, -1);
    size_t done = 0;
    for (; count - done >= 8; done += 8, p += 24) {
        // Bytes 0-15 (pixels 0-3 and more) in the low half, bytes 8-23 (pixels 4-7 from its byte 4) in the high.
        const __m256i in =
            _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)), 1);
        const __m256i red = GreyChannel(in, 2), green = GreyChannel(in, 1), blue = GreyChannel(in, 0);
        const __m128i low =
            GreyOfFour(_mm256_castsi256_si128(red), _mm256_castsi256_si128(green), _mm256_castsi256_si128(blue));
        const __m128i high = GreyOfFour(_mm256_extracti128_si256(red, 1), _mm256_extracti128_si256(green, 1),
                                        _mm256_extracti128_si256(blue, 1));
        // Values 0 to 255: the packing keeps them; each is then written three times.
        const __m128i grey = _mm_packus_epi16(_mm_packs_epi32(low, high), _mm_setzero_si128());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_shuffle_epi8(grey, firstSixteen));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm_shuffle_epi8(grey, lastEight));
    }
    return done;
}

#undef QV_AVX2

#endif

}  // namespace

void GrayPixels(uint8_t* pixels, size_t count, bool widest)
{
    if (!pixels) return;
#ifdef QV_GREY_VECTOR_LOOP
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (widest && avx2) {
        const size_t done = GrayPixelsAvx2(pixels, count);
        pixels += done * 3;
        count -= done;
    }
#else
    (void)widest;
#endif
    GrayPixelsPlain(pixels, count);
}

CBitmap::CBitmap(std::u16string_view path) : m_path(path) {}

CBitmap::~CBitmap()
{
    if (m_bitmap) DeleteObject(m_bitmap);
}

ImageRef CBitmap::Image() const
{
    if (!m_loaded || !m_dib) return {};
    return {reinterpret_cast<const BITMAPINFOHEADER*>(m_dib.get()), m_pixels};
}

bool CBitmap::ReadFileHeader()
{
    // Only a regular file: a folder or a device (a pipe would block the reader) is no picture.
    const DWORD attributes = GetFileAttributesW(m_path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        return false;
    ScopedFile file{CreateFileW(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.h, &size) || uint64_t(size.QuadPart) > kMaxBitmapFileBytes) return false;
    uint8_t fileHeader[14], info[40];
    if (!ReadExactly(file.h, fileHeader, sizeof fileHeader) || Le16(fileHeader) != 0x4D42) return false;
    if (!ReadExactly(file.h, info, sizeof info)) return false;
    const uint32_t headerSize = Le32(info);
    const int32_t width = int32_t(Le32(info + 4)), height = int32_t(Le32(info + 8));
    const uint16_t bitCount = Le16(info + 14);
    const int32_t perMetreX = int32_t(Le32(info + 24)), perMetreY = int32_t(Le32(info + 28));
    // The version 4 and 5 headers' colour-space fields follow; nothing here reads them.
    if (headerSize == 108 || headerSize == 124) {
        uint8_t rest[124 - 40];
        if (!ReadExactly(file.h, rest, headerSize - 40)) return false;
    }
    if (bitCount == 0) return false;
    // A top-down file gives a negative height; its rows are as many. Sizes are checked in 64 bits.
    const int64_t rows = std::llabs(int64_t(height));
    if (width < 1 || width > kMaxBitmapSide || rows < 1 || rows > kMaxBitmapSide) return false;
    if ((uint64_t(width) * 3 + 3) / 4 * 4 * uint64_t(rows) > kMaxImageBytes) return false;
    m_width = width;
    m_height = int32_t(rows);
    // No resolution, or one that is not a length, reads as 96 pixels per inch.
    m_resolutionX = perMetreX > 0 ? perMetreX : kDefaultPixelsPerMetre;
    m_resolutionY = perMetreY > 0 ? perMetreY : kDefaultPixelsPerMetre;
    return true;
}

bool CBitmap::Load()
{
    if (!ReadFileHeader()) return false;
    if (m_bitmap) DeleteObject(m_bitmap);
    m_bitmap = static_cast<HBITMAP>(
        LoadImageW(nullptr, m_path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    if (!m_bitmap) return false;
    CDC* dc = CGSToken::Instance().CurrentDC();
    // A picture that loads but cannot be converted is not drawn: it is reported as not loaded.
    if (!dc || !ConvertTo24Bits(dc->Hdc())) return false;
    m_loaded = 1;
    return true;
}

bool CBitmap::ConvertTo24Bits(HDC hdc)
{
    // The DIB's header, with room behind it for a colour table GetDIBits might write.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[256];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = m_width;
    info.header.biHeight = m_height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 24;
    info.header.biCompression = BI_RGB;
    auto* bmi = reinterpret_cast<BITMAPINFO*>(&info);
    if (!GetDIBits(hdc, m_bitmap, 0, UINT(m_height), nullptr, bmi, DIB_RGB_COLORS)) return false;
    const uint64_t rowBytes = uint64_t(Stride()) * uint64_t(m_height);
    if (info.header.biSizeImage == 0) info.header.biSizeImage = DWORD(rowBytes);
    // The rows GetDIBits writes are always Stride() × H bytes; a size it reports otherwise is not trusted.
    if (info.header.biSizeImage != rowBytes) return false;
    auto block = NewBlock(size_t(rowBytes) + kBitmapDibHead);
    if (!block) return false;
    std::memcpy(block.get(), &info.header, sizeof info.header);
    if (GetDIBits(hdc, m_bitmap, 0, UINT(m_height), block.get() + kBitmapDibHead, bmi, DIB_RGB_COLORS) != m_height)
        return false;
    // The second call may have written the table or changed the header; the DIB keeps the prepared one.
    m_dib = std::move(block);
    m_pixels = m_dib.get() + kBitmapDibHead;
    return true;
}

bool CBitmap::ApplyDensity(uint16_t density)
{
    if (!m_pixels) return false;
    const size_t stride = Stride(), used = size_t(m_width) * 3;
    if (density <= 100) {
        // (255 - c) × k is at most 25,500: it fits 16 bits, where × 41,944 >> 22 is exactly the division by 100.
        // In 16-bit lanes (a high-half multiply and a shift) the loop vectorises.
        const auto k = uint16_t(100u - density);
        for (int32_t y = 0; y < m_height; ++y) {
            uint8_t* row = m_pixels + size_t(y) * stride;
            for (size_t i = 0; i < used; ++i) {
                const auto x = uint16_t((255 - row[i]) * k);
                const auto high = uint16_t((uint32_t(x) * 41944u) >> 16);
                row[i] = uint8_t(row[i] + (high >> 6));
            }
        }
        return true;
    }
    // Above 100 the formula darkens, and its results wrap as bytes.
    std::array<uint8_t, 256> table;
    for (int c = 0; c < 256; ++c) table[size_t(c)] = uint8_t(c + (255 - c) * (100 - int(density)) / 100);
    for (int32_t y = 0; y < m_height; ++y) {
        uint8_t* row = m_pixels + size_t(y) * stride;
        for (size_t i = 0; i < used; ++i) row[i] = table[row[i]];
    }
    return true;
}

bool CBitmap::ToGray()
{
    if (!m_pixels) return false;
    const size_t stride = Stride();
    for (int32_t y = 0; y < m_height; ++y) GrayPixels(m_pixels + size_t(y) * stride, size_t(m_width));
    return true;
}

bool CBitmap::Resample(double factor)
{
    if (!m_pixels) return false;
    const double f = factor > 1 || !(factor > 0) ? 1.0 : factor;
    const auto width = int32_t(std::max(1.0, std::trunc(m_width * f + 0.5)));
    const auto height = int32_t(std::max(1.0, std::trunc(m_height * f + 0.5)));
    const size_t stride = (size_t(width) * 3 + 3) / 4 * 4, oldStride = Stride();
    // Every byte of the rows is written below: pixels, or zeros for the padding and what lies outside the picture.
    auto block = NewBlock(stride * size_t(height) + kBitmapDibHead, /*zeroed=*/false);
    if (!block) return false;
    std::memcpy(block.get(), m_dib.get(), kBitmapDibHead);
    // The source column of each new column, up to the first that falls outside the picture.
    std::vector<size_t> columns;
    try {
        columns.reserve(size_t(width));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int32_t j = 0; j < width; ++j) {
        const double source = std::trunc(j / f + 0.5);
        if (source >= m_width) break;
        columns.push_back(size_t(source) * 3);
    }
    uint8_t* pixels = block.get() + kBitmapDibHead;
    int32_t i = 0;
    for (; i < height; ++i) {
        const double source = std::trunc(i / f + 0.5);
        // The rows left over stay zero (black).
        if (source >= m_height) break;
        const uint8_t* from = m_pixels + size_t(source) * oldStride;
        uint8_t* to = pixels + size_t(i) * stride;
        // Four bytes a pixel, the fourth overwritten by the next one (its source column lies further on in the
        // same row); the last pixel three.
        const size_t n = columns.size();
        for (size_t k = 0; k + 1 < n; ++k, to += 3) std::memcpy(to, from + columns[k], 4);
        if (n) {
            std::memcpy(to, from + columns[n - 1], 3);
            to += 3;
        }
        std::memset(to, 0, size_t(pixels + size_t(i + 1) * stride - to));
    }
    std::memset(pixels + size_t(i) * stride, 0, size_t(height - i) * stride);
    m_width = width;
    m_height = height;
    m_dib = std::move(block);
    m_pixels = pixels;
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(m_dib.get());
    header->biWidth = width;
    header->biHeight = height;
    header->biSizeImage = DWORD(stride * size_t(height));
    return true;
}

}  // namespace Qvui
