#include "ui/entry/OemUI.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "framework/description/DXDSingleton.h"
#include "framework/description/ResourceAccess.h"
#include "framework/fontsub/FontSubstitute.h"
#include "framework/model/DeviceModel_PlugIn.h"
#include "framework/settings/CustomizeInfo.h"
#include "framework/settings/OemDevmode.h"
#include "framework/settings/PrinterUserKey.h"
#include "framework/settings/SettingsStore.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/Log.h"
#include "framework/util/LogEnabler.h"
#include "framework/util/TextConversion.h"
#include "ui/docevents/DocumentEvents.h"
#include "ui/entry/UiModule.h"
#include "ui/sheet/PropSheet.h"
#include "win/compstui.h"
#include "win/debug.h"
#include "win/devcaps.h"
#include "win/error.h"
#include "win/spooler.h"
#include "win/sync.h"
#include "win/text.h"

namespace Qvui {

namespace {

// The trace switch of the process: decided by the first DevMode that makes a DEVMODE handler (the handler reads
// the printer's log settings), off until then. Written only under DevModeLock.
std::atomic<bool> g_traceDecided{false};
std::atomic<bool> g_traceOn{false};

// The call trace of one operation: entry records before its work, exit records after it, and the time line
// measured from the last entry record.
class CallTrace {
public:
    explicit CallTrace(const char* name) : name_(name), on_(g_traceOn.load()) {}

    void Entry(const std::string& line) const { Write(line, /*out=*/false); }
    void Exit(const std::string& line) const { Write(line, /*out=*/true); }
    void Time() const
    {
        if (!on_) return;
        Qvpf::CLog log(Qvpf::kTraceLogFileName, /*out=*/true);
        log << name_ << " -> Calling Time is " << Qvpf::GetElapsedSeconds() * 1e6 << " microseconds.\n\n";
    }
    const char* Name() const { return name_; }

private:
    void Write(const std::string& line, bool out) const
    {
        if (!on_) return;
        Qvpf::CLog log(Qvpf::kTraceLogFileName, out);
        log << line << "\n";
    }

    const char* name_;
    bool on_;
};

// Printer data written when a printer is set up: where its per-user values live, and the string DLL the outside
// programs load (the value's name is spelt as they read it).
constexpr char16_t kUserEntrySubPathValue[] = u"UserEntrySubPath";
constexpr char16_t kResourceStringDllValue[] = u"ResourseStringdll";

// The faces that the PostScript core must not replace by printer fonts when the JIS2004 glyphs are on.
constexpr const char16_t* kJis2004Faces[] = {
    u"\uFF2D\uFF33 \u660E\u671D",
    u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF",
    u"@\uFF2D\uFF33 \u660E\u671D",
    u"@\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF",
    u"MS Mincho",
    u"MS Gothic",
    u"@MS Mincho",
    u"@MS Gothic",
};

// The names of the DC_ constants 1 to 35, for the trace.
constexpr const char* kCapabilityNames[] = {
    "DC_FIELDS",
    "DC_PAPERS",
    "DC_PAPERSIZE",
    "DC_MINEXTENT",
    "DC_MAXEXTENT",
    "DC_BINS",
    "DC_DUPLEX",
    "DC_SIZE",
    "DC_EXTRA",
    "DC_VERSION",
    "DC_DRIVER",
    "DC_BINNAMES",
    "DC_ENUMRESOLUTIONS",
    "DC_FILEDEPENDENCIES",
    "DC_TRUETYPE",
    "DC_PAPERNAMES",
    "DC_ORIENTATION",
    "DC_COPIES",
    "DC_BINADJUST",
    "DC_EMF_COMPLIANT",
    "DC_DATATYPE_PRODUCED",
    "DC_COLLATE",
    "DC_MANUFACTURER",
    "DC_MODEL",
    "DC_PERSONALITY",
    "DC_PRINTRATE",
    "DC_PRINTRATEUNIT",
    "DC_PRINTERMEM",
    "DC_MEDIAREADY",
    "DC_STAPLE",
    "DC_PRINTRATEPPM",
    "DC_COLORDEVICE",
    "DC_NUP",
    "DC_MEDIATYPENAMES",
    "DC_MEDIATYPES",
};

std::string CapabilityLine(WORD capability)
{
    if (capability >= 1 && capability <= std::size(kCapabilityNames))
        return std::string("Capability = ") + kCapabilityNames[capability - 1];
    return "Capability = UNKNOWN";
}

std::string HexResult(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(hr));
    return text;
}

}  // namespace

