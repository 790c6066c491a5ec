// The dialog font of a template and its base units (cxChar, cyChar), which dialog units are measured in.
#pragma once

#include "window/DialogTemplate.h"

namespace qvp::window {

// The font handed to the dialog and its items with WM_SETFONT for a template with DS_SETFONT: its face, its
// point size at the screen's resolution, its weight, italic and character set. The dialog owns it and deletes it
// when it ends. Null without DS_SETFONT: the items keep the system font.
HFONT DialogFontHandle(const DialogTemplate& t);
// The base units of a font (null: the system font), measured as Windows measures them: the average width of the
// 52 Latin letters and the text height (qvp::gdi::DialogBaseUnits).
SIZE DialogFontBaseUnits(HFONT font);

}  // namespace qvp::window
