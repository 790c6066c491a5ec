// The graphics engine side of the Windows device-driver interface (DDI): the engine objects a printer driver
// is handed (SURFOBJ, CLIPOBJ, PATHOBJ, XFORMOBJ, XLATEOBJ, BRUSHOBJ, FONTOBJ, STROBJ …), the records a driver
// fills for the engine (GDIINFO, DEVINFO, IFIMETRICS, FD_GLYPHSET), the object services (CLIPOBJ_*, PATHOBJ_*
// …) and the Eng* fallbacks that draw into memory surfaces. Layouts are those of 64-bit Windows; every record
// with a byte layout carries a static_assert on its size. The engine objects a driver receives are the public
// heads of the engine's own objects: a driver reads their members and calls the services, and never copies one.
#pragma once

#include <cstdarg>

#include "win/error.h"
#include "win/types.h"

// Scalar types ------------------------------------------------------------------------------------

typedef LONG FIX;  // 28.4 fixed point: 16 is one device pixel
typedef FIX* PFIX;
typedef ULONG FLONG;
typedef USHORT FSHORT;
typedef SHORT FWORD;
typedef LONG PTRDIFF;  // byte offsets inside the font records, 32 bits as on Windows
typedef PTRDIFF* PPTRDIFF;
typedef LONG LDECI4;   // a fixed-point value in 1/10000
typedef FLOAT FLOATL;  // 32-bit float on 64-bit Windows
typedef FLOAT FLOATOBJ;
typedef FLOATOBJ* PFLOATOBJ;
typedef ULONG HGLYPH;
typedef HGLYPH* PHGLYPH;
typedef ULONG ROP4;
typedef ULONG MIX;
typedef ULONG IDENT;
typedef USHORT COLOR16;

#define HGLYPH_INVALID ((HGLYPH)-1)
// The failure answer of services that answer a count or an index.
#define DDI_ERROR 0xFFFFFFFF

QV_DECLARE_HANDLE(HSURF);
QV_DECLARE_HANDLE(DHSURF);
QV_DECLARE_HANDLE(DHPDEV);
QV_DECLARE_HANDLE(HDEV);
QV_DECLARE_HANDLE(HPALETTE);
QV_DECLARE_HANDLE(HDRVOBJ);

// FIX arithmetic of the DDI: LTOFX converts device pixels to 28.4, FXTOL truncates toward minus infinity,
// FXTOLROUND rounds half up.
#define LTOFX(x) ((FIX)((x)*16))
#define FXTOL(x) ((LONG)((x) >> 4))
#define FXTOLFLOOR(x) ((LONG)((x) >> 4))
#define FXTOLCEILING(x) ((LONG)(((x) + 15) >> 4))
#define FXTOLROUND(x) ((LONG)((((x) >> 3) + 1) >> 1))

typedef union _FLOAT_LONG {
    FLOATL e;
    LONG l;
} FLOAT_LONG, *PFLOAT_LONG;
static_assert(sizeof(FLOAT_LONG) == 4);

// Geometry ----------------------------------------------------------------------------------------

typedef struct _POINTFIX {
    FIX x;
    FIX y;
} POINTFIX, *PPOINTFIX;
static_assert(sizeof(POINTFIX) == 8);

typedef struct _RECTFX {
    FIX xLeft;
    FIX yTop;
    FIX xRight;
    FIX yBottom;
} RECTFX, *PRECTFX;
static_assert(sizeof(RECTFX) == 16);

typedef struct _POINTE {
    FLOATL x;
    FLOATL y;
} POINTE, *PPOINTE;
static_assert(sizeof(POINTE) == 8);

typedef struct _POINTQF {
    LARGE_INTEGER x;
    LARGE_INTEGER y;
} POINTQF, *PPOINTQF;
static_assert(sizeof(POINTQF) == 16);

typedef struct _XFORML {
    FLOATL eM11;
    FLOATL eM12;
    FLOATL eM21;
    FLOATL eM22;
    FLOATL eDx;
    FLOATL eDy;
} XFORML, *PXFORML;
static_assert(sizeof(XFORML) == 24);

typedef struct tagXFORM {
    FLOAT eM11;
    FLOAT eM12;
    FLOAT eM21;
    FLOAT eM22;
    FLOAT eDx;
    FLOAT eDy;
} XFORM, *PXFORM, *LPXFORM;
static_assert(sizeof(XFORM) == 24);

typedef struct _FLOATOBJ_XFORM {
    FLOATOBJ eM11;
    FLOATOBJ eM12;
    FLOATOBJ eM21;
    FLOATOBJ eM22;
    FLOATOBJ eDx;
    FLOATOBJ eDy;
} FLOATOBJ_XFORM, *PFLOATOBJ_XFORM;
static_assert(sizeof(FLOATOBJ_XFORM) == 24);

// Colours -----------------------------------------------------------------------------------------

typedef struct tagPALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
} PALETTEENTRY, *PPALETTEENTRY, *LPPALETTEENTRY;
static_assert(sizeof(PALETTEENTRY) == 4);

typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;
static_assert(sizeof(RGBQUAD) == 4);

typedef struct _CIECHROMA {
    LDECI4 x;
    LDECI4 y;
    LDECI4 Y;
} CIECHROMA;
static_assert(sizeof(CIECHROMA) == 12);

typedef struct _COLORINFO {
    CIECHROMA Red;
    CIECHROMA Green;
    CIECHROMA Blue;
    CIECHROMA Cyan;
    CIECHROMA Magenta;
    CIECHROMA Yellow;
    CIECHROMA AlignmentWhite;
    LDECI4 RedGamma;
    LDECI4 GreenGamma;
    LDECI4 BlueGamma;
    LDECI4 MagentaInCyanDye;
    LDECI4 YellowInCyanDye;
    LDECI4 CyanInMagentaDye;
    LDECI4 YellowInMagentaDye;
    LDECI4 CyanInYellowDye;
    LDECI4 MagentaInYellowDye;
} COLORINFO, *PCOLORINFO;
static_assert(sizeof(COLORINFO) == 120);

typedef struct tagCOLORADJUSTMENT {
    WORD caSize;
    WORD caFlags;
    WORD caIlluminantIndex;
    WORD caRedGamma;
    WORD caGreenGamma;
    WORD caBlueGamma;
    WORD caReferenceBlack;
    WORD caReferenceWhite;
    SHORT caContrast;
    SHORT caBrightness;
    SHORT caColorfulness;
    SHORT caRedGreenTint;
} COLORADJUSTMENT, *PCOLORADJUSTMENT, *LPCOLORADJUSTMENT;
static_assert(sizeof(COLORADJUSTMENT) == 24);

// Palette modes of EngCreatePalette.
#define PAL_INDEXED 0x00000001
#define PAL_BITFIELDS 0x00000002
#define PAL_RGB 0x00000004
#define PAL_BGR 0x00000008
#define PAL_CMYK 0x00000010

