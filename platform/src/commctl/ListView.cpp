// The list view ("SysListView32"): rows of an item text with sub-item texts, images, state and data; in report
// view the columns with a "SysHeader32" header. Each state change is asked (LVN_ITEMCHANGING, which may refuse)
// and told (LVN_ITEMCHANGED), a row losing the selection or the focus before the row gaining it; without
// LVS_SINGLESEL, Shift selects the rows from the selection mark (the anchor) to the row clicked or moved to; the mouse
// changes the selection when the button goes down and sends NM_CLICK when it comes up; keys send LVN_KEYDOWN
// first, as Windows' list view behaves.
// The list has a tooltip of its own whose tool is the whole list: it asks the list (TTN_GETDISPINFOW) for its
// text, so a subclass of the list can answer per row; moving to another row starts the tip anew.
// The vertical scroll bar shows while the rows do not fit (LVS_NOSCROLL: never) and scrolls them.
// Differences: the icon, small-icon and list views lay their rows out in one column as the report view does;
// owner data (LVS_OWNERDATA), label editing and groups are not offered; no horizontal scroll bar is shown.
#include <algorithm>
#include <climits>
#include <map>
#include <vector>

#include "commctl/CommonControls.h"
#include "win/gdidraw.h"
#include "win/metrics.h"
#include "win/text.h"
#include "window/Controls.h"

