// The "Static" class: text in its alignments, icons (SS_ICON), bitmaps (SS_BITMAP), owner-drawn statics and
// SS_NOTIFY's clicks, as Windows' static procedure behaves.
#include "win/gdidraw.h"
#include "win/metrics.h"
#include "win/resource.h"
#include "window/Controls.h"

namespace qvp::window {

namespace {

struct StaticState {
    HANDLE image = nullptr;
};

DWORD Type(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)) & SS_TYPEMASK; }

// The image a template names for an icon or bitmap static: its title is a resource ordinal (0xFFFF and the id)
// or a name of the module's.
HANDLE LoadNamedImage(const CREATESTRUCTW* cs, DWORD type)
{
    if (!cs || !cs->lpszName) return nullptr;
    LPCWSTR name = cs->lpszName;
    if (name[0] == 0xFFFF) name = MAKEINTRESOURCEW(name[1]);
    else if (!name[0]) return nullptr;
    if (type == SS_ICON) return LoadImageW(cs->hInstance, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED);
    return LoadImageW(cs->hInstance, name, IMAGE_BITMAP, 0, 0, LR_SHARED);
}

// The plain look: the parent's background, then the text in its alignment (broken into lines unless simple or
// SS_LEFTNOWORDWRAP), the icon or bitmap at the top left (centred with SS_CENTERIMAGE), or the frame kinds.
void Draw(HWND h, const StaticState* s, HDC dc)
{
    const DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
    const DWORD type = Type(h);
    RECT c;
    GetClientRect(h, &c);
    HBRUSH back = ControlColors(h, dc, WM_CTLCOLORSTATIC);
    switch (type) {
    case 0x04:  // black, gray and white rectangles and frames
    case 0x05:
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x09: {
        static const int colours[] = {COLOR_3DDKSHADOW, COLOR_3DSHADOW, COLOR_WINDOW};
        HBRUSH brush = GetSysColorBrush(colours[(type - 4) % 3]);
        if (type <= 0x06) FillRect(dc, &c, brush);
        else FrameRect(dc, &c, brush);
        return;
    }
    case 0x10:  // an etched line or frame
    case 0x11:
    case 0x12: {
        RECT r = c;
        if (type == 0x10) r.bottom = r.top + 2;
        if (type == 0x11) r.right = r.left + 2;
        DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
        return;
    }
    default: break;
    }
    FillRect(dc, &c, back);
    if (type == SS_ICON || type == SS_BITMAP) {
        if (!s->image) return;
        int x = 0, y = 0, cx = 0, cy = 0;
        if (type == SS_ICON) {
            cx = GetSystemMetrics(SM_CXICON);
            cy = GetSystemMetrics(SM_CYICON);
        }
        if (style & SS_CENTERIMAGE) {
            x = (c.right - (cx ? cx : 32)) / 2;
            y = (c.bottom - (cy ? cy : 32)) / 2;
        }
        DrawIconEx(dc, x, y, reinterpret_cast<HICON>(s->image), cx, cy, 0, nullptr, DI_NORMAL);
        return;
    }
    std::u16string text(static_cast<size_t>(GetWindowTextLengthW(h)) + 1, u'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(h, text.data(), static_cast<int>(text.size()))));
    UINT format = (style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
    if (type == SS_CENTER) format |= DT_CENTER | DT_WORDBREAK;
    else if (type == SS_RIGHT) format |= DT_RIGHT | DT_WORDBREAK;
    else if (type == SS_LEFT) format |= DT_WORDBREAK;
    else format |= DT_SINGLELINE;
    if ((style & SS_CENTERIMAGE) && (format & DT_SINGLELINE)) format |= DT_VCENTER;
    ControlText(h, dc, text, c, format);
}

void Paint(HWND h)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    HWND parent = GetParent(h);
    if (parent && Type(h) == SS_OWNERDRAW) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_STATIC;
        dis.CtlID = static_cast<UINT>(GetWindowLongPtrW(h, GWLP_ID));
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = IsWindowEnabled(h) ? 0 : ODS_DISABLED;
        dis.hwndItem = h;
        dis.hDC = dc;
        GetClientRect(h, &dis.rcItem);
        SendMessageW(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    } else if (const auto* s = StateOf<StaticState>(h)) {
        Draw(h, s, dc);
    }
    EndPaint(h, &ps);
}

HANDLE SetImage(HWND h, StaticState* s, HANDLE image)
{
    HANDLE old = s->image;
    s->image = image;
    InvalidateRect(h, nullptr, TRUE);
    return old;
}

LRESULT CALLBACK StaticProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    StaticState* s = StateOf<StaticState>(h);
    if (!s && msg != WM_NCCREATE) return DefWindowProcW(h, msg, wParam, lParam);
    const DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
    switch (msg) {
    case WM_NCCREATE: {
        StaticState* made = MakeState<StaticState>(h);
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        if (Type(h) == SS_ICON || Type(h) == SS_BITMAP) {
            made->image = LoadNamedImage(cs, Type(h));
            // An icon or bitmap static has no text of its own.
            return DefWindowProcW(h, msg, wParam, 0) ? TRUE : FALSE;
        }
        return DefWindowProcW(h, msg, wParam, lParam);
    }
    case WM_NCDESTROY: DropState<StaticState>(h); return DefWindowProcW(h, msg, wParam, lParam);
    case WM_NCHITTEST: return (style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_LBUTTONDOWN:
        if (style & SS_NOTIFY) Notify(h, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (style & SS_NOTIFY) Notify(h, STN_DBLCLK);
        return 0;
    case WM_ENABLE:
        if (style & SS_NOTIFY) Notify(h, wParam ? STN_ENABLE : STN_DISABLE);
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcW(h, msg, wParam, lParam);
        InvalidateRect(h, nullptr, TRUE);
        return r;
    }
    case WM_PAINT: Paint(h); return 0;
    case STM_GETICON: return Type(h) == SS_ICON ? reinterpret_cast<LRESULT>(s->image) : 0;
    case STM_SETICON:
        if (Type(h) != SS_ICON) return 0;
        return reinterpret_cast<LRESULT>(SetImage(h, s, reinterpret_cast<HANDLE>(wParam)));
    case STM_GETIMAGE:
        return (wParam == IMAGE_ICON && Type(h) == SS_ICON) || (wParam == IMAGE_BITMAP && Type(h) == SS_BITMAP)
                   ? reinterpret_cast<LRESULT>(s->image)
                   : 0;
    case STM_SETIMAGE:
        // The image must be of the static's kind; another answers 0 and changes nothing.
        if (!((wParam == IMAGE_ICON && Type(h) == SS_ICON) || (wParam == IMAGE_BITMAP && Type(h) == SS_BITMAP)))
            return 0;
        return reinterpret_cast<LRESULT>(SetImage(h, s, reinterpret_cast<HANDLE>(lParam)));
    default: return DefWindowProcW(h, msg, wParam, lParam);
    }
}

}  // namespace

WNDPROC StaticProcedure() { return StaticProc; }

}  // namespace qvp::window
