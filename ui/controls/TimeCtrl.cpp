/*
 * Moves a time of day between an integer feature and a date and time picker. RefreshState puts the
 * stored value into the picker, and OnDateTimeChange packs the picker's time and stores it.
 */
#include "ui/controls/TimeCtrl.h"

#include "ui/controls/MsgHelpers.h"
#include "win/ccbars.h"
#include "win/message.h"
#include "win/window.h"

namespace Qvui {

CTimeCtrl::CTimeCtrl(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name)
    : CCtrlBase(uiInfo, dataMgr, dialog, name, 3)
{
}

CTimeCtrl::~CTimeCtrl() = default;

bool CTimeCtrl::IsCtrlWindow(HWND window) { return window && (window == GetWindow() || window == child_); }

void CTimeCtrl::InitControl(CMsgInfo& msg) { Refresh(msg); }

LRESULT CTimeCtrl::OnDateTimeChange(CMsgInfo& /*msg*/)
{
    CDspInfo* info = GetDspInfo();
    SYSTEMTIME time{};
    // A picker without a valid time leaves the setting alone. Otherwise 8:05 is stored as 8 * 256
    // + 5 = 2053.
    if (!info || SendMessageW(GetWindow(), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)) != GDT_VALID)
        return 1;
    info->SetValue(((time.wHour & 0xFF) << 8) | (time.wMinute & 0xFF));
    info->StoreValue();
    return 1;
}

void CTimeCtrl::RefreshValue(int /*flags*/, bool /*loaded*/)
{
    ShowText();
    // Quoted parts of the format are literal text: 8:05 shows as " 08 : 05".
    SendMessageW(GetWindow(), DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(u"' 'HH' : 'mm"));
}

void CTimeCtrl::RefreshState()
{
    CDspInfo* info = GetDspInfo();
    HWND window = GetWindow();
    if (info && window) {
        const int value = info->GetValue();
        const int hour = (value >> 8) & 0xFF;
        const int minute = value & 0xFF;
        SYSTEMTIME time{};
        // Bits above the low 16, an hour past 23 or a minute past 59 are refused: 6144 would be
        // 24:00. Reading the picker first fills in the date, which the set message needs along
        // with the time.
        if ((value & ~0xFFFF) == 0 && hour <= 23 && minute <= 59 &&
            SendMessageW(window, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)) == GDT_VALID) {
            time.wHour = static_cast<WORD>(hour);
            time.wMinute = static_cast<WORD>(minute);
            SendMessageW(window, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
        }
        // Looked up again on each refresh, since IsCtrlWindow compares against this handle.
        child_ = LastChildWindow(window);
    }
    UpdateDisplayState();
}

}  // namespace Qvui
