// An edit box for texts of single-byte characters within the description's ranges (e-mail addresses, passwords,
// account ids and the like). A refused text gives a message and the last accepted text back.
#pragma once

#include "ui/controls/EditBox.h"

namespace Qvui {

class CEditBoxSBCS : public CEditBox {
public:
    using CEditBox::CEditBox;
    ~CEditBoxSBCS() override;

    // Checks the field before the page is left; a refused text keeps the focus.
    bool Validate() override;
    // Also takes the stored text as the last accepted one.
    void InitControl(CMsgInfo& msg) override;
    LRESULT OnKillFocus(CMsgInfo& msg) override;
    bool IsCharsetValid(const std::u16string& text) override;
    void ShowInputError() override;

private:
    std::u16string accepted_;
};

}  // namespace Qvui
