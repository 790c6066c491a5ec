/*
 * The flag limits the focus change to one per undo: an update that sees another mode, or no
 * record, clears it for the next undo.
 */
#include "ui/dialogcontrols/Button_SP_Help.h"

#include "ui/dialogcontrols/SPListCommands.h"
#include "ui/specialpages/SP_ListViewDisplayInfo.h"
#include "win/window.h"

namespace Qvui {

void CButton_SP_Help::UpdateDisplayState()
{
    CSP_ListViewDisplayInfo* record = SPListRecord();
    if (!record || record->GetMode() != CSP_ListViewDisplayInfo::kModeUndone) {
        focusTaken_ = false;
        return;
    }
    if (focusTaken_) return;
    SetFocus(GetWindow());
    focusTaken_ = true;
}

}  // namespace Qvui
