// Font and string objects: glyph bits and outlines from a glyph source (FreeType over a font file, or the
// core's own), the font's IFIMETRICS and glyph set, and strings of positioned glyphs.

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "gdi/FaceFamily.h"
#include "gdi/Objects.h"
#include "win/fonts.h"

namespace qvp::gdi {
namespace {

// Serves glyph images, outlines, metrics and positioned text to a driver through the FONTOBJ and
// STROBJ calls. A glyph source answers in font units, and MakeFont joins it to a transform; Apply
// then takes outlines, advances and kerning to device pixels. Fonts and strings are handed out as
// pointers to their first member and are found again by a cast plus a registry lookup. Rendered
// glyphs stay in a per-font cache that string batches point into, so the moment at which that
// cache is emptied matters. A string keeps a plain pointer to its font, which therefore has to
// outlive it.
std::u16string Widen(const char* s)
{
    std::u16string out;
    // The cast through unsigned char stops sign extension where char is signed: byte 0xE9 becomes
    // 0x00E9, not 0xFFE9. A null pointer gives an empty string, which covers a face without a
    // family or style name.
    for (; s && *s; ++s) out.push_back(char16_t(static_cast<unsigned char>(*s)));
    return out;
}

class FreeTypeSource final : public GlyphSource {
public:
    ~FreeTypeSource() override
    {
        // The face goes before the library that owns it. bytes_ is a member, so it is released
        // after this body has run and is still there while FreeType closes the face. After an Open
        // that failed early both handles are null and nothing is called.
        if (face_) DrawLib().FT_Done_Face(face_);
        if (lib_) DrawLib().FT_Done_FreeType(lib_);
    }

