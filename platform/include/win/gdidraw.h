// Drawing on screen and memory device contexts: contexts of windows (GetDC, GetWindowDC, BeginPaint in
// win/window.h) draw into the picture of their top-level window, memory contexts (CreateCompatibleDC) into the
// bitmap selected into them. Pixels are 32 bits (0x00RRGGBB); colours are COLORREFs (0x00BBGGRR) whose high
// byte is ignored. The screen's own context (GetDC(NULL), CreateDCW("DISPLAY")) has no pixels behind it: its
// calls succeed and draw nothing. Coordinates are logical: world transform (GM_ADVANCED), then the window to
// viewport mapping of the map mode. Shapes are not anti-aliased; a pixel is drawn when its centre is inside,
// and rectangles exclude their right and bottom edges, as GDI draws them.
#pragma once

#include "win/ddi.h"
#include "win/fonts.h"
#include "win/gdi.h"

QV_DECLARE_HANDLE(HRGN);

// Background modes, text alignment, map modes.
#define TRANSPARENT 1
#define OPAQUE 2
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
#define MM_TEXT 1
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8
#define MWT_IDENTITY 1
#define MWT_LEFTMULTIPLY 2
#define MWT_RIGHTMULTIPLY 3

// Point types of a path (GetPath); PT_CLOSEFIGURE is added to the last point of a closed figure.
#define PT_CLOSEFIGURE 0x01
#define PT_LINETO 0x02
#define PT_BEZIERTO 0x04
#define PT_MOVETO 0x06

// Pens and brushes.
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define BS_HATCHED 2
#define BS_PATTERN 3
#define BS_DIBPATTERN 5
#define BS_DIBPATTERNPT 6
// HS_HORIZONTAL … HS_DIAGCROSS: win/ddi.h.
typedef struct tagLOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;
    COLORREF lopnColor;
} LOGPEN, *PLOGPEN, *LPLOGPEN;
#define OBJ_REGION 8
#define OBJ_MEMDC 10

// Regions (CombineRgn modes and answers).
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3

// Device-independent bitmaps.
typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER;
typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO;
typedef struct tagBITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;
#define BI_RGB 0
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1

// Logical palettes (PALETTEENTRY: win/ddi.h; its peFlags are PC_*).
typedef struct tagLOGPALETTE {
    WORD palVersion;  // 0x300
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
} LOGPALETTE, *PLOGPALETTE, *LPLOGPALETTE;
static_assert(sizeof(LOGPALETTE) == 8);
#define PC_RESERVED 0x01
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04
#define OBJ_PAL 5

// Text.
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

// Icons.
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
#define DI_COMPAT 0x0004
#define DI_DEFAULTSIZE 0x0008

#define CLR_INVALID 0xFFFFFFFF
#define GDI_ERROR 0xFFFFFFFFL

// Contexts ---------------------------------------------------------------------------------------------------
// Windows: a memory context like hdc (or the screen) with a 1 × 1 bitmap selected; DeleteDC ends it.
QVPLATFORM_API HDC CreateCompatibleDC(HDC hdc);
// Windows: saves the drawing state on a stack (answers its depth); RestoreDC takes back state n, or the one
// |n| saves ago for negative n.
QVPLATFORM_API int SaveDC(HDC hdc);
QVPLATFORM_API BOOL RestoreDC(HDC hdc, int nSavedDC);
QVPLATFORM_API HGDIOBJ GetCurrentObject(HDC hdc, UINT type);

