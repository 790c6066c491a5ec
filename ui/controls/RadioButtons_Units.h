// A unit radio group: it returns its feature to the default option whenever its page or dialog opens (the
// dialog command's snapshot undoes that on Cancel).
#pragma once

#include "ui/controls/RadioButtons.h"

namespace Qvui {

class CRadioButtons_Units : public CRadioButtons {
public:
    using CRadioButtons::CRadioButtons;

    bool Init(CToolTip* toolTip) override;
    void RefreshWith(int flags, bool loaded) override;
};

}  // namespace Qvui
