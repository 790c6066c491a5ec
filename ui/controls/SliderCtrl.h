// The slider: an integer feature on a trackbar whose range is the feature's range and whose page step and tick
// spacing are the feature's "*Frequency:". A page move steps by the frequency within the limits and is stored
// directly; the thumb, dragged, goes through the constraint engine at every position.
#pragma once

#include <string>

#include "ui/controls/CtrlBase.h"

namespace Qvui {

class CSliderCtrl : public CCtrlBase {
public:
    CSliderCtrl(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name);
    ~CSliderCtrl() override;

    void InitControl(CMsgInfo& msg) override;
    // Page moves step; thumb moves set the position's value; line moves and the ends change nothing.
    LRESULT OnHScroll(CMsgInfo& msg) override;
    // The label, the frequency, the range, page size and ticks.
    void RefreshValue(int flags, bool loaded) override;
    void RefreshState() override;

    virtual LRESULT OnThumbMoved(CMsgInfo& msg);
    virtual int PositionToValue(int position);
    virtual int ValueToPosition(int value);
    virtual LRESULT StepUp(CMsgInfo& msg);
    virtual LRESULT StepDown(CMsgInfo& msg);
    // A readable "*Frequency:" that is a number: that number, or 1 when it is 0 or less; anything else keeps
    // the last frequency.
    virtual void LoadFrequency();
    virtual int GetFrequency();

private:
    LRESULT Step(CMsgInfo& msg, int direction);

    int frequency_ = 1;
};

}  // namespace Qvui