IOemUI::IOemUI() { ObjectCreated(); }

IOemUI::~IOemUI()
{
    // The handlers read the manager, which reads the helpers: they go first, the helpers last.
    layout_.reset();
    constraints_.reset();
    capsHandler_.reset();
    devmodeHandler_.reset();
    if (coreUI_) coreUI_->Release();
    if (ps_) ps_->Release();
    if (uni_) uni_->Release();
    ObjectDestroyed();
}

HRESULT IOemUI::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IPrintOemUI && riid != IID_IPrintOemUI2) return E_NOINTERFACE;
    *ppv = static_cast<IPrintOemUI2*>(this);
    AddRef();
    return S_OK;
}

ULONG IOemUI::AddRef() { return ULONG(InterlockedIncrement(&refs_)); }

ULONG IOemUI::Release()
{
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return ULONG(left);
}

IPrintCoreHelper* IOemUI::Helper() const
{
    if (ps_) return ps_;
    return uni_;
}

HRESULT IOemUI::GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded)
{
    auto fail = [](DWORD error) {
        SetLastError(error);
        return E_FAIL;
    };
    if (!pcbNeeded) return fail(ERROR_INVALID_PARAMETER);
    DWORD value = 0;
    switch (dwMode) {
    case OEMGI_GETSIGNATURE: value = Qvpf::kOemSignature; break;
    case OEMGI_GETVERSION: value = Qvpf::PackVersion("6.9.6.1"); break;
    case OEMGI_GETPUBLISHERINFO: break;
    case OEMGI_GETREQUESTEDHELPERINTERFACES: value = OEMPUBLISH_IPRINTCOREHELPER; break;
    default: return fail(ERROR_INVALID_PARAMETER);
    }
    *pcbNeeded = sizeof value;
    if (!pBuffer || cbSize < sizeof value) return fail(ERROR_INSUFFICIENT_BUFFER);
    if (dwMode == OEMGI_GETPUBLISHERINFO) {
        *pcbNeeded = 0;
        return fail(ERROR_NOT_SUPPORTED);
    }
    std::memcpy(pBuffer, &value, sizeof value);
    return S_OK;
}

HRESULT IOemUI::PublishDriverInterface(IUnknown* pIUnknown)
{
    if (!pIUnknown) return E_FAIL;
    if (!Helper()) {
        if (SUCCEEDED(pIUnknown->QueryInterface(IID_IPrintCoreHelperPS, reinterpret_cast<void**>(&ps_))) && ps_) {
            SetModuleCoreKind(ModuleCoreKind::PostScript);
            manager_.SetCoreHelperPS(ps_);
            postScript_ = true;
            return S_OK;
        }
        ps_ = nullptr;
        if (SUCCEEDED(pIUnknown->QueryInterface(IID_IPrintCoreHelperUni, reinterpret_cast<void**>(&uni_))) && uni_) {
            SetModuleCoreKind(ModuleCoreKind::Unidrv);
            manager_.SetCoreHelperUni(uni_);
            postScript_ = false;
            return S_OK;
        }
        uni_ = nullptr;
    }
    if (coreUI_) return E_FAIL;
    if (SUCCEEDED(pIUnknown->QueryInterface(IID_IPrintCoreUI2, reinterpret_cast<void**>(&coreUI_))) && coreUI_)
        return S_OK;
    coreUI_ = nullptr;
    return E_FAIL;
}

