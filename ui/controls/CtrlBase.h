// The control base as the display framework calls it: every control of a page or dialog is one of these, made by
// the control creator from a layout name, owned by its page and deleted through the virtual destructor. The
// control classes themselves come with the control library; until then no control is made (CCtrCreator), and
// only test doubles implement this.
#pragma once

#include <string>

#include "ui/display/MsgInfo.h"
#include "win/controls.h"
#include "win/types.h"

namespace Qvui {

class CToolTip;

class CCtrlBase {
public:
    virtual ~CCtrlBase() = default;

    // Binds the control to its window and feature; false: the page deletes the control at once. The tooltip is
    // the page's, or null when the control wants none.
    virtual bool Init(CToolTip* toolTip) = 0;
    virtual bool WantsToolTip() = 0;
    // Shows the current settings; called on every activation of a page, once in a dialog.
    virtual void InitControl(CMsgInfo& msg) = 0;
    // Shows the settings after a change; true when the control changed something.
    virtual bool Refresh(CMsgInfo& msg) = 0;
    virtual bool Validate() = 0;
    // Whether the control validates itself when it loses the focus.
    virtual bool IsSelfValidating() = 0;
    virtual void OnCancel(CMsgInfo& msg) = 0;
    virtual bool IsCtrlId(int id) = 0;
    virtual bool IsCtrlWindow(HWND window) = 0;
    virtual bool IsTitleWindow(HWND window) = 0;
    virtual LRESULT OnHelp(CMsgInfo& msg) = 0;
    // The control's mnemonic characters.
    virtual std::u16string GetHotKeyChars() = 0;
    virtual LRESULT OnDrawItem(DRAWITEMSTRUCT* item) = 0;
    virtual LRESULT OnCommand(CMsgInfo& msg) = 0;
    virtual LRESULT OnHScroll(CMsgInfo& msg) = 0;
    virtual LRESULT OnDateTimeChange(CMsgInfo& msg) = 0;
    virtual LRESULT OnDeltaPos(CMsgInfo& msg) = 0;
    virtual LRESULT OnClick(CMsgInfo& msg) = 0;
    virtual LRESULT OnDblClick(CMsgInfo& msg) = 0;
    virtual LRESULT OnItemChanged(CMsgInfo& msg) = 0;
    virtual LRESULT OnKeyDown(CMsgInfo& msg) = 0;
    virtual LRESULT OnToolTipText(CMsgInfo& msg) = 0;
    virtual LRESULT OnCtlColorStatic(CMsgInfo& msg) = 0;
};

}  // namespace Qvui
