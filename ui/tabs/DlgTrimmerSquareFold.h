// CDlgTrimmerSquareFold: the trimmer and square-fold dialog.
#pragma once

#include "ui/tabs/OpenFlagDialog.h"

namespace Qvui {

class CDlgTrimmerSquareFold : public COpenFlagDialog {
public:
    CDlgTrimmerSquareFold(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name, bool permission);
};

}  // namespace Qvui
