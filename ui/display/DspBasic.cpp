/*
 * Connects dialog windows to their display objects and passes window messages on to the controls
 * those objects own. The dialog procedures find the object, attach it on WM_INITDIALOG and hand
 * messages to HandleMessage, which picks a handler; most handlers go through Forward and
 * FindCtrlForMsg to one control. CreateControls fills the control list that routing, refresh,
 * validation and cancelling walk in creation order. The window has to be attached before controls
 * are created, because the creator receives its handle, and InitControls works on the list
 * CreateControls built.
 */
#include "ui/display/DspBasic.h"

#include <exception>
#include <list>

#include "framework/model/IDataMgr.h"
#include "framework/util/Log.h"
#include "ui/controls/MsgHelpers.h"
#include "ui/dialogcontrols/CtrCreator.h"
#include "win/ccbars.h"
#include "win/cctips.h"
#include "win/ccviews.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/message.h"
#include "win/prsht.h"

// Palette changes, which the platform never sends; a page handles them as a change of settings.
#ifndef WM_QUERYNEWPALETTE
#define WM_QUERYNEWPALETTE 0x030F
#define WM_PALETTECHANGED 0x0311
#endif

namespace Qvui {
namespace {

// A layout question about a name the layout does not hold answers nothing instead of ending the page.
template <typename Question>
bool AskLayout(const char* what, Question question)
{
    // False means either that the question itself answered no or that it threw; callers treat both
    // as an absent attribute, and just the second leaves a line in the log.
    try {
        return question();
    } catch (const std::exception& e) {
        Qvpf::CLog() << "display: " << what << ": " << e.what() << "\n";
        return false;
    }
}

// The common part of the two dialog procedures, once the object is known.
INT_PTR Dispatch(CDspBasic* object, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // DWLP_USER reads 0 until AttachWindow has run, so an early message such as WM_SETFONT ends
    // here, and the dialog manager gives it default treatment.
    if (!object) return 0;
    CMsgInfo msg(message, wParam, lParam, window);
    // A failure inside the layout or a control must not unwind through the window system.
    try {
        return object->HandleMessage(msg);
    } catch (const std::exception& e) {
        Qvpf::CLog() << "display: message " << message << " of \"" << object->GetName() << "\" failed: " << e.what()
                     << "\n";
        return 0;
    }
}

}  // namespace

INT_PTR CALLBACK PageDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CDspBasic* object = nullptr;
    if (message == WM_INITDIALOG) {
        const auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
        object = page ? reinterpret_cast<CDspBasic*>(page->lParam) : nullptr;
        if (!object) return 0;
        // Attaching comes before the dispatch, so that a handler of WM_INITDIALOG already finds
        // window_ and the tooltip window in place.
        object->AttachWindow(window);
    } else {
        object = reinterpret_cast<CDspBasic*>(GetWindowLongPtrW(window, DWLP_USER));
    }
    return Dispatch(object, window, message, wParam, lParam);
}

INT_PTR CALLBACK ModalDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CDspBasic* object = nullptr;
    if (message == WM_INITDIALOG) {
        object = reinterpret_cast<CDspBasic*>(lParam);
        if (!object) return 0;
        object->AttachWindow(window);
    } else {
        object = reinterpret_cast<CDspBasic*>(GetWindowLongPtrW(window, DWLP_USER));
    }
    return Dispatch(object, window, message, wParam, lParam);
}

CDspBasic::CDspBasic(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name, bool permission)
    : CDspBase(uiInfo, dataMgr, name, permission)
{
    // Without a data manager the object keeps its member defaults: template id 0, no title and no
    // help topic.
    if (!dataMgr) return;
    std::u16string dll;
    DWORD id = 0;
    if (AskLayout("Resource", [&] { return dataMgr->GetResource(name, "Resource", &dll, &id); }))
        templateId_ = static_cast<int>(id);
    // The attributes are asked for separately, so a layout lacking one still supplies the others.
    // This question has no answer of its own to test, hence the fixed true.
    AskLayout("*HelpTopic:", [&] {
        helpTopic_ = dataMgr->GetLayoutAttrID("*HelpTopic:", name);
        return true;
    });
    // Both variables held the template's DLL and id; they are reset so that nothing of that answer
    // can mix with the title's.
    dll.clear();
    id = 0;
    if (AskLayout("Name", [&] { return dataMgr->GetResource(name, "Name", &dll, &id); })) {
        // A string that cannot be loaded gives an empty title, not whatever the failed call left
        // behind.
        if (!dataMgr->LoadResourceString(dll, id, &title_)) title_.clear();
    }
}

