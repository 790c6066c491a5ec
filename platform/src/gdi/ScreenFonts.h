// The screen's fonts: faces matched through the font substitutes and fontconfig, and GDI's text measures over
// them (the font objects themselves live in the table of gdi/ObjectTable.h). The window system measures with these (dialog base units, controls).
#pragma once

#include <fontconfig/fontconfig.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "qvplatform/Engine.h"
#include "win/fonts.h"
#include "win/types.h"

namespace qvp::gdi {

class Shaper;

// A text laid out in one font, in whole pixels: GetTextExtentPoint32W, ExtTextOutW and DrawTextW measure and
// draw a text through this one layout, so that they agree.
struct ShapedText {
    struct Glyph {
        HGLYPH index = 0;
        LONG x = 0, y = 0;  // the glyph's origin from the start of the text on its baseline, y down
    };
    std::vector<Glyph> glyphs;
    // at[i]: where the character cluster holding code unit i starts (at[size] is the width); starts[i]: whether
    // code unit i starts a cluster, so that the text may be cut before it.
    std::vector<LONG> at;
    std::vector<bool> starts;
    LONG Width() const { return at.back(); }
};

// Texts a font shaped before, by their text.
struct ShapeCache {
    std::mutex lock;
    std::unordered_map<std::u16string, ShapedText> texts;
};

// A font ready to measure: its face at its pixel size.
struct MeasuredFont {
    std::shared_ptr<GlyphSource> source;   // null: no face at all was found; every character is half an em
    std::shared_ptr<const Shaper> shaper;  // null: a face HarfBuzz cannot read; a glyph per character then
    double scale = 1;                      // pixels per font unit
    TEXTMETRICW metrics{};
    // Short texts shaped before: a control is measured and drawn with the same labels again and again.
    std::shared_ptr<ShapeCache> shaped = std::make_shared<ShapeCache>();
    // The advance of a character (a code point) in whole pixels, without its neighbours.
    LONG Advance(char32_t c) const;
    // A text shaped: its glyphs with the face's kerning, marks and compositions, each advance rounded to a
    // whole pixel.
    ShapedText Shape(std::u16string_view text) const;
    // Shape without the cache.
    ShapedText ShapeNow(std::u16string_view text) const;
    // A text without shaping: a glyph per character (a surrogate pair is one) at its own advance, or at the
    // advances dx gives a code unit each (ExtTextOutW's lpDx; a pair's two are added).
    ShapedText Unshaped(std::u16string_view text, const INT* dx) const;
    // The width of the shaped text in whole pixels.
    LONG Width(std::u16string_view text) const;
};

// The code point at text[i], a surrogate pair taken whole; *units is the number of code units it takes.
char32_t CodePointAt(std::u16string_view text, size_t i, size_t* units);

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

// A fontconfig configuration of the font files in the root's "C:\Windows\Fonts" folder, or null when there
// is no such folder; the caller destroys it.
FcConfig* MakeRootFontConfig();

}  // namespace qvp::gdi