namespace qvp::commctl {

namespace {

// Keeps the row count and one past the last index within int, which the row arithmetic here uses
// throughout, with -1 left to mean no row.
constexpr std::size_t kMaxRows = INT_MAX - 1;
constexpr std::size_t kMaxColumns = 32767;

// One row with everything that belongs to it, so sorting, inserting and deleting move its
// selection, focus and check along. The state holds LVIS_ bits, with the state image's index in
// the four bits from bit 12.
struct Row {
    std::map<int, std::u16string> texts;  // by sub-item
    // When set, the item's own text is not stored but asked from the parent (LVN_GETDISPINFOW)
    // each time TextOf needs it.
    bool textCallback = false;
    int image = 0;
    UINT state = 0;
    LPARAM param = 0;
    int indent = 0;
};

struct Column {
    std::u16string text;
    int width = 0;
    int format = LVCFMT_LEFT;
    // The key into Row::texts. Texts hang on this number and not on the column's position, so
    // inserting or deleting a column leaves the rows' texts untouched.
    int subItem = 0;
    int image = 0;
};

struct ListState {
    std::vector<Row> rows;
    std::vector<Column> columns;
    HWND header = nullptr;
    // Indexed by LVSIL_NORMAL, LVSIL_SMALL and LVSIL_STATE (0 to 2). Row layout uses the small and
    // the state list.
    HIMAGELIST lists[3] = {};
    DWORD exStyle = 0;
    // The first row shown; the vertical position of a row is counted from it.
    int top = 0;
    // The selection mark, the anchor of Shift ranges; -1 for none. Insertions and deletions shift
    // it so that it stays with its row.
    int mark = -1;
    int pressed = -2;  // the row the left button went down on (-1 none); -2 when not pressed
    int pressedSub = 0;
    POINT pressedAt{};
    // Set by a double click so that the button-up ending it sends no further NM_CLICK.
    bool afterDoubleClick = false;
    HWND tip = nullptr;  // the list's own tooltip, which asks the list for its text
    int tipRow = -1;     // the row the mouse was last over
    // The bar is being set: the messages that causes (WM_SIZE...) leave it alone.
    bool keepingBar = false;
};

using window::StateOf;

// The view is a number in the masked bits and not a set of flags, so it has to be compared with
// LVS_REPORT as a whole.
DWORD View(HWND h) { return StyleOf(h) & LVS_TYPEMASK; }
int Count(const ListState* s) { return static_cast<int>(s->rows.size()); }
bool Valid(const ListState* s, int i) { return i >= 0 && i < Count(s); }

// Zero when no header shows, so callers can add or subtract it without asking for the view. A line
// height of 16 gives 24.
int HeaderHeight(HWND h)
{
    if (View(h) != LVS_REPORT || (StyleOf(h) & LVS_NOCOLUMNHEADER)) return 0;
    return window::LineHeight(h) + 8;
}

// The tallest of the text line with 4 pixels of space and the small and state images with 1: line
// height 16 gives 20, and a 32-pixel icon raises that to 33. It is worked out anew at each call,
// so a new image list counts at once.
int RowHeight(HWND h, ListState* s)
{
    int height = window::LineHeight(h) + 4;
    int cx = 0, cy = 0;
    if (s->lists[LVSIL_SMALL] && ImageList_GetIconSize(s->lists[LVSIL_SMALL], &cx, &cy))
        height = std::max(height, cy + 1);
    if (s->lists[LVSIL_STATE] && ImageList_GetIconSize(s->lists[LVSIL_STATE], &cx, &cy))
        height = std::max(height, cy + 1);
    return height;
}

// Counts whole rows only: a client height of 200 with a header of 24 and rows of 20 gives 176 / 20
// = 8. It is at least 1 even when the window is too small for a row.
int PerPage(HWND h, ListState* s)
{
    RECT r;
    GetClientRect(h, &r);
    return std::max(1, static_cast<int>(r.bottom - r.top - HeaderHeight(h)) / RowHeight(h, s));
}

int ImageWidth(HIMAGELIST list)
{
    int cx = 0, cy = 0;
    return list && ImageList_GetIconSize(list, &cx, &cy) ? cx : 0;
}

// Left and right of a column (its index among the columns) in client coordinates.
std::pair<int, int> ColumnSpan(HWND h, const ListState* s, int column)
{
    // Outside report view, or with no columns, the client width stands in for the one column, so
    // column 0 may be asked for in an empty report list. Otherwise the index must be valid, as it
    // is not checked.
    if (View(h) != LVS_REPORT || s->columns.empty()) {
        RECT r;
        GetClientRect(h, &r);
        return {0, r.right};
    }
    int x = 0;
    for (int i = 0; i < column; ++i) x += s->columns[static_cast<std::size_t>(i)].width;
    return {x, x + s->columns[static_cast<std::size_t>(column)].width};
}

// Negative for rows scrolled off above: with top 5, a header of 24 and rows of 20, row 3 lies at
// 24 - 40 = -16.
int RowTop(HWND h, ListState* s, int row) { return HeaderHeight(h) + (row - s->top) * RowHeight(h, s); }

// Returns a stored text, or empty when the sub-item has none. For a callback item it runs the
// parent's code, so a call here can cost more than a lookup; the row reference is not used after
// that notification.
std::u16string TextOf(HWND h, ListState* s, int row, int subItem)
{
    Row& r = s->rows[static_cast<std::size_t>(row)];
    if (subItem == 0 && r.textCallback) {
        NMLVDISPINFOW di{};
        WCHAR buffer[1024] = {};
        di.item.mask = LVIF_TEXT;
        di.item.iItem = row;
        di.item.lParam = r.param;
        di.item.pszText = buffer;
        di.item.cchTextMax = 1024;
        NotifyParent(h, LVN_GETDISPINFOW, &di.hdr);
        std::u16string text;
        // The parent may fill the buffer or point pszText at a string of its own; both are read
        // here the same way, up to 1024 characters. Null and the callback marker give an empty
        // text.
        if (di.item.pszText && di.item.pszText != LPSTR_TEXTCALLBACKW)
            for (int i = 0; i < 1024 && di.item.pszText[i]; ++i) text.push_back(di.item.pszText[i]);
        return text;
    }
    auto it = r.texts.find(subItem);
    return it == r.texts.end() ? std::u16string() : it->second;
}

// The parts of a row: its whole bounds, the state image, the icon and the label of the first column.
struct RowParts {
    RECT bounds{}, stateIcon{}, icon{}, label{};
};

// Places the state image, the small icon and the label from left to right inside the first column.
// With 16-pixel images and a column of 100, they take 0 to 16, 16 to 32 and 32 to 100. A part that
// is absent keeps an empty rectangle, which callers test for.
RowParts PartsOf(HWND h, ListState* s, int row)
{
    RowParts p;
    const int top = RowTop(h, s, row), height = RowHeight(h, s);
    int right = 0;
    if (View(h) == LVS_REPORT) {
        for (const Column& c : s->columns) right += c.width;
    } else {
        RECT r;
        GetClientRect(h, &r);
        right = r.right;
    }
    p.bounds = RECT{0, top, right, top + height};
    const auto [left, firstRight] = ColumnSpan(h, s, 0);
    int x = left;
    // Space for the state image is taken only in rows that have one, while the small icon's space
    // is kept in each row once the list has small images.
    if (const int w = ImageWidth(s->lists[LVSIL_STATE]);
        w && (s->rows[static_cast<std::size_t>(row)].state & LVIS_STATEIMAGEMASK)) {
        p.stateIcon = RECT{x, top, x + w, top + height};
        x += w;
    }
    if (const int w = ImageWidth(s->lists[LVSIL_SMALL])) {
        p.icon = RECT{x, top, x + w, top + height};
        x += w;
    }
    // In a column narrower than its images the label becomes empty instead of ending left of where
    // it starts: images up to 32 in a column of 20 give 32 to 32.
    p.label = RECT{x, top, std::max(x, firstRight), top + height};
    return p;
}

// The row under a client point, with Windows' LVHT_ flags; -1 for none.
int HitTest(HWND h, ListState* s, POINT pt, UINT* flags, int* subItem)
{
    RECT client;
    GetClientRect(h, &client);
    *flags = 0;
    if (subItem) *subItem = 0;
    // Points outside the client area or on the header return early, so the division below sees a y
    // of at least 0 within the rows. A corner can set two flags.
    if (pt.y < HeaderHeight(h)) *flags |= LVHT_ABOVE;
    if (pt.y >= client.bottom) *flags |= LVHT_BELOW;
    if (pt.x < 0) *flags |= LVHT_TOLEFT;
    if (pt.x >= client.right) *flags |= LVHT_TORIGHT;
    if (*flags) return -1;
    // With a header of 24, rows of 20 and top 5, y 70 gives 5 + 46 / 20 = row 7.
    const int row = s->top + (pt.y - HeaderHeight(h)) / RowHeight(h, s);
    if (!Valid(s, row)) {
        *flags = LVHT_NOWHERE;
        return -1;
    }
    const RowParts p = PartsOf(h, s, row);
    // The sub-item stays 0 when the point is in no column. It is filled in before the part is
    // known, so it can be set even when the result is -1.
    if (subItem && View(h) == LVS_REPORT)
        for (int c = 0; c < static_cast<int>(s->columns.size()); ++c) {
            const auto [l, r] = ColumnSpan(h, s, c);
            if (pt.x >= l && pt.x < r) *subItem = s->columns[static_cast<std::size_t>(c)].subItem;
        }
    // The parts are tried from left to right. Beyond the first column a point hits the row only
    // with LVS_EX_FULLROWSELECT, and then counts as the label.
    if (PtInRect(&p.stateIcon, pt)) *flags = LVHT_ONITEMSTATEICON;
    else if (PtInRect(&p.icon, pt)) *flags = LVHT_ONITEMICON;
    else if (PtInRect(&p.label, pt)) *flags = LVHT_ONITEMLABEL;
    else if ((s->exStyle & LVS_EX_FULLROWSELECT) && PtInRect(&p.bounds, pt)) *flags = LVHT_ONITEMLABEL;
    else {
        *flags = LVHT_NOWHERE;
        return -1;
    }
    return row;
}

// One row's state change, asked and told; false when refused (or the row went meanwhile).
bool Change(HWND h, ListState* s, int row, UINT state, UINT mask)
{
    if (!Valid(s, row)) return false;
    const UINT old = s->rows[static_cast<std::size_t>(row)].state;
    // Bits in the mask come from state and the others stay: old 1 (focused) with state 2 and mask
    // 2 gives 3. If nothing changes, the parent is not bothered and the call succeeds.
    const UINT now = (old & ~mask) | (state & mask);
    if (now == old) return true;
    NMLISTVIEW nm{};
    nm.iItem = row;
    nm.uNewState = now;
    nm.uOldState = old;
    nm.uChanged = LVIF_STATE;
    nm.lParam = s->rows[static_cast<std::size_t>(row)].param;
    nm.ptAction = POINT{-1, -1};
    // A nonzero answer refuses the change. IsWindow must be tested before Valid, because s is gone
    // once the window is destroyed, and the row may have been deleted by the parent.
    if (NotifyParent(h, LVN_ITEMCHANGING, &nm.hdr) || !IsWindow(h) || !Valid(s, row)) return false;
    s->rows[static_cast<std::size_t>(row)].state = now;
    InvalidateRect(h, nullptr, TRUE);
    nm.uNewState = now;
    nm.uOldState = old;
    nm.uChanged = LVIF_STATE;
    NotifyParent(h, LVN_ITEMCHANGED, &nm.hdr);
    // Callers take false as the sign to stop, since after the notification the window and its
    // state may no longer exist.
    return IsWindow(h);
}

// The focus is found from the rows' state bits and not kept as an index, so inserting, deleting or
// sorting rows cannot leave a wrong one behind; the price is a scan.
int Focused(const ListState* s)
{
    for (int i = 0; i < Count(s); ++i)
        if (s->rows[static_cast<std::size_t>(i)].state & LVIS_FOCUSED) return i;
    return -1;
}

// Sets state bits of a row as LVM_SETITEMSTATE does: one row has the focus, and a single-selection list one
// selected row; the row losing them hears it first.
bool SetState(HWND h, ListState* s, int row, UINT state, UINT mask)
{
    // The old holder gives up the focus first. If the parent refuses that, the whole request fails
    // and the new row is left as it was, which keeps two rows from having the focus.
    if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) {
        const int f = Focused(s);
        if (f >= 0 && f != row && !Change(h, s, f, 0, LVIS_FOCUSED)) return false;
    }
    // Other selected rows are cleared one by one before the new one is set. Change returning true
    // means the window still exists, so the next pass may read s.
    if ((mask & LVIS_SELECTED) && (state & LVIS_SELECTED) && (StyleOf(h) & LVS_SINGLESEL))
        for (int i = 0; i < Count(s); ++i)
            if (i != row && (s->rows[static_cast<std::size_t>(i)].state & LVIS_SELECTED) &&
                !Change(h, s, i, 0, LVIS_SELECTED))
                return false;
    return Change(h, s, row, state, mask);
}

// Scrolls by the least needed: with a page of 8 and top 0, row 10 sets top to 3, which shows rows
// 3 to 10. A row already in view leaves top alone, and an invalid row is ignored.
void EnsureVisible(HWND h, ListState* s, int row)
{
    if (!Valid(s, row)) return;
    const int page = PerPage(h, s);
    if (row < s->top) s->top = row;
    else if (row >= s->top + page) s->top = row - page + 1;
    InvalidateRect(h, nullptr, TRUE);
}

// What a user's click on a row (or on no row, -1) does: the others lose the selection unless Ctrl is held, and
// the row takes the focus and the selection (Ctrl toggles it).
void SelectByUser(HWND h, ListState* s, int row, bool control)
{
    const bool single = (StyleOf(h) & LVS_SINGLESEL) != 0;
    if (row < 0) {
        // Ctrl with a click on empty space keeps a multiple selection as it is; a plain click
        // there clears it.
        if (control && !single) return;
        for (int i = 0; i < Count(s) && IsWindow(h); ++i)
            if (s->rows[static_cast<std::size_t>(i)].state & LVIS_SELECTED) Change(h, s, i, 0, LVIS_SELECTED);
        return;
    }
    if (control && !single) {
        // Ctrl flips the selection of this row but gives it the focus in either case, both in one
        // state change.
        const bool selected = (s->rows[static_cast<std::size_t>(row)].state & LVIS_SELECTED) != 0;
        SetState(h, s, row, (selected ? 0 : LVIS_SELECTED) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    } else {
        for (int i = 0; i < Count(s) && IsWindow(h); ++i)
            if (i != row && (s->rows[static_cast<std::size_t>(i)].state & LVIS_SELECTED))
                Change(h, s, i, 0, LVIS_SELECTED);
        if (IsWindow(h)) SetState(h, s, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    if (IsWindow(h)) {
        // The row clicked becomes the anchor from which a later Shift click or move measures its
        // range.
        s->mark = row;
        EnsureVisible(h, s, row);
    }
}

// What Shift adds to a click or a move in a list of several selections: exactly the rows from the anchor (the
// selection mark) to `row` are selected, the others too when `keepOthers` (Ctrl held as well); then `row` takes the
// focus. Rows losing the selection hear it first and the focus moves last, each change asked and told on its own;
// the anchor stays where it was.
void SelectRange(HWND h, ListState* s, int row, bool keepOthers)
{
    // The mark can be missing or out of range, as LVM_SETSELECTIONMARK stores what it is given.
    // Then the focused row serves as the anchor, or the target row itself when nothing has the
    // focus.
    if (!Valid(s, s->mark)) s->mark = Focused(s) >= 0 ? Focused(s) : row;
    // The range runs either way from the anchor: mark 5 and row 2 select rows 2 to 5. Because the
    // mark stays at 5, a following Shift move to row 4 leaves just 4 and 5 selected.
    const int low = std::min(s->mark, row), high = std::max(s->mark, row);
    if (!keepOthers)
        for (int i = 0; i < Count(s) && IsWindow(h); ++i)
            if ((i < low || i > high) && (s->rows[static_cast<std::size_t>(i)].state & LVIS_SELECTED))
                Change(h, s, i, 0, LVIS_SELECTED);
    // Rows already selected pass through Change without a notification, so the parent hears only
    // of the rows that join the range.
    for (int i = low; i <= high && IsWindow(h); ++i) Change(h, s, i, LVIS_SELECTED, LVIS_SELECTED);
    // The parent may have deleted rows while it was told, so the target is checked again before it
    // takes the focus.
    if (!IsWindow(h) || !Valid(s, row)) return;
    SetState(h, s, row, LVIS_FOCUSED, LVIS_FOCUSED);
    if (IsWindow(h)) EnsureVisible(h, s, row);
}

// State image 2 (checked) turns to 1 and any other value to 2, so a row that had none becomes
// checked. It goes through Change, so the parent can refuse it.
void ToggleCheck(HWND h, ListState* s, int row)
{
    const UINT image = (s->rows[static_cast<std::size_t>(row)].state & LVIS_STATEIMAGEMASK) >> 12;
    Change(h, s, row, INDEXTOSTATEIMAGEMASK(image == 2 ? 1u : 2u), LVIS_STATEIMAGEMASK);
}

// Fills the mouse and activation notifications alike, with the modifier keys as they are now;
// GetKeyState is negative while a key is down. The parent's answer is returned, which the right
// button's release uses.
LRESULT Activate(HWND h, UINT code, int row, int subItem, POINT at)
{
    NMITEMACTIVATE nm{};
    nm.iItem = row;
    nm.iSubItem = subItem;
    nm.ptAction = at;
    if (GetKeyState(VK_SHIFT) < 0) nm.uKeyFlags |= LVKF_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0) nm.uKeyFlags |= LVKF_CONTROL;
    if (GetKeyState(VK_MENU) < 0) nm.uKeyFlags |= LVKF_ALT;
    return NotifyParent(h, code, &nm.hdr);
}

void Key(HWND h, ListState* s, WPARAM vk)
{
    NMLVKEYDOWN kd{};
    kd.wVKey = static_cast<WORD>(vk);
    // Sent before the focus and the row count are read, so the move below works on the rows as the
    // parent left them.
    NotifyParent(h, LVN_KEYDOWN, &kd.hdr);
    if (!IsWindow(h) || s->rows.empty()) return;
    const int focus = Focused(s), last = Count(s) - 1;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    // A list of one selection takes no ranges: Shift changes nothing there.
    const bool shift = GetKeyState(VK_SHIFT) < 0 && !(StyleOf(h) & LVS_SINGLESEL);
    int to = -1;
    switch (vk) {
    // With no focused row, Up and Down both start at row 0; otherwise the target is held within
    // the first and last rows.
    case VK_UP: to = focus < 0 ? 0 : std::max(0, focus - 1); break;
    case VK_DOWN: to = focus < 0 ? 0 : std::min(last, focus + 1); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = last; break;
    // A page move keeps one row in common: with 8 rows to a page, Page Up goes from 10 to 3 and
    // Page Down from 10 to 17.
    case VK_PRIOR: to = std::max(0, (focus < 0 ? 0 : focus) - PerPage(h, s) + 1); break;
    case VK_NEXT: to = std::min(last, (focus < 0 ? 0 : focus) + PerPage(h, s) - 1); break;
    case VK_SPACE:
        if (focus < 0) return;
        // Space toggles the check box only without Ctrl and Shift; with either of them it acts on
        // the selection as a click on the focused row would.
        if ((s->exStyle & LVS_EX_CHECKBOXES) && !control && !shift) ToggleCheck(h, s, focus);
        else if (shift) SelectRange(h, s, focus, control);
        else SelectByUser(h, s, focus, control);
        return;
    case VK_RETURN:
        NotifyParent(h, NM_RETURN);
        if (IsWindow(h) && focus >= 0) Activate(h, LVN_ITEMACTIVATE, focus, 0, POINT{-1, -1});
        return;
    case 'A':
        // Selects the rows one by one through Change, each open to refusal, and leaves the focus
        // and the mark where they are.
        if (control && !(StyleOf(h) & LVS_SINGLESEL))
            for (int i = 0; i < Count(s) && IsWindow(h); ++i) Change(h, s, i, LVIS_SELECTED, LVIS_SELECTED);
        return;
    default: return;
    }
    if (shift) {
        SelectRange(h, s, to, control);
    } else if (control) {
        // The focus alone moves; the row moved to is the anchor of a range that Shift starts next.
        SetState(h, s, to, LVIS_FOCUSED, LVIS_FOCUSED);
        if (IsWindow(h)) {
            s->mark = to;
            EnsureVisible(h, s, to);
        }
    } else {
        SelectByUser(h, s, to, false);
    }
}

void ShowHeader(HWND h, ListState* s)
{
    if (!s->header) return;
    RECT client;
    GetClientRect(h, &client);
    // A height of 0 hides the header window instead of destroying it, so a later style change can
    // bring it back.
    const int height = HeaderHeight(h);
    SetWindowPos(s->header, nullptr, 0, 0, client.right, height,
                 SWP_NOZORDER | SWP_NOACTIVATE | (height ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

int InsertRow(HWND h, ListState* s, const LVITEMW* in)
{
    // A row is created through its item, so a nonzero sub-item is refused; sub-item texts are
    // added afterwards with SetRow.
    if (!in || in->iSubItem != 0 || s->rows.size() >= kMaxRows) return -1;
    Row row;
    if (in->mask & LVIF_TEXT) {
        row.textCallback = in->pszText == LPSTR_TEXTCALLBACKW;
        if (!row.textCallback) row.texts[0] = in->pszText ? in->pszText : u"";
    }
    if (in->mask & LVIF_IMAGE) row.image = in->iImage;
    if (in->mask & LVIF_PARAM) row.param = in->lParam;
    if (in->mask & LVIF_INDENT) row.indent = in->iIndent;
    // The focus bit is dropped because insertion writes the state directly, without taking the
    // focus from its present holder as SetState does.
    if (in->mask & LVIF_STATE) row.state = in->state & in->stateMask & ~static_cast<UINT>(LVIS_FOCUSED);
    int at = std::clamp(in->iItem, 0, Count(s));
    const DWORD style = StyleOf(h);
    // In a sorted list the index asked for is ignored. The new row goes before the first row that
    // sorts after it, so equal texts keep their order of insertion: "banana" between "apple" and
    // "pear" gets index 1. Callback texts are not sorted and use the given index.
    if ((style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) && !row.textCallback) {
        const bool descending = (style & LVS_SORTDESCENDING) != 0;
        at = 0;
        while (at < Count(s)) {
            const int c = lstrcmpiW(s->rows[static_cast<std::size_t>(at)].texts[0].c_str(), row.texts[0].c_str());
            if (descending ? c < 0 : c > 0) break;
            ++at;
        }
    }
    s->rows.insert(s->rows.begin() + at, std::move(row));
    // Keeps the mark on the same row: with mark 4, an insertion at 2 makes it 5. A mark of -1
    // stays, as the new index is never below 0.
    if (s->mark >= at) ++s->mark;
    InvalidateRect(h, nullptr, TRUE);
    NMLISTVIEW nm{};
    nm.iItem = at;
    nm.lParam = s->rows[static_cast<std::size_t>(at)].param;
    NotifyParent(h, LVN_INSERTITEM, &nm.hdr);
    return at;
}

bool DeleteRow(HWND h, ListState* s, int row)
{
    if (!Valid(s, row)) return false;
    NMLISTVIEW nm{};
    nm.iItem = row;
    nm.lParam = s->rows[static_cast<std::size_t>(row)].param;
    // Told before the row is removed, so the parent can still read it or free what its param
    // refers to. It may also delete rows itself, hence the checks on the next line.
    NotifyParent(h, LVN_DELETEITEM, &nm.hdr);
    if (!IsWindow(h) || !Valid(s, row)) return false;
    s->rows.erase(s->rows.begin() + row);
    // Deleting the anchor row leaves no anchor; deleting a row above it moves the mark up with its
    // row.
    if (s->mark == row) s->mark = -1;
    else if (s->mark > row) --s->mark;
    s->top = std::clamp(s->top, 0, std::max(0, Count(s) - 1));
    InvalidateRect(h, nullptr, TRUE);
    return true;
}

void DeleteAll(HWND h, ListState* s)
{
    NMLISTVIEW nm{};
    nm.iItem = -1;
    // A nonzero answer means that the parent does not want an LVN_DELETEITEM for each row, so the
    // rows are dropped at once.
    const bool quiet = NotifyParent(h, LVN_DELETEALLITEMS, &nm.hdr) != 0;
    if (!IsWindow(h)) return;
    if (quiet) {
        s->rows.clear();
    } else {
        // Goes from the last row to the first, so no rows have to be moved. The break ends the
        // loop when a row could not be deleted, which would otherwise repeat without end.
        while (!s->rows.empty() && IsWindow(h))
            if (!DeleteRow(h, s, Count(s) - 1)) break;
        if (!IsWindow(h)) return;  // the parent destroyed the list while told
    }
    s->top = 0;
    s->mark = -1;
    InvalidateRect(h, nullptr, TRUE);
}

// Fills the fields the mask asks for. The sub-item matters for the text alone; image, param,
// indent and state are those of the row. State bits outside stateMask come back as 0.
BOOL GetRow(HWND h, ListState* s, LVITEMW* out)
{
    if (!out || !Valid(s, out->iItem)) return FALSE;
    Row& row = s->rows[static_cast<std::size_t>(out->iItem)];
    if ((out->mask & LVIF_TEXT) && out->pszText && out->cchTextMax > 0)
        CopyText(TextOf(h, s, out->iItem, out->iSubItem), out->pszText, static_cast<std::size_t>(out->cchTextMax));
    if (out->mask & LVIF_IMAGE) out->iImage = row.image;
    if (out->mask & LVIF_PARAM) out->lParam = row.param;
    if (out->mask & LVIF_INDENT) out->iIndent = row.indent;
    if (out->mask & LVIF_STATE) out->state = row.state & out->stateMask;
    return TRUE;
}

BOOL SetRow(HWND h, ListState* s, const LVITEMW* in)
{
    if (!in || !Valid(s, in->iItem) || in->iSubItem < 0) return FALSE;
    const int i = in->iItem;
    if (in->mask & LVIF_TEXT) {
        Row& row = s->rows[static_cast<std::size_t>(i)];
        const bool callback = in->pszText == LPSTR_TEXTCALLBACKW;
        // The text is copied before the parent is asked, so what gets stored does not depend on
        // what the caller's buffer holds afterwards.
        const std::u16string text = in->pszText && !callback ? in->pszText : u"";
        if (in->iSubItem == 0) {
            // The item's own text is a change the parent is asked about and told of.
            NMLISTVIEW nm{};
            nm.iItem = i;
            nm.uChanged = LVIF_TEXT;
            nm.lParam = row.param;
            nm.uNewState = nm.uOldState = row.state;
            if (NotifyParent(h, LVN_ITEMCHANGING, &nm.hdr) || !IsWindow(h) || !Valid(s, i)) return FALSE;
            // The row is looked up again by index because the parent may have added or deleted
            // rows while asked, which can move the rows in memory.
            s->rows[static_cast<std::size_t>(i)].textCallback = callback;
            s->rows[static_cast<std::size_t>(i)].texts[0] = text;
            NotifyParent(h, LVN_ITEMCHANGED, &nm.hdr);
            if (!IsWindow(h) || !Valid(s, i)) return FALSE;
        } else {
            // Sub-item texts are stored without asking or telling the parent.
            row.texts[in->iSubItem] = text;
        }
    }
    Row& row = s->rows[static_cast<std::size_t>(i)];
    if (in->iSubItem == 0) {
        if (in->mask & LVIF_IMAGE) row.image = in->iImage;
        if (in->mask & LVIF_PARAM) row.param = in->lParam;
        if (in->mask & LVIF_INDENT) row.indent = in->iIndent;
        // Comes after the other fields because SetState notifies the parent, after which the row
        // reference above may no longer hold; it is not used again.
        if ((in->mask & LVIF_STATE) && !SetState(h, s, i, in->state, in->stateMask)) return FALSE;
    }
    InvalidateRect(h, nullptr, TRUE);
    return TRUE;
}

// The 12 extra pixels cover the inset of 2 on either side that Draw gives a cell and leave some
// space, so a text sized to fit is not cut short.
int TextWidthOf(HWND h, std::u16string_view text) { return window::TextWidth(h, text) + 12; }

void SetColumnWidth(HWND h, ListState* s, int column, int width)
{
    Column& c = s->columns[static_cast<std::size_t>(column)];
    // Both special widths are negative, so they have to be handled before the clamp to 0 further
    // down.
    if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
        int widest = width == LVSCW_AUTOSIZE_USEHEADER ? TextWidthOf(h, c.text) : 0;
        // Measures each row's text, not just the visible ones, and asks the parent for callback
        // texts, so the cost grows with the row count.
        for (int r = 0; r < Count(s); ++r) widest = std::max(widest, TextWidthOf(h, TextOf(h, s, r, c.subItem)));
        // The images sit inside the first column, so its text needs their widths on top.
        if (column == 0) widest += ImageWidth(s->lists[LVSIL_SMALL]) + ImageWidth(s->lists[LVSIL_STATE]);
        // The last column sized to its header fills what is left of the client area.
        if (width == LVSCW_AUTOSIZE_USEHEADER && column + 1 == static_cast<int>(s->columns.size())) {
            RECT client;
            GetClientRect(h, &client);
            const int left = ColumnSpan(h, s, column).first;
            // With a client width of 300 and the columns before it taking 180, a last column whose
            // widest text needs 70 becomes 120.
            widest = std::max(widest, static_cast<int>(client.right) - left);
        }
        width = widest;
    }
    c.width = std::max(0, width);
    if (s->header) {
        // The header keeps widths of its own, so it has to be told, or the titles would no longer
        // stand above their columns.
        HDITEMW hd{};
        hd.mask = HDI_WIDTH;
        hd.cxy = c.width;
        SendMessageW(s->header, HDM_SETITEMW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&hd));
    }
    InvalidateRect(h, nullptr, TRUE);
}

// Copies just the masked fields, so LVM_INSERTCOLUMNW can set defaults first and LVM_SETCOLUMNW
// can change one field alone.
void ApplyColumn(Column* c, const LVCOLUMNW& in)
{
    if (in.mask & LVCF_FMT) c->format = in.fmt;
    if (in.mask & LVCF_WIDTH) c->width = std::max(0, in.cx);
    if (in.mask & LVCF_TEXT) c->text = in.pszText && in.pszText != LPSTR_TEXTCALLBACKW ? in.pszText : u"";
    if (in.mask & LVCF_SUBITEM) c->subItem = in.iSubItem;
    if (in.mask & LVCF_IMAGE) c->image = in.iImage;
}

// Sends one column to the header, to be inserted or set according to message. Columns and header
// items share their indices, so each change to the columns has to be matched in the header at the
// same index.
void ToHeader(ListState* s, int column, UINT message)
{
    if (!s->header) return;
    const Column& c = s->columns[static_cast<std::size_t>(column)];
    HDITEMW hd{};
    hd.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT;
    hd.cxy = c.width;
    // The structure asks for a writable pointer, but the header only reads the text and copies it.
    hd.pszText = const_cast<LPWSTR>(c.text.c_str());
    // The justification bits have the same values in LVCFMT_ and HDF_, so they carry over
    // unchanged.
    hd.fmt = (c.format & LVCFMT_JUSTIFYMASK) | HDF_STRING;
    SendMessageW(s->header, message, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&hd));
}

int Next(HWND h, ListState* s, int start, UINT flags)
{
    const UINT want = (flags & LVNI_FOCUSED ? LVIS_FOCUSED : 0) | (flags & LVNI_SELECTED ? LVIS_SELECTED : 0) |
                      (flags & LVNI_CUT ? LVIS_CUT : 0) | (flags & LVNI_DROPHILITED ? LVIS_DROPHILITED : 0);
    (void)h;
    // Rows lie in one column, so a search to the left is the same as one upwards.
    const bool above = (flags & (LVNI_ABOVE | LVNI_TOLEFT)) != 0;
    // The search leaves out the start row: start 4 begins at 5, or at 3 when going up. A negative
    // start begins at the first row, or at the last when going up.
    int i = start < 0 ? (above ? Count(s) - 1 : 0) : (above ? start - 1 : start + 1);
    for (; Valid(s, i); i += above ? -1 : 1)
        if ((s->rows[static_cast<std::size_t>(i)].state & want) == want) return i;
    return -1;
}

void DumpRows(HWND h, ListState* s, std::vector<std::string>* out)
{
    std::vector<int> subItems;
    for (const Column& c : s->columns) subItems.push_back(c.subItem);
    // Without columns the item's own text is still listed.
    if (subItems.empty()) subItems.push_back(0);
    for (int r = 0; r < Count(s); ++r) {
        std::string line = "row " + std::to_string(r);
        for (int sub : subItems) line += " " + Quoted(TextOf(h, s, r, sub));
        const UINT state = s->rows[static_cast<std::size_t>(r)].state;
        if (state & LVIS_SELECTED) line += " selected";
        if (state & LVIS_FOCUSED) line += " focused";
        const UINT image = (state & LVIS_STATEIMAGEMASK) >> 12;
        if ((s->exStyle & LVS_EX_CHECKBOXES) && image) line += image == 2 ? " checked" : " unchecked";
        out->push_back(line);
    }
}

// The plain look: rows on the window colour, the selected ones in the highlight colours (the face's when the
// list has no focus and LVS_SHOWSELALWAYS), a check box in the state image's place, each column's text in its
// span (the small icon before the first), and the focused row's dotted rectangle while the list has the focus.
void Draw(HWND h, ListState* s, HDC dc)
{
    HBRUSH back = window::ControlColors(h, dc, WM_CTLCOLORLISTBOX);
    RECT c;
    GetClientRect(h, &c);
    FillRect(dc, &c, back);
    const bool focused = GetFocus() == h;
    // One row more than fits whole, so a partly visible row at the bottom is drawn too.
    const int last = std::min(Count(s), s->top + PerPage(h, s) + 1);
    // Remembered so that the colour can be put back after a highlighted row; the parent may have
    // chosen it while the brush was fetched.
    const COLORREF text = GetTextColor(dc);
    for (int i = s->top; i < last; ++i) {
        const RowParts parts = PartsOf(h, s, i);
        if (parts.bounds.top >= c.bottom) break;
        const Row& row = s->rows[static_cast<std::size_t>(i)];
        const bool selected = (row.state & LVIS_SELECTED) && (focused || (StyleOf(h) & LVS_SHOWSELALWAYS));
        // The area for the highlight and the focus rectangle: the label alone, or up to the end of
        // the last column with LVS_EX_FULLROWSELECT.
        RECT mark = parts.label;
        if (s->exStyle & LVS_EX_FULLROWSELECT) mark.right = parts.bounds.right;
        if (selected) {
            FillRect(dc, &mark, GetSysColorBrush(focused ? COLOR_HIGHLIGHT : COLOR_3DFACE));
            if (focused) SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        }
        if ((s->exStyle & LVS_EX_CHECKBOXES) && !IsRectEmpty(&parts.stateIcon)) {
            const int side = 11, x = parts.stateIcon.left + 2;
            // Centres the 11-pixel box in the row: for a row from 24 to 44, y is (24 + 44 - 11) /
            // 2 = 28.
            const int y = (parts.stateIcon.top + parts.stateIcon.bottom - side) / 2;
            const RECT box{x, y, x + side, y + side};
            const bool checked = ((row.state & LVIS_STATEIMAGEMASK) >> 12) == 2;
            window::CheckBox(dc, box, checked ? BST_CHECKED : BST_UNCHECKED, COLOR_WINDOW, COLOR_WINDOWTEXT);
        }
        // The row's small icon, centred in its place; an index the image list lacks draws nothing.
        if (HIMAGELIST icons = s->lists[LVSIL_SMALL]; icons && !IsRectEmpty(&parts.icon) && row.image >= 0) {
            int cx = 0, cy = 0;
            ImageList_GetIconSize(icons, &cx, &cy);
            if (row.image < ImageList_GetImageCount(icons))
                ImageList_Draw(icons, row.image, dc, parts.icon.left, (parts.icon.top + parts.icon.bottom - cy) / 2,
                               ILD_TRANSPARENT);
        }
        // At least one pass, so a report list without columns still shows its item texts.
        const int columns = View(h) == LVS_REPORT ? std::max<int>(1, static_cast<int>(s->columns.size())) : 1;
        for (int col = 0; col < columns; ++col) {
            const int sub = View(h) == LVS_REPORT && !s->columns.empty() ? s->columns[size_t(col)].subItem : 0;
            // The first column's text starts after the images, so it takes the label's rectangle;
            // later columns use their full span.
            RECT cell = parts.label;
            if (col > 0) {
                const auto [left, right] = ColumnSpan(h, s, col);
                cell.left = left;
                cell.right = right;
            }
            cell.left += 2;
            cell.right -= 2;
            window::ControlText(h, dc, TextOf(h, s, i, sub), cell,
                                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
            // Without full-row selection the highlight ends with the first column, so the
            // following texts go back to the normal colour.
            if (col == 0 && selected && focused && !(s->exStyle & LVS_EX_FULLROWSELECT)) SetTextColor(dc, text);
        }
        SetTextColor(dc, text);
        // Drawn after the texts, so that no cell paints over the dotted line.
        if (focused && i == Focused(s)) DrawFocusRect(dc, &mark);
    }
}

LRESULT CALLBACK ListProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* s = StateOf<ListState>(h);
    if (!s && msg != WM_NCCREATE) return DefWindowProcW(h, msg, wParam, lParam);
    switch (msg) {
    case WM_NCCREATE: window::MakeState<ListState>(h); return DefWindowProcW(h, msg, wParam, lParam);
    case WM_PAINT:
        window::Painted(h, [&](HDC dc) {
            if (s) Draw(h, s, dc);
        });
        return 0;
    case WM_CREATE:
        // Created without WS_VISIBLE and with no size; ShowHeader gives it both according to the
        // view.
        s->header = CreateWindowExW(0, WC_HEADERW, nullptr, WS_CHILD | HDS_HORZ | HDS_BUTTONS, 0, 0, 0, 0, h, nullptr,
                                    nullptr, nullptr);
        ShowHeader(h, s);
        // A list cannot work without its header, so -1 makes the creation fail. A missing tooltip,
        // by contrast, is tolerated, and later uses test for it.
        if (!s->header) return -1;
        s->tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX, 0, 0, 0, 0,
                                 GetAncestor(h, GA_ROOT), nullptr, nullptr, nullptr);
        if (s->tip) {
            TOOLINFOW ti{};
            ti.cbSize = sizeof ti;
            // The tool is the window itself, and TTF_SUBCLASS lets the tooltip watch the list's
            // mouse messages on its own.
            ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            ti.hwnd = h;
            ti.uId = reinterpret_cast<UINT_PTR>(h);
            ti.lpszText = LPSTR_TEXTCALLBACKW;
            SendMessageW(s->tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
        }
        return 0;
    case WM_DESTROY:
        // The tooltip is a popup and not a child, so it does not go with the list by itself. It
        // may already be gone, or be one set with LVM_SETTOOLTIPS, hence the test.
        if (s->tip && IsWindow(s->tip)) DestroyWindow(s->tip);
        s->tip = nullptr;
        // The rows are deleted here and not with the state in WM_NCDESTROY, so the parent still
        // gets its notifications and can free its data.
        DeleteAll(h, s);
        // The list view owns its image lists unless they are shared.
        if (!(StyleOf(h) & LVS_SHAREIMAGELISTS))
            for (HIMAGELIST& list : s->lists)
                if (list) {
                    ImageList_Destroy(list);
                    list = nullptr;
                }
        return 0;
    case WM_NCDESTROY: window::DropState<ListState>(h); return DefWindowProcW(h, msg, wParam, lParam);
    case WM_SIZE:
    case WM_STYLECHANGED:
    case WM_SETFONT: {
        // The default procedure takes the font first; then the header gets the same one and is
        // laid out again.
        const LRESULT r = msg == WM_SETFONT ? DefWindowProcW(h, msg, wParam, lParam) : 0;
        if (msg == WM_SETFONT && s->header) SendMessageW(s->header, WM_SETFONT, wParam, lParam);
        ShowHeader(h, s);
        InvalidateRect(h, nullptr, TRUE);
        return r;
    }
    // Inside a dialog this keeps the arrow keys and characters for the list, where they would
    // otherwise move between controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS: NotifyParent(h, NM_SETFOCUS); return 0;
    case WM_KILLFOCUS: NotifyParent(h, NM_KILLFOCUS); return 0;
    case WM_NOTIFY: {
        auto* nm = reinterpret_cast<NMHDR*>(lParam);
        if (nm && nm->hwndFrom == s->header && nm->code == HDN_ITEMCLICKW) {
            const int column = reinterpret_cast<NMHEADERW*>(lParam)->iItem;
            NMLISTVIEW lv{};
            lv.iItem = -1;
            // The parent is told the column's sub-item and not its position; the two differ when
            // LVCF_SUBITEM gave another number.
            lv.iSubItem = column >= 0 && column < static_cast<int>(s->columns.size())
                              ? s->columns[static_cast<std::size_t>(column)].subItem
                              : column;
            NotifyParent(h, LVN_COLUMNCLICK, &lv.hdr);
        }
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        SetFocus(h);
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        UINT flags = 0;
        int sub = 0;
        const int row = HitTest(h, s, pt, &flags, &sub);
        // Ctrl counts for the left button alone. A right click on a selected row leaves the
        // selection alone, so a context menu can act on several rows; on an unselected row it
        // selects that one.
        const bool control = (wParam & MK_CONTROL) != 0;
        const bool shift = (wParam & MK_SHIFT) != 0 && !(StyleOf(h) & LVS_SINGLESEL);
        // The row is tested first because LVHT_ONITEMSTATEICON and LVHT_ABOVE share one value, so
        // the flag alone does not say that a check box was hit.
        if (msg == WM_LBUTTONDOWN && row >= 0 && (flags & LVHT_ONITEMSTATEICON) && (s->exStyle & LVS_EX_CHECKBOXES))
            ToggleCheck(h, s, row);
        else if (msg == WM_LBUTTONDOWN && row >= 0 && shift) SelectRange(h, s, row, control);
        else if (msg == WM_LBUTTONDOWN || row < 0 || !(s->rows[static_cast<std::size_t>(row)].state & LVIS_SELECTED))
            SelectByUser(h, s, row, msg == WM_LBUTTONDOWN && control);
        if (!IsWindow(h)) return 0;
        // The release reports this row and point, not where the mouse has gone since. A press on
        // empty space stores -1 and is reported too.
        s->pressed = row;
        s->pressedSub = sub;
        s->pressedAt = pt;
        s->afterDoubleClick = false;
        // With the capture the button-up arrives even when the mouse has left the list.
        SetCapture(h);
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
        // Without the capture the press did not begin here or was taken over by another window, so
        // it is no click.
        if (GetCapture() != h) return 0;
        ReleaseCapture();
        const int row = s->pressed;
        s->pressed = -2;
        if (s->afterDoubleClick) return 0;
        const LRESULT handled =
            Activate(h, msg == WM_LBUTTONUP ? NM_CLICK : NM_RCLICK, row, s->pressedSub, s->pressedAt);
        // Only when the parent answered 0 to NM_RCLICK does a context menu follow, with the point
        // converted to screen coordinates as WM_CONTEXTMENU expects.
        if (msg == WM_RBUTTONUP && !handled && IsWindow(h)) {
            POINT screen = s->pressedAt;
            ClientToScreen(h, &screen);
            SendMessageW(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h), MAKELPARAM(screen.x, screen.y));
        }
        return 0;
    }
    case WM_LBUTTONDBLCLK: {
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        UINT flags = 0;
        int sub = 0;
        const int row = HitTest(h, s, pt, &flags, &sub);
        // Set before the parent is told, since the notifications may destroy the list; the
        // button-up that follows then just releases the capture.
        s->afterDoubleClick = true;
        SetCapture(h);
        Activate(h, NM_DBLCLK, row, sub, pt);
        if (IsWindow(h) && row >= 0) Activate(h, LVN_ITEMACTIVATE, row, sub, pt);
        return 0;
    }
    case WM_MOUSEMOVE: {
        UINT flags = 0;
        const int row = HitTest(h, s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, &flags, nullptr);
        if (row != s->tipRow && s->tip) {
            // Another row: the tip goes, and waits anew to ask for this row's text.
            s->tipRow = row;
            SendMessageW(s->tip, TTM_POP, 0, 0);
            // The move that reached the new row is handed to the tooltip after the pop, so its
            // waiting time begins with this row.
            MSG move{h, msg, wParam, lParam, 0, {}};
            SendMessageW(s->tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&move));
        }
        return 0;
    }
    case LVM_GETTOOLTIPS: return reinterpret_cast<LRESULT>(s->tip);
    case LVM_SETTOOLTIPS: {
        HWND old = s->tip;
        // The old tooltip is returned and left to the caller; the new one is destroyed with the
        // list.
        s->tip = reinterpret_cast<HWND>(wParam);
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_MOUSEWHEEL: {
        // The high word is signed: a notch away from the user is 120 and moves top up by 3 rows.
        // The next line stops at the last full page, so 50 rows with 8 to a page end at top 42.
        const int notches = static_cast<short>(HIWORD(wParam)) / 120;
        s->top = std::clamp(s->top - 3 * notches, 0, std::max(0, Count(s) - PerPage(h, s)));
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    case WM_VSCROLL: {
        const int page = PerPage(h, s);
        const int top = window::ScrolledTo(h, SB_VERT, wParam, s->top, 1, page, Count(s) - page);
        if (top != s->top) {
            s->top = top;
            InvalidateRect(h, nullptr, TRUE);
        }
        return 0;
    }
    case WM_KEYDOWN: Key(h, s, wParam); return 0;
    case LVM_GETIMAGELIST: return wParam < 3 ? reinterpret_cast<LRESULT>(s->lists[wParam]) : 0;
    case LVM_SETIMAGELIST: {
        if (wParam >= 3) return 0;
        HIMAGELIST old = s->lists[wParam];
        // The previous list is handed back and not destroyed, so the caller becomes responsible
        // for it.
        s->lists[wParam] = reinterpret_cast<HIMAGELIST>(lParam);
        InvalidateRect(h, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETITEMCOUNT: return Count(s);
    case LVM_INSERTITEMW: return InsertRow(h, s, reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_DELETEITEM: return DeleteRow(h, s, static_cast<int>(wParam));
    case LVM_DELETEALLITEMS: DeleteAll(h, s); return TRUE;
    case LVM_GETITEMW: return GetRow(h, s, reinterpret_cast<LVITEMW*>(lParam));
    case LVM_SETITEMW: return SetRow(h, s, reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_GETITEMTEXTW: {
        auto* item = reinterpret_cast<LVITEMW*>(lParam);
        // These conditions make sure that GetRow writes the buffer, whose length is then measured.
        // The row comes from wParam, so the index in the structure is overwritten.
        if (!item || !Valid(s, static_cast<int>(wParam)) || !item->pszText || item->cchTextMax <= 0) return 0;
        item->iItem = static_cast<int>(wParam);
        item->mask = LVIF_TEXT;
        GetRow(h, s, item);
        return lstrlenW(item->pszText);
    }
    case LVM_SETITEMTEXTW: {
        auto* item = reinterpret_cast<LVITEMW*>(lParam);
        if (!item) return FALSE;
        // A fresh structure is used because the message defines only the sub-item and the text;
        // other fields and mask bits of the caller's structure must not take effect.
        LVITEMW copy{};
        copy.mask = LVIF_TEXT;
        copy.iItem = static_cast<int>(wParam);
        copy.iSubItem = item->iSubItem;
        copy.pszText = item->pszText;
        return SetRow(h, s, &copy);
    }
    case LVM_SETITEMSTATE: {
        const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
        if (!item) return FALSE;
        const int i = static_cast<int>(wParam);
        // An index of -1 means each row in turn; one row's refusal does not stop the others, and
        // the result is TRUE.
        if (i == -1) {
            for (int r = 0; r < Count(s) && IsWindow(h); ++r) SetState(h, s, r, item->state, item->stateMask);
            return TRUE;
        }
        return Valid(s, i) && SetState(h, s, i, item->state, item->stateMask);
    }
    case LVM_GETITEMSTATE:
        return Valid(s, static_cast<int>(wParam)) ? s->rows[wParam].state & static_cast<UINT>(lParam) : 0;
    case LVM_GETNEXTITEM: return Next(h, s, static_cast<int>(wParam), static_cast<UINT>(LOWORD(lParam)));
    case LVM_GETSELECTEDCOUNT:
        return std::count_if(s->rows.begin(), s->rows.end(),
                             [](const Row& r) { return (r.state & LVIS_SELECTED) != 0; });
    case LVM_GETSELECTIONMARK: return s->mark;
    case LVM_SETSELECTIONMARK: {
        const int old = s->mark;
        // Stored without a check; SelectRange tests the mark before using it.
        s->mark = static_cast<int>(lParam);
        return old;
    }
    case LVM_GETITEMRECT:
    case LVM_GETSUBITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        const int i = static_cast<int>(wParam);
        if (!r || !Valid(s, i)) return FALSE;
        const RowParts p = PartsOf(h, s, i);
        // The caller passes the wanted part in left and, for a sub-item, its number in top. Both
        // are read before the rectangle is overwritten with the result.
        const int code = r->left;
        if (msg == LVM_GETSUBITEMRECT && r->top > 0) {
            const int sub = r->top;
            for (int c = 0; c < static_cast<int>(s->columns.size()); ++c)
                if (s->columns[static_cast<std::size_t>(c)].subItem == sub) {
                    const auto [l, rr] = ColumnSpan(h, s, c);
                    *r = RECT{l, p.bounds.top, rr, p.bounds.bottom};
                    return TRUE;
                }
            return FALSE;
        }
        switch (code) {
        case LVIR_ICON: *r = p.icon; break;
        case LVIR_LABEL: *r = p.label; break;
        case LVIR_SELECTBOUNDS:
            *r = (s->exStyle & LVS_EX_FULLROWSELECT)
                     ? p.bounds
                     : RECT{p.icon.left ? p.icon.left : p.label.left, p.label.top, p.label.right, p.label.bottom};
            break;
        default: *r = p.bounds; break;
        }
        return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
        auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
        if (!info) return -1;
        int sub = 0;
        info->iItem = HitTest(h, s, info->pt, &info->flags, &sub);
        if (msg == LVM_SUBITEMHITTEST) info->iSubItem = sub;
        return info->iItem;
    }
    case LVM_ENSUREVISIBLE: EnsureVisible(h, s, static_cast<int>(wParam)); return Valid(s, static_cast<int>(wParam));
    case LVM_SCROLL: {
        // The distance comes in pixels and is cut to whole rows: 45 pixels with rows of 20 scroll
        // by 2, and -45 by -2.
        const int rows = static_cast<int>(lParam) / RowHeight(h, s);
        s->top = std::clamp(s->top + rows, 0, std::max(0, Count(s) - 1));
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case LVM_REDRAWITEMS: InvalidateRect(h, nullptr, TRUE); return TRUE;
    case LVM_GETTOPINDEX: return s->top;
    case LVM_GETCOUNTPERPAGE: return PerPage(h, s);
    case LVM_INSERTCOLUMNW: {
        const auto* in = reinterpret_cast<const LVCOLUMNW*>(lParam);
        if (!in || s->columns.size() >= kMaxColumns) return -1;
        const int at = std::clamp(static_cast<int>(wParam), 0, static_cast<int>(s->columns.size()));
        Column c;
        // The position is the default sub-item; LVCF_SUBITEM in the caller's mask replaces it.
        // Columns already there keep their numbers.
        c.subItem = at;
        ApplyColumn(&c, *in);
        if (at == 0) c.format = LVCFMT_LEFT;  // the first column is always left-aligned
        s->columns.insert(s->columns.begin() + at, c);
        ToHeader(s, at, HDM_INSERTITEMW);
        InvalidateRect(h, nullptr, TRUE);
        return at;
    }
    case LVM_DELETECOLUMN: {
        const int i = static_cast<int>(wParam);
        if (i < 0 || i >= static_cast<int>(s->columns.size())) return FALSE;
        // The rows keep the texts of the deleted column's sub-item. The header drops the same
        // index, which keeps the two in step.
        s->columns.erase(s->columns.begin() + i);
        if (s->header) SendMessageW(s->header, HDM_DELETEITEM, wParam, 0);
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case LVM_GETCOLUMNW: {
        auto* out = reinterpret_cast<LVCOLUMNW*>(lParam);
        const int i = static_cast<int>(wParam);
        if (!out || i < 0 || i >= static_cast<int>(s->columns.size())) return FALSE;
        const Column& c = s->columns[static_cast<std::size_t>(i)];
        if (out->mask & LVCF_FMT) out->fmt = c.format;
        if (out->mask & LVCF_WIDTH) out->cx = c.width;
        if (out->mask & LVCF_SUBITEM) out->iSubItem = c.subItem;
        if (out->mask & LVCF_IMAGE) out->iImage = c.image;
        // Columns cannot be reordered here, so the display order equals the index.
        if (out->mask & LVCF_ORDER) out->iOrder = i;
        if ((out->mask & LVCF_TEXT) && out->cchTextMax > 0)
            CopyText(c.text, out->pszText, static_cast<std::size_t>(out->cchTextMax));
        return TRUE;
    }
    case LVM_SETCOLUMNW: {
        const auto* in = reinterpret_cast<const LVCOLUMNW*>(lParam);
        const int i = static_cast<int>(wParam);
        if (!in || i < 0 || i >= static_cast<int>(s->columns.size())) return FALSE;
        ApplyColumn(&s->columns[static_cast<std::size_t>(i)], *in);
        ToHeader(s, i, HDM_SETITEMW);
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: {
        const int i = static_cast<int>(wParam);
        if (View(h) != LVS_REPORT && i == 0) {
            RECT r;
            GetClientRect(h, &r);
            return r.right;
        }
        return i >= 0 && i < static_cast<int>(s->columns.size()) ? s->columns[static_cast<std::size_t>(i)].width : 0;
    }
    case LVM_SETCOLUMNWIDTH: {
        const int i = static_cast<int>(wParam);
        if (i < 0 || i >= static_cast<int>(s->columns.size())) return FALSE;
        // The low word is read as signed so that the special widths survive: 0xFFFF has to arrive
        // as -1 and not as 65535.
        SetColumnWidth(h, s, i, static_cast<short>(LOWORD(lParam)));
        return TRUE;
    }
    case LVM_GETHEADER: return reinterpret_cast<LRESULT>(s->header);
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        const DWORD old = s->exStyle;
        // A mask of 0 replaces the whole style; otherwise only the masked bits change: style 0x20
        // with mask 4 and value 4 gives 0x24.
        const DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFF;
        s->exStyle = (s->exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
        // Check boxes are state images 1 (clear) and 2 (checked); rows without one start clear.
        if ((s->exStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
            for (Row& r : s->rows)
                if (!(r.state & LVIS_STATEIMAGEMASK)) r.state |= INDEXTOSTATEIMAGEMASK(1u);
        InvalidateRect(h, nullptr, TRUE);
        return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return s->exStyle;
    case LVM_SORTITEMS: {
        auto compare = reinterpret_cast<PFNLVCOMPARE>(lParam);
        if (!compare) return FALSE;
        const LPARAM sortData = static_cast<LPARAM>(wParam);
        // Rows that compare equal keep their order. Whole rows move, so selection and focus go
        // along, while the mark and top stay plain indices. The callback sees the two params and
        // must not add or remove rows.
        std::stable_sort(s->rows.begin(), s->rows.end(),
                         [&](const Row& a, const Row& b) { return compare(a.param, b.param, sortData) < 0; });
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case LVM_FINDITEMW: {
        const auto* find = reinterpret_cast<const LVFINDINFOW*>(lParam);
        if (!find) return -1;
        const int n = Count(s);
        // The search starts after the given row, so -1 covers the list from row 0.
        const int start = static_cast<int>(wParam) + 1;
        for (int k = 0; k < n; ++k) {
            const int i = start + k;
            // With 5 rows and wParam 3 the order is 4, 0, 1, 2, 3 when wrapping, the given row
            // last; without LVFI_WRAP it ends after 4. In an empty list the loop does not run, so
            // there is no division by 0.
            if (i >= n && !(find->flags & LVFI_WRAP)) break;
            const int r = i % n;
            if (find->flags & LVFI_PARAM) {
                if (s->rows[static_cast<std::size_t>(r)].param == find->lParam) return r;
            } else if ((find->flags & (LVFI_STRING | LVFI_PARTIAL)) && find->psz) {
                const std::u16string text = TextOf(h, s, r, 0);
                const std::u16string wanted = find->psz;
                // For LVFI_PARTIAL just the beginning is compared, ignoring case: "ban" finds
                // "Banana" through its first three letters.
                const std::u16string head = text.substr(0, wanted.size());
                if ((find->flags & LVFI_PARTIAL) ? lstrcmpiW(head.c_str(), wanted.c_str()) == 0
                                                 : lstrcmpiW(text.c_str(), wanted.c_str()) == 0)
                    return r;
            }
        }
        return -1;
    }
    case kQueryItems: DumpRows(h, s, reinterpret_cast<std::vector<std::string>*>(lParam)); return TRUE;
    case kQueryState: {
        *reinterpret_cast<std::string*>(lParam) = " rows=" + std::to_string(s->rows.size());
        return TRUE;
    }
    default: return DefWindowProcW(h, msg, wParam, lParam);
    }
}

// The list's procedure, with its vertical bar kept to its rows.
LRESULT CALLBACK ListWithBarProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The message is handled in full first, so the bar is set from the row count, page and top
    // that it leaves behind.
    const LRESULT r = ListProc(h, msg, wParam, lParam);
    if (LeavesRows(msg)) return r;
    // Fetched after the message and not before, because handling it may have destroyed the list
    // and its state.
    auto* s = StateOf<ListState>(h);
    if (!s || s->keepingBar || (StyleOf(h) & LVS_NOSCROLL)) return r;
    // Showing or hiding the bar can send WM_SIZE back into this procedure; the flag makes that
    // inner call return before it sets the bar again.
    s->keepingBar = true;
    window::SetRowBar(h, Count(s), PerPage(h, s), s->top);
    s->keepingBar = false;
    return r;
}

}  // namespace

WNDPROC ListViewProcedure() { return ListWithBarProc; }

}  // namespace qvp::commctl
