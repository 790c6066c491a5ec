// The standard scroll bars of a window (WS_VSCROLL, WS_HSCROLL): their values, their place in the non-client
// area, their look, and the mouse on them. The bar tells the window what the user asks (WM_VSCROLL, WM_HSCROLL)
// and never moves the position itself: the window answers with SetScrollInfo, as on Windows.
// While the left button is down on a bar, the mouse input of the thread is the bar's: Windows runs a loop of its
// own inside DefWindowProcW for that; here the message retrieval hands the bar each mouse message until the
// button comes up, so that the driver's input, given between idle moments, reaches it.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "win/gdidraw.h"
#include "win/metrics.h"
#include "win/scrollbar.h"
#include "window/Controls.h"
#include "window/WindowSystem.h"

namespace qvp::window {

namespace {

// The parts of a bar along its axis, first to last.
enum Part { kNoPart = 0, kLineUp, kPageUp, kThumb, kPageDown, kLineDown };

// The scroll code each part sends while the button goes down on it (the thumb sends its codes as it moves).
constexpr WORD kPartCodes[] = {0, SB_LINEUP, SB_PAGEUP, 0, SB_PAGEDOWN, SB_LINEDOWN};

constexpr DWORD kBarStyles[2] = {WS_HSCROLL, WS_VSCROLL};

UINT ScrollMessage(int bar) { return bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL; }
bool OneBar(int bar) { return bar == SB_HORZ || bar == SB_VERT; }
int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// The range's extent: negative when the minimum lies above the maximum, which never scrolls.
int64_t Span(const ScrollBarValues& v) { return int64_t{v.max} - v.min; }
// Whether the range holds more than a page: the bar is needed.
bool Needed(const ScrollBarValues& v) { return Span(v) >= std::max<int64_t>(v.page, 1); }
// The last position the page allows: max - max(page - 1, 0), never below the minimum.
int LastPos(const ScrollBarValues& v)
{
    return static_cast<int>(std::max<int64_t>(v.min, int64_t{v.max} - std::max<int64_t>(int64_t{v.page} - 1, 0)));
}
// SetScrollInfo's range checks: the page within 0 .. max - min + 1, the position within min .. LastPos.
void Clamp(ScrollBarValues& v)
{
    const int64_t whole = Span(v) + 1;
    if (whole <= 0) v.page = 0;
    else if (v.page > whole) v.page = static_cast<UINT>(whole);
    v.pos = std::clamp(v.pos, v.min, LastPos(v));
}
// A bar that takes the mouse and shows a thumb.
bool Active(const ScrollBarValues& v) { return Needed(v) && !v.disabled; }

// A bar's rectangle in its window's coordinates, where it shows: its style bit, and room for it between the client
// area and the frame (a window whose procedure keeps the room, as a combo box does for its list's bar, has none).
// Lock held.
bool BarRect(const Window& w, int bar, RECT* out)
{
    if (!(w.style & kBarStyles[bar])) return false;
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, w.style, FALSE, w.exStyle);
    const RECT inner{-frame.left, -frame.top, Width(w.rect) - frame.right, Height(w.rect) - frame.bottom};
    const RECT c{w.client.left - w.rect.left, w.client.top - w.rect.top, w.client.right - w.rect.left,
                 w.client.bottom - w.rect.top};
    RECT r;
    if (bar == SB_VERT) {
        const int cx = GetSystemMetrics(SM_CXVSCROLL);
        r = (w.exStyle & WS_EX_LEFTSCROLLBAR) ? RECT{c.left - cx, c.top, c.left, c.bottom}
                                              : RECT{c.right, c.top, c.right + cx, c.bottom};
        if (r.left < inner.left || r.right > inner.right) return false;
    } else {
        r = RECT{c.left, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
        if (r.bottom > inner.bottom) return false;
    }
    *out = r;
    return true;
}

// A bar laid out along its axis (window coordinates): the arrows at both ends, the track between them, the thumb
// on the track where the position (the track position while dragged) puts it.
struct Layout {
    RECT bar{};
    bool vertical = true;
    int start = 0, end = 0;
    int arrow = 0;
    int thumbStart = 0, thumbEnd = 0;  // equal: no thumb
    int Track() const { return end - start - 2 * arrow; }
    bool HasThumb() const { return thumbEnd > thumbStart; }
};

// A proportional thumb is no shorter than half the standard one, so that it stays easy to take.
Layout LayoutOf(const RECT& bar, bool vertical, const ScrollBarValues& v)
{
    Layout l;
    l.bar = bar;
    l.vertical = vertical;
    l.start = vertical ? bar.top : bar.left;
    l.end = vertical ? bar.bottom : bar.right;
    l.arrow = std::min(GetSystemMetrics(vertical ? SM_CYVSCROLL : SM_CXHSCROLL), (l.end - l.start) / 2);
    l.thumbStart = l.thumbEnd = l.start + l.arrow;
    const int track = l.Track();
    if (!Active(v) || track <= 0) return l;
    const int standard = GetSystemMetrics(vertical ? SM_CYVTHUMB : SM_CXHTHUMB);
    const int thumb =
        v.page == 0 ? standard
                    : static_cast<int>(std::max<int64_t>(standard / 2, int64_t{track} * v.page / (Span(v) + 1)));
    if (thumb > track) return l;
    const int64_t steps = int64_t{LastPos(v)} - v.min;
    const int64_t at = (v.dragging ? v.trackPos : v.pos) - int64_t{v.min};
    l.thumbStart += steps > 0 ? static_cast<int>(int64_t{track - thumb} * at / steps) : 0;
    l.thumbEnd = l.thumbStart + thumb;
    return l;
}

Part PartAt(const Layout& l, int along)
{
    if (along < l.start || along >= l.end) return kNoPart;
    if (along < l.start + l.arrow) return kLineUp;
    if (along >= l.end - l.arrow) return kLineDown;
    if (!l.HasThumb()) return kNoPart;
    if (along < l.thumbStart) return kPageUp;
    if (along >= l.thumbEnd) return kPageDown;
    return kThumb;
}

// The position a thumb dragged to `thumbAt` (its start along the axis) stands for, rounded to the nearest.
int PosAt(const Layout& l, const ScrollBarValues& v, int thumbAt)
{
    const int room = l.Track() - (l.thumbEnd - l.thumbStart);
    if (room <= 0) return v.trackPos;
    const int64_t offset = std::clamp(thumbAt - (l.start + l.arrow), 0, room);
    const int64_t steps = int64_t{LastPos(v)} - v.min;
    return static_cast<int>(v.min + (offset * steps + room / 2) / room);
}

RECT Along(const Layout& l, int from, int to)
{
    return l.vertical ? RECT{l.bar.left, from, l.bar.right, to} : RECT{from, l.bar.top, to, l.bar.bottom};
}

// The plain look: the track in the scroll bar colour, the arrows and the thumb as flat face-coloured boxes, a held
// part in the shadow colour; a disabled bar's arrows are gray and it has no thumb.
void DrawBar(HDC dc, const Layout& l, const ScrollBarValues& v)
{
    FillRect(dc, &l.bar, GetSysColorBrush(COLOR_SCROLLBAR));
    const RECT first = Along(l, l.start, l.start + l.arrow), last = Along(l, l.end - l.arrow, l.end);
    FlatBox(dc, first, v.pressed == kLineUp ? COLOR_3DSHADOW : COLOR_3DFACE, COLOR_3DSHADOW);
    FlatBox(dc, last, v.pressed == kLineDown ? COLOR_3DSHADOW : COLOR_3DFACE, COLOR_3DSHADOW);
    const int ink = Active(v) ? COLOR_BTNTEXT : COLOR_GRAYTEXT;
    if (l.vertical) {
        Arrow(dc, first, true, ink);
        Arrow(dc, last, false, ink);
    } else {
        SideArrow(dc, first, true, ink);
        SideArrow(dc, last, false, ink);
    }
    if (!l.HasThumb()) return;
    if (v.pressed == kPageUp || v.pressed == kPageDown) {
        const RECT held = v.pressed == kPageUp ? Along(l, l.start + l.arrow, l.thumbStart)
                                               : Along(l, l.thumbEnd, l.end - l.arrow);
        FillRect(dc, &held, GetSysColorBrush(COLOR_3DSHADOW));
    }
    FlatBox(dc, Along(l, l.thumbStart, l.thumbEnd), COLOR_3DFACE, COLOR_3DSHADOW);
}

// Asks for the frame to be drawn again; lock held.
void FrameDue(Window& w)
{
    w.ncPaint = true;
    if (w.queue) w.queue->wake.notify_all();
}

// Shows or hides bars by their style bits: the frame is computed again and WM_SIZE tells a changed client area.
void ShowBars(HWND hwnd, DWORD show, DWORD hide)
{
    auto w = Live(hwnd);
    if (!w) return;
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        w->scrollBarsMade = true;
        const DWORD now = (w->style & ~hide) | show;
        if (now == w->style) return;
        w->style = now;
    }
    RECT before;
    GetClientRect(hwnd, &before);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT after;
    if (!GetClientRect(hwnd, &after)) return;
    if (after.right != before.right || after.bottom != before.bottom)
        SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(after.right, after.bottom));
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
}

