// The "ComboBox" class: drop-down lists (CBS_DROPDOWNLIST), drop-down combo boxes with an edit child
// (CBS_DROPDOWN), owner-drawn rows, and the notifications in Windows' order: a choice with the mouse gives
// CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP; with the keyboard CBN_SELCHANGE, CBN_SELENDOK.
#include <algorithm>

#include "win/gdidraw.h"
#include "win/metrics.h"
#include "window/Controls.h"
#include "window/ListBoxes.h"
#include "window/WindowSystem.h"

namespace qvp::window {

namespace {

// Control id given to the edit child. WM_COMMAND recognises the edit by its window handle in
// lParam, so the value plays no part in the routing.
constexpr int kEditId = 1001;

// State of one combo box, made at WM_NCCREATE and dropped at WM_NCDESTROY. The rows and the
// current selection are not kept here: they live in the list window and are asked for by message,
// so there is no second copy to keep in step.
struct ComboState {
    HWND list = nullptr;
    // Stays null for CBS_DROPDOWNLIST; the code tests this handle, more often than the style, to
    // tell whether the box has editable text.
    HWND edit = nullptr;
    bool dropped = false;
    // True from CBN_SETFOCUS until CBN_KILLFOCUS. Focus moving between the box and its edit leaves
    // it set, so the owner gets one notification of each kind.
    bool focused = false;
    bool settingText = false;  // the edit's text is set from the list: no CBN_EDIT* for it
    // Whole height of the closed box in pixels: the height of the selection item plus 8.
    int fieldHeight = 0;
    // Upper limit for the height of the open list; Drop makes the list shorter when it has few
    // rows.
    int listHeight = 0;
    // Least width of the open list; 0 leaves it as wide as the box.
    int droppedWidth = 0;
    // The most rows Drop makes room for, and also the page size for Page Up and Page Down in Key.
    int minVisible = 30;
};

DWORD Style(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }
// The kind is a number in the two lowest style bits, not a set of flags: CBS_SIMPLE is 1,
// CBS_DROPDOWN 2 and CBS_DROPDOWNLIST 3. Compare the masked value for equality, since testing for
// the bit of CBS_SIMPLE would also match a drop-down list.
DWORD Kind(HWND h) { return Style(h) & 3; }
int Sel(const ComboState* s) { return static_cast<int>(SendMessageW(s->list, LB_GETCURSEL, 0, 0)); }

// The drop button in client coordinates, inside the one pixel frame and as wide as a vertical
// scroll bar. With a client width of 100 and a bar of 17 it runs from 82 to 99. In a box narrower
// than that, the left edge stops at the client's edge.
RECT ButtonRect(HWND h)
{
    RECT r;
    GetClientRect(h, &r);
    const int w = GetSystemMetrics(SM_CXVSCROLL);
    return RECT{std::max<LONG>(r.left, r.right - w - 1), r.top + 1, r.right - 1, r.bottom - 1};
}

// Text of a row, or an empty string for row -1, for a failed length query and for owner-drawn rows
// without CBS_HASSTRINGS. Such rows hold the owner's item data instead of text, so LB_GETTEXT must
// not be used on them as if they did.
std::u16string RowText(HWND h, const ComboState* s, int row)
{
    const bool strings = (Style(h) & CBS_HASSTRINGS) || !(Style(h) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE));
    const LRESULT n = row >= 0 && strings ? SendMessageW(s->list, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0)
                                          : LB_ERR;
    if (n < 0) return {};
    // LB_GETTEXT also writes a terminating null, so the buffer is one unit longer than the text
    // and is cut back afterwards.
    std::u16string text(static_cast<size_t>(n) + 1, u'\0');
    SendMessageW(s->list, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(n));
    return text;
}

// Shows the selected row where the combo box shows its choice: the edit's text, or the box's own text.
void ShowSelection(HWND h, ComboState* s)
{
    const std::u16string text = RowText(h, s, Sel(s));
    if (s->edit) {
        // SetWindowTextW makes the edit send EN_UPDATE and EN_CHANGE before it returns. The flag
        // has to enclose the call, or the owner would take a choice from the list for typing.
        s->settingText = true;
        SetWindowTextW(s->edit, text.c_str());
        SendMessageW(s->edit, EM_SETSEL, 0, -1);
        s->settingText = false;
    }
    // The text goes straight to the default procedure. Sent as an ordinary WM_SETTEXT to a box
    // without an edit, it would come back through ComboProc, which looks up the row and calls
    // ShowSelection again, without end.
    DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    InvalidateRect(h, nullptr, FALSE);
}

// Opens the list below the box and gives it the mouse. Nothing happens when it is already open or
// the list window is gone.
void Drop(HWND h, ComboState* s)
{
    if (s->dropped || !s->list) return;
    // The owner hears of the opening before the rows are counted, so rows it adds while handling
    // CBN_DROPDOWN are included in the height.
    Notify(h, CBN_DROPDOWN);
    // The handler may have destroyed the box, and the state goes with it; s must not be touched
    // after that.
    if (!IsWindow(h)) return;
    RECT r;
    GetWindowRect(h, &r);
    // An empty list still gets the height of one row.
    const int rows = std::max(1, std::min(static_cast<int>(SendMessageW(s->list, LB_GETCOUNT, 0, 0)), s->minVisible));
    const int itemHeight = static_cast<int>(SendMessageW(s->list, LB_GETITEMHEIGHT, 0, 0));
    // Two pixels are for the list's top and bottom border. Five rows of 16 need 82 pixels; with a
    // listHeight of 60 the list opens at 60 and the rest is reached by scrolling. The call below
    // never goes under one row plus border.
    const int height = std::min(s->listHeight, rows * itemHeight + 2);
    const int width = std::max<int>(s->droppedWidth, r.right - r.left);
    s->dropped = true;
    // SWP_NOACTIVATE leaves the activation and the focus where they are, since losing the focus
    // would close the list again.
    SetWindowPos(s->list, HWND_TOPMOST, r.left, r.bottom, width, std::max(height, itemHeight + 2),
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
    // With the capture the list also receives clicks made outside it.
    SetCapture(s->list);
}

// Closes the list: CBN_SELENDOK (a choice) or CBN_SELENDCANCEL first, then CBN_CLOSEUP. The list is hidden and
// lets the mouse go before either is sent: what the owner does about the choice (a message box) takes the focus,
// and a list that kept the mouse meanwhile would take the clicks meant for that box.
void CloseUp(HWND h, ComboState* s, bool ok)
{
    if (!s->dropped) return;
    // Cleared before anything else, because hiding the list or notifying the owner can lead back
    // here, for instance through a loss of focus. The nested call then returns at once and the
    // notifications are not sent twice.
    s->dropped = false;
    // The capture may have passed to another window meanwhile, and that one must keep it.
    if (GetCapture() == s->list) ReleaseCapture();
    ShowWindow(s->list, SW_HIDE);
    Notify(h, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
    if (!IsWindow(h)) return;
    Notify(h, CBN_CLOSEUP);
}

// A row chosen by the keyboard with the list closed: the selection moves and is taken at once.
void KeyChoose(HWND h, ComboState* s, int row)
{
    // A key that leads to the current row, such as Down on the last one, sends no notifications.
    if (row == Sel(s)) return;
    SendMessageW(s->list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    // The field is updated before CBN_SELCHANGE, so an owner that reads the box's text in its
    // handler finds the new choice.
    ShowSelection(h, s);
    Notify(h, CBN_SELCHANGE);
    // With the list open the choice is still provisional: CBN_SELENDOK or CBN_SELENDCANCEL then
    // comes from CloseUp.
    if (!s->dropped) Notify(h, CBN_SELENDOK);
}

// Keys that open or close the list are dealt with first; the others compute a target row, kept
// within 0 to n - 1, for KeyChoose. Without a selection, Up and Down both go to row 0.
void Key(HWND h, ComboState* s, WPARAM key, bool alt)
{
    if (key == VK_F4 || (alt && (key == VK_DOWN || key == VK_UP))) {
        if (s->dropped) CloseUp(h, s, true);
        else Drop(h, s);
        return;
    }
    if (s->dropped && key == VK_RETURN) {
        CloseUp(h, s, true);
        return;
    }
    if (s->dropped && key == VK_ESCAPE) {
        CloseUp(h, s, false);
        return;
    }
    const int n = static_cast<int>(SendMessageW(s->list, LB_GETCOUNT, 0, 0));
    if (n == 0) return;
    int sel = Sel(s);
    switch (key) {
    case VK_UP: sel = sel < 0 ? 0 : std::max(0, sel - 1); break;
    case VK_DOWN: sel = sel < 0 ? 0 : std::min(n - 1, sel + 1); break;
    case VK_HOME: sel = 0; break;
    case VK_END: sel = n - 1; break;
    // A page moves one row less than minVisible, so one row of the old page stays in view: with
    // 30, Page Up from row 40 goes to row 11. For Page Down a missing selection counts as row 0.
    case VK_PRIOR: sel = std::max(0, sel - s->minVisible + 1); break;
    case VK_NEXT: sel = std::min(n - 1, std::max(0, sel) + s->minVisible - 1); break;
    default: return;
    }
    KeyChoose(h, s, sel);
}

// Measures the rows, shrinks the window to its field, then creates the list and, where the kind
// has one, the edit. The order matters: the edit is placed with ButtonRect, which reads the client
// area after the shrinking.
void Create(HWND h, ComboState* s, const CREATESTRUCTW* cs)
{
    const DWORD style = Style(h);
    const bool ownerDrawn = style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE);
    int itemHeight = LineHeight(h), fieldItem = itemHeight;
    if (ownerDrawn) {
        // The parent sizes the selection field (item -1) and the rows (item 0).
        for (UINT item : {static_cast<UINT>(-1), 0u}) {
            MEASUREITEMSTRUCT mis{};
            mis.CtlType = ODT_COMBOBOX;
            mis.CtlID = static_cast<UINT>(GetWindowLongPtrW(h, GWLP_ID));
            mis.itemID = item;
            // The line height is offered as the default, so a parent that leaves the structure
            // alone gets rows of that height.
            mis.itemHeight = static_cast<UINT>(itemHeight);
            if (HWND parent = GetParent(h))
                SendMessageW(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
            // Heights outside 1 to 255 are ignored and the default stays. The item -1 is nonzero
            // and so selects fieldItem; item 0 selects itemHeight.
            if (mis.itemHeight > 0 && mis.itemHeight <= 255)
                (item ? fieldItem : itemHeight) = static_cast<int>(mis.itemHeight);
        }
    }
    // The window is the selection field; the height the template gives includes the dropped list's.
    s->fieldHeight = fieldItem + 8;
    // With a template height of 100 and a line height of 16, the field takes 24 and leaves 76 for
    // the list. A template that gives only the field's height still yields a list one row high.
    s->listHeight = std::max(cs->cy - s->fieldHeight, itemHeight + 2);
    SetWindowPos(h, nullptr, 0, 0, cs->cx, s->fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    DWORD listStyle = WS_POPUP | WS_BORDER | WS_VSCROLL | LBS_COMBOBOX | LBS_NOTIFY;
    if (style & CBS_OWNERDRAWFIXED) listStyle |= LBS_OWNERDRAWFIXED;
    if (style & CBS_HASSTRINGS) listStyle |= LBS_HASSTRINGS;
    if (style & CBS_SORT) listStyle |= LBS_SORT;
    // The list is a popup owned by the box, not a child, so it can reach beyond the dialog's
    // edges. The box's handle is also passed as the creation parameter.
    s->list = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"ComboLBox", u"", listStyle, 0, 0, cs->cx,
                              s->listHeight, h, nullptr, cs->hInstance, h);
    if (s->list) SendMessageW(s->list, LB_SETITEMHEIGHT, 0, MAKELPARAM(itemHeight, 0));
    if (Kind(h) == CBS_DROPDOWN || Kind(h) == CBS_SIMPLE) {
        const RECT button = ButtonRect(h);
        DWORD editStyle = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
        if (style & CBS_UPPERCASE) editStyle |= ES_UPPERCASE;
        if (style & CBS_LOWERCASE) editStyle |= ES_LOWERCASE;
        // The edit sits two pixels inside the field and ends one pixel before the button; the
        // width is held at 1 or more for very narrow boxes.
        s->edit = CreateWindowExW(0, u"Edit", cs->lpszName ? cs->lpszName : u"", editStyle, 2, 2,
                                  std::max<int>(1, button.left - 3), s->fieldHeight - 4, h,
                                  reinterpret_cast<HMENU>(static_cast<uintptr_t>(kEditId)), cs->hInstance, nullptr);
    }
}

// The plain look of the field: a framed field on the window colour (the face's when disabled) with its button
// and arrow at the right; without an edit, the selected row's text, in the highlight colours while focused.
void DrawField(HWND h, const ComboState* s, HDC dc)
{
    HBRUSH back = ControlColors(h, dc, WM_CTLCOLOREDIT);
    RECT c;
    GetClientRect(h, &c);
    if (s->fieldHeight > 0 && Kind(h) == CBS_SIMPLE) c.bottom = std::min<LONG>(c.bottom, s->fieldHeight);
    const bool enabled = IsWindowEnabled(h) != FALSE;
    FillRect(dc, &c, enabled ? back : GetSysColorBrush(COLOR_3DFACE));
    FrameRect(dc, &c, GetSysColorBrush(COLOR_3DSHADOW));
    if (Kind(h) != CBS_SIMPLE) {
        RECT button = ButtonRect(h);
        FlatBox(dc, button, s->dropped ? COLOR_3DSHADOW : COLOR_3DFACE, COLOR_3DSHADOW);
        Arrow(dc, button, false, enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
        c.right = button.left;
    }
    // The edit paints its own text, so the field is done once the frame and the button are drawn.
    if (s->edit) return;
    RECT text{c.left + 2, c.top + 2, c.right - 1, c.bottom - 2};
    // While the list is open the highlight belongs to its rows, so the field is drawn plain even
    // with the focus.
    if (s->focused && !s->dropped) {
        FillRect(dc, &text, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    const int sel = Sel(s);
    if (sel >= 0)
        ControlText(h, dc, RowText(h, s, sel), {text.left + 1, text.top, text.right, text.bottom},
                    DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (s->focused && !s->dropped) DrawFocusRect(dc, &text);
}

// Window procedure of the box. It turns most CB_ messages into their LB_ counterparts for the list
// and calls ShowSelection where the selected row may have changed.
LRESULT CALLBACK ComboProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ComboState* s = StateOf<ComboState>(h);
    // Messages can arrive before WM_NCCREATE and after the state has been dropped; those get the
    // default treatment.
    if (!s && msg != WM_NCCREATE) return DefWindowProcW(h, msg, wParam, lParam);
    switch (msg) {
    case WM_NCCREATE: MakeState<ComboState>(h); return DefWindowProcW(h, msg, wParam, lParam);
    // Returning -1 makes the creation of the window fail, since a box without its list cannot
    // work.
    case WM_CREATE: Create(h, s, reinterpret_cast<const CREATESTRUCTW*>(lParam)); return s->list ? 0 : -1;
    case WM_DESTROY:
        if (s->list && IsWindow(s->list)) DestroyWindow(s->list);
        // With the handle cleared, a later Drop returns at once.
        s->list = nullptr;
        return 0;
    case WM_NCDESTROY: DropState<ComboState>(h); return DefWindowProcW(h, msg, wParam, lParam);
    // With wParam TRUE, lParam points to NCCALCSIZE_PARAMS, which begins with the proposed window
    // rectangle, so reading it as a RECT is right in both forms of the message.
    case WM_NCCALCSIZE:
        // The box's WS_VSCROLL and WS_HSCROLL are its list's: it keeps no room for scroll bars of its own.
        if (lParam)
            TakeFrame(Style(h), static_cast<DWORD>(GetWindowLongW(h, GWL_EXSTYLE)), reinterpret_cast<RECT*>(lParam));
        return 0;
    case WM_SETFONT:
        // The default procedure has to take the font first: LineHeight below asks the box for it
        // with WM_GETFONT. Owner-drawn rows keep the height the parent gave them.
        DefWindowProcW(h, msg, wParam, lParam);
        if (s->edit) SendMessageW(s->edit, WM_SETFONT, wParam, lParam);
        if (s->list) {
            SendMessageW(s->list, WM_SETFONT, wParam, lParam);
            if (!(Style(h) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)))
                SendMessageW(s->list, LB_SETITEMHEIGHT, 0, MAKELPARAM(LineHeight(h), 0));
        }
        return 0;
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
        // lParam is null when the dialog asks in general and not about a particular message.
        // Claiming Enter and Esc while the list is open keeps them from pressing the dialog's
        // default or Cancel button.
        const auto* m = reinterpret_cast<const MSG*>(lParam);
        // An open list takes Enter and Esc itself.
        if (s->dropped && m && m->message == WM_KEYDOWN && (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE))
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_SETFOCUS:
        // The edit takes over the focus; CBN_SETFOCUS is then sent from its EN_SETFOCUS.
        if (s->edit) {
            SetFocus(s->edit);
            return 0;
        }
        if (!s->focused) {
            s->focused = true;
            Notify(h, CBN_SETFOCUS);
        }
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    case WM_KILLFOCUS: {
        const HWND to = reinterpret_cast<HWND>(wParam);
        // Focus that stays within the box, its edit or its list is no loss for the owner.
        if (to && (to == s->edit || to == h || to == s->list)) return 0;
        // Leaving with the list open counts as a cancel, and its notifications precede
        // CBN_KILLFOCUS.
        if (s->dropped) CloseUp(h, s, false);
        if (s->focused) {
            s->focused = false;
            Notify(h, CBN_KILLFOCUS);
        }
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        SetFocus(s->edit ? s->edit : h);
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const RECT button = ButtonRect(h);
        // A drop-down list opens from anywhere on the field, a box with an edit from its button
        // alone. A click while open closes it as cancelled.
        if (Kind(h) == CBS_DROPDOWNLIST || PtInRect(&button, p)) {
            if (s->dropped) CloseUp(h, s, false);
            else Drop(h, s);
        }
        return 0;
    }
    case WM_KEYDOWN: Key(h, s, wParam, false); return 0;
    case WM_SYSKEYDOWN:
        // Other Alt combinations go on to the default procedure, which turns them into system
        // commands such as Alt+F4.
        if (wParam == VK_DOWN || wParam == VK_UP) {
            Key(h, s, wParam, true);
            return 0;
        }
        return DefWindowProcW(h, msg, wParam, lParam);
    case WM_CHAR:
        if (!s->edit && wParam >= 0x20) {
            const WCHAR text[2] = {static_cast<WCHAR>(wParam), 0};
            const LRESULT row =
                SendMessageW(s->list, LB_FINDSTRING, static_cast<WPARAM>(Sel(s)), reinterpret_cast<LPARAM>(text));
            if (row >= 0) KeyChoose(h, s, static_cast<int>(row));
        }
        return 0;
    case WM_COMMAND:
        if (s->edit && reinterpret_cast<HWND>(lParam) == s->edit) {
            switch (HIWORD(wParam)) {
            case EN_UPDATE:
                if (!s->settingText) Notify(h, CBN_EDITUPDATE);
                break;
            case EN_CHANGE:
                if (!s->settingText) Notify(h, CBN_EDITCHANGE);
                break;
            case EN_SETFOCUS:
                if (!s->focused) {
                    s->focused = true;
                    Notify(h, CBN_SETFOCUS);
                }
                break;
            case EN_KILLFOCUS: {
                // The edit's notification does not say where the focus went, so it is asked for
                // here; the rest mirrors WM_KILLFOCUS.
                HWND to = GetFocus();
                if (to == h || to == s->edit) break;
                if (s->dropped) CloseUp(h, s, false);
                if (s->focused) {
                    s->focused = false;
                    Notify(h, CBN_KILLFOCUS);
                }
                break;
            }
            default: break;
            }
        }
        return 0;
    case kComboListSelected:
        ShowSelection(h, s);
        Notify(h, CBN_SELCHANGE);
        return 0;
    // A row number of 0 or more closes the list as a choice, a negative one as a cancel.
    case kComboListChosen: CloseUp(h, s, static_cast<int>(wParam) >= 0); return 0;
    case WM_SETTEXT:
        if (s->edit) {
            SetWindowTextW(s->edit, reinterpret_cast<LPCWSTR>(lParam));
            return DefWindowProcW(h, msg, wParam, lParam);
        } else {
            // Without an edit the text can only be that of an existing row: setting it selects the
            // row that matches as a whole, and the call fails when there is none.
            const LRESULT row = SendMessageW(s->list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), lParam);
            if (row < 0) return CB_ERR;
            SendMessageW(s->list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
            ShowSelection(h, s);
            return TRUE;
        }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
        // The edit holds what the user has typed, while the box's own text is only what was last
        // set through the box or its list.
        if (s->edit) return SendMessageW(s->edit, msg, wParam, lParam);
        return DefWindowProcW(h, msg, wParam, lParam);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        HWND parent = GetParent(h);
        if (parent && (Style(h) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) && !s->edit) {
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_COMBOBOX;
            dis.CtlID = static_cast<UINT>(GetWindowLongPtrW(h, GWLP_ID));
            // Without a selection this is -1 and itemData stays 0, so the parent is asked to draw
            // an empty field.
            dis.itemID = static_cast<UINT>(Sel(s));
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = ODS_COMBOBOXEDIT | (s->focused ? ODS_FOCUS | ODS_SELECTED : 0) |
                            (IsWindowEnabled(h) ? 0 : ODS_DISABLED);
            dis.hwndItem = h;
            dis.hDC = dc;
            GetClientRect(h, &dis.rcItem);
            dis.rcItem.right = ButtonRect(h).left;
            if (Sel(s) >= 0)
                dis.itemData =
                    static_cast<ULONG_PTR>(SendMessageW(s->list, LB_GETITEMDATA, static_cast<WPARAM>(Sel(s)), 0));
            SendMessageW(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        } else {
            DrawField(h, s, dc);
        }
        EndPaint(h, &ps);
        return 0;
    }
    case CB_ADDSTRING: return SendMessageW(s->list, LB_ADDSTRING, 0, lParam);
    case CB_INSERTSTRING: return SendMessageW(s->list, LB_INSERTSTRING, wParam, lParam);
    case CB_DELETESTRING: {
        const int before = Sel(s);
        const LRESULT r = SendMessageW(s->list, LB_DELETESTRING, wParam, lParam);
        // The field is refreshed only when the deletion took the selection away; deleting another
        // row leaves the shown text valid.
        if (before >= 0 && Sel(s) < 0) ShowSelection(h, s);
        return r;
    }
    case CB_RESETCONTENT:
        SendMessageW(s->list, LB_RESETCONTENT, 0, 0);
        ShowSelection(h, s);
        return 0;
    case CB_GETCOUNT: return SendMessageW(s->list, LB_GETCOUNT, 0, 0);
    case CB_GETCURSEL: return Sel(s);
    case CB_SETCURSEL: {
        const LRESULT r = SendMessageW(s->list, LB_SETCURSEL, wParam, 0);
        // Unlike KeyChoose, a selection made by the program sends no CBN_SELCHANGE.
        ShowSelection(h, s);
        return r;
    }
    case CB_GETLBTEXT: return SendMessageW(s->list, LB_GETTEXT, wParam, lParam);
    case CB_GETLBTEXTLEN: return SendMessageW(s->list, LB_GETTEXTLEN, wParam, lParam);
    case CB_FINDSTRING: return SendMessageW(s->list, LB_FINDSTRING, wParam, lParam);
    case CB_FINDSTRINGEXACT: return SendMessageW(s->list, LB_FINDSTRINGEXACT, wParam, lParam);
    case CB_SELECTSTRING: {
        const LRESULT r = SendMessageW(s->list, LB_SELECTSTRING, wParam, lParam);
        if (r >= 0) ShowSelection(h, s);
        return r;
    }
    case CB_GETITEMDATA: return SendMessageW(s->list, LB_GETITEMDATA, wParam, 0);
    case CB_SETITEMDATA: return SendMessageW(s->list, LB_SETITEMDATA, wParam, lParam);
    case CB_SETITEMHEIGHT:
        // Item -1 is the selection field, and changing it resizes the box itself: a height of 20
        // makes the window 28 high. CB_GETITEMHEIGHT subtracts the same 8, and the two must agree.
        if (static_cast<int>(wParam) == -1) {
            if (LOWORD(lParam) == 0 || LOWORD(lParam) > 255) return CB_ERR;
            s->fieldHeight = LOWORD(lParam) + 8;
            RECT r;
            GetWindowRect(h, &r);
            SetWindowPos(h, nullptr, 0, 0, r.right - r.left, s->fieldHeight,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        return SendMessageW(s->list, LB_SETITEMHEIGHT, 0, lParam);
    case CB_GETITEMHEIGHT:
        return static_cast<int>(wParam) == -1 ? s->fieldHeight - 8 : SendMessageW(s->list, LB_GETITEMHEIGHT, 0, 0);
    case CB_SHOWDROPDOWN:
        if (wParam) Drop(h, s);
        else CloseUp(h, s, false);
        return TRUE;
    case CB_GETDROPPEDSTATE: return s->dropped;
    case CB_GETDROPPEDCONTROLRECT: {
        if (!lParam) return CB_ERR;
        RECT r;
        GetWindowRect(h, &r);
        // The closed box plus the largest list height, whether or not the list is open or would be
        // shorter.
        r.bottom += s->listHeight;
        *reinterpret_cast<RECT*>(lParam) = r;
        return TRUE;
    }
    case CB_SETDROPPEDWIDTH: s->droppedWidth = std::max(0, static_cast<int>(wParam)); return s->droppedWidth;
    case CB_GETDROPPEDWIDTH: {
        RECT r;
        GetWindowRect(h, &r);
        return std::max<LRESULT>(s->droppedWidth, r.right - r.left);
    }
    case CB_SETMINVISIBLE:
        if (static_cast<int>(wParam) <= 0) return FALSE;
        s->minVisible = static_cast<int>(wParam);
        return TRUE;
    case CB_GETMINVISIBLE: return s->minVisible;
    case CB_LIMITTEXT:
        if (s->edit) SendMessageW(s->edit, EM_LIMITTEXT, wParam, 0);
        return TRUE;
    case CB_GETEDITSEL:
        if (!s->edit) return CB_ERR;
        return SendMessageW(s->edit, EM_GETSEL, wParam, lParam);
    case CB_SETEDITSEL:
        if (!s->edit) return CB_ERR;
        // The casts through SHORT keep the sign, so a half of 0xFFFF reaches the edit as -1, which
        // EM_SETSEL treats specially, and not as position 65535.
        SendMessageW(s->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<SHORT>(LOWORD(lParam))),
                     static_cast<LPARAM>(static_cast<SHORT>(HIWORD(lParam))));
        return TRUE;
    case CB_GETCOMBOBOXINFO: {
        auto* info = reinterpret_cast<COMBOBOXINFO*>(lParam);
        // A caller must fill in cbSize; any other size means a structure of a different layout and
        // nothing is written.
        if (!info || info->cbSize != sizeof(COMBOBOXINFO)) return FALSE;
        GetClientRect(h, &info->rcItem);
        info->rcButton = ButtonRect(h);
        info->rcItem.right = info->rcButton.left;
        InflateRect(&info->rcItem, -2, -2);
        info->stateButton = 0;
        info->hwndCombo = h;
        // A box without an edit names itself as the item window.
        info->hwndItem = s->edit ? s->edit : h;
        info->hwndList = s->list;
        return TRUE;
    }
    default: return DefWindowProcW(h, msg, wParam, lParam);
    }
}

}  // namespace

WNDPROC ComboBoxProcedure() { return ComboProc; }

}  // namespace qvp::window

// Checks the structure before sending the message, so that a wrong size also sets the last error,
// which the message alone does not.
BOOL GetComboBoxInfo(HWND hwndCombo, PCOMBOBOXINFO pcbi)
{
    if (!pcbi || pcbi->cbSize != sizeof(COMBOBOXINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return SendMessageW(hwndCombo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(pcbi)) ? TRUE : FALSE;
}
