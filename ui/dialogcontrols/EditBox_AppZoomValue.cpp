/*
 * Passes the number on to the base check only when "CurrentDisplay" contains the graphics tab's
 * name.
 */
#include "ui/dialogcontrols/EditBox_AppZoomValue.h"

#include <string>

namespace Qvui {

bool CEditBox_AppZoomValue::Validate()
{
    if (ReadSetting("CurrentDisplay").find("TAB_T005_Graphics") == std::string::npos) return true;
    return CEditBox_Value::Validate();
}

}  // namespace Qvui