// Ends the tracking of the thread's bar: SB_THUMBPOSITION for a thumb let go (still readable as SIF_TRACKPOS while
// the window handles it), SB_ENDSCROLL, and the mouse given back unless the window held it before.
void EndTracking(bool released)
{
    ThreadQueue& q = CurrentQueue();
    const ScrollTrack t = std::exchange(q.scrollTrack, ScrollTrack{});
    if (!t.hwnd) return;
    int trackPos = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        auto w = Find(t.hwnd);
        if (!w) return;
        trackPos = w->scrollBars[t.bar].trackPos;
    }
    const UINT message = ScrollMessage(t.bar);
    if (released && t.part == kThumb)
        SendMessageW(t.hwnd, message, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(trackPos)), 0);
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        auto w = Find(t.hwnd);
        if (!w) return;
        w->scrollBars[t.bar].pressed = kNoPart;
        w->scrollBars[t.bar].dragging = false;
        FrameDue(*w);
    }
    SendMessageW(t.hwnd, message, SB_ENDSCROLL, 0);
    if (!t.keepCapture && GetCapture() == t.hwnd) ReleaseCapture();
}

}  // namespace

void TakeScrollBarRoom(DWORD style, DWORD exStyle, RECT* client)
{
    if (style & WS_VSCROLL) {
        const int cx = GetSystemMetrics(SM_CXVSCROLL);
        if (client->right - client->left >= cx) {
            if (exStyle & WS_EX_LEFTSCROLLBAR) client->left += cx;
            else client->right -= cx;
        }
    }
    if (style & WS_HSCROLL) {
        const int cy = GetSystemMetrics(SM_CYHSCROLL);
        if (client->bottom - client->top >= cy) client->bottom -= cy;
    }
}

