// The graphics engine's making side, for the print core and the tests: the core turns a document's drawing
// into engine objects (clips, paths, transforms, colour translations, brushes, fonts, strings) here and hands
// their DDI heads (win/ddi.h) to the driver's Drv* calls or to the Eng* fallbacks. Each maker answers an
// owning pointer that frees the object with it; the DDI head stays valid as long as the pointer lives.
// Glyphs come through a GlyphSource: the platform offers one over FreeType for a font file's bytes, and the
// core may offer its own.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "win/ddi.h"

namespace qvp::gdi {

// Devices -----------------------------------------------------------------------------------------

// What the engine calls back in the driver for the surfaces associated with a device.
struct DeviceCallbacks {
    DHPDEV dhpdev = nullptr;
    PFN_DrvRealizeBrush realizeBrush = nullptr;  // null: pattern brushes have no realisation
    // The driver's DrvCopyBits, for a device-managed surface that hooks it (HOOK_COPYBITS). The engine's bit
    // transfers (EngBitBlt, EngStretchBltROP, EngStretchBlt, EngPlgBlt) cannot draw on such a surface: they draw the
    // call on a bitmap and hand the pixels it writes to this function, under a clip of those pixels. Pixels that
    // depend on what the surface shows are read from it through this function first; a driver that cannot give them
    // fails the call. Null: the transfers fail on the surface.
    PFN_DrvCopyBits copyBits = nullptr;
};
// A device of the engine, for EngAssociateSurface; deleted with DeleteDevice once no surface uses it.
QVPLATFORM_API HDEV CreateDevice(const DeviceCallbacks& callbacks);
QVPLATFORM_API void DeleteDevice(HDEV hdev);
// The hooks EngAssociateSurface recorded for a surface; 0 for an unknown handle.
QVPLATFORM_API FLONG SurfaceHooks(HSURF hsurf);

struct SurfaceDeleter {
    using pointer = HSURF;
    void operator()(HSURF h) const
    {
        if (h) EngDeleteSurface(h);
    }
};
// An engine surface (EngCreateBitmap, EngCreateDeviceSurface) deleted with the holder.
using ScopedSurface = std::unique_ptr<HSURF__, SurfaceDeleter>;
inline HSURF SurfaceOf(HBITMAP h) { return reinterpret_cast<HSURF>(h); }

// Writes a bitmap surface (any BMF_ format the fallbacks draw) as an 8-bit RGB PNG file at a host path.
// False and the reason in *error when the surface is not a bitmap or the file cannot be written.
QVPLATFORM_API bool WritePng(SURFOBJ* pso, const std::string& hostPath, std::string* error);
// The colour of one pixel of a bitmap surface as 0x00RRGGBB (indexed formats through their palette, or grey
// levels when the surface has none); for tests and comparisons. 0xFFFFFFFF outside the surface.
QVPLATFORM_API ULONG PixelRgb(SURFOBJ* pso, LONG x, LONG y);
// Sets the palette of an indexed bitmap surface (its colour index i is palette entry i).
QVPLATFORM_API BOOL SetSurfacePalette(HSURF hsurf, HPALETTE hpal);

// Clips -------------------------------------------------------------------------------------------

struct ClipDeleter {
    void operator()(CLIPOBJ* p) const { EngDeleteClip(p); }
};
using ClipPtr = std::unique_ptr<CLIPOBJ, ClipDeleter>;

// A clip of the union of rectangles (empty ones ignored; right and bottom exclusive): DC_RECT for one
// rectangle, DC_COMPLEX for more, with the region kept as y-x bands of rectangles.
QVPLATFORM_API ClipPtr MakeRectClip(std::span<const RECTL> rects);
// A clip of the pixels whose centres lie inside a path (FP_ALTERNATEMODE or FP_WINDINGMODE), the pixels the
// engine's own fill of the path paints, limited to limit (a surface's extent). Rectangles are taken whole;
// other paths row by row over their bounds within limit, so the cost grows with the path's edges and rows,
// not with its area. CLIPOBJ_ppoGetPath of the clip answers the path itself where it outlines the region
// under either fill rule with fewer points than the region's rectangles. Null when limit is empty, or
// (ERROR_NOT_ENOUGH_MEMORY) when the path's bounds within it are above 2^20 pixels on a side or its edges
// cross its rows more than 2^24 times.
QVPLATFORM_API ClipPtr MakePathClip(PATHOBJ* ppo, FLONG fillMode, const RECTL& limit);
// The intersection of a clip with a rectangle (or another clip), as a new clip.
QVPLATFORM_API ClipPtr IntersectClip(CLIPOBJ* pco, const RECTL& rect);
QVPLATFORM_API ClipPtr IntersectClips(CLIPOBJ* a, CLIPOBJ* b);

// Paths -------------------------------------------------------------------------------------------

struct PathDeleter {
    void operator()(PATHOBJ* p) const { EngDeletePath(p); }
};
using PathPtr = std::unique_ptr<PATHOBJ, PathDeleter>;
inline PathPtr MakePath() { return PathPtr(EngCreatePath()); }
// Marks a path as an ellipse (PO_ELLIPSE) or the like: flags are or-ed into PATHOBJ.fl.
QVPLATFORM_API void SetPathFlags(PATHOBJ* ppo, FLONG flags);

// Transforms --------------------------------------------------------------------------------------

struct XformDeleter {
    QVPLATFORM_API void operator()(XFORMOBJ* p) const;
};
using XformPtr = std::unique_ptr<XFORMOBJ, XformDeleter>;
// A transform object: device point = (x·eM11 + y·eM21 + eDx, x·eM12 + y·eM22 + eDy).
QVPLATFORM_API XformPtr MakeXform(const XFORML& xform);

// Colour translations -----------------------------------------------------------------------------

struct XlateDeleter {
    QVPLATFORM_API void operator()(XLATEOBJ* p) const;
};
using XlatePtr = std::unique_ptr<XLATEOBJ, XlateDeleter>;
// A translation between two palettes (EngCreatePalette); an indexed source gets an XO_TABLE with one entry
// per source colour. A source or destination of null means PAL_BGR (0x00RRGGBB values) and gives XO_TRIVIAL
// when both are the same layout. To an indexed destination the nearest colour is chosen.
QVPLATFORM_API XlatePtr MakeXlate(HPALETTE src, HPALETTE dst);
// A translation by an explicit table (XO_TABLE): source index i becomes table[i].
QVPLATFORM_API XlatePtr MakeTableXlate(std::span<const ULONG> table);

// Brushes -----------------------------------------------------------------------------------------

struct BrushDeleter {
    QVPLATFORM_API void operator()(BRUSHOBJ* p) const;
};
using BrushPtr = std::unique_ptr<BRUSHOBJ, BrushDeleter>;
// A solid brush: iSolidColor is the colour in the target's format (an index for indexed surfaces), rgb its
// logical colour (a COLORREF, 0x00BBGGRR) for BRUSHOBJ_ulGetBrushColor.
QVPLATFORM_API BrushPtr MakeSolidBrush(ULONG iSolidColor, ULONG rgb);
// A pattern brush used on target: the brush keeps its own copy of the pattern bitmap (and of the mask, if
// any); pxlo (may be null) translates the pattern's colours to the target's. Realised through the driver's
// DrvRealizeBrush (the target's device) when BRUSHOBJ_pvGetRbrush is first called. Null when the pattern is
// not a bitmap or is larger than 4096 × 4096.
QVPLATFORM_API BrushPtr MakePatternBrush(SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* pxlo);
// A hatch brush (HS_HORIZONTAL … HS_DIAGCROSS) of one colour on target.
QVPLATFORM_API BrushPtr MakeHatchBrush(SURFOBJ* target, ULONG iHatch, ULONG iColor, ULONG rgb);

// Fonts -------------------------------------------------------------------------------------------

// A glyph outline in font units (y up), as the font draws it: moves, lines, cubic curves (two control points
// and the end point), closes.
struct GlyphOutline {
    enum class Op : uint8_t { Move, Line, Cubic, Close };
    struct Point {
        double x;
        double y;
    };
    std::vector<Op> ops;
    std::vector<Point> points;  // 1 per Move and Line, 3 per Cubic, none per Close
};

// What a font face says about itself, in font units.
struct FaceInfo {
    std::u16string familyName;
    std::u16string faceName;
    std::u16string styleName;
    int unitsPerEm = 1000;
    int ascender = 800;
    int descender = -200;  // below the baseline: negative
    int lineGap = 0;
    RECTL box = {0, 800, 1000, -200};  // left, top (max y), right, bottom (min y)
    int averageWidth = 500;
    int maxAdvance = 1000;
    bool bold = false;
    bool italic = false;
    bool fixedPitch = false;
    bool trueType = true;  // TrueType outlines (else CFF / Type 1)
    uint32_t glyphCount = 0;
    BYTE family = 0;  // the family class, a pitch-and-family byte's high nibble (FF_DONTCARE: the face does not say)
};

// What a face's OS/2 table says of its look, the data its family class is read from.
struct FaceClassData {
    bool hasOs2 = false;   // without the table only the pitch says something
    BYTE panose[10] = {};  // the PANOSE classification, family kind first
    int16_t ibmClass = 0;  // sFamilyClass: the class in the high byte, the subclass in the low one
    bool fixedPitch = false;
};
// The family class of a face as Windows' font mapper reports it in lfPitchAndFamily and tmPitchAndFamily:
// FF_MODERN for a face of one advance width, else FF_SCRIPT or FF_DECORATIVE for a PANOSE script, decorative or
// pictorial face, FF_ROMAN or FF_SWISS for a text face by its PANOSE serif style, and where PANOSE does not say,
// by the IBM class (serif classes roman, sans serif swiss, scripts, ornamentals and symbols as theirs);
// FF_DONTCARE when nothing says.
QVPLATFORM_API BYTE FaceFamilyClass(const FaceClassData& data);

// The glyphs of one font face. Calls come from one thread at a time.
class GlyphSource {
public:
    virtual ~GlyphSource() = default;
    virtual const FaceInfo& Face() const = 0;
    // The glyph of a Unicode code point; 0 (the missing glyph) when the face has none.
    virtual HGLYPH GlyphOf(char32_t codePoint) = 0;
    // The outline of a glyph; false for a glyph the face does not have.
    virtual bool Outline(HGLYPH glyph, GlyphOutline* out) = 0;
    // The advance width of a glyph in font units; 0 for a glyph the face does not have.
    virtual double Advance(HGLYPH glyph) = 0;
    // The kerning between two glyphs in font units (negative: closer); 0 when the face has none.
    virtual double Kerning(HGLYPH left, HGLYPH right) = 0;
};

// A glyph source over a font file's bytes (TrueType, OpenType, CFF, Type 1) through FreeType; the bytes are
// copied. Null and the reason in *error when FreeType cannot open the face.
QVPLATFORM_API std::shared_ptr<GlyphSource> OpenFontFile(std::span<const BYTE> bytes, int faceIndex,
                                                         std::string* error);

struct FontDeleter {
    QVPLATFORM_API void operator()(FONTOBJ* p) const;
};
using FontPtr = std::unique_ptr<FONTOBJ, FontDeleter>;
// A font object over a glyph source with its notional-to-device transform (font units to device pixels,
// y of the font up; for a plain size s pixels per em: (s/u, 0, 0, -s/u, 0, 0) with u units per em). The
// transform a driver reads (FONTOBJ_pxoGetXform) has the second row negated, as GDI's notional space for
// drivers runs down: (s/u, 0, 0, s/u, 0, 0) for that plain size. The font's IFIMETRICS is made from the face; iUniq tells fonts apart for the driver's caches (0: a new
// process-wide number). flSimulations adds FO_SIM_BOLD or FO_SIM_ITALIC. Null when the transform is
// singular or scales an em beyond 16384 pixels.
QVPLATFORM_API FontPtr MakeFont(std::shared_ptr<GlyphSource> source, const XFORML& notionalToDevice,
                                FLONG flSimulations, ULONG iUniq, SIZE logicalResolution);

// Strings -----------------------------------------------------------------------------------------

struct StringDeleter {
    QVPLATFORM_API void operator()(STROBJ* p) const;
};
using StringPtr = std::unique_ptr<STROBJ, StringDeleter>;

// A string of glyphs at given device positions (the document placed each glyph itself): glyphs[i] is drawn
// with its origin at positions[i] (FIX, rounded to the nearest pixel for GLYPHPOS.ptl); text holds the
// UTF-16 code units for pwszOrg, one per glyph; without that (empty, or a different count) pwszOrg holds the
// glyph indexes and flAccel has SO_GLYPHINDEX_TEXTOUT. Null when the counts of glyphs and positions differ or
// exceed 65536. The STROBJ enumerates its glyphs in batches of 64 through STROBJ_bEnum and has pgp set (with
// null pgdf: FONTOBJ_cGetGlyphs gives the bits) for strings of one batch.
QVPLATFORM_API StringPtr MakePlacedString(FONTOBJ* pfo, std::span<const HGLYPH> glyphs,
                                          std::span<const POINTFIX> positions, std::u16string_view text);
// A string laid out by the font from an origin (FIX, on the baseline): each glyph advances by its width,
// adjusted by the face's kerning with the glyph before it when kerning is asked for, along the font's
// baseline direction. The glyphs are those of the text's code points.
QVPLATFORM_API StringPtr MakeLaidOutString(FONTOBJ* pfo, std::u16string_view text, POINTFIX origin, bool kerning);

// Drivers' reasons ---------------------------------------------------------------------------------

// What a driver printed with EngDebugPrint during the core's current call to it, kept per thread: MarkDriverCall
// starts a call (what came before is dropped), DriverCallLine answers the first message printed since (without its
// prefix or its line break), empty when there was none. A driver that fails a call says why this way, and the core
// reports the failure with it.
QVPLATFORM_API void MarkDriverCall();
QVPLATFORM_API std::string DriverCallLine();

}  // namespace qvp::gdi
