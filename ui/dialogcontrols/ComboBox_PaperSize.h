// The paper-size list of the advanced paper selection: its binding shows the custom size in the custom-size
// entry. The binding is made without a feature; the first refresh binds the layout's feature.
#pragma once

#include "ui/controls/ComboBox.h"

namespace Qvui {

class CComboBox_PaperSize : public CComboBox {
public:
    using CComboBox::CComboBox;
    ~CComboBox_PaperSize() override;
    // False (hidden) when the model lacks the feature.
    bool Init(CToolTip* toolTip) override;
};

}  // namespace Qvui