    bool Open(FontBytes bytes, int index, std::string* error)
    {
        bytes_ = std::move(bytes);
        if (std::string why; !DrawLibrariesReady(&why)) return Fail(error, why.c_str());
        if (DrawLib().FT_Init_FreeType(&lib_) != 0) return Fail(error, "FreeType cannot start");
        if (!bytes_.data || bytes_.size == 0 || bytes_.size > size_t(LONG_MAX) || index < 0 ||
            DrawLib().FT_New_Memory_Face(lib_, bytes_.data, FT_Long(bytes_.size), index, &face_) != 0) {
            // The destructor closes any face that is not null, so a failed open must leave null
            // here. The library handle stays set and is closed by the destructor.
            face_ = nullptr;
            return Fail(error, "not a font FreeType can read");
        }
        if (!FT_IS_SCALABLE(face_) || face_->units_per_EM == 0) return Fail(error, "the font has no outlines");
        info_.familyName = Widen(face_->family_name);
        info_.styleName = Widen(face_->style_name);
        info_.faceName = info_.familyName;
        if (!info_.styleName.empty() && info_.styleName != u"Regular") info_.faceName += u" " + info_.styleName;
        info_.unitsPerEm = face_->units_per_EM;
        info_.ascender = face_->ascender;
        info_.descender = face_->descender;
        // FreeType's height is the whole line distance, so the gap is what remains beyond ascender
        // and descender: height 2500, ascender 1900 and descender -500 leave 100. A height smaller
        // than their sum gives 0 instead of a negative gap.
        info_.lineGap = std::max(0, face_->height - (face_->ascender - face_->descender));
        // Font units run upwards, so top takes yMax and bottom takes yMin; top is the larger
        // number here, unlike in a device rectangle.
        info_.box = {LONG(face_->bbox.xMin), LONG(face_->bbox.yMax), LONG(face_->bbox.xMax), LONG(face_->bbox.yMin)};
        info_.maxAdvance = face_->max_advance_width;
        // Half the widest advance stands in for the average until the OS/2 table, if there is one
        // with a positive value, replaces it.
        info_.averageWidth = face_->max_advance_width / 2;
        if (auto* os2 = static_cast<TT_OS2*>(DrawLib().FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
            os2 && os2->xAvgCharWidth > 0)
            info_.averageWidth = os2->xAvgCharWidth;
        info_.bold = (face_->style_flags & FT_STYLE_FLAG_BOLD) != 0;
        info_.italic = (face_->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        info_.fixedPitch = FT_IS_FIXED_WIDTH(face_);
        info_.family = FaceFamilyClass(ClassDataOf(face_));
        const char* format = DrawLib().FT_Get_Font_Format(face_);
        info_.trueType = format && std::strcmp(format, "TrueType") == 0;
        info_.glyphCount = uint32_t(face_->num_glyphs);
        // FreeType selects a Unicode character map by itself when the font has one. Without this
        // fallback a font with other maps only would answer glyph 0 for each character.
        if (face_->charmap == nullptr && face_->num_charmaps > 0) DrawLib().FT_Set_Charmap(face_, face_->charmaps[0]);
        return true;
    }

    const FaceInfo& Face() const override { return info_; }

    HGLYPH GlyphOf(char32_t codePoint) override
    {
        // FreeType returns index 0, the missing glyph, for a character the font lacks;
        // BuildGlyphSet relies on that to leave such characters out.
        return HGLYPH(DrawLib().FT_Get_Char_Index(face_, FT_ULong(codePoint)));
    }

    // Outlines are in font units, the same at every size: each glyph's is read once and kept with the face (at most
    // kMostOutlineBytes of them; then they are read afresh).
    bool Outline(HGLYPH glyph, GlyphOutline* out) override
    {
        // The lock is held through the FreeType read as well as the lookup, because ReadOutline
        // goes through the face's one glyph slot and the result is then stored in the shared map.
        std::lock_guard<std::mutex> guard(outlinesLock_);
        if (auto it = outlines_.find(glyph); it != outlines_.end()) {
            *out = it->second.outline;
            return it->second.readable;
        }
        // A failed read is kept too, with readable false, so that a glyph without an outline is
        // not loaded again at each request.
        const bool readable = ReadOutline(glyph, out);
        const size_t bytes = sizeof(KeptOutline) + out->ops.size() * sizeof(GlyphOutline::Op) +
                             out->points.size() * sizeof(GlyphOutline::Point);
        // The map is emptied as a whole when the next outline would pass 4 MiB. An outline that is
        // larger than the bound by itself is returned to the caller but not kept, so outlineBytes_
        // stays within the bound.
        if (outlineBytes_ + bytes > kMostOutlineBytes) {
            outlines_.clear();
            outlineBytes_ = 0;
        }
        if (bytes <= kMostOutlineBytes) {
            outlines_.emplace(glyph, KeptOutline{readable, *out});
            outlineBytes_ += bytes;
        }
        return readable;
    }

    // Load asks for unscaled data, so the advance is in font units; callers pass it through Apply
    // to get pixels. A glyph that cannot be loaded advances by 0.
    double Advance(HGLYPH glyph) override { return Load(glyph) ? double(face_->glyph->metrics.horiAdvance) : 0; }

    double Kerning(HGLYPH left, HGLYPH right) override
    {
        // Both indexes are checked before FreeType sees them. The result is in font units like the
        // advance, and only its horizontal part is used; a missing pair or an error means no
        // adjustment.
        if (!FT_HAS_KERNING(face_) || left >= info_.glyphCount || right >= info_.glyphCount) return 0;
        FT_Vector v{};
        if (DrawLib().FT_Get_Kerning(face_, left, right, FT_KERNING_UNSCALED, &v) != 0) return 0;
        return double(v.x);
    }

private:
    struct KeptOutline {
        bool readable = false;
        GlyphOutline outline;
    };
    static constexpr size_t kMostOutlineBytes = size_t(4) << 20;

    bool ReadOutline(HGLYPH glyph, GlyphOutline* out)
    {
        out->ops.clear();
        out->points.clear();
        if (!Load(glyph) || face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
        FT_Outline_Funcs funcs{};
        funcs.move_to = [](const FT_Vector* to, void* user) {
            auto* o = static_cast<GlyphOutline*>(user);
            // FreeType reports no end of contour, so a new Move closes the figure before it and
            // the code after the decomposition closes the last one. Two contours thus become Move,
            // Line, Line, Close, Move, Line, Line, Close.
            if (!o->ops.empty() && o->ops.back() != GlyphOutline::Op::Close)
                o->ops.push_back(GlyphOutline::Op::Close);
            o->ops.push_back(GlyphOutline::Op::Move);
            o->points.push_back({double(to->x), double(to->y)});
            return 0;
        };
        funcs.line_to = [](const FT_Vector* to, void* user) {
            auto* o = static_cast<GlyphOutline*>(user);
            o->ops.push_back(GlyphOutline::Op::Line);
            o->points.push_back({double(to->x), double(to->y)});
            return 0;
        };
        funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) {
            // A quadratic curve is the cubic with control points two thirds of the way to its control point.
            auto* o = static_cast<GlyphOutline*>(user);
            // The last stored point is the current point, since Move, Line and Cubic each end by
            // pushing their end point and Close pushes none. From (0,0) with control (30,60) to
            // (60,0), the cubic's control points come out as (20,40) and (40,40).
            GlyphOutline::Point p0 = o->points.back();
            o->ops.push_back(GlyphOutline::Op::Cubic);
            o->points.push_back({p0.x + 2.0 / 3 * (c->x - p0.x), p0.y + 2.0 / 3 * (c->y - p0.y)});
            o->points.push_back({to->x + 2.0 / 3 * (c->x - to->x), to->y + 2.0 / 3 * (c->y - to->y)});
            o->points.push_back({double(to->x), double(to->y)});
            return 0;
        };
        funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
            auto* o = static_cast<GlyphOutline*>(user);
            o->ops.push_back(GlyphOutline::Op::Cubic);
            o->points.push_back({double(c1->x), double(c1->y)});
            o->points.push_back({double(c2->x), double(c2->y)});
            o->points.push_back({double(to->x), double(to->y)});
            return 0;
        };
        if (DrawLib().FT_Outline_Decompose(&face_->glyph->outline, &funcs, out) != 0) return false;
        if (!out->ops.empty()) out->ops.push_back(GlyphOutline::Op::Close);
        return true;
    }

    static bool Fail(std::string* error, const char* what)
    {
        if (error) *error = what;
        return false;
    }
    bool Load(HGLYPH glyph)
    {
        if (glyph >= info_.glyphCount) return false;
        // No size is ever set on the face, so glyphs are loaded unscaled: coordinates stay in font
        // units and one outline serves fonts of different sizes. The loaded glyph lives in the
        // face's single slot and is overwritten by the next load.
        return DrawLib().FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) == 0;
    }

