// The common controls library's entry points.
#pragma once

#include "win/message.h"
#include "win/types.h"

typedef struct tagINITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
} INITCOMMONCONTROLSEX, *LPINITCOMMONCONTROLSEX;

#define ICC_LISTVIEW_CLASSES 0x00000001
#define ICC_TREEVIEW_CLASSES 0x00000002
#define ICC_BAR_CLASSES 0x00000004
#define ICC_TAB_CLASSES 0x00000008
#define ICC_UPDOWN_CLASS 0x00000010
#define ICC_PROGRESS_CLASS 0x00000020
#define ICC_HOTKEY_CLASS 0x00000040
#define ICC_ANIMATE_CLASS 0x00000080
#define ICC_WIN95_CLASSES 0x000000FF
#define ICC_DATE_CLASSES 0x00000100
#define ICC_USEREX_CLASSES 0x00000200
#define ICC_COOL_CLASSES 0x00000400
#define ICC_INTERNET_CLASSES 0x00000800
#define ICC_PAGESCROLLER_CLASS 0x00001000
#define ICC_NATIVEFNTCTL_CLASS 0x00002000
#define ICC_STANDARD_CLASSES 0x00004000
#define ICC_LINK_CLASS 0x00008000

// Windows: registers the common control classes of the groups named. Here every class the platform has is
// registered from the start, so the call only checks its record: TRUE for a record of 8 bytes whose groups are
// among the ICC_ values; FALSE with ERROR_INVALID_PARAMETER for no record, another size or unknown bits. The
// groups without a class here (the hot-key, animation and internet controls among them) are answered
// TRUE too, as they are part of ICC_WIN95_CLASSES, which callers ask for whole; creating one of their windows
// fails.
QVPLATFORM_API BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce);
// Windows: the old entry point; does nothing here.
QVPLATFORM_API void InitCommonControls();
// Windows (common controls 6): an icon scaled to the size asked for, which the caller destroys with DestroyIcon;
// a null module loads the system's icons (IDI_ and OIC_ ids). E_INVALIDARG without an output, a name or a size
// of 1 to 4,096; the load's error as an HRESULT when there is no such icon.
QVPLATFORM_API HRESULT LoadIconWithScaleDown(HINSTANCE hinst, PCWSTR pszName, int cx, int cy, HICON* phico);
// Windows (common controls): the common controls' entry to TrackMouseEvent (win/message.h), with its rules.
QVPLATFORM_API BOOL _TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack);

// The tab control and property sheets.
#include "win/prsht.h"
#include "win/tabcontrol.h"
// The controls, image lists and subclassing helpers, a header per family.
#include "win/ccbars.h"
#include "win/cctips.h"
#include "win/ccviews.h"
