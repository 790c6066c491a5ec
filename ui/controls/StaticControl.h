// A static control that only shows, dims or hides itself with its feature's state.
#pragma once

#include "ui/controls/CtrlBase.h"

namespace Qvui {

class CStaticControl : public CCtrlBase {
public:
    CStaticControl(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name)
        : CCtrlBase(uiInfo, dataMgr, dialog, name, 3)
    {
    }
    ~CStaticControl() override;

    void InitControl(CMsgInfo& msg) override;
    bool Refresh(CMsgInfo& msg) override;
    LRESULT ShowContextMenu(CMsgInfo& msg) override;

    virtual HWND GetSubclassWindow();
};

}  // namespace Qvui
