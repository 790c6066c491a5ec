// The dialog font of a template and its base units (cxChar, cyChar), which dialog units are measured in.
#pragma once

#include "window/DialogTemplate.h"

namespace qvp::window {

// The font handed to the dialog and its items with WM_SETFONT for a template's font (null spec: no DS_SETFONT).
HFONT DialogFontHandle(const DialogFontSpec* spec);
// The base units of a template's font, or of the system font for a null spec, at the screen's resolution.
SIZE DialogFontBaseUnits(const DialogFontSpec* spec);

}  // namespace qvp::window