// Objects ----------------------------------------------------------------------------------------------------
QVPLATFORM_API HPEN CreatePen(int iStyle, int cWidth, COLORREF color);
QVPLATFORM_API HPEN CreatePenIndirect(const LOGPEN* plpen);
QVPLATFORM_API HBRUSH CreateBrushIndirect(const LOGBRUSH* plbrush);
QVPLATFORM_API HBRUSH CreateHatchBrush(int iHatch, COLORREF color);
// Windows: a brush of a bitmap's pattern, tiled from the brush origin (SetBrushOrgEx, device pixels) wherever the
// brush fills and in every raster operation with a pattern. The brush keeps a copy: the bitmap may be deleted or
// drawn into afterwards. A monochrome bitmap (CreateBitmap of 1 bit) draws its 0 bits in the context's text colour
// and its 1 bits in its background colour; DIB sections keep their colours. CreateBrushIndirect takes BS_PATTERN
// (lbHatch the bitmap) and BS_DIBPATTERNPT (lbHatch the packed DIB). NULL with ERROR_INVALID_PARAMETER for a
// handle that is no bitmap or a bitmap wider or higher than 4,096 pixels.
QVPLATFORM_API HBRUSH CreatePatternBrush(HBITMAP hbm);
// Windows: a brush of a packed DIB's pattern (header, colour table, bits) in its own colours. Differs: only
// DIB_RGB_COLORS, and the DIB forms StretchDIBits takes. NULL with ERROR_INVALID_PARAMETER otherwise, and for a
// DIB wider or higher than 4,096 pixels, whose bits are never read. GetObjectW answers BS_DIBPATTERN with no handle
// (lbHatch 0).
QVPLATFORM_API HBRUSH CreateDIBPatternBrushPt(const void* lpPackedDIB, UINT iUsage);
// Windows: a bitmap of the context's format (32 bits here, 1 bit for a memory context holding its stock
// bitmap), black; CreateBitmap takes 1 or 32 bits per pixel.
QVPLATFORM_API HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy);
QVPLATFORM_API HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits);
// Windows: a DIB section (BI_RGB) of 1, 4, 8 (with the colour table given), 16 (5-5-5), 24 or 32 bits per pixel
// whose bits the caller reads and writes in place (bottom-up for a positive height). Drawing into it maps colours
// to the nearest table entry; other forms are refused with ERROR_INVALID_PARAMETER.
QVPLATFORM_API HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                                        DWORD offset);
QVPLATFORM_API HRGN CreateRectRgn(int x1, int y1, int x2, int y2);
QVPLATFORM_API HRGN CreateRectRgnIndirect(const RECT* lprect);
QVPLATFORM_API BOOL SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom);
QVPLATFORM_API int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode);
QVPLATFORM_API int OffsetRgn(HRGN hrgn, int x, int y);
QVPLATFORM_API int GetRgnBox(HRGN hrgn, LPRECT lprc);
QVPLATFORM_API BOOL PtInRegion(HRGN hrgn, int x, int y);
QVPLATFORM_API BOOL EqualRgn(HRGN hrgn1, HRGN hrgn2);
QVPLATFORM_API BOOL FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr);

