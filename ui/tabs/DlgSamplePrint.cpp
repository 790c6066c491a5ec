/*
 * Forwards the four constructor arguments to CDspDlg and adds no behaviour of its own.
 */
#include "ui/tabs/DlgSamplePrint.h"

namespace Qvui {

CDlgSamplePrint::CDlgSamplePrint(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name,
                                 bool permission)
    : CDspDlg(uiInfo, dataMgr, name, permission)
{
}

}  // namespace Qvui
