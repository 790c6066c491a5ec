// The spin box of decimals: margins, shifts, creep, trim widths, custom sizes and scales. An arrow steps by one
// unit of the last shown digit (0.1 mm, 0.01 inch, 1 point) within the shown range, and what it stores is held
// within the feature's limits in stored units.
#pragma once

#include <cstdint>
#include <string>

#include "ui/controls/EditBox_Decimal.h"
#include "ui/controls/SpinEditBox.h"

namespace Qvui {

class CSpinEditBox_Decimal : public CEditBox_Decimal {
public:
    CSpinEditBox_Decimal(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name,
                         uint16_t decimals, int scale, bool followsUnits);
    ~CSpinEditBox_Decimal() override;

    bool Init(CToolTip* toolTip) override;
    void UpdateDisplayState() override;
    bool IsCtrlId(int id) override;
    bool IsCtrlWindow(HWND window) override;
    // A refused text shows the stored value again with the range message; an accepted one is stored within
    // the limits.
    bool Validate() override;
    LRESULT OnDeltaPos(CMsgInfo& msg) override;
    void RefreshValue(int flags, bool loaded) override;
    // The up-down control's position (in shown units) first, then the field, so that both hold one value.
    void WriteValue(int value) override;

    virtual int GetSpinCtrlId();
    // The value one step on from the field's (or, for a refused text, the last good) value, in shown units and
    // within the shown range.
    virtual int ComputeSpinValue(CMsgInfo& msg);

private:
    CSpinArrows arrows_;
};

}  // namespace Qvui
