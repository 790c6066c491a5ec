// What the pages and controls ask of a message record: which window it is about, and (CMsgInfo::PostRefresh,
// declared with the record) the one refresh a handled message may cause.
#pragma once

#include "ui/display/MsgInfo.h"
#include "win/types.h"

namespace Qvui {

// The window a message is about, by which a page finds the control that handles it: for TTN_GETDISPINFOW the
// tool id (controls register with their window as id), for WM_HELP the item handle, for WM_CONTEXTMENU the window
// in wParam (a right click on the page itself: its visible child under the cursor, or the page), for WM_COMMAND,
// WM_HSCROLL, WM_VSCROLL and WM_CTLCOLORSTATIC the window in lParam; null for any other message.
HWND GetMsgTargetWindow(const CMsgInfo& msg);

// The last child window below the window (any depth, in enumeration order); null without one.
HWND LastChildWindow(HWND window);

}  // namespace Qvui