    FontBytes bytes_;  // FreeType reads the face from them while it lives
    FT_Library lib_ = nullptr;
    FT_Face face_ = nullptr;
    FaceInfo info_;
    std::mutex outlinesLock_;
    std::unordered_map<HGLYPH, KeptOutline> outlines_;
    size_t outlineBytes_ = 0;
};

// A glyph's bits and data, kept by the font for the STROBJ batches and FONTOBJ_cGetGlyphs.
struct CachedGlyph {
    std::vector<BYTE> bits;  // a GLYPHBITS record
    // Holds a pointer into bits, as does the copy in data.gdf, so bits must not be resized without
    // setting both again, as RenderGlyph does.
    GLYPHDEF def{};
    GLYPHDATA data{};
};

struct Font {
    // Must stay the first member: FontFromObject casts a FONTOBJ pointer straight to a Font
    // pointer, and MakeFont hands out the address of this field.
    FONTOBJ fo{};
    std::shared_ptr<GlyphSource> source;
    XformPtr xform;
    Xform matrix;  // notional to device, without translation
    std::vector<BYTE> ifi;
    std::vector<BYTE> glyphSet;
    std::unordered_map<HGLYPH, CachedGlyph> glyphs;
    // A slot that is overwritten by the next call using it; the same slot also serves bit requests
    // when the glyph cache is full.
    CachedGlyph single;  // answer of the last FONTOBJ_cGetGlyphs with FO_PATHOBJ
    PathPtr path;
};

// Glyphs cached per font before the cache is emptied (between batches, never inside one).
constexpr size_t kMaxCachedGlyphs = 4096;
// A glyph image is at most this many pixels on a side; a larger one is drawn as its box's outline only.
constexpr double kMaxGlyphSide = 4096;

Registry<Font>& Fonts()
{
    // Allocated and not destroyed, so a font released during process exit still finds the
    // registry.
    static auto* r = new Registry<Font>;
    return *r;
}

std::atomic<ULONG> g_fontUniq{1};

Font* FontFromObject(FONTOBJ* pfo)
{
    auto* f = reinterpret_cast<Font*>(pfo);
    // The pointer is looked up in the registry before a caller uses it as a Font, so null or a
    // FONTOBJ that was not made here, or is already deleted, gives null. The entry points turn
    // that into their failure result.
    return f && Fonts().Has(f) ? f : nullptr;
}

std::pair<double, double> Apply(const Xform& m, double x, double y)
{
    // Row vector times matrix, without translation: x' = x*m11 + y*m21 and y' = x*m12 + y*m22.
    // With m11 = 0.01 and m22 = -0.01, the font point (500, 700) lands at (5, -7), above the
    // baseline on a device whose y runs down.
    return {x * m.m11 + y * m.m21, x * m.m12 + y * m.m22};
}

// Rounds to nearest and then limits to the 16-bit range, so that 40000 becomes 32767 instead of
// wrapping to a negative metric.
FWORD Clamp16(double v) { return FWORD(std::clamp(std::lround(v), long(SHRT_MIN), long(SHRT_MAX))); }

void BuildIfi(Font* f)
{
    const FaceInfo& face = f->source->Face();
    auto name = [](const std::u16string& s) { return s.substr(0, 63); };
    std::u16string family = name(face.familyName), style = name(face.styleName), full = name(face.faceName);
    // One buffer holds the structure followed by the three names, and the dpwsz fields are byte
    // offsets from its start. Each name takes its length plus a terminator, two bytes a unit: a
    // five-letter family needs 12 bytes.
    size_t offFamily = sizeof(IFIMETRICS);
    size_t offStyle = offFamily + (family.size() + 1) * 2;
    size_t offFace = offStyle + (style.size() + 1) * 2;
    size_t total = offFace + (full.size() + 1) * 2;
    total = (total + 7) & ~size_t(7);
    // The zero fill supplies the terminators of the names, which are copied without them, and
    // clears the fields not set below.
    f->ifi.assign(total, 0);
    std::memcpy(f->ifi.data() + offFamily, family.c_str(), family.size() * 2);
    std::memcpy(f->ifi.data() + offStyle, style.c_str(), style.size() * 2);
    std::memcpy(f->ifi.data() + offFace, full.c_str(), full.size() * 2);
    auto* ifi = reinterpret_cast<IFIMETRICS*>(f->ifi.data());
    ifi->cjThis = ULONG(total);
    ifi->dpwszFamilyName = PTRDIFF(offFamily);
    ifi->dpwszStyleName = PTRDIFF(offStyle);
    ifi->dpwszFaceName = PTRDIFF(offFace);
    ifi->dpwszUniqueName = PTRDIFF(offFace);
    ifi->jWinCharSet = 0;  // ANSI_CHARSET
    ifi->jWinPitchAndFamily = BYTE((face.fixedPitch ? FIXED_PITCH : VARIABLE_PITCH) | face.family);
    ifi->usWinWeight = face.bold ? 700 : 400;
    ifi->flInfo = (face.trueType ? FM_INFO_TECH_TRUETYPE : FM_INFO_TECH_OUTLINE_NOT_TRUETYPE) | FM_INFO_ARB_XFORMS |
                  FM_INFO_RETURNS_OUTLINES | FM_INFO_RETURNS_BITMAPS | FM_INFO_1BPP | FM_INFO_RIGHT_HANDED;
    if (face.fixedPitch) ifi->flInfo |= FM_INFO_CONSTANT_WIDTH;
    ifi->fsSelection = USHORT((face.italic ? FM_SEL_ITALIC : 0) | (face.bold ? FM_SEL_BOLD : 0));
    if (!face.italic && !face.bold) ifi->fsSelection = FM_SEL_REGULAR;
    ifi->fwdUnitsPerEm = Clamp16(face.unitsPerEm);
    ifi->fwdLowestPPEm = 1;
    ifi->fwdWinAscender = Clamp16(face.ascender);
    // The Win descender is a distance below the baseline and so positive, while the Mac and Typo
    // ones keep their sign: a descender of -500 is stored here as 500 and there as -500.
    ifi->fwdWinDescender = Clamp16(-face.descender);
    ifi->fwdMacAscender = Clamp16(face.ascender);
    ifi->fwdMacDescender = Clamp16(face.descender);
    ifi->fwdMacLineGap = Clamp16(face.lineGap);
    ifi->fwdTypoAscender = Clamp16(face.ascender);
    ifi->fwdTypoDescender = Clamp16(face.descender);
    ifi->fwdTypoLineGap = Clamp16(face.lineGap);
    ifi->fwdAveCharWidth = Clamp16(face.averageWidth);
    ifi->fwdMaxCharInc = Clamp16(face.maxAdvance);
    // Cap height, x-height and strikeout position are fixed fractions of the ascender, not
    // measured from glyphs: an ascender of 2000 gives 1400, 1000 and 600.
    ifi->fwdCapHeight = Clamp16(face.ascender * 0.7);
    ifi->fwdXHeight = Clamp16(face.ascender * 0.5);
    ifi->fwdUnderscoreSize = Clamp16(face.unitsPerEm / 20.0);
    ifi->fwdUnderscorePosition = Clamp16(-face.unitsPerEm / 10.0);
    ifi->fwdStrikeoutSize = ifi->fwdUnderscoreSize;
    ifi->fwdStrikeoutPosition = Clamp16(face.ascender * 0.3);
    ifi->chFirstChar = 0x20;
    ifi->chLastChar = 0xFF;
    ifi->chDefaultChar = 0x1F;
    ifi->chBreakChar = 0x20;
    ifi->wcFirstChar = 0x20;
    ifi->wcLastChar = 0xFFFF;
    ifi->wcDefaultChar = 0x20;
    ifi->wcBreakChar = 0x20;
    ifi->ptlBaseline = {1, 0};
    // A zero resolution is replaced by 1 so that neither part of the aspect ratio is zero.
    ifi->ptlAspect = {f->fo.sizLogResPpi.cx ? f->fo.sizLogResPpi.cx : 1,
                      f->fo.sizLogResPpi.cy ? f->fo.sizLogResPpi.cy : 1};
    ifi->ptlCaret = {0, 1};
    ifi->rclFontBox = face.box;
}

// Renders a glyph's outline under the font's transform into a 1-bit GLYPHBITS record. Without `drawBits` the
// record keeps its size and origin but no pixels: a caller that asked for the glyph's path reads only its
// metrics, which come from the outline, and so draws nothing through cairo.
void RenderGlyph(Font* f, HGLYPH hg, CachedGlyph* out, bool drawBits = true)
{
    GlyphOutline outline;
    bool have = f->source->Outline(hg, &outline);
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool any = false;
    // Holds the transformed points in the order of outline.points; the drawing loop below depends
    // on that order when it walks them beside the operations.
    std::vector<std::pair<double, double>> dev;
    if (have)
        for (const auto& p : outline.points) {
            // Snapped to 1/256 pixel (cairo's own precision), so that float transforms do not move an edge
            // that lies on a pixel boundary across it.
            auto d = Apply(f->matrix, p.x, p.y);
            d = {std::round(d.first * 256) / 256, std::round(d.second * 256) / 256};
            dev.push_back(d);
            minX = any ? std::min(minX, d.first) : d.first;
            maxX = any ? std::max(maxX, d.first) : d.first;
            minY = any ? std::min(minY, d.second) : d.second;
            maxY = any ? std::max(maxY, d.second) : d.second;
            any = true;
        }
    // Floor and ceiling take in each pixel the points touch: y from -11.13 to 2.4 gives top -12
    // and bottom 3. Control points count too, so the box may be larger than the ink. A glyph
    // without points gets an empty image of one pixel.
    LONG left = any ? LONG(std::floor(minX)) : 0, top = any ? LONG(std::floor(minY)) : 0;
    LONG right = any ? LONG(std::ceil(maxX)) : 1, bottom = any ? LONG(std::ceil(maxY)) : 1;
    // A flat outline lying on a pixel boundary would give a box with no width or height; one pixel
    // is the least size kept.
    if (right <= left) right = left + 1;
    if (bottom <= top) bottom = top + 1;
    // A glyph over the limit gets a blank one-pixel image, while its advance is still computed
    // below.
    if (right - left > kMaxGlyphSide || bottom - top > kMaxGlyphSide) {
        any = false;
        left = top = 0;
        right = bottom = 1;
    }
    LONG w = right - left, h = bottom - top;
    // Rows are padded to whole bytes: a width of 10 takes 2 bytes. The record is zeroed, so the
    // loop below needs to set only the ink bits.
    size_t rowBytes = size_t((w + 7) / 8);
    out->bits.assign(offsetof(GLYPHBITS, aj) + std::max<size_t>(rowBytes * size_t(h), 4), 0);
    auto* gb = reinterpret_cast<GLYPHBITS*>(out->bits.data());
    gb->ptlOrigin = {left, top};
    gb->sizlBitmap = {w, h};
    if (any && drawBits) {
        // The first glyph drawn opens cairo: a font over a document's own outlines asked for no library when it
        // was made, and the engine has no way to fail a glyph.
        if (std::string why; !DrawLibrariesReady(&why)) {
            std::fprintf(stderr, "qvplatform: a glyph drawn without cairo: %s\n", why.c_str());
            std::abort();
        }
        cairo_surface_t* img = DrawLib().cairo_image_surface_create(CAIRO_FORMAT_A8, int(w), int(h));
        cairo_t* cr = DrawLib().cairo_create(img);
        DrawLib().cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        DrawLib().cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        // Moves the box's top left corner to pixel (0,0) of the image; ptlOrigin carries the same
        // offset back to whoever places the glyph.
        DrawLib().cairo_translate(cr, -double(left), -double(top));
        // Index of the next unused point. Move and Line take one, Cubic takes three and Close
        // none, so operations and points must stay in step with what ReadOutline stored.
        size_t k = 0;
        for (GlyphOutline::Op op : outline.ops) {
            switch (op) {
            case GlyphOutline::Op::Move: DrawLib().cairo_move_to(cr, dev[k].first, dev[k].second), ++k; break;
            case GlyphOutline::Op::Line: DrawLib().cairo_line_to(cr, dev[k].first, dev[k].second), ++k; break;
            case GlyphOutline::Op::Cubic:
                DrawLib().cairo_curve_to(cr, dev[k].first, dev[k].second, dev[k + 1].first, dev[k + 1].second,
                                         dev[k + 2].first, dev[k + 2].second);
                k += 3;
                break;
            case GlyphOutline::Op::Close: DrawLib().cairo_close_path(cr); break;
            }
        }
        DrawLib().cairo_fill(cr);
        DrawLib().cairo_destroy(cr);
        // Cairo requires the flush before the pixels are read directly from memory.
        DrawLib().cairo_surface_flush(img);
        const BYTE* data = DrawLib().cairo_image_surface_get_data(img);
        int stride = DrawLib().cairo_image_surface_get_stride(img);
        // Packs one byte a pixel into one bit a pixel, leftmost pixel in the highest bit: x = 10
        // sets 0x20 in the row's second byte. The image is read by cairo's stride, which may be
        // wider than w, and written by rowBytes.
        for (LONG y = 0; y < h; ++y)
            for (LONG x = 0; x < w; ++x)
                if (data[static_cast<ptrdiff_t>(y) * stride + x] >= 0x80)
                    gb->aj[size_t(y) * rowBytes + size_t(x >> 3)] |= BYTE(0x80 >> (x & 7));
        DrawLib().cairo_surface_destroy(img);
    }
    auto adv = Apply(f->matrix, f->source->Advance(hg), 0);
    double advLen = std::hypot(adv.first, adv.second);
    GLYPHDATA& gd = out->data;
    gd = {};
    gd.hg = hg;
    // The advance length in 28.4 fixed point, sixteen units a pixel: 12.29 pixels is 196.64,
    // stored as 197. ptqD below keeps the same advance as a vector in 32.32, scaled by 2 to the
    // 32nd.
    gd.fxD = FIX(std::lround(advLen * 16));
    gd.fxA = LTOFX(left);
    gd.fxAB = LTOFX(right);
    // The ink distances count upwards from the baseline while top and bottom run down, hence the
    // sign: top -12 becomes +12 pixels, or 192, and bottom 3 becomes -48.
    gd.fxInkTop = LTOFX(-top);
    gd.fxInkBottom = LTOFX(-bottom);
    gd.rclInk = {left, top, right, bottom};
    gd.ptqD.x.QuadPart = LONGLONG(adv.first * 4294967296.0);
    gd.ptqD.y.QuadPart = LONGLONG(adv.second * 4294967296.0);
    // Set after bits has its final size, since the assignment above may move the buffer.
    out->def.pgb = gb;
    gd.gdf = out->def;
}

CachedGlyph* GlyphBits(Font* f, HGLYPH hg)
{
    auto it = f->glyphs.find(hg);
    if (it != f->glyphs.end()) return &it->second;
    // References to elements of an unordered_map survive later insertions, so pointers handed out
    // for earlier glyphs of a batch hold while more are added. They end when the map is cleared.
    CachedGlyph& g = f->glyphs[hg];
    RenderGlyph(f, hg, &g);
    return &g;
}

bool GlyphPath(Font* f, HGLYPH hg)
{
    GlyphOutline outline;
    // Replaces the font's one path, so the path given out by an earlier call dies here. False is
    // returned when a path cannot be made or extended, which the caller reports as no glyph.
    f->path.reset(EngCreatePath());
    if (!f->path) return false;
    if (!f->source->Outline(hg, &outline)) return true;  // a glyph without outline: an empty path
    size_t k = 0;
    auto fx = [&](size_t i) {
        auto d = Apply(f->matrix, outline.points[i].x, outline.points[i].y);
        // Points go to 28.4 fixed point directly from the transform, without the 1/256 snapping
        // used for the bits: 5.3 pixels becomes 85.
        return POINTFIX{FIX(std::lround(d.first * 16)), FIX(std::lround(d.second * 16))};
    };
    for (GlyphOutline::Op op : outline.ops) {
        BOOL ok = TRUE;
        switch (op) {
        case GlyphOutline::Op::Move: ok = PATHOBJ_bMoveTo(f->path.get(), fx(k++)); break;
        case GlyphOutline::Op::Line: {
            POINTFIX p = fx(k++);
            ok = PATHOBJ_bPolyLineTo(f->path.get(), &p, 1);
            break;
        }
        case GlyphOutline::Op::Cubic: {
            POINTFIX p[3] = {fx(k), fx(k + 1), fx(k + 2)};
            k += 3;
            ok = PATHOBJ_bPolyBezierTo(f->path.get(), p, 3);
            break;
        }
        case GlyphOutline::Op::Close: ok = PATHOBJ_bCloseFigure(f->path.get()); break;
        }
        if (!ok) return false;
    }
    return true;
}

void BuildGlyphSet(Font* f)
{
    struct Run {
        WCHAR low;
        std::vector<HGLYPH> handles;
    };
    std::vector<Run> runs;
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        HGLYPH g = f->source->GlyphOf(c);
        if (!g) continue;
        // A run covers consecutive characters, so a gap starts a new one: glyphs for A to C and E
        // give two runs, of 3 and 1. A run also ends at 0xFFFF handles, the most that the 16-bit
        // cGlyphs can hold.
        if (runs.empty() || runs.back().low + runs.back().handles.size() != c || runs.back().handles.size() == 0xFFFF)
            runs.push_back({WCHAR(c), {}});
        runs.back().handles.push_back(g);
    }
    size_t glyphs = 0;
    for (const Run& r : runs) glyphs += r.handles.size();
    // Space for at least one run is kept, so the header is complete even for a font that maps no
    // character.
    size_t head = offsetof(FD_GLYPHSET, awcrun) + std::max<size_t>(runs.size(), 1) * sizeof(WCRUN);
    f->glyphSet.assign(head + glyphs * sizeof(HGLYPH), 0);
    auto* gs = reinterpret_cast<FD_GLYPHSET*>(f->glyphSet.data());
    gs->cjThis = ULONG(f->glyphSet.size());
    gs->cGlyphsSupported = ULONG(glyphs);
    gs->cRuns = ULONG(runs.size());
    auto* handles = reinterpret_cast<HGLYPH*>(f->glyphSet.data() + head);
    for (size_t i = 0; i < runs.size(); ++i) {
        gs->awcrun[i].wcLow = runs[i].low;
        gs->awcrun[i].cGlyphs = USHORT(runs[i].handles.size());
        // The run points into the same buffer, behind the run table, so glyphSet must not be
        // resized or copied elsewhere once it is built.
        gs->awcrun[i].phg = handles;
        std::memcpy(handles, runs[i].handles.data(), runs[i].handles.size() * sizeof(HGLYPH));
        handles += runs[i].handles.size();
    }
}

// Strings ------------------------------------------------------------------------------------------

struct String {
    // First member for the same reason as in Font: StringFromObject casts the STROBJ pointer back
    // to the whole string.
    STROBJ so{};
    Font* font = nullptr;
    std::vector<GLYPHPOS> pos;
    std::vector<POINTFIX> advances;  // device advance of each glyph, FIX
    std::u16string text;
    // Index of the first glyph of the next batch; EnumBatch advances it and STROBJ_vEnumStart sets
    // it back to 0.
    size_t next = 0;
};

// Glyphs per STROBJ_bEnum batch.
constexpr size_t kBatch = 64;
constexpr size_t kMaxGlyphs = 65536;

Registry<String>& Strings()
{
    static auto* r = new Registry<String>;
    return *r;
}

String* StringFromObject(STROBJ* pstro)
{
    auto* s = reinterpret_cast<String*>(pstro);
    return s && Strings().Has(s) ? s : nullptr;
}

// Run last, when positions and text are complete: the STROBJ receives plain pointers into both
// vectors, and growing either afterwards would leave them dangling.
StringPtr FinishString(String* s, bool laidOut)
{
    Font* f = s->font;
    const FaceInfo& face = f->source->Face();
    s->so.cGlyphs = ULONG(s->pos.size());
    s->so.pwszOrg = s->text.data();
    if (laidOut) s->so.flAccel |= SO_FLAG_DEFAULT_PLACEMENT;
    bool sameY = true, sameX = true, forward = true, backward = true;
    for (size_t i = 1; i < s->pos.size(); ++i) {
        sameY &= s->pos[i].ptl.y == s->pos[0].ptl.y;
        sameX &= s->pos[i].ptl.x == s->pos[0].ptl.x;
        // Both axes are compared with the previous glyph, and equal positions count for both
        // directions. That is why SO_REVERSED also needs forward to be false: glyphs stacked on
        // one point are not a reversed string.
        forward &= s->pos[i].ptl.x >= s->pos[i - 1].ptl.x && s->pos[i].ptl.y >= s->pos[i - 1].ptl.y;
        backward &= s->pos[i].ptl.x <= s->pos[i - 1].ptl.x && s->pos[i].ptl.y <= s->pos[i - 1].ptl.y;
    }
    if (s->pos.size() > 1) {
        if (sameY) s->so.flAccel |= SO_HORIZONTAL;
        else if (sameX) s->so.flAccel |= SO_VERTICAL;
        if ((sameY || sameX) && backward && !forward) s->so.flAccel |= SO_REVERSED;
    } else if (f->matrix.m12 == 0 && f->matrix.m21 == 0) {
        s->so.flAccel |= SO_HORIZONTAL;
    }
    // The background box: each glyph's advance box from the ascender to the descender, transformed.
    bool any = false;
    RECTL box{};
    for (size_t i = 0; i < s->pos.size(); ++i) {
        double ox = s->pos[i].ptl.x, oy = s->pos[i].ptl.y;
        double adv = f->source->Advance(s->pos[i].hg);
        const double corners[4][2] = {{0, double(face.ascender)},
                                      {adv, double(face.ascender)},
                                      {0, double(face.descender)},
                                      {adv, double(face.descender)}};
        // All four corners are needed because a rotated or sheared advance box can have its
        // extremes at any of them.
        for (const auto& c : corners) {
            auto d = Apply(f->matrix, c[0], c[1]);
            LONG x0 = LONG(std::floor(ox + d.first)), y0 = LONG(std::floor(oy + d.second));
            LONG x1 = LONG(std::ceil(ox + d.first)), y1 = LONG(std::ceil(oy + d.second));
            // The first corner starts the box; otherwise the origin (0,0) would be drawn into it.
            // A string without glyphs keeps an empty box.
            if (!any) box = {x0, y0, x1, y1};
            box = {std::min(box.left, x0), std::min(box.top, y0), std::max(box.right, x1), std::max(box.bottom, y1)};
            any = true;
        }
    }
    s->so.rclBkGround = box;
    // A string that fits one batch exposes its positions directly; a longer one gives null and has
    // to be enumerated.
    s->so.pgp = s->pos.size() <= kBatch ? s->pos.data() : nullptr;
    return StringPtr(&s->so);
}

LONG Round(FIX v) { return FXTOLROUND(v); }

}  // namespace

