// The glyphs of MuPDF's fonts, as the engine's glyph sources (qvplatform/Engine.h) for the walker's FONTOBJs.
#pragma once

#include <memory>
#include <string>

#include "PdfSupport.h"
#include "qvplatform/Engine.h"

namespace qvp::pdf {

// A glyph source over a MuPDF font, which it keeps; its calls run MuPDF in the context, on the context's thread.
std::shared_ptr<gdi::GlyphSource> MakeMuPdfGlyphs(fz_context* ctx, fz_font* font);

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

}  // namespace qvp::pdf
