// A picture that opens the dialog its feature's "*Action:" names ("OpenDialog", dialog) when it is clicked.
#pragma once

#include "ui/controls/ClickBitmap.h"

namespace Qvui {

class CActionBitmap : public CClickBitmap {
public:
    using CClickBitmap::CClickBitmap;
    ~CActionBitmap() override;

    // Opens the dialog; a readable "*Action:" asks for a refresh whatever it names.
    LRESULT OnClick(CMsgInfo& msg) override;
};

}  // namespace Qvui
