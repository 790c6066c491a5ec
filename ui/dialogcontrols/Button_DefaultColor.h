// The Defaults buttons of the colour tab and of the colour-profile page: they also forget the chosen monitor and
// input-image profiles, which no feature default brings back.
#pragma once

#include "ui/controls/Button.h"

namespace Qvui {

class CButton_DefaultColor : public CButton {
public:
    using CButton::CButton;
    ~CButton_DefaultColor() override;
    // Empties "MonitorICCSetting" and "InputImageICCSetting", then resets as a Defaults button does.
    void ResetDefaults() override;
};

class CButton_DefaultProFile : public CButton {
public:
    using CButton::CButton;
    ~CButton_DefaultProFile() override;
    void ResetDefaults() override;
};

}  // namespace Qvui
