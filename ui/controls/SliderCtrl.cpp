/*
 * Connects a trackbar to an integer feature. RefreshValue sets the range, page size and ticks, and
 * RefreshState places the thumb. Scroll messages take two ways back: page moves go through Step,
 * which computes the new value from the feature, while thumb moves go through OnThumbMoved, which
 * reads the value from the trackbar. Either way a refresh is posted only after the value was
 * taken.
 */
#include "ui/controls/SliderCtrl.h"

#include <algorithm>
#include <cstdint>

#include "framework/constraints/CstMessageCreator.h"
#include "framework/model/IDataMgr.h"
#include "framework/util/TextConversion.h"
#include "win/ccbars.h"
#include "win/message.h"
#include "win/window.h"

namespace Qvui {

CSliderCtrl::CSliderCtrl(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name)
    : CCtrlBase(uiInfo, dataMgr, dialog, name, 3)
{
}

CSliderCtrl::~CSliderCtrl() = default;

void CSliderCtrl::InitControl(CMsgInfo& msg) { Refresh(msg); }

LRESULT CSliderCtrl::OnHScroll(CMsgInfo& msg)
{
    switch (LOWORD(msg.wParam)) {
    // A trackbar's page up moves towards the minimum, hence the step down.
    case TB_PAGEUP: return StepDown(msg);
    case TB_PAGEDOWN: return StepUp(msg);
    case TB_THUMBPOSITION:
    case TB_THUMBTRACK:
    case TB_ENDTRACK: return OnThumbMoved(msg);
    default:
        // The trackbar moved its thumb by a line or to an end; the value did not change, and the thumb
        // shows it again before the move's end is taken as a position.
        if (CDspInfo* info = GetDspInfo())
            SendMessageW(GetWindow(), TBM_SETPOS, TRUE, ValueToPosition(info->GetValue()));
        return 0;
    }
}

void CSliderCtrl::RefreshValue(int /*flags*/, bool /*loaded*/)
{
    if (GetTextCtrlId() != 0) ShowText();
    // The frequency is loaded before the page size and tick spacing below, which are set from it.
    LoadFrequency();
    CDspInfo* info = GetDspInfo();
    HWND window = GetWindow();
    if (!info || !window) return;
    SendMessageW(window, TBM_SETRANGEMAX, TRUE, ValueToPosition(info->GetMaxValue()));
    SendMessageW(window, TBM_SETRANGEMIN, TRUE, ValueToPosition(info->GetMinValue()));
    SendMessageW(window, TBM_SETPAGESIZE, 0, frequency_);
    SendMessageW(window, TBM_SETTICFREQ, static_cast<WPARAM>(frequency_), 0);
}

void CSliderCtrl::RefreshState()
{
    if (CDspInfo* info = GetDspInfo()) SendMessageW(GetWindow(), TBM_SETPOS, TRUE, ValueToPosition(info->GetValue()));
    UpdateDisplayState();
}

LRESULT CSliderCtrl::OnThumbMoved(CMsgInfo& msg)
{
    CDspInfo* info = GetDspInfo();
    if (!info) return 0;
    // The position is asked of the trackbar because TB_ENDTRACK carries none, and the one in the
    // other thumb messages is limited to 16 bits.
    const int value = PositionToValue(static_cast<int>(SendMessageW(GetWindow(), TBM_GETPOS, 0, 0)));
    std::u16string strings;
    if (!GetDataMgr()->GetDefaultResourceDll("String", &strings)) strings.clear();
    Qvpf::CCstMessageCreator creator(GetDataMgr(), strings, GetDlgWindow());
    if (!info->SetValueChecked(&creator, value)) return 0;
    msg.PostRefresh();
    return 1;
}

// This and ValueToPosition must stay inverse to each other: an override of one alone would make
// the thumb jump at the next refresh.
int CSliderCtrl::PositionToValue(int position) { return position; }

int CSliderCtrl::ValueToPosition(int value) { return value; }

LRESULT CSliderCtrl::StepUp(CMsgInfo& msg) { return Step(msg, 1); }

LRESULT CSliderCtrl::StepDown(CMsgInfo& msg) { return Step(msg, -1); }

LRESULT CSliderCtrl::Step(CMsgInfo& msg, int direction)
{
    CDspInfo* info = GetDspInfo();
    if (!info) return 0;
    const auto position = static_cast<int>(SendMessageW(GetWindow(), TBM_GETPOS, 0, 0));
    // The step starts from the feature's value, as the trackbar has already moved its thumb. The
    // sum is taken in 64 bits so that it cannot overflow before it is limited: 95 plus 10 with a
    // maximum of 100 gives 105, then 100.
    const int64_t next = static_cast<int64_t>(info->GetValue()) + static_cast<int64_t>(direction) * frequency_;
    const int value = static_cast<int>(direction > 0 ? std::min<int64_t>(next, info->GetMaxValue())
                                                     : std::max<int64_t>(next, info->GetMinValue()));
    info->SetValue(value);
    if (value != position) SendMessageW(GetWindow(), TBM_SETPOS, TRUE, ValueToPosition(value));
    // The value set above is stored without a message creator, unlike a thumb move; if storing
    // fails, no refresh is posted.
    if (!info->StoreValue()) return 0;
    msg.PostRefresh();
    return 1;
}

void CSliderCtrl::LoadFrequency()
{
    std::vector<std::string> values;
    if (!GetDataMgr() || FAILED(GetDataMgr()->GetFeatureAttribute(GetFeatureName(), "*Frequency:", &values)) ||
        values.empty())
        return;
    int32_t frequency = 0;
    if (!Qvpf::ParseSigned(values.front().c_str(), &frequency) || values.front().empty()) return;
    // Step multiplies by this number, so 0 would make page moves stand still and a negative one
    // would reverse them.
    frequency_ = frequency > 0 ? frequency : 1;
}

int CSliderCtrl::GetFrequency() { return frequency_; }

}  // namespace Qvui
