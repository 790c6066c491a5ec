// Device contexts of the screen and what they tell about it (GetDeviceCaps). There is no window system
// behind them: the one screen is described by platform settings, so tests can run at another resolution.
//   "screen.dpi"     logical pixels per inch on both axes (LOGPIXELSX, LOGPIXELSY); default 96
//   "screen.dpi.x", "screen.dpi.y"  one axis's own, where it differs from "screen.dpi"
//   "screen.width"   HORZRES in pixels; default 1920
//   "screen.height"  VERTRES in pixels; default 1080
//   "screen.bits"    BITSPIXEL: 1, 4, 8, 16, 24 or 32; default 32
// A setting that is missing or outside its range (dpi 24 to 1920, sizes 1 to 65535) gives its default. A
// device context takes the settings when it is made and keeps them for its life.
#pragma once

#include "win/types.h"

// GetDeviceCaps indexes.
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113

// TECHNOLOGY values.
#ifndef DT_RASDISPLAY
#define DT_RASDISPLAY 1
#endif
#ifndef DT_RASPRINTER
#define DT_RASPRINTER 2
#endif

// Graphics modes (SetGraphicsMode).
#define GM_COMPATIBLE 1
#define GM_ADVANCED 2

// Windows: the device context of a window's client area (drawing into the window's picture, win/gdidraw.h),
// or of the whole screen for a null window or the desktop window (no pixels behind it; its fonts enumerate on it).
// NULL with ERROR_INVALID_WINDOW_HANDLE for a handle that is no window. The caller releases the result with
// ReleaseDC (the screen's context with the desktop window or a null one).
QVPLATFORM_API HDC GetDC(HWND hWnd);
// Windows: releases a device context from GetDC or GetWindowDC of that window; 1 when released, 0 otherwise (a
// context of another window, one from CreateDCW or CreateCompatibleDC, or no live context).
QVPLATFORM_API int ReleaseDC(HWND hWnd, HDC hDC);
// Windows: a device context for a device by driver name: the display (driver "DISPLAY", any case, with no
// device name or "\\.\DISPLAY1"), or a printer (driver "WINSPOOL", the printer's name as the device, its
// DEVMODE or null for its default one). A printer's context answers as its information context (CreateICW)
// does, and also the paper (PHYSICALWIDTH, PHYSICALHEIGHT), its printable area (HORZRES, VERTRES) and that
// area's offset (PHYSICALOFFSETX, PHYSICALOFFSETY) in device units; CreateCompatibleDC of it gives a memory
// context at the printer's resolution. It cannot print yet: StartDocW on it fails with ERROR_NOT_SUPPORTED.
// Any other driver answers NULL with ERROR_NOT_SUPPORTED; a null driver, a printer driver without a device or
// another display device ERROR_INVALID_PARAMETER; a printer as CreateICW fails. The caller deletes the result
// with DeleteDC.
QVPLATFORM_API HDC CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm);
// Windows: an information context, which answers questions about a device without drawing on it. Here the
// display (driver "DISPLAY", as CreateDCW) or an installed printer named by pszDevice (the driver name is not
// used): its core reads the printer's description over the DEVMODE given or the printer's default one, and
// the context then enumerates the printer's resident fonts (EnumFontFamiliesW) and answers TECHNOLOGY
// (DT_RASPRINTER) and LOGPIXELSX/LOGPIXELSY (the selected resolution) of GetDeviceCaps. NULL with
// ERROR_INVALID_PARAMETER without a device, ERROR_INVALID_PRINTER_NAME for a name that is no printer and
// ERROR_UNKNOWN_PRINTER_DRIVER when the printer's description cannot be read. The caller deletes the result
// with DeleteDC.
QVPLATFORM_API HDC CreateICW(LPCWSTR pszDriver, LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm);
// Windows: deletes a device context from CreateDCW or an information context from CreateICW; FALSE with
// ERROR_INVALID_HANDLE for anything else (a context from GetDC is released, not deleted).
QVPLATFORM_API BOOL DeleteDC(HDC hdc);
// Windows: sets a context's graphics mode (GM_COMPATIBLE, the default, or GM_ADVANCED) and answers the one it
// had; 0 with ERROR_INVALID_PARAMETER for another mode and ERROR_INVALID_HANDLE for a context that is not
// live. Here the mode is kept with the context; nothing draws with it yet.
QVPLATFORM_API int SetGraphicsMode(HDC hdc, int iMode);
// Windows: the context's graphics mode; 0 for a context that is not live.
QVPLATFORM_API int GetGraphicsMode(HDC hdc);
typedef struct _DOCINFOW {
    int cbSize;
    LPCWSTR lpszDocName;
    LPCWSTR lpszOutput;
    LPCWSTR lpszDatatype;
    DWORD fwType;
} DOCINFOW;
// Windows: starts a print job on a printer's device context. Printing through a context is not offered here
// yet: 0 with ERROR_NOT_SUPPORTED for a printer's context, ERROR_INVALID_PARAMETER for no document
// information or a handle that is no printer's context.
QVPLATFORM_API int StartDocW(HDC hdc, const DOCINFOW* lpdi);
// Windows: the page and document calls of a print job, and a driver escape on a printer's context. Printing
// through a context is not offered here yet: StartPage, EndPage, EndDoc and AbortDoc answer 0 (SP_ERROR for
// none of them), ExtEscape 0 (not supported), each with ERROR_NOT_SUPPORTED for a printer's context and
// ERROR_INVALID_HANDLE for anything else.
QVPLATFORM_API int StartPage(HDC hdc);
QVPLATFORM_API int EndPage(HDC hdc);
QVPLATFORM_API int EndDoc(HDC hdc);
QVPLATFORM_API int AbortDoc(HDC hdc);
QVPLATFORM_API int ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData);
// Windows: one fact of the device, by index; 0 for an index it does not know or a context that is not live.
// A printer's context answers only TECHNOLOGY, LOGPIXELSX/LOGPIXELSY and, when made by CreateDCW or CreateICW
// over a description that gives the paper, the sizes and offset listed at CreateDCW.
// For the screen: DRIVERVERSION 0x4000, TECHNOLOGY DT_RASDISPLAY, HORZSIZE and VERTSIZE the size in
// millimetres at the logical resolution (rounded), HORZRES, VERTRES, BITSPIXEL, PLANES 1, LOGPIXELSX and
// LOGPIXELSY from the settings above.
QVPLATFORM_API int GetDeviceCaps(HDC hdc, int index);