bool IOemUI::LoadDescription(HANDLE printer)
{
    if (description_) return true;
    if (!printer) return false;
    try {
        description_ = Qvpf::CDXDSingleton::GetInstance()->GetDescription(printer);
    } catch (const std::exception&) {
        description_ = nullptr;
    }
    if (description_) driverName_ = Qvpf::GetDriverName(printer);
    return description_ != nullptr;
}

HRESULT IOemUI::LoadModel(HANDLE printer, const void* privateDevmode, MissingPart missing)
{
    if (!description_) return E_FAIL;
    if (!manager_.IsInitialized() && partSize_ == 0) {
        // The store goes to the description model that the manager's first Initialize makes.
        auto store = std::make_unique<Qvpf::CPrinterDriverSettingsStore>(description_, printer, nullptr, Core());
        partSize_ = store->CurrentPartSize();
        store_ = store.get();
        manager_.SetSettingsStore(std::move(store));
    }
    void* part = nullptr;
    if (Qvpf::IsCurrentOemPart(privateDevmode, partSize_)) {
        privatePart_.assign(static_cast<const BYTE*>(privateDevmode),
                            static_cast<const BYTE*>(privateDevmode) + partSize_);
        part = privatePart_.data();
    } else if (missing == MissingPart::Default && partSize_ && store_) {
        // The settings the DEVMODE would carry are the description's defaults.
        privatePart_.assign(partSize_, 0);
        if (store_->InitDefaultPart(privatePart_.data(), partSize_)) part = privatePart_.data();
    }
    manager_.SetDeviceDescription(description_);
    manager_.SetOEMDevmode(part);
    return manager_.Initialize(1);
}

void IOemUI::DumpDevmodes(const char* title, const DEVMODEW* publicDevmode, const void* privateDevmode,
                          HANDLE printer)
{
    const uint32_t flags = Qvpf::GetLogFlagWord();
    if (!LoadDescription(printer)) return;
    Qvpf::CLog log;
    log << title << "\n";
    if (!publicDevmode) {
        log << "lpDevmode = NULL\n";
    } else {
        if (flags & Qvpf::kLogPublicDevmode) Qvpf::DumpPublicDevmode(log, publicDevmode);
        if (flags & Qvpf::kLogDmFields) Qvpf::DumpDmFields(log, publicDevmode);
    }
    if (flags & Qvpf::kLogPrivateSettings) Qvpf::DumpPrivatePart(log, description_, printer, privateDevmode, Core());
}

