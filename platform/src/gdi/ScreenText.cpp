// Text on screen and memory contexts: laid out as the font measures it (gdi/ScreenFonts.h) and drawn by the
// engine, or added to the open path as glyph outlines.
#include <map>
#include <mutex>
#include <tuple>

#include "gdi/ScreenDrawing.h"
#include "gdi/ScreenFonts.h"
#include "win/error.h"
#include "win/gdidraw.h"

namespace qvp::gdi {

namespace {

// The font object the engine draws a measured font with, kept while the process draws with it.
FONTOBJ* EngineFont(const MeasuredFont& m, FLONG sims)
{
    static std::mutex lock;
    static auto* cache = new std::map<std::tuple<const GlyphSource*, double, FLONG>, FontPtr>;
    std::lock_guard<std::mutex> guard(lock);
    auto key = std::make_tuple(m.source.get(), m.scale, sims);
    auto it = cache->find(key);
    if (it != cache->end()) return it->second.get();
    if (cache->size() > 64) cache->clear();
    XFORML x{FLOATL(m.scale), 0, 0, FLOATL(-m.scale), 0, 0};
    FontPtr font = MakeFont(m.source, x, sims, 0, SIZE{96, 96});
    FONTOBJ* raw = font.get();
    if (font) (*cache)[key] = std::move(font);
    return raw;
}

// Draws a laid-out text at a canvas baseline point; underline as the font asks. `text` names the characters
// for the engine's string when each glyph stands for one code unit.
void DrawGlyphs(Target& t, const MeasuredFont& m, const LOGFONTW& lf, std::u16string_view text,
                const ShapedText& laid, POINT baseline, COLORREF color)
{
    if (!t.Drawable() || !m.source || laid.glyphs.empty()) return;
    FLONG sims = 0;
    if (lf.lfWeight >= FW_SEMIBOLD && !m.source->Face().bold) sims |= FO_SIM_BOLD;
    if (lf.lfItalic && !m.source->Face().italic) sims |= FO_SIM_ITALIC;
    FONTOBJ* font = EngineFont(m, sims);
    if (!font) return;
    std::vector<HGLYPH> glyphs;
    std::vector<POINTFIX> positions;
    for (const ShapedText::Glyph& g : laid.glyphs) {
        glyphs.push_back(g.index);
        positions.push_back({(baseline.x + g.x) * 16, (baseline.y + g.y) * 16});
    }
    const LONG x = baseline.x + laid.Width();
    StringPtr str =
        MakePlacedString(font, glyphs, positions, glyphs.size() == text.size() ? text : std::u16string_view());
    if (!str) return;
    BrushPtr fore = SolidBrush(color);
    RECTL extra[3] = {};
    int n = 0;
    const LONG thick = std::max<LONG>(1, m.metrics.tmHeight / 14);
    if (lf.lfUnderline) extra[n++] = {baseline.x, baseline.y + 1, x, baseline.y + 1 + thick};
    if (lf.lfStrikeOut) {
        LONG y = baseline.y - m.metrics.tmAscent / 3;
        extra[n++] = {baseline.x, y, x, y + thick};
    }
    EngTextOut(t.So(), str.get(), font, t.Clip(), n ? extra : nullptr, nullptr, fore.get(), nullptr, nullptr,
               MixOf(R2_COPYPEN));
}

// While a path is open: the outlines of a laid-out text's glyphs, its baseline starting at a logical point, join
// the path (nothing is painted); false when no path is open.
bool RecordTextInPath(HDC hdc, const MeasuredFont& m, const ShapedText& laid, double left, double baseline)
{
    DrawState s;
    if (!ReadDrawState(hdc, &s) || !s.pathOpen) return false;
    Figures figures;
    if (m.source) {
        // A face's glyph slot is shared: outlines are read one at a time.
        static std::mutex reading;
        std::lock_guard<std::mutex> guard(reading);
        GlyphOutline outline;
        for (const ShapedText::Glyph& g : laid.glyphs) {
            if (!m.source->Outline(g.index, &outline)) continue;
            const double ox = left + g.x, oy = baseline + g.y;
            size_t k = 0;
            auto at = [&](size_t i) {
                const GlyphOutline::Point& p = outline.points[i];
                return POINT{Round(ox + p.x * m.scale), Round(oy - p.y * m.scale)};
            };
            for (GlyphOutline::Op op : outline.ops) {
                switch (op) {
                case GlyphOutline::Op::Move: figures.push_back({{at(k++)}, {}, false}); break;
                case GlyphOutline::Op::Line:
                    if (figures.empty()) break;
                    figures.back().points.push_back(at(k++));
                    figures.back().bezier.push_back(0);
                    break;
                case GlyphOutline::Op::Cubic:
                    if (figures.empty()) break;
                    for (int j = 0; j < 3; ++j) {
                        figures.back().points.push_back(at(k++));
                        figures.back().bezier.push_back(1);
                    }
                    break;
                case GlyphOutline::Op::Close:
                    if (!figures.empty()) figures.back().closed = true;
                    break;
                }
            }
        }
    }
    return RecordInPath(hdc, figures);
}

LOGFONTW FontOf(const Target& t)
{
    LOGFONTW lf{};
    if (!t.font || !FontRecord(t.font, &lf)) FontRecord(GetStockObject(SYSTEM_FONT), &lf);
    return lf;
}

}  // namespace

bool DrawTextRun(HDC hdc, int x, int y, std::u16string_view text, LONG underlineFrom, LONG underlineTo)
{
    Target t;
    if (!Prepare(hdc, &t)) return false;
    auto m = ContextFont(hdc);
    if (!m) return true;
    if (t.st.pathOpen) {
        RecordTextInPath(hdc, *m, m->Shape(text), x, y + m->metrics.tmAscent);
        return true;
    }
    if (!t.Drawable()) return true;
    LOGFONTW lf = FontOf(t);
    POINT origin = t.Canvas(x, y);
    const ShapedText laid = m->Shape(text);
    const LONG width = laid.Width();
    if (t.st.backMode == OPAQUE) {
        BrushPtr back = SolidBrush(t.st.back);
        FillCanvasRect(t, {origin.x, origin.y, origin.x + width, origin.y + m->metrics.tmHeight}, back.get());
    }
    POINT baseline{origin.x, origin.y + m->metrics.tmAscent};
    DrawGlyphs(t, *m, lf, text, laid, baseline, t.st.text);
    if (underlineTo > underlineFrom) {
        BrushPtr fore = SolidBrush(t.st.text);
        FillCanvasRect(t, {origin.x + underlineFrom, baseline.y + 1, origin.x + underlineTo, baseline.y + 2},
                       fore.get());
    }
    return true;
}

}  // namespace qvp::gdi

