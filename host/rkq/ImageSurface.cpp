/*
 * Converts decoded images to RGB24 cairo surfaces and 1-bit bitmaps to A8 ones, optionally shrunk
 * by averaging whole blocks of pixels. ReductionOf derives the block size from the drawing matrix,
 * and ImageSurface and BitSurface take it. Both feed source rows one at a time through ReduceRows,
 * or straight into the surface when there is nothing to reduce. Failures are thrown as
 * DecodeError, and the surface holder then releases what was made.
 */
#include "host/rkq/ImageSurface.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/rkq/Image.h"

namespace qvrkq {

namespace {

// The largest block reduced by the converter: beyond it a surface pixel would stand for more image pixels than
// its sums hold (255 x 3 x 64 x 64 fits 32 bits many times over) and the drawing reduces the rest.
constexpr uint32_t kLargestBlock = 64;

// One row of the decoded image as 8-bit red, green, blue.
void RgbRow(const ImagePixels& px, const ImageHeader& h, const uint8_t* palette, uint32_t y, uint8_t* out)
{
    const uint8_t* in = px.Row(y);
    switch (px.kind) {
    case ImagePixels::Kind::Bgr:
        for (uint32_t x = 0; x < px.width; ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
        return;
    case ImagePixels::Kind::Gray:
        for (uint32_t x = 0; x < px.width; ++x, out += 3)
            out[0] = out[1] = out[2] = static_cast<uint8_t>(255 - in[x]);
        return;
    case ImagePixels::Kind::Indexed: {
        const unsigned bits = px.bitsPerPixel;
        for (uint32_t x = 0; x < px.width; ++x, out += 3) {
            // Holds for 1, 4 and 8 bits, where an index never straddles two bytes. With 4 bits and
            // x = 3, bit is 12, so the index is byte 1 shifted by 0 and masked with 15: its low
            // half.
            const size_t bit = size_t(x) * bits;
            const unsigned index = (in[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            // Has to come before the palette is read, since the data can code an index the palette
            // lacks, such as 200 with 16 entries.
            if (index >= h.paletteEntries)
                throw DecodeError(h.dataAt, "palette index " + std::to_string(index) + " beyond its " +
                                                std::to_string(h.paletteEntries) + " entries");
            if (h.paletteKind == kFormatRgbPalette) {
                const uint8_t* e = palette + 3 * index;
                out[0] = e[2];
                out[1] = e[1];
                out[2] = e[0];
            } else {
                // The other palette kind has one ink byte an entry, complemented like gray pixels:
                // ink 30 becomes level 225.
                out[0] = out[1] = out[2] = static_cast<uint8_t>(255 - palette[index]);
            }
        }
        return;
    }
    }
}

// Sums blocks of `channels`-byte pixels, row by row, into surface rows: each surface pixel gets the rounded mean
// of the block it stands for. `row(y, out)` writes source row y (width pixels) into out; `emit(sy, means)` takes
// the means of surface row sy.
template <class Row, class Emit>
void ReduceRows(uint32_t width, uint32_t height, unsigned channels, Reduction r, Row&& row, Emit&& emit)
{
    // Rounds up so that a partial block at the right edge keeps a surface pixel: width 10 in
    // blocks of 4 gives 3, the last standing for 2 columns.
    const uint32_t outWidth = (width + r.x - 1) / r.x;
    std::vector<uint8_t> line(size_t(width) * channels);
    std::vector<uint32_t> sums(size_t(outWidth) * channels);
    std::vector<uint8_t> means(size_t(outWidth) * channels);
    for (uint32_t sy = 0, y0 = 0; y0 < height; ++sy, y0 += r.y) {
        const uint32_t rows = std::min(r.y, height - y0);
        std::fill(sums.begin(), sums.end(), 0u);
        for (uint32_t y = y0; y < y0 + rows; ++y) {
            row(y, line.data());
            const uint8_t* p = line.data();
            uint32_t* s = sums.data();
            // The blocks tile the row, so p runs straight on while s moves one surface pixel per
            // block.
            for (uint32_t x0 = 0; x0 < width; x0 += r.x, s += channels)
                for (uint32_t x = x0, end = std::min(width, x0 + r.x); x < end; ++x, p += channels)
                    for (unsigned c = 0; c < channels; ++c) s[c] += p[c];
        }
        for (uint32_t sx = 0; sx < outWidth; ++sx) {
            // Edge blocks are divided by the pixels they really hold, or they would come out too
            // dark. Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives (10 +
            // 2) / 4 = 3.
            const uint32_t count = std::min(r.x, width - sx * r.x) * rows;
            for (unsigned c = 0; c < channels; ++c)
                means[size_t(sx) * channels + c] =
                    static_cast<uint8_t>((sums[size_t(sx) * channels + c] + count / 2) / count);
        }
        emit(sy, means.data());
    }
}

}  // namespace

// On failure cairo returns a surface in an error state rather than null, hence the status check.
// The holder takes it first, so the throw releases it too; offset serves only the message.
SurfacePtr NewSurface(cairo_format_t format, int width, int height, size_t offset)
{
    SurfacePtr s(cairo_image_surface_create(format, width, height), cairo_surface_destroy);
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS)
        throw DecodeError(offset, "an image of " + std::to_string(width) + " x " + std::to_string(height) +
                                      " pixels cannot be drawn");
    return s;
}

// The lengths of the matrix columns are used, so a rotated image gets the same blocks as an
// upright one.
Reduction ReductionOf(const cairo_matrix_t& imageToDevice, uint32_t width, uint32_t height)
{
    // Device pixels one image pixel spans along each image axis.
    const double alongX = std::hypot(imageToDevice.xx, imageToDevice.yx);
    const double alongY = std::hypot(imageToDevice.xy, imageToDevice.yy);
    auto whole = [](double span, uint32_t size) {
        // Written as a negated test so that NaN is caught along with zero; such a matrix means no
        // reduction.
        if (!(span > 0) || !std::isfinite(span)) return 1u;
        // Rounding down keeps a block within about one device pixel: a span of 0.3 gives 3. The
        // small addend stops a quotient of 5.9999999 from falling to 5. Enlarged images give 0,
        // which the clamp raises to 1.
        const double block = std::floor(1 / span + 1e-6);
        return static_cast<uint32_t>(std::clamp(block, 1.0, double(std::min(size, kLargestBlock))));
    };
    return {whole(alongX, width), whole(alongY, height)};
}

SurfacePtr ImageSurface(const ImageHeader& h, const uint8_t* file, Reduction r, size_t at)
{
    // libjpeg decodes at 1/2, 1/4 or 1/8 of the size for about that share of the work: the largest of them within
    // both blocks goes first, and the blocks shrink by it.
    unsigned denominator = 1;
    if (h.method == kMethodJpeg)
        for (unsigned d : {8u, 4u, 2u})
            if (r.x >= d && r.y >= d) {
                // The decoder scales both axes alike, so the smaller block decides: 6 x 3 takes 2
                // and leaves blocks of 3 x 1.
                denominator = d;
                break;
            }
    // The denominator is at least 1 here, so uncompressed rows are read in place and `file` has to
    // stay valid until the last row is converted.
    const ImagePixels px = DecodeImagePixels(h, file, denominator);
    r.x = std::max(1u, r.x / denominator);
    r.y = std::max(1u, r.y / denominator);
    // Counts from the decoded size, not the header's: a JPEG 1000 wide with blocks of 16 decodes
    // at 1/8 to 125, and the remaining blocks of 2 give 63.
    const uint32_t outWidth = (px.width + r.x - 1) / r.x, outHeight = (px.height + r.y - 1) / r.y;
    SurfacePtr surface = NewSurface(CAIRO_FORMAT_RGB24, static_cast<int>(outWidth), static_cast<int>(outHeight), at);
    cairo_surface_flush(surface.get());
    uint8_t* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    const uint8_t* palette = file + h.paletteAt;
    // RGB24 pixels are 32-bit words in native byte order, so whole words are written instead of
    // bytes. The stride counts bytes and is applied before the cast.
    auto store = [&](uint32_t sy, const uint8_t* rgb) {
        auto* o = reinterpret_cast<uint32_t*>(data + size_t(sy) * stride);
        for (uint32_t x = 0; x < outWidth; ++x, rgb += 3)
            o[x] = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    };
    if (r.None()) {
        std::vector<uint8_t> line(size_t(px.width) * 3);
        for (uint32_t y = 0; y < px.height; ++y) {
            RgbRow(px, h, palette, y, line.data());
            store(y, line.data());
        }
    } else {
        ReduceRows(
            px.width, px.height, 3, r, [&](uint32_t y, uint8_t* out) { RgbRow(px, h, palette, y, out); }, store);
    }
    // Cairo requires a flush before its pixels are touched directly and this call afterwards, or
    // it may draw stale contents.
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

// paintOnes says which bit value paints; painting pixels become 255 and the others 0. Reduction
// turns them into partial coverage: one painting pixel in a 2 x 2 block gives (255 + 2) / 4 = 64.
SurfacePtr BitSurface(const uint8_t* rows, uint32_t width, uint32_t height, bool paintOnes, Reduction r, size_t at)
{
    const uint32_t outWidth = (width + r.x - 1) / r.x, outHeight = (height + r.y - 1) / r.y;
    SurfacePtr surface = NewSurface(CAIRO_FORMAT_A8, static_cast<int>(outWidth), static_cast<int>(outHeight), at);
    cairo_surface_flush(surface.get());
    uint8_t* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    const size_t rowBytes = (size_t(width) + 7) / 8;
    auto bits = [&](uint32_t y, uint8_t* out) {
        const uint8_t* in = rows + size_t(y) * rowBytes;
        for (uint32_t x = 0; x < width; ++x) out[x] = ((in[x / 8] >> (7 - x % 8)) & 1) == paintOnes ? 255 : 0;
    };
    auto store = [&](uint32_t sy, const uint8_t* values) {
        std::copy(values, values + outWidth, data + size_t(sy) * stride);
    };
    if (r.None()) {
        // Unreduced, a surface row has one byte per bitmap pixel, so bits can write into it
        // without a line buffer.
        for (uint32_t y = 0; y < height; ++y) bits(y, data + size_t(y) * stride);
    } else {
        ReduceRows(width, height, 1, r, bits, store);
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

}  // namespace qvrkq
