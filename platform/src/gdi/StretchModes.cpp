// Stretching by the context's stretch mode: each target pixel stands for the part of the source rectangle that falls
// on it, which HALFTONE averages by the area each source pixel covers, COLORONCOLOR samples under the pixel's centre,
// and BLACKONWHITE and WHITEONBLACK combine with AND and OR over the source pixels whose centres it holds.
#include <algorithm>
#include <cmath>

#include "gdi/ScreenDrawing.h"
#include "win/gdidraw.h"

namespace qvp::gdi {

namespace {

// The source pixels each target pixel of one axis takes, with their weights, flat: pixel k takes
// index[begin[k] .. begin[k + 1]). Only source pixels that exist (0 to size) are listed.
struct AxisMap {
    std::vector<LONG> index;
    std::vector<double> weight;
    std::vector<size_t> begin;
    LONG first = 0;  // the first and past-the-last target pixels that take any source pixel
    LONG last = 0;
};

// One axis: target pixels [from, to) of a destination that starts at d0 and is dw wide, from a source of `size`
// pixels whose rectangle starts at s0 and is sw wide (mirrored: it runs back from s0 + sw).
AxisMap MapAxis(LONG from, LONG to, double d0, double dw, double s0, double sw, bool mirrored, LONG size, int mode)
{
    AxisMap m;
    m.begin.push_back(0);
    m.first = to;
    m.last = from;
    // The source coordinate of a target coordinate.
    auto at = [&](double x) {
        const double along = (x - d0) * sw / dw;
        return mirrored ? s0 + sw - along : s0 + along;
    };
    for (LONG j = from; j < to; ++j) {
        const double p = at(j), q = at(j + 1.0);
        const double lo = std::min(p, q), hi = std::max(p, q);
        const LONG nearest = LONG(std::floor(at(j + 0.5)));
        const size_t before = m.index.size();
        auto take = [&](LONG i, double w) {
            m.index.push_back(i);
            m.weight.push_back(w);
        };
        if (mode == HALFTONE) {
            // Each source pixel by the length of it this pixel covers.
            const LONG a = std::max<LONG>(0, LONG(std::max(-1.0, std::floor(lo))));
            const LONG b = std::min<LONG>(size, LONG(std::min(double(size), std::ceil(hi))));
            for (LONG i = a; i < b; ++i) {
                const double w = std::min(hi, i + 1.0) - std::max(lo, double(i));
                if (w > 0) take(i, w);
            }
            // A pixel thinner than the rounding: the one under its centre.
            if (m.index.size() == before && nearest >= 0 && nearest < size && hi - lo < 1e-9) take(nearest, 1);
        } else if (mode == COLORONCOLOR) {
            if (nearest >= 0 && nearest < size) take(nearest, 1);
        } else {
            // The source pixels whose centres it holds; when it holds none, the one under its centre.
            const double firstCentre = std::ceil(lo - 0.5), endCentre = std::ceil(hi - 0.5);
            if (endCentre > firstCentre) {
                const LONG a = LONG(std::max(0.0, firstCentre)), b = LONG(std::min(double(size), endCentre));
                for (LONG i = a; i < b; ++i) take(i, 1);
            } else if (nearest >= 0 && nearest < size) {
                take(nearest, 1);
            }
        }
        if (m.index.size() > before) {
            m.first = std::min(m.first, j);
            m.last = std::max(m.last, j + 1);
        }
        m.begin.push_back(m.index.size());
    }
    return m;
}

}  // namespace

std::shared_ptr<Canvas> Stretched(const Canvas& from, const RECTL& dst, const RECTL& src, RECTL* area, int mode)
{
    if (area->left >= area->right || area->top >= area->bottom || dst.left == dst.right || dst.top == dst.bottom ||
        src.left == src.right || src.top == src.bottom)
        return nullptr;
    const bool mirrorX = (dst.right < dst.left) != (src.right < src.left);
    const bool mirrorY = (dst.bottom < dst.top) != (src.bottom < src.top);
    const AxisMap xs = MapAxis(area->left, area->right, std::min(dst.left, dst.right),
                               std::abs(double(dst.right) - dst.left), std::min(src.left, src.right),
                               std::abs(double(src.right) - src.left), mirrorX, from.Width(), mode);
    const AxisMap ys = MapAxis(area->top, area->bottom, std::min(dst.top, dst.bottom),
                               std::abs(double(dst.bottom) - dst.top), std::min(src.top, src.bottom),
                               std::abs(double(src.bottom) - src.top), mirrorY, from.Height(), mode);
    if (xs.first >= xs.last || ys.first >= ys.last) return nullptr;
    auto made = Canvas::Make(xs.last - xs.first, ys.last - ys.first);
    if (!made) return nullptr;
    for (LONG y = ys.first; y < ys.last; ++y) {
        const size_t ky = size_t(y - area->top);
        uint32_t* out = made->Row(y - ys.first);
        for (LONG x = xs.first; x < xs.last; ++x) {
            const size_t kx = size_t(x - area->left);
            if (mode == HALFTONE) {
                double sum[3] = {0, 0, 0}, total = 0;
                for (size_t b = ys.begin[ky]; b < ys.begin[ky + 1]; ++b) {
                    const uint32_t* row = from.Row(ys.index[b]);
                    for (size_t a = xs.begin[kx]; a < xs.begin[kx + 1]; ++a) {
                        const double w = xs.weight[a] * ys.weight[b];
                        const uint32_t p = row[xs.index[a]];
                        sum[0] += w * ((p >> 16) & 0xFF);
                        sum[1] += w * ((p >> 8) & 0xFF);
                        sum[2] += w * (p & 0xFF);
                        total += w;
                    }
                }
                auto channel = [&](int c) { return uint32_t(std::lround(sum[c] / total)) & 0xFF; };
                out[x - xs.first] = total > 0 ? (channel(0) << 16) | (channel(1) << 8) | channel(2) : 0;
                continue;
            }
            // COLORONCOLOR lists one pixel; the scan modes combine theirs.
            const bool orScans = mode == WHITEONBLACK;
            uint32_t v = orScans ? 0 : 0xFFFFFF;
            for (size_t b = ys.begin[ky]; b < ys.begin[ky + 1]; ++b) {
                const uint32_t* row = from.Row(ys.index[b]);
                for (size_t a = xs.begin[kx]; a < xs.begin[kx + 1]; ++a) {
                    const uint32_t p = row[xs.index[a]] & 0xFFFFFF;
                    v = orScans ? v | p : v & p;
                }
            }
            out[x - xs.first] = v;
        }
    }
    *area = {xs.first, ys.first, xs.last, ys.last};
    return made;
}

}  // namespace qvp::gdi
