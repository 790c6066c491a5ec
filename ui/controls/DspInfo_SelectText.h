// The binding of an edit combo box: options to pick from plus a text that may be typed, with the length limits
// of the model description. Loading leaves no option selected unless the text is one of their display texts.
#pragma once

#include "ui/controls/DspInfo_Select.h"

namespace Qvui {

class CDspInfo_SelectText : public CDspInfo_Select {
public:
    using CDspInfo_Select::CDspInfo_Select;

    bool SetFeature(const std::string& name) override;
    bool LoadValue() override;
    bool StoreValue() override;
    int GetMaxLength() const override { return maxLength_; }
    int GetMinLength() const override { return minLength_; }
    const std::u16string& GetText() const override { return text_; }
    void SetText(const std::u16string& text) override { text_ = text; }

private:
    int maxLength_ = 0;
    int minLength_ = 0;
    std::u16string text_;
};

}  // namespace Qvui
