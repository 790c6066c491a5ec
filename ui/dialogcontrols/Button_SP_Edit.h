// The special-pages Edit button: enabled while the selection is of one kind (the two covers count as one), it
// opens the add dialog of that kind as an edit of the selection.
#pragma once

#include "ui/dialogcontrols/Button_DOT.h"

namespace Qvui {

class CButton_SP_Edit : public CButton_DOT {
public:
    using CButton_DOT::CButton_DOT;
    void UpdateDisplayState() override;
    // Opens the selection's dialog, then keeps the focus; the dialog's own refresh shows the change.
    LRESULT OnCommand(CMsgInfo& msg) override;
    void OpenDialogAction(const std::string& dialogName) override;
};

}  // namespace Qvui
