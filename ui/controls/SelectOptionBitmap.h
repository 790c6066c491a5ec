// A picture that steps its feature to the next selectable option when it is clicked, through the constraint
// engine; an accepted step redraws the picture at the refresh even when nothing else changed.
#pragma once

#include "ui/controls/ClickBitmap.h"

namespace Qvui {

class CSelectOptionBitmap : public CClickBitmap {
public:
    using CClickBitmap::CClickBitmap;
    ~CSelectOptionBitmap() override;

    bool InvalidatePicture() override;
    bool NeedsRedraw(int flags, bool loaded) override;
    LRESULT OnClick(CMsgInfo& msg) override;

private:
    bool clicked_ = false;
};

}  // namespace Qvui
