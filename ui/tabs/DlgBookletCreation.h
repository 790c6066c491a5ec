// CDlgBookletCreation: the booklet creation and booklet finishing dialogs.
#pragma once

#include "ui/tabs/OpenFlagDialog.h"

namespace Qvui {

class CDlgBookletCreation : public COpenFlagDialog {
public:
    CDlgBookletCreation(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name, bool permission);
};

}  // namespace Qvui
