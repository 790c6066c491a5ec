// A static text that follows a feature: by default its display name, written into the control itself.
#pragma once

#include "ui/controls/CtrlBase.h"

namespace Qvui {

class CStaticText : public CCtrlBase {
public:
    CStaticText(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name,
                std::string ownerName, int titleStyle);
    ~CStaticText() override;

    void InitControl(CMsgInfo& msg) override;
    // The text again when anything changed, then the display state.
    bool Refresh(CMsgInfo& msg) override;
    int GetTextCtrlId() override;
    // Plain texts are never bold.
    void SetTitleBold() override;

    virtual HWND GetSubclassWindow();

    const std::string& GetOwnerName() const { return ownerName_; }

protected:
    // The bold label of the control base, for the kinds that are titles.
    void SetBaseTitleBold() { CCtrlBase::SetTitleBold(); }

private:
    std::string ownerName_;
};

}  // namespace Qvui
