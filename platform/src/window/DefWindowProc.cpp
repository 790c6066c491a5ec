// DefWindowProcW: Windows' default answers, as win/message.h lists them.
#include <algorithm>
#include <cstring>

#include "win/gdidraw.h"
#include "win/metrics.h"
#include "window/WindowSystem.h"

using namespace qvp::window;

namespace {

LRESULT CopyText(const std::u16string& text, WPARAM size, LPARAM buffer)
{
    auto* out = reinterpret_cast<WCHAR*>(buffer);
    if (!out || size == 0) return 0;
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::copy_n(text.data(), n, out);
    out[n] = 0;
    return static_cast<LRESULT>(n);
}

// The parent a child passes a message on to, or null for a top-level window.
HWND ChildParent(const Window& w) { return (w.style & WS_CHILD) ? w.parent : nullptr; }

}  // namespace

namespace {

// Windows' WM_NCHITTEST answer for a caption's close box.
constexpr LRESULT kHitClose = 20;

bool HasCaption(DWORD style) { return (style & WS_CAPTION) == WS_CAPTION; }

// The caption bar's close box (with WS_SYSMENU): a square of the bar's height at its right end.
RECT CloseBox(const RECT& bar) { return RECT{bar.right - (bar.bottom - bar.top), bar.top, bar.right, bar.bottom}; }

// The caption bar in the window's coordinates: the caption's height under the border (SM_CYCAPTION).
RECT CaptionBar(HWND hWnd)
{
    RECT r;
    GetWindowRect(hWnd, &r);
    OffsetRect(&r, -r.left, -r.top);
    InflateRect(&r, -1, -1);
    r.bottom = std::min<LONG>(r.bottom, r.top + GetSystemMetrics(SM_CYCAPTION));
    return r;
}

// A caption bar of the plain style: the caption colour of an active or inactive window, the window's text in
// the bold caption font at the left, cut with an ellipsis, and a close box drawn as a cross.
void DrawCaptionBar(HDC dc, HWND hWnd, const RECT& bar, bool closeBox)
{
    const bool active = GetActiveWindow() == hWnd;
    FillRect(dc, &bar, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    const COLORREF ink = GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT);
    RECT text = bar;
    text.left += GetSystemMetrics(SM_CXDLGFRAME) * 2;
    if (closeBox) {
        const RECT box = CloseBox(bar);
        text.right = box.left;
        // The cross: two diagonals across the middle third of the box.
        const int third = (box.bottom - box.top) / 3;
        HPEN pen = CreatePen(PS_SOLID, 1, ink);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        MoveToEx(dc, box.left + third, box.top + third, nullptr);
        LineTo(dc, box.right - third, box.bottom - third);
        MoveToEx(dc, box.left + third, box.bottom - third - 1, nullptr);
        LineTo(dc, box.right - third, box.top + third - 1);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    }
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ink);
    std::u16string title;
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        if (auto w = Live(hWnd)) title = w->text;
    }
    DrawTextW(dc, title.c_str(), static_cast<int>(title.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

// The frame of the platform's plain style: a one-pixel border for WS_BORDER and the dialog frames, the caption
// bar under it for WS_CAPTION, then a sunken edge of two pixels for WS_EX_CLIENTEDGE and of one for
// WS_EX_STATICEDGE, as the frame's widths give them, and inside it the scroll bars that show.
void DrawFrame(HWND hWnd)
{
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hWnd, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(hWnd, GWL_EXSTYLE));
    const bool border = (style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) || (exStyle & WS_EX_DLGMODALFRAME);
    if (!border && !(exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)) && !(style & (WS_VSCROLL | WS_HSCROLL))) return;
    HDC dc = GetWindowDC(hWnd);
    if (!dc) return;
    RECT r;
    GetWindowRect(hWnd, &r);
    OffsetRect(&r, -r.left, -r.top);
    if (border) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        InflateRect(&r, -1, -1);
    }
    if (HasCaption(style)) {
        const RECT bar = CaptionBar(hWnd);
        DrawCaptionBar(dc, hWnd, bar, (style & WS_SYSMENU) != 0);
        r.top = bar.bottom;
    }
    if (exStyle & WS_EX_CLIENTEDGE) DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    if (exStyle & WS_EX_STATICEDGE) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    DrawScrollBars(hWnd, dc);
    ReleaseDC(hWnd, dc);
}

}  // namespace

namespace qvp::window {

void TakeFrame(DWORD style, DWORD exStyle, RECT* client)
{
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    client->left -= frame.left;
    client->top -= frame.top;
    client->right -= frame.right;
    client->bottom -= frame.bottom;
}

}  // namespace qvp::window

LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    auto w = Live(hWnd);
    if (!w) return 0;
    switch (Msg) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        if (cs && cs->lpszName) {
            std::lock_guard<std::recursive_mutex> guard(Sys().lock);
            if (cs->lpszName[0] == 0xFFFF) w->text.assign(cs->lpszName, 2);
            else w->text = cs->lpszName;
        }
        return TRUE;
    }
    case WM_NCCALCSIZE: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (r) {
            TakeFrame(w->style, w->exStyle, r);
            TakeScrollBarRoom(w->style, w->exStyle, r);
        }
        return 0;
    }
    case WM_SETTEXT: {
        auto* text = reinterpret_cast<const WCHAR*>(lParam);
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        w->text = text ? text : u"";
        // A caption shows the text: its frame is drawn again.
        if (HasCaption(w->style)) w->ncPaint = true;
        return TRUE;
    }
    case WM_GETTEXT: {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        return CopyText(w->text, wParam, lParam);
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        return static_cast<LRESULT>(w->text.size());
    }
    case WM_SETFONT: {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        w->font = reinterpret_cast<HFONT>(wParam);
        return 0;
    }
    case WM_GETFONT: {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        return reinterpret_cast<LRESULT>(w->font);
    }
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    case WM_NCHITTEST: {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT win;
        GetWindowRect(hWnd, &win);
        if (!PtInRect(&win, pt)) return HTNOWHERE;
        POINT client = pt;
        ScreenToClient(hWnd, &client);
        RECT c;
        GetClientRect(hWnd, &c);
        if (PtInRect(&c, client)) return HTCLIENT;
        if (const LRESULT bar = ScrollBarHitTest(hWnd, pt); bar != HTNOWHERE) return bar;
        if (HasCaption(w->style)) {
            const RECT bar = CaptionBar(hWnd);
            const POINT in{pt.x - win.left, pt.y - win.top};
            if (PtInRect(&bar, in)) {
                const RECT box = CloseBox(bar);
                return (w->style & WS_SYSMENU) && PtInRect(&box, in) ? kHitClose : HTCAPTION;
            }
        }
        return HTBORDER;
    }
    case WM_WINDOWPOSCHANGED: {
        auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!wp) return 0;
        if (!(wp->flags & SWP_NOSIZE)) {
            RECT c;
            GetClientRect(hWnd, &c);
            SendMessageW(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
        }
        if (!(wp->flags & SWP_NOMOVE)) {
            POINT o;
            {
                std::lock_guard<std::recursive_mutex> guard(Sys().lock);
                o = POINT{w->client.left, w->client.top};
            }
            SendMessageW(hWnd, WM_MOVE, 0, MAKELPARAM(o.x, o.y));
        }
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hWnd, &ps);
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        // The class's background brush (a brush, or a system colour index + 1) over the client area.
        HBRUSH brush = nullptr;
        {
            std::lock_guard<std::recursive_mutex> guard(Sys().lock);
            if (w->cls) brush = w->cls->background;
        }
        if (!brush || !wParam) return 0;
        RECT c;
        GetClientRect(hWnd, &c);
        FillRect(reinterpret_cast<HDC>(wParam), &c, brush);
        return 1;
    }
    case WM_NCPAINT: DrawFrame(hWnd); return 0;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        if (wParam == HTVSCROLL || wParam == HTHSCROLL)
            PressScrollBar(hWnd, wParam, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_CANCELMODE: CancelScrollTracking(hWnd); return 0;
    case WM_CAPTURECHANGED:
        // The mouse taken away from a window ends the tracking of its scroll bar.
        if (reinterpret_cast<HWND>(lParam) != hWnd) CancelScrollTracking(hWnd);
        return 0;
    case WM_SETCURSOR: {
        // The parent may set the cursor for its child first; then the class cursor in the client area.
        HWND parent = ChildParent(*w);
        if (parent && SendMessageW(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
        return FALSE;
    }
    case WM_MOUSEACTIVATE: {
        HWND parent = ChildParent(*w);
        if (parent) {
            LRESULT r = SendMessageW(parent, WM_MOUSEACTIVATE, wParam, lParam);
            if (r) return r;
        }
        return MA_ACTIVATE;
    }
    case WM_RBUTTONUP: {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(hWnd, &pt);
        SendMessageW(hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), MAKELPARAM(pt.x, pt.y));
        return 0;
    }
    case WM_CONTEXTMENU:
    case WM_HELP: {
        HWND parent = ChildParent(*w);
        if (parent) SendMessageW(parent, Msg, Msg == WM_CONTEXTMENU ? wParam : 0, lParam);
        return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (IsHelpKey(Msg, wParam)) {
            // F1 asks for help on the focus window, through its parents; once for a dispatched key.
            if (HelpKeyState() != 2) {
                if (HelpKeyState() == 1) HelpKeyState() = 2;
                SendHelpForKey(hWnd);
            }
        } else if (wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0) {
            SendMessageW(hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), -1);
        } else if (wParam == VK_APPS) {
            SendMessageW(hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), -1);
        }
        return 0;
    case WM_SYSCHAR:
        // No menu bar here: an Alt key nobody took is answered with a beep, as Windows does without a mnemonic.
        MessageBeep(0);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && !(w->style & WS_MINIMIZE)) SetFocus(hWnd);
        return 0;
    case WM_NCACTIVATE: {
        // A caption changes its colours with the activation: its frame is drawn again.
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        if (HasCaption(w->style)) w->ncPaint = true;
        return TRUE;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
        // Windows' defaults: fields and lists on the window colour, everything else on the face colour.
        const bool field = Msg == WM_CTLCOLOREDIT || Msg == WM_CTLCOLORLISTBOX;
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(field ? COLOR_WINDOW : COLOR_3DFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(field ? COLOR_WINDOW : COLOR_3DFACE));
    }
    case WM_GETMINMAXINFO:
    case WM_SHOWWINDOW:
    case WM_WINDOWPOSCHANGING:
    default: return 0;
    }
}