// State ------------------------------------------------------------------------------------------------------
QVPLATFORM_API COLORREF SetTextColor(HDC hdc, COLORREF color);
QVPLATFORM_API COLORREF GetTextColor(HDC hdc);
QVPLATFORM_API COLORREF SetBkColor(HDC hdc, COLORREF color);
QVPLATFORM_API COLORREF GetBkColor(HDC hdc);
QVPLATFORM_API int SetBkMode(HDC hdc, int mode);
QVPLATFORM_API int GetBkMode(HDC hdc);
QVPLATFORM_API UINT SetTextAlign(HDC hdc, UINT align);
QVPLATFORM_API UINT GetTextAlign(HDC hdc);
QVPLATFORM_API int SetROP2(HDC hdc, int rop2);
QVPLATFORM_API int GetROP2(HDC hdc);
// Windows: how StretchBlt and StretchDIBits make a target pixel that stands for several source pixels (or part of
// one): HALFTONE averages the source pixels it covers by the area each covers; COLORONCOLOR (STRETCH_DELETESCANS)
// takes the one under its centre; BLACKONWHITE (the default) and WHITEONBLACK AND and OR together the source
// pixels whose centres it holds, or take the one under its centre when it holds none.
QVPLATFORM_API int SetStretchBltMode(HDC hdc, int mode);
QVPLATFORM_API int GetStretchBltMode(HDC hdc);
QVPLATFORM_API COLORREF SetDCBrushColor(HDC hdc, COLORREF color);
QVPLATFORM_API COLORREF SetDCPenColor(HDC hdc, COLORREF color);
QVPLATFORM_API BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
// Windows' logical palettes: a counted object (DeleteObject) of 1 to 256 entries (LOGPALETTE version 0x300) that a
// context selects (SaveDC keeps it) and realises. The surfaces here are true colour: realising maps no entry (0)
// and changes no pixel, and a DIB's pixels take its own colour table. GetObjectW answers the entry count (a WORD).
// The stock DEFAULT_PALETTE holds Windows' 20 static colours. NULL (GDI_ERROR for RealizePalette) with
// ERROR_INVALID_PARAMETER for a record or handle that is no palette, ERROR_INVALID_HANDLE for no context; the
// entries of a record are read only once its version and count are found right.
QVPLATFORM_API HPALETTE CreatePalette(const LOGPALETTE* plpal);
QVPLATFORM_API HPALETTE SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd);
QVPLATFORM_API UINT RealizePalette(HDC hdc);
// Windows: copies entries from iStart on (at most cEntries; those the palette has) and answers how many; with no
// buffer the palette's count. 0 for a handle that is no palette.
QVPLATFORM_API UINT GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries);
// Windows' mappings: MM_TEXT (a unit a pixel), the metric and English ones (y up, from the context's
// resolution), MM_ISOTROPIC (equal scales, the viewport's extent shrunk to fit) and MM_ANISOTROPIC.
QVPLATFORM_API int SetMapMode(HDC hdc, int iMode);
QVPLATFORM_API int GetMapMode(HDC hdc);
QVPLATFORM_API BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
QVPLATFORM_API BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
QVPLATFORM_API BOOL OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
QVPLATFORM_API BOOL OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
QVPLATFORM_API BOOL SetWindowExtEx(HDC hdc, int x, int y, LPSIZE lpsz);
QVPLATFORM_API BOOL SetViewportExtEx(HDC hdc, int x, int y, LPSIZE lpsz);
QVPLATFORM_API BOOL GetViewportOrgEx(HDC hdc, LPPOINT lppoint);
QVPLATFORM_API BOOL GetWindowOrgEx(HDC hdc, LPPOINT lppoint);
// World transforms need GM_ADVANCED (SetGraphicsMode).
QVPLATFORM_API BOOL SetWorldTransform(HDC hdc, const XFORM* lpxf);
QVPLATFORM_API BOOL GetWorldTransform(HDC hdc, LPXFORM lpxf);
QVPLATFORM_API BOOL ModifyWorldTransform(HDC hdc, const XFORM* lpxf, DWORD mode);
// Windows: *lpxfResult = lpxf1 followed by lpxf2 (the result may be either operand); FALSE for a null pointer or
// a result that is not a finite number.
QVPLATFORM_API BOOL CombineTransform(LPXFORM lpxfResult, const XFORM* lpxf1, const XFORM* lpxf2);
QVPLATFORM_API BOOL LPtoDP(HDC hdc, LPPOINT lppt, int c);
QVPLATFORM_API BOOL DPtoLP(HDC hdc, LPPOINT lppt, int c);
// Clipping, in logical coordinates (a region selected is in device coordinates, as on Windows).
QVPLATFORM_API int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
QVPLATFORM_API int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
QVPLATFORM_API int SelectClipRgn(HDC hdc, HRGN hrgn);
QVPLATFORM_API int GetClipBox(HDC hdc, LPRECT lprect);

// Lines, shapes and paths --------------------------------------------------------------------------------
QVPLATFORM_API BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
QVPLATFORM_API BOOL LineTo(HDC hdc, int x, int y);
QVPLATFORM_API BOOL Polyline(HDC hdc, const POINT* apt, int cpt);
QVPLATFORM_API BOOL PolyBezier(HDC hdc, const POINT* apt, DWORD cpt);
// Windows: Béziers from the current position, three points each (two control points and the end point); the
// last end point becomes the current position.
QVPLATFORM_API BOOL PolyBezierTo(HDC hdc, const POINT* apt, DWORD cpt);
QVPLATFORM_API BOOL Polygon(HDC hdc, const POINT* apt, int cpt);
QVPLATFORM_API BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
QVPLATFORM_API BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
QVPLATFORM_API BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);
QVPLATFORM_API BOOL BeginPath(HDC hdc);
QVPLATFORM_API BOOL EndPath(HDC hdc);
QVPLATFORM_API BOOL AbortPath(HDC hdc);
QVPLATFORM_API BOOL CloseFigure(HDC hdc);
QVPLATFORM_API BOOL FillPath(HDC hdc);
QVPLATFORM_API BOOL StrokePath(HDC hdc);
QVPLATFORM_API BOOL StrokeAndFillPath(HDC hdc);
// Windows: the path that EndPath closed, in logical coordinates, with a PT_* type per point. With cpt 0 the
// answer is the number of points; else the points and types are filled and counted, and a buffer too small
// answers -1 (ERROR_INVALID_PARAMETER). Without a closed path: -1 (ERROR_CAN_NOT_COMPLETE). Text drawn with
// ExtTextOutW, TextOutW or DrawTextW while a path is open adds its glyphs' outlines (quadratic curves as Béziers)
// and paints nothing; Ellipse adds a move-to and twelve Bézier points, Rectangle a move-to and three line-tos,
// each closed. A lone move-to is no figure.
QVPLATFORM_API int GetPath(HDC hdc, LPPOINT apt, LPBYTE aj, int cpt);
QVPLATFORM_API COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
QVPLATFORM_API COLORREF GetPixel(HDC hdc, int x, int y);

