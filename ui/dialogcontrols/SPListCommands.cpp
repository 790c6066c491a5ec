#include "ui/dialogcontrols/SPListCommands.h"

#include "framework/model/IDataMgr.h"
#include "ui/controls/CtrlBase.h"
#include "ui/specialpages/SPDisplayInfoRegistry.h"
#include "ui/specialpages/SP_ListViewDisplayInfo.h"

namespace Qvui {
namespace {

// The kinds of the record's elements and the dialogs that add or edit them.
constexpr struct {
    int kind;
    const char* dialog;
} kKindDialogs[] = {
    {1, "DLG_D035_AddCovers"},
    {2, "DLG_D035_AddCovers"},
    {3, "DLG_D036_AddInserts"},
    {4, "DLG_D037_AddExceptions"},
};

}  // namespace

CSP_ListViewDisplayInfo* SPListRecord() { return GetSPDisplayInfo(GetSPDisplayInfoRegistry(), 0); }

void StoreSPListRecord(Qvpf::IDataMgr* dataMgr, CSP_ListViewDisplayInfo* record)
{
    if (!dataMgr || !record) return;
    DWORD size = 0;
    const BYTE* bytes = record->Serialize(&size);
    if (bytes) dataMgr->SetOptionBinary("SpecialPagesSummary", bytes, size);
}

const char* SPDialogForKind(int kind)
{
    for (const auto& row : kKindDialogs)
        if (row.kind == kind) return row.dialog;
    return "";
}

INT_PTR OpenDialogTracked(CCtrlBase* control, const std::string& dialogName)
{
    if (!control || dialogName.empty()) return 0;
    // The base opening: a control that routes its own openings here must not come back to itself.
    return control->CCtrlBase::OpenDialog(dialogName);
}

INT_PTR RunTrackedSPDialog(CCtrlBase* control, const std::string& dialogName, int operation, RecordOperation when)
{
    CSP_ListViewDisplayInfo* record = SPListRecord();
    if (!record) return 0;
    const int last = record->GetMode();
    record->SetEditMode(operation);
    const INT_PTR result = OpenDialogTracked(control, dialogName);
    if (result != 1) record->SetMode(last);
    else if (when == RecordOperation::OnOk || record->IsModified()) record->SetMode(operation);
    record->SetEditMode(0);
    return result;
}

}  // namespace Qvui
