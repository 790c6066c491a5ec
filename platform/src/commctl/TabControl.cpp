// The "SysTabControl32" class as property sheets use it: one row of tabs along the top, each as wide as its
// text, a selection that a click or the arrow keys move after asking the parent (TCN_SELCHANGING, non-zero
// refuses) and then report (TCN_SELCHANGE), and the display area below the row (TCM_ADJUSTRECT). Programmatic
// selection (TCM_SETCURSEL) notifies nobody, as on Windows.
#include <algorithm>
#include <string>
#include <vector>

#include "commctl/SheetClasses.h"
#include "win/commctrl.h"
#include "win/gdidraw.h"
#include "win/metrics.h"
#include "window/Controls.h"
#include "window/WindowSystem.h"

namespace qvp::window {

namespace {

// Draw uses the text alone; param, image and state are only stored by ReadItem and handed back by
// TCM_GETITEMW.
struct Tab {
    std::u16string text;
    LPARAM param = 0;
    int image = -1;
    DWORD state = 0;
};

// One per window, made in WM_NCCREATE and dropped in WM_NCDESTROY. Both indexes count into tabs
// from 0, with -1 for none, so selected has to be tested before it is used as a subscript.
struct TabState {
    std::vector<Tab> tabs;
    int selected = -1;
    int focused = -1;
    // The handle from WM_SETFONT as given; the control never deletes it, so it stays the sender's
    // to free.
    HFONT font = nullptr;
};

// Pixels around a tab's text and the row's edge.
constexpr int kTextPad = 6;
constexpr int kRowPad = 4;
// Both the left inset of the first tab and a part of the margins that TCM_ADJUSTRECT applies.
constexpr int kFrame = 2;

int RowHeight(HWND h) { return LineHeight(h) + 2 * kRowPad; }

// Positions are not cached: each call adds up the widths of the tabs before this one, so a changed
// text moves the later tabs at once. With texts 30 and 50 pixels wide, tab 0 spans x 2 to 44 and
// tab 1 spans 44 to 106. The index must be valid, as nothing here checks it.
RECT TabRect(HWND h, const TabState& s, int index)
{
    int x = kFrame;
    for (int i = 0; i < index; ++i) x += TextWidth(h, s.tabs[static_cast<std::size_t>(i)].text) + 2 * kTextPad;
    const int width = TextWidth(h, s.tabs[static_cast<std::size_t>(index)].text) + 2 * kTextPad;
    return RECT{x, 0, x + width, RowHeight(h)};
}

// PtInRect leaves out the right and bottom edges, so an x shared by two neighbours belongs to the
// right-hand one. The rectangles are the full row height, without the small offsets Draw applies.
int HitTab(HWND h, const TabState& s, POINT p)
{
    for (int i = 0; i < static_cast<int>(s.tabs.size()); ++i) {
        RECT r = TabRect(h, s, i);
        if (PtInRect(&r, p)) return i;
    }
    return -1;
}

// The header can live on the stack because SendMessageW returns only after the parent has handled
// it. Without a parent the result is 0, which UserSelect takes as consent.
LRESULT NotifyParent(HWND h, UINT code)
{
    HWND parent = GetParent(h);
    if (!parent) return 0;
    NMHDR n{h, static_cast<UINT_PTR>(GetWindowLongPtrW(h, GWLP_ID)), code};
    return SendMessageW(parent, WM_NOTIFY, n.idFrom, reinterpret_cast<LPARAM>(&n));
}

// A user's move to another tab: the parent may refuse it before anything changes.
void UserSelect(HWND h, int index)
{
    TabState* s = StateOf<TabState>(h);
    if (!s || index < 0 || index >= static_cast<int>(s->tabs.size()) || index == s->selected) return;
    if (NotifyParent(h, TCN_SELCHANGING)) return;
    s = StateOf<TabState>(h);  // the parent may have destroyed the control meanwhile
    // The handler may also have deleted tabs, so the index is checked again against the present
    // count.
    if (!s || index >= static_cast<int>(s->tabs.size())) return;
    // The state changes before TCN_SELCHANGE goes out, so a parent that asks TCM_GETCURSEL gets
    // the old tab during TCN_SELCHANGING and the new one here. After that last call s is not
    // touched again, since this handler too may destroy the window.
    s->selected = index;
    s->focused = index;
    InvalidateRect(h, nullptr, TRUE);
    NotifyParent(h, TCN_SELCHANGE);
}

// Fields whose mask bit is clear keep their value, which lets TCM_SETITEMW change one of them
// alone. A null text with TCIF_TEXT set empties the text.
bool ReadItem(const TCITEMW* item, Tab* tab)
{
    if (!item) return false;
    if (item->mask & TCIF_TEXT) tab->text = item->pszText ? std::u16string(item->pszText) : std::u16string();
    if (item->mask & TCIF_PARAM) tab->param = item->lParam;
    if (item->mask & TCIF_IMAGE) tab->image = item->iImage;
    // Only bits in dwStateMask change: state 3 with mask 1 and dwState 0 becomes 2.
    if (item->mask & TCIF_STATE) tab->state = (tab->state & ~item->dwStateMask) | (item->dwState & item->dwStateMask);
    return true;
}

// The plain look: the display area framed below the row; each tab a framed face with its text, the selected one
// two pixels taller and open into the area, the focused one with a dotted rectangle.
void Draw(HWND h, const TabState& s, HDC dc)
{
    HBRUSH back = ControlColors(h, dc, WM_CTLCOLORSTATIC);
    RECT c;
    GetClientRect(h, &c);
    FillRect(dc, &c, back);
    const int row = RowHeight(h);
    RECT area{c.left, c.top + row, c.right, c.bottom};
    FrameRect(dc, &area, GetSysColorBrush(COLOR_3DSHADOW));
    for (int i = 0; i < static_cast<int>(s.tabs.size()); ++i) {
        RECT tab = TabRect(h, s, i);
        const bool selected = i == s.selected;
        if (!selected) tab.top += 2;
        else tab.bottom += 1;
        FlatBox(dc, tab, COLOR_3DFACE, COLOR_3DSHADOW);
        if (selected) {
            // Covers the tab's lowest pixel line, which lies on the area's top frame line, and so
            // opens the tab into the area. The first and last columns are left out to keep the
            // tab's side borders.
            RECT open{tab.left + 1, tab.bottom - 1, tab.right - 1, tab.bottom};
            FillRect(dc, &open, GetSysColorBrush(COLOR_3DFACE));
        }
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        ControlText(h, dc, s.tabs[static_cast<std::size_t>(i)].text, tab, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (selected && GetFocus() == h) {
            RECT focus = tab;
            InflateRect(&focus, -2, -2);
            DrawFocusRect(dc, &focus);
        }
    }
}

LRESULT CALLBACK TabProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    TabState* s = StateOf<TabState>(h);
    // Messages can arrive before WM_NCCREATE and after WM_NCDESTROY, when there is no state; past
    // this line the other cases may use s unchecked.
    if (!s && msg != WM_NCCREATE) return DefWindowProcW(h, msg, wParam, lParam);
    const int count = s ? static_cast<int>(s->tabs.size()) : 0;
    switch (msg) {
    case WM_NCCREATE: MakeState<TabState>(h); return DefWindowProcW(h, msg, wParam, lParam);
    case WM_PAINT: window::Painted(h, [&](HDC dc) { Draw(h, *s, dc); }); return 0;
    case WM_NCDESTROY: DropState<TabState>(h); return DefWindowProcW(h, msg, wParam, lParam);
    case WM_SETFONT: s->font = reinterpret_cast<HFONT>(wParam); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    // Keeps the dialog manager from taking the arrow keys for moving between controls, so they
    // reach WM_KEYDOWN.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN: {
        const int hit = HitTab(h, *s, POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        if (hit >= 0) UserSelect(h, hit);
        return 0;
    }
    case WM_KEYDOWN:
        // The ends do not wrap. With nothing selected (-1), the right arrow goes to tab 0.
        if (wParam == VK_LEFT && s->selected > 0) UserSelect(h, s->selected - 1);
        else if (wParam == VK_RIGHT && s->selected + 1 < count) UserSelect(h, s->selected + 1);
        return 0;
    case TCM_GETITEMCOUNT: return count;
    case TCM_GETCURSEL: return s->selected;
    case TCM_SETCURSEL: {
        const int old = s->selected;
        const int index = static_cast<int>(wParam);
        // -1 also comes back on success when nothing was selected before.
        if (index < 0 || index >= count) return -1;
        s->selected = index;
        s->focused = index;
        InvalidateRect(h, nullptr, TRUE);
        return old;
    }
    case TCM_GETCURFOCUS: return s->focused;
    // Takes the same path as a click, so unlike TCM_SETCURSEL it asks and notifies the parent.
    case TCM_SETCURFOCUS:
        if (static_cast<int>(wParam) >= 0 && static_cast<int>(wParam) < count)
            UserSelect(h, static_cast<int>(wParam));
        return 0;
    case TCM_INSERTITEMW: {
        Tab tab;
        // Windows' indexes are ints: a row of INT_MAX tabs is the most it can name.
        if (!ReadItem(reinterpret_cast<const TCITEMW*>(lParam), &tab) || count == INT32_MAX) return -1;
        // An index past the end appends, a negative one inserts at the front; the caller gets the
        // real position back.
        const int at = std::clamp(static_cast<int>(wParam), 0, count);
        s->tabs.insert(s->tabs.begin() + at, std::move(tab));
        // With nothing selected, tab 0 becomes selected, wherever the new one went. Otherwise the
        // same tab stays selected: inserting at 1 while 1 is selected moves the selection to 2.
        // The parent is not told.
        if (s->selected < 0) s->selected = 0;
        else if (at <= s->selected) ++s->selected;
        InvalidateRect(h, nullptr, TRUE);
        return at;
    }
    case TCM_SETITEMW: {
        const int index = static_cast<int>(wParam);
        if (index < 0 || index >= count) return FALSE;
        return ReadItem(reinterpret_cast<const TCITEMW*>(lParam), &s->tabs[static_cast<std::size_t>(index)]);
    }
    case TCM_GETITEMW: {
        const int index = static_cast<int>(wParam);
        auto* item = reinterpret_cast<TCITEMW*>(lParam);
        if (!item || index < 0 || index >= count) return FALSE;
        const Tab& tab = s->tabs[static_cast<std::size_t>(index)];
        if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0) {
            // One place is kept for the terminator: with cchTextMax 4, "General" comes back as
            // "Gen".
            const std::size_t n = std::min(tab.text.size(), static_cast<std::size_t>(item->cchTextMax - 1));
            std::copy_n(tab.text.data(), n, item->pszText);
            item->pszText[n] = 0;
        }
        if (item->mask & TCIF_PARAM) item->lParam = tab.param;
        if (item->mask & TCIF_IMAGE) item->iImage = tab.image;
        if (item->mask & TCIF_STATE) item->dwState = tab.state & item->dwStateMask;
        return TRUE;
    }
    case TCM_DELETEITEM: {
        const int index = static_cast<int>(wParam);
        if (index < 0 || index >= count) return FALSE;
        s->tabs.erase(s->tabs.begin() + index);
        // Deleting the selected tab leaves none selected; no neighbour takes over. Deleting an
        // earlier one shifts the index: selected 3 becomes 2 when tab 1 goes.
        if (s->selected == index) s->selected = -1;
        else if (s->selected > index) --s->selected;
        if (s->focused >= static_cast<int>(s->tabs.size())) s->focused = -1;
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case TCM_DELETEALLITEMS:
        s->tabs.clear();
        s->selected = s->focused = -1;
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    case TCM_GETITEMRECT: {
        const int index = static_cast<int>(wParam);
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r || index < 0 || index >= count) return FALSE;
        *r = TabRect(h, *s, index);
        return TRUE;
    }
    case TCM_HITTEST: {
        auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
        if (!info) return -1;
        const int hit = HitTab(h, *s, info->pt);
        info->flags = hit < 0 ? TCHT_NOWHERE : TCHT_ONITEMLABEL;
        return hit;
    }
    case TCM_GETROWCOUNT: return count ? 1 : 0;
    case TCM_ADJUSTRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r) return 0;
        // With a text line of 16 the row is 24, so top is 26 and side 4: a window rectangle 0, 0,
        // 200, 100 gives the display area 4, 26, 196, 96. A non-zero wParam goes the other way,
        // from display area to window.
        const int top = RowHeight(h) + kFrame, side = kFrame + 2;
        if (wParam) {
            r->left -= side;
            r->right += side;
            r->top -= top;
            r->bottom += side;
        } else {
            r->left += side;
            r->right -= side;
            r->top += top;
            r->bottom -= side;
        }
        return 0;
    }
    default: return DefWindowProcW(h, msg, wParam, lParam);
    }
}

}  // namespace

void RegisterTabControl()
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // The redraw styles repaint the whole control on a resize, as the area's frame follows the
    // client edges.
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_PARENTDC;
    wc.lpfnWndProc = TabProc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = WC_TABCONTROLW;
    RegisterBuiltinClass(wc);
}

}  // namespace qvp::window
