// The common controls that set one value: the up-down control ("msctls_updown32"), the trackbar
// ("msctls_trackbar32") and the date and time picker ("SysDateTimePick32"), with their styles, messages, records
// and notifications, and the notification header the common controls share. Part of win/commctrl.h.
#pragma once

#include "win/message.h"
#include "win/scrollbar.h"
#include "win/window.h"

// Notifications every common control sends (WM_NOTIFY codes).
#define NM_FIRST (0U - 0U)
// Codes count down from zero in unsigned arithmetic, so NM_CLICK is 0xFFFFFFFE; compare them as
// UINT, since a signed or wider type can miss the match.
#define NM_OUTOFMEMORY (NM_FIRST - 1)
#define NM_CLICK (NM_FIRST - 2)
#define NM_DBLCLK (NM_FIRST - 3)
#define NM_RETURN (NM_FIRST - 4)
#define NM_RCLICK (NM_FIRST - 5)
#define NM_RDBLCLK (NM_FIRST - 6)
#define NM_SETFOCUS (NM_FIRST - 7)
#define NM_KILLFOCUS (NM_FIRST - 8)
#define NM_CUSTOMDRAW (NM_FIRST - 12)
#define NM_HOVER (NM_FIRST - 13)

// Up-down control.
#define UPDOWN_CLASSW u"msctls_updown32"
#define UDS_WRAP 0x0001
#define UDS_SETBUDDYINT 0x0002
#define UDS_ALIGNRIGHT 0x0004
#define UDS_ALIGNLEFT 0x0008
#define UDS_AUTOBUDDY 0x0010
#define UDS_ARROWKEYS 0x0020
#define UDS_HORZ 0x0040
#define UDS_NOTHOUSANDS 0x0080
#define UDS_HOTTRACK 0x0100

// The limits of the 16-bit messages: UDM_SETRANGE packs both ends into one lParam, while the
// messages ending in 32 carry full ints.
#define UD_MAXVAL 0x7fff
#define UD_MINVAL (-UD_MAXVAL)

// Numbers from WM_USER up mean something only to this window class. UDM_SETRANGE takes the upper
// end in the low word, whereas UDM_SETRANGE32 takes the lower end first, in wParam.
#define UDM_SETRANGE (WM_USER + 101)
#define UDM_GETRANGE (WM_USER + 102)
#define UDM_SETPOS (WM_USER + 103)
#define UDM_GETPOS (WM_USER + 104)
#define UDM_SETBUDDY (WM_USER + 105)
#define UDM_GETBUDDY (WM_USER + 106)
#define UDM_SETACCEL (WM_USER + 107)
#define UDM_GETACCEL (WM_USER + 108)
#define UDM_SETBASE (WM_USER + 109)
#define UDM_GETBASE (WM_USER + 110)
#define UDM_SETRANGE32 (WM_USER + 111)
#define UDM_GETRANGE32 (WM_USER + 112)
#define UDM_SETPOS32 (WM_USER + 113)
#define UDM_GETPOS32 (WM_USER + 114)

// One step of acceleration: after nSec seconds of holding an arrow, each step is nInc. With {0, 1}
// and {2, 5} it moves by 1, then by 5 from the second second on.
typedef struct _UDACCEL {
    UINT nSec;
    UINT nInc;
} UDACCEL, *LPUDACCEL;

#define UDN_FIRST (0U - 721)
#define UDN_DELTAPOS (UDN_FIRST - 1)

// Sent before the position changes: iPos is still the old value and iDelta the proposed step. The
// parent may alter iDelta, or return nonzero to refuse the change.
typedef struct _NM_UPDOWN {
    NMHDR hdr;
    int iPos;
    int iDelta;
} NMUPDOWN, *LPNMUPDOWN;
// 24 bytes of NMHDR with 64-bit handles, padding included, plus two ints.
static_assert(sizeof(NMUPDOWN) == 32);

// Windows: an up-down control with its buddy, range and position (CreateUpDownControl).
QVPLATFORM_API HWND CreateUpDownControl(DWORD dwStyle, int x, int y, int cx, int cy, HWND hParent, int nID,
                                        HINSTANCE hInst, HWND hBuddy, int nUpper, int nLower, int nPos);

// Trackbar.
#define TRACKBAR_CLASSW u"msctls_trackbar32"
// The names with value 0 are defaults and cannot be tested with &. TBS_TOP and TBS_LEFT share a
// bit, whose meaning depends on TBS_VERT.
#define TBS_AUTOTICKS 0x0001
#define TBS_VERT 0x0002
#define TBS_HORZ 0x0000
#define TBS_TOP 0x0004
#define TBS_BOTTOM 0x0000
#define TBS_LEFT 0x0004
#define TBS_RIGHT 0x0000
#define TBS_BOTH 0x0008
#define TBS_NOTICKS 0x0010
#define TBS_ENABLESELRANGE 0x0020
#define TBS_FIXEDLENGTH 0x0040
#define TBS_NOTHUMB 0x0080
#define TBS_TOOLTIPS 0x0100
#define TBS_REVERSED 0x0200
#define TBS_DOWNISLEFT 0x0400

