/*
 * Gives COpenFlagDialog the poster booklet flag to work with and forwards the remaining arguments
 * as they are.
 */
#include "ui/tabs/DlgPosterBooklet.h"

namespace Qvui {

CDlgPosterBooklet::CDlgPosterBooklet(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name,
                                     bool permission)
    : COpenFlagDialog(uiInfo, dataMgr, name, permission, "IsOpenPosterBookletDialog")
{
}

}  // namespace Qvui