// The page's tooltip is owned by the page's top-level window (a sheet or the application's window), which
// outlives the page: it goes with the page.
CDspBasic::~CDspBasic() { DestroyToolTip(); }

void CDspBasic::DestroyToolTip()
{
    // The window can be gone already, destroyed together with its owner, while toolTip_ still
    // holds the handle; IsWindow tests for that.
    if (HWND tip = toolTip_.GetWindow(); tip && IsWindow(tip)) DestroyWindow(tip);
}

// Takes ownership of the pointer at once, so the control is deleted on a failed Init as well as on
// an exception. The page's tooltip setting is passed on before WantsToolTip is asked, and a
// control joins the list, where messages can reach it, after Init succeeded.
void CDspBasic::AddControl(CCtrlBase* control)
{
    if (!control) return;
    std::unique_ptr<CCtrlBase> owned(control);
    owned->SetPageShowsToolTips(IsToolTipEnabled());
    const bool wantsTip = owned->WantsToolTip();
    if (!owned->Init(wantsTip ? &toolTip_ : nullptr)) return;
    controls_.push_back(std::move(owned));
}

void CDspBasic::AttachWindow(HWND window)
{
    window_ = window;
    // The dialog procedures read this slot back for later messages. It holds a plain pointer
    // without ownership, so the object has to live as long as messages can arrive.
    SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(this));
    // A page attached again keeps one tooltip, for its new window.
    DestroyToolTip();
    toolTip_.Create(window, 256);
}

// The result goes back to the dialog manager, where 0 means not handled. WM_COMMAND and WM_HSCROLL
// answer 0 whatever the control returned. WM_INITDIALOG has no case and ends in the default, so a
// class that builds its controls on that message has to handle it in an override.
LRESULT CDspBasic::HandleMessage(CMsgInfo& msg)
{
    switch (msg.message) {
    case WM_DESTROY: return OnDestroy(msg);
    case WM_DRAWITEM: return OnDrawItem(msg);
    case WM_NOTIFY: return OnNotify(msg);
    case WM_HELP: return OnHelp(msg);
    case WM_CONTEXTMENU: return OnContextMenu(msg);
    case WM_COMMAND: OnCommand(msg); return 0;
    case WM_HSCROLL: OnHScroll(msg); return 0;
    // This is one of the messages whose result, a brush, the dialog manager takes directly from
    // the procedure; 0 leaves the default colours.
    case WM_CTLCOLORSTATIC: return OnCtlColorStatic(msg);
    case WM_QUERYNEWPALETTE:
    case WM_PALETTECHANGED:
    case WM_APP_SETTINGS_CHANGED: return RefreshAllControls(msg) ? 1 : 0;
    case WM_APP_PUBLISH_HOTKEYS: PublishHotKeys(); return 0;
    default: return 0;
    }
}

bool CDspBasic::RefreshAllControls(CMsgInfo& msg)
{
    // The states come first, so that the controls refresh against the new ones.
    GetDataMgr()->RefreshFeatureStates();
    bool changed = false;
    // Refresh stands left of the || on purpose: with changed on the left, the first control
    // reporting true would keep the later ones from being refreshed.
    for (auto& control : controls_) changed = control->Refresh(msg) || changed;
    return changed;
}

bool CDspBasic::PublishHotKeys()
{
    std::u16string keys;
    // Controls answering "P", "" and "C" give "PC"; a page without controls stores an empty
    // string.
    for (auto& control : controls_) keys += control->GetHotKeyChars();
    GetDataMgr()->SetOption("HotKeyTable", keys);
    return true;
}

LRESULT CDspBasic::OnInitDialog(CMsgInfo& /*msg*/) { return 0; }

