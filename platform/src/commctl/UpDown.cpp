// The up-down control ("msctls_updown32"): a range and a position stepped by its arrows (the mouse, or the arrow
// keys of its buddy with UDS_ARROWKEYS), the buddy's text kept as the number with UDS_SETBUDDYINT, and
// UDN_DELTAPOS before each step, which the parent may refuse, then WM_VSCROLL or WM_HSCROLL with
// SB_THUMBPOSITION, as Windows' up-down control behaves. It does not repeat while a button is held.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "commctl/CommonControls.h"
#include "win/gdidraw.h"
#include "win/metrics.h"
#include "window/Controls.h"

namespace qvp::commctl {

namespace {

struct UpDownState {
    int lower = 100;  // Windows' default range runs from 100 down to 0
    int upper = 0;
    int pos = 0;
    int base = 10;
    HWND buddy = nullptr;
    int pressed = 0;  // +1 or -1 while a button is held
    std::vector<UDACCEL> accel{{0, 1}, {2, 5}, {5, 20}};
};

using window::StateOf;

bool Horizontal(HWND h) { return (StyleOf(h) & UDS_HORZ) != 0; }

std::u16string FormatPos(HWND h, const UpDownState* s)
{
    if (s->base == 16) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "0x%X", static_cast<unsigned>(s->pos));
        return std::u16string(buffer, buffer + std::char_traits<char>::length(buffer));
    }
    std::string digits = std::to_string(s->pos < 0 ? -static_cast<int64_t>(s->pos) : s->pos);
    std::u16string out;
    const bool separators = !(StyleOf(h) & UDS_NOTHOUSANDS);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (separators && i > 0 && (digits.size() - i) % 3 == 0) out.push_back(u',');
        out.push_back(static_cast<char16_t>(digits[i]));
    }
    return s->pos < 0 ? u"-" + out : out;
}

// The buddy's text as a number (thousands separators skipped); false when it is not one.
bool ReadBuddy(const UpDownState* s, int* value)
{
    WCHAR text[64] = {};
    const int n = GetWindowTextW(s->buddy, text, 64);
    int64_t v = 0;
    bool negative = false, digits = false;
    int i = 0;
    while (i < n && text[i] == u' ') ++i;
    if (s->base == 16 && i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) i += 2;
    else if (i < n && text[i] == u'-') {
        negative = true;
        ++i;
    }
    for (; i < n; ++i) {
        const char16_t c = text[i];
        int d = -1;
        if (c >= u'0' && c <= u'9') d = c - u'0';
        else if (s->base == 16 && c >= u'a' && c <= u'f') d = c - u'a' + 10;
        else if (s->base == 16 && c >= u'A' && c <= u'F') d = c - u'A' + 10;
        else if (c == u',' && s->base == 10) continue;
        else return false;
        v = v * s->base + d;
        if (v > INT32_MAX) return false;
        digits = true;
    }
    if (!digits) return false;
    *value = static_cast<int>(negative ? -v : v);
    return true;
}

int Clamp(const UpDownState* s, int64_t v)
{
    const int lo = std::min(s->lower, s->upper), hi = std::max(s->lower, s->upper);
    return static_cast<int>(std::clamp<int64_t>(v, lo, hi));
}

void ShowInBuddy(HWND h, const UpDownState* s)
{
    if (s->buddy && IsWindow(s->buddy) && (StyleOf(h) & UDS_SETBUDDYINT))
        SetWindowTextW(s->buddy, FormatPos(h, s).c_str());
}

// The position from the buddy's text, when that is a number within the range; false otherwise.
bool TakeBuddy(HWND h, UpDownState* s)
{
    if (!s->buddy || !IsWindow(s->buddy) || !(StyleOf(h) & UDS_SETBUDDYINT)) return true;
    int v;
    if (!ReadBuddy(s, &v) || v != Clamp(s, v)) return false;
    s->pos = v;
    return true;
}

LRESULT CALLBACK BuddyKeys(HWND buddy, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR);

