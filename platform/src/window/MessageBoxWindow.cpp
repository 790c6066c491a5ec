// MessageBoxW as a real modal "#32770" window, for when windows are driven: its text and buttons are windows a
// driver reads and presses.
#include "window/MessageBoxWindow.h"

#include <algorithm>
#include <string>
#include <vector>

#include "qvplatform/MessageBoxes.h"
#include "win/msgbox.h"
#include "window/WindowSystem.h"

namespace qvp::window {

namespace {

constexpr DWORD kBsDefPushButton = 0x1;
constexpr DWORD kSsNoPrefix = 0x80;
constexpr DWORD kSsIcon = 0x3;
constexpr WORD kTextId = 0xFFFF;
constexpr WORD kIconId = 20;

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

class Builder {
public:
    void Word(WORD w)
    {
        bytes.push_back(static_cast<BYTE>(w));
        bytes.push_back(static_cast<BYTE>(w >> 8));
    }
    void Dword(DWORD d)
    {
        Word(static_cast<WORD>(d));
        Word(static_cast<WORD>(d >> 16));
    }
    void Text(std::u16string_view s)
    {
        for (char16_t c : s) Word(c);
        Word(0);
    }
    void Item(DWORD style, RECT r, DWORD id, WORD classOrdinal, std::u16string_view text, WORD titleOrdinal = 0)
    {
        while (bytes.size() % 4) bytes.push_back(0);
        Dword(0);
        Dword(0);
        Dword(style | WS_CHILD | WS_VISIBLE);
        Word(static_cast<WORD>(r.left));
        Word(static_cast<WORD>(r.top));
        Word(static_cast<WORD>(r.right - r.left));
        Word(static_cast<WORD>(r.bottom - r.top));
        Dword(id);
        Word(0xFFFF);
        Word(classOrdinal);
        if (titleOrdinal) {
            Word(0xFFFF);
            Word(titleOrdinal);
        } else {
            Text(text);
        }
        Word(0);
    }
    std::vector<BYTE> bytes;
};

struct BoxState {
    std::vector<int> buttons;
    int defaultButton = 0;
};

INT_PTR CALLBACK BoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* box = reinterpret_cast<BoxState*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        box = reinterpret_cast<BoxState*>(lParam);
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

    Builder b;
    b.Word(1);
    b.Word(0xFFFF);
    b.Dword(0);
    b.Dword(WS_EX_DLGMODALFRAME);
    b.Dword(DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    const WORD count = static_cast<WORD>(box.buttons.size() + 1 + (icon ? 1 : 0));
    b.Word(count);
    b.Word(0);
    b.Word(0);
    b.Word(static_cast<WORD>(width));
    b.Word(static_cast<WORD>(height));
    b.Word(0);
    b.Word(0);
    b.Text(caption);
    b.Word(8);
    b.Word(400);
    b.bytes.push_back(0);
    b.bytes.push_back(1);
    b.Text(u"MS Shell Dlg");
    if (icon) b.Item(kSsIcon, RECT{11, 11, 31, 31}, kIconId, 0x0082, u"", icon);
    b.Item(kSsNoPrefix, RECT{textLeft, 11, textLeft + textWidth, 11 + textHeight}, kTextId, 0x0082, text);
    int x = width - 11 - buttonsWidth;
    bool first = true;
    for (int id : box.buttons) {
        DWORD s = WS_TABSTOP | (first ? WS_GROUP : 0) | (id == box.defaultButton ? kBsDefPushButton : 0);
        b.Item(s, RECT{x, buttonsTop, x + 50, buttonsTop + 14}, static_cast<DWORD>(id), 0x0080, ButtonText(id));
        x += 55;
        first = false;
    }
    const INT_PTR result =
        DialogBoxIndirectParamW(nullptr, b.bytes.data(), owner, BoxProc, reinterpret_cast<LPARAM>(&box));
    return result > 0 ? static_cast<int>(result) : 0;
}

}  // namespace qvp::window