// Raster operations. A ROP4 holds the foreground ROP3 in its low byte and the background ROP3 (used where
// the mask is 0) in the next; a MIX holds the foreground binary raster operation (R2_*) in its low byte and
// the background one in the next.
#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

#define SRCCOPY 0x00CC0020UL
#define SRCPAINT 0x00EE0086UL
#define SRCAND 0x008800C6UL
#define SRCINVERT 0x00660046UL
#define SRCERASE 0x00440328UL
#define NOTSRCCOPY 0x00330008UL
#define NOTSRCERASE 0x001100A6UL
#define MERGECOPY 0x00C000CAUL
#define MERGEPAINT 0x00BB0226UL
#define PATCOPY 0x00F00021UL
#define PATPAINT 0x00FB0A09UL
#define PATINVERT 0x005A0049UL
#define DSTINVERT 0x00550009UL
#define BLACKNESS 0x00000042UL
#define WHITENESS 0x00FF0062UL

// Surfaces ----------------------------------------------------------------------------------------

// iBitmapFormat
#define BMF_1BPP 1L
#define BMF_4BPP 2L
#define BMF_8BPP 3L
#define BMF_16BPP 4L
#define BMF_24BPP 5L
#define BMF_32BPP 6L
#define BMF_4RLE 7L
#define BMF_8RLE 8L
#define BMF_JPEG 9L
#define BMF_PNG 10L

// fjBitmap and the fl of EngCreateBitmap
#define BMF_TOPDOWN 0x0001
#define BMF_NOZEROINIT 0x0002
#define BMF_DONTCACHE 0x0004
#define BMF_USERMEM 0x0008
#define BMF_KMSECTION 0x0010
#define BMF_NOTSYSMEM 0x0020
#define BMF_WINDOW_BLT 0x0040
#define BMF_UMPDMEM 0x0080

// iType
#define STYPE_BITMAP 0L
#define STYPE_DEVICE 1L
#define STYPE_DEVBITMAP 3L

// The drawing calls a driver hooks for a surface (EngAssociateSurface, DrvEnableSurface).
#define HOOK_BITBLT 0x00000001
#define HOOK_STRETCHBLT 0x00000002
#define HOOK_PLGBLT 0x00000004
#define HOOK_TEXTOUT 0x00000008
#define HOOK_PAINT 0x00000010
#define HOOK_STROKEPATH 0x00000020
#define HOOK_FILLPATH 0x00000040
#define HOOK_STROKEANDFILLPATH 0x00000080
#define HOOK_LINETO 0x00000100
#define HOOK_COPYBITS 0x00000400
#define HOOK_MOVEPANNING 0x00000800
#define HOOK_SYNCHRONIZE 0x00001000
#define HOOK_STRETCHBLTROP 0x00002000
#define HOOK_SYNCHRONIZEACCESS 0x00004000
#define HOOK_TRANSPARENTBLT 0x00008000
#define HOOK_ALPHABLEND 0x00010000
#define HOOK_GRADIENTFILL 0x00020000
#define HOOK_FLAGS 0x0003b5ff

typedef struct _SURFOBJ {
    DHSURF dhsurf;
    HSURF hsurf;
    DHPDEV dhpdev;
    HDEV hdev;
    SIZEL sizlBitmap;
    ULONG cjBits;
    PVOID pvBits;
    PVOID pvScan0;  // first scan line as drawn (the top one)
    LONG lDelta;    // bytes from one scan line to the next below it; negative for a bottom-up bitmap
    ULONG iUniq;
    ULONG iBitmapFormat;
    USHORT iType;
    USHORT fjBitmap;
} SURFOBJ, *PSURFOBJ;
static_assert(sizeof(SURFOBJ) == 80);
static_assert(offsetof(SURFOBJ, sizlBitmap) == 32 && offsetof(SURFOBJ, pvScan0) == 56);

// Clipping ----------------------------------------------------------------------------------------

// iDComplexity
#define DC_TRIVIAL 0
#define DC_RECT 1
#define DC_COMPLEX 3
// iFComplexity
#define FC_RECT 1
#define FC_RECT4 2
#define FC_COMPLEX 3
// iMode
#define TC_RECTANGLES 0
#define TC_PATHOBJ 2
// fjOptions
#define OC_BANK_CLIP 1

// CLIPOBJ_cEnumStart: types and directions.
#define CT_RECTANGLES 0L
#define CD_RIGHTDOWN 0x00000000
#define CD_LEFTDOWN 0x00000001
#define CD_LEFTWARDS 0x00000001
#define CD_RIGHTUP 0x00000002
#define CD_UPWARDS 0x00000002
#define CD_LEFTUP 0x00000003
#define CD_ANY 0x00000004
// CLIPOBJ_cEnumStart answers this when it does not count the rectangles ahead.
#define CLIPOBJ_ENUM_LIMIT 20

typedef struct _CLIPOBJ {
    ULONG iUniq;
    RECTL rclBounds;
    BYTE iDComplexity;
    BYTE iFComplexity;
    BYTE iMode;
    BYTE fjOptions;
} CLIPOBJ, *PCLIPOBJ;
static_assert(sizeof(CLIPOBJ) == 24);

typedef struct _ENUMRECTS {
    ULONG c;
    RECTL arcl[1];
} ENUMRECTS, *PENUMRECTS;
static_assert(sizeof(ENUMRECTS) == 20);

// Paths -------------------------------------------------------------------------------------------

// PATHOBJ.fl
#define PO_BEZIERS 0x00000001
#define PO_ELLIPSE 0x00000002
#define PO_ALL_INTEGERS 0x00000004
#define PO_ENUM_AS_INTEGERS 0x00000008
#define PO_WIDENED 0x00000010

// PATHDATA.flags
#define PD_BEGINSUBPATH 0x00000001
#define PD_ENDSUBPATH 0x00000002
#define PD_RESETSTYLE 0x00000004
#define PD_CLOSEFIGURE 0x00000008
#define PD_BEZIERS 0x00000010
#define PD_ALL (PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_RESETSTYLE | PD_CLOSEFIGURE | PD_BEZIERS)

// flOptions of EngFillPath and EngStrokeAndFillPath
#define FP_ALTERNATEMODE 1L
#define FP_WINDINGMODE 2L

typedef struct _PATHOBJ {
    FLONG fl;
    ULONG cCurves;
} PATHOBJ, *PPATHOBJ;
static_assert(sizeof(PATHOBJ) == 8);

typedef struct _PATHDATA {
    FLONG flags;
    ULONG count;
    POINTFIX* pptfx;
} PATHDATA, *PPATHDATA;
static_assert(sizeof(PATHDATA) == 16);

// Line attributes ---------------------------------------------------------------------------------

#define LA_GEOMETRIC 0x00000001
#define LA_ALTERNATE 0x00000002
#define LA_STARTGAP 0x00000004
#define LA_STYLED 0x00000008

#define JOIN_ROUND 0L
#define JOIN_BEVEL 1L
#define JOIN_MITER 2L
#define ENDCAP_ROUND 0L
#define ENDCAP_SQUARE 1L
#define ENDCAP_BUTT 2L