HRESULT IOemUI::DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam)
try {
    Qvpf::CCriticalSection2::CLock lock(DevModeLock());
    POEMDMPARAM param = pOemDMParam;
    const HANDLE printer = param ? param->hPrinter : nullptr;
    if (!devmodeHandler_) {
        try {
            devmodeHandler_ =
                std::make_unique<Qvpf::CDevmodeHandler>(printer, Qvpf::DevmodeCaller::UserInterface, Core());
        } catch (const std::bad_alloc&) {
        }
        if (devmodeHandler_ && !g_traceDecided.load()) {
            g_traceOn = (Qvpf::GetLogFlagWord() & Qvpf::kLogUiTrace) != 0;
            g_traceDecided = true;
        }
    }
    if (devmodeHandler_) devmodeHandler_->SetCoreKind(Core());
    CallTrace trace("IOemUI::DevMode");
    trace.Entry("IOemUI::DevMode");
    HRESULT hr = S_OK;
    if (devmodeHandler_) {
        Qvpf::CDevmodeHandler& handler = *devmodeHandler_;
        switch (dwMode) {
        case OEMDM_SIZE:
            trace.Entry("Mode = OEMDM_SIZE");
            if (!param) {
                hr = E_FAIL;
                break;
            }
            param->cbBufSize = handler.GetOEMDevmodeSize(printer);
            // A size the handler cannot give is a failure, not a part of no bytes.
            hr = param->cbBufSize ? S_OK : E_FAIL;
            break;
        case OEMDM_DEFAULT:
            trace.Entry("Mode = OEMDM_DEFAULT");
            hr = handler.GetDefaultOEMDevmode(param, /*checkLocale=*/true);
            if (SUCCEEDED(hr)) {
                hr = S_OK;
                break;
            }
            if (!param || hr == E_OUTOFMEMORY) break;
            LoadDescription(printer);
            manager_.SetPrinter(printer);
            if (FAILED(hr = LoadModel(printer, nullptr, MissingPart::None))) break;
            // Loaded only to build the default: not marked, so that the first sheet of the process still runs its
            // opening checks (they are skipped once the settings are marked loaded).
            manager_.LoadSettings(printer, 0, /*markLoaded=*/false, /*force=*/true);
            hr = handler.CreateDefaultOEMDevmode(param, &manager_);
            break;
        case OEMDM_CONVERT:
            trace.Entry("Mode = OEMDM_CONVERT");
            if (param && (Qvpf::GetLogFlagWord() & Qvpf::kLogUiDevModeConvert))
                DumpDevmodes("<IOemUI::DevMode OEMDM_CONVERT> in", param->pPublicDMIn, param->pOEMDMIn, printer);
            hr = handler.ConvertOEMDevmode(param);
            break;
        case OEMDM_MERGE:
            trace.Entry("Mode = OEMDM_MERGE");
            hr = handler.MergeOEMDevmode(param);
            if (hr == S_OK) handler.SyncMergedDevmode(printer, param->pPublicDMOut, param->pOEMDMOut, Helper());
            if (param && param->pPublicDMOut) {
                const DEVMODEW* out = param->pPublicDMOut;
                if (out->dmSize >= offsetof(DEVMODEW, dmPaperSize) + sizeof out->dmPaperSize)
                    manager_.SetDevmodePaperSize(out->dmPaperSize, (out->dmFields & DM_PAPERSIZE) ? 1 : 0);
            }
            if (param && (Qvpf::GetLogFlagWord() & Qvpf::kLogUiDevModeMerge))
                DumpDevmodes("<IOemUI::DevMode OEMDM_MERGE> out", param->pPublicDMOut, param->pOEMDMOut, printer);
            break;
        default: trace.Entry("Mode = UNKNOWN, default branch."); break;
        }
    }
    trace.Exit(hr == S_OK ? "IOemUI::DevMode RetValue = S_OK" : "IOemUI::DevMode RetValue = S_FALSE");
    trace.Time();
    return hr;
} catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
} catch (const std::exception&) {
    return E_FAIL;
}

HRESULT IOemUI::DeviceCapabilities(POEMUIOBJ, HANDLE hPrinter, PWSTR, WORD wCapability, PVOID pOutput,
                                   PDEVMODEW pPublicDM, PVOID pOEMDM, DWORD dwOld, DWORD* dwResult)
try {
    CallTrace trace("IOemUI::DeviceCapabilities");
    trace.Entry("IOemUI::DeviceCapabilities");
    trace.Entry(CapabilityLine(wCapability));
    const HRESULT hr = [&]() -> HRESULT {
        if (!dwResult || !Qvpf::IsHandledDeviceCapability(wCapability, postScript_)) return E_NOTIMPL;
        if (!capsHandler_)
            capsHandler_ = std::make_unique<Qvpf::CDevCaps_Handler>(&manager_, postScript_, hPrinter,
                                                                    /*stampPrinterEntries=*/true);
        Qvpf::CDevCaps* caps = capsHandler_->FindDevCap(wCapability);
        if (!caps) return E_NOTIMPL;
        const HRESULT code = caps->GetResultCode();
        // The first pass answers from the capabilities cache, without the device model. Which pass answered is
        // told to a debugger watching the process.
        if (capsHandler_->GetCapability(false, wCapability, pOutput, dwOld, dwResult)) {
            OutputDebugStringW(u"qvui: DeviceCapabilities first pass: answered without the device model\n");
            return code;
        }
        if (hPrinter) {
            LoadDescription(hPrinter);
            manager_.SetPrinter(hPrinter);
        }
        if (pPublicDM) manager_.SetPublicDevmode(pPublicDM);
        if (FAILED(LoadModel(hPrinter, pOEMDM, MissingPart::Default))) return E_NOTIMPL;
        manager_.LoadSettings(hPrinter, 0, /*markLoaded=*/false, /*force=*/false);
        if (!capsHandler_->GetCapability(true, wCapability, pOutput, dwOld, dwResult)) return E_NOTIMPL;
        OutputDebugStringW(u"qvui: DeviceCapabilities second pass: answered from the device model\n");
        return code;
    }();
    trace.Exit("IOemUI::DeviceCapabilities RetValue = 0X" + HexResult(hr));
    trace.Time();
    return hr;
} catch (const std::exception&) {
    return E_NOTIMPL;
}

