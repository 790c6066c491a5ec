// A radio group inside a group box, whose title is the box itself.
#pragma once

#include "ui/controls/RadioButtons.h"

namespace Qvui {

class CRadioButtons_withGroupBox : public CRadioButtons {
public:
    CRadioButtons_withGroupBox(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name)
        : CRadioButtons(uiInfo, dataMgr, dialog, name, 0)
    {
    }
};

}  // namespace Qvui
