// The read-only summary boxes of the tabs: a field that shows a summary text, never keeps the focus, opens its
// menu right under itself when it is clicked, ignores right clicks and looks like a normal field.
#pragma once

#include <string>

#include "ui/controls/EditBox.h"
#include "ui/controls/SubClassBase.h"

namespace Qvui {

// Swallows the right button and the context menu of a summary box.
class CSubClass_Summary : public CSubClassBase {
public:
    LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CEditBox_Summary : public CEditBox {
public:
    using CEditBox::CEditBox;

    void InitControl(CMsgInfo& msg) override;
    // Nothing is ever typed into a summary: there is nothing to check or keep; true.
    bool Validate() override { return true; }
    // On the focus: passes it on at once and opens the menu.
    LRESULT OnCommand(CMsgInfo& msg) override;
    LRESULT OnCtlColorStatic(CMsgInfo& msg) override;

    // Opens the named menu under the box; false for an empty name.
    virtual bool ShowSummaryMenu(const std::string& menuName);
    // The layout name of the box's menu; empty when it has none or may not open it now.
    virtual std::string GetMenuName() = 0;

private:
    CSubClass_Summary subClass_;
};

}  // namespace Qvui