#define TBM_GETPOS (WM_USER)
#define TBM_GETRANGEMIN (WM_USER + 1)
#define TBM_GETRANGEMAX (WM_USER + 2)
#define TBM_GETTIC (WM_USER + 3)
#define TBM_SETTIC (WM_USER + 4)
#define TBM_SETPOS (WM_USER + 5)
#define TBM_SETRANGE (WM_USER + 6)
#define TBM_SETRANGEMIN (WM_USER + 7)
#define TBM_SETRANGEMAX (WM_USER + 8)
#define TBM_CLEARTICS (WM_USER + 9)
#define TBM_SETSEL (WM_USER + 10)
#define TBM_SETSELSTART (WM_USER + 11)
#define TBM_SETSELEND (WM_USER + 12)
#define TBM_GETPTICS (WM_USER + 14)
#define TBM_GETTICPOS (WM_USER + 15)
#define TBM_GETNUMTICS (WM_USER + 16)
#define TBM_GETSELSTART (WM_USER + 17)
#define TBM_GETSELEND (WM_USER + 18)
#define TBM_CLEARSEL (WM_USER + 19)
#define TBM_SETTICFREQ (WM_USER + 20)
#define TBM_SETPAGESIZE (WM_USER + 21)
#define TBM_GETPAGESIZE (WM_USER + 22)
#define TBM_SETLINESIZE (WM_USER + 23)
#define TBM_GETLINESIZE (WM_USER + 24)
#define TBM_GETTHUMBRECT (WM_USER + 25)
#define TBM_GETCHANNELRECT (WM_USER + 26)
#define TBM_SETTHUMBLENGTH (WM_USER + 27)
#define TBM_GETTHUMBLENGTH (WM_USER + 28)
#define TBM_SETBUDDY (WM_USER + 32)
#define TBM_GETBUDDY (WM_USER + 33)

// These arrive in the low word of wParam of WM_HSCROLL or WM_VSCROLL. The high word holds the
// position only for TB_THUMBPOSITION and TB_THUMBTRACK; otherwise ask with TBM_GETPOS.
#define TB_LINEUP 0
#define TB_LINEDOWN 1
#define TB_PAGEUP 2
#define TB_PAGEDOWN 3
#define TB_THUMBPOSITION 4
#define TB_THUMBTRACK 5
#define TB_TOP 6
#define TB_BOTTOM 7
#define TB_ENDTRACK 8

// Date and time picker.
#define DATETIMEPICK_CLASSW u"SysDateTimePick32"
// The formats overlap: DTS_TIMEFORMAT includes the DTS_UPDOWN bit, and DTS_SHORTDATECENTURYFORMAT
// the DTS_LONGDATEFORMAT bit. Mask with 0x000C to tell them apart: 0 short, 4 long, 8 time, 0xC
// century.
#define DTS_UPDOWN 0x0001
#define DTS_SHOWNONE 0x0002
#define DTS_SHORTDATEFORMAT 0x0000
#define DTS_LONGDATEFORMAT 0x0004
#define DTS_SHORTDATECENTURYFORMAT 0x000C
#define DTS_TIMEFORMAT 0x0009
#define DTS_APPCANPARSE 0x0010
#define DTS_RIGHTALIGN 0x0020

#define DTM_FIRST 0x1000
#define DTM_GETSYSTEMTIME (DTM_FIRST + 1)
#define DTM_SETSYSTEMTIME (DTM_FIRST + 2)
#define DTM_GETRANGE (DTM_FIRST + 3)
#define DTM_SETRANGE (DTM_FIRST + 4)
#define DTM_SETFORMATA (DTM_FIRST + 5)
#define DTM_SETFORMATW (DTM_FIRST + 50)

#define GDT_ERROR (-1)
// Success is 0 here, so the result must not be tested as a BOOL.
#define GDT_VALID 0
#define GDT_NONE 1
#define GDTR_MIN 0x0001
#define GDTR_MAX 0x0002

#define DTN_FIRST (0U - 740U)
#define DTN_FIRST2 (0U - 753U)
// Counted from DTN_FIRST2, not DTN_FIRST: -753 - 6 gives -759 as a UINT.
#define DTN_DATETIMECHANGE (DTN_FIRST2 - 6)

// st holds a time only when dwFlags is GDT_VALID; with GDT_NONE it must not be read.
typedef struct tagNMDATETIMECHANGE {
    NMHDR nmhdr;
    DWORD dwFlags;
    SYSTEMTIME st;
} NMDATETIMECHANGE, *LPNMDATETIMECHANGE;
// 24 + 4 + 16 is 44, rounded up to 48 by the header's 8-byte alignment.
static_assert(sizeof(NMDATETIMECHANGE) == 48);
