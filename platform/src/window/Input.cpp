// Focus, activation, capture, key and cursor state, mouse tracking, and the input the driver gives.
#include "window/Input.h"

#include <algorithm>

#include "win/sync.h"

namespace qvp::window {

namespace {

HWND TopOf(HWND hwnd) { return GetAncestor(hwnd, GA_ROOT); }

// Bit 0x80 is "held" and bit 0x01 flips on each new press. From 0x00 a press gives 0x81, release
// 0x01, the next press 0x80, release 0x00.
void PressAsync(ThreadQueue& q, int vk, bool down)
{
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    if (down) {
        // The toggle flips only when the key was up, so a repeated down without a release between
        // leaves it alone.
        if (!(q.asyncKeys[vk] & 0x80)) q.asyncKeys[vk] ^= 0x01;
        q.asyncKeys[vk] |= 0x80;
    } else {
        q.asyncKeys[vk] &= static_cast<BYTE>(~0x80);
    }
}

// Reads the state PressAsync has just written, so a left press carries MK_LBUTTON and its release
// does not.
WPARAM MouseKeys(const ThreadQueue& q)
{
    WPARAM keys = 0;
    if (q.asyncKeys[VK_LBUTTON] & 0x80) keys |= MK_LBUTTON;
    if (q.asyncKeys[VK_RBUTTON] & 0x80) keys |= MK_RBUTTON;
    if (q.asyncKeys[VK_SHIFT] & 0x80) keys |= MK_SHIFT;
    if (q.asyncKeys[VK_CONTROL] & 0x80) keys |= MK_CONTROL;
    return keys;
}

// Any button but Left counts as the right one, and Move ignores the button.
UINT ButtonMessage(MouseButton button, MouseAction action, bool client)
{
    const bool left = button == MouseButton::Left;
    switch (action) {
    case MouseAction::Move: return client ? WM_MOUSEMOVE : WM_NCMOUSEMOVE;
    case MouseAction::Down:
        return client ? (left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN) : (left ? WM_NCLBUTTONDOWN : WM_NCRBUTTONDOWN);
    case MouseAction::Up:
        return client ? (left ? WM_LBUTTONUP : WM_RBUTTONUP) : (left ? WM_NCLBUTTONUP : WM_NCRBUTTONUP);
    case MouseAction::DoubleClick:
        return client ? (left ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK) : (left ? WM_NCLBUTTONDBLCLK : WM_NCRBUTTONDOWN);
    }
    return WM_MOUSEMOVE;
}

// The message takes its position from Sys().cursor, so callers store the new point first. For a
// window that is gone it is dropped without a word.
void Queue(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto w = Find(hwnd);
    if (!w) return;
    MSG m{hwnd, message, wParam, lParam, static_cast<DWORD>(NowMs()), Sys().cursor};
    PostTo(w->queue, m);
}

}  // namespace

// Hit test, activation and cursor messages are sent at once and their answers steer the rest; the
// mouse message itself is only queued. Answers the window the input went to, also when activation
// swallowed the press, or null when there was none, it was disabled or it vanished on the way.
HWND InjectMouse(POINT screen, MouseButton button, MouseAction action)
{
    ThreadQueue& q = CurrentQueue();
    {
        // The inner block ends the lock before any window procedure is called.
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        Sys().cursor = screen;
    }
    // A capture window that no longer exists is passed over in favour of the window under the
    // point.
    HWND target = q.capture && Find(q.capture) ? q.capture : WindowFromPoint(screen);
    // Stands before the null check below so that leaving for a spot with no window is told too.
    // Tracking ends with the one message; the window must ask again through TrackMouseEvent.
    if (q.leaveTracked && q.leaveTracked != target) {
        Queue(q.leaveTracked, WM_MOUSELEAVE, 0, 0);
        q.leaveTracked = nullptr;
    }
    if (!target) return nullptr;
    const bool captured = target == q.capture;
    // With capture the hit test is skipped, so the window gets client messages even when the point
    // lies outside it.
    LRESULT hit = captured ? HTCLIENT : SendMessageW(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    HWND top = TopOf(target);
    const bool press = action == MouseAction::Down || action == MouseAction::DoubleClick;
    if (!IsWindowEnabled(top) || !IsWindowEnabled(target)) {
        // A window disabled by a modal dialog: Windows beeps and takes nothing.
        if (press) MessageBeep(0);
        return nullptr;
    }
    UINT message = ButtonMessage(button, action, hit == HTCLIENT);
    if (action == MouseAction::DoubleClick) {
        // A class without CS_DBLCLKS gets a second plain press. This is settled before
        // WM_MOUSEACTIVATE, whose lParam carries the message.
        auto w = Find(target);
        if (w && w->cls && !(w->cls->style & CS_DBLCLKS))
            message = ButtonMessage(button, MouseAction::Down, hit == HTCLIENT);
    }
    if (press) {
        LRESULT answer =
            SendMessageW(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top), MAKELPARAM(hit, message));
        if (q.active != top && (answer == MA_ACTIVATE || answer == MA_ACTIVATEANDEAT)) SetActiveWindow(top);
        // Recorded before the "eat" answers return, so a swallowed press still counts as held
        // until its release arrives.
        PressAsync(q, button == MouseButton::Left ? VK_LBUTTON : VK_RBUTTON, true);
        if (answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT) return target;
    } else if (action == MouseAction::Up) {
        PressAsync(q, button == MouseButton::Left ? VK_LBUTTON : VK_RBUTTON, false);
    }
    // The handlers called above may have destroyed the target.
    if (!Find(target)) return nullptr;
    SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(hit, message));
    if (hit == HTCLIENT) {
        // Client messages carry client coordinates: with the client area's corner at screen (100,
        // 50), the point (110, 60) becomes (10, 10).
        POINT client = screen;
        ScreenToClient(target, &client);
        Queue(target, message, MouseKeys(q), MAKELPARAM(client.x, client.y));
    } else {
        // Non-client messages carry the hit code and keep screen coordinates.
        Queue(target, message, static_cast<WPARAM>(hit), MAKELPARAM(screen.x, screen.y));
    }
    return target;
}