void Attach(HWND h, UpDownState* s, HWND buddy)
{
    if (s->buddy && IsWindow(s->buddy)) RemoveWindowSubclass(s->buddy, BuddyKeys, reinterpret_cast<UINT_PTR>(h));
    s->buddy = buddy && IsWindow(buddy) ? buddy : nullptr;
    if (!s->buddy) return;
    const DWORD style = StyleOf(h);
    if (style & UDS_ARROWKEYS) SetWindowSubclass(s->buddy, BuddyKeys, reinterpret_cast<UINT_PTR>(h), 0);
    if (!(style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) || GetParent(s->buddy) != GetParent(h)) return;
    // Beside the buddy, inside its old rectangle: the buddy gives up the up-down control's width.
    RECT b, self;
    GetWindowRect(s->buddy, &b);
    GetWindowRect(h, &self);
    POINT topLeft{b.left, b.top};
    ScreenToClient(GetParent(h), &topLeft);
    const int width = self.right > self.left ? self.right - self.left : GetSystemMetrics(SM_CXVSCROLL);
    const int bw = b.right - b.left, bh = b.bottom - b.top;
    const int budWidth = std::max(0, bw - width);
    if (style & UDS_ALIGNRIGHT) {
        SetWindowPos(s->buddy, nullptr, topLeft.x, topLeft.y, budWidth, bh, SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(h, nullptr, topLeft.x + budWidth, topLeft.y, width, bh, SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        SetWindowPos(s->buddy, nullptr, topLeft.x + width, topLeft.y, budWidth, bh, SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(h, nullptr, topLeft.x, topLeft.y, width, bh, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// One step towards the upper end (+1) or the lower end (-1) of the range, as an arrow does.
void Step(HWND h, UpDownState* s, int direction)
{
    TakeBuddy(h, s);
    NMUPDOWN nm{};
    nm.iPos = s->pos;
    // A range whose minimum is above its maximum counts down when the up arrow is pressed.
    nm.iDelta =
        (s->upper >= s->lower ? 1 : -1) * direction * static_cast<int>(s->accel.empty() ? 1 : s->accel[0].nInc);
    if (NotifyParent(h, UDN_DELTAPOS, &nm.hdr)) return;
    if (!IsWindow(h)) return;
    const int lo = std::min(s->lower, s->upper), hi = std::max(s->lower, s->upper);
    int64_t next = static_cast<int64_t>(s->pos) + nm.iDelta;
    if (next < lo || next > hi) {
        if (StyleOf(h) & UDS_WRAP) next = next < lo ? hi : lo;
        else next = std::clamp<int64_t>(next, lo, hi);
    }
    if (next == s->pos) return;
    s->pos = static_cast<int>(next);
    ShowInBuddy(h, s);  // the buddy tells its parent: the control may go meanwhile
    if (!IsWindow(h)) return;
    if (HWND parent = GetParent(h))
        SendMessageW(parent, Horizontal(h) ? WM_HSCROLL : WM_VSCROLL,
                     MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(s->pos)), reinterpret_cast<LPARAM>(h));
}

void EndScroll(HWND h, UpDownState* s)
{
    if (HWND parent = GetParent(h))
        SendMessageW(parent, Horizontal(h) ? WM_HSCROLL : WM_VSCROLL,
                     MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(s->pos)), reinterpret_cast<LPARAM>(h));
}

// The buddy's arrow keys step the control (UDS_ARROWKEYS).
LRESULT CALLBACK BuddyKeys(HWND buddy, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR)
{
    HWND h = reinterpret_cast<HWND>(id);
    auto* s = IsWindow(h) ? StateOf<UpDownState>(h) : nullptr;
    if (s && (wParam == VK_UP || wParam == VK_DOWN) && IsWindowEnabled(h)) {
        if (msg == WM_KEYDOWN) {
            Step(h, s, wParam == VK_UP ? 1 : -1);
            return 0;
        }
        if (msg == WM_KEYUP) {
            EndScroll(h, s);
            return 0;
        }
    }
    if (msg == WM_NCDESTROY) {
        RemoveWindowSubclass(buddy, BuddyKeys, id);
        if (s && s->buddy == buddy) s->buddy = nullptr;
    }
    return DefSubclassProc(buddy, msg, wParam, lParam);
}

// Which arrow a client point is on: +1 towards the upper end (the top half, or the right half with UDS_HORZ).
int ArrowAt(HWND h, LPARAM lParam)
{
    RECT r;
    GetClientRect(h, &r);
    if (Horizontal(h)) return GET_X_LPARAM(lParam) >= (r.right - r.left) / 2 ? 1 : -1;
    return GET_Y_LPARAM(lParam) < (r.bottom - r.top) / 2 ? 1 : -1;
}

// The plain look: two framed buttons with arrows, the held one darker.
void Draw(HWND h, const UpDownState* s, HDC dc)
{
    RECT c;
    GetClientRect(h, &c);
    const bool horizontal = Horizontal(h);
    RECT first = c, second = c;
    if (horizontal) first.right = second.left = (c.left + c.right) / 2;
    else first.bottom = second.top = (c.top + c.bottom) / 2;
    const int arrow = IsWindowEnabled(h) ? COLOR_BTNTEXT : COLOR_GRAYTEXT;
    // Up (or right) is +1: the first half vertically, the second horizontally.
    RECT up = horizontal ? second : first, down = horizontal ? first : second;
    window::FlatBox(dc, up, s->pressed > 0 ? COLOR_3DSHADOW : COLOR_3DFACE, COLOR_3DSHADOW);
    window::FlatBox(dc, down, s->pressed < 0 ? COLOR_3DSHADOW : COLOR_3DFACE, COLOR_3DSHADOW);
    window::Arrow(dc, up, true, arrow);
    window::Arrow(dc, down, false, arrow);
}

LRESULT CALLBACK UpDownProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* s = StateOf<UpDownState>(h);
    if (!s && msg != WM_NCCREATE) return DefWindowProcW(h, msg, wParam, lParam);
    switch (msg) {
    case WM_NCCREATE: window::MakeState<UpDownState>(h); return DefWindowProcW(h, msg, wParam, lParam);
    case WM_PAINT: window::Painted(h, [&](HDC dc) { Draw(h, s, dc); }); return 0;
    case WM_CREATE:
        if (StyleOf(h) & UDS_AUTOBUDDY) Attach(h, s, GetWindow(h, GW_HWNDPREV));
        return 0;
    case WM_DESTROY: Attach(h, s, nullptr); return 0;
    case WM_NCDESTROY: window::DropState<UpDownState>(h); return DefWindowProcW(h, msg, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // The buddy takes the focus, as a click on the arrows puts the caret into the field.
        if (s->buddy && IsWindowEnabled(s->buddy)) SetFocus(s->buddy);
        SetCapture(h);
        s->pressed = ArrowAt(h, lParam);
        Step(h, s, s->pressed);
        return 0;
    case WM_LBUTTONUP:
        if (s->pressed) {
            s->pressed = 0;
            if (GetCapture() == h) ReleaseCapture();
            EndScroll(h, s);
        }
        return 0;
    case WM_CAPTURECHANGED: s->pressed = 0; return 0;
    case WM_KEYDOWN:
        if ((StyleOf(h) & UDS_ARROWKEYS) && (wParam == VK_UP || wParam == VK_DOWN)) {
            Step(h, s, wParam == VK_UP ? 1 : -1);
            return 0;
        }
        return DefWindowProcW(h, msg, wParam, lParam);
    case UDM_SETRANGE:
        s->upper = static_cast<short>(LOWORD(lParam));
        s->lower = static_cast<short>(HIWORD(lParam));
        return 0;
    case UDM_GETRANGE: return MAKELONG(static_cast<WORD>(s->upper), static_cast<WORD>(s->lower));
    case UDM_SETRANGE32:
        s->lower = static_cast<int>(wParam);
        s->upper = static_cast<int>(lParam);
        return 0;
    case UDM_GETRANGE32:
        if (wParam) *reinterpret_cast<int*>(wParam) = s->lower;
        if (lParam) *reinterpret_cast<int*>(lParam) = s->upper;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        const int old = s->pos;
        s->pos = Clamp(s, msg == UDM_SETPOS ? static_cast<short>(LOWORD(lParam)) : static_cast<int>(lParam));
        ShowInBuddy(h, s);
        return msg == UDM_SETPOS ? static_cast<WORD>(old) : old;
    }
    case UDM_GETPOS: {
        const bool ok = TakeBuddy(h, s);
        return MAKELONG(static_cast<WORD>(s->pos), ok ? 0 : 1);
    }
    case UDM_GETPOS32: {
        const bool ok = TakeBuddy(h, s);
        if (lParam) *reinterpret_cast<BOOL*>(lParam) = ok ? FALSE : TRUE;
        return s->pos;
    }
    case UDM_SETBUDDY: {
        HWND old = s->buddy;
        Attach(h, s, reinterpret_cast<HWND>(wParam));
        return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(s->buddy);
    case UDM_SETACCEL: {
        if (!lParam || wParam == 0 || wParam > 1024) return FALSE;
        const auto* a = reinterpret_cast<const UDACCEL*>(lParam);
        s->accel.assign(a, a + wParam);
        return TRUE;
    }
    case UDM_GETACCEL: {
        const std::size_t n = std::min<std::size_t>(wParam, s->accel.size());
        if (lParam) std::copy_n(s->accel.begin(), n, reinterpret_cast<UDACCEL*>(lParam));
        return static_cast<LRESULT>(s->accel.size());
    }
    case UDM_SETBASE: {
        if (wParam != 10 && wParam != 16) return 0;
        const int old = s->base;
        s->base = static_cast<int>(wParam);
        ShowInBuddy(h, s);
        return old;
    }
    case UDM_GETBASE: return s->base;
    case kQueryState: {
        auto* out = reinterpret_cast<std::string*>(lParam);
        *out =
            " pos=" + std::to_string(s->pos) + " range=" + std::to_string(s->lower) + ".." + std::to_string(s->upper);
        return TRUE;
    }
    default: return DefWindowProcW(h, msg, wParam, lParam);
    }
}

}  // namespace

WNDPROC UpDownProcedure() { return UpDownProc; }

}  // namespace qvp::commctl

HWND CreateUpDownControl(DWORD dwStyle, int x, int y, int cx, int cy, HWND hParent, int nID, HINSTANCE hInst,
                         HWND hBuddy, int nUpper, int nLower, int nPos)
{
    HWND h = CreateWindowExW(0, UPDOWN_CLASSW, nullptr, dwStyle, x, y, cx, cy, hParent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(nID)), hInst, nullptr);
    if (!h) return nullptr;
    SendMessageW(h, UDM_SETRANGE32, static_cast<WPARAM>(nLower), nUpper);
    if (hBuddy) SendMessageW(h, UDM_SETBUDDY, reinterpret_cast<WPARAM>(hBuddy), 0);
    SendMessageW(h, UDM_SETPOS32, 0, nPos);
    return h;
}
