// CDlgTransparencySeparators: the transparency separators dialogs.
#pragma once

#include "ui/tabs/OpenFlagDialog.h"

namespace Qvui {

class CDlgTransparencySeparators : public COpenFlagDialog {
public:
    CDlgTransparencySeparators(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name,
                               bool permission);
};

}  // namespace Qvui
