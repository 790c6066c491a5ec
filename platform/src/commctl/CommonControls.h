// What the common controls share: their registration, WM_NOTIFY to the parent, and the private messages the
// window driver uses to read what a user would see of them.
#pragma once

#include <string>
#include <vector>

#include "win/commctrl.h"
#include "win/winuser.h"

namespace qvp::commctl {

// Registers the common control classes ("msctls_updown32", "SysTreeView32" …);
// called with the other built-in classes.
void RegisterCommonControls();

WNDPROC UpDownProcedure();
WNDPROC TrackbarProcedure();
WNDPROC DateTimeProcedure();
WNDPROC TreeViewProcedure();
WNDPROC ListViewProcedure();
WNDPROC HeaderProcedure();
WNDPROC ToolTipProcedure();

// Fills the header (the control, its id, the code) and sends WM_NOTIFY to the control's parent; 0 without one.
LRESULT NotifyParent(HWND control, UINT code, NMHDR* header);
inline LRESULT NotifyParent(HWND control, UINT code)
{
    NMHDR header{};
    return NotifyParent(control, code, &header);
}
DWORD StyleOf(HWND h);

// Whether a message to a list or tree view leaves its rows where they are (painting, hit testing, tooltips, the
// driver's questions): after any other, the view keeps its vertical scroll bar to its rows.
bool LeavesRows(UINT message);

// The driver's questions, answered by the controls' procedures. Messages of the platform's own range, which no
// application sends.
constexpr UINT kQueryItems = 0x7FF0;  // lParam: std::vector<std::string>* of item lines for Dump (depth-indented)
constexpr UINT kQueryState = 0x7FF1;  // lParam: std::string* the control's state for Dump's line
constexpr UINT kQueryDateFields = 0x7FF2;  // lParam: std::vector<DateField>* of the picker's fields in order
constexpr UINT kQueryButtonRect = 0x7FF3;  // wParam: HTREEITEM; lParam: RECT* of its expand button
constexpr UINT kQueryItemText = 0x7FF4;    // wParam: HTREEITEM; lParam: std::u16string* of its text
constexpr UINT kQueryFindItem = 0x7FF5;    // lParam: const std::u16string* text; answers a menu item's index or -1
constexpr UINT kQueryItemRect = 0x7FF6;    // wParam: a menu item's index; lParam: RECT* in client coordinates

// A field of a date and time picker, for the driver: where it shows, what it holds ('H' hour, 'm' minute, 's'
// second, 't' AM/PM, 'd' day, 'M' month, 'y' year) and how many digits a user types into it.
struct DateField {
    RECT rect;
    char kind;
    int digits;
};

// Copies a text into a caller's buffer of `room` characters, cut to fit and terminated; answers the characters
// copied (nothing without a buffer or room).
std::size_t CopyText(std::u16string_view text, LPWSTR out, std::size_t room);
// A text without its mnemonic marks ("&&" stays one '&').
std::u16string WithoutMnemonic(std::u16string_view text);

// Dump's text of a UTF-16 text: quoted, with '"' and '\' escaped.
std::string Quoted(std::u16string_view text);

// For the driver's Dump: the class's style names of the low word (the bits named are cleared from *left; empty
// for a class that is not one of these), the state after the window's line (empty when it has none), and the
// lines of its items (rows, tree items, columns), each indented by its own depth.
std::string StyleNames(HWND h, DWORD low, DWORD* left);
std::string StateText(HWND h);
std::vector<std::string> ItemLines(HWND h);

// The visible tooltips and menus a top-level window owns, which Dump shows after it.
std::vector<HWND> OwnedPopups(HWND top);

// The innermost menu window shown on the calling thread, or null.
HWND ShownMenuWindow();

// Whether the window is a list view, tree view or menu window, whose items the driver's Select chooses.
bool IsItemView(HWND h);

// Whether the window is a property sheet of PropertySheetW (whose current page PSM_GETCURRENTPAGEHWND answers).
bool IsPropertySheet(HWND h);

// Whether the window is of the class (by name, without case).
bool IsClass(HWND h, const char16_t* name);

}  // namespace qvp::commctl
