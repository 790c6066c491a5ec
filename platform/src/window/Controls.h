// What the standard controls share: their state behind the first window word, notifications to the parent and
// the measures of their font.
#pragma once

#include <memory>
#include <string>

#include "win/controls.h"

namespace qvp::window {

// Registers "Button", "Static", "Edit", "ListBox", "ComboLBox" and "ComboBox" (with their atoms 0x80 to 0x85 where
// Windows has them); called with the other built-in classes.
void RegisterStandardControls();

// The controls' window procedures.
WNDPROC ButtonProcedure();
WNDPROC StaticProcedure();
WNDPROC EditProcedure();
WNDPROC ListBoxProcedure();
WNDPROC ComboBoxProcedure();

// The control's state object, kept behind its first window word from WM_NCCREATE to WM_NCDESTROY.
template <typename State>
State* StateOf(HWND h)
{
    return reinterpret_cast<State*>(GetWindowLongPtrW(h, 0));
}
template <typename State>
State* MakeState(HWND h)
{
    auto* s = new State;
    SetWindowLongPtrW(h, 0, reinterpret_cast<LONG_PTR>(s));
    return s;
}
template <typename State>
void DropState(HWND h)
{
    delete StateOf<State>(h);
    SetWindowLongPtrW(h, 0, 0);
}

// WM_COMMAND with the control's id and the code to its parent.
void Notify(HWND control, WORD code);
// The height of a line (tmHeight) and the width of a text in the control's font (WM_GETFONT; the system font when
// it has none).
int LineHeight(HWND control);
int TextWidth(HWND control, std::u16string_view text);

}  // namespace qvp::window
