/*
 * A click turns the kind of the selection into a dialog name and hands it to OpenDialogAction,
 * which runs that dialog under the edit mode and records it on OK with a change.
 */
#include "ui/dialogcontrols/Button_SP_Edit.h"

#include "ui/dialogcontrols/SPListCommands.h"
#include "ui/specialpages/SP_ListViewDisplayInfo.h"
#include "win/window.h"

namespace Qvui {

void CButton_SP_Edit::UpdateDisplayState()
{
    CSP_ListViewDisplayInfo* record = SPListRecord();
    SetDisplayState(record && record->HasUniformSelection() ? GetDisplayState() : kStateDimmed, nullptr);
}

LRESULT CButton_SP_Edit::OnCommand(CMsgInfo& /*msg*/)
{
    if (CSP_ListViewDisplayInfo* record = SPListRecord()) {
        int count = 0;
        // GetSelectionKind also fills in a count, which is not needed here.
        OpenDialogAction(SPDialogForKind(record->GetSelectionKind(&count)));
    }
    SetFocus(GetWindow());
    return 1;
}

void CButton_SP_Edit::OpenDialogAction(const std::string& dialogName)
{
    RunTrackedSPDialog(this, dialogName, CSP_ListViewDisplayInfo::kModeSelectionEdited,
                       RecordOperation::OnOkWithChange);
}

}  // namespace Qvui
