// The window classes of property sheets, registered with the other built-in classes.
#pragma once

#include "win/prsht.h"

namespace qvp::window {

// "SysTabControl32".
void RegisterTabControl();

// The record a live page handle keeps (the one its WM_INITDIALOG's lParam points at), or null for anything else.
const PROPSHEETPAGEW* PageRecord(HPROPSHEETPAGE page);

}  // namespace qvp::window