typedef struct _LINEATTRS {
    FLONG fl;
    ULONG iJoin;
    ULONG iEndCap;
    FLOAT_LONG elWidth;  // FLOATL width in world units for geometric lines, else LONG pixels (1)
    FLOATL eMiterLimit;
    ULONG cstyle;
    PFLOAT_LONG pstyle;
    FLOAT_LONG elStyleState;
} LINEATTRS, *PLINEATTRS;
static_assert(sizeof(LINEATTRS) == 40);

// Transforms --------------------------------------------------------------------------------------

// XFORMOBJ_iGetXform answers
#define GX_IDENTITY 0L
#define GX_OFFSET 1L
#define GX_SCALE 2L
#define GX_GENERAL 3L
// XFORMOBJ_bApplyXform modes
#define XF_LTOL 0L
#define XF_INV_LTOL 1L
#define XF_LTOFX 2L
#define XF_INV_FXTOL 3L

typedef struct _XFORMOBJ {
    ULONG ulReserved;
} XFORMOBJ, *PXFORMOBJ;
static_assert(sizeof(XFORMOBJ) == 4);

// Colour translation ------------------------------------------------------------------------------

// flXlate
#define XO_TRIVIAL 0x00000001
#define XO_TABLE 0x00000002
#define XO_TO_MONO 0x00000004
#define XO_FROM_CMYK 0x00000008
#define XO_DEVICE_ICM 0x00000010
#define XO_HOST_ICM 0x00000020
// XLATEOBJ_cGetPalette
#define XO_SRCPALETTE 1
#define XO_DESTPALETTE 2
#define XO_DESTDCPALETTE 3
#define XO_SRCBITFIELDS 4
#define XO_DESTBITFIELDS 5

typedef struct _XLATEOBJ {
    ULONG iUniq;
    FLONG flXlate;
    USHORT iSrcType;  // obsolete: PAL_* of the source
    USHORT iDstType;  // obsolete: PAL_* of the destination
    ULONG cEntries;
    ULONG* pulXlate;
} XLATEOBJ, *PXLATEOBJ;
static_assert(sizeof(XLATEOBJ) == 24);

typedef struct _PALOBJ {
    ULONG ulReserved;
} PALOBJ, *PPALOBJ;

// Brushes -----------------------------------------------------------------------------------------

#define BR_DEVICE_ICM 0x00000001
#define BR_HOST_ICM 0x00000002
#define BR_CMYKCOLOR 0x00000004
#define BR_ORIGCOLOR 0x00000008

// Hatch styles of DrvRealizeBrush's iHatch; an iHatch of HS_DDI_MAX or above means a pattern brush.
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5
#define HS_DDI_MAX 6

// DrvRealizeBrush: the iHatch bit that asks for a brush to be dithered from a solid colour.
#define RB_DITHERCOLOR 0x80000000L

typedef struct _BRUSHOBJ {
    ULONG iSolidColor;  // 0xFFFFFFFF when the brush is not solid
    PVOID pvRbrush;
    FLONG flColorType;
} BRUSHOBJ, *PBRUSHOBJ;
static_assert(sizeof(BRUSHOBJ) == 24);

// The driver's brush realisation, called by BRUSHOBJ_pvGetRbrush (DrvRealizeBrush).
typedef BOOL (*PFN_DrvRealizeBrush)(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                                    XLATEOBJ* pxlo, ULONG iHatch);
// The driver's bit copy between its device-managed surface and a bitmap (DrvCopyBits).
typedef BOOL (*PFN_DrvCopyBits)(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                                POINTL* pptlSrc);

// Alpha blending and gradients --------------------------------------------------------------------

#define AC_SRC_OVER 0x00
#define AC_SRC_ALPHA 0x01

typedef struct _BLENDFUNCTION {
    BYTE BlendOp;
    BYTE BlendFlags;
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
} BLENDFUNCTION, *PBLENDFUNCTION;
static_assert(sizeof(BLENDFUNCTION) == 4);

typedef struct _BLENDOBJ {
    BLENDFUNCTION BlendFunction;
} BLENDOBJ, *PBLENDOBJ;
static_assert(sizeof(BLENDOBJ) == 4);

#define GRADIENT_FILL_RECT_H 0x00000000
#define GRADIENT_FILL_RECT_V 0x00000001
#define GRADIENT_FILL_TRIANGLE 0x00000002
#define GRADIENT_FILL_OP_FLAG 0x000000ff

typedef struct _TRIVERTEX {
    LONG x;
    LONG y;
    COLOR16 Red;  // colour components in 8.8: the high byte is the 8-bit value
    COLOR16 Green;
    COLOR16 Blue;
    COLOR16 Alpha;
} TRIVERTEX, *PTRIVERTEX;
static_assert(sizeof(TRIVERTEX) == 16);

typedef struct _GRADIENT_RECT {
    ULONG UpperLeft;
    ULONG LowerRight;
} GRADIENT_RECT, *PGRADIENT_RECT;
static_assert(sizeof(GRADIENT_RECT) == 8);

typedef struct _GRADIENT_TRIANGLE {
    ULONG Vertex1;
    ULONG Vertex2;
    ULONG Vertex3;
} GRADIENT_TRIANGLE, *PGRADIENT_TRIANGLE;
static_assert(sizeof(GRADIENT_TRIANGLE) == 12);

// StretchBlt modes (iMode of EngStretchBlt and EngPlgBlt)
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
// GDI's other names for the same modes (SetStretchBltMode).
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

// Fonts -------------------------------------------------------------------------------------------

// FONTOBJ.flFontType
#define FO_TYPE_RASTER 0x00000001
#define FO_TYPE_DEVICE 0x00000002
#define FO_TYPE_TRUETYPE 0x00000004
#define FO_TYPE_OPENTYPE 0x00000008
#define FO_SIM_BOLD 0x00002000
#define FO_SIM_ITALIC 0x00004000
#define FO_EM_HEIGHT 0x00008000
#define FO_GRAY16 0x00010000
#define FO_NOGRAY16 0x00020000
#define FO_NOHINTS 0x00040000
#define FO_NO_CHOICE 0x00080000
#define FO_CFF 0x00100000
#define FO_POSTSCRIPT 0x00200000
#define FO_MULTIPLEMASTER 0x00400000
#define FO_VERT_FACE 0x00800000
#define FO_DBCS_FONT 0x01000000
#define FO_NOCLEARTYPE 0x02000000

// FONTOBJ_cGetGlyphs modes
#define FO_HGLYPHS 0L
#define FO_GLYPHBITS 1L
#define FO_PATHOBJ 2L

// FONTINFO.flCaps
#define FO_DEVICE_FONT 1L
#define FO_OUTLINE_CAPABLE 2L

