// A static text that titles a group of controls: shown bold unless the model asks for plain titles.
#pragma once

#include "ui/controls/StaticText.h"

namespace Qvui {

class CStaticTextTitle : public CStaticText {
public:
    CStaticTextTitle(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name,
                     std::string ownerName)
        : CStaticText(uiInfo, dataMgr, dialog, name, std::move(ownerName), 3)
    {
    }

    void SetTitleBold() override;
};

}  // namespace Qvui