LRESULT ScrollBarHitTest(HWND hwnd, POINT screen)
{
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    auto w = Find(hwnd);
    if (!w) return HTNOWHERE;
    const RECT win = ScreenWindowRect(*w);
    const POINT p{screen.x - win.left, screen.y - win.top};
    for (int bar : {SB_VERT, SB_HORZ}) {
        RECT r;
        if (BarRect(*w, bar, &r) && PtInRect(&r, p)) return bar == SB_VERT ? HTVSCROLL : HTHSCROLL;
    }
    return HTNOWHERE;
}

void DrawScrollBars(HWND hwnd, HDC dc)
{
    RECT rects[2];
    bool shown[2] = {false, false};
    ScrollBarValues values[2];
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        auto w = Find(hwnd);
        if (!w) return;
        for (int bar : {SB_HORZ, SB_VERT}) {
            shown[bar] = BarRect(*w, bar, &rects[bar]);
            values[bar] = w->scrollBars[bar];
        }
    }
    for (int bar : {SB_HORZ, SB_VERT})
        if (shown[bar]) DrawBar(dc, LayoutOf(rects[bar], bar == SB_VERT, values[bar]), values[bar]);
    if (shown[SB_HORZ] && shown[SB_VERT]) {
        // The corner between the two bars.
        const RECT corner{rects[SB_VERT].left, rects[SB_HORZ].top, rects[SB_VERT].right, rects[SB_HORZ].bottom};
        FillRect(dc, &corner, GetSysColorBrush(COLOR_3DFACE));
    }
}

