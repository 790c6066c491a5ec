// The toner-save setting as a check box. The page's "TXT_T005_TonerSave" label belongs to the check box when the
// layout binds it to "TonerSaveTitle": it is then dimmed and hidden with the box.
#pragma once

#include "ui/controls/CheckBox.h"

namespace Qvui {

class CCheckBox_TonerSave : public CCheckBox {
public:
    using CCheckBox::CCheckBox;
    void UpdateDisplayState() override;
};

// Gives the toner-save label the control's display state when the layout binds the label to labelFeature.
void FollowTonerSaveLabel(CCtrlBase* control, const char* labelFeature);

}  // namespace Qvui
