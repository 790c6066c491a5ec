#include "PdfGlyphs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "qvplatform/Platform.h"
#include "win/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

namespace qvp::pdf {

namespace {

struct OutlineWalk {
    gdi::GlyphOutline* out;
    bool overflow = false;
};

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
    return std::memcmp(data, "\x00\x01\x00\x00", 4) == 0 || std::memcmp(data, "true", 4) == 0;
}

// A font name without the prefix ("ABCDEF+") that marks a subset of the font.
std::string WithoutSubsetPrefix(std::string name)
{
    if (name.size() > 7 && name[6] == '+') name.erase(0, 7);
    return name;
}

// The family class of a document's font: from its program's OS/2 table where it has one; else, as the document
// describes the font (its descriptor's flags, which MuPDF keeps), roman for a serif font and swiss for the rest.
BYTE FamilyClass(fz_context* ctx, fz_font* font, bool fixedPitch)
{
    gdi::FaceClassData data;
    data.fixedPitch = fixedPitch;
    if (auto face = static_cast<FT_Face>(fz_font_ft_face(ctx, font))) {
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
            data.hasOs2 = true;
            data.ibmClass = os2->sFamilyClass;
            std::memcpy(data.panose, os2->panose, sizeof data.panose);
        }
    }
    if (data.hasOs2 || fixedPitch) return gdi::FaceFamilyClass(data);
    const fz_font_flags_t* flags = fz_font_flags(font);
    return flags && flags->is_serif ? FF_ROMAN : FF_SWISS;
}

}  // namespace

MuPdfGlyphs::MuPdfGlyphs(fz_context* ctx, fz_font* font) : ctx_(ctx), font_(fz_keep_font(ctx, font))
{
    // The face as its font program names itself, family and style, as an application selects it and the
    // printer's substitution table names it, where the program is the document's own (its PostScript name is
    // the document's name of the font); a stand-in that MuPDF draws a font the document does not hold with
    // keeps the document's name.
    auto* program = static_cast<FT_Face>(fz_font_ft_face(ctx, font));
    const char* postscript = program ? FT_Get_Postscript_Name(program) : nullptr;
    if (postscript && WithoutSubsetPrefix(postscript) == FontName(ctx, font) && program->family_name &&
        *program->family_name) {
        face_.familyName = face_.faceName = ToUtf16(program->family_name);
        const std::string style = program->style_name ? program->style_name : "";
        if (!style.empty() && style != "Regular") face_.faceName += u" " + ToUtf16(style);
    } else {
        face_.familyName = face_.faceName = ToUtf16(FontName(ctx, font));
    }
    face_.unitsPerEm = 1000;
    face_.ascender = static_cast<int>(std::lround(fz_font_ascender(ctx, font) * 1000));
    face_.descender = static_cast<int>(std::lround(fz_font_descender(ctx, font) * 1000));
    fz_rect b = fz_font_bbox(ctx, font);
    face_.box = {static_cast<LONG>(b.x0 * 1000), static_cast<LONG>(b.y1 * 1000), static_cast<LONG>(b.x1 * 1000),
                 static_cast<LONG>(b.y0 * 1000)};
    face_.bold = fz_font_is_bold(ctx, font);
    face_.italic = fz_font_is_italic(ctx, font);
    face_.fixedPitch = fz_font_is_monospaced(ctx, font);
    face_.family = FamilyClass(ctx, font, face_.fixedPitch);
    face_.trueType = IsTrueTypeProgram(ctx, font);
    face_.glyphCount = static_cast<uint32_t>(std::max(0, font->glyph_count));
}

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
    out->ops.clear();
    out->points.clear();
    OutlineWalk walk{out};
    bool ok = true;
    try {
        Fz(ctx_, "glyph outline", [&] { fz_walk_path(ctx_, path, &kOutlineWalker, &walk); });
    } catch (const PdfError&) {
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

std::string FontName(fz_context* ctx, fz_font* font)
{
    const char* name = fz_font_name(ctx, font);
    return WithoutSubsetPrefix(name ? name : "");
}

bool IsType3Font(fz_context* ctx, fz_font* font) { return font && fz_font_t3_procs(ctx, font) != nullptr; }

bool HasGlyphs(fz_context* ctx, fz_font* font)
{
    return font && (fz_font_ft_face(ctx, font) != nullptr || IsType3Font(ctx, font));
}

bool ReadyType3Glyph(fz_context* ctx, fz_font* font, int gid, Type3Paint* paint)
{
    // A Type 3 font has 256 glyphs, one a character code.
    constexpr int kType3Glyphs = 256;
    if (!IsType3Font(ctx, font) || gid < 0 || gid >= kType3Glyphs || !font->t3procs[gid]) return false;
    if (font->t3lists && !font->t3lists[gid]) fz_prepare_t3_glyph(ctx, font, gid);
    const unsigned flags = font->t3flags ? font->t3flags[gid] : 0;
    paint->fillInTextColour = (flags & (FZ_DEVFLAG_MASK | FZ_DEVFLAG_FILLCOLOR_UNDEFINED)) != 0;
    paint->strokeInTextColour = (flags & (FZ_DEVFLAG_MASK | FZ_DEVFLAG_STROKECOLOR_UNDEFINED)) != 0;
    return true;
}

bool PrepareType3Glyph(fz_context* ctx, fz_font* font, int gid, Type3Paint* paint)
{
    bool drawn = false;
    try {
        Fz(ctx, "", [&] { drawn = ReadyType3Glyph(ctx, font, gid, paint); });
    } catch (const PdfError& e) {
        // Only reading the glyph's procedure fails, rarely: the font's name is looked up for the message alone.
        throw PdfError("a glyph of the Type 3 font \"" + FontName(ctx, font) + "\" cannot be read" + e.what());
    }
    return drawn;
}

fz_matrix Type3GlyphMatrix(const fz_text_span* span, const fz_text_item& item, fz_matrix ctm)
{
    fz_matrix trm = span->trm;
    trm.e = item.x;
    trm.f = item.y;
    return fz_concat(trm, ctm);
}

}  // namespace qvp::pdf
