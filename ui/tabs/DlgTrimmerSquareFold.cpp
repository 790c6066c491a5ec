/*
 * Ties COpenFlagDialog to the trimmer and square-fold flag and forwards the rest of the
 * constructor's arguments.
 */
#include "ui/tabs/DlgTrimmerSquareFold.h"

namespace Qvui {

CDlgTrimmerSquareFold::CDlgTrimmerSquareFold(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name,
                                             bool permission)
    : COpenFlagDialog(uiInfo, dataMgr, name, permission, "IsOpenTrimmerSquareFoldDialog")
{
}

}  // namespace Qvui
