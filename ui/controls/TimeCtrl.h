// The time of day of an integer feature in a date and time picker: the hour in bits 8 to 15 and the minute in
// bits 0 to 7 of the value (17:30 is 4382), shown as " HH : mm".
#pragma once

#include <string>

#include "ui/controls/CtrlBase.h"

namespace Qvui {

class CTimeCtrl : public CCtrlBase {
public:
    CTimeCtrl(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name);
    ~CTimeCtrl() override;

    // The picker, or its last child window.
    bool IsCtrlWindow(HWND window) override;
    void InitControl(CMsgInfo& msg) override;
    // Stores the picker's time.
    LRESULT OnDateTimeChange(CMsgInfo& msg) override;
    void RefreshValue(int flags, bool loaded) override;
    // Shows the stored time; a stored value that is no time of day leaves the picker's time as it is.
    void RefreshState() override;

private:
    HWND child_ = nullptr;
};

}  // namespace Qvui
