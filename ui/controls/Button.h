// The push button: its feature decides what a click does (open a menu under it, open a dialog, reset the page's
// or all settings to their defaults, show help). It also holds a deferred validation: while Cancel, Defaults or
// "DefaultAll" is pressed, an edit box that loses the focus to it leaves its id here (message 0x8003) instead of
// validating, and a press abandoned by releasing outside the button replays that focus loss.
#pragma once

#include "ui/controls/CtrlBase.h"
#include "win/window.h"

namespace Qvui {

class CButton : public CCtrlBase {
public:
    CButton(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name,
            std::string ownerName);
    // Puts the button window's own procedure back.
    ~CButton() override;

    void InitControl(CMsgInfo& msg) override;
    // 0 for the Help button, 1 otherwise; a readable "*Action:" asks for one refresh of the page.
    LRESULT OnCommand(CMsgInfo& msg) override;
    void RefreshWith(int flags, bool loaded) override;
    // A button is its own label.
    int GetTextCtrlId() override;
    std::u16string GetDisplayText() override;
    // Button texts are never bold.
    void SetTitleBold() override;
    // OK, Cancel, Help and buttons that open something stay usable without permission.
    int LimitStateWithoutPermission(int state) override;

    virtual const std::string& GetOwnerName();
    virtual void OpenMenu(const std::string& menuName);
    virtual void OpenDialogAction(const std::string& dialogName);
    virtual void ResetDefaults();
    virtual void ResetDefaultsExternal();
    virtual void ResetAllDefaults();
    virtual void ShowHelp();
    virtual HWND GetSubclassWindow();
    // Takes the button window's messages (once).
    virtual void Subclass();
    virtual LRESULT ButtonWindowProc(CMsgInfo& msg);

    int GetDeferredEditId() const { return deferredEditId_; }

private:
    static LRESULT CALLBACK SharedButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool IsResetOrCancel();

    std::string ownerName_;
    WNDPROC savedProc_ = nullptr;
    int deferredEditId_ = 0;
};

}  // namespace Qvui