LRESULT CDspBasic::OnNotify(CMsgInfo& msg)
{
    if (msg.message != WM_NOTIFY || !msg.lParam) return 0;
    switch (reinterpret_cast<const NMHDR*>(msg.lParam)->code) {
    case DTN_DATETIMECHANGE: return OnDateTimeChange(msg);
    case UDN_DELTAPOS: return OnDeltaPos(msg);
    case TTN_GETDISPINFOW: return OnToolTipText(msg);
    case LVN_KEYDOWN: return OnKeyDown(msg);
    case LVN_ITEMCHANGED: return OnItemChanged(msg);
    case NM_DBLCLK: return OnDblClick(msg);
    case NM_CLICK: return OnClick(msg);
    default: return 0;
    }
}

// The body is in this source file, so a call with a new handler type compiles only here; a derived
// class elsewhere uses the On... methods.
template <typename Handler>
LRESULT CDspBasic::Forward(CMsgInfo& msg, Handler handler)
{
    CCtrlBase* control = FindCtrlForMsg(msg);
    return control ? handler(*control) : 0;
}

LRESULT CDspBasic::OnDrawItem(CMsgInfo& msg)
{
    return Forward(msg, [&](CCtrlBase& c) { return c.OnDrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(msg.lParam)); });
}
LRESULT CDspBasic::OnCommand(CMsgInfo& msg)
{
    return Forward(msg, [&](CCtrlBase& c) { return c.OnCommand(msg); });
}
LRESULT CDspBasic::OnHScroll(CMsgInfo& msg)
{
    return Forward(msg, [&](CCtrlBase& c) { return c.OnHScroll(msg); });
}
LRESULT CDspBasic::OnDateTimeChange(CMsgInfo& msg)
{
    return Forward(msg, [&](CCtrlBase& c) { return c.OnDateTimeChange(msg); });
}
LRESULT CDspBasic::OnDeltaPos(CMsgInfo& msg)
{
    // The answer to the up-down control travels in DWLP_MSGRESULT: a nonzero one refuses the control's own step,
    // which would otherwise write its integer position over the field the control already updated.
    const LRESULT answer = Forward(msg, [&](CCtrlBase& c) { return c.OnDeltaPos(msg); });
    if (answer == 0) return 0;
    SetWindowLongPtrW(window_, DWLP_MSGRESULT, answer);
    // TRUE makes the dialog manager return the DWLP_MSGRESULT value to the up-down control; the
    // procedure's own result would not carry the answer. With 0 above, the control takes its step
    // as usual.
    return TRUE;
}
LRESULT CDspBasic::OnClick(CMsgInfo& msg)
{
    return Forward(msg, [&](CCtrlBase& c) { return c.OnClick(msg); });
}
LRESULT CDspBasic::OnDblClick(CMsgInfo& msg)
{
    return Forward(msg, [&](CCtrlBase& c) { return c.OnDblClick(msg); });
}
LRESULT CDspBasic::OnItemChanged(CMsgInfo& msg)
{
    return Forward(msg, [&](CCtrlBase& c) { return c.OnItemChanged(msg); });
}
LRESULT CDspBasic::OnKeyDown(CMsgInfo& msg)
{
    return Forward(msg, [&](CCtrlBase& c) { return c.OnKeyDown(msg); });
}
LRESULT CDspBasic::OnToolTipText(CMsgInfo& msg)
{
    return Forward(msg, [&](CCtrlBase& c) { return c.OnToolTipText(msg); });
}
LRESULT CDspBasic::OnCtlColorStatic(CMsgInfo& msg)
{
    return Forward(msg, [&](CCtrlBase& c) { return c.OnCtlColorStatic(msg); });
}

LRESULT CDspBasic::InitControls(CMsgInfo& msg)
{
    for (auto& control : controls_) control->InitControl(msg);
    if (initialFocus_.empty()) return 1;
    std::u16string dll;
    DWORD id = 0;
    // An initial-focus name the layout cannot resolve is treated like no name: the dialog manager
    // picks the focus.
    if (!AskLayout("Resource", [&] { return GetDataMgr()->GetResource(initialFocus_, "Resource", &dll, &id); }))
        return 1;
    SetFocus(GetDlgItem(window_, static_cast<int>(id)));
    return 0;
}

