/*
 * Finds the window that a message record concerns and the last child of a window, and posts a
 * record's refresh message at most once.
 */
#include "ui/controls/MsgHelpers.h"

#include "win/cctips.h"
#include "win/message.h"
#include "win/window.h"

namespace Qvui {

HWND GetMsgTargetWindow(const CMsgInfo& msg)
{
    switch (msg.message) {
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(msg.lParam);
        // Other notifications are turned away first, since their idFrom need not hold a window
        // handle.
        if (!header || header->code != TTN_GETDISPINFOW) return nullptr;
        return reinterpret_cast<HWND>(header->idFrom);
    }
    case WM_HELP: {
        const auto* info = reinterpret_cast<const HELPINFO*>(msg.lParam);
        return info ? static_cast<HWND>(info->hItemHandle) : nullptr;
    }
    case WM_CONTEXTMENU: {
        HWND clicked = reinterpret_cast<HWND>(msg.wParam);
        if (clicked != msg.window) return clicked;
        // The click was on the page: the visible child under the cursor, in the page's client coordinates.
        POINT point{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
        ScreenToClient(msg.window, &point);
        HWND child = ChildWindowFromPointEx(msg.window, point, CWP_SKIPINVISIBLE);
        // A point on the page but on no child yields the page itself, and a point outside it
        // yields null; both end as the page.
        return child ? child : msg.window;
    }
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORSTATIC: return reinterpret_cast<HWND>(msg.lParam);
    default: return nullptr;
    }
}

namespace {

BOOL CALLBACK RememberChild(HWND child, LPARAM found)
{
    *reinterpret_cast<HWND*>(found) = child;
    // TRUE keeps the enumeration going, so a later child overwrites an earlier one and the last
    // remains.
    return TRUE;
}

}  // namespace

HWND LastChildWindow(HWND window)
{
    HWND last = nullptr;
    if (window) EnumChildWindows(window, &RememberChild, reinterpret_cast<LPARAM>(&last));
    return last;
}

void CMsgInfo::PostRefresh()
{
    // The flag stays in the record, so several handlers of one message post one refresh between
    // them.
    if (refreshPosted || !window) return;
    PostMessageW(window, WM_APP_SETTINGS_CHANGED, 0, 0);
    refreshPosted = true;
}

}  // namespace Qvui
