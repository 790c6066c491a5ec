// The control base: one named control of a tab page or dialog. It is made from a layout name, finds its own
// window ("Resource") and its label ("Title") in the dialog, binds itself to one feature through a CDspInfo,
// and from then on shows that feature: label text, enabled and visible state from the constraint engine and the
// user's permission, tooltip, help and context menu. The page adds it with Init, routes window messages to it and
// calls Refresh on every control after any setting changed. Every control class derives from this one; the
// virtual operations keep one order so that the subclasses of the dialog controls can override them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "ui/controls/DspInfo.h"
#include "ui/display/MsgInfo.h"
#include "win/controls.h"
#include "win/types.h"

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

class CSystemUIInfo;
class CToolTip;

// Bits of CCtrlBase::GetRefreshFlags.
enum RefreshFlags : int {
    kRefreshRebound = 1,         // the layout item now names another feature (or the first binding)
    kRefreshStateChanged = 2,    // the display state changed
    kRefreshOptionsChanged = 4,  // the state of at least one option changed
};

// The layout type of an element; 0 when the layout does not hold it (the layout answers that by throwing).
int LayoutTypeOfElement(Qvpf::IDataMgr* dataMgr, const std::string& element);

class CCtrlBase {
public:
    // Looks the control and label windows up by "Resource" and "Title"; a failed lookup leaves that window null.
    // Construction never fails.
    CCtrlBase(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name, int titleStyle);
    // Deletes the binding; the last live control deletes the shared bold label fonts.
    virtual ~CCtrlBase();
    CCtrlBase(const CCtrlBase&) = delete;
    CCtrlBase& operator=(const CCtrlBase&) = delete;

    // Binds the feature of the layout item; false (the control hidden) when the model lacks the feature. The
    // tooltip is the page's, or null when the control wants none.
    virtual bool Init(CToolTip* toolTip);
    // Shows, hides, enables or disables for the state: one window, or the control and its label.
    virtual void SetDisplayState(int state, HWND window);
    virtual void UpdateDisplayState();
    virtual void ApplyDisplayState(HWND window);
    virtual bool IsCtrlId(int id);
    virtual bool IsCtrlWindow(HWND window);
    virtual bool IsTitleWindow(HWND window);
    // Whether the control validates itself when it loses the focus.
    virtual bool IsSelfValidating();
    virtual bool Validate();
    virtual bool Revalidate();
    virtual void OnCancel(CMsgInfo& msg);
    // Fills the window when the page initialises its controls (every activation of a tab, once in a dialog).
    virtual void InitControl(CMsgInfo& msg);
    // Shows the settings after a change; the base answers false.
    virtual bool Refresh(CMsgInfo& msg);
    virtual LRESULT OnCommand(CMsgInfo& msg);
    virtual LRESULT OnHScroll(CMsgInfo& msg);
    virtual LRESULT OnToolTipText(CMsgInfo& msg);
    virtual LRESULT OnDateTimeChange(CMsgInfo& msg);
    virtual LRESULT OnDeltaPos(CMsgInfo& msg);
    virtual LRESULT OnDrawItem(DRAWITEMSTRUCT* item);
    virtual LRESULT OnCtlColorStatic(CMsgInfo& msg);
    virtual LRESULT OnClick(CMsgInfo& msg);
    virtual LRESULT OnDblClick(CMsgInfo& msg);
    virtual LRESULT OnItemChanged(CMsgInfo& msg);
    virtual LRESULT OnKeyDown(CMsgInfo& msg);
    // The standard right-click menu when the control has a help topic; 1 when an item was chosen and handled.
    virtual LRESULT ShowContextMenu(CMsgInfo& msg);
    virtual LRESULT OnHelp(CMsgInfo& msg);
    virtual bool WantsToolTip();
    // The mnemonic characters of the label, or of the options up to the first selectable one without one.
    virtual std::u16string GetHotKeyChars();
    virtual int GetRefreshFlags();
    virtual void RefreshValue(int flags, bool loaded);
    virtual void RefreshState();
    virtual void RefreshWith(int flags, bool loaded);
    virtual bool RebindFeature();
    // Whether the window's text fits into its client area, measured with the window's own font.
    virtual bool IsTextFitting(HWND window);
    virtual bool HasDspInfo();
    virtual void ShowText();
    virtual bool GetAction(std::string* action);
    virtual bool HasAction();
    virtual CSystemUIInfo* GetUIInfo();
    virtual Qvpf::IDataMgr* GetDataMgr();
    virtual const std::string& GetName();
    virtual CDspInfo* GetDspInfo();
    virtual void SetDspInfo(CDspInfo* info);
    virtual HWND GetDlgWindow();
    virtual HWND GetWindow();
    virtual HWND GetTitleWindow();
    virtual int GetCtrlId();
    virtual int GetTextCtrlId();
    virtual std::string GetFeatureName();
    virtual int GetFeatureState();
    virtual std::u16string GetFeatureDisplayName();
    virtual void SetTitleStyle(int style);
    virtual int GetTitleStyle();
    virtual void SetText(const std::u16string& text);
    virtual const std::u16string& GetText();
    virtual std::u16string GetDisplayText();
    virtual bool IsFeatureInModel();
    // The variant of a display text that belongs to this control's layout name.
    virtual std::u16string FormatText(const std::u16string& text);
    // Moves the window by dialog units of the dialog's font; positive counts move left and up.
    virtual void MoveByDialogUnits(POINT offset, HWND window);
    // The help topic of what the message is about: the control's "*HelpTopic:" here.
    virtual std::string GetHelpTopic(const CMsgInfo& msg);
    // Opens the dialog an option's "*Action:" names; the dialog's result, or 0.
    virtual INT_PTR RunOptionAction(uint32_t option);
    // Runs the named modal dialog through the command its name calls for; 1 OK, 2 Cancel, 0 when none opened.
    virtual INT_PTR OpenDialog(const std::string& dialogName);
    virtual void SetTitleBold();
    virtual bool IsTitleBold();
    virtual bool HasPermission();
    virtual int LimitStateWithoutPermission(int state);
    virtual int GetDisplayState();

    // The number of controls alive in the process.
    static int LiveControlCount();
    // The bold label fonts made so far and alive (one per distinct label font).
    static size_t BoldFontCount();

    // The page's own answer to whether it shows tooltips, given by the page before it asks WantsToolTip. A control
    // that follows the "pfsst_UseToolTip" rule follows its page instead, so that a page may show its tips where the
    // setting turns them off elsewhere; controls with rules of their own keep them.
    void SetPageShowsToolTips(bool shows) { pageShowsToolTips_ = shows ? 1 : 0; }

protected:
    // Reads a setting as text; empty when it cannot be read.
    std::string ReadSetting(const std::string& name);
    // The feature the layout item of the control names; empty when the layout names none or lacks the item.
    std::string LayoutFeature();

private:
    CSystemUIInfo* uiInfo_;
    Qvpf::IDataMgr* dataMgr_;
    HWND dialog_;
    HWND titleWindow_ = nullptr;
    int titleId_ = 0;
    HWND window_ = nullptr;
    int ctrlId_ = 0;
    std::string name_;
    // The feature last looked for in the model, and whether the model has it (-1: not looked for yet).
    std::string modelFeature_;
    int inModel_ = -1;
    std::unique_ptr<CDspInfo> dspInfo_;
    std::u16string text_;
    int titleStyle_;
    int pageShowsToolTips_ = -1;  // -1: no page has said
};

}  // namespace Qvui
