// A hand-made glyph source for the engine's font tests: glyphs are rectangles whose device pixels can be
// worked out by hand, with one kerning pair.
//   'A' (glyph 1): box (100, 0)-(500, 700), advance 600
//   'V' (glyph 2): box (0, 0)-(600, 700), advance 600; the pair A-V kerns by -100
//   ' ' (glyph 3): no outline, advance 300
// 1000 units per em, ascender 800, descender -200.
#pragma once

#include "qvplatform/Engine.h"

namespace qvtest {

class BoxFont : public qvp::gdi::GlyphSource {
public:
    BoxFont()
    {
        face_.familyName = u"Box";
        face_.faceName = u"Box Regular";
        face_.styleName = u"Regular";
        face_.unitsPerEm = 1000;
        face_.ascender = 800;
        face_.descender = -200;
        face_.box = {0, 700, 600, 0};
        face_.maxAdvance = 600;
        face_.glyphCount = 4;
    }
    const qvp::gdi::FaceInfo& Face() const override { return face_; }
    HGLYPH GlyphOf(char32_t c) override { return c == U'A' ? 1 : c == U'V' ? 2 : c == U' ' ? 3 : 0; }
    bool Outline(HGLYPH g, qvp::gdi::GlyphOutline* out) override
    {
        using Op = qvp::gdi::GlyphOutline::Op;
        out->ops.clear();
        out->points.clear();
        if (g == 3) return true;
        if (g != 1 && g != 2) return false;
        double left = g == 1 ? 100 : 0, right = g == 1 ? 500 : 600;
        out->ops = {Op::Move, Op::Line, Op::Line, Op::Line, Op::Close};
        out->points = {{left, 0}, {right, 0}, {right, 700}, {left, 700}};
        return true;
    }
    double Advance(HGLYPH g) override { return g == 1 || g == 2 ? 600 : g == 3 ? 300 : 0; }
    double Kerning(HGLYPH l, HGLYPH r) override { return l == 1 && r == 2 ? -100 : 0; }

private:
    qvp::gdi::FaceInfo face_;
};

}  // namespace qvtest