typedef struct _FONTOBJ {
    ULONG iUniq;
    ULONG iFace;
    ULONG cxMax;
    FLONG flFontType;
    ULONG_PTR iTTUniq;
    ULONG_PTR iFile;
    SIZE sizLogResPpi;
    ULONG ulStyleSize;
    PVOID pvConsumer;
    PVOID pvProducer;
} FONTOBJ, *PFONTOBJ;
static_assert(sizeof(FONTOBJ) == 64);

typedef struct _FONTINFO {
    ULONG cjThis;
    FLONG flCaps;
    ULONG cGlyphsSupported;
    ULONG cjMaxGlyph1;
    ULONG cjMaxGlyph4;
    ULONG cjMaxGlyph8;
    ULONG cjMaxGlyph32;
} FONTINFO, *PFONTINFO;
static_assert(sizeof(FONTINFO) == 28);

// A glyph's 1-bit image: rows of sizlBitmap.cx bits, each row padded to a whole byte, most significant bit
// leftmost; ptlOrigin is the top-left pixel relative to the glyph's origin on the baseline.
typedef struct _GLYPHBITS {
    POINTL ptlOrigin;
    SIZEL sizlBitmap;
    BYTE aj[1];
} GLYPHBITS, *PGLYPHBITS;
static_assert(sizeof(GLYPHBITS) == 20);

typedef union _GLYPHDEF {
    GLYPHBITS* pgb;
    PATHOBJ* ppo;
} GLYPHDEF, *PGLYPHDEF;
static_assert(sizeof(GLYPHDEF) == 8);

typedef struct _GLYPHPOS {
    HGLYPH hg;
    GLYPHDEF* pgdf;
    POINTL ptl;  // the glyph's origin on the device
} GLYPHPOS, *PGLYPHPOS;
static_assert(sizeof(GLYPHPOS) == 24);

typedef struct _GLYPHDATA {
    GLYPHDEF gdf;
    HGLYPH hg;
    FIX fxD;  // advance width
    FIX fxA;  // prebearing
    FIX fxAB;
    FIX fxInkTop;
    FIX fxInkBottom;
    RECTL rclInk;
    POINTQF ptqD;  // advance vector in device space, 32.32
} GLYPHDATA, *PGLYPHDATA;
static_assert(sizeof(GLYPHDATA) == 64);

// STROBJ.flAccel
#define SO_FLAG_DEFAULT_PLACEMENT 0x00000001
#define SO_HORIZONTAL 0x00000002
#define SO_VERTICAL 0x00000004
#define SO_REVERSED 0x00000008
#define SO_ZERO_BEARINGS 0x00000010
#define SO_CHAR_INC_EQUAL_BM_BASE 0x00000020
#define SO_MAXEXT_EQUAL_BM_SIDE 0x00000040
#define SO_DO_NOT_SUBSTITUTE_DEVICE_FONT 0x00000080
#define SO_GLYPHINDEX_TEXTOUT 0x00000100
#define SO_ESC_NOT_ORIENT 0x00000200
#define SO_DXDY 0x00000400
#define SO_CHARACTER_EXTRA 0x00000800
#define SO_BREAK_EXTRA 0x00001000

typedef struct _STROBJ {
    ULONG cGlyphs;
    FLONG flAccel;
    ULONG ulCharInc;
    RECTL rclBkGround;
    GLYPHPOS* pgp;  // all glyph positions, or null when they come through STROBJ_bEnum
    LPWSTR pwszOrg;
} STROBJ, *PSTROBJ;
static_assert(sizeof(STROBJ) == 48);

// Glyph sets
#define GS_UNICODE_HANDLES 0x00000001
#define GS_8BIT_HANDLES 0x00000002
#define GS_16BIT_HANDLES 0x00000004

typedef struct _WCRUN {
    WCHAR wcLow;
    USHORT cGlyphs;
    HGLYPH* phg;  // null: the handles are the code points themselves
} WCRUN, *PWCRUN;
static_assert(sizeof(WCRUN) == 16);

typedef struct _FD_GLYPHSET {
    ULONG cjThis;
    FLONG flAccel;
    ULONG cGlyphsSupported;
    ULONG cRuns;
    WCRUN awcrun[1];
} FD_GLYPHSET, *PFD_GLYPHSET;
static_assert(sizeof(FD_GLYPHSET) == 32);

typedef struct _FD_KERNINGPAIR {
    WCHAR wcFirst;
    WCHAR wcSecond;
    FWORD fwdKern;
} FD_KERNINGPAIR, *PFD_KERNINGPAIR;
static_assert(sizeof(FD_KERNINGPAIR) == 6);

// DrvQueryFontTree modes
#define QFT_LIGATURES 1L
#define QFT_KERNPAIRS 2L
#define QFT_GLYPHSET 3L
// DrvQueryFontData modes
#define QFD_GLYPHANDBITMAP 1L
#define QFD_GLYPHANDOUTLINE 2L
#define QFD_MAXEXTENTS 3L
#define QFD_TT_GLYPHANDBITMAP 4L
#define QFD_GLYPHANDBITMAP_SUBPIXEL 5L
// The error answer of DrvQueryFontData.
#define FD_ERROR 0xFFFFFFFF

typedef struct _FD_XFORM {
    FLOATL eXX;
    FLOATL eXY;
    FLOATL eYX;
    FLOATL eYY;
} FD_XFORM, *PFD_XFORM;
static_assert(sizeof(FD_XFORM) == 16);

// The extents of a realised font that DrvQueryFontData answers under QFD_MAXEXTENTS.
typedef struct _FD_DEVICEMETRICS {
    FLONG flRealizedType;
    POINTE pteBase;
    POINTE pteSide;
    LONG lD;
    FIX fxMaxAscender;
    FIX fxMaxDescender;
    POINTL ptlUnderline1;
    POINTL ptlStrikeOut;
    POINTL ptlULThickness;
    POINTL ptlSOThickness;
    ULONG cxMax;
    ULONG cyMax;
    ULONG cjGlyphMax;
    FD_XFORM fdxQuantized;
    LONG lNonLinearExtLeading;
    LONG lNonLinearIntLeading;
    LONG lNonLinearMaxCharWidth;
    LONG lNonLinearAvgCharWidth;
    LONG lMinA;
    LONG lMinC;
    LONG lMinD;
    LONG alReserved[1];
} FD_DEVICEMETRICS, *PFD_DEVICEMETRICS;
static_assert(sizeof(FD_DEVICEMETRICS) == 124);

typedef struct tagPANOSE {
    BYTE bFamilyType;
    BYTE bSerifStyle;
    BYTE bWeight;
    BYTE bProportion;
    BYTE bContrast;
    BYTE bStrokeVariation;
    BYTE bArmStyle;
    BYTE bLetterform;
    BYTE bMidline;
    BYTE bXHeight;
} PANOSE, *PPANOSE;
static_assert(sizeof(PANOSE) == 10);
#define PAN_SERIF_NORMAL_SANS 11
#define PAN_PROP_MODERN 3
#define PAN_PROP_MONOSPACED 9

