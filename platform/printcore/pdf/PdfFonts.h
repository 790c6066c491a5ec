// The glyphs of MuPDF's fonts, as the engine's glyph sources (qvplatform/Engine.h) for the walker's FONTOBJs.
#pragma once

#include <memory>

#include "PdfSupport.h"
#include "qvplatform/Engine.h"

namespace qvp::pdf {

// A glyph source over a MuPDF font, which it keeps; its calls run MuPDF in the context, on the context's thread.
std::shared_ptr<gdi::GlyphSource> MakeMuPdfGlyphs(fz_context* ctx, fz_font* font);

}  // namespace qvp::pdf