std::shared_ptr<GlyphSource> OpenFontFile(std::span<const BYTE> bytes, int faceIndex, std::string* error)
{
    auto copy = std::make_shared<const std::vector<BYTE>>(bytes.begin(), bytes.end());
    // The third member shares ownership of the copied bytes, so they live as long as the source
    // that FreeType reads them through. The caller's span may go once this returns.
    return OpenSharedFontFile({copy->data(), copy->size(), copy}, faceIndex, error);
}

std::shared_ptr<GlyphSource> OpenSharedFontFile(FontBytes bytes, int faceIndex, std::string* error)
{
    auto src = std::make_shared<FreeTypeSource>();
    if (!src->Open(std::move(bytes), faceIndex, error)) return nullptr;
    return src;
}

FontPtr MakeFont(std::shared_ptr<GlyphSource> source, const XFORML& m, FLONG flSimulations, ULONG iUniq,
                 SIZE logicalResolution)
{
    if (!source) return nullptr;
    double det = double(m.eM11) * m.eM22 - double(m.eM12) * m.eM21;
    // A transform without area, or with values that are not finite, makes no font.
    if (det == 0 || !std::isfinite(det)) return nullptr;
    const FaceInfo& face = source->Face();
    if (face.unitsPerEm <= 0) return nullptr;
    auto* f = new Font;
    f->source = std::move(source);
    InitXform(&f->matrix, {m.eM11, m.eM12, m.eM21, m.eM22, 0, 0});
    auto em = Apply(f->matrix, face.unitsPerEm, 0), emUp = Apply(f->matrix, 0, face.unitsPerEm);
    // Bounds the em in both directions to 16384 pixels, measured after the transform so that
    // rotation does not matter. The font is not registered yet, so it is deleted directly here.
    if (std::hypot(em.first, em.second) > 16384 || std::hypot(emUp.first, emUp.second) > 16384) {
        delete f;
        return nullptr;
    }
    // The transform a driver reads maps notional space as GDI gives it to drivers: its y runs down, as the
    // device's does, so the ascender side is (0, -em); the glyph source's units run up, hence the second row
    // negated.
    f->xform = MakeXform({m.eM11, m.eM12, -m.eM21, -m.eM22, 0, 0});
    // Zero means the caller has no identity to give, and the next number of the process-wide
    // counter is used.
    f->fo.iUniq = iUniq ? iUniq : g_fontUniq++;
    f->fo.iFace = 1;
    auto maxAdv = Apply(f->matrix, face.maxAdvance, 0);
    f->fo.cxMax = ULONG(std::ceil(std::hypot(maxAdv.first, maxAdv.second)));
    f->fo.flFontType = (face.trueType ? FO_TYPE_TRUETYPE : (FO_TYPE_OPENTYPE | FO_CFF)) |
                       (flSimulations & (FO_SIM_BOLD | FO_SIM_ITALIC));
    // Identifies the typeface by its source object, so fonts of different sizes made over one
    // shared source get the same value.
    f->fo.iTTUniq = reinterpret_cast<ULONG_PTR>(f->source.get());
    f->fo.sizLogResPpi = logicalResolution;
    f->fo.ulStyleSize = ULONG(std::lround(std::hypot(emUp.first, emUp.second)));
    BuildIfi(f);
    // FontDeleter deletes only what the registry knows, so the font has to be added before its
    // pointer is handed out.
    Fonts().Add(f);
    return FontPtr(&f->fo);
}