typedef struct _FONTDIFF {
    BYTE jReserved1;
    BYTE jReserved2;
    BYTE jReserved3;
    BYTE bWeight;
    USHORT usWinWeight;
    FSHORT fsSelection;
    FWORD fwdAveCharWidth;
    FWORD fwdMaxCharInc;
    POINTL ptlCaret;
} FONTDIFF, *PFONTDIFF;
static_assert(sizeof(FONTDIFF) == 20);

typedef struct _FONTSIM {
    PTRDIFF dpBold;
    PTRDIFF dpItalic;
    PTRDIFF dpBoldItalic;
} FONTSIM, *PFONTSIM;
static_assert(sizeof(FONTSIM) == 12);

// IFIMETRICS.flInfo
#define FM_INFO_TECH_TRUETYPE 0x00000001
#define FM_INFO_TECH_BITMAP 0x00000002
#define FM_INFO_TECH_STROKE 0x00000004
#define FM_INFO_TECH_OUTLINE_NOT_TRUETYPE 0x00000008
#define FM_INFO_ARB_XFORMS 0x00000010
#define FM_INFO_1BPP 0x00000020
#define FM_INFO_4BPP 0x00000040
#define FM_INFO_8BPP 0x00000080
#define FM_INFO_16BPP 0x00000100
#define FM_INFO_24BPP 0x00000200
#define FM_INFO_32BPP 0x00000400
#define FM_INFO_INTEGER_WIDTH 0x00000800
#define FM_INFO_CONSTANT_WIDTH 0x00001000
#define FM_INFO_NOT_CONTIGUOUS 0x00002000
#define FM_INFO_TECH_MM 0x00004000
#define FM_INFO_RETURNS_OUTLINES 0x00008000
#define FM_INFO_RETURNS_STROKES 0x00010000
#define FM_INFO_RETURNS_BITMAPS 0x00020000
#define FM_INFO_DSIG 0x00040000
#define FM_INFO_RIGHT_HANDED 0x00080000
#define FM_INFO_INTEGRAL_SCALING 0x00100000
#define FM_INFO_90DEGREE_ROTATIONS 0x00200000
#define FM_INFO_OPTICALLY_FIXED_PITCH 0x00400000
#define FM_INFO_DO_NOT_ENUMERATE 0x00800000
#define FM_INFO_ISOTROPIC_SCALING_ONLY 0x01000000
#define FM_INFO_ANISOTROPIC_SCALING_ONLY 0x02000000
#define FM_INFO_TECH_CFF 0x04000000
#define FM_INFO_FAMILY_EQUIV 0x08000000
#define FM_INFO_DBCS_FIXED_PITCH 0x10000000
#define FM_INFO_NONNEGATIVE_AC 0x20000000
#define FM_INFO_IGNORE_TC_RA_ABLE 0x40000000
#define FM_INFO_TECH_TYPE1 0x80000000

// IFIMETRICS.fsSelection
#define FM_SEL_ITALIC 0x0001
#define FM_SEL_UNDERSCORE 0x0002
#define FM_SEL_NEGATIVE 0x0004
#define FM_SEL_OUTLINED 0x0008
#define FM_SEL_STRIKEOUT 0x0010
#define FM_SEL_BOLD 0x0020
#define FM_SEL_REGULAR 0x0040

// The engine's font metrics record: 192 bytes on 64-bit Windows (the Align member pads it). The names are
// wide strings at the byte offsets dpw* from the start of the record.
typedef struct _IFIMETRICS {
    ULONG cjThis;
    ULONG cjIfiExtra;
    PTRDIFF dpwszFamilyName;
    PTRDIFF dpwszStyleName;
    PTRDIFF dpwszFaceName;
    PTRDIFF dpwszUniqueName;
    PTRDIFF dpFontSim;
    LONG lEmbedId;
    LONG lItalicAngle;
    LONG lCharBias;
    PTRDIFF dpCharSets;
    BYTE jWinCharSet;
    BYTE jWinPitchAndFamily;
    USHORT usWinWeight;
    ULONG flInfo;
    USHORT fsSelection;
    USHORT fsType;
    FWORD fwdUnitsPerEm;
    FWORD fwdLowestPPEm;
    FWORD fwdWinAscender;
    FWORD fwdWinDescender;
    FWORD fwdMacAscender;
    FWORD fwdMacDescender;
    FWORD fwdMacLineGap;
    FWORD fwdTypoAscender;
    FWORD fwdTypoDescender;
    FWORD fwdTypoLineGap;
    FWORD fwdAveCharWidth;
    FWORD fwdMaxCharInc;
    FWORD fwdCapHeight;
    FWORD fwdXHeight;
    FWORD fwdSubscriptXSize;
    FWORD fwdSubscriptYSize;
    FWORD fwdSubscriptXOffset;
    FWORD fwdSubscriptYOffset;
    FWORD fwdSuperscriptXSize;
    FWORD fwdSuperscriptYSize;
    FWORD fwdSuperscriptXOffset;
    FWORD fwdSuperscriptYOffset;
    FWORD fwdUnderscoreSize;
    FWORD fwdUnderscorePosition;
    FWORD fwdStrikeoutSize;
    FWORD fwdStrikeoutPosition;
    BYTE chFirstChar;
    BYTE chLastChar;
    BYTE chDefaultChar;
    BYTE chBreakChar;
    WCHAR wcFirstChar;
    WCHAR wcLastChar;
    WCHAR wcDefaultChar;
    WCHAR wcBreakChar;
    POINTL ptlBaseline;
    POINTL ptlAspect;
    POINTL ptlCaret;
    RECTL rclFontBox;
    BYTE achVendId[4];
    ULONG cKerningPairs;
    ULONG ulPanoseCulture;
    PANOSE panose;
    PVOID Align;
} IFIMETRICS, *PIFIMETRICS;
static_assert(sizeof(IFIMETRICS) == 192);
static_assert(offsetof(IFIMETRICS, fwdUnitsPerEm) == 56 && offsetof(IFIMETRICS, chFirstChar) == 108);
static_assert(offsetof(IFIMETRICS, ptlAspect) == 128 && offsetof(IFIMETRICS, rclFontBox) == 144);
static_assert(offsetof(IFIMETRICS, panose) == 172);

// Device records a driver fills for the engine ----------------------------------------------------

#define GDI_DRIVER_VERSION 0x4000

// GDIINFO.ulTechnology
#define DT_PLOTTER 0
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
#define DT_RASCAMERA 3
#define DT_CHARSTREAM 4

// GDIINFO.ulPrimaryOrder
#define PRIMARY_ORDER_ABC 0x00000000
#define PRIMARY_ORDER_ACB 0x00000001
#define PRIMARY_ORDER_BAC 0x00000002
#define PRIMARY_ORDER_BCA 0x00000003
#define PRIMARY_ORDER_CBA 0x00000004
#define PRIMARY_ORDER_CAB 0x00000005

