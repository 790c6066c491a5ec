/*
 * Builds the property sheet records for pages and answers what the sheet sends to a page on
 * screen. A page starts as a record from FillPageRecord, which AddPage passes to the core's
 * callback and FillPage leaves to the caller's own sheet. From then on control comes in through
 * HandleMessage, which picks one virtual handler for each notification or application message and
 * leaves the rest to CDspBasic. WM_INITDIALOG has to create the controls before PSN_SETACTIVE
 * fills them. Refusals go back to the sheet through DWLP_MSGRESULT, not through the return value
 * alone.
 */
#include "ui/display/DspTab.h"

#include <exception>

#include "framework/constraints/CstMessage.h"
#include "framework/model/DeviceModelMgr.h"
#include "framework/model/IDataMgr.h"
#include "framework/swb/SwbHandler.h"
#include "framework/util/Log.h"
#include "ui/controls/ModuleContext.h"
#include "ui/sheet/SystemUIInfo.h"
#include "ui/tabs/TabChecks.h"
#include "win/actctx.h"
#include "win/compstui.h"
#include "win/dialog.h"
#include "win/message.h"
#include "win/resource.h"

namespace Qvui {

CDspTab::CDspTab(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name, bool permission)
    : CDspBasic(uiInfo, dataMgr, name, permission), activationContext_(INVALID_HANDLE_VALUE)
{
}

CDspTab::~CDspTab()
{
    // INVALID_HANDLE_VALUE, not null, means that no context is held, so a page that was never
    // added releases nothing.
    if (activationContext_ != INVALID_HANDLE_VALUE) ReleaseActCtx(activationContext_);
}

bool CDspTab::FillPageRecord(PROPSHEETPAGEW* page)
{
    std::u16string dll;
    DWORD id = 0;
    HMODULE module = nullptr;
    try {
        if (GetDataMgr()->GetResource(GetName(), "Resource", &dll, &id))
            module = GetDataMgr()->FindResourceModule(dll, id, RT_DIALOG);
    } catch (const std::exception& e) {
        Qvpf::CLog() << "display: \"" << GetName() << "\": " << e.what() << "\n";
    }
    *page = PROPSHEETPAGEW{};
    page->dwSize = sizeof(PROPSHEETPAGEW);
    page->dwFlags = PSP_USETITLE;
    page->hInstance = module;
    page->pszTemplate = MAKEINTRESOURCEW(id);
    page->pfnDlgProc = &PageDialogProc;
    // The record holds a pointer, not a copy: the title text must stay alive until the sheet has
    // made the page from it.
    page->pszTitle = GetTitle().c_str();
    // An LPARAM loses the type, and the CDspBasic part need not start at the address of the whole
    // object. Casting here first lets the receiver cast back to CDspBasic.
    page->lParam = reinterpret_cast<LPARAM>(static_cast<CDspBasic*>(this));
    return module != nullptr;
}

INT_PTR CDspTab::AddPage()
{
    PROPSHEETPAGEW page;
    INT_PTR handle = 0;
    // A page whose template cannot be found would fail only once the sheet is up, when it is first shown: it is
    // not added at all.
    if (!FillPageRecord(&page)) {
        Qvpf::CLog() << "display: no module holds the template of \"" << GetName() << "\"; the page is not added\n";
    } else {
        // A context that cannot be made now is tried again at the next call; the page goes without it.
        if (activationContext_ == INVALID_HANDLE_VALUE) activationContext_ = CreateModuleActCtx();
        // hActCtx is read only when PSP_USEFUSIONCONTEXT is set, so the flag and the handle go in
        // together.
        if (activationContext_ != INVALID_HANDLE_VALUE) {
            page.dwFlags |= PSP_USEFUSIONCONTEXT;
            page.hActCtx = activationContext_;
        }
        CSystemUIInfo* context = GetUIInfo();
        if (context && context->GetComPropSheetCallback())
            handle = context->GetComPropSheetCallback()(context->GetComPropSheet(), CPSFUNC_ADD_PROPSHEETPAGEW,
                                                        reinterpret_cast<LPARAM>(&page), 0);
    }
    // Stored even when it is 0; OnApply later names the page to the core by this handle.
    SetPageHandle(handle);
    return handle;
}

LRESULT CDspTab::HandleMessage(CMsgInfo& msg)
{
    switch (msg.message) {
    case WM_NOTIFY:
        if (msg.lParam) {
            switch (reinterpret_cast<const NMHDR*>(msg.lParam)->code) {
            case PSN_SETACTIVE: return OnSetActive(msg);
            case PSN_KILLACTIVE: return OnKillActive(msg);
            case PSN_APPLY: return OnApply(msg);
            case PSN_RESET: return OnReset(msg);
            case PSN_QUERYCANCEL: return OnQueryCancel(msg);
            default: break;
            }
        }
        break;
    case WM_INITDIALOG: return OnInitDialog(msg);
    case WM_APP_SETTINGS_CHANGED: return OnSettingsChanged(msg);
    case WM_APP_FIELD_EDITED: return OnFieldEdited(msg);
    case WM_APP_REFRESH_CHILDREN: return OnRefreshChildren(msg);
    default: break;
    }
    return CDspBasic::HandleMessage(msg);
}

LRESULT CDspTab::OnInitDialog(CMsgInfo& /*msg*/)
{
    Initialize(/*onceOnly=*/true, GetWindow());
    CreateControls();
    return 1;
}

LRESULT CDspTab::OnSetActive(CMsgInfo& msg)
{
    GetDataMgr()->SetOption("CurrentDisplay", GetName());
    RestoreDefaultUnits();
    // The feature states are brought up to date before InitControls, so that the controls are set
    // up against the current ones.
    GetDataMgr()->RefreshFeatureStates();
    return InitControls(msg);
}

LRESULT CDspTab::OnKillActive(CMsgInfo& msg)
{
    // Validation comes before CancelControls: the typed text has to be taken over while the fields
    // still hold it.
    if (Validate(msg)) {
        RestoreDefaultUnits();
        CancelControls(msg);
        return 0;
    }
    // The sheet reads the answer to PSN_KILLACTIVE from DWLP_MSGRESULT, where TRUE refuses to
    // leave the page.
    SetWindowLongPtrW(GetWindow(), DWLP_MSGRESULT, TRUE);
    return 1;
}

LRESULT CDspTab::OnApply(CMsgInfo& msg)
{
    CSystemUIInfo* context = GetUIInfo();
    if (context->GetSheetKind() != kPrinterSheet) {
        // The security-marking product may veto the settings; it works on the full device-model manager.
        if (auto* manager = dynamic_cast<Qvpf::CDeviceModelMgr*>(GetDataMgr()->GetDeviceModelMgr())) {
            Qvpf::CSwbHandler swb(context->GetPrinter(), manager);
            // A CheckConflict answer of 0 is the veto. It is asked before the page's own
            // validation, and on a printer sheet not at all.
            if (swb.IsInteractionEnabled() && swb.CheckConflict(GetWindow()) == 0) {
                SetWindowLongPtrW(GetWindow(), DWLP_MSGRESULT, PSNRET_INVALID_NOCHANGEPAGE);
                return 1;
            }
        }
    }
    // A refused field has shown its message and holds the focus: the page it is on stays.
    SetWindowLongPtrW(GetWindow(), DWLP_MSGRESULT, PSNRET_INVALID_NOCHANGEPAGE);
    if (!Validate(msg)) return 2;
    // Reached only after validation: tells the core that this page ends with CPSUI_OK.
    if (context->GetComPropSheetCallback())
        context->GetComPropSheetCallback()(context->GetComPropSheet(), CPSFUNC_SET_RESULT, GetPageHandle(), CPSUI_OK);
    return PSNRET_NOERROR;
}

LRESULT CDspTab::OnQueryCancel(CMsgInfo& msg)
{
    CancelControls(msg);
    return 0;
}

LRESULT CDspTab::OnReset(CMsgInfo& /*msg*/) { return 0; }

LRESULT CDspTab::OnSettingsChanged(CMsgInfo& msg)
{
    HWND sheet = GetParent(GetWindow());
    // The message can reach a page that is not on screen; such a page marks the sheet as changed
    // but must not take over "CurrentDisplay".
    if (reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)) == GetWindow())
        GetDataMgr()->SetOption("CurrentDisplay", GetName());
    SendMessageW(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(GetWindow()), 0);
    return CDspBasic::HandleMessage(msg);
}

