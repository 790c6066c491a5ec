// CDlgPosterBooklet: the poster booklet dialogs, with and without the trimmer and the creep.
#pragma once

#include "ui/tabs/OpenFlagDialog.h"

namespace Qvui {

class CDlgPosterBooklet : public COpenFlagDialog {
public:
    CDlgPosterBooklet(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name, bool permission);
};

}  // namespace Qvui
