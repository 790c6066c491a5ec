// A window's standard scroll bars (WS_VSCROLL, WS_HSCROLL): each keeps a range, a page and a position, lies in
// the non-client area (DefWindowProcW's WM_NCCALCSIZE takes SM_CXVSCROLL from the right for the vertical one and
// SM_CYHSCROLL from the bottom for the horizontal one, where the window has room for them; AdjustWindowRectEx does
// not count them) and answers the mouse with WM_VSCROLL or WM_HSCROLL (lParam 0) to the window itself, which sets
// the position. A range that needs no scrolling hides its bar, unless SIF_DISABLENOSCROLL keeps it shown and
// disabled; showing or hiding one sets its style bit, computes the frame again and sends WM_SIZE when the client
// area changed. Differences: scroll bar controls (SB_CTL, the "ScrollBar" class) are not offered, and a button held
// on an arrow or the track does not repeat its step.
#pragma once

#include "win/error.h"
#include "win/types.h"

#define ERROR_NO_SCROLLBARS 1447L
#define ERROR_INVALID_SCROLLBAR_RANGE 1448L

// The bars of a window.
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3

// Scroll codes of WM_HSCROLL and WM_VSCROLL (also the scroll bars').
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8

// What SetScrollInfo sets and GetScrollInfo answers.
#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)

typedef struct tagSCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
} SCROLLINFO, *LPSCROLLINFO;
typedef const SCROLLINFO* LPCSCROLLINFO;
static_assert(sizeof(SCROLLINFO) == 28);

// Windows' SetScrollInfo for SB_HORZ and SB_VERT: the page is kept within 0..nMax - nMin + 1 and the position
// within nMin..nMax - max(nPage - 1, 0); a range whose minimum lies above its maximum never scrolls. Answers the
// position; 0 with ERROR_INVALID_PARAMETER for a cbSize other than 28, a null record or another bar.
QVPLATFORM_API int SetScrollInfo(HWND hwnd, int nBar, LPCSCROLLINFO lpsi, BOOL redraw);
// Windows' GetScrollInfo: the fields fMask asks for (SIF_TRACKPOS: the position the thumb is dragged to, the
// position while it is not); FALSE with ERROR_NO_SCROLLBARS for a window that has no scroll bars.
QVPLATFORM_API BOOL GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO lpsi);
// Windows' SetScrollPos: answers the position before.
QVPLATFORM_API int SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw);
QVPLATFORM_API int GetScrollPos(HWND hWnd, int nBar);
// Windows' SetScrollRange: equal ends hide the bar; ends further apart than MAXLONG fail with
// ERROR_INVALID_SCROLLBAR_RANGE.
QVPLATFORM_API BOOL SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw);
QVPLATFORM_API BOOL GetScrollRange(HWND hWnd, int nBar, LPINT lpMinPos, LPINT lpMaxPos);
// Windows' ShowScrollBar for SB_HORZ, SB_VERT and SB_BOTH.
QVPLATFORM_API BOOL ShowScrollBar(HWND hWnd, int wBar, BOOL bShow);
