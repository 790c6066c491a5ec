/*
 * Answers the engine's glyph queries from a MuPDF font, in units of 1/1000 em. The constructor
 * keeps the font and fills the face once, so Face is a plain read, while the other calls run MuPDF
 * on demand in the stored context. Outline has MuPDF walk a glyph's path, and the walker's
 * callbacks append operations and points to the caller's outline. A PdfError from such a call ends
 * here as glyph 0, advance 0 or false.
 */
#include "PdfGlyphs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "qvplatform/Platform.h"

namespace qvp::pdf {

namespace {

// Travels through the walker's void pointer; overflow is the only way a callback can report
// failure to Outline.
struct OutlineWalk {
    gdi::GlyphOutline* out;
    bool overflow = false;
};

// Must not throw, because its callers are MuPDF's C frames, which an exception cannot cross.
// Running out of memory therefore sets overflow, as too many points do.
void AddOutline(void* arg, gdi::GlyphOutline::Op op, std::initializer_list<gdi::GlyphOutline::Point> pts) noexcept
{
    auto* w = static_cast<OutlineWalk*>(arg);
    if (w->overflow) return;
    if (w->out->points.size() + pts.size() > kMaxPathPoints) {
        w->overflow = true;
        return;
    }
    try {
        w->out->ops.push_back(op);
        for (const auto& p : pts) w->out->points.push_back(p);
    } catch (...) {
        w->overflow = true;
    }
}

// The null entries are optional shortcuts; MuPDF expresses those segments through the four
// callbacks given, so no operation beyond these four reaches the outline.
const fz_path_walker kOutlineWalker =
    {[](fz_context*, void* arg, float x, float y) {
         AddOutline(arg, gdi::GlyphOutline::Op::Move, {{x, y}});
     },
     [](fz_context*, void* arg, float x, float y) {
         AddOutline(arg, gdi::GlyphOutline::Op::Line, {{x, y}});
     },
     [](fz_context*, void* arg, float x1, float y1, float x2, float y2, float x3, float y3) {
         AddOutline(arg, gdi::GlyphOutline::Op::Cubic, {{x1, y1}, {x2, y2}, {x3, y3}});
     },
     [](fz_context*, void* arg) { AddOutline(arg, gdi::GlyphOutline::Op::Close, {}); },
     nullptr,
     nullptr,
     nullptr,
     nullptr};

// Whether the font's program is TrueType (an sfnt of TrueType outlines: a simple TrueType font or a CID-keyed one
// with CIDFontType2), by its first bytes; CFF, OpenType with CFF outlines, Type 1 and the built-in fonts MuPDF
// substitutes for fonts that are not embedded are not.
bool IsTrueTypeProgram(fz_context* ctx, fz_font* font)
{
    if (!font || !font->buffer) return false;
    unsigned char* data = nullptr;
    size_t size = fz_buffer_storage(ctx, font->buffer, &data);
    if (size < 12 || !data) return false;
    // memcmp rather than a string comparison, since the first signature contains zero bytes.
    return std::memcmp(data, "\x00\x01\x00\x00", 4) == 0 || std::memcmp(data, "true", 4) == 0;
}

}  // namespace

MuPdfGlyphs::MuPdfGlyphs(fz_context* ctx, fz_font* font) : ctx_(ctx), font_(fz_keep_font(ctx, font))
{
    const char* name = fz_font_name(ctx, font);
    std::string n = name ? name : "";
    // "ABCDEF+Serif" becomes "Serif"; a bare "ABCDEF+" has only 7 characters and stays whole, so
    // the name is not emptied.
    if (n.size() > 7 && n[6] == '+') n = n.substr(7);  // the subset prefix "ABCDEF+"
    face_.familyName = face_.faceName = ToUtf16(n);
    // Must agree with the factor 1000 in the metrics below, in Outline and in Advance.
    face_.unitsPerEm = 1000;
    face_.ascender = static_cast<int>(std::lround(fz_font_ascender(ctx, font) * 1000));
    face_.descender = static_cast<int>(std::lround(fz_font_descender(ctx, font) * 1000));
    fz_rect b = fz_font_bbox(ctx, font);
    // With y up, the larger y is the top: a box from y0 = -0.25 to y1 = 0.75 gives top 750 and
    // bottom -250.
    face_.box = {static_cast<LONG>(b.x0 * 1000), static_cast<LONG>(b.y1 * 1000), static_cast<LONG>(b.x1 * 1000),
                 static_cast<LONG>(b.y0 * 1000)};
    face_.bold = fz_font_is_bold(ctx, font);
    face_.italic = fz_font_is_italic(ctx, font);
    face_.fixedPitch = fz_font_is_monospaced(ctx, font);
    face_.trueType = IsTrueTypeProgram(ctx, font);
    face_.glyphCount = static_cast<uint32_t>(std::max(0, font->glyph_count));
}

// The context must still be alive here, as it is stored without a reference of its own.
MuPdfGlyphs::~MuPdfGlyphs() { fz_drop_font(ctx_, font_); }

HGLYPH MuPdfGlyphs::GlyphOf(char32_t codePoint)
{
    int gid = 0;
    try {
        Fz(ctx_, "glyph", [&] { gid = fz_encode_character(ctx_, font_, static_cast<int>(codePoint)); });
    } catch (const PdfError&) {
        return 0;
    }
    return static_cast<HGLYPH>(std::max(gid, 0));
}

bool MuPdfGlyphs::Outline(HGLYPH glyph, gdi::GlyphOutline* out)
{
    fz_path* path = nullptr;
    try {
        Fz(ctx_, "glyph outline",
           [&] { path = fz_outline_glyph(ctx_, font_, static_cast<int>(glyph), fz_scale(1000, 1000)); });
    } catch (const PdfError&) {
        return false;
    }
    if (!path) return false;
    // Cleared only once a path exists, so a glyph without one leaves the caller's outline as it
    // was. A failure during the walk leaves it partly filled, to be used only when true is
    // returned.
    out->ops.clear();
    out->points.clear();
    OutlineWalk walk{out};
    bool ok = true;
    try {
        Fz(ctx_, "glyph outline", [&] { fz_walk_path(ctx_, path, &kOutlineWalker, &walk); });
    } catch (const PdfError&) {
        // Noted instead of returned, so that the path is dropped on this way out too.
        ok = false;
    }
    fz_drop_path(ctx_, path);
    return ok && !walk.overflow;
}

double MuPdfGlyphs::Advance(HGLYPH glyph)
{
    float a = 0;
    try {
        Fz(ctx_, "glyph advance", [&] { a = fz_advance_glyph(ctx_, font_, static_cast<int>(glyph), 0); });
    } catch (const PdfError&) {
        return 0;
    }
    return a * 1000.0;
}

}  // namespace qvp::pdf