void FontDeleter::operator()(FONTOBJ* p) const
{
    Font* f = FontFromObject(p);
    if (!f) return;
    // Taken out of the registry before it is deleted, so later lookups no longer match the freed
    // address.
    Fonts().Remove(f);
    delete f;
}

StringPtr MakePlacedString(FONTOBJ* pfo, std::span<const HGLYPH> glyphs, std::span<const POINTFIX> positions,
                           std::u16string_view text)
{
    Font* f = FontFromObject(pfo);
    if (!f || glyphs.size() != positions.size() || glyphs.size() > kMaxGlyphs) return nullptr;
    auto* s = new String;
    s->font = f;
    for (size_t i = 0; i < glyphs.size(); ++i)
        s->pos.push_back({glyphs[i], nullptr, {Round(positions[i].x), Round(positions[i].y)}});
    // A driver pairs text with glyphs by index, so the text is used only when the counts are
    // equal.
    if (text.size() == glyphs.size()) {
        s->text = text;
    } else {
        // Without one code unit per glyph the string carries the glyph indexes themselves.
        for (HGLYPH g : glyphs) s->text.push_back(char16_t(g));
        s->so.flAccel |= SO_GLYPHINDEX_TEXTOUT;
    }
    for (HGLYPH g : glyphs) {
        auto d = Apply(f->matrix, f->source->Advance(g), 0);
        s->advances.push_back({FIX(std::lround(d.first * 16)), FIX(std::lround(d.second * 16))});
    }
    Strings().Add(s);
    return FinishString(s, false);
}