// GDI objects of the screen ----------------------------------------------------------------------------------
// Fonts, brushes, pens, bitmaps and regions for the window system's contexts (win/gdidraw.h makes the pens,
// bitmaps and regions); palettes are not selected here; bitmaps from LoadImageW are released with DeleteObject.

typedef struct tagLOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
} LOGBRUSH, *PLOGBRUSH, *LPLOGBRUSH;

#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL

// GetStockObject indexes.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
#define DC_BRUSH 18
#define DC_PEN 19

// GetObjectType values.
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_FONT 6
#define OBJ_BITMAP 7

// Windows: a stock object, never deleted. Here the brushes and fonts (SYSTEM_FONT, the font a context starts
// with, is the platform's sans-serif face at 16 pixels, bold; DEFAULT_GUI_FONT is "MS Shell Dlg" at 8 points;
// the fixed fonts are "Courier New" at 16 pixels); the pens; DEFAULT_PALETTE (win/gdidraw.h); NULL for any other
// index.
QVPLATFORM_API HGDIOBJ GetStockObject(int i);
// Windows: a solid brush of the colour; delete it with DeleteObject.
QVPLATFORM_API HBRUSH CreateSolidBrush(COLORREF color);
// Windows: selects a font, brush, pen or (into a memory context) bitmap into a context and answers the one it
// replaces; a region is selected as SelectClipRgn does and its kind answered. NULL (with ERROR_INVALID_HANDLE) for
// a context that is not live, a bitmap for any other context, or no object.
QVPLATFORM_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
// Windows: deletes a font, brush, pen, bitmap or region; stock objects and system colour brushes stay and answer
// TRUE.
// FALSE with ERROR_INVALID_HANDLE for anything else. Differs: an object still selected into a context is
// deleted all the same; the context then measures with its stock font again.
QVPLATFORM_API BOOL DeleteObject(HGDIOBJ ho);
// Windows: a font's LOGFONTW, a brush's LOGBRUSH, a pen's LOGPEN, a bitmap's BITMAP or a palette's entry count (a
// WORD), copied up to c bytes; with pv null the size needed. 0 for anything else.
QVPLATFORM_API int GetObjectW(HANDLE h, int c, LPVOID pv);
// Windows: OBJ_FONT, OBJ_BRUSH, OBJ_PEN, OBJ_BITMAP, OBJ_REGION, OBJ_PAL, OBJ_DC or OBJ_MEMDC; 0 for anything else.
QVPLATFORM_API DWORD GetObjectType(HGDIOBJ h);
