// The check box of a two-option feature ("On"/"Off" or "True"/"False"): checked when the "On" (or "True") option
// is selected; a click selects the matching option through the constraint engine.
#pragma once

#include <cstdint>
#include <string>

#include "ui/controls/CtrlBase.h"

namespace Qvui {

class CCheckBox : public CCtrlBase {
public:
    CCheckBox(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name);
    ~CCheckBox() override;

    void InitControl(CMsgInfo& msg) override;
    // Selects the option of the box's new state.
    LRESULT OnCommand(CMsgInfo& msg) override;
    void RefreshState() override;
    // A check box carries its text itself.
    int GetTextCtrlId() override;
    void SetTitleBold() override;

    virtual HWND GetSubclassWindow();

    // The first option named "On"/"True" (checked) or "Off"/"False" (not checked); 0 when none is.
    uint32_t FindBoolOptionIndex(bool checked);
};

}  // namespace Qvui
