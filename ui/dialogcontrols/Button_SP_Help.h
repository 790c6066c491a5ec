// The special-pages Help button. After an undo the Undo button is dimmed and would leave the focus nowhere: the
// first refresh after it gives this button the focus, once.
#pragma once

#include "ui/controls/Button.h"

namespace Qvui {

class CButton_SP_Help : public CButton {
public:
    using CButton::CButton;
    // Never changes the button's state; only the focus.
    void UpdateDisplayState() override;

private:
    bool focusTaken_ = false;
};

}  // namespace Qvui
