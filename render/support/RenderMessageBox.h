// The message boxes of the render side. The render plug-in often runs where no one can answer a box (inside
// the spooler, with no terminal and no scripted answers); a box shown there would take its default button,
// and for a box whose default means "try again" that would retry for ever. Every box of the render side
// therefore goes through ShowRenderMessageBox, which gives the box to whoever can answer it (scripted
// answers, an answer provider, driven windows) and otherwise answers it itself with the answer the caller
// names for that case, writing why into the debug log.
#pragma once

#include "win/types.h"

namespace Qvrend {

// MessageBoxW(owner, text, caption, style) when someone can answer; otherwise `unattendedAnswer` (IDOK,
// IDCANCEL …) without showing the box. The result is the button, 0 when the box could not be shown.
int ShowRenderMessageBox(HWND owner, const WCHAR* text, const WCHAR* caption, UINT style, int unattendedAnswer);

}  // namespace Qvrend
