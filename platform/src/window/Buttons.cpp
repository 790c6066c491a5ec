// The "Button" class: push and default push buttons, check boxes (auto and three-state), radio buttons grouped by
// WS_GROUP, group boxes and owner-drawn buttons, as Windows' button procedure behaves.
#include "win/gdidraw.h"
#include "win/metrics.h"
#include "win/text.h"
#include "window/Controls.h"

namespace qvp::window {

namespace {

// Runs a button from messages: ButtonProc turns mouse, keyboard and BM_ messages into changes of a
// per-window ButtonState, and Paint draws from that state. The state exists from WM_NCCREATE to
// WM_NCDESTROY. Input handlers change the pressed look and the check by sending BM_SETSTATE and
// BM_SETCHECK to the button itself, so those two cases are where the fields change and repainting
// is requested. A completed press ends in Clicked, which updates automatic kinds and tells the
// parent. The dialog functions at the end reach buttons through messages alone.
struct ButtonState {
    // Stays within the three BST_ check values, because BM_SETCHECK adjusts others before storing
    // them.
    UINT check = BST_UNCHECKED;
    // Besides the pressed look, this tells WM_LBUTTONUP whether the mouse was still over the
    // button.
    bool pushed = false;
    bool focused = false;
    bool tracking = false;  // the left button went down on it and it holds the capture
    // Belongs to the caller: BM_SETIMAGE hands the earlier handle back, and nothing here frees it.
    HANDLE image = nullptr;
};

// The kind is a number in the low style bits, not a set of flags, so it is compared for equality.
// It is read from the window on each call, so BM_SETSTYLE takes effect with the next message.
DWORD Type(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)) & BS_TYPEMASK; }

// The kinds that hold a check. For the others BM_SETCHECK does nothing and BM_GETCHECK answers
// unchecked.
bool IsCheckType(DWORD type)
{
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
           type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

bool IsRadio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }

// Clears the other automatic radio buttons of the button's group: the siblings from the group's first item (the
// nearest one at or before it with WS_GROUP) to the next WS_GROUP.
void ClearGroup(HWND button)
{
    HWND parent = GetParent(button);
    if (!parent) return;
    HWND first = button;
    // Walks back until a sibling carries WS_GROUP, or to the first sibling when none does.
    while (!(GetWindowLongW(first, GWL_STYLE) & WS_GROUP)) {
        HWND previous = GetWindow(first, GW_HWNDPREV);
        if (!previous) break;
        first = previous;
    }
    // The starting item may carry WS_GROUP itself, so only a later one ends the group. With
    // siblings A (WS_GROUP), B, C and D (WS_GROUP), a click on C starts at A, clears A and B and
    // stops at D.
    for (HWND h = first; h; h = GetWindow(h, GW_HWNDNEXT)) {
        if (h != first && (GetWindowLongW(h, GWL_STYLE) & WS_GROUP)) break;
        if (h == button) continue;
        WCHAR cls[16] = {};
        // The low style bits mean something else in other classes, so the class is checked before
        // the kind. A longer class name is cut to 15 units and still cannot equal "Button".
        GetClassNameW(h, cls, 16);
        if (lstrcmpiW(cls, u"Button") == 0 && Type(h) == BS_AUTORADIOBUTTON)
            SendMessageW(h, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

// What a click does: the automatic kinds change their check first, then the parent hears BN_CLICKED.
void Clicked(HWND h, ButtonState* s)
{
    switch (Type(h)) {
    case BS_AUTOCHECKBOX:
        // An indeterminate check also becomes checked here, as only BST_CHECKED turns into
        // unchecked.
        SendMessageW(h, BM_SETCHECK, s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
        break;
    // Cycles from unchecked to checked to indeterminate and back: 0, 1, 2, 0.
    case BS_AUTO3STATE: SendMessageW(h, BM_SETCHECK, (s->check + 1) % 3, 0); break;
    case BS_AUTORADIOBUTTON:
        SendMessageW(h, BM_SETCHECK, BST_CHECKED, 0);
        ClearGroup(h);
        break;
    default: break;
    }
    // Kinds that are not automatic arrive here with their check unchanged, and the parent has to
    // set it. The state is not used after this call, here or in the callers, because the parent's
    // handler may destroy the button.
    Notify(h, BN_CLICKED);
}

// The window's text for drawing.
std::u16string TextOf(HWND h)
{
    // The extra unit is for the terminator; the text is then shrunk to the count really copied.
    std::u16string text(static_cast<size_t>(GetWindowTextLengthW(h)) + 1, u'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(h, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The plain look: a push button is a face framed by a shadow line (the default one by a black frame of two
// pixels), pressed darker; a check box a white square with a check mark, or a gray filled square when
// indeterminate; a radio button a white circle with a dot; a group box a frame under its text. The focus shows as a dotted rectangle.
void Draw(HWND h, ButtonState* s, HDC dc)
{
    const DWORD type = Type(h);
    const DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
    RECT c;
    GetClientRect(h, &c);
    const std::u16string text = TextOf(h);
    const bool check = IsCheckType(type), group = type == BS_GROUPBOX;
    HBRUSH back = ControlColors(h, dc, group || check ? WM_CTLCOLORSTATIC : WM_CTLCOLORBTN);
    if (group) {
        const int line = LineHeight(h);
        // The frame starts half a line down so that its top edge runs through the middle of the
        // caption: with a line of 16 it starts at 8.
        RECT frame{c.left, c.top + line / 2, c.right, c.bottom};
        FillRect(dc, &c, back);
        FrameRect(dc, &frame, GetSysColorBrush(COLOR_3DSHADOW));
        if (!text.empty()) {
            // Blanks the frame behind the caption, with 2 pixels to spare on each side. For a text
            // 40 wide the gap runs from 8 to 52 and the text starts at 10.
            RECT label{c.left + 8, c.top, c.left + 8 + TextWidth(h, text) + 4, c.top + line};
            FillRect(dc, &label, back);
            label.left += 2;
            ControlText(h, dc, text, label, DT_LEFT | DT_SINGLELINE);
        }
        return;
    }
    if (check) {
        FillRect(dc, &c, back);
        const int side = 13;
        const bool right = (style & BS_LEFTTEXT) != 0;
        // BS_LEFTTEXT puts the box at the right edge. It is centred vertically: in a height of 21
        // the 13-pixel box starts at 4.
        RECT box{right ? c.right - side : c.left, (c.top + c.bottom - side) / 2, 0, 0};
        box.right = box.left + side;
        box.bottom = box.top + side;
        const bool enabled = IsWindowEnabled(h) != FALSE;
        const int face = s->pushed || !enabled ? COLOR_3DFACE : COLOR_WINDOW;
        const int mark = enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT;
        if (IsRadio(type)) {
            // The stock DC pen and brush take their colours from the device context, so nothing
            // has to be created or deleted. The earlier objects are selected back afterwards.
            HGDIOBJ oldPen = SelectObject(dc, GetStockObject(DC_PEN));
            HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(DC_BRUSH));
            SetDCPenColor(dc, GetSysColor(COLOR_3DSHADOW));
            SetDCBrushColor(dc, GetSysColor(face));
            Ellipse(dc, box.left, box.top, box.right, box.bottom);
            if (s->check == BST_CHECKED) {
                SetDCPenColor(dc, GetSysColor(mark));
                SetDCBrushColor(dc, GetSysColor(mark));
                // An inset of 4 on each side leaves a dot 5 pixels wide in the box of 13.
                Ellipse(dc, box.left + 4, box.top + 4, box.right - 4, box.bottom - 4);
            }
            SelectObject(dc, oldPen);
            SelectObject(dc, oldBrush);
        } else {
            CheckBox(dc, box, s->check, face, mark);
        }
        RECT label = c;
        if (right) label.right = box.left - 4;
        else label.left = box.right + 4;
        UINT format = DT_SINGLELINE | DT_VCENTER | ((style & BS_MULTILINE) ? DT_WORDBREAK : 0);
        // DT_VCENTER works only together with DT_SINGLELINE, so a multi-line label drops both and
        // is left with word breaking from the top.
        if (style & BS_MULTILINE) format &= ~UINT(DT_SINGLELINE | DT_VCENTER);
        ControlText(h, dc, text, label, format);
        if (s->focused && !text.empty()) {
            RECT focus = label;
            // DT_CALCRECT only measures: it shrinks the rectangle to the text and draws nothing.
            // The result is then centred like the label and widened by a pixel on each side.
            DrawTextW(dc, text.c_str(), -1, &focus, DT_CALCRECT | DT_SINGLELINE);
            const int height = focus.bottom - focus.top;
            focus.top = (c.top + c.bottom - height) / 2;
            focus.bottom = focus.top + height;
            InflateRect(&focus, 1, 1);
            DrawFocusRect(dc, &focus);
        }
        return;
    }
    // A push button.
    const bool isDefault = type == BS_DEFPUSHBUTTON;
    FlatBox(dc, c, s->pushed ? COLOR_3DSHADOW : COLOR_3DFACE, isDefault ? COLOR_WINDOWFRAME : COLOR_3DSHADOW);
    if (isDefault) {
        RECT inner = c;
        InflateRect(&inner, -1, -1);
        FrameRect(dc, &inner, GetSysColorBrush(COLOR_WINDOWFRAME));
    }
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    RECT label = c;
    // The label moves a pixel down and right while pressed; an image stays where it is.
    if (s->pushed) OffsetRect(&label, 1, 1);
    // An image takes the place of the text. The centring uses just right and bottom, because a
    // client rectangle starts at 0, 0.
    if (s->image) {
        auto image = reinterpret_cast<HICON>(s->image);
        DrawIconEx(dc, (c.right - 16) / 2, (c.bottom - 16) / 2, image, 16, 16, 0, nullptr, DI_NORMAL);
    } else {
        ControlText(h, dc, text, label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    if (s->focused) {
        RECT focus = c;
        InflateRect(&focus, -3, -3);
        DrawFocusRect(dc, &focus);
    }
}

// BeginPaint and EndPaint enclose both ways of drawing, so the update region is validated even
// when the parent draws. An owner-drawn button without a parent falls back to Draw.
void Paint(HWND h, ButtonState* s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    HWND parent = GetParent(h);
    if (Type(h) == BS_OWNERDRAW && parent) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = static_cast<UINT>(GetWindowLongPtrW(h, GWLP_ID));
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = (s->pushed ? ODS_SELECTED : 0) | (s->focused ? ODS_FOCUS : 0) |
                        (IsWindowEnabled(h) ? 0 : ODS_DISABLED);
        dis.hwndItem = h;
        dis.hDC = dc;
        GetClientRect(h, &dis.rcItem);
        // SendMessageW returns after the parent has drawn, so the structure on the stack and the
        // device context stay valid for the whole call.
        SendMessageW(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    } else {
        Draw(h, s, dc);
    }
    EndPaint(h, &ps);
}

LRESULT CALLBACK ButtonProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ButtonState* s = StateOf<ButtonState>(h);
    // Some messages arrive before WM_NCCREATE has made the state or after WM_NCDESTROY has dropped
    // it. The cases below rely on this test and use s without checking it.
    if (!s && msg != WM_NCCREATE) return DefWindowProcW(h, msg, wParam, lParam);
    const DWORD type = Type(h);
    switch (msg) {
    case WM_NCCREATE: MakeState<ButtonState>(h); return DefWindowProcW(h, msg, wParam, lParam);
    case WM_NCDESTROY: DropState<ButtonState>(h); return DefWindowProcW(h, msg, wParam, lParam);
    case WM_NCHITTEST:
        // A group box is a frame: the mouse reaches what lies under it.
        return type == BS_GROUPBOX ? HTTRANSPARENT : DefWindowProcW(h, msg, wParam, lParam);
    // Tells the dialog code how to treat the button: the two push button codes let it move the
    // default frame, and DLGC_STATIC marks a group box as no target for input.
    case WM_GETDLGCODE:
        switch (type) {
        case BS_GROUPBOX: return DLGC_STATIC;
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        default: return DLGC_BUTTON;
        }
    // With CS_DBLCLKS a double click replaces the second button-down message, so it has to press
    // the button as well or every other quick click would be lost.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (type == BS_GROUPBOX) return 0;
        SetFocus(h);
        SetCapture(h);
        s->tracking = true;
        SendMessageW(h, BM_SETSTATE, TRUE, 0);
        if (msg == WM_LBUTTONDBLCLK && (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON ||
                                        type == BS_OWNERDRAW || (GetWindowLongW(h, GWL_STYLE) & BS_NOTIFY)))
            Notify(h, BN_DOUBLECLICKED);
        return 0;
    case WM_MOUSEMOVE:
        if (s->tracking) {
            RECT r;
            GetClientRect(h, &r);
            // The coordinates are signed: with the capture held, the mouse can be left of or above
            // the button and give negative values.
            const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // Dragging off the button raises it and dragging back presses it again. A message is
            // sent only when the side changes, not for each move.
            if ((PtInRect(&r, p) != FALSE) != s->pushed) SendMessageW(h, BM_SETSTATE, PtInRect(&r, p), 0);
        }
        return 0;
    case WM_LBUTTONUP: {
        if (!s->tracking) return 0;
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED; that case would otherwise
        // take the release for a cancelled press.
        s->tracking = false;
        // Read before BM_SETSTATE clears it. The click itself comes last, when the button is up
        // and the capture is free, since the parent may open another window in its handler.
        const bool inside = s->pushed;
        SendMessageW(h, BM_SETSTATE, FALSE, 0);
        if (GetCapture() == h) ReleaseCapture();
        if (inside) Clicked(h, s);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // The capture went elsewhere in the middle of a press: the button comes up and no click
        // follows.
        if (s->tracking) {
            s->tracking = false;
            SendMessageW(h, BM_SETSTATE, FALSE, 0);
        }
        return 0;
    case WM_KEYDOWN:
        // Key repeat does no harm, because BM_SETSTATE ignores a state that is already set.
        if (wParam == VK_SPACE && type != BS_GROUPBOX) SendMessageW(h, BM_SETSTATE, TRUE, 0);
        return 0;
    case WM_KEYUP:
        // The click comes with the release of the key. If the press was cancelled or began in
        // another window, pushed is false and nothing happens.
        if (wParam == VK_SPACE && s->pushed) {
            SendMessageW(h, BM_SETSTATE, FALSE, 0);
            Clicked(h, s);
        }
        return 0;
    case WM_SETFOCUS:
        s->focused = true;
        if (GetWindowLongW(h, GWL_STYLE) & BS_NOTIFY) Notify(h, BN_SETFOCUS);
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    case WM_KILLFOCUS:
        s->focused = false;
        // Cancels a press by the space bar, so that the later key release does not click. A mouse
        // press is left to the capture handling.
        if (s->pushed && !s->tracking) SendMessageW(h, BM_SETSTATE, FALSE, 0);
        if (GetWindowLongW(h, GWL_STYLE) & BS_NOTIFY) Notify(h, BN_KILLFOCUS);
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    case WM_ENABLE:
    case WM_SETTEXT: {
        // The default procedure runs first, so the repaint shows the new text or enabled state.
        LRESULT r = DefWindowProcW(h, msg, wParam, lParam);
        InvalidateRect(h, nullptr, TRUE);
        return r;
    }
    case WM_PAINT: Paint(h, s); return 0;
    case BM_GETCHECK: return IsCheckType(type) ? s->check : BST_UNCHECKED;
    case BM_SETCHECK: {
        if (!IsCheckType(type)) return 0;
        UINT check = static_cast<UINT>(wParam);
        // Two-state kinds turn an indeterminate value into checked, and values above
        // BST_INDETERMINATE become checked for all kinds.
        if (check > BST_INDETERMINATE || (check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE))
            check = check ? BST_CHECKED : BST_UNCHECKED;
        // An unchanged check needs no repaint, but the tab stop of a radio button is still updated
        // below.
        if (check != s->check) {
            s->check = check;
            InvalidateRect(h, nullptr, FALSE);
        }
        // A checked radio button is where Tab enters its group.
        if (IsRadio(type)) {
            LONG style = GetWindowLongW(h, GWL_STYLE);
            SetWindowLongW(h, GWL_STYLE, check ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP));
        }
        return 0;
    }
    case BM_GETSTATE:
        // The check fills the low two bits and the flags lie above them: checked, pressed and
        // focused gives 1 + 4 + 8 = 13.
        return (IsCheckType(type) ? s->check : 0) | (s->pushed ? BST_PUSHED : 0) | (s->focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
        if ((wParam != 0) != s->pushed) {
            s->pushed = wParam != 0;
            InvalidateRect(h, nullptr, FALSE);
        }
        return 0;
    case BM_SETSTYLE: {
        LONG style = GetWindowLongW(h, GWL_STYLE);
        // Only the low 16 bits, the button's own styles, are replaced; the WS_ bits above them
        // stay. The low word of lParam asks for a repaint.
        SetWindowLongW(h, GWL_STYLE, (style & ~0xFFFF) | static_cast<LONG>(wParam & 0xFFFF));
        if (LOWORD(lParam)) InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    case BM_CLICK:
        // As a click of the mouse: the button gets the focus and the parent hears BN_CLICKED.
        if (!IsWindowEnabled(h) || !IsWindowVisible(h) || type == BS_GROUPBOX) return 0;
        // The position 0, 0 is not tested: the button-down case sets pushed itself, so the
        // button-up case that follows finds it set and clicks.
        SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        SendMessageW(h, WM_LBUTTONUP, 0, 0);
        return 0;
    case BM_GETIMAGE: return reinterpret_cast<LRESULT>(s->image);
    case BM_SETIMAGE: {
        HANDLE old = s->image;
        s->image = reinterpret_cast<HANDLE>(lParam);
        InvalidateRect(h, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    default: return DefWindowProcW(h, msg, wParam, lParam);
    }
}

}  // namespace

WNDPROC ButtonProcedure() { return ButtonProc; }

}  // namespace qvp::window

// TRUE means that the control exists, not that it took the check. The parent gets no BN_CLICKED
// from this.
BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck)
{
    HWND button = GetDlgItem(hDlg, nIDButton);
    if (!button) return FALSE;
    SendMessageW(button, BM_SETCHECK, uCheck, 0);
    return TRUE;
}

// A missing control answers 0, the same value as BST_UNCHECKED.
UINT IsDlgButtonChecked(HWND hDlg, int nIDButton)
{
    HWND button = GetDlgItem(hDlg, nIDButton);
    return button ? static_cast<UINT>(SendMessageW(button, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton)
{
    // Tested first, so that an unknown ID leaves the present choice untouched.
    if (!GetDlgItem(hDlg, nIDCheckButton)) return FALSE;
    // IDs without a control are skipped. For 101 to 103 with 102 chosen, 101 and 103 are cleared
    // and 102 is checked; an existing ID outside the range leaves the whole range cleared.
    for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
        if (HWND button = GetDlgItem(hDlg, id))
            SendMessageW(button, BM_SETCHECK, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}
