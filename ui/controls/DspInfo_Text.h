// The binding of a feature that takes free text, with the length limits of the model description.
#pragma once

#include "ui/controls/DspInfo.h"

namespace Qvui {

class CDspInfo_Text : public CDspInfo {
public:
    using CDspInfo::CDspInfo;

    // On a new feature: the text emptied, the limits read ("*MaxLength:", "*MinLength:"; 0 when absent).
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

// A decimal limit attribute of the feature; 0 when it cannot be read.
int ReadLimitAttribute(Qvpf::IDataMgr* dataMgr, const std::string& feature, const std::string& key,
                       std::string* text = nullptr);
// The feature's current text, or empty when it cannot be read.
std::u16string ReadCurrentText(Qvpf::IDataMgr* dataMgr, const std::string& feature);

}  // namespace Qvui
