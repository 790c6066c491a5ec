// The special-pages Undo button: brings back the list before the last change. After the list was emptied by a
// delete, or by Delete all, it takes the keyboard focus once, so that the focus does not stay on a dimmed
// button; later refreshes leave the focus where the user put it.
#pragma once

#include "ui/controls/Button.h"

namespace Qvui {

class CButton_SP_Undo : public CButton {
public:
    using CButton::CButton;
    void UpdateDisplayState() override;
    LRESULT OnCommand(CMsgInfo& msg) override;

private:
    // Set when the button took the focus for the present last operation.
    bool focusTaken_ = false;
};

}  // namespace Qvui
