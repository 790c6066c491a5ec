// The glyphs of a MuPDF font as the engine's FONTOBJ reads them (gdi::GlyphSource): outlines and advances in
// units of 1/1000 em, y up, and the face's names and metrics; and what the walker asks of a document's font
// before it draws the font's text: its name, whether its glyphs can be had, and a Type 3 glyph readied to run.
#pragma once

#include <string>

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

// The font's name as the document gives it, without a subset prefix ("ABCDEF+"), for messages.
std::string FontName(fz_context* ctx, fz_font* font);

// Whether the font's glyphs are drawn by content streams of the document (a Type 3 font) instead of a font
// program.
bool IsType3Font(fz_context* ctx, fz_font* font);
// Whether the document reader hands the font's glyphs over at all: a font program, or a Type 3 font's glyph
// procedures.
bool HasGlyphs(fz_context* ctx, fz_font* font);

// How a Type 3 glyph paints: a glyph that describes a shape only ("d1") paints in the text's colour, and a
// coloured one ("d0") too where it fills or strokes without choosing a colour of its own.
struct Type3Paint {
    bool fillInTextColour = false;
    bool strokeInTextColour = false;
};
// Readies glyph gid of a Type 3 font to be run (fz_run_t3_glyph) and says how it paints; false for a glyph the
// font does not draw. Throws PdfError when its procedure cannot be read.
bool PrepareType3Glyph(fz_context* ctx, fz_font* font, int gid, Type3Paint* paint);
// The same inside a MuPDF call (a device's callback): a procedure that cannot be read is MuPDF's error.
bool ReadyType3Glyph(fz_context* ctx, fz_font* font, int gid, Type3Paint* paint);
// Where a Type 3 glyph of the span is drawn: the span's text matrix at the item's position, under ctm.
fz_matrix Type3GlyphMatrix(const fz_text_span* span, const fz_text_item& item, fz_matrix ctm);

}  // namespace qvp::pdf
