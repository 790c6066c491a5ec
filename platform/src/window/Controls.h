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

// Keeps a window's vertical scroll bar to rows of which `page` fit from row `top`: shown while they do not fit
// (disabled then instead, with keepDisabled).
void SetRowBar(HWND h, int rows, int page, int top, bool keepDisabled = false);
// The first row (or pixel) a WM_VSCROLL or WM_HSCROLL code asks for, from `now`: a line, a page, the thumb's place
// (its 32-bit track position), the first or the last; within 0 .. last.
int ScrolledTo(HWND h, int bar, WPARAM code, int now, int line, int page, int last);

// WM_PAINT of a control: draw(dc) between BeginPaint and EndPaint.
template <typename F>
void Painted(HWND h, F&& draw)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    draw(dc);
    EndPaint(h, &ps);
}

// The platform's plain look, shared by the controls' painting.
// Asks the control's parent for its colours (message: a WM_CTLCOLOR* one) and selects the control's font into
// the context; answers the brush to fill with (the parent's, or the default one for the message).
HBRUSH ControlColors(HWND control, HDC dc, UINT message);
// Text of a control in its context's colours, or gray (COLOR_GRAYTEXT) when the control is disabled; the
// background is left as it is.
void ControlText(HWND control, HDC dc, std::u16string_view text, RECT rc, UINT format);
// A rectangle filled with one system colour and framed with another (-1: no frame).
void FlatBox(HDC dc, const RECT& rc, int fill, int frame);
// The arrow of a combo box's button or a scroll arrow: a small filled triangle pointing down (or up), centred.
void Arrow(HDC dc, const RECT& rc, bool up, int color);
// A check box's square (of a button, or a list or tree view's row): `face` framed by the shadow colour, with a check
// mark in `mark` when BST_CHECKED and a filled square in COLOR_GRAYTEXT when BST_INDETERMINATE, centred.
void CheckBox(HDC dc, const RECT& box, UINT check, int face, int mark);
// The same triangle pointing left (or right), for a horizontal scroll bar's arrows.
void SideArrow(HDC dc, const RECT& rc, bool left, int color);

}  // namespace qvp::window
