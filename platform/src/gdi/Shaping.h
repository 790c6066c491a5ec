// Text shaping of the screen's fonts through HarfBuzz: which glyphs a text takes and where they go, with the
// font's own kerning, mark placement, composition and the glyphs of characters beyond the 16-bit range.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "win/types.h"

struct hb_face_t;
struct hb_font_t;

namespace qvp::gdi {

struct FontBytes;

// One glyph of a shaped text, in font units: its index in the face, the code unit of the text its cluster
// starts at, the pen's advance after it and its offset from the pen (y up).
struct ShapedGlyph {
    uint32_t glyph = 0;
    uint32_t cluster = 0;
    int32_t advance = 0;
    int32_t dx = 0;
    int32_t dy = 0;
};

// The shaping data of one font face, read from the bytes of its font file. Shape may be called from several
// threads at once.
class Shaper {
public:
    // Null when the drawing libraries are missing or HarfBuzz finds no glyphs in the face. The bytes are kept
    // while the face lives.
    static std::shared_ptr<const Shaper> Open(FontBytes bytes, int faceIndex);
    ~Shaper();
    Shaper(const Shaper&) = delete;
    Shaper& operator=(const Shaper&) = delete;

    // The glyphs of a text, left to right, their clusters in the order of the text. Characters are laid out
    // in the order they are stored, as GDI lays out a string without its reading-order options; Latin
    // ligatures are not formed (GDI shows each letter by itself, and a mnemonic marks one letter). Empty when
    // the text is empty or cannot be held.
    std::vector<ShapedGlyph> Shape(std::u16string_view text) const;

private:
    Shaper() = default;
    hb_face_t* face_ = nullptr;
    hb_font_t* font_ = nullptr;
};

}  // namespace qvp::gdi
