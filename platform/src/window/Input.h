// Input as a user gives it, for the driver: mouse buttons and moves at a screen point, keys. Each goes through hit
// testing (WM_NCHITTEST) to the window under the point (or the capture), updates the asynchronous key state and is
// queued for the window's thread, as Windows' input queue does.
#pragma once

#include "window/WindowSystem.h"

namespace qvp::window {

enum class MouseButton { Left, Right };
enum class MouseAction { Move, Down, Up, DoubleClick };

// A mouse event at a screen point: WM_SETCURSOR and WM_MOUSEACTIVATE are sent, the button message queued (the
// non-client one outside the client area). WM_MOUSELEAVE is queued for a window tracked with TME_LEAVE that the
// point has left. Answers the window that received it (null when the point hits no window or a disabled one).
HWND InjectMouse(POINT screen, MouseButton button, MouseAction action);
// A key going down or up, queued for the focus window (the active window without one): WM_KEYDOWN/WM_KEYUP, or
// WM_SYSKEYDOWN/WM_SYSKEYUP while Alt is down (and for Alt itself). Answers the window.
HWND InjectKey(UINT vk, bool down);
// A turn of the mouse wheel at a screen point (delta in WHEEL_DELTA steps of 120, positive away from the user):
// WM_MOUSEWHEEL queued for the enabled window under the point, as Windows 10 sends it by default. Answers the
// window.
HWND InjectWheel(POINT screen, int delta);
// A character typed without a key of its own (VK_PACKET): WM_KEYDOWN, WM_CHAR and WM_KEYUP for the focus.
HWND InjectCharacter(char16_t c);
// Beeps recorded by MessageBeep.
std::size_t Beeps();

}  // namespace qvp::window
