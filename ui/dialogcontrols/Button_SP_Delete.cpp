/*
 * Two buttons that ask first and then change the shared list record. The record deletes and syncs
 * with the data manager, and only when that succeeds is the mode set and the record stored. Their
 * display updates dim them when there is nothing to delete.
 */
#include "ui/dialogcontrols/Button_SP_Delete.h"

#include "framework/constraints/CstMessages.h"
#include "framework/model/IDataMgr.h"
#include "ui/dialogcontrols/SPListCommands.h"
#include "ui/specialpages/SP_ListViewDisplayInfo.h"
#include "win/msgbox.h"
#include "win/window.h"

namespace Qvui {
namespace {

// Asks the delete question of the strings; true for Yes.
bool ConfirmDelete(CCtrlBase* button, DWORD captionId, DWORD textId)
{
    Qvpf::IDataMgr* dataMgr = button->GetDataMgr();
    std::u16string strings;
    // After a failed lookup anything already written to the name is dropped, and the question is
    // still asked.
    if (!dataMgr || !dataMgr->GetDefaultResourceDll("String", &strings)) strings.clear();
    return Qvpf::CCstMessage_94(dataMgr, strings, button->GetDlgWindow()).ShowWithArgs(captionId, textId) == IDYES;
}

}  // namespace

void CButton_SP_Delete::UpdateDisplayState()
{
    CSP_ListViewDisplayInfo* record = SPListRecord();
    SetDisplayState(record && record->HasSelection() ? GetDisplayState() : kStateDimmed, nullptr);
}

LRESULT CButton_SP_Delete::OnCommand(CMsgInfo& msg)
{
    if (ConfirmDelete(this, 4057, 4058)) {
        // The record is fetched after the question has closed; without one, only the refresh
        // follows.
        CSP_ListViewDisplayInfo* record = SPListRecord();
        if (record && record->DeleteSelectedAndSync(GetDataMgr())) {
            record->SetMode(CSP_ListViewDisplayInfo::kModeSelectionDeleted);
            StoreSPListRecord(GetDataMgr(), record);
        }
        msg.PostRefresh();
    }
    SetFocus(GetWindow());
    return 1;
}

void CButton_SP_DeleteAll::UpdateDisplayState()
{
    CSP_ListViewDisplayInfo* record = SPListRecord();
    SetDisplayState(record && record->HasElements() ? GetDisplayState() : kStateDimmed, nullptr);
}

LRESULT CButton_SP_DeleteAll::OnCommand(CMsgInfo& msg)
{
    if (ConfirmDelete(this, 4059, 4060)) {
        CSP_ListViewDisplayInfo* record = SPListRecord();
        if (record && record->DeleteAllAndSync(GetDataMgr())) {
            // This mode alone tells the Undo button that the list was emptied; after
            // kModeSelectionDeleted it also checks HasElements.
            record->SetMode(CSP_ListViewDisplayInfo::kModeAllDeleted);
            StoreSPListRecord(GetDataMgr(), record);
        }
        msg.PostRefresh();
    }
    SetFocus(GetWindow());
    return 1;
}

}  // namespace Qvui
