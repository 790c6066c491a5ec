// What the special-pages list and its buttons share: the process-wide list (record 0), storing it as
// "SpecialPagesSummary", the dialog of a selection's kind, and opening an add or edit dialog with the record's
// pending and last operations kept.
#pragma once

#include <string>

#include "win/types.h"

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

class CCtrlBase;
class CSP_ListViewDisplayInfo;

// Record 0, fetched anew at every use; null without a registry.
CSP_ListViewDisplayInfo* SPListRecord();

// Stores the record's serialised bytes as "SpecialPagesSummary".
void StoreSPListRecord(Qvpf::IDataMgr* dataMgr, CSP_ListViewDisplayInfo* record);

// The add dialog for a selection of the kind (GetSelectionKind): covers, inserts or exceptions; empty for a mix or
// nothing.
const char* SPDialogForKind(int kind);

// Opens the named dialog for the control through the command that snapshots every setting and restores them when
// the dialog is cancelled; the dialog's result (1 for OK), 0 for an empty name or when no dialog opened.
INT_PTR OpenDialogTracked(CCtrlBase* control, const std::string& dialogName);

// When a tracked dialog's OK records its operation as the last one.
enum class RecordOperation { OnOk, OnOkWithChange };

// Opens the dialog with the record's pending operation set to `operation` while it is open. OK (as `when` says)
// makes `operation` the last operation; anything else puts the last operation back as it was. The dialog's result.
INT_PTR RunTrackedSPDialog(CCtrlBase* control, const std::string& dialogName, int operation, RecordOperation when);

}  // namespace Qvui
