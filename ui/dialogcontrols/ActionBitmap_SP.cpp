/*
 * Routes the special-pages add pictures into the tracked dialog opening. Each class hands OpenAdd
 * its kind number, the operation to record and the condition for recording it. The insert and
 * exception classes first ask the list's record for room, with the same test for cursor and click,
 * so the two always agree.
 */
#include "ui/dialogcontrols/ActionBitmap_SP.h"

#include "ui/dialogcontrols/SPListCommands.h"
#include "ui/specialpages/SP_ListViewDisplayInfo.h"

namespace Qvui {
namespace {

// The add of the kind's dialog through the tracked opening; any other dialog as a picture opens it.
INT_PTR OpenAdd(CCtrlBase* picture, const std::string& dialogName, int kind, int operation, RecordOperation when)
{
    // The qualified call bypasses the picture's own override, which would lead straight back here
    // and recurse without end.
    if (dialogName != SPDialogForKind(kind)) return picture->CCtrlBase::OpenDialog(dialogName);
    return RunTrackedSPDialog(picture, dialogName, operation, when);
}

bool CanAddInsert()
{
    CSP_ListViewDisplayInfo* record = SPListRecord();
    // Without a list record nothing can be added, so the picture stays inactive.
    return record && record->CanAddInsert();
}

bool CanAddException()
{
    CSP_ListViewDisplayInfo* record = SPListRecord();
    return record && record->CanAddException();
}

}  // namespace

INT_PTR CActionBitmap_Covers::OpenDialog(const std::string& dialogName)
{
    return OpenAdd(this, dialogName, 1, CSP_ListViewDisplayInfo::kModeCoversAdded, RecordOperation::OnOkWithChange);
}

LRESULT CActionBitmap_Inserts::OnSetCursor(CMsgInfo& msg)
{
    return CanAddInsert() ? CActionBitmap::OnSetCursor(msg) : 1;
}

LRESULT CActionBitmap_Inserts::OnClick(CMsgInfo& msg) { return CanAddInsert() ? CActionBitmap::OnClick(msg) : 1; }

INT_PTR CActionBitmap_Inserts::OpenDialog(const std::string& dialogName)
{
    return OpenAdd(this, dialogName, 3, CSP_ListViewDisplayInfo::kModeInsertsAdded, RecordOperation::OnOk);
}

LRESULT CActionBitmap_Exceptions::OnSetCursor(CMsgInfo& msg)
{
    return CanAddException() ? CActionBitmap::OnSetCursor(msg) : 1;
}

LRESULT CActionBitmap_Exceptions::OnClick(CMsgInfo& msg)
{
    return CanAddException() ? CActionBitmap::OnClick(msg) : 1;
}

INT_PTR CActionBitmap_Exceptions::OpenDialog(const std::string& dialogName)
{
    return OpenAdd(this, dialogName, 4, CSP_ListViewDisplayInfo::kModeExceptionsAdded, RecordOperation::OnOk);
}

}  // namespace Qvui
