// What the list and combo boxes of the control library share: their rows of options, and when they draw a row
// themselves, its text and background colours and the small pictures of the model's layout resource DLL.
#pragma once

#include <functional>
#include <string>

#include "win/controls.h"
#include "win/gdidraw.h"
#include "win/types.h"

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

class CCtrlBase;

// Refills the control's list (or combo) box with one row per option the engine does not hide, in the control's
// text form; `added`, when given, sees each row's text.
void FillOptionRows(CCtrlBase* control, UINT resetMessage, UINT addMessage,
                    const std::function<void(const std::u16string&)>& added = nullptr);

// Draws a row through the control's own steps (text colour, background, picture, text) and puts the device
// context's colours back.
template <class Control>
LRESULT DrawOptionRow(Control* control, DRAWITEMSTRUCT* item)
{
    const COLORREF text = control->SetItemTextColor(item);
    const COLORREF background = control->FillItemBackground(item);
    control->DrawItemImage(item);
    control->DrawItemText(item);
    SetTextColor(item->hDC, text);
    SetBkColor(item->hDC, background);
    return 1;
}

// Grey text for a disabled row, the highlight text colour for a selected one; returns the colour it replaced.
COLORREF SetRowTextColor(DRAWITEMSTRUCT* item);
// Fills the row: the highlight colour when selected (button face when also disabled), else the current background;
// returns the background colour it found.
COLORREF FillRowBackground(DRAWITEMSTRUCT* item);
// An icon of the layout resource DLL, shared (the system keeps it: never destroyed); a width and height of 0 load
// the system's icon size. Null when the DLL has none.
HICON LoadLayoutIcon(Qvpf::IDataMgr* dataMgr, int id, int width, int height);

}  // namespace Qvui
