#include "ui/dialogcontrols/SliderCtrl_AppZoomValue.h"

#include "win/window.h"

namespace Qvui {

namespace {
// The marks and numbers of the slider's scale.
constexpr int kScaleItems[] = {10533, 10534, 10535, 10536, 10537};
}  // namespace

void CSliderCtrl_AppZoomValue::UpdateDisplayState()
{
    const int state = GetDisplayState();
    for (int id : kScaleItems)
        if (HWND item = GetDlgItem(GetDlgWindow(), id)) SetDisplayState(state, item);
    ApplyDisplayState(nullptr);
}

}  // namespace Qvui
