// A static text showing the description ("*Description:", UTF-8) of the feature's current option.
#pragma once

#include "ui/controls/StaticText.h"

namespace Qvui {

class CStaticTextDescription : public CStaticText {
public:
    CStaticTextDescription(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name,
                           std::string ownerName)
        : CStaticText(uiInfo, dataMgr, dialog, name, std::move(ownerName), 0)
    {
    }

    // Also flags a changed description as a new value.
    int GetRefreshFlags() override;
    std::u16string GetDisplayText() override;
};

}  // namespace Qvui