void PressScrollBar(HWND hwnd, WPARAM hit, POINT screen)
{
    const int bar = hit == HTVSCROLL ? SB_VERT : hit == HTHSCROLL ? SB_HORZ : -1;
    ThreadQueue& q = CurrentQueue();
    if (bar < 0 || q.scrollTrack.hwnd) return;
    Part part;
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        auto w = Find(hwnd);
        RECT r;
        if (!w || !BarRect(*w, bar, &r)) return;
        ScrollBarValues& v = w->scrollBars[bar];
        if (!Active(v)) return;
        const RECT win = ScreenWindowRect(*w);
        const int along = bar == SB_VERT ? screen.y - win.top : screen.x - win.left;
        const Layout l = LayoutOf(r, bar == SB_VERT, v);
        part = PartAt(l, along);
        if (part == kNoPart) return;
        v.pressed = part;
        if (part == kThumb) {
            v.dragging = true;
            v.trackPos = v.pos;
        }
        q.scrollTrack = ScrollTrack{hwnd, bar, part, along - l.thumbStart, q.capture == hwnd};
        FrameDue(*w);
    }
    if (GetCapture() != hwnd) SetCapture(hwnd);
    if (part != kThumb) SendMessageW(hwnd, ScrollMessage(bar), kPartCodes[part], 0);
}

void CancelScrollTracking(HWND hwnd)
{
    if (hwnd && CurrentQueue().scrollTrack.hwnd == hwnd) EndTracking(/*released=*/false);
}

bool ScrollTrackWants(ThreadQueue& q, const MSG& msg)
{
    if (!q.scrollTrack.hwnd || msg.message < WM_MOUSEFIRST || msg.message > WM_MOUSELAST) return false;
    // A bar whose window went away, or lost the mouse without being told, is tracked no more.
    if (!Find(q.scrollTrack.hwnd) || q.capture != q.scrollTrack.hwnd) {
        q.scrollTrack = ScrollTrack{};
        return false;
    }
    return true;
}

void ScrollTrackTake(const MSG& msg)
{
    const ScrollTrack t = CurrentQueue().scrollTrack;
    if (!t.hwnd) return;
    if (msg.message == WM_LBUTTONUP) {
        EndTracking(/*released=*/true);
        return;
    }
    // Other mouse input is the bar's while the button is down; only a dragged thumb follows it.
    if (msg.message != WM_MOUSEMOVE || t.part != kThumb) return;
    int pos;
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        auto w = Find(t.hwnd);
        RECT r;
        if (!w || !BarRect(*w, t.bar, &r)) return;
        ScrollBarValues& v = w->scrollBars[t.bar];
        const RECT win = ScreenWindowRect(*w);
        const int along = t.bar == SB_VERT ? msg.pt.y - win.top : msg.pt.x - win.left;
        pos = PosAt(LayoutOf(r, t.bar == SB_VERT, v), v, along - t.grab);
        if (pos == v.trackPos) return;
        v.trackPos = pos;
        FrameDue(*w);
    }
    SendMessageW(t.hwnd, ScrollMessage(t.bar), MAKEWPARAM(SB_THUMBTRACK, static_cast<WORD>(pos)), 0);
}

bool ShownScrollBar(HWND hwnd, int bar, ScrollBarValues* values)
{
    if (!OneBar(bar)) return false;
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    auto w = Find(hwnd);
    RECT r;
    if (!w || !BarRect(*w, bar, &r)) return false;
    if (values) *values = w->scrollBars[bar];
    return true;
}

}  // namespace qvp::window

using namespace qvp::window;

namespace {

// The window's bars, for the functions that read them: ERROR_NO_SCROLLBARS for a window that has none (neither
// style, and no scroll bar function has made them). Lock held.
bool HasBars(const Window& w)
{
    if ((w.style & (WS_VSCROLL | WS_HSCROLL)) || w.scrollBarsMade) return true;
    SetLastError(ERROR_NO_SCROLLBARS);
    return false;
}

}  // namespace

