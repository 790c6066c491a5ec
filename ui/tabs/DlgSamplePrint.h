// CDlgSamplePrint: the sample-print dialog, where the user ID of a proof job is entered. It keeps no open-dialog flag: the job-type checks open it themselves and its input decides the job.
#pragma once

#include "ui/display/DspDlg.h"

namespace Qvui {

class CDlgSamplePrint : public CDspDlg {
public:
    CDlgSamplePrint(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name, bool permission);
};

}  // namespace Qvui
