// The rasteriser draws what a print file says: sheet sizes, matrices, clips, paths, images, patterns and glyphs
// from outside. At a low resolution and with a small sheet limit every page is drawn to its end.
#include <cstdlib>

#include "host/rkq/Raster.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The font caches of resident-font text live until the end, as in any program that draws text.
    static const bool released = (std::atexit(qvrkq::ReleaseDrawingCaches), true);
    (void)released;
    qvrkq::RasterOptions options;
    options.dpi = 8;
    options.maxSheetPixels = 1 << 18;
    options.paperSize = [](uint8_t code) {
        return std::optional<qvrkq::SheetSize>(qvrkq::SheetSize{code + 10.0, 297});
    };
    try {
        qvrkq::RasterizeStream(data, size, options, [](int, const qvrkq::RasterPage& page) {
            if (page.rgb.size() != size_t(page.width) * page.height * 3) __builtin_trap();
        });
    } catch (const qvrkq::DecodeError&) {
    }
    return 0;
}
