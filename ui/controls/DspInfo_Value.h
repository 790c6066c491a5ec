// The binding of a feature that takes an integer between the limits of the model description. Its "maximum
// length" is the width of the longer limit text, which an edit box takes as its text limit.
#pragma once

#include "ui/controls/DspInfo.h"

namespace Qvui {

class CDspInfo_Value : public CDspInfo {
public:
    using CDspInfo::CDspInfo;

    // On a new feature: the limits from "*MaxValue:" and "*MinValue:" and the text width from their texts.
    bool SetFeature(const std::string& name) override;
    bool LoadValue() override;
    bool StoreValue() override;
    // Holds the value and applies it through the engine's action, which may show messages and refuse.
    bool SetValueChecked(Qvpf::CCstMessageCreator* creator, int value) override;
    int GetMaxLength() const override { return textWidth_; }
    int GetMinLength() const override { return minLength_; }
    int GetMaxValue() const override { return maxValue_; }
    int GetMinValue() const override { return minValue_; }
    int GetValue() const override { return value_; }
    void SetValue(int value) override { value_ = value; }

private:
    int textWidth_ = 1;
    int minLength_ = 1;
    int maxValue_ = 0;
    int minValue_ = 0;
    int value_ = 0;
};

}  // namespace Qvui