// GDIINFO.ulHTOutputFormat and flHTFlags
#define HT_FORMAT_1BPP 0
#define HT_FORMAT_4BPP 2
#define HT_FORMAT_4BPP_IRGB 3
#define HT_FORMAT_8BPP 4
#define HT_FORMAT_16BPP 5
#define HT_FORMAT_24BPP 6
#define HT_FORMAT_32BPP 7
#define HT_FLAG_SQUARE_DEVICE_PEL 0x00000001
#define HT_FLAG_HAS_BLACK_DYE 0x00000002
#define HT_FLAG_ADDITIVE_PRIMS 0x00000004
#define HT_FLAG_USE_8BPP_BITMASK 0x00000008
#define HT_FLAG_OUTPUT_CMY 0x00000100

// GDIINFO.flTextCaps
#define TC_OP_CHARACTER 0x00000001
#define TC_OP_STROKE 0x00000002
#define TC_CP_STROKE 0x00000004
#define TC_CR_90 0x00000008
#define TC_CR_ANY 0x00000010
#define TC_SF_X_YINDEP 0x00000020
#define TC_SA_DOUBLE 0x00000040
#define TC_SA_INTEGER 0x00000080
#define TC_SA_CONTIN 0x00000100
#define TC_EA_DOUBLE 0x00000200
#define TC_IA_ABLE 0x00000400
#define TC_UA_ABLE 0x00000800
#define TC_SO_ABLE 0x00001000
#define TC_RA_ABLE 0x00002000
#define TC_VA_ABLE 0x00004000

typedef struct _GDIINFO {
    ULONG ulVersion;
    ULONG ulTechnology;
    ULONG ulHorzSize;
    ULONG ulVertSize;
    ULONG ulHorzRes;
    ULONG ulVertRes;
    ULONG cBitsPixel;
    ULONG cPlanes;
    ULONG ulNumColors;
    ULONG flRaster;
    ULONG ulLogPixelsX;
    ULONG ulLogPixelsY;
    ULONG flTextCaps;
    ULONG ulDACRed;
    ULONG ulDACGreen;
    ULONG ulDACBlue;
    ULONG ulAspectX;
    ULONG ulAspectY;
    ULONG ulAspectXY;
    LONG xStyleStep;
    LONG yStyleStep;
    LONG denStyleStep;
    POINTL ptlPhysOffset;
    SIZEL szlPhysSize;
    ULONG ulNumPalReg;
    COLORINFO ciDevice;
    ULONG ulDevicePelsDPI;
    ULONG ulPrimaryOrder;
    ULONG ulHTPatternSize;
    ULONG ulHTOutputFormat;
    ULONG flHTFlags;
    ULONG ulVRefresh;
    ULONG ulBltAlignment;
    ULONG ulPanningHorzRes;
    ULONG ulPanningVertRes;
    ULONG xPanningAlignment;
    ULONG yPanningAlignment;
    ULONG cxHTPat;
    ULONG cyHTPat;
    LPBYTE pHTPatA;
    LPBYTE pHTPatB;
    LPBYTE pHTPatC;
    ULONG flShadeBlend;
    ULONG ulPhysicalPixelCharacteristics;
    ULONG ulPhysicalPixelGamma;
} GDIINFO, *PGDIINFO;
static_assert(offsetof(GDIINFO, ptlPhysOffset) == 88 && offsetof(GDIINFO, ciDevice) == 108);
static_assert(offsetof(GDIINFO, ulDevicePelsDPI) == 228 && offsetof(GDIINFO, pHTPatA) == 280);
static_assert(sizeof(GDIINFO) == 320);

// DEVINFO.flGraphicsCaps
#define GCAPS_BEZIERS 0x00000001
#define GCAPS_GEOMETRICWIDE 0x00000002
#define GCAPS_ALTERNATEFILL 0x00000004
#define GCAPS_WINDINGFILL 0x00000008
#define GCAPS_HALFTONE 0x00000010
#define GCAPS_COLOR_DITHER 0x00000020
#define GCAPS_HORIZSTRIKE 0x00000040
#define GCAPS_VERTSTRIKE 0x00000080
#define GCAPS_OPAQUERECT 0x00000100
#define GCAPS_VECTORFONT 0x00000200
#define GCAPS_MONO_DITHER 0x00000400
#define GCAPS_ASYNCCHANGE 0x00000800
#define GCAPS_ASYNCMOVE 0x00001000
#define GCAPS_DONTJOURNAL 0x00002000
#define GCAPS_DIRECTDRAW 0x00004000
#define GCAPS_ARBRUSHOPAQUE 0x00008000
#define GCAPS_PANNING 0x00010000
#define GCAPS_HIGHRESTEXT 0x00040000
#define GCAPS_PALMANAGED 0x00080000
#define GCAPS_DITHERONREALIZE 0x00200000
#define GCAPS_NO64BITMEMACCESS 0x00400000
#define GCAPS_FORCEDITHER 0x00800000
#define GCAPS_GRAY16 0x01000000
#define GCAPS_ICM 0x02000000
#define GCAPS_CMYKCOLOR 0x04000000
#define GCAPS_LAYERED 0x08000000
#define GCAPS_ARBRUSHTEXT 0x10000000
#define GCAPS_SCREENPRECISION 0x20000000
#define GCAPS_FONT_RASTERIZER 0x40000000
#define GCAPS_NUP 0x80000000

// DEVINFO.flGraphicsCaps2
#define GCAPS2_JPEGSRC 0x00000001
#define GCAPS2_PNGSRC 0x00000008
#define GCAPS2_CHANGEGAMMARAMP 0x00000010
#define GCAPS2_ALPHACURSOR 0x00000020
#define GCAPS2_SYNCFLUSH 0x00000040
#define GCAPS2_SYNCTIMER 0x00000080
#define GCAPS2_ICD_MULTIMON 0x00000100
#define GCAPS2_MOUSETRAILS 0x00000200
#define GCAPS2_RESERVED1 0x00000400

typedef struct tagDEVINFO {
    FLONG flGraphicsCaps;
    LOGFONTW lfDefaultFont;
    LOGFONTW lfAnsiVarFont;
    LOGFONTW lfAnsiFixFont;
    ULONG cFonts;
    ULONG iDitherFormat;
    USHORT cxDither;
    USHORT cyDither;
    HPALETTE hpalDefault;
    FLONG flGraphicsCaps2;
} DEVINFO, *PDEVINFO;
static_assert(offsetof(DEVINFO, cFonts) == 280 && offsetof(DEVINFO, hpalDefault) == 296);
static_assert(sizeof(DEVINFO) == 312);

// Engine memory -----------------------------------------------------------------------------------

#define FL_ZERO_MEMORY 0x00000001
#define FL_NONPAGED_MEMORY 0x00000002

// EngAllocMem: a block of cjMem bytes (zeroed with FL_ZERO_MEMORY), freed with EngFreeMem; null when the
// size is 0 or the memory is not there. The tag is kept for nothing.
QVPLATFORM_API PVOID EngAllocMem(ULONG Flags, ULONG cjMem, ULONG ulTag);
QVPLATFORM_API VOID EngFreeMem(PVOID pv);

