// The coverage of bitmap glyphs drawn smaller than their pixels, as an anti-aliasing renderer shows them: each
// device pixel takes the share of its area that the glyph's set pixels cover (a box filter over the exact
// footprint), so that a stem or a hyphen thinner than a device pixel comes out grey instead of vanishing or doubling
// at the whim of one sample. A text page draws the same few dozen glyphs thousands of times: each glyph's coverage
// is made once for its scale and its position's phase (a sixth of a pixel) and kept, as a glyph cache keeps rendered
// glyphs, and drawing it is a plain masked fill at whole device pixels.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <tuple>

namespace qvrkq {

class GlyphCoverage {
public:
    // A glyph's coverage, owned by the cache: an A8 surface whose top-left pixel is device pixel (x, y).
    struct Mask {
        cairo_surface_t* surface = nullptr;
        int x = 0, y = 0;
    };

    // The coverage of a width x height bitmap (rows of (width + 7) / 8 bytes, 1 bits painting; `bits` answers
    // them, asked only when the coverage is not kept) whose top-left corner lies at device position (left, top),
    // each bitmap pixel scaleX x scaleY device pixels (both above 0 and at most 1: drawn smaller, or at size).
    // `id` tells the bitmaps apart (two bitmaps of one id must be the same). The position is taken to the nearest
    // sixth of a pixel. A null surface when cairo cannot make it.
    Mask Get(uint64_t id, const std::function<const uint8_t*()>& bits, uint32_t width, uint32_t height, double left,
             double top, double scaleX, double scaleY);

    // Whether a width x height glyph drawn with device pixels per bitmap pixel (scaleX, scaleY) is one that Get
    // takes: drawn smaller or at size, and covering at most kLargestCoverage device pixels (a glyph's coverage is
    // worked out in 4 bytes a pixel; a larger one, which only hostile data make, goes by cairo's filter).
    static bool Takes(uint32_t width, uint32_t height, double scaleX, double scaleY)
    {
        return scaleX > 0 && scaleY > 0 && scaleX <= 1 && scaleY <= 1 &&
               (width * scaleX + 2) * (height * scaleY + 2) <= double(kLargestCoverage);
    }
    static constexpr uint64_t kLargestCoverage = uint64_t(1) << 22;

private:
    using Key = std::tuple<uint64_t, double, double, int, int>;
    using SurfaceHolder = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
    std::map<Key, SurfaceHolder> kept_;
    size_t keptBytes_ = 0;
};

}  // namespace qvrkq
