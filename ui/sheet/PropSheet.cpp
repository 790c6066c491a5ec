/*
 * Runs a property sheet of the plug-in through the reasons the system's sheet interface sends it.
 * HandleReason dispatches them: initialisation creates the tabs listed by the data manager,
 * setting the result settles and saves the options and may refresh stored device capabilities, and
 * destruction drops the tabs. The tabs and the sheet work on the same data manager, so the options
 * are settled there before they are saved. The document sheet does its own work around the common
 * steps, preparing options and a printer counter before the tabs exist and releasing the counter
 * before they go.
 */
#include "ui/sheet/PropSheet.h"

#include <list>
#include <string>

#include "framework/constraints/CstHandler_OutputBin.h"
#include "framework/devcaps/DevCaps.h"
#include "framework/devcaps/DevCapsHandler.h"
#include "framework/model/IDataMgr.h"
#include "framework/settings/ModifyDevmode.h"
#include "framework/settings/PrinterUserKey.h"
#include "framework/settings/SwbInfo.h"
#include "framework/util/TextConversion.h"
#include "ui/bidi/PrinterBidi.h"
#include "ui/display/DspCreator.h"
#include "ui/docevents/DocPropFile.h"
#include "ui/host/HostChecks.h"
#include "win/error.h"
#include "win/file.h"

namespace Qvui {
namespace {

// The header receives a pointer to this array, not a copy, so the text has to outlive the call.
constexpr char16_t kInfoHeaderTitle[] = u"OEM UI Page";

// The capabilities a closed sheet invalidates, in this order.
constexpr WORD kSheetCapabilities[] = {DC_PAPERS, DC_BINS, DC_MAXEXTENT, DC_COLLATE, DC_DUPLEX, DC_STAPLE};

}  // namespace

CPropSheet::CPropSheet(HANDLE comPropSheet, OEMUIPSPARAM* parameters, PFNCOMPROPSHEET callback, int sheetKind,
                       Qvpf::IDataMgr* dataMgr)
    : uiInfo_(comPropSheet, parameters, callback, sheetKind), dataMgr_(dataMgr)
{
}

CPropSheet::~CPropSheet() = default;

LONG CPropSheet::HandleReason(PPROPSHEETUI_INFO info, LPARAM lParam)
{
    // A structure of another version may be laid out differently, so nothing is written to it, not
    // even Result.
    if (!info || info->Version != PROPSHEETUI_INFO_VERSION) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    LONG result = 0;
    switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: result = OnInit(info); break;
    case PROPSHEETUI_REASON_GET_INFO_HEADER:
        if (auto* header = reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lParam))
            header->pTitle = const_cast<LPWSTR>(kInfoHeaderTitle);
        break;
    case PROPSHEETUI_REASON_DESTROY: result = OnDestroy(info); break;
    case PROPSHEETUI_REASON_SET_RESULT: result = OnSetResult(info, reinterpret_cast<PSETRESULT_INFO>(lParam)); break;
    default: break;
    }
    // Widening through LONG_PTR keeps the sign: on a 64-bit system E_FAIL is stored as
    // 0xFFFFFFFF80004005, still negative.
    info->Result = static_cast<ULONG_PTR>(static_cast<LONG_PTR>(result));
    return result;
}

LONG CPropSheet::OnInit(PPROPSHEETUI_INFO /*info*/) { return AddPages(); }

LONG CPropSheet::AddPages()
{
    const std::string root = uiInfo_.GetSheetKind() == kDocumentSheet ? "DOCPROP" : "DEVPROP";
    std::list<std::string> names;
    // Having no data manager or no tab list is not an error: the sheet gets no tabs from here and
    // the result is still 0.
    if (!dataMgr_ || !dataMgr_->EnumTabs(root, &names)) return 0;
    CDspCreator creator;
    for (const auto& name : names) {
        // The tab is given the address of uiInfo_, a member of this sheet, so it must not outlive
        // the sheet. A name for which the creator makes no tab is skipped and the others still
        // follow.
        std::unique_ptr<CDspBase> tab(creator.CreateTab(&uiInfo_, dataMgr_, uiInfo_.HasPermission(), name));
        if (!tab) continue;
        tab->AddPage();
        tabs_.push_back(std::move(tab));
    }
    return 0;
}

