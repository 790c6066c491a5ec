// The rasteriser of print files: every physical page ("Ec" to "ED") drawn with cairo onto white paper, with the
// raster operations that cairo lacks done on the pixels. host/rkq/README.md gives the drawing model.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/rkq/ByteReader.h"

namespace qvrkq {

struct SheetSize {
    double widthMm = 0, heightMm = 0;
};

struct RasterOptions {
    int dpi = 0;  // 0: the job's own ("FA")
    // The largest sheet drawn, in pixels: an A4 sheet at 1200 dpi has 140 million; a larger one is an error.
    uint64_t maxSheetPixels = uint64_t(1) << 28;
    // The size of a paper code other than the custom one ('Q'); none when it is unknown.
    std::function<std::optional<SheetSize>(uint8_t code)> paperSize;
    // The host font family for a resident-font code ("DA"); empty: a sans-serif face.
    std::function<std::string(int code)> fontFamily;
    // Where notes go that do not stop the drawing (a raster operation drawn as a copy).
    std::ostream* notes = nullptr;
};

// One rendered page: 8-bit RGB, rows top down, 3 bytes a pixel, no padding.
struct RasterPage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Draws print files page by page. It keeps the memory of its last page for the next one, so that a caller that
// renders many pages of one size (a test suite, a benchmark) does not pay for fresh memory on every page.
class PageRasterizer {
public:
    PageRasterizer();
    ~PageRasterizer();
    PageRasterizer(const PageRasterizer&) = delete;
    PageRasterizer& operator=(const PageRasterizer&) = delete;

    // Decodes and draws the file; calls `page` for each physical page as it ends (page numbers from 1); the
    // page stays valid until the next page or call. Throws DecodeError for a file that does not decode or
    // cannot be drawn (no resolution, an unknown paper code, a glyph that was never stored, the outside
    // codec), after the pages before the fault were handed on.
    void Render(const uint8_t* data, size_t size, const RasterOptions& options,
                const std::function<void(int number, const RasterPage& page)>& page);

    struct Buffers;

private:
    std::unique_ptr<Buffers> buffers_;
};

// Render of a PageRasterizer of its own.
void RasterizeStream(const uint8_t* data, size_t size, const RasterOptions& options,
                     const std::function<void(int number, const RasterPage& page)>& page);

// Frees the font caches that cairo and fontconfig keep for the process, for a program that has drawn its last
// page: they are otherwise held until exit. No cairo object may be alive.
void ReleaseDrawingCaches();

// Writes the page as an 8-bit RGB PNG file; false when it cannot be written.
bool WritePng(const RasterPage& page, const std::string& path);

}  // namespace qvrkq
