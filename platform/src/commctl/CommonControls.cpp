// The common controls' classes and what they share.
#include "commctl/CommonControls.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "qvplatform/Platform.h"
#include "text/CodePages.h"
#include "win/metrics.h"
#include "window/WindowSystem.h"

namespace qvp::commctl {

// Registers the seven common control classes and holds the helpers their procedures share. One
// group sends WM_NOTIFY and reads styles, one cuts, strips or quotes text, and one tells windows
// apart by class name. IsItemView and OwnedPopups both rest on IsClass. Apart from the registered
// classes no state is kept here, so the helpers work on the handles and buffers passed in.
void RegisterCommonControls()
{
    struct Entry {
        const char16_t* name;
        WNDPROC proc;
        UINT style;
        LPCWSTR cursor;
    };
    const Entry entries[] = {
        {UPDOWN_CLASSW, UpDownProcedure(), CS_HREDRAW | CS_VREDRAW, IDC_ARROW},
        {TRACKBAR_CLASSW, TrackbarProcedure(), CS_HREDRAW | CS_VREDRAW, IDC_ARROW},
        {DATETIMEPICK_CLASSW, DateTimeProcedure(), CS_HREDRAW | CS_VREDRAW, IDC_ARROW},
        {WC_TREEVIEWW, TreeViewProcedure(), CS_DBLCLKS, IDC_ARROW},
        {WC_LISTVIEWW, ListViewProcedure(), CS_DBLCLKS, IDC_ARROW},
        {WC_HEADERW, HeaderProcedure(), CS_DBLCLKS, IDC_ARROW},
        {TOOLTIPS_CLASSW, ToolTipProcedure(), CS_DBLCLKS | CS_SAVEBITS, IDC_ARROW},
    };
    for (const Entry& e : entries) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        // CS_GLOBALCLASS lets a window be created from the class whichever module's instance the
        // caller names.
        wc.style = e.style | CS_GLOBALCLASS;
        wc.lpfnWndProc = e.proc;
        wc.cbWndExtra = sizeof(LONG_PTR);
        wc.hCursor = LoadCursorW(nullptr, e.cursor);
        wc.lpszClassName = e.name;
        window::RegisterBuiltinClass(wc);
    }
}

LRESULT NotifyParent(HWND control, UINT code, NMHDR* header)
{
    HWND parent = GetParent(control);
    header->hwndFrom = control;
    header->idFrom = static_cast<UINT_PTR>(GetWindowLongPtrW(control, GWLP_ID));
    header->code = code;
    // The header is complete by now, so a caller can read it back even when there is no parent.
    if (!parent) return 0;
    // SendMessageW returns only after the parent has handled it, so the header may live on the
    // caller's stack.
    return SendMessageW(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }

bool LeavesRows(UINT message)
{
    constexpr UINT kLeaving[] = {WM_NCCREATE,      WM_NCDESTROY,  WM_DESTROY,    WM_NCCALCSIZE, WM_NCHITTEST,
                                 WM_NCPAINT,       WM_PAINT,      WM_ERASEBKGND, WM_SETCURSOR,  WM_MOUSEMOVE,
                                 WM_GETDLGCODE,    WM_GETFONT,    WM_NOTIFY,     kQueryItems,   kQueryState,
                                 kQueryButtonRect, kQueryItemText};
    return std::find(std::begin(kLeaving), std::end(kLeaving), message) != std::end(kLeaving);
}

std::size_t CopyText(std::u16string_view text, LPWSTR out, std::size_t room)
{
    if (!out || room == 0) return 0;
    // One character is kept for the terminator: "abcdef" with room 4 is stored as "abc" and
    // answers 3.
    const std::size_t n = std::min(text.size(), room - 1);
    std::copy_n(text.data(), n, out);
    out[n] = 0;
    return n;
}

std::u16string WithoutMnemonic(std::u16string_view text)
{
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The mark is skipped and the character after it is taken as it is: "&File" gives "File",
        // "A&&B" gives "A&B". A mark at the very end has nothing to point at and is dropped.
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        else if (text[i] == u'&') continue;
        out.push_back(text[i]);
    }
    return out;
}

std::string Quoted(std::u16string_view text)
{
    std::string out = "\"";
    for (char c : ToUtf8(text)) {
        if (c == '"' || c == '\\') out.push_back('\\');
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would otherwise be
        // negative and be escaped as control characters. A tab comes out as \x09.
        if (static_cast<unsigned char>(c) < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned char>(c));
            out += buffer;
            continue;
        }
        out.push_back(c);
    }
    return out + "\"";
}

std::vector<HWND> OwnedPopups(HWND top)
{
    // The callback cannot capture, since it must convert to a plain function pointer, so owner and
    // result travel through its LPARAM.
    struct Search {
        HWND owner;
        std::vector<HWND> found;
    } search{top, {}};
    EnumThreadWindows(
        GetWindowThreadProcessId(top, nullptr),
        [](HWND h, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            // "#32768" is the system's class for menu windows.
            if (GetWindow(h, GW_OWNER) == s->owner && IsWindowVisible(h) &&
                (IsClass(h, TOOLTIPS_CLASSW) || IsClass(h, u"#32768")))
                s->found.push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool IsItemView(HWND h) { return IsClass(h, WC_LISTVIEWW) || IsClass(h, WC_TREEVIEWW) || IsClass(h, u"#32768"); }

bool IsClass(HWND h, const char16_t* name)
{
    WCHAR cls[64];
    const int n = GetClassNameW(h, cls, 64);
    // A failed GetClassNameW gives 0, which counts as no match.
    return n > 0 && text::EqualsNoCase(std::u16string_view(cls, static_cast<std::size_t>(n)), name);
}

}  // namespace qvp::commctl