HRESULT IOemUI::HideStandardUI(DWORD) { return S_OK; }

HRESULT IOemUI::DevQueryPrintEx(POEMUIOBJ, PDEVQUERYPRINT_INFO, PDEVMODEW, PVOID) { return E_NOTIMPL; }
HRESULT IOemUI::DriverEvent(DWORD, DWORD, LPBYTE, LPARAM) { return E_NOTIMPL; }
HRESULT IOemUI::QueryColorProfile(HANDLE, POEMUIOBJ, PDEVMODEW, PVOID, ULONG, VOID*, ULONG*, FLONG*)
{
    return E_NOTIMPL;
}
HRESULT IOemUI::FontInstallerDlgProc(HWND, UINT, WPARAM, LPARAM) { return E_NOTIMPL; }
HRESULT IOemUI::UpdateExternalFonts(HANDLE, HANDLE, PWSTR) { return E_NOTIMPL; }

HRESULT IOemUI::CommonUIProp(DWORD dwMode, POEMCUIPPARAM pOemCUIPParam)
{
    if (dwMode != OEMCUIP_DOCPROP && dwMode != OEMCUIP_PRNPROP) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return E_FAIL;
    }
    // The core first asks how many items the plug-in adds (no array yet): none.
    if (pOemCUIPParam && !pOemCUIPParam->pOEMOptItems) pOemCUIPParam->cOEMOptItems = 0;
    return S_OK;
}

HRESULT IOemUI::DocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam)
try {
    CallTrace trace("IOemUI::DocumentPropertySheets");
    trace.Entry("IOemUI::DocumentPropertySheets");
    const HRESULT hr = PropertySheets(pPSUIInfo, lParam, /*document=*/true);
    trace.Exit(hr == S_OK ? "IOemUI::DocumentPropertySheets = S_OK" : "IOemUI::DocumentPropertySheets = S_FALSE");
    trace.Time();
    return hr;
} catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
} catch (const std::exception&) {
    return E_FAIL;
}

HRESULT IOemUI::DevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam)
try {
    return PropertySheets(pPSUIInfo, lParam, /*document=*/false);
} catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
} catch (const std::exception&) {
    return E_FAIL;
}