LONG CPropSheet::OnSetResult(PPROPSHEETUI_INFO /*info*/, PSETRESULT_INFO /*result*/)
{
    // The order matters: the output bin is settled first, then the DevMode is updated and the
    // settings are saved, and only then are capabilities refreshed, so that each step works on the
    // result of the one before.
    Qvpf::IDeviceModelMgr* manager = dataMgr_->GetDeviceModelMgr();
    HANDLE printer = uiInfo_.GetPrinter();
    const int hostMode = uiInfo_.GetHostMode(uiInfo_.GetWindow());

    if (hostMode == kHostApplication) {
        // The document settings go to a file the document events pick up, unless one is still there.
        std::string recorded;
        dataMgr_->GetOption("DocPropFileName", &recorded);
        if (recorded.empty() || GetFileAttributesW(Qvpf::Utf8ToWide(recorded).c_str()) == INVALID_FILE_ATTRIBUTES) {
            std::u16string written;
            // A failed save records an empty name, which makes the next pass try again instead of
            // pointing to a file that was not written.
            if (!CDocPropFile(printer).Save(&written, uiInfo_.GetWindow())) written.clear();
            dataMgr_->SetOption("DocPropFileName", Qvpf::WideToUtf8(written));
        }
    } else if (hostMode == kHostOtherPreferences) {
        dataMgr_->SetOption("PrinterPreference", std::string("True"));
    }

    // The output bin the finishing rules choose; they propose at most one change.
    Qvpf::CCstHandler_OutputBin outputBin(dataMgr_->GetCstHandler(), manager);
    Qvpf::CFinalSolutionsInfo proposals;
    outputBin.ResolveChange(nullptr, 0, "", "", &proposals);
    // More than one proposal breaks the rule above, and leaving here skips the DevMode update,
    // both saves and the refresh. Options already set in the data manager stay set.
    if (proposals.GetList().size() > 1) return E_FAIL;
    for (const auto& pair : proposals.GetList()) dataMgr_->SetOption(pair.feature, pair.value);

    const Qvpf::CoreKind core = CoreKindOf(manager);
    if (manager) Qvpf::CModifyDevmode(manager, nullptr, core).ApplyPublicDevmode();
    dataMgr_->SaveSettings(printer, hostMode);
    if (manager) {
        if (Qvpf::CSwbInfo* swb = manager->GetSwbInfo()) swb->Save(printer, hostMode);
    }

    // Without a device model the settings have still been saved; only the capability refresh,
    // which needs the model, is left out.
    if (!manager) return 0;
    const bool postScript = core == Qvpf::CoreKind::PostScript;
    std::unique_ptr<Qvpf::CDevCaps_Handler> caps;
    int store = Qvpf::kCapsStorePrinter;
    switch (hostMode) {
    case kHostPrinterSheet:
        // The permission is tested first, so the refresh check runs only for a user who may change
        // the printer.
        if (uiInfo_.HasPermission() && Qvpf::IsCapsRefreshNeeded(printer, manager))
            caps = std::make_unique<Qvpf::CDevCaps_HandlerForDevice>(manager, postScript, printer);
        break;
    case kHostKnownPreferences:
        caps = std::make_unique<Qvpf::CDevCaps_Handler>(manager, postScript, printer, false);
        break;
    // Differs from the known preferences in the last constructor argument and in the store: here
    // the capabilities go to the user's store, there to the printer's.
    case kHostOtherPreferences:
        caps = std::make_unique<Qvpf::CDevCaps_Handler>(manager, postScript, printer, true);
        store = Qvpf::kCapsStoreUser;
        break;
    default: break;
    }
    // Still null for the application mode, for the modes not listed, and for a printer sheet that
    // needs no refresh; nothing is refreshed then.
    if (caps)
        caps->RefreshCapabilities(kSheetCapabilities, static_cast<int>(std::size(kSheetCapabilities)), store,
                                  /*changedOnly=*/false);
    return 0;
}

LONG CPropSheet::OnDestroy(PPROPSHEETUI_INFO /*info*/)
{
    // Destroys the tabs while uiInfo_, whose address they were given, still exists.
    tabs_.clear();
    return 0;
}

CDocumentPropSheet::CDocumentPropSheet(HANDLE comPropSheet, OEMUIPSPARAM* parameters, PFNCOMPROPSHEET callback,
                                       Qvpf::IDataMgr* dataMgr)
    : CPropSheet(comPropSheet, parameters, callback, kDocumentSheet, dataMgr)
{
}

// Covers a sheet that is deleted without a destroy reason. After a normal OnDestroy the counter is
// already gone and this does nothing.
CDocumentPropSheet::~CDocumentPropSheet() { ReleaseCounter(); }

void CDocumentPropSheet::ReleaseCounter()
{
    if (!counter_) return;
    counter_->Release();
    // Emptying the pointer keeps Release paired with one Acquire, however often this is called,
    // and lets a later OnInit acquire again.
    counter_.reset();
}

LONG CDocumentPropSheet::OnInit(PPROPSHEETUI_INFO info)
{
    HANDLE printer = dataMgr_->GetPrinter();
    // All of this comes before the base class creates the tabs, so they start with the option set
    // and, in a protected process, with the user's watermarks and custom forms already deleted.
    // The option is written in both cases, so no earlier value survives.
    if (IsProtectedModeProcess()) {
        dataMgr_->SetOption("IsIEProtectedProcess", std::string("True"));
        Qvpf::InitPrinterUserKey(printer);
        Qvpf::DeleteUserWatermarks(printer);
        Qvpf::DeleteUserCustomForms(printer);
    } else {
        dataMgr_->SetOption("IsIEProtectedProcess", std::string("False"));
    }
    // A repeated initialisation keeps the counter it has, as a second Acquire would have no
    // matching Release.
    if (!counter_) {
        counter_ = std::make_unique<CPrinterBidi>(printer);
        counter_->Acquire();
    }
    return CPropSheet::OnInit(info);
}

LONG CDocumentPropSheet::OnDestroy(PPROPSHEETUI_INFO info)
{
    // The counter goes first, then the base class drops the tabs, the reverse of the order in
    // OnInit.
    ReleaseCounter();
    return CPropSheet::OnDestroy(info);
}

// Passing kPrinterSheet makes AddPages read its tab names under "DEVPROP" instead of "DOCPROP".
CDevicePropSheet::CDevicePropSheet(HANDLE comPropSheet, OEMUIPSPARAM* parameters, PFNCOMPROPSHEET callback,
                                   Qvpf::IDataMgr* dataMgr)
    : CPropSheet(comPropSheet, parameters, callback, kPrinterSheet, dataMgr)
{
}

}  // namespace Qvui