LRESULT CDspBasic::OnDestroy(CMsgInfo& /*msg*/) { return 0; }

LRESULT CDspBasic::OnContextMenu(CMsgInfo& msg)
{
    return Forward(msg, [&](CCtrlBase& c) { return c.ShowContextMenu(msg); });
}

// The title search is the second choice, for help asked on the window that labels a control.
// FindCtrlForMsg reads no id from WM_HELP, so there the target window alone decides.
LRESULT CDspBasic::OnHelp(CMsgInfo& msg)
{
    CCtrlBase* control = FindCtrlForMsg(msg);
    if (!control) control = FindCtrlByTitle(msg);
    return control ? control->OnHelp(msg) : 0;
}

bool CDspBasic::ValidateControls(CMsgInfo& /*msg*/)
{
    std::string current;
    GetDataMgr()->GetOption("CurrentDisplay", &current);
    const bool onScreen = current == GetName();
    for (auto& control : controls_) {
        // With another page current, a self-validating control is passed over while its neighbours
        // are still checked; on the current page the whole list is checked.
        if (!onScreen && control->IsSelfValidating()) continue;
        if (!control->Validate()) return false;
    }
    return true;
}

bool CDspBasic::Validate(CMsgInfo& msg) { return ValidateControls(msg); }

bool CDspBasic::CancelControls(CMsgInfo& msg)
{
    for (auto& control : controls_) control->OnCancel(msg);
    return true;
}

// Looks for a control by target window or by id. The first control in creation order that matches
// either way wins, so an id match on an earlier control goes before a window match on a later one.
// Ids must therefore not overlap between controls of a page.
CCtrlBase* CDspBasic::FindCtrlForMsg(CMsgInfo& msg)
{
    int id = 0;
    switch (msg.message) {
    case WM_DRAWITEM: id = static_cast<int>(msg.wParam); break;
    case WM_NOTIFY: id = msg.lParam ? static_cast<int>(reinterpret_cast<const NMHDR*>(msg.lParam)->idFrom) : 0; break;
    // The high word carries the notification code: a wParam of 0x000103E9 gives id 0x03E9, which
    // is 1001.
    case WM_COMMAND: id = LOWORD(msg.wParam); break;
    default: break;
    }
    HWND target = GetMsgTargetWindow(msg);
    for (auto& control : controls_) {
        if (target && control->IsCtrlWindow(target)) return control.get();
        // Id 0 means the message named none, as with WM_HSCROLL or a WM_DRAWITEM sent for a menu,
        // and must not match a control.
        if (id != 0 && control->IsCtrlId(id)) return control.get();
    }
    return nullptr;
}

CCtrlBase* CDspBasic::FindCtrlByTitle(CMsgInfo& msg)
{
    HWND target = GetMsgTargetWindow(msg);
    for (auto& control : controls_) {
        if (control->IsTitleWindow(target)) return control.get();
    }
    return nullptr;
}

// Needs window_ and, where used, createParam_ set beforehand, since both go to the creator.
// Children for which the creator returns null are skipped. New controls are appended to the list
// without clearing it, so a second call adds to the first set.
void CDspBasic::CreateControls()
{
    std::list<std::string> children;
    if (!AskLayout("children",
                   [&] { return GetDataMgr()->EnumLayout(GetName(), &children, /*descriptionOrder=*/true); }))
        return;
    CCtrCreator creator(GetUIInfo(), GetDataMgr());
    for (const auto& child : children) {
        if (CCtrlBase* control = creator.CreateDialogControl(child, window_, GetName(), createParam_))
            AddControl(control);
    }
}

void CDspBasic::RestoreDefaultUnits()
{
    std::vector<std::string> defaults;
    // Without a readable default the current units stay as they are.
    if (FAILED(GetDataMgr()->GetFeatureAttribute("Units", "DefaultOption", &defaults)) || defaults.empty()) return;
    std::string current;
    GetDataMgr()->GetOption("Units", &current);
    // Writing just on a difference spares the data manager a needless option change.
    if (current != defaults.front()) GetDataMgr()->SetOption("Units", defaults.front());
}

}  // namespace Qvui