HRESULT IOemUI::PropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam, bool document)
{
    // The sheet object's own check of the record, made before anything of it is read.
    if (!info || info->Version != PROPSHEETUI_INFO_VERSION) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return S_OK;
    }
    if (!sheet_) {
        // The core's block: without it (or its printer) there is nothing to bind and no sheet.
        auto* block = reinterpret_cast<POEMUIPSPARAM>(info->lParamInit);
        if (!block || block->cbSize < sizeof(OEMUIPSPARAM) || !block->hPrinter) return S_OK;
        LoadDescription(block->hPrinter);
        if (document) manager_.SetPublicDevmode(block->pPublicDM);
        else if (coreUI_) dataMgr_.SetCoreUI(coreUI_, block->poemuiobj);
        manager_.SetPrinter(block->hPrinter);
        if (FAILED(LoadModel(block->hPrinter, block->pOEMDM, MissingPart::None))) return S_OK;
        if (Qvpf::IsCurrentOemPart(block->pOEMDM, partSize_) && privatePart_.size() == partSize_)
            sheetPart_ = block->pOEMDM;
        InitModelServices();
        if (document)
            sheet_ =
                std::make_unique<CDocumentPropSheet>(info->hComPropSheet, block, info->pfnComPropSheet, &dataMgr_);
        else
            sheet_ = std::make_unique<CDevicePropSheet>(info->hComPropSheet, block, info->pfnComPropSheet, &dataMgr_);
    }
    // The reason's answer as the call's result: 0 (S_OK) for every reason but a refused SET_RESULT (E_FAIL).
    const auto result = static_cast<HRESULT>(sheet_->HandleReason(info, lParam));
    // The manager works on the object's copy of the part: the settings the sheet ends with go back into the
    // core's DEVMODE, which the core hands out after OK. A refused result leaves it as it was.
    if (info->Reason == PROPSHEETUI_REASON_SET_RESULT && result == S_OK && sheetPart_ &&
        privatePart_.size() == partSize_)
        std::memcpy(sheetPart_, privatePart_.data(), partSize_);
    return result;
}

bool IOemUI::InitModelServices()
{
    if (!description_) return false;
    if (!layout_) {
        auto layout = std::make_unique<Qvpf::CLayoutHandler>();
        try {
            if (layout->Initialize(description_, &manager_)) layout_ = std::move(layout);
        } catch (const std::invalid_argument& e) {
            Qvpf::CLog() << "IOemUI: the layout cannot be read: " << e.what() << "\n";
        }
    }
    if (!constraints_) constraints_ = Qvpf::CCstHandler::Create(description_, &manager_);
    if (!resources_) resources_ = std::make_unique<Qvpf::CResourceHandler>(description_->GetSourceFolder());
    dataMgr_.SetDeviceModelMgr(&manager_);
    dataMgr_.SetLayoutHandler(layout_.get());
    dataMgr_.SetCstHandler(constraints_.get());
    dataMgr_.SetResourceHandler(resources_.get());
    return true;
}

HRESULT IOemUI::UpgradePrinter(DWORD dwLevel, PBYTE pDriverUpgradeInfo)
try {
    // Only an object that has worked with settings refreshes them; the record of either level begins with the
    // printer's name.
    if (manager_.GetLoadedSettingsKind() == Qvpf::kNoSettingsLoaded || !pDriverUpgradeInfo ||
        (dwLevel != 1 && dwLevel != 2))
        return E_NOTIMPL;
    LPWSTR name = reinterpret_cast<DRIVER_UPGRADE_INFO_1*>(pDriverUpgradeInfo)->pPrinterName;
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    qvp::ScopedPrinter printer;
    if (!name || !OpenPrinterW(name, qvp::Out(printer), &access)) return E_NOTIMPL;
    if (!IsOwnModel(printer.get())) return E_NOTIMPL;
    manager_.LoadSettings(printer.get(), 8, /*markLoaded=*/true, /*force=*/true);
    manager_.SaveSettings(printer.get(), 8);
    Qvpf::DeletePrinterDataValue(printer.get(), u"", u"DeviceFontTable");
    RefreshCapabilityCache(printer.get());
    return E_NOTIMPL;
} catch (const std::exception&) {
    return E_NOTIMPL;
}

bool IOemUI::IsOwnModel(HANDLE printer)
{
    // The description object itself may be read again (its files changed), so the driver tells the model.
    if (!description_ || driverName_.empty()) return false;
    return lstrcmpiW(Qvpf::GetDriverName(printer).c_str(), driverName_.c_str()) == 0;
}

