// The dialog manager's focus moves, shared by the dialog procedure and the dialog keyboard.
#pragma once

#include "win/message.h"
#include "win/types.h"

namespace qvp::window {

// Gives an item of a dialog the focus as the dialog manager does: an edit control (DLGC_HASSETSEL) gets all its
// text selected.
void SetDialogFocus(HWND dlg, HWND item);
// Puts the focus back where the dialog had it when it was last active (its first tab stop without one).
void RestoreDialogFocus(HWND dlg);
// IsDialogMessageW as a modal loop calls it: a property sheet takes the message first, through
// PSM_ISDIALOGMESSAGE, as its own loop gives it on Windows (its page keys, then the dialog manager's).
BOOL ModalDialogMessage(HWND dlg, MSG* msg);

}  // namespace qvp::window
