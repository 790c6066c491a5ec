// The base of the list-view controls: clicks and item changes are its subclasses' business; it follows its
// binding and the feature's state, never option states.
#pragma once

#include <string>

#include "ui/controls/CtrlBase.h"

namespace Qvui {

class CListView : public CCtrlBase {
public:
    using CCtrlBase::CCtrlBase;
    ~CListView() override;

    void InitControl(CMsgInfo& msg) override;
    LRESULT OnClick(CMsgInfo& msg) override;
    LRESULT OnDblClick(CMsgInfo& msg) override;
    LRESULT OnItemChanged(CMsgInfo& msg) override;
    // kRefreshRebound and kRefreshStateChanged; never kRefreshOptionsChanged.
    int GetRefreshFlags() override;
};

}  // namespace Qvui
