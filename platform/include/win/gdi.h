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

// TECHNOLOGY values.
#ifndef DT_RASDISPLAY
#define DT_RASDISPLAY 1
#endif

// Windows: the device context of a window's client area, or of the whole screen for a null window. Here
// only the screen: there are no windows, so any other window answers NULL with ERROR_INVALID_WINDOW_HANDLE.
// The caller releases the result with ReleaseDC.
QVPLATFORM_API HDC GetDC(HWND hWnd);
// Windows: releases a device context from GetDC of that window; 1 when released, 0 otherwise (a context of
// another window, one from CreateDCW, or no live context).
QVPLATFORM_API int ReleaseDC(HWND hWnd, HDC hDC);
// Windows: a device context for a device by driver name. Here the display only: driver "DISPLAY" (any case)
// with no device name or "\\.\DISPLAY1". Printer device contexts belong to the print core; any other driver
// answers NULL with ERROR_NOT_SUPPORTED, a null driver or another display device ERROR_INVALID_PARAMETER.
// The caller deletes the result with DeleteDC.
QVPLATFORM_API HDC CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm);
// Windows: deletes a device context from CreateDCW; FALSE with ERROR_INVALID_HANDLE for anything else (a
// context from GetDC is released, not deleted).
QVPLATFORM_API BOOL DeleteDC(HDC hdc);
// Windows: one fact of the device, by index; 0 for an index it does not know or a context that is not live.
// For the screen: DRIVERVERSION 0x4000, TECHNOLOGY DT_RASDISPLAY, HORZSIZE and VERTSIZE the size in
// millimetres at the logical resolution (rounded), HORZRES, VERTRES, BITSPIXEL, PLANES 1, LOGPIXELSX and
// LOGPIXELSY from the settings above.
QVPLATFORM_API int GetDeviceCaps(HDC hdc, int index);
