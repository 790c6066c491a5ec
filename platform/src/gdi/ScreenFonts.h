// The screen's fonts: GDI font and brush objects, faces matched through the font substitutes and fontconfig,
// and GDI's text measures over them. The window system measures with these (dialog base units, controls).
#pragma once

#include <fontconfig/fontconfig.h>

#include <memory>
#include <string>

#include "qvplatform/Engine.h"
#include "win/fonts.h"
#include "win/types.h"

namespace qvp::gdi {

// A font ready to measure: its face at its pixel size.
struct MeasuredFont {
    std::shared_ptr<GlyphSource> source;  // null: no face at all was found; every character is half an em
    double scale = 1;                     // pixels per font unit
    TEXTMETRICW metrics{};
    // The advance of a character (a code point) in whole pixels.
    LONG Advance(char32_t c) const;
    // The width of a text in whole pixels (surrogate pairs are one character).
    LONG Width(std::u16string_view text) const;
};

// The measures of a font object (a stock font included) at the given logical resolution; null for a handle
// that is no font.
std::shared_ptr<const MeasuredFont> MeasureFont(HGDIOBJ font, int dpiY);
// The measures of the font selected into a context; null for a handle that is no live context.
std::shared_ptr<const MeasuredFont> ContextFont(HDC hdc);

// Windows' dialog base units of a font: the average width of the 52 Latin letters, rounded as Windows rounds
// it ((width / 26 + 1) / 2), and the font's tmHeight. False for a handle that is no font.
bool DialogBaseUnits(HFONT font, int dpiY, SIZE* units);

// The LOGFONTW of a font object (a stock font included); false for a handle that is no font.
bool FontRecord(HGDIOBJ font, LOGFONTW* out);

// A solid brush that lives for the process (DeleteObject leaves it), for the system colours.
HBRUSH SystemBrush(COLORREF color);

// A fontconfig configuration of the font files in the root's "C:\Windows\Fonts" folder, or null when there
// is no such folder; the caller destroys it.
FcConfig* MakeRootFontConfig();

}  // namespace qvp::gdi
