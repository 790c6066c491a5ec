// The graphics tab's read-only summary of the print position: the "SpecifyPrintPosition" line, and while
// "PrintPosition" is "Adjust" the shifts "X:…, Y:…" in millimetres, or in inches when the default of "Units" is
// "Inches". It opens no menu.
#pragma once

#include <cstdint>
#include <string>

#include "ui/controls/EditBox_Summary.h"

namespace Qvui {

class CEditBox_ImageShiftSummary : public CEditBox_Summary {
public:
    CEditBox_ImageShiftSummary(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name,
                               int16_t decimalPlaces);
    ~CEditBox_ImageShiftSummary() override;
    bool Refresh(CMsgInfo& msg) override;
    std::string GetMenuName() override;
    // A shift in tenths of a millimetre (or hundredths of an inch) as text: the sign, the whole part, the point and
    // the decimals (one more in inches). Computed in 64 bits, so every stored value shows.
    virtual std::u16string FormatShiftValue(int64_t value, bool inches);

    // A shift in tenths of a millimetre as hundredths of an inch, rounded half up.
    static int64_t TenthsMmToHundredthsInch(int64_t value);

private:
    bool IsInches();

    int16_t decimalPlaces_;
};

}  // namespace Qvui