void IOemUI::RefreshCapabilityCache(HANDLE printer)
{
    manager_.LoadSettings(printer, 0, /*markLoaded=*/false, /*force=*/false);
    // A handler over the printer's default DEVMODE, made for this refresh: the entries are what every user of
    // the printer starts from, never the settings of a caller's DEVMODE that an earlier DeviceCapabilities of
    // this object bound, and the handler keeps no handle that is closed after the event.
    Qvpf::CDevCaps_HandlerForDevice handler(&manager_, postScript_, printer);
    handler.RefreshCapabilities(Qvpf::kCapsRefreshIndices, int(std::size(Qvpf::kCapsRefreshIndices)),
                                Qvpf::kCapsStorePrinter, /*changedOnly=*/false);
}

HRESULT IOemUI::PrinterEvent(PWSTR pPrinterName, INT iDriverEvent, DWORD, LPARAM)
try {
    switch (iDriverEvent) {
    case PRINTER_EVENT_DELETE_CONNECTION:
    case PRINTER_EVENT_DELETE: {
        qvp::ScopedPrinter printer;
        if (pPrinterName && OpenPrinterW(pPrinterName, qvp::Out(printer), nullptr))
            Qvpf::InitPrinterUserKey(printer.get());
        return S_OK;
    }
    case PRINTER_EVENT_INITIALIZE: {
        PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
        qvp::ScopedPrinter printer;
        if (!pPrinterName || !OpenPrinterW(pPrinterName, qvp::Out(printer), &access)) return S_OK;
        InitializePrinter(printer.get());
        // The manager keeps no handle beyond the event that opened it.
        manager_.SetPrinter(nullptr);
        return S_OK;
    }
    default: return E_NOTIMPL;
    }
} catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
} catch (const std::exception&) {
    return E_FAIL;
}

void IOemUI::InitializePrinter(HANDLE printer)
{
    // An object bound to another printer's model (its DEVMODE handler and manager hold that model) does nothing
    // for this one.
    LoadDescription(printer);
    if (description_ && !IsOwnModel(printer)) return;
    // 1. Where the printer's per-user values live, for the outside programs that read them.
    std::u16string root, id;
    if (Qvpf::GetUserRegistryRoot(printer, &root) && Qvpf::GetPrinterId(printer, &id))
        Qvpf::SetPrinterDataString(printer, u"", kUserEntrySubPathValue, root + u"\\" + id);
    // 2. The default private DEVMODE part in printer data.
    if (!devmodeHandler_)
        devmodeHandler_ =
            std::make_unique<Qvpf::CDevmodeHandler>(printer, Qvpf::DevmodeCaller::UserInterface, Core());
    devmodeHandler_->EnsureDefaultInPrinterData(printer);
    const BYTE* defaultPart = devmodeHandler_->LoadDefaultFromPrinterData(printer);
    // 3. The name of the printer's log-enabler file, derived again from the driver's name.
    if (const std::u16string driver = Qvpf::GetDriverName(printer); !driver.empty()) {
        std::string hex;
        if (Qvpf::Md5HexString(Qvpf::WideToUtf8(Qvpf::Rot47Text(driver)), &hex))
            Qvpf::SetPrinterDataString(printer, u"", Qvpf::kLogEnablerValueName, Qvpf::AnsiToWide(hex));
    }
    // 4. The settings stored for the printer as installation stores them, and the model's services.
    manager_.SetPrinter(printer);
    if (FAILED(LoadModel(printer, defaultPart, MissingPart::Default))) return;
    manager_.LoadSettings(printer, 7, /*markLoaded=*/true, /*force=*/true);
    manager_.SaveSettings(printer, 7);
    InitModelServices();
    // 5. to 7. The font substitutions, the customisation of the driver, and the string DLL the outside programs
    // load (the last of the description's list).
    SubstituteFonts(printer);
    Qvpf::CDriverCustomizeInfo customize(&manager_, printer);
    customize.StoreToPrinterData();
    if (postScript_ && customize.IsCustomized()) devmodeHandler_->ApplyCustomizedPSPrinterFeatures(&manager_);
    std::u16string dlls;
    if (Qvpf::GetDefaultDllName(description_, "String", &dlls) && !dlls.empty()) {
        const size_t comma = dlls.rfind(u',');
        Qvpf::SetPrinterDataString(printer, u"", kResourceStringDllValue,
                                   comma == std::u16string::npos ? dlls : dlls.substr(comma + 1));
    }
    // 8. The capability entries every user starts from.
    RefreshCapabilityCache(printer);
}

