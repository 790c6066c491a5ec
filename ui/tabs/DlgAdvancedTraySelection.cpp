/*
 * Passes the constructor's arguments to COpenFlagDialog and adds the name of the flag that belongs
 * to this dialog.
 */
#include "ui/tabs/DlgAdvancedTraySelection.h"

namespace Qvui {

CDlgAdvancedTraySelection::CDlgAdvancedTraySelection(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr,
                                                     const std::string& name, bool permission)
    : COpenFlagDialog(uiInfo, dataMgr, name, permission, "IsOpenAdvancedTraySelection")
{
}

}  // namespace Qvui
