// The toner-save setting as a combo box; it takes the "TXT_T005_TonerSave" label along when the layout binds that
// label to "TonerSaveTitleComboBox".
#pragma once

#include "ui/controls/ComboBox.h"

namespace Qvui {

class CComboBox_TonerSave : public CComboBox {
public:
    using CComboBox::CComboBox;
    ~CComboBox_TonerSave() override;
    void UpdateDisplayState() override;
};

}  // namespace Qvui