void IOemUI::SubstituteFonts(HANDLE printer)
{
    std::unique_ptr<Qvpf::CFontSubstitute> table = Qvpf::CreateFontSubstitute(&dataMgr_, printer);
    if (!table) return;
    if (!postScript_) {
        table->BuildDefaultTable();
        return;
    }
    std::string jis2004;
    if (FAILED(manager_.GetOption(std::string("pfsst_RQ6931_JIS2004"), &jis2004)) || jis2004 != "On") return;
    // The do-not-substitute text: the JIS2004 faces are printed as they are, never with a printer font.
    std::u16string none;
    if (!manager_.GetFeatureDisplayName(std::string("DontSubstiture"), &none)) none.clear();
    for (const char16_t* face : kJis2004Faces) table->SetSubstitute(face, none);
    table->SaveTable();
}

HRESULT IOemUI::QueryJobAttributes(HANDLE hPrinter, PDEVMODEW pDevmode, DWORD dwLevel, LPBYTE lpAttributeInfo)
try {
    // Each level's record begins with the one below it, so a field is written only when the level has it.
    auto* info = reinterpret_cast<ATTRIBUTE_INFO_4*>(lpAttributeInfo);
    if (info && dwLevel >= 4) info->dwDuplexFlags |= DONT_SEND_EXTRA_PAGES_FOR_DUPLEX;
    if (!postScript_) {
        if (info && dwLevel >= 2) info->dwColorOptimization = 0;
        return S_OK;
    }
    LoadDescription(hPrinter);
    manager_.SetPrinter(hPrinter);
    manager_.SetPublicDevmode(pDevmode);
    // The job's settings: the plug-in's part of its DEVMODE when it holds one, else the description's defaults.
    // Without either, a setting kept in the private part could never be read.
    const void* part = nullptr;
    if (pDevmode) {
        const auto found = Qvpf::FindOEMDevmode(pDevmode, size_t(pDevmode->dmSize) + pDevmode->dmDriverExtra, Core());
        if (found) part = found->data;
    }
    LoadModel(hPrinter, part, MissingPart::Default);
    InitModelServices();
    if (!dataMgr_.IsSettingsLoaded()) manager_.LoadSettings(hPrinter, 4, /*markLoaded=*/true, /*force=*/false);
    std::string collate;
    if (FAILED(manager_.GetOption(std::string("Collate"), &collate))) return E_NOTIMPL;
    // The printer collates the copies itself only from a disk; without one the spooler sends each copy.
    std::string hardDisk, ramDisk;
    if (collate != "Off" && SUCCEEDED(manager_.GetOption(std::string("HardDisk"), &hardDisk)) &&
        hardDisk == "False" && SUCCEEDED(manager_.GetOption(std::string("RamDisk"), &ramDisk)) &&
        ramDisk == "False" && info)
        info->dwDrvNumberOfCopies = 1;
    return S_OK;
} catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
} catch (const std::exception&) {
    return E_NOTIMPL;
}

// The dispatcher answers the event; the call itself always succeeds, its result is the event's.
HRESULT IOemUI::DocumentEvent(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut,
                              PINT piResult)
{
    if (piResult)
        *piResult = DocumentEventDispatch(hPrinter, hdc, iEsc, cbIn, pvIn, cbOut, pvOut, Helper(),
                                          postScript_ ? kDriverKindPostScript : kDriverKindUnidrv);
    return S_OK;
}

}  // namespace Qvui
