// A button that always reads as a dialog opener: its label takes the title style of buttons that open a dialog,
// whatever its "*Action:" says.
#pragma once

#include "ui/controls/Button.h"

namespace Qvui {

class CButton_DOT : public CButton {
public:
    CButton_DOT(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name,
                std::string ownerName);
    ~CButton_DOT() override;
    std::u16string GetDisplayText() override;
};

}  // namespace Qvui
