// The "ListBox" class and "ComboLBox", the list of a combo box: single selection, rows of a fixed height, strings or
// owner-drawn rows (WM_MEASUREITEM, WM_DRAWITEM), LBN_SELCHANGE and LBN_DBLCLK, as Windows' list box behaves. A list
// made with WS_VSCROLL shows its vertical bar while its rows do not fit (LBS_DISABLENOSCROLL: disabled while they
// do), one made with WS_HSCROLL its horizontal bar while LB_SETHORIZONTALEXTENT is wider than it; both scroll it.
#include <algorithm>
#include <iterator>
#include <vector>

#include "win/gdidraw.h"
#include "win/metrics.h"
#include "win/scrollbar.h"
#include "win/text.h"
#include "window/Controls.h"
#include "window/ListBoxes.h"

namespace qvp::window {

namespace {

struct Row {
    std::u16string text;
    ULONG_PTR data = 0;
};

struct ListState {
    std::vector<Row> rows;
    int sel = -1;
    int top = 0;
    int itemHeight = 0;
    int horizontalExtent = 0;
    int left = 0;  // the pixels the rows are scrolled sideways
    // The bars the list was made with (their style bits come and go as they show), and the guard against the
    // WM_SIZE their showing sends.
    bool verticalBar = false;
    bool horizontalBar = false;
    bool syncing = false;
    bool tracking = false;  // the left button is down in it
    int selAtDown = -1;
    HWND combo = nullptr;  // the combo box of a "ComboLBox" (its owner is the combo box's top-level window)
};

DWORD Style(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }
bool OwnerDrawn(DWORD style) { return (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
bool HasStrings(DWORD style) { return !OwnerDrawn(style) || (style & LBS_HASSTRINGS); }
bool InCombo(HWND h) { return (Style(h) & LBS_COMBOBOX) != 0; }
int Count(const ListState* s) { return static_cast<int>(s->rows.size()); }

// The window owner-drawn rows and notifications concern: the list box itself, or the combo box of its list.
HWND Control(HWND h)
{
    const auto* s = StateOf<ListState>(h);
    return InCombo(h) && s && s->combo ? s->combo : h;
}

int Visible(HWND h, const ListState* s)
{
    RECT r;
    GetClientRect(h, &r);
    return std::max(1, static_cast<int>(r.bottom - r.top) / std::max(1, s->itemHeight));
}

void NotifyList(HWND h, WORD code)
{
    if (InCombo(h)) return;
    if (Style(h) & LBS_NOTIFY) Notify(h, code);
}

// Makes a row visible by moving the top row no more than needed.
void Reveal(HWND h, ListState* s, int index)
{
    if (index < 0) return;
    const int visible = Visible(h, s);
    if (index < s->top) s->top = index;
    else if (index >= s->top + visible) s->top = index - visible + 1;
}

// Selects a row (-1: none); a list of a combo box tells its combo box of every change.
bool SetSel(HWND h, ListState* s, int index, bool fromUser)
{
    if (index < -1 || index >= Count(s)) return false;
    if (index == s->sel) return true;
    s->sel = index;
    Reveal(h, s, index);
    InvalidateRect(h, nullptr, FALSE);
    if (fromUser && InCombo(h)) SendMessageW(Control(h), kComboListSelected, static_cast<WPARAM>(index), 0);
    return true;
}

int Compare(const std::u16string& a, const std::u16string& b) { return lstrcmpiW(a.c_str(), b.c_str()); }

LRESULT Insert(HWND h, ListState* s, int at, LPARAM lParam, bool sorted)
{
    const DWORD style = Style(h);
    Row row;
    if (HasStrings(style)) {
        if (!lParam) return LB_ERR;
        row.text = reinterpret_cast<LPCWSTR>(lParam);
    } else {
        row.data = static_cast<ULONG_PTR>(lParam);
    }
    if (sorted && HasStrings(style)) {
        at = 0;
        while (at < Count(s) && Compare(s->rows[static_cast<size_t>(at)].text, row.text) <= 0) ++at;
    } else if (at < 0 || at > Count(s)) {
        if (at != -1) return LB_ERR;
        at = Count(s);
    }
    s->rows.insert(s->rows.begin() + at, std::move(row));
    if (s->sel >= at) ++s->sel;
    InvalidateRect(h, nullptr, TRUE);
    return at;
}

// The row whose text starts with (or, exactly, is) the text, searched after `after` and round to it.
LRESULT FindRow(const ListState* s, int after, LPCWSTR text, bool exact)
{
    if (!text || s->rows.empty()) return LB_ERR;
    const std::u16string wanted(text);
    const int n = Count(s);
    const int start = after < -1 || after >= n ? -1 : after;
    for (int k = 1; k <= n; ++k) {
        const int i = (start + k) % n;
        const std::u16string& t = s->rows[static_cast<size_t>(i)].text;
        if (exact ? Compare(t, wanted) == 0
                  : (t.size() >= wanted.size() && Compare(t.substr(0, wanted.size()), wanted) == 0))
            return i;
    }
    return LB_ERR;
}

RECT RowRect(HWND h, const ListState* s, int index)
{
    RECT client;
    GetClientRect(h, &client);
    const int top = (index - s->top) * s->itemHeight;
    return RECT{-s->left, top, std::max<LONG>(client.right, s->horizontalExtent) - s->left, top + s->itemHeight};
}

// The first row the list can show at its top: the one that fills its last page.
int LastTop(HWND h, const ListState* s) { return std::max(0, Count(s) - Visible(h, s)); }

// Keeps the bars the list was made with to its rows and extent, and its top row and sideways scroll within them.
// A bar shown or hidden changes the room of the other, so this goes round until the client area stays.
void SyncBars(HWND h, ListState* s)
{
    if (s->syncing || !(s->verticalBar || s->horizontalBar)) return;
    s->syncing = true;
    for (int round = 0; round < 3; ++round) {
        RECT before;
        GetClientRect(h, &before);
        s->top = std::clamp(s->top, 0, LastTop(h, s));
        s->left = std::clamp(s->left, 0, std::max(0, s->horizontalExtent - static_cast<int>(before.right)));
        if (s->verticalBar) SetRowBar(h, Count(s), Visible(h, s), s->top, (Style(h) & LBS_DISABLENOSCROLL) != 0);
        if (s->horizontalBar) {
            SCROLLINFO x{sizeof x,
                         SIF_RANGE | SIF_PAGE | SIF_POS,
                         0,
                         s->horizontalExtent - 1,
                         static_cast<UINT>(before.right),
                         s->left,
                         0};
            SetScrollInfo(h, SB_HORZ, &x, TRUE);
        }
        RECT after;
        GetClientRect(h, &after);
        if (EqualRect(&before, &after)) break;
        InvalidateRect(h, nullptr, TRUE);
    }
    s->syncing = false;
}

int RowAt(HWND h, const ListState* s, int y)
{
    if (y < 0) return -1;
    const int index = s->top + y / std::max(1, s->itemHeight);
    RECT client;
    GetClientRect(h, &client);
    return y < client.bottom && index < Count(s) ? index : -1;
}

void Paint(HWND h, ListState* s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    HWND control = Control(h);
    HWND parent = GetParent(control);
    const DWORD style = Style(h);
    RECT area;
    GetClientRect(h, &area);
    if (parent && OwnerDrawn(style)) {
        const int last = std::min(Count(s), s->top + Visible(h, s) + 1);
        // The rows that show, a partly shown last one included.
        for (int i = s->top; i < last && RowRect(h, s, i).top < area.bottom; ++i) {
            DRAWITEMSTRUCT dis{};
            dis.CtlType = InCombo(h) ? ODT_COMBOBOX : ODT_LISTBOX;
            dis.CtlID = static_cast<UINT>(GetWindowLongPtrW(control, GWLP_ID));
            dis.itemID = static_cast<UINT>(i);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = (i == s->sel ? ODS_SELECTED : 0) | (IsWindowEnabled(control) ? 0 : ODS_DISABLED);
            dis.hwndItem = control;
            dis.hDC = dc;
            dis.rcItem = RowRect(h, s, i);
            dis.itemData = s->rows[static_cast<size_t>(i)].data;
            SendMessageW(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        }
    } else {
        // The plain look: rows of text on the field's brush, the selected one in the highlight colours, the
        // focus as a dotted rectangle around the selected row.
        HBRUSH back = InCombo(h) ? GetSysColorBrush(COLOR_WINDOW) : ControlColors(h, dc, WM_CTLCOLORLISTBOX);
        if (InCombo(h)) {
            if (HFONT font = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0))) SelectObject(dc, font);
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        }
        RECT client;
        GetClientRect(h, &client);
        FillRect(dc, &client, back);
        const COLORREF text = GetTextColor(dc);
        const int last = std::min(Count(s), s->top + Visible(h, s) + 1);
        for (int i = s->top; i < last && RowRect(h, s, i).top < area.bottom; ++i) {
            RECT row = RowRect(h, s, i);
            const bool selected = i == s->sel;
            if (selected) {
                FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
                SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            }
            RECT label = row;
            label.left += 2;
            if (HasStrings(style))
                ControlText(control, dc, s->rows[static_cast<size_t>(i)].text, label,
                            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_EXPANDTABS);
            if (selected) {
                SetTextColor(dc, text);
                if (GetFocus() == h) DrawFocusRect(dc, &row);
            }
        }
    }
    EndPaint(h, &ps);
}

// The row height: asked of the parent for owner-drawn rows, else the font's line height.
void Measure(HWND h, ListState* s)
{
    const DWORD style = Style(h);
    s->itemHeight = LineHeight(h);
    if (!(style & LBS_OWNERDRAWFIXED) || InCombo(h)) return;
    MEASUREITEMSTRUCT mis{};
    mis.CtlType = ODT_LISTBOX;
    mis.CtlID = static_cast<UINT>(GetWindowLongPtrW(h, GWLP_ID));
    mis.itemHeight = static_cast<UINT>(s->itemHeight);
    if (HWND parent = GetParent(h)) SendMessageW(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    if (mis.itemHeight > 0 && mis.itemHeight <= 255) s->itemHeight = static_cast<int>(mis.itemHeight);
}

void KeyMove(HWND h, ListState* s, WPARAM key)
{
    const int n = Count(s), page = Visible(h, s);
    if (n == 0) return;
    int to = s->sel;
    switch (key) {
    case VK_UP: to = to < 0 ? 0 : std::max(0, to - 1); break;
    case VK_DOWN: to = to < 0 ? 0 : std::min(n - 1, to + 1); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = n - 1; break;
    case VK_PRIOR: to = std::max(0, (to < 0 ? 0 : to) - page + 1); break;
    case VK_NEXT: to = std::min(n - 1, (to < 0 ? 0 : to) + page - 1); break;
    default: return;
    }
    if (to != s->sel) {
        SetSel(h, s, to, true);
        NotifyList(h, LBN_SELCHANGE);
    }
}

LRESULT CALLBACK ListProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ListState* s = StateOf<ListState>(h);
    if (!s && msg != WM_NCCREATE) return DefWindowProcW(h, msg, wParam, lParam);
    switch (msg) {
    case WM_NCCREATE: {
        ListState* made = MakeState<ListState>(h);
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        if (InCombo(h) && cs) made->combo = static_cast<HWND>(cs->lpCreateParams);
        made->verticalBar = (Style(h) & WS_VSCROLL) != 0;
        made->horizontalBar = (Style(h) & WS_HSCROLL) != 0;
        return DefWindowProcW(h, msg, wParam, lParam);
    }
    case WM_CREATE: Measure(h, s); return 0;
    case WM_VSCROLL: {
        const int top = ScrolledTo(h, SB_VERT, wParam, s->top, 1, Visible(h, s), LastTop(h, s));
        if (top != s->top) {
            s->top = top;
            InvalidateRect(h, nullptr, TRUE);
        }
        return 0;
    }
    case WM_HSCROLL: {
        RECT client;
        GetClientRect(h, &client);
        const int width = static_cast<int>(client.right);
        // A line is an average character, a page the list's width.
        const int left = ScrolledTo(h, SB_HORZ, wParam, s->left, std::max(1, TextWidth(h, u"x")), std::max(1, width),
                                    s->horizontalExtent - width);
        if (left != s->left) {
            s->left = left;
            InvalidateRect(h, nullptr, TRUE);
        }
        return 0;
    }
    case WM_NCDESTROY: DropState<ListState>(h); return DefWindowProcW(h, msg, wParam, lParam);
    case WM_SETFONT: {
        LRESULT r = DefWindowProcW(h, msg, wParam, lParam);
        if (!OwnerDrawn(Style(h))) s->itemHeight = LineHeight(h);
        return r;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_MOUSEACTIVATE:
        // The list of a combo box is clicked without taking the activation (and the focus) from its window.
        return InCombo(h) ? MA_NOACTIVATE : DefWindowProcW(h, msg, wParam, lParam);
    case WM_SETFOCUS: NotifyList(h, LBN_SETFOCUS); return 0;
    case WM_KILLFOCUS: NotifyList(h, LBN_KILLFOCUS); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT client;
        GetClientRect(h, &client);
        if (InCombo(h) && !PtInRect(&client, p)) {
            // A dropped list holds the mouse, so a press on its own scroll bar comes as client input: the bar
            // takes it. A click anywhere else closes the list without a choice.
            POINT screen = p;
            ClientToScreen(h, &screen);
            const LPARAM at = MAKELPARAM(screen.x, screen.y);
            const LRESULT hit = SendMessageW(h, WM_NCHITTEST, 0, at);
            if (hit == HTVSCROLL || hit == HTHSCROLL) return DefWindowProcW(h, WM_NCLBUTTONDOWN, hit, at);
            SendMessageW(Control(h), kComboListChosen, static_cast<WPARAM>(-1), 0);
            return 0;
        }
        if (!InCombo(h)) SetFocus(h);
        s->tracking = true;
        s->selAtDown = s->sel;
        if (GetCapture() != h) SetCapture(h);
        const int row = RowAt(h, s, p.y);
        if (row >= 0) SetSel(h, s, row, true);
        if (msg == WM_LBUTTONDBLCLK && row >= 0) NotifyList(h, LBN_DBLCLK);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s->tracking) {
            const int row = RowAt(h, s, GET_Y_LPARAM(lParam));
            if (row >= 0) SetSel(h, s, row, true);
        }
        return 0;
    case WM_LBUTTONUP: {
        if (!s->tracking) return 0;
        s->tracking = false;
        const int row = RowAt(h, s, GET_Y_LPARAM(lParam));
        if (InCombo(h)) {
            // The combo box takes the choice and closes its list (and the capture with it).
            if (row >= 0) SendMessageW(Control(h), kComboListChosen, static_cast<WPARAM>(row), 0);
            return 0;
        }
        if (GetCapture() == h) ReleaseCapture();
        if (s->sel != s->selAtDown) NotifyList(h, LBN_SELCHANGE);
        return 0;
    }
    case WM_KEYDOWN: KeyMove(h, s, wParam); return 0;
    case WM_MOUSEWHEEL: {
        // Three rows a notch (Windows' default wheel lines), no more than a page; the selection unchanged, and no
        // further than a full last page.
        const int notches = static_cast<short>(HIWORD(wParam)) / 120;
        const int page = Visible(h, s);
        const int last = std::max(0, Count(s) - page);
        const int top = std::clamp(s->top - notches * std::min(3, page), 0, last);
        if (top != s->top) {
            s->top = top;
            InvalidateRect(h, nullptr, TRUE);
        }
        return 0;
    }
    case WM_CHAR: {
        const WCHAR text[2] = {static_cast<WCHAR>(wParam), 0};
        const LRESULT row = FindRow(s, s->sel, text, false);
        if (row >= 0 && row != s->sel) {
            SetSel(h, s, static_cast<int>(row), true);
            NotifyList(h, LBN_SELCHANGE);
        }
        return 0;
    }
    case WM_PAINT: Paint(h, s); return 0;
    case LB_ADDSTRING: return Insert(h, s, -1, lParam, (Style(h) & LBS_SORT) != 0);
    case LB_INSERTSTRING: return Insert(h, s, static_cast<int>(wParam), lParam, false);
    case LB_DELETESTRING: {
        const int i = static_cast<int>(wParam);
        if (i < 0 || i >= Count(s)) return LB_ERR;
        s->rows.erase(s->rows.begin() + i);
        if (s->sel == i) s->sel = -1;
        else if (s->sel > i) --s->sel;
        s->top = std::min(s->top, std::max(0, Count(s) - 1));
        InvalidateRect(h, nullptr, TRUE);
        return Count(s);
    }
    case LB_RESETCONTENT:
        s->rows.clear();
        s->sel = -1;
        s->top = 0;
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case LB_SETCURSEL: {
        const int i = static_cast<int>(wParam);
        if (i < 0 || i >= Count(s)) {
            SetSel(h, s, -1, false);
            return LB_ERR;
        }
        SetSel(h, s, i, false);
        return i;
    }
    case LB_GETCURSEL: return s->sel;
    case LB_GETSEL: {
        const int i = static_cast<int>(wParam);
        return i < 0 || i >= Count(s) ? LB_ERR : (i == s->sel ? 1 : 0);
    }
    case LB_GETTEXT:
    case LB_GETTEXTLEN: {
        const int i = static_cast<int>(wParam);
        if (i < 0 || i >= Count(s)) return LB_ERR;
        const Row& row = s->rows[static_cast<size_t>(i)];
        if (!HasStrings(Style(h))) {
            // Rows without strings are their data.
            if (msg == LB_GETTEXT && lParam) *reinterpret_cast<ULONG_PTR*>(lParam) = row.data;
            return sizeof(ULONG_PTR);
        }
        if (msg == LB_GETTEXTLEN) return static_cast<LRESULT>(row.text.size());
        if (!lParam) return LB_ERR;
        std::copy(row.text.begin(), row.text.end(), reinterpret_cast<LPWSTR>(lParam));
        reinterpret_cast<LPWSTR>(lParam)[row.text.size()] = 0;
        return static_cast<LRESULT>(row.text.size());
    }
    case LB_GETCOUNT: return Count(s);
    case LB_FINDSTRING: return FindRow(s, static_cast<int>(wParam), reinterpret_cast<LPCWSTR>(lParam), false);
    case LB_FINDSTRINGEXACT: return FindRow(s, static_cast<int>(wParam), reinterpret_cast<LPCWSTR>(lParam), true);
    case LB_SELECTSTRING: {
        const LRESULT i = FindRow(s, static_cast<int>(wParam), reinterpret_cast<LPCWSTR>(lParam), false);
        if (i >= 0) SetSel(h, s, static_cast<int>(i), false);
        return i;
    }
    case LB_GETTOPINDEX: return s->top;
    case LB_SETTOPINDEX: {
        // The row goes to the top, or as near as the last page lets it.
        const int i = static_cast<int>(wParam);
        if (i < 0 || (i >= Count(s) && i != 0)) return LB_ERR;
        s->top = std::min(i, LastTop(h, s));
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    case LB_GETITEMRECT: {
        const int i = static_cast<int>(wParam);
        if (i < 0 || i >= Count(s) || !lParam) return LB_ERR;
        *reinterpret_cast<RECT*>(lParam) = RowRect(h, s, i);
        return 0;
    }
    case LB_ITEMFROMPOINT: {
        const int y = GET_Y_LPARAM(lParam);
        const int row = RowAt(h, s, y);
        if (row >= 0) return MAKELRESULT(row, 0);
        return MAKELRESULT(std::max(0, Count(s) - 1), 1);
    }
    case LB_GETITEMDATA:
    case LB_SETITEMDATA: {
        const int i = static_cast<int>(wParam);
        if (i < 0 || i >= Count(s)) return LB_ERR;
        if (msg == LB_GETITEMDATA) return static_cast<LRESULT>(s->rows[static_cast<size_t>(i)].data);
        s->rows[static_cast<size_t>(i)].data = static_cast<ULONG_PTR>(lParam);
        return TRUE;
    }
    case LB_SETITEMHEIGHT:
        if (LOWORD(lParam) == 0 || LOWORD(lParam) > 255) return LB_ERR;
        s->itemHeight = LOWORD(lParam);
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case LB_GETITEMHEIGHT: return s->itemHeight;
    case LB_SETHORIZONTALEXTENT:
        s->horizontalExtent = std::max(0, static_cast<int>(wParam));
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case LB_GETHORIZONTALEXTENT: return s->horizontalExtent;
    case LB_GETLISTBOXINFO: return Visible(h, s);
    default: return DefWindowProcW(h, msg, wParam, lParam);
    }
}

// The messages after which the rows, their height, the top row or the list's size may have changed.
constexpr UINT kRowChanges[] = {
    WM_CREATE,    WM_SIZE,         WM_SETFONT,      WM_LBUTTONDOWN,   WM_LBUTTONDBLCLK,
    WM_MOUSEMOVE, WM_KEYDOWN,      WM_CHAR,         WM_MOUSEWHEEL,    WM_VSCROLL,
    WM_HSCROLL,   LB_ADDSTRING,    LB_INSERTSTRING, LB_DELETESTRING,  LB_RESETCONTENT,
    LB_SETCURSEL, LB_SELECTSTRING, LB_SETTOPINDEX,  LB_SETITEMHEIGHT, LB_SETHORIZONTALEXTENT,
};

// The list's procedure, with its bars kept to what each message changed.
LRESULT CALLBACK ListWithBarsProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const LRESULT r = ListProc(h, msg, wParam, lParam);
    if (std::find(std::begin(kRowChanges), std::end(kRowChanges), msg) != std::end(kRowChanges))
        if (ListState* s = StateOf<ListState>(h)) SyncBars(h, s);
    return r;
}

}  // namespace

WNDPROC ListBoxProcedure() { return ListWithBarsProc; }

}  // namespace qvp::window

DWORD GetListBoxInfo(HWND hwnd) { return static_cast<DWORD>(SendMessageW(hwnd, LB_GETLISTBOXINFO, 0, 0)); }
