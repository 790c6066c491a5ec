/*
 * Binds COpenFlagDialog to the folding flag; the constructor does nothing else.
 */
#include "ui/tabs/DlgFolding.h"

namespace Qvui {

CDlgFolding::CDlgFolding(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name, bool permission)
    : COpenFlagDialog(uiInfo, dataMgr, name, permission, "IsOpenFoldingDialog")
{
}

}  // namespace Qvui
