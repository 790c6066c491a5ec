// The binding of a paper-size list whose custom-size entry ("SpecifySize") shows the current custom width and
// length in millimetres in its display text.
#pragma once

#include <string>

#include "ui/controls/DspInfo_Select.h"

namespace Qvui {

class CDspInfo_PaperSize : public CDspInfo_Select {
public:
    using CDspInfo_Select::CDspInfo_Select;
    ~CDspInfo_PaperSize() override;
    // The "SpecifySize" entry's text with its first "%s" replaced by the width and its second by the length
    // (whole millimetres); every other entry's text as stored.
    const std::u16string& GetOptionDisplayName(uint32_t index) const override;

private:
    mutable std::u16string customText_;
};

}  // namespace Qvui
