// CDspBasic: the base of every display object built on a dialog template (the tabs of the sheets, the pages of
// configuration sheets, the modal dialogs). It owns the controls of its window, made from its layout children by
// the control creator; routes each window message to the control it concerns; refreshes every control after a
// setting changed; validates and cancels them; and owns the tooltip window of the page. The two dialog
// procedures connect windows to these objects.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/controls/CtrlBase.h"
#include "ui/controls/ToolTip.h"
#include "ui/display/DspBase.h"
#include "ui/display/MsgInfo.h"
#include "win/types.h"

namespace Qvui {

// The dialog procedure of every tab and configuration page: on WM_INITDIALOG the object is the lParam of the
// PROPSHEETPAGEW in lParam; afterwards the window's DWLP_USER. Messages before WM_INITDIALOG, and a page without
// an object, give 0.
INT_PTR CALLBACK PageDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The dialog procedure of every modal dialog: the same, with the object the DialogBoxParamW value itself.
INT_PTR CALLBACK ModalDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

class CDspBasic : public CDspBase {
public:
    // Reads the layout attributes of the name: "Resource" (the template id), "*HelpTopic:" and "Name" (the
    // title, a string of the DLL the attribute names). A missing attribute leaves its field empty or 0.
    CDspBasic(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name, bool permission);
    // Deletes the controls; the tooltip window goes with the page window.
    ~CDspBasic() override;

    virtual void SetInitialFocus(const std::string& controlName) { initialFocus_ = controlName; }
    virtual HWND GetWindow() const { return window_; }
    virtual int GetResourceId() const { return templateId_; }
    virtual const std::u16string& GetTitle() const { return title_; }
    virtual void* GetCreateParam() const { return createParam_; }
    virtual void SetCreateParam(void* parameter) { createParam_ = parameter; }
    // Keeps the control when its Init succeeds (with the page's tooltip when it wants one); else deletes it.
    virtual void AddControl(CCtrlBase* control);
    // Records the window, makes the object the window's DWLP_USER and creates the tooltip window.
    virtual void AttachWindow(HWND window);
    virtual LRESULT HandleMessage(CMsgInfo& msg);
    // Re-evaluates the constraint states and refreshes every control; whether any control changed.
    virtual bool RefreshAllControls(CMsgInfo& msg);
    // Stores the controls' mnemonics, joined in creation order, as "HotKeyTable".
    virtual bool PublishHotKeys();
    virtual LRESULT OnInitDialog(CMsgInfo& msg);
    virtual LRESULT OnNotify(CMsgInfo& msg);
    virtual LRESULT OnDrawItem(CMsgInfo& msg);
    virtual LRESULT OnCommand(CMsgInfo& msg);
    virtual LRESULT OnHScroll(CMsgInfo& msg);
    virtual LRESULT OnDateTimeChange(CMsgInfo& msg);
    virtual LRESULT OnDeltaPos(CMsgInfo& msg);
    virtual LRESULT OnClick(CMsgInfo& msg);
    virtual LRESULT OnDblClick(CMsgInfo& msg);
    virtual LRESULT OnItemChanged(CMsgInfo& msg);
    virtual LRESULT OnKeyDown(CMsgInfo& msg);
    virtual LRESULT OnToolTipText(CMsgInfo& msg);
    virtual LRESULT OnCtlColorStatic(CMsgInfo& msg);
    // InitControl on every control; then the focus to the initial-focus control (0), or left to the dialog
    // manager (1).
    virtual LRESULT InitControls(CMsgInfo& msg);
    virtual LRESULT OnDestroy(CMsgInfo& msg);
    virtual LRESULT OnContextMenu(CMsgInfo& msg);
    virtual LRESULT OnHelp(CMsgInfo& msg);
    // Validate on every control in creation order, the first failure ending the walk; on a page that is not on
    // screen ("CurrentDisplay" names another), controls that validate themselves on focus loss are skipped.
    virtual bool ValidateControls(CMsgInfo& msg);
    virtual bool Validate(CMsgInfo& msg);
    virtual bool CancelControls(CMsgInfo& msg);
    virtual CCtrlBase* FindCtrlForMsg(CMsgInfo& msg);
    virtual CCtrlBase* FindCtrlByTitle(CMsgInfo& msg);
    // A control for each layout child, in layout order, from the control creator.
    virtual void CreateControls();

    // Sets "Units" back to the first value of its "DefaultOption" when it differs. Not a virtual operation: no
    // display class replaces it.
    void RestoreDefaultUnits();

    const std::string& GetHelpTopic() const { return helpTopic_; }
    const std::vector<std::unique_ptr<CCtrlBase>>& Controls() const { return controls_; }
    CToolTip& ToolTip() { return toolTip_; }

protected:
    // The control a message concerns, and its handler's result; 0 without one.
    template <typename Handler>
    LRESULT Forward(CMsgInfo& msg, Handler handler);

private:
    // Destroys the page's tooltip window while it lives.
    void DestroyToolTip();

    int templateId_ = 0;
    HWND window_ = nullptr;
    std::string helpTopic_;
    std::u16string title_;
    CToolTip toolTip_;
    std::vector<std::unique_ptr<CCtrlBase>> controls_;
    void* createParam_ = nullptr;
    std::string initialFocus_;
};

}  // namespace Qvui
