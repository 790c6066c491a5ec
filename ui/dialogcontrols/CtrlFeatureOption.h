// Whether a setting has a given option, as the control sees it.
#pragma once

#include <string>

namespace Qvui {

class CCtrlBase;

// True when the control's data manager reads the feature's current option and it equals option exactly (case
// counts); false when the read fails.
bool IsCtrlFeatureOption(CCtrlBase* control, const std::string& feature, const std::string& option);

}  // namespace Qvui
