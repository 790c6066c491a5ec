// The menu window class ("#32768") of TrackPopupMenuEx.
#pragma once

#include "win/message.h"

namespace qvp::window {

// Registers "#32768" (atom 0x8000, as Windows'); called with the other built-in classes.
void RegisterMenuClass();
// While the thread shows a menu, its input (the mouse on the menu windows or anywhere else, the keys) belongs to
// the menu: a loop that drains the queue passes each message here first; true when the menu took it.
bool MenuTakes(const MSG& msg);

}  // namespace qvp::window
