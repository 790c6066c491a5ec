/*
 * The constructor hands its four arguments straight to CDspDlg and adds nothing to them.
 */
#include "ui/tabs/DlgSecurePrint.h"

namespace Qvui {

CDlgSecurePrint::CDlgSecurePrint(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name,
                                 bool permission)
    : CDspDlg(uiInfo, dataMgr, name, permission)
{
}

}  // namespace Qvui
