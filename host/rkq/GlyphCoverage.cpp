#include "host/rkq/GlyphCoverage.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qvrkq {

namespace {

// Positions are taken to a sixth of a device pixel: the pixels of a 600 dpi job drawn at 100 dpi fall on it exactly,
// and finer would make more coverages than a text page has glyphs to draw.
constexpr int kPhases = 6;
// What the kept coverages may hold; beyond it they are all dropped and made again as they are needed.
constexpr size_t kKeptBytes = size_t(32) << 20;

// Where one bitmap pixel of a row or column falls: the device pixel its start lies in (from the coverage's first)
// and how much of it lies there and in the next one. A bitmap pixel is at most a device pixel long.
struct Spread {
    int first;
    float here, next;
};

std::vector<Spread> Spreads(uint32_t count, double start, double scale)
{
    std::vector<Spread> spreads(count);
    for (uint32_t i = 0; i < count; ++i) {
        const double from = start + i * scale, to = from + scale;
        const double edge = std::floor(from) + 1;
        spreads[i] = {static_cast<int>(std::floor(from)), static_cast<float>(std::min(to, edge) - from),
                      static_cast<float>(std::max(0.0, to - edge))};
    }
    return spreads;
}

}  // namespace

GlyphCoverage::Mask GlyphCoverage::Get(uint64_t id, const std::function<const uint8_t*()>& bitsOf, uint32_t width,
                                       uint32_t height, double left, double top, double scaleX, double scaleY)
{
    int x = static_cast<int>(std::floor(left)), y = static_cast<int>(std::floor(top));
    int phaseX = static_cast<int>(std::lround((left - x) * kPhases));
    int phaseY = static_cast<int>(std::lround((top - y) * kPhases));
    if (phaseX == kPhases) phaseX = 0, ++x;
    if (phaseY == kPhases) phaseY = 0, ++y;
    const Key key{id, scaleX, scaleY, phaseX, phaseY};
    if (auto it = kept_.find(key); it != kept_.end()) return {it->second.get(), x, y};

    const double startX = double(phaseX) / kPhases, startY = double(phaseY) / kPhases;
    const int outWidth = std::max(1, static_cast<int>(std::ceil(startX + width * scaleX)));
    const int outHeight = std::max(1, static_cast<int>(std::ceil(startY + height * scaleY)));
    const std::vector<Spread> columns = Spreads(width, startX, scaleX), rows = Spreads(height, startY, scaleY);
    // One spare column and row take the "next" share of the last pixel when it ends on the coverage's edge.
    const size_t lineSize = size_t(outWidth) + 1;
    std::vector<float> line(lineSize), cover(lineSize * (size_t(outHeight) + 1));
    const size_t rowBytes = (size_t(width) + 7) / 8;
    const uint8_t* bits = bitsOf();
    for (uint32_t r = 0; r < height; ++r) {
        std::fill(line.begin(), line.end(), 0.0f);
        const uint8_t* in = bits + r * rowBytes;
        bool any = false;
        for (size_t b = 0; b < rowBytes; ++b) {
            if (!in[b]) continue;
            for (uint32_t c = uint32_t(b) * 8, end = std::min(width, c + 8); c < end; ++c) {
                if (!(in[b] >> (7 - c % 8) & 1)) continue;
                const Spread& s = columns[c];
                line[size_t(s.first)] += s.here;
                line[size_t(s.first) + 1] += s.next;
                any = true;
            }
        }
        if (!any) continue;
        const Spread& s = rows[r];
        float* here = cover.data() + size_t(s.first) * lineSize;
        float* next = here + lineSize;
        for (size_t i = 0; i < lineSize; ++i) {
            here[i] += s.here * line[i];
            next[i] += s.next * line[i];
        }
    }
    SurfaceHolder surface(cairo_image_surface_create(CAIRO_FORMAT_A8, outWidth, outHeight), cairo_surface_destroy);
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return {};
    cairo_surface_flush(surface.get());
    uint8_t* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int j = 0; j < outHeight; ++j)
        for (int i = 0; i < outWidth; ++i)
            data[size_t(j) * stride + i] =
                static_cast<uint8_t>(std::lround(std::clamp(cover[size_t(j) * lineSize + i], 0.0f, 1.0f) * 255));
    cairo_surface_mark_dirty(surface.get());
    const size_t bytes = size_t(stride) * outHeight;
    if (keptBytes_ + bytes > kKeptBytes) {
        kept_.clear();
        keptBytes_ = 0;
    }
    keptBytes_ += bytes;
    cairo_surface_t* made = surface.get();
    kept_.emplace(key, std::move(surface));
    return {made, x, y};
}

}  // namespace qvrkq
