// A message box as a modal "#32770" window with a label, an icon and its buttons (Static and Button items).
#pragma once

#include <string>

#include "win/types.h"

namespace qvp::window {

// Runs the box modally and answers the button pressed; 0 with the error set when it cannot be shown (a style
// without buttons: ERROR_INVALID_MSGBOX_STYLE; a bad owner; a control class that is not registered).
int MessageBoxWindow(HWND owner, const std::u16string& text, const std::u16string& caption, UINT style);

// Whether a window is a box that MessageBoxWindow shows (its text is the item 0xFFFF).
bool IsMessageBoxWindow(HWND window);

}  // namespace qvp::window
