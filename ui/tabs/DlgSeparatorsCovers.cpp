/*
 * Selects the separators and covers flag for COpenFlagDialog, and otherwise passes on what the
 * constructor is given.
 */
#include "ui/tabs/DlgSeparatorsCovers.h"

namespace Qvui {

CDlgSeparatorsCovers::CDlgSeparatorsCovers(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name,
                                           bool permission)
    : COpenFlagDialog(uiInfo, dataMgr, name, permission, "IsOpenSeparatorsCoversDialog")
{
}

}  // namespace Qvui
