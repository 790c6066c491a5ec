// MessageBoxW as a real modal "#32770" window, for when windows are driven: its text and buttons are windows a
// driver reads and presses.
#include "window/MessageBoxWindow.h"

#include <algorithm>
#include <string>
#include <vector>

#include "qvplatform/MessageBoxes.h"
#include "win/msgbox.h"
#include "window/DialogTemplate.h"
#include "window/WindowSystem.h"

namespace qvp::window {

namespace {

constexpr DWORD kBsDefPushButton = 0x1;
constexpr DWORD kSsNoPrefix = 0x80;
constexpr DWORD kSsIcon = 0x3;
constexpr WORD kTextId = 0xFFFF;
constexpr WORD kIconId = 20;
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kStaticClass = 0x0082;

const char16_t* ButtonText(int id)
{
    switch (id) {
    case IDOK: return u"OK";
    case IDCANCEL: return u"Cancel";
    case IDABORT: return u"&Abort";
    case IDRETRY: return u"&Retry";
    case IDIGNORE: return u"&Ignore";
    case IDYES: return u"&Yes";
    case IDNO: return u"&No";
    case IDTRYAGAIN: return u"&Try Again";
    case IDCONTINUE: return u"&Continue";
    default: return u"";
    }
}

// The system icon of the style's icon field (Windows' IDI_ numbers), 0 for none.
WORD IconOf(UINT style)
{
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND: return 32513;
    case MB_ICONQUESTION: return 32514;
    case MB_ICONEXCLAMATION: return 32515;
    case MB_ICONASTERISK: return 32516;
    default: return 0;
    }
}

// An item of the box's template; its rectangle in dialog units.
DialogItemTemplate BoxItem(WORD classOrdinal, DWORD style, RECT r, DWORD id)
{
    DialogItemTemplate item;
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.x = static_cast<short>(r.left);
    item.y = static_cast<short>(r.top);
    item.cx = static_cast<short>(r.right - r.left);
    item.cy = static_cast<short>(r.bottom - r.top);
    item.id = id;
    item.windowClass.isOrdinal = true;
    item.windowClass.ordinal = classOrdinal;
    return item;
}

struct BoxState {
    std::vector<int> buttons;
    int defaultButton = 0;
    // Set once the windows exist: a template's texts are limited, a box's are not.
    const std::u16string* text = nullptr;
    const std::u16string* caption = nullptr;
};

INT_PTR CALLBACK BoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* box = reinterpret_cast<BoxState*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        box = reinterpret_cast<BoxState*>(lParam);
        SetWindowTextW(hwnd, box->caption->c_str());
        SetDlgItemTextW(hwnd, kTextId, box->text->c_str());
        if (HWND def = GetDlgItem(hwnd, box->defaultButton)) SetFocus(def);
        return FALSE;
    case WM_COMMAND: {
        if (!box) return FALSE;
        const int id = LOWORD(wParam);
        auto has = [&](int b) {
            return std::find(box->buttons.begin(), box->buttons.end(), b) != box->buttons.end();
        };
        if (has(id)) {
            EndDialog(hwnd, id);
        } else if (id == IDCANCEL && box->buttons == std::vector<int>{IDOK}) {
            // Esc on a box with only OK answers OK, as on Windows; without Cancel or OK it does nothing.
            EndDialog(hwnd, IDOK);
        }
        return TRUE;
    }
    default: return FALSE;
    }
}

}  // namespace

int MessageBoxWindow(HWND owner, const std::u16string& text, const std::u16string& caption, UINT style)
{
    BoxState box;
    box.buttons = MessageBoxButtons(style);
    if (box.buttons.empty()) {
        SetLastError(ERROR_INVALID_MSGBOX_STYLE);
        return 0;
    }
    box.defaultButton = MessageBoxDefaultButton(style);
    if (owner && !Live(owner)) return 0;
    // MB_APPLMODAL: without an owner, the thread's active window owns the box.
    if (!owner && !(style & (MB_SYSTEMMODAL | MB_TASKMODAL))) owner = GetActiveWindow();

    // The layout in dialog units: icon, then the text by its longest line and its line count, buttons below.
    std::size_t longest = 0, lines = 1, current = 0;
    for (char16_t c : text) {
        if (c == u'\n') {
            ++lines;
            current = 0;
        } else {
            longest = std::max(longest, ++current);
        }
    }
    const WORD icon = IconOf(style);
    const int textLeft = icon ? 41 : 11;
    const int textWidth = static_cast<int>(std::clamp<std::size_t>(longest * 4 + 4, 40, 320));
    const int textHeight = static_cast<int>(std::min<std::size_t>(lines, 40)) * 8;
    const int buttonsWidth = static_cast<int>(box.buttons.size()) * 55 - 5;
    const int width = std::max(textLeft + textWidth + 11, buttonsWidth + 22);
    const int buttonsTop = std::max(textHeight, icon ? 20 : 0) + 22;
    const int height = buttonsTop + 14 + 7;

    DialogTemplate t;
    t.exStyle = WS_EX_DLGMODALFRAME;
    t.style = DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.cx = static_cast<short>(width);
    t.cy = static_cast<short>(height);
    t.pointSize = 8;
    t.weight = 400;
    t.charset = 1;
    t.typeface = u"MS Shell Dlg";
    if (icon) {
        t.items.push_back(BoxItem(kStaticClass, kSsIcon, RECT{11, 11, 31, 31}, kIconId));
        t.items.back().title.isOrdinal = true;
        t.items.back().title.ordinal = icon;
    }
    t.items.push_back(
        BoxItem(kStaticClass, kSsNoPrefix, RECT{textLeft, 11, textLeft + textWidth, 11 + textHeight}, kTextId));
    int x = width - 11 - buttonsWidth;
    bool first = true;
    for (int id : box.buttons) {
        DWORD s = WS_TABSTOP | (first ? WS_GROUP : 0) | (id == box.defaultButton ? kBsDefPushButton : 0);
        t.items.push_back(
            BoxItem(kButtonClass, s, RECT{x, buttonsTop, x + 50, buttonsTop + 14}, static_cast<DWORD>(id)));
        t.items.back().title.name = ButtonText(id);
        x += 55;
        first = false;
    }
    box.text = &text;
    box.caption = &caption;
    const std::vector<BYTE> bytes = WriteDialogTemplateEx(t);
    const INT_PTR result =
        DialogBoxIndirectParamW(nullptr, bytes.data(), owner, BoxProc, reinterpret_cast<LPARAM>(&box));
    return result > 0 ? static_cast<int>(result) : 0;
}

bool IsMessageBoxWindow(HWND window)
{
    return window && IsWindow(window) &&
           GetWindowLongPtrW(window, DWLP_DLGPROC) == reinterpret_cast<LONG_PTR>(BoxProc);
}

}  // namespace qvp::window
