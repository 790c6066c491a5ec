/*
 * Carries out what a push button's click asks for and watches the mouse on the button's window.
 * OnCommand handles the "Help" feature itself and otherwise picks the operation from the first
 * "*Action:" value, running dialogs and resets through command objects that live for a single
 * Execute call. RefreshWith installs SharedButtonProc, which hands the window's messages to
 * ButtonWindowProc. There a press of a reset or cancel button is published as a setting, and an
 * edit id received during the press is held until the button is released.
 */
#include "ui/controls/Button.h"

#include <exception>
#include <memory>
#include <vector>

#include "framework/model/IDataMgr.h"
#include "framework/util/TextConversion.h"
#include "ui/commands/UICmd_Default.h"
#include "ui/commands/UICmd_OpenDlg.h"
#include "ui/controls/HtmlHelp.h"
#include "ui/controls/Menu.h"
#include "ui/controls/MenuSeparator.h"
#include "ui/display/DspCreator.h"
#include "ui/display/DspDlg.h"
#include "ui/sheet/SystemUIInfo.h"
#include "win/controls.h"
#include "win/message.h"

namespace Qvui {
namespace {

// An attribute that was read but has no values counts as unreadable too, so action[0] exists
// whenever *readable is true.
std::vector<std::string> ReadAction(Qvpf::IDataMgr* data, const std::string& feature, bool* readable)
{
    std::vector<std::string> values;
    *readable = data && SUCCEEDED(data->GetFeatureAttribute(feature, "*Action:", &values)) && !values.empty();
    return values;
}

}  // namespace

CButton::CButton(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name,
                 std::string ownerName)
    : CCtrlBase(uiInfo, dataMgr, dialog, name, 0), ownerName_(std::move(ownerName))
{
}

CButton::~CButton()
{
    HWND window = GetSubclassWindow();
    // The window may have been destroyed before the control, so it is checked before its procedure
    // is put back.
    if (savedProc_ && IsWindow(window)) {
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(savedProc_));
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    }
}

void CButton::InitControl(CMsgInfo& msg) { Refresh(msg); }

LRESULT CButton::OnCommand(CMsgInfo& msg)
{
    // Help is recognised by its feature name before "*Action:" is read, and it returns without
    // posting a refresh.
    if (GetFeatureName() == "Help") {
        ShowHelp();
        SetFocus(GetWindow());
        return 0;
    }
    bool readable = false;
    const std::vector<std::string> action = ReadAction(GetDataMgr(), GetFeatureName(), &readable);
    if (!readable) return 1;
    const std::string& kind = action[0];
    const bool hasTarget = action.size() >= 2;
    if (kind == "OpenMenu") {
        if (hasTarget) {
            OpenMenu(action[1]);
            SetFocus(GetWindow());
        }
    } else if (kind == "OpenDialog") {
        if (hasTarget) {
            OpenDialogAction(action[1]);
            SetFocus(GetWindow());
        }
    } else if (kind == "DefaultAll") {
        ResetAllDefaults();
        SetFocus(GetWindow());
    } else if (kind == "Default") {
        SetFocus(GetWindow());
        ResetDefaults();
    } else {
        SetFocus(GetWindow());
    }
    // Every readable action gets here, including an unknown kind or one that lacks its target.
    msg.PostRefresh();
    return 1;
}

void CButton::RefreshWith(int flags, bool loaded)
{
    // The value is refreshed only when the rebound flag is set; the state is refreshed every time.
    if (flags & kRefreshRebound) RefreshValue(flags, loaded);
    RefreshState();
    Subclass();
}

int CButton::GetTextCtrlId() { return GetCtrlId(); }

std::u16string CButton::GetDisplayText()
{
    // The style is set before the base class is asked for the text.
    SetTitleStyle(HasAction() && GetFeatureName() != "OpenVersions" ? 4 : 0);
    return CCtrlBase::GetDisplayText();
}

void CButton::SetTitleBold() {}

int CButton::LimitStateWithoutPermission(int state)
{
    const std::string feature = GetFeatureName();
    if (feature == "OK" || feature == "Cancel" || feature == "Help" || HasAction()) return state;
    return CCtrlBase::LimitStateWithoutPermission(state);
}

const std::string& CButton::GetOwnerName() { return ownerName_; }

void CButton::OpenMenu(const std::string& menuName)
{
    OpenMenuUnder(GetUIInfo(), GetDataMgr(), GetDlgWindow(), menuName, GetWindow());
}

void CButton::OpenDialogAction(const std::string& dialogName)
{
    CDspCreator creator;
    // The dialog is owned here while the commands below only borrow it; it outlives them, since
    // each command is a temporary that ends with its statement.
    std::unique_ptr<CDspDlg> dialog(creator.CreateDialog(GetUIInfo(), GetDataMgr(), HasPermission(), dialogName));
    if (!dialog) return;
    dialog->SetParentWindow(GetDlgWindow());
    bool readable = false;
    const std::vector<std::string> action = ReadAction(GetDataMgr(), GetFeatureName(), &readable);
    // Exactly three values, such as "OpenDialog", a sheet and a page, ask for a configuration
    // sheet. If the created dialog is not one, nothing opens. The attribute is read again because
    // only the dialog's name was passed in.
    if (action.size() == 3) {
        auto* sheet = dynamic_cast<CDspPropSheet*>(dialog.get());
        if (!sheet) return;
        Qvpf::CUICmd_OpenPropSheet(sheet, GetDataMgr(), GetFeatureName()).Execute();
        return;
    }
    Qvpf::CUICmd_OpenDlg(dialog.get(), GetDataMgr()).Execute();
}

