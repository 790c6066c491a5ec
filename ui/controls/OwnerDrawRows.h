// What the owner-drawn lists of the control library share when they draw a row: its text and background colours
// and the small pictures of the model's layout resource DLL.
#pragma once

#include "win/controls.h"
#include "win/types.h"

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

// Grey text for a disabled row, the highlight text colour for a selected one; returns the colour it replaced.
COLORREF SetRowTextColor(DRAWITEMSTRUCT* item);
// Fills the row: the highlight colour when selected (button face when also disabled), else the current background;
// returns the background colour it found.
COLORREF FillRowBackground(DRAWITEMSTRUCT* item);
// An icon of the layout resource DLL, shared (the system keeps it: never destroyed); a width and height of 0 load
// the system's icon size. Null when the DLL has none.
HICON LoadLayoutIcon(Qvpf::IDataMgr* dataMgr, int id, int width, int height);

}  // namespace Qvui
