// The texts of the recording plug-in's lines: each engine object the core hands a DDI call, written with the
// values a reader compares (rectangles in pixels, path points in pixels with two decimals, colours as RGB).
// Every enumeration stops at a bound, so a damaged object cannot make a line endless.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "qvplatform/Platform.h"
#include "windows.h"

namespace qvrec {

constexpr unsigned kMaxEnumerated = 1u << 20;

inline std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Format(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return {};
    return std::string(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

// "text" in UTF-8 with '"' and '\' escaped and control characters as \xNN; at most 200 code units, and a
// surrogate pair that the limit would split is kept whole.
inline std::string Quoted(const WCHAR* text)
{
    if (!text) return "none";
    std::u16string escaped;
    auto high = [](char16_t c) { return c >= 0xD800 && c < 0xDC00; };
    auto low = [](char16_t c) { return c >= 0xDC00 && c < 0xE000; };
    for (size_t i = 0; text[i] && (i < 200 || (i == 200 && low(text[i]) && high(text[i - 1]))); ++i) {
        const char16_t c = text[i];
        if (c == u'"' || c == u'\\') {
            escaped += u'\\';
            escaped += c;
        } else if (c < 0x20) {
            for (char ch : Format("\\x%02x", static_cast<unsigned>(c))) escaped += static_cast<char16_t>(ch);
        } else {
            escaped += c;
        }
    }
    return "\"" + qvp::ToUtf8(escaped) + "\"";
}

inline std::string Rect(const RECTL& r)
{
    return Format("(%ld,%ld,%ld,%ld)", long(r.left), long(r.top), long(r.right), long(r.bottom));
}

inline std::string Fix(FIX v) { return Format("%.2f", v / 16.0); }

inline int BitsOf(ULONG format)
{
    static constexpr int kBits[] = {0, 1, 4, 8, 16, 24, 32};
    return format < 7 ? kBits[format] : 0;
}

inline std::string Surface(SURFOBJ* pso)
{
    if (!pso) return "none";
    return Format("%ldx%ld/%dbpp", long(pso->sizlBitmap.cx), long(pso->sizlBitmap.cy), BitsOf(pso->iBitmapFormat));
}

// clip=none | clip=rect(l,t,r,b) | clip=complex[n](bounds)
inline std::string Clip(CLIPOBJ* pco)
{
    if (!pco || pco->iDComplexity == DC_TRIVIAL) return "clip=none";
    if (pco->iDComplexity == DC_RECT) return "clip=rect" + Rect(pco->rclBounds);
    CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
    struct {
        ULONG c;
        RECTL arcl[16];
    } batch;
    unsigned count = 0;
    BOOL more = TRUE;
    while (more && count < kMaxEnumerated) {
        more = CLIPOBJ_bEnum(pco, sizeof batch, reinterpret_cast<ULONG*>(&batch));
        count += batch.c;
    }
    return Format("clip=complex[%u]", count) + Rect(pco->rclBounds);
}

// path[figures=F points=P curves=C closed=K bounds=(x0,y0,x1,y1)]
inline std::string Path(PATHOBJ* ppo)
{
    if (!ppo) return "path=none";
    unsigned figures = 0, points = 0, closed = 0, beziers = 0;
    PATHOBJ_vEnumStart(ppo);
    PATHDATA pd;
    BOOL more = TRUE;
    while (more && points < kMaxEnumerated) {
        more = PATHOBJ_bEnum(ppo, &pd);
        if (pd.flags & PD_BEGINSUBPATH) ++figures;
        if (pd.flags & PD_CLOSEFIGURE) ++closed;
        if (pd.flags & PD_BEZIERS) beziers += pd.count / 3;
        points += pd.count;
    }
    RECTFX b{};
    PATHOBJ_vGetBounds(ppo, &b);
    return Format("path[figures=%u points=%u beziers=%u closed=%u bounds=(", figures, points, beziers, closed) +
           Fix(b.xLeft) + "," + Fix(b.yTop) + "," + Fix(b.xRight) + "," + Fix(b.yBottom) + ")]";
}

// brush=none | brush=solid(0xRRGGBB) | brush=pattern
inline std::string Brush(BRUSHOBJ* pbo)
{
    if (!pbo) return "brush=none";
    if (pbo->iSolidColor == 0xFFFFFFFF) return "brush=pattern";
    ULONG bgr = BRUSHOBJ_ulGetBrushColor(pbo);
    return Format("brush=solid(0x%02lx%02lx%02lx)", static_cast<unsigned long>(bgr & 0xFF),
                  static_cast<unsigned long>((bgr >> 8) & 0xFF), static_cast<unsigned long>((bgr >> 16) & 0xFF));
}

// line[geometric width=W join=J cap=C dashes=N] with the width in pixels through the transform's scale.
inline std::string Line(LINEATTRS* pla, XFORMOBJ* pxo)
{
    if (!pla) return "line=none";
    static const char* const kJoins[] = {"round", "bevel", "miter"};
    static const char* const kCaps[] = {"round", "square", "butt"};
    std::string width;
    if (pla->fl & LA_GEOMETRIC) {
        double w = pla->elWidth.e;
        XFORML x{};
        if (pxo && XFORMOBJ_iGetXform(pxo, &x) != 0xFFFFFFFF) {
            double sx = std::sqrt(double(x.eM11) * x.eM11 + double(x.eM12) * x.eM12);
            w *= sx;
        }
        width = Format("geometric width=%.2f", w);
    } else {
        width = Format("cosmetic width=%ld", long(pla->elWidth.l));
    }
    return "line[" + width + " join=" + (pla->iJoin < 3 ? kJoins[pla->iJoin] : "?") +
           " cap=" + (pla->iEndCap < 3 ? kCaps[pla->iEndCap] : "?") +
           Format(" dashes=%lu]", static_cast<unsigned long>(pla->cstyle));
}

// text[glyphs=N first=(x,y) last=(x,y) box=(…) face="…"] "string"
inline std::string Text(STROBJ* pstro, FONTOBJ* pfo)
{
    if (!pstro) return "text=none";
    std::string first = "none", last = "none";
    STROBJ_vEnumStart(pstro);
    ULONG count = 0;
    GLYPHPOS* pos = nullptr;
    BOOL more = TRUE;
    unsigned seen = 0;
    while (more && seen < kMaxEnumerated) {
        more = STROBJ_bEnum(pstro, &count, &pos);
        if (count && pos) {
            if (seen == 0) first = Format("(%ld,%ld)", long(pos[0].ptl.x), long(pos[0].ptl.y));
            last = Format("(%ld,%ld)", long(pos[count - 1].ptl.x), long(pos[count - 1].ptl.y));
        }
        seen += count;
        if (!count) break;
    }
    std::string face = "none";
    if (IFIMETRICS* ifi = pfo ? FONTOBJ_pifi(pfo) : nullptr; ifi && ifi->dpwszFamilyName)
        face = Quoted(reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(ifi) + ifi->dpwszFamilyName));
    // The font's technology as the engine marks it: a TrueType program, a CFF one, or another outline.
    const char* type = !pfo                                   ? "none"
                       : (pfo->flFontType & FO_TYPE_TRUETYPE) ? "truetype"
                       : (pfo->flFontType & FO_CFF)           ? "cff"
                                                              : "other";
    return Format("text[glyphs=%lu first=", static_cast<unsigned long>(pstro->cGlyphs)) + first + " last=" + last +
           " box=" + Rect(pstro->rclBkGround) + " face=" + face + " type=" + type + "] " + Quoted(pstro->pwszOrg);
}

}  // namespace qvrec
