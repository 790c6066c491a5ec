// PNG files of the direct image escape, decoded through libpng's simplified reading interface, which keeps
// its error recovery to itself: a damaged file only makes a call fail.
#include "render/escape/DirectPng.h"

#include <png.h>

#include <new>
#include <utility>

namespace Qvrend {

namespace {

// Frees libpng's reading state on every way out.
class PngReading {
public:
    PngReading() { image_.version = PNG_IMAGE_VERSION; }
    ~PngReading() { png_image_free(&image_); }
    PngReading(const PngReading&) = delete;
    PngReading& operator=(const PngReading&) = delete;
    png_image& image() { return image_; }

private:
    png_image image_{};
};

}  // namespace

int DecodeDirectPng(const uint8_t* data, size_t size, uint32_t width, uint32_t height, DecodedPng* out)
{
    if (!data || size == 0 || !out || width == 0 || height == 0) return -1;
    PngReading reading;
    png_image& image = reading.image();
    if (!png_image_begin_read_from_memory(&image, data, size)) return -1;
    if (image.width != width || image.height != height) return -1;
    // A palette file keeps its indices; any other kind becomes 24-bit pixels.
    const bool indexed = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    image.format = indexed ? PNG_FORMAT_BGR_COLORMAP : PNG_FORMAT_BGR;
    const uint32_t channels = indexed ? 1 : 3;
    const uint64_t rowBytes = (uint64_t{width} * channels + 3) / 4 * 4;
    const uint64_t bytes = rowBytes * height;
    if (bytes > kMaxDirectPngBytes) return -1;

    DecodedPng decoded;
    try {
        decoded.pixels.resize(static_cast<size_t>(bytes));
        if (indexed) decoded.colors.resize(256);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    std::vector<uint8_t> colormap(indexed ? PNG_IMAGE_MAXIMUM_COLORMAP_COMPONENTS(image.format) : 0);
    const png_color white{255, 255, 255};
    if (!png_image_finish_read(&image, &white, decoded.pixels.data(), static_cast<png_int_32>(rowBytes),
                               indexed ? colormap.data() : nullptr))
        return -1;
    if (indexed) {
        const uint32_t entries = image.colormap_entries;
        if (entries == 0 || entries > 256) return -1;
        decoded.colors.resize(entries);
        for (uint32_t i = 0; i < entries; ++i) {
            const uint8_t* c = &colormap[size_t{i} * 3];  // blue, green, red
            decoded.colors[i] = c[0] | uint32_t{c[1]} << 8 | uint32_t{c[2]} << 16;
        }
    }
    decoded.width = width;
    decoded.height = height;
    decoded.rowBytes = static_cast<uint32_t>(rowBytes);
    decoded.indexed = indexed;
    *out = std::move(decoded);
    return 0;
}

}  // namespace Qvrend
