// CDlgAdvancedTraySelection: the advanced tray selection dialog; its flag, unlike the others, has no "Dialog" at the end.
#pragma once

#include "ui/tabs/OpenFlagDialog.h"

namespace Qvui {

class CDlgAdvancedTraySelection : public COpenFlagDialog {
public:
    CDlgAdvancedTraySelection(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name,
                              bool permission);
};

}  // namespace Qvui
