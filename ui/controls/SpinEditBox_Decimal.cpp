/*
 * Implements the spin box of decimals on top of the decimal field, with the arrows handled by
 * CSpinArrows. Values are shown units in the field, the arrows and ComputeSpinValue, and stored
 * units in the binding; ToStoredValue and ToDisplayValue convert between them. Both ways in,
 * Validate for typed text and OnDeltaPos for a step, apply WithinLimits after the conversion.
 */
#include "ui/controls/SpinEditBox_Decimal.h"

#include <algorithm>
#include <cstdint>

#include "win/ccbars.h"
#include "win/dialog.h"
#include "win/window.h"

namespace Qvui {

CSpinEditBox_Decimal::CSpinEditBox_Decimal(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog,
                                           const std::string& name, uint16_t decimals, int scale, bool followsUnits)
    : CEditBox_Decimal(uiInfo, dataMgr, dialog, name, decimals, scale, followsUnits), arrows_(dataMgr, name)
{
}

CSpinEditBox_Decimal::~CSpinEditBox_Decimal() = default;

bool CSpinEditBox_Decimal::Init(CToolTip* toolTip) { return arrows_.Init(*this, CEditBox_Decimal::Init(toolTip)); }

void CSpinEditBox_Decimal::UpdateDisplayState() { arrows_.ApplyState(*this); }

bool CSpinEditBox_Decimal::IsCtrlId(int id) { return arrows_.IsId(*this, id); }

bool CSpinEditBox_Decimal::IsCtrlWindow(HWND window) { return arrows_.IsWindow(*this, window); }

bool CSpinEditBox_Decimal::Validate()
{
    CDspInfo* info = GetDspInfo();
    if (!info) return true;
    std::u16string text = ReadText();
    // True means refused: the stored value is formatted and put back before the message, so the
    // field no longer holds the bad text.
    if (FilterInput(&text)) {
        std::u16string shown;
        FormatValue(ToDisplayValue(info->GetValue()), &shown);
        SetDlgItemTextW(GetDlgWindow(), GetCtrlId(), shown.c_str());
        // The flag covers both the message and the return of the focus, and is lowered only after
        // them.
        SetValidating(true);
        ShowInputError();
        SetFocusOnEdit();
        SetValidating(false);
        return false;
    }
    // FilterInput has made the accepted text the current value, so it must run before
    // GetCurrentValue is read here.
    info->SetValue(WithinLimits(ToStoredValue(GetCurrentValue())));
    info->StoreValue();
    return true;
}

LRESULT CSpinEditBox_Decimal::OnDeltaPos(CMsgInfo& msg)
{
    CDspInfo* info = GetDspInfo();
    if (!msg.lParam || !info || !arrows_.HasFocus(*this)) return 0;
    const int value = ComputeSpinValue(msg);
    SetCurrentValue(value);
    // The shown maximum may convert back to one unit above the stored one: the limits hold in stored units.
    info->SetValue(WithinLimits(ToStoredValue(value)));
    info->StoreValue();
    msg.PostRefresh();
    return 1;
}

void CSpinEditBox_Decimal::RefreshValue(int flags, bool loaded)
{
    CEditBox_Decimal::RefreshValue(flags, loaded);
    // GetDisplayRange takes the maximum first, SetRange the minimum first.
    int maximum = 0, minimum = 0;
    GetDisplayRange(&maximum, &minimum);
    arrows_.SetRange(GetDlgWindow(), minimum, maximum);
}

void CSpinEditBox_Decimal::WriteValue(int value)
{
    arrows_.SetPosition(GetDlgWindow(), value);
    CEditBox_Decimal::WriteValue(value);
}

int CSpinEditBox_Decimal::GetSpinCtrlId() { return arrows_.GetId(); }

int CSpinEditBox_Decimal::ComputeSpinValue(CMsgInfo& msg)
{
    std::u16string text = ReadText();
    FilterInput(&text);  // an accepted text becomes the current value
    int64_t unit = 1;
    for (int i = 0; i < GetDisplayDecimals(); ++i) unit *= 10;
    // With a scale of 100 and one decimal the step is 100 / 10 = 10, so 1230 (12.30) goes to 1240.
    // When the scale is smaller than the unit the division gives 0, and the lower bound of 1 keeps
    // the arrows moving.
    const int64_t step = std::max<int64_t>(1, GetDisplayScale() / unit);
    const auto* change = reinterpret_cast<const NMUPDOWN*>(msg.lParam);
    const int64_t next = GetCurrentValue() + step * (change ? change->iDelta : 0);
    int maximum = 0, minimum = 0;
    GetDisplayRange(&maximum, &minimum);
    if (next > maximum) return maximum;
    if (next < minimum) return minimum;
    return static_cast<int>(next);
}

}  // namespace Qvui