// The wheel goes to the window under the point, whatever has the capture or focus, and a disabled
// one refuses it without a beep.
HWND InjectWheel(POINT screen, int delta)
{
    ThreadQueue& q = CurrentQueue();
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        Sys().cursor = screen;
    }
    HWND target = WindowFromPoint(screen);
    if (!target || !IsWindowEnabled(TopOf(target)) || !IsWindowEnabled(target)) return nullptr;
    // The delta is signed in the high word: -120 is stored as 0xFF88. The position stays in screen
    // coordinates.
    Queue(target, WM_MOUSEWHEEL, MAKEWPARAM(MouseKeys(q), static_cast<WORD>(static_cast<short>(delta))),
          MAKELPARAM(screen.x, screen.y));
    return target;
}

// The key state changes even when no window is there to get the message. It is written before Alt
// and Control are read below, so a modifier's own press already counts.
HWND InjectKey(UINT vk, bool down)
{
    ThreadQueue& q = CurrentQueue();
    PressAsync(q, static_cast<int>(vk & 0xFF), down);
    if (vk == VK_LSHIFT || vk == VK_RSHIFT) PressAsync(q, VK_SHIFT, down);
    if (vk == VK_LCONTROL || vk == VK_RCONTROL) PressAsync(q, VK_CONTROL, down);
    if (vk == VK_LMENU || vk == VK_RMENU) PressAsync(q, VK_MENU, down);
    // Without a focus window the keys go to the active window.
    HWND target = q.focus && Find(q.focus) ? q.focus : q.active;
    if (!target || !Find(target)) return nullptr;
    const bool alt = (q.asyncKeys[VK_MENU] & 0x80) != 0;
    const bool control = (q.asyncKeys[VK_CONTROL] & 0x80) != 0;
    // Alt makes a system key, but Ctrl+Alt together gives plain key messages.
    const bool sys = (alt && !control) || vk == VK_MENU || vk == VK_F10;
    UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // Repeat count 1, bit 29 for Alt, bits 30 and 31 for a release; a release without Alt is
    // 0xC0000001.
    LPARAM lParam = 1;
    if (alt) lParam |= LPARAM{1} << 29;
    if (!down) lParam |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
    Queue(target, message, vk, lParam);
    return target;
}

