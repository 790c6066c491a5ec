// The dialog keyboard: tab order, groups, the default and cancel buttons, mnemonics.
#include "window/DialogKeys.h"

#include <algorithm>
#include <vector>

#include "commctl/CommonControls.h"
#include "text/CodePages.h"
#include "win/msgbox.h"
#include "win/prsht.h"
#include "window/WindowSystem.h"

namespace qvp::window {

namespace {

// Messages of the standard controls the dialog manager sends (their headers belong to the controls).
constexpr UINT kBmClick = 0x00F5;
constexpr UINT kEmSetSel = 0x00B1;
constexpr UINT kBnClicked = 0;
constexpr DWORD kSsNoPrefix = 0x00000080;

// The dialog's items in order (creation order is the z-order from the top), entering children that are control
// parents (DS_CONTROL pages) in place of the child itself.
void Items(HWND parent, std::vector<HWND>* out)
{
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetWindowLongW(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) {
            if (IsWindowVisible(child) && IsWindowEnabled(child)) Items(child, out);
            continue;
        }
        out->push_back(child);
    }
}

// Whether an item is visible and enabled by its own style and that of its parents up to the dialog (the dialog
// itself may still be hidden, as it is while WM_INITDIALOG runs).
bool Reachable(HWND dlg, HWND item)
{
    for (HWND h = item; h && h != dlg; h = GetParent(h)) {
        const DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
        if (!(style & WS_VISIBLE) || (style & WS_DISABLED)) return false;
        if (!(style & WS_CHILD)) break;
    }
    return true;
}

bool TabStop(HWND dlg, HWND item) { return (GetWindowLongW(item, GWL_STYLE) & WS_TABSTOP) && Reachable(dlg, item); }

LRESULT Code(HWND item, MSG* msg)
{
    return SendMessageW(item, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg));
}

// Whether a text has the mnemonic letter (after a single '&').
bool HasMnemonic(const std::u16string& text, char16_t letter)
{
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&') continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        return text::ToUpper(text[i + 1]) == text::ToUpper(letter);
    }
    return false;
}

std::u16string TextOf(HWND h)
{
    const int n = GetWindowTextLengthW(h);
    std::u16string text(static_cast<std::size_t>(n) + 1, u'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(h, text.data(), n + 1)));
    return text;
}

// A mnemonic letter: the next item after the focus whose text has it. Answers whether one did.
bool Mnemonic(HWND dlg, char16_t letter)
{
    std::vector<HWND> items;
    Items(dlg, &items);
    if (items.empty()) return false;
    auto at = std::find(items.begin(), items.end(), GetFocus());
    std::size_t start = at == items.end() ? 0 : static_cast<std::size_t>(at - items.begin()) + 1;
    for (std::size_t n = 0; n < items.size(); ++n) {
        HWND h = items[(start + n) % items.size()];
        if (!Reachable(dlg, h)) continue;
        const LRESULT code = Code(h, nullptr);
        if ((code & DLGC_STATIC) && (GetWindowLongW(h, GWL_STYLE) & kSsNoPrefix)) continue;
        if (!HasMnemonic(TextOf(h), letter)) continue;
        if (code & DLGC_STATIC) {
            // A label (or group box) hands the focus to the item after it.
            auto self = std::find(items.begin(), items.end(), h);
            for (auto it = self + 1; it != items.end(); ++it)
                if (Reachable(dlg, *it) && !(Code(*it, nullptr) & DLGC_STATIC)) {
                    SetDialogFocus(dlg, *it);
                    break;
                }
        } else if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
            SendMessageW(h, kBmClick, 0, 0);
        } else if (code & DLGC_BUTTON) {
            SetDialogFocus(dlg, h);
            SendMessageW(h, kBmClick, 0, 0);
        } else {
            SetDialogFocus(dlg, h);
        }
        return true;
    }
    return false;
}

// Sends the command of a button the keyboard pressed; a disabled button only beeps.
void Press(HWND dlg, int id, HWND button)
{
    if (button && !IsWindowEnabled(button)) {
        MessageBeep(0);
        return;
    }
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, kBnClicked), reinterpret_cast<LPARAM>(button));
}

// The item of an id anywhere in the dialog (pages included).
HWND ItemById(HWND dlg, int id)
{
    if (HWND direct = GetDlgItem(dlg, id)) return direct;
    std::vector<HWND> items;
    Items(dlg, &items);
    for (HWND h : items)
        if (GetDlgCtrlID(h) == id) return h;
    return nullptr;
}

}  // namespace

void SetDialogFocus(HWND dlg, HWND item)
{
    (void)dlg;
    if (Code(item, nullptr) & DLGC_HASSETSEL) SendMessageW(item, kEmSetSel, 0, -1);
    SetFocus(item);
}

BOOL ModalDialogMessage(HWND dlg, MSG* msg)
{
    if (commctl::IsPropertySheet(dlg))
        return static_cast<BOOL>(SendMessageW(dlg, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(msg)));
    return IsDialogMessageW(dlg, msg);
}

