// An edit box for texts in the printer's code page, or in UTF-8 when the model sends job control in UTF-8
// (document, owner, setting and form names and the like). A refused text gives a message and the last accepted
// text back.
#pragma once

#include "ui/controls/EditBox.h"

namespace Qvui {

class CEditBoxMBCS : public CEditBox {
public:
    using CEditBox::CEditBox;
    ~CEditBoxMBCS() override;

    bool Validate() override;
    void InitControl(CMsgInfo& msg) override;
    LRESULT OnKillFocus(CMsgInfo& msg) override;
    bool IsCharsetValid(const std::u16string& text) override;
    void ShowInputError() override;

    // Shortens the text to what the printer takes: UTF-16 units without splitting a character under UTF-8, else
    // bytes of the feature set's code page. True when it was shortened.
    virtual bool TruncateToLimit(std::u16string* text);

private:
    std::u16string accepted_;
};

}  // namespace Qvui
