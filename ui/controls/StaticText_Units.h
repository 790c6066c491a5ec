// A static text naming the current length unit ("Units"): millimetres, inches or points.
#pragma once

#include "ui/controls/StaticText.h"

namespace Qvui {

class CStaticText_Units : public CStaticText {
public:
    using CStaticText::CStaticText;

    // The unit's name on every refresh.
    bool Refresh(CMsgInfo& msg) override;
};

}  // namespace Qvui
