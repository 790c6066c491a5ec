// The special-pages Delete and Delete all buttons: each asks first (Yes/No); Yes removes the selection or every
// element, keeps the list as "SpecialPagesSummary" and refreshes the page; No changes nothing. Both keep the
// focus.
#pragma once

#include "ui/controls/Button.h"

namespace Qvui {

class CButton_SP_Delete : public CButton {
public:
    using CButton::CButton;
    // Enabled while something is selected.
    void UpdateDisplayState() override;
    LRESULT OnCommand(CMsgInfo& msg) override;
};

class CButton_SP_DeleteAll : public CButton {
public:
    using CButton::CButton;
    // Enabled while the list has elements.
    void UpdateDisplayState() override;
    LRESULT OnCommand(CMsgInfo& msg) override;
};

}  // namespace Qvui