StringPtr MakeLaidOutString(FONTOBJ* pfo, std::u16string_view text, POINTFIX origin, bool kerning)
{
    Font* f = FontFromObject(pfo);
    if (!f || text.size() > kMaxGlyphs) return nullptr;
    auto* s = new String;
    s->font = f;
    // The pen stays in fractional pixels and only the stored position is rounded, so errors do not
    // add up: advances of 7.4 place glyphs at 0, 7, 15 and 22, where adding rounded advances would
    // give 0, 7, 14 and 21.
    double penX = origin.x / 16.0, penY = origin.y / 16.0;
    HGLYPH previous = 0;
    bool first = true;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // Joins a surrogate pair into one character: D83D DE00 gives 0x10000 + 0xF400 + 0x200
            // = 0x1F600. A lone surrogate is not joined and is looked up as it stands.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        HGLYPH g = f->source->GlyphOf(c);
        // Kerning shifts the pen before the glyph is placed, so it shows in the positions but not
        // in the stored advances.
        if (kerning && !first) {
            auto k = Apply(f->matrix, f->source->Kerning(previous, g), 0);
            penX += k.first;
            penY += k.second;
        }
        s->pos.push_back({g, nullptr, {LONG(std::lround(penX)), LONG(std::lround(penY))}});
        // One code unit is stored for each glyph, so a character beyond 0xFFFF is replaced by
        // U+FFFD to keep text and glyphs aligned.
        s->text.push_back(c > 0xFFFF ? char16_t(0xFFFD) : char16_t(c));
        auto d = Apply(f->matrix, f->source->Advance(g), 0);
        s->advances.push_back({FIX(std::lround(d.first * 16)), FIX(std::lround(d.second * 16))});
        penX += d.first;
        penY += d.second;
        previous = g;
        first = false;
    }
    Strings().Add(s);
    return FinishString(s, true);
}

