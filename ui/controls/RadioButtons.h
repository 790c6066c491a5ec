// A radio group: one button per option of a feature (the group's layout children, in option order), each
// labelled with its option, the current option's button checked. A click selects the option through the engine
// and always asks for a refresh, so a refused choice gets its previous check back.
#pragma once

#include <vector>

#include "ui/controls/CtrlBase.h"

namespace Qvui {

class CRadioButtons : public CCtrlBase {
public:
    struct RadioButton {
        HWND window = nullptr;
        int id = 0;
        std::string helpTopic;
    };

    using CCtrlBase::CCtrlBase;
    ~CRadioButtons() override;

    bool Init(CToolTip* toolTip) override;
    void UpdateDisplayState() override;
    bool IsCtrlId(int id) override;
    bool IsCtrlWindow(HWND window) override;
    void InitControl(CMsgInfo& msg) override;
    LRESULT OnCommand(CMsgInfo& msg) override;
    LRESULT OnToolTipText(CMsgInfo& msg) override;
    // The topic of the button the message is about (its own, else the group's); the group's otherwise.
    std::string GetHelpTopic(const CMsgInfo& msg) override;
    void RefreshValue(int flags, bool loaded) override;
    void RefreshState() override;

    virtual bool SetButtonTexts();

    const std::vector<RadioButton>& Buttons() const { return buttons_; }

private:
    // The group's layout children with their item ids and windows.
    std::vector<RadioButton> ListButtons(bool withHelp);
    // The number of buttons that stand for an option: extra layout children stand for none.
    size_t OptionButtonCount();

    std::vector<RadioButton> buttons_;
};

}  // namespace Qvui