LRESULT CDspTab::OnFieldEdited(CMsgInfo& /*msg*/)
{
    SendMessageW(GetParent(GetWindow()), PSM_CHANGED, reinterpret_cast<WPARAM>(GetWindow()), 0);
    return 1;
}

LRESULT CDspTab::OnRefreshChildren(CMsgInfo& msg)
{
    // The messages have to be shown before DeleteChildren runs, and empty entries are passed over.
    for (const auto& message : PendingMessages()) {
        if (message) message->Show();
    }
    DeleteChildren();
    // When the job type check answers false, another refresh is posted instead of being run from
    // inside this one.
    if (!ValidateJobTypeSettings(GetDataMgr(), GetUIInfo(), GetWindow())) msg.PostRefresh();
    return 1;
}

LRESULT CDspPropPage::OnSettingsChanged(CMsgInfo& msg) { return CDspBasic::HandleMessage(msg); }

LRESULT CDspPropPage::OnFieldEdited(CMsgInfo& /*msg*/) { return 0; }

LRESULT CDspPropPage::OnApply(CMsgInfo& msg)
{
    // Unlike a tab, a configuration page asks for no veto and reports no result to the core; only
    // its own controls can refuse.
    if (!Validate(msg)) {
        SetWindowLongPtrW(GetWindow(), DWLP_MSGRESULT, PSNRET_INVALID_NOCHANGEPAGE);
        return 1;
    }
    return PSNRET_NOERROR;
}

bool CDspPropPage::FillPage(PROPSHEETPAGEW* page)
{
    FillPageRecord(page);
    return true;
}

}  // namespace Qvui
