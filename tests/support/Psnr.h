// The peak signal-to-noise ratio of two 8-bit RGB images over a rectangle, for comparing a rendered page with its
// reference where anti-aliasing or a lossy codec rules out equal pixels.
#pragma once

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace qvtest {

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// PSNR in dB over the rectangle of two images of `width` pixels a row (3 bytes a pixel, rows top down);
// infinity where they are equal, NaN when the rectangle is empty or does not lie inside both.
inline double PsnrRgb(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, PixelRect r)
{
    const auto inside = [&](const std::vector<uint8_t>& img) {
        return r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0 && r.x + r.width <= width &&
               size_t(r.y + r.height) * width * 3 <= img.size();
    };
    if (!inside(a) || !inside(b)) return std::numeric_limits<double>::quiet_NaN();
    double sum = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x * 3; x < (r.x + r.width) * 3; ++x) {
            const double d = double(a[size_t(y) * width * 3 + x]) - b[size_t(y) * width * 3 + x];
            sum += d * d;
        }
    if (sum == 0) return std::numeric_limits<double>::infinity();
    const double mse = sum / (double(r.width) * r.height * 3);
    return 10 * std::log10(255.0 * 255.0 / mse);
}

// An 8-bit RGB image of a PNG file; false when it cannot be read.
inline bool ReadPngRgb(const std::string& path, std::vector<uint8_t>* rgb, int* width, int* height)
{
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS &&
                    (cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24 ||
                     cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32);
    if (ok) {
        cairo_surface_flush(s);
        *width = cairo_image_surface_get_width(s);
        *height = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const uint8_t* data = cairo_image_surface_get_data(s);
        rgb->resize(size_t(*width) * *height * 3);
        for (int y = 0; y < *height; ++y)
            for (int x = 0; x < *width; ++x) {
                const uint32_t v = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride)[x];
                uint8_t* o = rgb->data() + (size_t(y) * *width + x) * 3;
                o[0] = static_cast<uint8_t>(v >> 16);
                o[1] = static_cast<uint8_t>(v >> 8);
                o[2] = static_cast<uint8_t>(v);
            }
    }
    cairo_surface_destroy(s);
    return ok;
}

// PSNR of two PNG files over the rectangle; NaN when either cannot be read, their widths differ or the
// rectangle does not lie inside both.
inline double PsnrPng(const std::string& a, const std::string& b, PixelRect r)
{
    std::vector<uint8_t> pa, pb;
    int wa = 0, ha = 0, wb = 0, hb = 0;
    if (!ReadPngRgb(a, &pa, &wa, &ha) || !ReadPngRgb(b, &pb, &wb, &hb) || wa != wb)
        return std::numeric_limits<double>::quiet_NaN();
    return PsnrRgb(pa, pb, wa, r);
}

}  // namespace qvtest
