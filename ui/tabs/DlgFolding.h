// CDlgFolding: the folding dialogs, with and without the trimmer.
#pragma once

#include "ui/tabs/OpenFlagDialog.h"

namespace Qvui {

class CDlgFolding : public COpenFlagDialog {
public:
    CDlgFolding(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name, bool permission);
};

}  // namespace Qvui