// Surfaces ----------------------------------------------------------------------------------------

// EngCreateBitmap: a bitmap of sizl pixels in iFormat (BMF_1BPP … BMF_32BPP). lWidth is the row stride in
// bytes (0: the engine's own, each row padded to 4 bytes); with pvBits the caller's memory is used as it is
// (it stays the caller's), else the engine allocates it, zeroed unless BMF_NOZEROINIT. Without BMF_TOPDOWN
// the rows are stored bottom-up and the SURFOBJ's lDelta is negative. Null with ERROR_INVALID_PARAMETER for a
// size or format the engine does not handle (a side of 0 or below, more than 2^30 pixels, a row stride below
// the row's bytes, a bitmap of 2 GiB or more) and ERROR_NOT_ENOUGH_MEMORY when the memory is not there.
QVPLATFORM_API HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits);
// EngCreateDeviceSurface: a surface the driver manages itself (STYPE_DEVICE), with no engine memory.
QVPLATFORM_API HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat);
// EngAssociateSurface: ties a surface to a device and records which drawing calls the driver hooks for it.
QVPLATFORM_API BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
// EngDeleteSurface: FALSE for a handle that is not a surface of the engine (or one still locked).
QVPLATFORM_API BOOL EngDeleteSurface(HSURF hsurf);
// EngLockSurface: the SURFOBJ of a surface, valid until EngUnlockSurface; null for an unknown handle.
QVPLATFORM_API SURFOBJ* EngLockSurface(HSURF hsurf);
QVPLATFORM_API VOID EngUnlockSurface(SURFOBJ* pso);
// EngEraseSurface: fills prcl (clipped to the surface) with the colour index iColor.
QVPLATFORM_API BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor);

// Palettes ----------------------------------------------------------------------------------------

// EngCreatePalette: an indexed palette of cColors 0x00BBGGRR entries (PAL_INDEXED), a bit-field palette
// with the three masks (PAL_BITFIELDS), or one of the fixed RGB/BGR/CMYK layouts. Null with
// ERROR_INVALID_PARAMETER for an unknown mode, an indexed palette without colours or with more than 65536, or
// bit fields with an empty mask.
QVPLATFORM_API HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen,
                                         FLONG flBlue);
// EngDeletePalette: FALSE for a handle that is not an engine palette.
QVPLATFORM_API BOOL EngDeletePalette(HPALETTE hpal);
// PALOBJ_cGetColors: copies cColors entries from iStart; answers the number copied.
QVPLATFORM_API ULONG PALOBJ_cGetColors(PALOBJ* ppalo, ULONG iStart, ULONG cColors, ULONG* pulColors);

// Paths and clips made by the driver --------------------------------------------------------------

// EngCreatePath: an empty path the driver builds with PATHOBJ_bMoveTo … and frees with EngDeletePath.
QVPLATFORM_API PATHOBJ* EngCreatePath();
QVPLATFORM_API VOID EngDeletePath(PATHOBJ* ppo);
// EngCreateClip: a trivial clip (DC_TRIVIAL) the driver may fill in, freed with EngDeleteClip.
QVPLATFORM_API CLIPOBJ* EngCreateClip();
QVPLATFORM_API VOID EngDeleteClip(CLIPOBJ* pco);

// Object services ---------------------------------------------------------------------------------

// CLIPOBJ_cEnumStart: starts an enumeration of the clip's rectangles (CT_RECTANGLES only) in direction
// iDirection (CD_RIGHTDOWN … CD_ANY). Answers the number of rectangles, or 0xFFFFFFFF when it does not count
// them ahead (cLimit below that number). bAll is ignored: the whole region is enumerated.
QVPLATFORM_API ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit);
// CLIPOBJ_bEnum: fills the ENUMRECTS at pul (cj bytes) with as many of the next rectangles as fit; TRUE while
// more follow. A buffer too small for one rectangle answers FALSE with c = 0.
QVPLATFORM_API BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul);
// CLIPOBJ_ppoGetPath: the clip region's outline as a new path, freed with EngDeletePath; null when out of
// memory. The outline is the path a clip was made from where it fills the region alike under either fill rule
// (and has fewer points), else the region's rectangles as closed figures; asked again, the same outline.
QVPLATFORM_API PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* pco);

QVPLATFORM_API VOID PATHOBJ_vEnumStart(PATHOBJ* ppo);
// PATHOBJ_bEnum: the next run of points of one subpath: PD_BEGINSUBPATH with its start point, PD_BEZIERS for
// Bézier control points (3 per curve), PD_ENDSUBPATH (with PD_CLOSEFIGURE when closed) on its last run.
// Answers FALSE with the last run.
QVPLATFORM_API BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd);
// PATHOBJ_vGetBounds: the bounding rectangle of all points (control points included), right/bottom inclusive.
QVPLATFORM_API VOID PATHOBJ_vGetBounds(PATHOBJ* ppo, PRECTFX prectfx);
QVPLATFORM_API BOOL PATHOBJ_bMoveTo(PATHOBJ* ppo, POINTFIX ptfx);
QVPLATFORM_API BOOL PATHOBJ_bPolyLineTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx);
// PATHOBJ_bPolyBezierTo: cptfx must be a multiple of 3 (two control points and the end point per curve).
QVPLATFORM_API BOOL PATHOBJ_bPolyBezierTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx);
QVPLATFORM_API BOOL PATHOBJ_bCloseFigure(PATHOBJ* ppo);

// XFORMOBJ_iGetXform: copies the transform (FLOATL elements; pxform may be null) and answers its complexity
// GX_*, DDI_ERROR for an object that is not a transform.
QVPLATFORM_API ULONG XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform);
QVPLATFORM_API ULONG XFORMOBJ_iGetFloatObjXform(XFORMOBJ* pxo, FLOATOBJ_XFORM* pxfo);
// XFORMOBJ_bApplyXform: transforms cPoints points: XF_LTOL and XF_INV_LTOL take and give POINTL,
// XF_LTOFX takes POINTL and gives POINTFIX, XF_INV_FXTOL takes POINTFIX and gives POINTL. FALSE for an unknown
// mode, a singular transform under an inverse mode, or a result outside the range of LONG.
QVPLATFORM_API BOOL XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut);

// XLATEOBJ_iXlate: a source colour index translated to the destination; a null or trivial object gives the
// index back. 0xFFFFFFFF for an index beyond a translation table.
QVPLATFORM_API ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor);
QVPLATFORM_API ULONG* XLATEOBJ_piVector(XLATEOBJ* pxlo);
// XLATEOBJ_cGetPalette: with a null ppal the number of entries, else copies cPal entries of the source or
// destination palette (XO_SRCPALETTE, XO_DESTPALETTE) and answers the number copied.
QVPLATFORM_API ULONG XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal);