int SetScrollInfo(HWND hwnd, int nBar, LPCSCROLLINFO lpsi, BOOL redraw)
{
    auto w = Live(hwnd);
    if (!w) return 0;
    if (!lpsi || lpsi->cbSize != sizeof(SCROLLINFO) || !OneBar(nBar)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const DWORD bit = nBar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    DWORD show = 0, hide = 0;
    int pos;
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        w->scrollBarsMade = true;
        ScrollBarValues& v = w->scrollBars[nBar];
        const ScrollBarValues before = v;
        if (lpsi->fMask & SIF_RANGE) {
            v.min = lpsi->nMin;
            v.max = lpsi->nMax;
        }
        if (lpsi->fMask & SIF_PAGE) v.page = lpsi->nPage;
        if (lpsi->fMask & SIF_POS) v.pos = lpsi->nPos;
        Clamp(v);
        if (lpsi->fMask & (SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL)) {
            // A bar the new values make unnecessary goes, or stays disabled when asked to.
            const bool keep = Needed(v) || (lpsi->fMask & SIF_DISABLENOSCROLL);
            v.disabled = !Needed(v) && keep;
            (keep ? show : hide) = bit;
        }
        pos = v.pos;
        // Values set again unchanged draw nothing again, so that a control may set them after every change.
        const bool changed = v.min != before.min || v.max != before.max || v.page != before.page ||
                             v.pos != before.pos || v.disabled != before.disabled;
        if (redraw && changed) FrameDue(*w);
    }
    if (show | hide) ShowBars(hwnd, show, hide);
    return pos;
}

BOOL GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO lpsi)
{
    auto w = Live(hwnd);
    if (!w) return FALSE;
    if (!lpsi || lpsi->cbSize != sizeof(SCROLLINFO) || !OneBar(nBar)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    if (!HasBars(*w)) return FALSE;
    const ScrollBarValues& v = w->scrollBars[nBar];
    if (lpsi->fMask & SIF_RANGE) {
        lpsi->nMin = v.min;
        lpsi->nMax = v.max;
    }
    if (lpsi->fMask & SIF_PAGE) lpsi->nPage = v.page;
    if (lpsi->fMask & SIF_POS) lpsi->nPos = v.pos;
    if (lpsi->fMask & SIF_TRACKPOS) lpsi->nTrackPos = v.dragging ? v.trackPos : v.pos;
    return (lpsi->fMask & SIF_ALL) ? TRUE : FALSE;
}

int SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw)
{
    SCROLLINFO before{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(hWnd, nBar, &before) && GetLastError() != ERROR_NO_SCROLLBARS) return 0;
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, nPos, 0};
    SetScrollInfo(hWnd, nBar, &info, bRedraw);
    return before.nPos;
}

int GetScrollPos(HWND hWnd, int nBar)
{
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
    return GetScrollInfo(hWnd, nBar, &info) ? info.nPos : 0;
}

BOOL SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw)
{
    if (!Live(hWnd)) return FALSE;
    if (!OneBar(nBar)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (int64_t{nMaxPos} - nMinPos > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_SCROLLBAR_RANGE);
        return FALSE;
    }
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, nMinPos, nMaxPos, 0, 0, 0};
    SetScrollInfo(hWnd, nBar, &info, bRedraw);
    return TRUE;
}

// Windows' GetScrollRange: a window without scroll bars gets 0 and 0.
BOOL GetScrollRange(HWND hWnd, int nBar, LPINT lpMinPos, LPINT lpMaxPos)
{
    if (!lpMinPos || !lpMaxPos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpMinPos = *lpMaxPos = 0;
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(hWnd, nBar, &info)) return GetLastError() == ERROR_NO_SCROLLBARS ? TRUE : FALSE;
    *lpMinPos = info.nMin;
    *lpMaxPos = info.nMax;
    return TRUE;
}

BOOL ShowScrollBar(HWND hWnd, int wBar, BOOL bShow)
{
    if (!Live(hWnd)) return FALSE;
    const DWORD bits = wBar == SB_HORZ   ? WS_HSCROLL
                       : wBar == SB_VERT ? WS_VSCROLL
                       : wBar == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL)
                                         : 0;
    if (!bits) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ShowBars(hWnd, bShow ? bits : 0, bShow ? 0 : bits);
    return TRUE;
}
