/*
 * Three buttons that react only to their own dialog's name, as SPDialogForKind gives it, and leave
 * the opening to RunTrackedSPDialog with the mode and the rule for recording it. The insert and
 * exception buttons also ask the shared list record whether one more fits.
 */
#include "ui/dialogcontrols/Button_SP_Add.h"

#include "ui/dialogcontrols/SPListCommands.h"
#include "ui/specialpages/SP_ListViewDisplayInfo.h"

namespace Qvui {

void CButton_SP_AddCovers::OpenDialogAction(const std::string& dialogName)
{
    if (dialogName != SPDialogForKind(1)) return;
    RunTrackedSPDialog(this, dialogName, CSP_ListViewDisplayInfo::kModeCoversAdded, RecordOperation::OnOkWithChange);
}

void CButton_SP_AddInserts::UpdateDisplayState()
{
    CSP_ListViewDisplayInfo* record = SPListRecord();
    // A missing record dims the button too; when an add is allowed, the button's own display state
    // is passed on unchanged.
    SetDisplayState(record && record->CanAddInsert() ? GetDisplayState() : kStateDimmed, nullptr);
}

void CButton_SP_AddInserts::OpenDialogAction(const std::string& dialogName)
{
    if (dialogName != SPDialogForKind(3)) return;
    RunTrackedSPDialog(this, dialogName, CSP_ListViewDisplayInfo::kModeInsertsAdded, RecordOperation::OnOk);
}

void CButton_SP_AddExceptions::UpdateDisplayState()
{
    CSP_ListViewDisplayInfo* record = SPListRecord();
    SetDisplayState(record && record->CanAddException() ? GetDisplayState() : kStateDimmed, nullptr);
}

void CButton_SP_AddExceptions::OpenDialogAction(const std::string& dialogName)
{
    if (dialogName != SPDialogForKind(4)) return;
    RunTrackedSPDialog(this, dialogName, CSP_ListViewDisplayInfo::kModeExceptionsAdded, RecordOperation::OnOk);
}

}  // namespace Qvui
