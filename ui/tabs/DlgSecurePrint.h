// CDlgSecurePrint: the secure-print dialog, where the user ID and pass code of a held job are entered. It keeps no open-dialog flag: the job-type checks open it themselves and its input decides the job.
#pragma once

#include "ui/display/DspDlg.h"

namespace Qvui {

class CDlgSecurePrint : public CDspDlg {
public:
    CDlgSecurePrint(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name, bool permission);
};

}  // namespace Qvui
