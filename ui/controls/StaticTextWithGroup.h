// A static text over a group box, shown bold unless the model asks for plain titles.
#pragma once

#include "ui/controls/StaticText.h"

namespace Qvui {

class CStaticTextWithGroup : public CStaticText {
public:
    CStaticTextWithGroup(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name,
                         std::string ownerName)
        : CStaticText(uiInfo, dataMgr, dialog, name, std::move(ownerName), 0)
    {
    }

    void SetTitleBold() override;
};

}  // namespace Qvui
