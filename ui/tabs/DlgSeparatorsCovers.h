// CDlgSeparatorsCovers: the separators and covers dialog.
#pragma once

#include "ui/tabs/OpenFlagDialog.h"

namespace Qvui {

class CDlgSeparatorsCovers : public COpenFlagDialog {
public:
    CDlgSeparatorsCovers(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name, bool permission);
};

}  // namespace Qvui
