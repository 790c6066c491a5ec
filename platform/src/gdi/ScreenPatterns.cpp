// Pattern brushes of screen and memory contexts: each keeps its own copy of a bitmap's or a DIB's pixels, which the
// engine tiles from the brush origin.
#include <climits>
#include <cstdlib>

#include "gdi/ScreenDrawing.h"
#include "win/error.h"
#include "win/gdidraw.h"

namespace qvp::gdi {

namespace {

// No pattern is wider or higher: 4,096 × 4,096 pixels are 64 MiB, and every fill copies them for the engine.
constexpr LONG kMostPatternSide = 4096;

bool PatternSize(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= kMostPatternSide && height <= kMostPatternSide;
}

HBRUSH Refuse()
{
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

}  // namespace

BrushPtr PatternBrush(const Target& t, const Canvas& pattern)
{
    if (!pattern.Monochrome()) return MakePatternBrush(t.So(), pattern.Surface(), nullptr, nullptr);
    auto coloured = Canvas::Make(pattern.Width(), pattern.Height());
    if (!coloured) return nullptr;
    const uint32_t zero = PixelOf(t.st.text), one = PixelOf(t.st.back);
    for (LONG y = 0; y < pattern.Height(); ++y)
        for (LONG x = 0; x < pattern.Width(); ++x) coloured->Row(y)[x] = pattern.Pixel(x, y) ? one : zero;
    return MakePatternBrush(t.So(), coloured->Surface(), nullptr, nullptr);
}

}  // namespace qvp::gdi

using namespace qvp::gdi;

HBRUSH CreatePatternBrush(HBITMAP hbm)
{
    ObjectInfo info;
    if (!hbm || !DescribeObject(hbm, &info) || info.kind != ObjectKind::Bitmap || !info.bitmap) return Refuse();
    const Canvas& bitmap = *info.bitmap;
    if (!PatternSize(bitmap.Width(), bitmap.Height())) return Refuse();
    auto copy = Canvas::Make(bitmap.Width(), bitmap.Height());
    if (!copy) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // A DIB section's own bits are what the caller last wrote.
    bitmap.Pull();
    bitmap.Flush();
    for (LONG y = 0; y < bitmap.Height(); ++y)
        for (LONG x = 0; x < bitmap.Width(); ++x) copy->Row(y)[x] = bitmap.Pixel(x, y);
    if (bitmap.Monochrome()) copy->SetMonochrome();
    const LOGBRUSH lb{BS_PATTERN, 0, reinterpret_cast<ULONG_PTR>(hbm)};
    return static_cast<HBRUSH>(AddPatternBrushObject(lb, std::move(copy)));
}

HBRUSH CreateDIBPatternBrushPt(const void* lpPackedDIB, UINT iUsage)
{
    if (!lpPackedDIB || iUsage != DIB_RGB_COLORS) return Refuse();
    const auto* info = static_cast<const BITMAPINFO*>(lpPackedDIB);
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // Only the header is read until the pattern's size and the table's place are known to be sound.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > kMostDibHeader ||
        !PatternSize(h.biWidth, std::llabs(h.biHeight)))
        return Refuse();
    const auto* bits = reinterpret_cast<const BYTE*>(info) + h.biSize + DibTableEntries(h) * sizeof(RGBQUAD);
    std::vector<uint32_t> argb;
    int w = 0, height = 0;
    if (!DibPixels(info, bits, &argb, &w, &height)) return Refuse();
    auto pattern = Canvas::Make(w, height);
    if (!pattern) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < w; ++x) pattern->Row(y)[x] = argb[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF;
    const LOGBRUSH lb{BS_DIBPATTERN, DIB_RGB_COLORS, 0};
    return static_cast<HBRUSH>(AddPatternBrushObject(lb, std::move(pattern)));
}
