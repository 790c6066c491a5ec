// The binding of a page-list feature ("InsertPages", "ExceptionPages"): its text with the length limits, and
// the smallest and largest page number a list may name.
#pragma once

#include "ui/controls/DspInfo_Text.h"

namespace Qvui {

class CDspInfo_Pages : public CDspInfo_Text {
public:
    using CDspInfo_Text::CDspInfo_Text;

    // As a text binding, then "*MaxValue:" and "*MinValue:" (each 0 when absent).
    bool SetFeature(const std::string& name) override;
    int GetMaxValue() const override { return maxValue_; }
    int GetMinValue() const override { return minValue_; }

private:
    int maxValue_ = 0;
    int minValue_ = 0;
};

}  // namespace Qvui
