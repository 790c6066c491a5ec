// The special-pages add buttons: each opens only its own add dialog, with the record's pending operation set
// while it is open, and makes the add the last operation on OK (covers only when the list changed). The insert and
// exception buttons are dimmed once the list holds the most of their kind.
#pragma once

#include "ui/controls/Button.h"

namespace Qvui {

class CButton_SP_AddCovers : public CButton {
public:
    using CButton::CButton;
    void OpenDialogAction(const std::string& dialogName) override;
};

class CButton_SP_AddInserts : public CButton {
public:
    using CButton::CButton;
    void UpdateDisplayState() override;
    void OpenDialogAction(const std::string& dialogName) override;
};

class CButton_SP_AddExceptions : public CButton {
public:
    using CButton::CButton;
    void UpdateDisplayState() override;
    void OpenDialogAction(const std::string& dialogName) override;
};

}  // namespace Qvui