using namespace qvp::gdi;

// Text ----------------------------------------------------------------------------------------------------------

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c, const INT* lpDx)
{
    if ((c > 0 && !lpString) || c > 0x10000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Target t;
    if (!Prepare(hdc, &t)) return FALSE;
    auto m = ContextFont(hdc);
    if (!m) return FALSE;
    std::u16string_view text(lpString ? lpString : u"", c);
    // Shaped as GetTextExtentPoint32W measures it; with lpDx, a glyph per character (a surrogate pair is one)
    // at the caller's advances.
    const ShapedText laid = lpDx ? m->Unshaped(text, lpDx) : m->Shape(text);
    const LONG width = laid.Width();
    const bool updateCp = (t.st.align & TA_UPDATECP) != 0;
    if (updateCp) {
        x = t.st.current.x;
        y = t.st.current.y;
    }
    // The text's cell from the alignment, in logical units (one a pixel under MM_TEXT).
    const UINT horizontal = t.st.align & (TA_CENTER | TA_RIGHT);
    const UINT vertical = t.st.align & TA_BASELINE;
    LONG left = horizontal == TA_CENTER ? x - width / 2 : horizontal == TA_RIGHT ? x - width : x;
    if (updateCp) {
        const LONG next = horizontal == TA_RIGHT ? x - width : x + (horizontal == TA_CENTER ? 0 : width);
        ChangeDrawState(hdc, [&](DrawState& s) { s.current.x = next; });
    }
    if (t.st.pathOpen) {
        const LONG baseline = vertical == TA_BASELINE ? y
                              : vertical == TA_BOTTOM ? y - m->metrics.tmHeight + m->metrics.tmAscent
                                                      : y + m->metrics.tmAscent;
        RecordTextInPath(hdc, *m, laid, left, baseline);
        return TRUE;
    }
    if (!t.Drawable()) return TRUE;
    POINT at = t.Canvas(left, y);
    LONG top = vertical == TA_BASELINE ? at.y - m->metrics.tmAscent
               : vertical == TA_BOTTOM ? at.y - m->metrics.tmHeight
                                       : at.y;
    if (lprect && (options & ETO_OPAQUE)) {
        BrushPtr back = SolidBrush(t.st.back);
        FillCanvasRect(t, t.Box(*lprect), back.get());
    }
    if (lprect && (options & ETO_CLIPPED)) {
        t.clip.Intersect(t.Box(*lprect));
        t.clipObject.reset();
    }
    if (t.st.backMode == OPAQUE && !(lprect && (options & ETO_OPAQUE))) {
        BrushPtr back = SolidBrush(t.st.back);
        FillCanvasRect(t, {at.x, top, at.x + width, top + m->metrics.tmHeight}, back.get());
    }
    DrawGlyphs(t, *m, FontOf(t), text, laid, {at.x, top + m->metrics.tmAscent}, t.st.text);
    return TRUE;
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c)
{
    if (c < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return ExtTextOutW(hdc, x, y, 0, nullptr, lpString, UINT(c), nullptr);
}
