// The application-zoom slider: the five items that draw its scale (10533 to 10537) are dimmed and hidden with it.
#pragma once

#include "ui/controls/SliderCtrl.h"

namespace Qvui {

class CSliderCtrl_AppZoomValue : public CSliderCtrl {
public:
    using CSliderCtrl::CSliderCtrl;
    void UpdateDisplayState() override;
};

}  // namespace Qvui
