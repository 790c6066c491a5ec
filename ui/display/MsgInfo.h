// The window-message record that every page, dialog and control of the user interface receives, and the private
// window messages they exchange.
#pragma once

#include "win/types.h"

namespace Qvui {

// The private messages of the display objects (wParam and lParam 0 unless said).
enum AppMessages : UINT {
    // Posted after a control, tab or dialog changed a setting: the page refreshes all of its controls (a tab also
    // marks the sheet changed).
    WM_APP_SETTINGS_CHANGED = 0x8001,
    // Posted by the common initialisation of a document sheet to its first page: the queued messages are shown
    // once the page is on screen.
    WM_APP_REFRESH_CHILDREN = 0x8002,
    // Posted by an edit control while Cancel or Defaults is held (lParam: the edit control's id); for buttons.
    WM_APP_PENDING_COMMAND = 0x8003,
    // Sent by buttons before they read "HotKeyTable": the page publishes its controls' mnemonics.
    WM_APP_PUBLISH_HOTKEYS = 0x8004,
    // Sent by an edit control whose text the user changed (wParam: its id) before the text is stored: a tab marks
    // the sheet changed without refreshing, which would put the stored value over the typed one.
    WM_APP_FIELD_EDITED = 0x8005,
};

// One message as a dialog procedure received it; built on the stack for each message.
class CMsgInfo {
public:
    CMsgInfo(UINT message, WPARAM wParam, LPARAM lParam, HWND window)
        : message(message), wParam(wParam), lParam(lParam), window(window)
    {
    }
    virtual ~CMsgInfo() = default;

    // Posts WM_APP_SETTINGS_CHANGED to the record's window once: however many controls change a setting while
    // one message is handled, the page refreshes once. Nothing without a window.
    void PostRefresh();

    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    HWND window;  // the page or dialog the message was sent to
    bool refreshPosted = false;
};

}  // namespace Qvui