void RestoreDialogFocus(HWND dlg)
{
    auto w = Find(dlg);
    DialogState* d = DialogOf(w);
    HWND focus = GetFocus();
    if (focus && IsChild(dlg, focus)) return;
    HWND saved = d ? d->savedFocus : nullptr;
    if (saved && IsWindow(saved) && IsChild(dlg, saved) && IsWindowEnabled(saved)) {
        SetFocus(saved);
        return;
    }
    if (HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE)) SetDialogFocus(dlg, first);
}

}  // namespace qvp::window

using namespace qvp::window;

// Windows' GetNextDlgTabItem over visible, enabled WS_TABSTOP items, entering control-parent children.
HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious)
{
    if (!Live(hDlg)) return nullptr;
    std::vector<HWND> items;
    Items(hDlg, &items);
    if (items.empty()) return nullptr;
    auto at = hCtl ? std::find(items.begin(), items.end(), hCtl) : items.end();
    const std::size_t n = items.size();
    if (at == items.end()) {
        for (std::size_t i = 0; i < n; ++i) {
            HWND h = items[bPrevious ? n - 1 - i : i];
            if (TabStop(hDlg, h)) return h;
        }
        return nullptr;
    }
    const std::size_t index = static_cast<std::size_t>(at - items.begin());
    for (std::size_t step = 1; step < n; ++step) {
        HWND h = items[bPrevious ? (index + n - step) % n : (index + step) % n];
        if (TabStop(hDlg, h)) return h;
    }
    return hCtl;
}

// Windows' GetNextDlgGroupItem: the items from a WS_GROUP item up to the next one form a group.
HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious)
{
    if (!Live(hDlg)) return nullptr;
    std::vector<HWND> items;
    Items(hDlg, &items);
    if (items.empty()) return nullptr;
    auto at = hCtl ? std::find(items.begin(), items.end(), hCtl) : items.begin();
    if (at == items.end()) at = items.begin();
    std::size_t index = static_cast<std::size_t>(at - items.begin());
    std::size_t first = index;
    while (first > 0 && !(GetWindowLongW(items[first], GWL_STYLE) & WS_GROUP)) --first;
    std::size_t end = index + 1;
    while (end < items.size() && !(GetWindowLongW(items[end], GWL_STYLE) & WS_GROUP)) ++end;
    const std::size_t size = end - first;
    for (std::size_t step = 1; step < size; ++step) {
        std::size_t offset = index - first;
        offset = bPrevious ? (offset + size - step) % size : (offset + step) % size;
        HWND h = items[first + offset];
        if (Reachable(hDlg, h)) return h;
    }
    return hCtl ? hCtl : items[index];
}

// Windows' IsDialogMessageW; the keys it takes are listed in win/dialog.h.
BOOL IsDialogMessageW(HWND hDlg, LPMSG lpMsg)
{
    if (!lpMsg || !Find(hDlg)) return FALSE;
    if (lpMsg->hwnd != hDlg && !IsDescendant(hDlg, lpMsg->hwnd)) return FALSE;
    const UINT message = lpMsg->message;
    if (message == WM_KEYDOWN || message == WM_CHAR || message == WM_SYSCHAR) {
        const LRESULT code = lpMsg->hwnd ? Code(lpMsg->hwnd, lpMsg) : 0;
        if (!(code & DLGC_WANTMESSAGE)) {
            const WPARAM key = lpMsg->wParam;
            if (message == WM_KEYDOWN) {
                switch (key) {
                case VK_TAB:
                    if (code & DLGC_WANTTAB) break;
                    SendMessageW(hDlg, WM_NEXTDLGCTL, GetKeyState(VK_SHIFT) < 0, 0);
                    return TRUE;
                case VK_LEFT:
                case VK_UP:
                case VK_RIGHT:
                case VK_DOWN: {
                    if (code & DLGC_WANTARROWS) break;
                    HWND focus = GetFocus();
                    HWND next = GetNextDlgGroupItem(hDlg, focus, key == VK_LEFT || key == VK_UP);
                    if (next && next != focus) {
                        SetDialogFocus(hDlg, next);
                        if (Code(next, nullptr) & DLGC_RADIOBUTTON) SendMessageW(next, kBmClick, 0, 0);
                    }
                    return TRUE;
                }
                case VK_RETURN: {
                    HWND focus = GetFocus();
                    const LRESULT focusCode = focus && IsDescendant(hDlg, focus) ? Code(focus, nullptr) : 0;
                    if (focusCode & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
                        Press(hDlg, GetDlgCtrlID(focus), focus);
                    } else {
                        const LRESULT def = SendMessageW(hDlg, DM_GETDEFID, 0, 0);
                        const int id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
                        Press(hDlg, id, ItemById(hDlg, id));
                    }
                    return TRUE;
                }
                case VK_ESCAPE: Press(hDlg, IDCANCEL, ItemById(hDlg, IDCANCEL)); return TRUE;
                default: break;
                }
            } else if (message == WM_SYSCHAR || !(code & DLGC_WANTCHARS)) {
                const auto letter = static_cast<char16_t>(key);
                if (letter > u' ' && Mnemonic(hDlg, letter)) return TRUE;
            }
        }
    }
    TranslateMessage(lpMsg);
    DispatchMessageW(lpMsg);
    return TRUE;
}