// Bypasses the key tables: VK_PACKET stands in for a real key around the WM_CHAR, and no key is
// marked as held.
HWND InjectCharacter(char16_t c)
{
    ThreadQueue& q = CurrentQueue();
    HWND target = q.focus && Find(q.focus) ? q.focus : q.active;
    if (!target || !Find(target)) return nullptr;
    Queue(target, WM_KEYDOWN, VK_PACKET, 1);
    Queue(target, WM_CHAR, c, 1);
    Queue(target, WM_KEYUP, VK_PACKET, 1 | (LPARAM{1} << 30) | (LPARAM{1} << 31));
    return target;
}

std::size_t Beeps()
{
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    return Sys().beeps;
}

}  // namespace qvp::window

using namespace qvp::window;

// Windows' SetFocus: WM_KILLFOCUS to the old focus, WM_SETFOCUS to the new; a visible top-level window that is
// not active is activated first. A disabled window (or one under a disabled parent) cannot take the focus.
HWND SetFocus(HWND hWnd)
{
    ThreadQueue& q = CurrentQueue();
    HWND old = q.focus;
    if (!hWnd) {
        // Cleared before the message, so a handler asking GetFocus already sees none.
        q.focus = nullptr;
        if (old && Find(old)) SendMessageW(old, WM_KILLFOCUS, 0, 0);
        return old;
    }
    auto w = Live(hWnd);
    if (!w) return nullptr;
    if (w->threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (!IsEnabledChain(hWnd)) return nullptr;
    HWND top = TopOf(hWnd);
    // Handlers run by the activation may move the focus themselves, hence the second read of
    // q.focus.
    if (q.active != top && IsWindowVisible(top)) SetActiveWindow(top);
    old = q.focus;
    if (old == hWnd) return old;
    q.focus = hWnd;
    if (old && Find(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    // If the WM_KILLFOCUS handler moved the focus on or destroyed the window, WM_SETFOCUS would be
    // untrue and is left out.
    if (q.focus == hWnd && Find(hWnd)) SendMessageW(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus() { return CurrentQueue().focus; }

// Windows' SetActiveWindow: WM_NCACTIVATE and WM_ACTIVATE to the window losing activation, then to the one gaining
// it; answers the window active before.
HWND SetActiveWindow(HWND hWnd)
{
    ThreadQueue& q = CurrentQueue();
    HWND old = q.active;
    if (hWnd) {
        if (!Live(hWnd)) return nullptr;
        // A child stands for its top-level window; only those become active.
        hWnd = TopOf(hWnd);
    }
    if (old == hWnd) return old;
    // Both records change before any message, so handlers see the new state and a nested call for
    // the same window returns at once.
    q.active = hWnd;
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        Sys().foreground = hWnd;
    }
    if (old && Find(old)) {
        SendMessageW(old, WM_NCACTIVATE, FALSE, reinterpret_cast<LPARAM>(hWnd));
        SendMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(hWnd));
    }
    // Skipped when a handler of the losing window has activated another one meanwhile.
    if (hWnd && Find(hWnd) && q.active == hWnd) {
        SendMessageW(hWnd, WM_NCACTIVATE, TRUE, reinterpret_cast<LPARAM>(old));
        SendMessageW(hWnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(old));
    } else if (!hWnd && q.focus) {
        // Only giving up activation altogether drops the focus here; gaining it sets none.
        SetFocus(nullptr);
    }
    return old;
}

HWND GetActiveWindow() { return CurrentQueue().active; }

BOOL SetForegroundWindow(HWND hWnd)
{
    if (!Live(hWnd)) return FALSE;
    SetActiveWindow(hWnd);
    return TRUE;
}

// A destroyed foreground window is not cleared here, only answered as null.
HWND GetForegroundWindow()
{
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    return Sys().foreground && Find(Sys().foreground) ? Sys().foreground : nullptr;
}

HWND SetCapture(HWND hWnd)
{
    ThreadQueue& q = CurrentQueue();
    HWND old = q.capture;
    // A dead handle leaves the present capture as it was.
    if (hWnd && !Live(hWnd)) return nullptr;
    q.capture = hWnd;
    // Taking the capture again for the same window sends nothing.
    if (old && old != hWnd && Find(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
    return old;
}

HWND GetCapture() { return CurrentQueue().capture; }

BOOL ReleaseCapture()
{
    ThreadQueue& q = CurrentQueue();
    HWND old = q.capture;
    // Cleared first, so a handler of WM_CAPTURECHANGED that releases again finds nothing to do.
    q.capture = nullptr;
    if (old && Find(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

SHORT GetKeyState(int nVirtKey)
{
    const BYTE k = CurrentQueue().keys[nVirtKey & 0xFF];
    // A held key must come out negative, since callers test for < 0: 0x81 becomes 0xFF81, which is
    // -127. This reads the keys table, not the asyncKeys that PressAsync writes.
    return static_cast<SHORT>(((k & 0x80) ? 0xFF80 : 0) | (k & 0x01));
}

SHORT GetAsyncKeyState(int vKey)
{
    const BYTE k = CurrentQueue().asyncKeys[vKey & 0xFF];
    // Only "held" is reported; the toggle bit is left out.
    return static_cast<SHORT>((k & 0x80) ? 0x8000 : 0);
}

BOOL GetCursorPos(LPPOINT lpPoint)
{
    if (!lpPoint) return FALSE;
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    *lpPoint = Sys().cursor;
    return TRUE;
}

BOOL SetCursorPos(int X, int Y)
{
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    // Only the stored position changes; no mouse move is queued and no leave is checked until the
    // next injected mouse input.
    Sys().cursor = POINT{X, Y};
    return TRUE;
}

BOOL MessageBeep(UINT uType)
{
    (void)uType;
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    // No sound is made; the count is what Beeps answers.
    ++Sys().beeps;
    return TRUE;
}

// Windows' TrackMouseEvent for TME_LEAVE; the rules are in win/message.h.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack)
{
    if (!lpEventTrack || lpEventTrack->cbSize != sizeof(TRACKMOUSEEVENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ThreadQueue& q = CurrentQueue();
    DWORD flags = lpEventTrack->dwFlags;
    // A query is answered first and writes into the caller's structure, so its hwndTrack need not
    // be a live window.
    if (flags & TME_QUERY) {
        lpEventTrack->dwFlags = q.leaveTracked ? TME_LEAVE : 0;
        lpEventTrack->hwndTrack = q.leaveTracked;
        lpEventTrack->dwHoverTime = 0;
        return TRUE;
    }
    if (flags & (TME_HOVER | TME_NONCLIENT)) {
        SetLastError(ERROR_INVALID_FLAGS);
        return FALSE;
    }
    if (!Live(lpEventTrack->hwndTrack)) return FALSE;
    if (flags & TME_CANCEL) {
        // Another window's tracking is left alone, and the call still succeeds.
        if ((flags & TME_LEAVE) && q.leaveTracked == lpEventTrack->hwndTrack) q.leaveTracked = nullptr;
        return TRUE;
    }
    if (flags & TME_LEAVE) {
        POINT pt;
        GetCursorPos(&pt);
        // With the pointer already elsewhere the leave is posted at once and nothing is tracked.
        if (WindowFromPoint(pt) != lpEventTrack->hwndTrack) {
            PostMessageW(lpEventTrack->hwndTrack, WM_MOUSELEAVE, 0, 0);
        } else {
            // One window per queue is tracked; a later request replaces the earlier one without a
            // message to it.
            q.leaveTracked = lpEventTrack->hwndTrack;
        }
    }
    return TRUE;
}
