/*
 * The constructor supplies COpenFlagDialog with this dialog's flag name; the other arguments go
 * through unchanged.
 */
#include "ui/tabs/DlgBookletCreation.h"

namespace Qvui {

CDlgBookletCreation::CDlgBookletCreation(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name,
                                         bool permission)
    : COpenFlagDialog(uiInfo, dataMgr, name, permission, "IsOpenBookletCreationDialog")
{
}

}  // namespace Qvui