void CButton::ResetDefaults()
{
    // Without UI information the reset is done as for the document sheet.
    const int sheet = GetUIInfo() ? GetUIInfo()->GetSheetKind() : kDocumentSheet;
    Qvpf::CUICmd_Default(GetDataMgr(), sheet, ownerName_).Execute();
}

void CButton::ResetDefaultsExternal()
{
    const int sheet = GetUIInfo() ? GetUIInfo()->GetSheetKind() : kDocumentSheet;
    Qvpf::CUICmd_Default_FuncID1646(GetDataMgr(), sheet, ownerName_).Execute();
}

void CButton::ResetAllDefaults()
{
    const int sheet = GetUIInfo() ? GetUIInfo()->GetSheetKind() : kDocumentSheet;
    Qvpf::CUICmd_DefaultAll(GetDataMgr(), sheet, ownerName_).Execute();
}

void CButton::ShowHelp()
{
    // While the hot key setting is "True" a click only clears it and returns the focus; the next
    // click shows the help.
    if (ReadSetting("IsHelpHotKeyDown") == "True") {
        GetDataMgr()->SetOption("IsHelpHotKeyDown", std::string("False"));
        SetFocus(GetWindow());
        return;
    }
    std::u16string file;
    if (!GetUIInfo() || !GetUIInfo()->GetHelpFile(&file)) file.clear();
    std::string topic;
    // A layout without a help topic may be reported by an exception; it is treated as an empty
    // topic, and no help window opens.
    try {
        topic = GetDataMgr()->GetLayoutAttrID("*HelpTopic:", ownerName_);
    } catch (const std::exception&) {
        topic.clear();
    }
    // HTML Help expects the file and the topic joined by "::", so "guide.chm" and "/page.htm"
    // become "guide.chm::/page.htm".
    if (!topic.empty()) ShowHtmlHelp(GetDesktopWindow(), file + u"::" + Qvpf::Utf8ToWide(topic));
}

HWND CButton::GetSubclassWindow() { return GetWindow(); }

void CButton::Subclass()
{
    HWND window = GetSubclassWindow();
    // Each refresh calls this, so the saved procedure guards against subclassing twice, which
    // would make SharedButtonProc its own predecessor and forward messages to itself without end.
    if (savedProc_ || !window) return;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    savedProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CButton::SharedButtonProc)));
}

bool CButton::IsResetOrCancel()
{
    // These are feature names, not the action kinds that OnCommand compares: the feature is
    // "Defaults" where the kind is "Default".
    const std::string feature = GetFeatureName();
    return feature == "Defaults" || feature == "Cancel" || feature == "DefaultAll";
}

LRESULT CButton::ButtonWindowProc(CMsgInfo& msg)
{
    HWND window = GetSubclassWindow();
    switch (msg.message) {
    case WM_LBUTTONDOWN:
        // The setting is made before the press is forwarded below, so it already reads "True" when
        // the button's own procedure takes the focus.
        if (IsResetOrCancel()) GetDataMgr()->SetOption("IsDefultCancelBtnDown", std::string("True"));
        break;
    case WM_LBUTTONUP: {
        if (IsResetOrCancel()) GetDataMgr()->SetOption("IsDefultCancelBtnDown", std::string("False"));
        RECT client{};
        GetClientRect(window, &client);
        // The coordinates must be read as signed values, because a captured mouse can be released
        // left of or above the button. In a client area 80 wide, x = 79 is inside, while -3 and 80
        // are outside.
        const int x = GET_X_LPARAM(msg.lParam);
        const int y = GET_Y_LPARAM(msg.lParam);
        const bool outside = x < 0 || y < 0 || x >= client.right || y >= client.bottom;
        // The press ends here either way: a completed click keeps no edit waiting for a later one.
        const int deferred = deferredEditId_;
        deferredEditId_ = 0;
        if (outside && deferred != 0) {
            // The focus loss is posted and not sent, so the edit box handles it after the button's
            // own procedure has finished with the release.
            if (HWND edit = GetDlgItem(GetDlgWindow(), deferred))
                PostMessageW(GetDlgWindow(), WM_COMMAND, MAKEWPARAM(deferred, EN_KILLFOCUS),
                             reinterpret_cast<LPARAM>(edit));
        }
        break;
    }
    case WM_APP_PENDING_COMMAND:
        // Only one id is held, so a later message replaces an earlier one. The message ends here
        // and is not forwarded.
        deferredEditId_ = static_cast<int>(static_cast<uint32_t>(msg.lParam & 0xFFFFFFFF));
        return 1;
    default: break;
    }
    // Mouse messages are forwarded as well; without that the button would neither look pressed nor
    // report a click.
    if (savedProc_) return CallWindowProcW(savedProc_, window, msg.message, msg.wParam, msg.lParam);
    return DefWindowProcW(window, msg.message, msg.wParam, msg.lParam);
}

LRESULT CALLBACK CButton::SharedButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* button = reinterpret_cast<CButton*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // The user data is null once the control has been destroyed, and the default procedure takes
    // over.
    if (!button) return DefWindowProcW(window, message, wParam, lParam);
    CMsgInfo msg(message, wParam, lParam, button->GetDlgWindow());
    // Nothing thrown inside a control may unwind through the window system.
    try {
        return button->ButtonWindowProc(msg);
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace Qvui
