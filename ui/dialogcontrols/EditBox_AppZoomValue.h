// The application-zoom number. It is checked only while the graphics tab is on display: a wrong number left on
// that tab must not stop the sheet from applying from another page.
#pragma once

#include "ui/controls/EditBox_Value.h"

namespace Qvui {

class CEditBox_AppZoomValue : public CEditBox_Value {
public:
    using CEditBox_Value::CEditBox_Value;
    // True at once (nothing read or stored) unless "CurrentDisplay" contains "TAB_T005_Graphics".
    bool Validate() override;
};

}  // namespace Qvui
