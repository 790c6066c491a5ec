// CBitmap: the drawing layer's image object. It reads a BMP file (a bitmap watermark names one), keeps it as a
// 24-bit bottom-up DIB and offers the pixel work of a watermark: lightening, grey and a coarser resolution.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ui/drawing/DrawingTypes.h"
#include "ui/drawing/GDIObject.h"
#include "win/types.h"

namespace Qvui {

// The files a CBitmap reads: width and height 1 to kMaxBitmapSide, the 24-bit rows at most kMaxImageBytes, the file
// itself at most kMaxBitmapFileBytes (the 32-bit rows of the largest picture and its headers). Anything else is
// refused before memory is taken for it.
inline constexpr int32_t kMaxBitmapSide = 32768;
inline constexpr uint64_t kMaxBitmapFileBytes = uint64_t(384) << 20;

// The DIB a loaded CBitmap holds: a BITMAPINFOHEADER, 4 bytes no reader uses, then the rows.
inline constexpr size_t kBitmapDibHead = 44;

// Turns count pixels (blue, green, red bytes each) grey in place: each byte becomes trunc(0.3 × red + 0.6 × green
// + 0.1 × blue) computed in double. Where the processor has AVX2 eight pixels go at a time, with the same double
// products summed in the same order; widest false keeps to the one-pixel loop.
void GrayPixels(uint8_t* pixels, size_t count, bool widest = true);

class CBitmap : public CGDIObject {
public:
    // Throws as every drawing object does when no CGraphics is open on this thread; the path is copied.
    explicit CBitmap(std::u16string_view path);
    // Deletes the GDI bitmap and frees the DIB.
    ~CBitmap() override;
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    // Reads the headers, loads the file as a DIB section and converts it to the 24-bit DIB on the HDC of this
    // thread's current DC. True only when the 24-bit DIB exists.
    bool Load();
    // The file's headers: width, height and resolutions; false for a file that cannot be opened, is no regular
    // file, does not begin with "BM", is shorter than its headers, has a bit count of 0 or passes the limits above.
    bool ReadFileHeader();
    // Every colour byte c becomes c + (255 - c) × (100 - density) / 100; false without pixels.
    bool ApplyDensity(uint16_t density);
    // Every pixel becomes grey 0.3 red + 0.6 green + 0.1 blue, truncated; false without pixels.
    bool ToGray();
    // Nearest-neighbour reduction by the factor (above 1, or not above 0: 1); false without pixels.
    bool Resample(double factor);

    bool IsLoaded() const { return m_loaded != 0; }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    int32_t ResolutionX() const { return m_resolutionX; }
    int32_t ResolutionY() const { return m_resolutionY; }
    // The bytes of one stored row of the 24-bit DIB.
    size_t Stride() const { return (size_t(m_width) * 3 + 3) / 4 * 4; }
    // The rows, bottom-up, blue-green-red; null until loaded.
    uint8_t* Pixels() const { return m_pixels; }
    // The header and rows for CGraphics::DrawImage; both null until loaded.
    ImageRef Image() const;

private:
    bool ConvertTo24Bits(HDC hdc);

    uint8_t m_loaded = 0;
    HBITMAP m_bitmap = nullptr;
    std::u16string m_path;
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::unique_ptr<uint8_t[]> m_dib;
    uint8_t* m_pixels = nullptr;
    int32_t m_resolutionX = 0;
    int32_t m_resolutionY = 0;
};

}  // namespace Qvui