// Text -------------------------------------------------------------------------------------------------------
// Windows: the text at the point by the alignment, each character advancing by its width (lpDx: the caller's
// advances); its cell filled with the background colour when opaque; ETO_OPAQUE fills lprect with it first
// and ETO_CLIPPED clips to it. Glyphs are drawn without anti-aliasing.
QVPLATFORM_API BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                                const INT* lpDx);
QVPLATFORM_API BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);

// Pixels -----------------------------------------------------------------------------------------------------
QVPLATFORM_API BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
QVPLATFORM_API BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
QVPLATFORM_API BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                               int ySrc, int wSrc, int hSrc, DWORD rop);
// DIBs of 1, 4, 8, 16, 24 and 32 bits (BI_RGB, DIB_RGB_COLORS) drawn, read and written. GetDIBits without bits
// fills in the bitmap's own form when biBitCount is 0, else only biSizeImage (and the colour table) of the form
// asked for. Its colour table is a DIB section's own at that section's depth, else black and white for 1 bit and
// the 16 standard VGA colours for 4; 8 bits from another bitmap is refused (ERROR_INVALID_PARAMETER).
QVPLATFORM_API int StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                                 int SrcWidth, int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi,
                                 UINT iUsage, DWORD rop);
QVPLATFORM_API int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi,
                             UINT usage);
QVPLATFORM_API int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits,
                             const BITMAPINFO* lpbmi, UINT ColorUse);
// Windows: an icon (LoadIconW, LoadImageW) drawn at its size, the one given or with DI_DEFAULTSIZE the system's
// icon size; DI_NORMAL blends it by its alpha, DI_MASK alone blackens where it is opaque, DI_IMAGE alone puts its
// colours over black; a background brush fills the rectangle first. DI_COMPAT and the animation step do nothing
// (no animated cursors here).
QVPLATFORM_API BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth,
                               UINT istepIfAniCur, HBRUSH hbrFlickerFreeDraw, UINT diFlags);
QVPLATFORM_API BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon);

// Rectangles of the window system (user32's) -----------------------------------------------------------------
#define BDR_RAISEDOUTER 0x0001
#define BDR_SUNKENOUTER 0x0002
#define BDR_RAISEDINNER 0x0004
#define BDR_SUNKENINNER 0x0008
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_ETCHED (BDR_SUNKENOUTER | BDR_RAISEDINNER)
#define EDGE_BUMP (BDR_RAISEDOUTER | BDR_SUNKENINNER)
#define BF_LEFT 0x0001
#define BF_TOP 0x0002
#define BF_RIGHT 0x0004
#define BF_BOTTOM 0x0008
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)
#define BF_MIDDLE 0x0800
#define BF_ADJUST 0x2000
#define BF_FLAT 0x4000
// Windows: fills a rectangle with a brush (or a system colour index + 1), right and bottom excluded.
QVPLATFORM_API int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
QVPLATFORM_API int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
QVPLATFORM_API BOOL InvertRect(HDC hDC, const RECT* lprc);
// Windows: the dotted focus rectangle, drawn by inverting every other pixel (a second call takes it away).
QVPLATFORM_API BOOL DrawFocusRect(HDC hDC, const RECT* lprc);
// Windows' edges in the platform's plain style: each edge one pixel of the system colours.
QVPLATFORM_API BOOL DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT grfFlags);

// Windows: a context of the whole window, frame included (GetDC's is of its client area); ReleaseDC ends both.
QVPLATFORM_API HDC GetWindowDC(HWND hWnd);

// Update regions (win/window.h has the rectangle forms).
QVPLATFORM_API BOOL InvalidateRgn(HWND hWnd, HRGN hRgn, BOOL bErase);
QVPLATFORM_API BOOL ValidateRgn(HWND hWnd, HRGN hRgn);
QVPLATFORM_API int GetUpdateRgn(HWND hWnd, HRGN hRgn, BOOL bErase);