void StringDeleter::operator()(STROBJ* p) const
{
    String* s = StringFromObject(p);
    if (!s) return;
    Strings().Remove(s);
    delete s;
}

}  // namespace qvp::gdi

using namespace qvp::gdi;

ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph)
{
    Font* f = FontFromObject(pfo);
    // One glyph is answered per call; another count, a missing pointer or an unknown mode yields
    // 0.
    if (!f || cGlyph != 1 || !phg || !ppvGlyph) return 0;
    if (iMode == FO_GLYPHBITS) {
        // A full cache is never emptied here (a string's batch may still point into it): the glyph is then
        // made in the single slot, valid until the next call as the DDI promises.
        if (f->glyphs.size() >= kMaxCachedGlyphs && !f->glyphs.count(*phg)) {
            RenderGlyph(f, *phg, &f->single);
            *ppvGlyph = &f->single.data;
        } else {
            *ppvGlyph = &GlyphBits(f, *phg)->data;
        }
        return 1;
    }
    if (iMode == FO_PATHOBJ) {
        if (!GlyphPath(f, *phg)) return 0;
        // Has to come before the path pointer is stored, because RenderGlyph resets the data and
        // points gdf at the bits. The next line then replaces that pointer with the path, as the
        // two share a union.
        RenderGlyph(f, *phg, &f->single, /*drawBits=*/false);
        f->single.data.gdf.ppo = f->path.get();
        *ppvGlyph = &f->single.data;
        return 1;
    }
    return 0;
}

IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo)
{
    Font* f = FontFromObject(pfo);
    return f ? reinterpret_cast<IFIMETRICS*>(f->ifi.data()) : nullptr;
}

XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo)
{
    Font* f = FontFromObject(pfo);
    return f ? f->xform.get() : nullptr;
}

VOID FONTOBJ_vGetInfo(FONTOBJ* pfo, ULONG cjSize, FONTINFO* pfi)
{
    Font* f = FontFromObject(pfo);
    // Too small a buffer is left untouched, as nothing is written unless the whole structure fits.
    if (!f || !pfi || cjSize < sizeof(FONTINFO)) return;
    FONTINFO info{};
    info.cjThis = sizeof(FONTINFO);
    info.flCaps = FO_OUTLINE_CAPABLE;
    info.cGlyphsSupported = f->source->Face().glyphCount;
    const FaceInfo& face = f->source->Face();
    auto box = Apply(f->matrix, face.box.right - face.box.left, face.box.top - face.box.bottom);
    ULONG w = ULONG(std::ceil(std::fabs(box.first))) + 1, h = ULONG(std::ceil(std::fabs(box.second))) + 1;
    info.cjMaxGlyph1 = ULONG(offsetof(GLYPHBITS, aj)) + (w + 7) / 8 * h;
    info.cjMaxGlyph4 = ULONG(offsetof(GLYPHBITS, aj)) + (w + 1) / 2 * h;
    info.cjMaxGlyph8 = ULONG(offsetof(GLYPHBITS, aj)) + w * h;
    info.cjMaxGlyph32 = ULONG(offsetof(GLYPHBITS, aj)) + w * h * 4;
    *pfi = info;
}

FD_GLYPHSET* FONTOBJ_pfdg(FONTOBJ* pfo)
{
    Font* f = FontFromObject(pfo);
    if (!f) return nullptr;
    // Built at the first request, since it looks up 63488 characters; the buffer is not empty
    // afterwards, even for a font without characters, so this happens once.
    if (f->glyphSet.empty()) BuildGlyphSet(f);
    return reinterpret_cast<FD_GLYPHSET*>(f->glyphSet.data());
}

ULONG FONTOBJ_cGetAllGlyphHandles(FONTOBJ* pfo, HGLYPH* phg)
{
    Font* f = FontFromObject(pfo);
    if (!f) return 0;
    ULONG n = f->source->Face().glyphCount;
    // Handles are glyph indexes, running from 0 to the count less one. With a null array only the
    // count is returned, which lets a caller size the array first.
    if (phg)
        for (ULONG i = 0; i < n; ++i) phg[i] = i;
    return n;
}

VOID STROBJ_vEnumStart(STROBJ* pstro)
{
    if (String* s = StringFromObject(pstro)) s->next = 0;
}

namespace {
BOOL EnumBatch(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos, bool withBits)
{
    String* s = StringFromObject(pstro);
    if (!pc || !ppgpos) return FALSE;
    *pc = 0;
    *ppgpos = nullptr;
    // A finished or unknown string reports zero glyphs and a null batch, both already set above.
    if (!s || s->next >= s->pos.size()) return FALSE;
    // With 150 glyphs the batches are 64, 64 and 22. The result tells whether more follow, so the
    // third call returns FALSE along with its 22 glyphs, and a caller must use the batch before it
    // tests the result.
    size_t n = std::min(kBatch, s->pos.size() - s->next);
    GLYPHPOS* batch = s->pos.data() + s->next;
    if (withBits) {
        Font* f = s->font;
        // The cache is emptied only between batches, so the GLYPHDEFs of this batch stay valid.
        if (f->glyphs.size() + n > kMaxCachedGlyphs) f->glyphs.clear();
        // Each glyph is rendered at its first use, and repeats within the batch share one
        // GLYPHDEF. The check above counts the whole batch as new, so the cache cannot pass its
        // limit while these pointers are taken.
        for (size_t i = 0; i < n; ++i) batch[i].pgdf = &GlyphBits(f, batch[i].hg)->def;
    }
    *pc = ULONG(n);
    *ppgpos = batch;
    s->next += n;
    return s->next < s->pos.size() ? TRUE : FALSE;
}
}  // namespace

BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos) { return EnumBatch(pstro, pc, ppgpos, true); }

BOOL STROBJ_bEnumPositionsOnly(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos)
{
    return EnumBatch(pstro, pc, ppgpos, false);
}

BOOL STROBJ_bGetAdvanceWidths(STROBJ* pso, ULONG iFirst, ULONG c, POINTQF* pptqD)
{
    String* s = StringFromObject(pso);
    // The count is compared with what remains after iFirst instead of adding the two, since iFirst
    // + c could wrap around. The earlier test keeps the subtraction from going below zero.
    if (!s || !pptqD || iFirst > s->advances.size() || c > s->advances.size() - iFirst) return FALSE;
    for (ULONG i = 0; i < c; ++i) {
        // FIX to 32.32: shift by 28.
        pptqD[i].x.QuadPart = LONGLONG(s->advances[iFirst + i].x) * (LONGLONG(1) << 28);
        // FIX has 4 fraction bits and the result 32: 24, or 1.5 pixels, becomes 24 times 2 to the
        // 28th, which is 1.5 times 2 to the 32nd. Multiplying also suits negative advances.
        pptqD[i].y.QuadPart = LONGLONG(s->advances[iFirst + i].y) * (LONGLONG(1) << 28);
    }
    return TRUE;
}

DWORD STROBJ_dwGetCodePage(STROBJ* /*pstro*/) { return 1200; }  // the strings carry UTF-16
