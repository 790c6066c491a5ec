// The dialog font and its base units: the one place where the dialog manager learns how big a font's characters
// are.
#include "window/DialogFonts.h"

#include <algorithm>
#include <cstdint>
#include "gdi/DeviceContexts.h"

namespace qvp::window {

namespace {

// MulDiv's rounding for positive operands.
int Scale(int value, int numerator, int denominator)
{
    return static_cast<int>((static_cast<int64_t>(value) * numerator + denominator / 2) / denominator);
}

}  // namespace

HFONT DialogFontHandle(const DialogFontSpec* spec)
{
    // No logical fonts can be made yet: items are told the system font (a null font), and the dialog keeps the
    // template's font for its units.
    (void)spec;
    return nullptr;
}

SIZE DialogFontBaseUnits(const DialogFontSpec* spec)
{
    // Windows' base units of its 8-point dialog font at 96 dpi are 6 by 13 pixels (the average character width,
    // as (the width of "A".."Z" "a".."z" / 26 + 1) / 2, and the text height). Until the fonts' own text metrics are
    // read, a font's units are those scaled by its point size and the screen's resolution; the system font (no
    // template font) is Windows' 8 by 16.
    const gdi::Screen screen = gdi::CurrentScreen();
    if (!spec) return SIZE{Scale(8, screen.dpiX, 96), Scale(16, screen.dpiY, 96)};
    const int points = spec->points ? spec->points : 8;
    return SIZE{std::max(1, Scale(6 * points, screen.dpiX, 8 * 96)),
                std::max(1, Scale(13 * points, screen.dpiY, 8 * 96))};
}

}  // namespace qvp::window
