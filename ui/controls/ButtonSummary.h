// The button beside a summary text: it shows a fixed icon and opens its menu under the summary.
#pragma once

#include "ui/controls/Button.h"

namespace Qvui {

class CButtonSummary : public CButton {
public:
    CButtonSummary(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name,
                   std::string ownerName, std::string summaryName);

    void InitControl(CMsgInfo& msg) override;
    void OpenMenu(const std::string& menuName) override;

private:
    std::string summaryName_;
};

}  // namespace Qvui
