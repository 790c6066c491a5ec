// The OK button of the add inserts and add exceptions dialogs: dimmed while the page list it needs is empty.
#pragma once

#include <string>

#include "ui/controls/Button.h"

namespace Qvui {

class CButton_AddSPPages : public CButton {
public:
    using CButton::CButton;
    ~CButton_AddSPPages() override = default;

    void UpdateDisplayState() override;
};

}  // namespace Qvui