// BRUSHOBJ_pvAllocRbrush: memory for the driver's realisation of the brush (cj bytes, owned by the brush,
// freed with it); called from inside DrvRealizeBrush. Null for 0 bytes or more than 64 MiB.
QVPLATFORM_API PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj);
// BRUSHOBJ_pvGetRbrush: the driver's realisation, made by calling its DrvRealizeBrush the first time; null
// for a solid brush, when the driver has no DrvRealizeBrush or when it fails.
QVPLATFORM_API PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo);
// BRUSHOBJ_ulGetBrushColor: the brush's colour as an RGB value (0x00BBGGRR); 0xFFFFFFFF for a pattern brush.
QVPLATFORM_API ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo);

// FONTOBJ_cGetGlyphs: for cGlyph (only 1 is supported, as on Windows) handles at phg, the glyph's data:
// *ppvGlyph gets a GLYPHDATA whose gdf holds the GLYPHBITS (FO_GLYPHBITS) or the glyph's outline as a
// PATHOBJ in device space, FIX (FO_PATHOBJ). The data belongs to the font object and stays valid until the
// next call on the same object. Answers the number of glyphs returned, 0 on failure.
QVPLATFORM_API ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph);
// FONTOBJ_pifi: the font's IFIMETRICS, owned by the font object; null when it has none.
QVPLATFORM_API IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo);
// FONTOBJ_pxoGetXform: the font's notional-to-device transform, owned by the font object.
QVPLATFORM_API XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo);
QVPLATFORM_API VOID FONTOBJ_vGetInfo(FONTOBJ* pfo, ULONG cjSize, FONTINFO* pfi);
// FONTOBJ_pfdg: the glyph set of the font (Unicode points to glyph handles), owned by the font object.
QVPLATFORM_API FD_GLYPHSET* FONTOBJ_pfdg(FONTOBJ* pfo);
// FONTOBJ_cGetAllGlyphHandles: with a null phg the number of glyph handles, else fills them.
QVPLATFORM_API ULONG FONTOBJ_cGetAllGlyphHandles(FONTOBJ* pfo, HGLYPH* phg);

QVPLATFORM_API VOID STROBJ_vEnumStart(STROBJ* pstro);
// STROBJ_bEnum: the next batch of glyph positions (*pc glyphs at *ppgpos, with their GLYPHDEF of
// FO_GLYPHBITS filled); TRUE while more batches follow.
QVPLATFORM_API BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos);
// STROBJ_bEnumPositionsOnly: as STROBJ_bEnum, without the glyph data.
QVPLATFORM_API BOOL STROBJ_bEnumPositionsOnly(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos);
// STROBJ_bGetAdvanceWidths: the device advance vectors of c glyphs from iFirst, in pixels as 32.32 fixed-point
// values; FALSE when the range is outside the string.
QVPLATFORM_API BOOL STROBJ_bGetAdvanceWidths(STROBJ* pso, ULONG iFirst, ULONG c, POINTQF* pptqD);
QVPLATFORM_API DWORD STROBJ_dwGetCodePage(STROBJ* pstro);

// Fonts and resources -----------------------------------------------------------------------------

// EngComputeGlyphSet: the glyph set of cChars single-byte codes from nFirstChar of code page nCodePage (0:
// the ANSI code page) translated to Unicode, with the handles 0 … cChars-1 in code order (GS_8BIT_HANDLES
// style, sorted into runs of consecutive code points). The caller frees it with GlobalFree (it is one block).
// Null with ERROR_INVALID_PARAMETER for a count of 0 or more than 65536, or codes past 255.
QVPLATFORM_API FD_GLYPHSET* EngComputeGlyphSet(INT nCodePage, INT nFirstChar, INT cChars);
// EngDebugPrint: the prefix and the message (a printf format over ap) for a debugger. Windows hands them to the
// kernel debugger; here they go where OutputDebugStringW's text goes, and the print core also keeps the first
// message a driver printed while the core's current call to it ran, to tell why the call failed (qvp::gdi::
// DriverCallLine). Null texts print nothing.
QVPLATFORM_API VOID EngDebugPrint(PCHAR StandardPrefix, PCHAR DebugMessage, va_list ap);
// EngLoadModule / EngFreeModule: a module (DLL or resource bundle) by its file name, for EngFindResource.
QVPLATFORM_API HANDLE EngLoadModule(LPWSTR pwsz);
QVPLATFORM_API VOID EngFreeModule(HANDLE h);
// EngFindResource: the data of resource iName of type iType in the module h (an HMODULE or an EngLoadModule
// handle) and its size in *pulSize; the data belongs to the module. Null when there is none.
QVPLATFORM_API PVOID EngFindResource(HANDLE h, int iName, int iType, PULONG pulSize);

// Drawing fallbacks -------------------------------------------------------------------------------
// They draw into engine bitmaps (STYPE_BITMAP) of BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP (5-5-5), BMF_24BPP
// and BMF_32BPP. A device surface or an unknown format answers FALSE with ERROR_INVALID_PARAMETER; so do
// missing objects the call needs. Clipping is always honoured. Differences from Windows: stretching takes the
// source pixel under each target pixel's centre in every iMode (no halftoning or colour adjustment), and
// paths are filled and stroked without anti-aliasing by pixel centres.

QVPLATFORM_API BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                              RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                              ROP4 rop4);
QVPLATFORM_API BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                                POINTL* pptlSrc);
QVPLATFORM_API BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                  COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                                  POINTL* pptlMask, ULONG iMode);
QVPLATFORM_API BOOL EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                     XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                     RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4);
QVPLATFORM_API BOOL EngAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                                  RECTL* prclSrc, BLENDOBJ* pBlendObj);
QVPLATFORM_API BOOL EngTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst,
                                      RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved);
// EngPlgBlt: maps the source rectangle prcl onto the parallelogram of the three points pptfx (upper left,
// upper right, lower left of the source's image), FIX.
QVPLATFORM_API BOOL EngPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
                              COLORADJUSTMENT* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl,
                              ULONG iMode);
// EngLineTo: a one-pixel cosmetic line from (x1, y1) to (x2, y2), the last pixel excluded.
QVPLATFORM_API BOOL EngLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                              RECTL* prclBounds, MIX mix);
QVPLATFORM_API BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                                  POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
QVPLATFORM_API BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                                MIX mix, FLONG flOptions);
QVPLATFORM_API BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                         LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                         FLONG flOptions);
// EngGradientFill: nMesh GRADIENT_RECT (ulMode GRADIENT_FILL_RECT_H/_V) or GRADIENT_TRIANGLE entries over
// nVertex vertices; a mesh entry naming a vertex past nVertex fails the call before anything is drawn.
QVPLATFORM_API BOOL EngGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex,
                                    PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg,
                                    ULONG ulMode);
QVPLATFORM_API BOOL EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                               RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);

// Arithmetic --------------------------------------------------------------------------------------

// MulDiv: nNumber × nNumerator / nDenominator with a 64-bit intermediate, rounded half away from zero; -1
// when nDenominator is 0 or the result does not fit an int.
QVPLATFORM_API int MulDiv(int nNumber, int nNumerator, int nDenominator);
