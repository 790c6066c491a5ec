/*
 * A click puts the snapshot back and sets the mode that the Help button waits for. Each display
 * update also decides from the last mode and the flag whether to take the focus.
 */
#include "ui/dialogcontrols/Button_SP_Undo.h"

#include "ui/dialogcontrols/SPListCommands.h"
#include "ui/specialpages/SP_ListViewDisplayInfo.h"
#include "win/window.h"

namespace Qvui {

void CButton_SP_Undo::UpdateDisplayState()
{
    CSP_ListViewDisplayInfo* record = SPListRecord();
    const int own = GetDisplayState();
    const bool allowed = record && record->CanRevert(GetDataMgr());
    SetDisplayState(allowed ? own : kStateDimmed, nullptr);
    // Without a record this is kModeNone, so the test below does not reach HasElements through a
    // null pointer.
    const int last = record ? record->GetMode() : CSP_ListViewDisplayInfo::kModeNone;
    const bool emptied = (last == CSP_ListViewDisplayInfo::kModeSelectionDeleted && !record->HasElements()) ||
                         last == CSP_ListViewDisplayInfo::kModeAllDeleted;
    if (!emptied) {
        focusTaken_ = false;
        return;
    }
    // While the button is not usable the flag stays unset, so a later refresh can still take the
    // focus.
    if (own != kStateNormal || !allowed || focusTaken_) return;
    SetFocus(GetWindow());
    focusTaken_ = true;
}

LRESULT CButton_SP_Undo::OnCommand(CMsgInfo& msg)
{
    CSP_ListViewDisplayInfo* record = SPListRecord();
    if (record && record->RevertToSnapshot(GetDataMgr())) {
        record->SetMode(CSP_ListViewDisplayInfo::kModeUndone);
        StoreSPListRecord(GetDataMgr(), record);
    }
    msg.PostRefresh();
    return 1;
}

}  // namespace Qvui
