/*
 * Names the transparency separators flag to COpenFlagDialog, which receives the constructor's
 * other arguments unchanged.
 */
#include "ui/tabs/DlgTransparencySeparators.h"

namespace Qvui {

CDlgTransparencySeparators::CDlgTransparencySeparators(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr,
                                                       const std::string& name, bool permission)
    : COpenFlagDialog(uiInfo, dataMgr, name, permission, "IsOpenTransparencySeparatorsDialog")
{
}

}  // namespace Qvui
