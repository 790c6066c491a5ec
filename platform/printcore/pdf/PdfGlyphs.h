// The glyphs of a MuPDF font as the engine's FONTOBJ reads them (gdi::GlyphSource): outlines and advances in
// units of 1/1000 em, y up, and the face's names and metrics.
#pragma once

#include "PdfContext.h"
#include "qvplatform/Engine.h"

namespace qvp::pdf {

// The glyphs of one MuPDF font for the engine's FONTOBJ: outlines and advances in units of 1/1000 em, y up.
class MuPdfGlyphs final : public gdi::GlyphSource {
public:
    // Keeps a reference to the font for the object's life.
    MuPdfGlyphs(fz_context* ctx, fz_font* font);
    ~MuPdfGlyphs() override;

    const gdi::FaceInfo& Face() const override { return face_; }
    HGLYPH GlyphOf(char32_t codePoint) override;
    bool Outline(HGLYPH glyph, gdi::GlyphOutline* out) override;
    double Advance(HGLYPH glyph) override;
    double Kerning(HGLYPH, HGLYPH) override { return 0; }  // a PDF places every glyph itself

private:
    fz_context* ctx_;
    fz_font* font_;
    gdi::FaceInfo face_;
};

}  // namespace qvp::pdf
