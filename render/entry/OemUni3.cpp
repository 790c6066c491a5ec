/*
 * Implements IPrintOemUni3 for the core: devmode handling, the choice of hook table and hook
 * flags, PDEV calls passed on to free functions, and the adjustment of page sizes. State gathered
 * by one call feeds later ones. The host kind, found from a printer handle in DevMode or
 * EnablePDEV, decides the table in EnableDriver, which gets no handle; PublishDriverInterface has
 * to supply the core's services before FilterGraphics can write. The cached sizes and the kept
 * PDEV are shared by EnablePDEV and GetPDEVAdjustment.
 */
#include "render/entry/OemUni3.h"

#include <cstring>
#include <new>

#include "framework/ddm/DeviceModelMgrDdm.h"
#include "framework/description/DXDSingleton.h"
#include "framework/settings/DevmodeHandler.h"
#include "framework/settings/OemDevmode.h"
#include "framework/settings/SettingsStore.h"
#include "framework/util/Log.h"
#include "render/entry/DdiHooks.h"
#include "render/entry/OemCF.h"
#include "render/pdev/OemPDEV.h"
#include "render/support/HostProcess.h"
#include "render/trace/CallTrace.h"
#include "win/sync.h"
#include "windows.h"

namespace Qvrend {
namespace {

// GetPDEVAdjustment's types and its buffer: {paper width, paper height, printable width, printable height}.
constexpr DWORD kAdjustPrintable = 8;
constexpr DWORD kAdjustPaper = 16;
// Four LONGs of 4 bytes, so 16; a shorter buffer is refused before it is read.
constexpr DWORD kAdjustBufferBytes = 4 * sizeof(LONG);

// What each "TransparentProcessMethod" adds to the standard hook flags.
struct TransparentFlags {
    const char* option;
    DWORD flags;
};
// DriverDMS ORs the matching row into the standard flags, so "Type2" adds 0x18000. An option value
// without a row adds nothing.
constexpr TransparentFlags kTransparentFlags[] = {
    {"Type1", HOOK_ALPHABLEND},
    {"Type2", HOOK_ALPHABLEND | HOOK_TRANSPARENTBLT},
    {"Type3", HOOK_TRANSPARENTBLT},
};
static_assert(HOOK_ALPHABLEND == 0x10000 && HOOK_TRANSPARENTBLT == 0x8000);

}  // namespace

// The object counts itself in here and out in Release, not in the destructor; a new way of
// destroying it would have to keep the two balanced.
COemUni3::COemUni3() { CountObjectCreated(); }

COemUni3::~COemUni3() = default;

HRESULT COemUni3::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Both interface ids get the same pointer, which keeps the COM rule that an object has one
    // IUnknown identity.
    if (riid != IID_IUnknown && riid != IID_IPrintOemUni3) return E_NOINTERFACE;
    *ppv = static_cast<IPrintOemUni3*>(this);
    AddRef();
    return S_OK;
}

ULONG COemUni3::AddRef() { return ULONG(InterlockedIncrement(&refs_)); }

// The last reference tears the members down by hand before the delete. The core helper goes after
// the handler and the kept PDEV, because calls that work on those two are passed the helper. Each
// pointer is tested first: DisableDriver may already have given up the driver services, and
// publishing may never have happened.
ULONG COemUni3::Release()
{
    const LONG left = InterlockedDecrement(&refs_);
    if (left != 0) return ULONG(left);
    if (driverServices_) driverServices_->Release();
    driverServices_ = nullptr;
    devmodeHandler_.reset();
    keptPdev_.Clear();
    if (coreHelper_) coreHelper_->Release();
    coreHelper_ = nullptr;
    CountObjectDestroyed();
    delete this;
    return 0;
}

// The mode is checked before the buffer, so an unknown mode leaves *pcbNeeded untouched. A call
// with a null buffer serves as a size query: it fails with ERROR_INSUFFICIENT_BUFFER but has set
// the needed size to 4.
HRESULT COemUni3::GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded)
{
    if (!pcbNeeded || (dwMode != OEMGI_GETSIGNATURE && dwMode != OEMGI_GETVERSION &&
                       dwMode != OEMGI_GETPUBLISHERINFO && dwMode != OEMGI_GETREQUESTEDHELPERINTERFACES)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return E_FAIL;
    }
    *pcbNeeded = sizeof(DWORD);
    if (cbSize < sizeof(DWORD) || !pBuffer) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return E_FAIL;
    }
    DWORD value = 0;
    switch (dwMode) {
    case OEMGI_GETSIGNATURE: value = Qvpf::kOemSignature; break;
    case OEMGI_GETVERSION: value = Qvpf::kOemVersionCurrent; break;
    case OEMGI_GETREQUESTEDHELPERINTERFACES: value = OEMPUBLISH_IPRINTCOREHELPER; break;
    default:  // OEMGI_GETPUBLISHERINFO
        *pcbNeeded = 0;
        SetLastError(ERROR_NOT_SUPPORTED);
        return E_FAIL;
    }
    std::memcpy(pBuffer, &value, sizeof value);
    return S_OK;
}

// The first description found is kept for the object's life, and later calls get it whatever
// printer they name. A failed lookup is not remembered, so the next call tries again. Release does
// not free the description.
Qvpf::CDeviceDescription_PlugIn* COemUni3::Description(HANDLE printer)
{
    if (!description_) {
        Qvpf::CDXDSingleton* holder = Qvpf::CDXDSingleton::GetInstance();
        description_ = holder ? holder->GetDescription(printer) : nullptr;
    }
    return description_;
}

// The default from the model: a temporary data manager over the printer and the description, settings
// loaded, whose defaults become the private part.
HRESULT COemUni3::DefaultFromModel(POEMDMPARAM param, HRESULT failure)
{
    // `failure` is the answer of the attempt that came before; it is returned unchanged when no
    // model can be reached, so the caller sees the original error. The devmode handler must exist
    // by now, which DevMode ensures.
    Qvpf::CDeviceDescription_PlugIn* description = Description(param->hPrinter);
    if (!description) return failure;
    std::unique_ptr<Qvpf::CDeviceModelMgrDdm> manager(new (std::nothrow) Qvpf::CDeviceModelMgrDdm);
    if (!manager) return failure;
    // The settings live where the description keeps them: without a store no value would reach the part.
    manager->SetSettingsStore(std::make_unique<Qvpf::CPrinterDriverSettingsStore>(description, param->hPrinter,
                                                                                  nullptr, Qvpf::CoreKind::Unidrv));
    manager->SetPrinter(param->hPrinter);
    // No devmode is given, private or public, since this path is to produce defaults and not to
    // read a job's settings.
    manager->SetOEMDevmode(nullptr);
    manager->SetPublicDevmode(nullptr);
    manager->SetCoreHelperUni(coreHelper_);
    manager->SetDeviceDescription(description);
    manager->Initialize(0);
    manager->LoadSettings(param->hPrinter, 0, /*markLoaded=*/false, /*force=*/false);
    return devmodeHandler_->CreateDefaultOEMDevmode(param, manager.get());
}

// The private part is dumped only when both flags are set, the convert flag and the private
// settings flag. With the convert flag alone just the public devmode is written.
void COemUni3::LogConvertInput(const OEMDMPARAM& param)
{
    const uint32_t flags = Qvpf::GetLogFlagWord();
    if (!(flags & Qvpf::kLogRenderDevModeConvert)) return;
    Qvpf::CLog log;
    log << "<COemUni3::DevMode OEMDM_CONVERT> in\n";
    DumpDevmodeToLog(log, param.pPublicDMIn);
    if (flags & Qvpf::kLogPrivateSettings)
        Qvpf::DumpPrivatePart(log, Description(param.hPrinter), param.hPrinter, param.pOEMDMIn,
                              Qvpf::CoreKind::Unidrv);
}

void COemUni3::LogMergeOutput(const OEMDMPARAM& param)
{
    const uint32_t flags = Qvpf::GetLogFlagWord();
    if (!(flags & Qvpf::kLogRenderDevModeMerge)) return;
    Qvpf::CLog log;
    log << "<COemUni3::DevMode OEMDM_MERGE> out\n";
    DumpDevmodeToLog(log, param.pPublicDMOut);
    log << "OEMDMIn:\n";
    if (flags & Qvpf::kLogPrivateSettings)
        Qvpf::DumpPrivatePart(log, Description(param.hPrinter), param.hPrinter, param.pOEMDMIn,
                              Qvpf::CoreKind::Unidrv);
    // The two headings are written even when the private dumps are switched off.
    log << "OEMDMOut:\n";
    if (flags & Qvpf::kLogPrivateSettings)
        Qvpf::DumpPrivatePart(log, Description(param.hPrinter), param.hPrinter, param.pOEMDMOut,
                              Qvpf::CoreKind::Unidrv);
}

// The handler is made on the first call, with that call's printer, and reused by later ones. Modes
// other than the four handled here answer S_OK without doing anything.
HRESULT COemUni3::DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam)
{
    HANDLE printer = pOemDMParam ? pOemDMParam->hPrinter : nullptr;
    if (!devmodeHandler_) {
        devmodeHandler_.reset(
            new (std::nothrow) Qvpf::CDevmodeHandler(printer, Qvpf::DevmodeCaller::Render, Qvpf::CoreKind::Unidrv));
        // Without the handler no mode can be answered; OEMDM_SIZE must not leave cbBufSize unset as a success.
        if (!devmodeHandler_) return E_OUTOFMEMORY;
    }
    // The result is dropped on purpose: the call is made to remember the host kind while a printer
    // handle is at hand.
    if (printer) IsWideTableHost(printer);
    Qvpf::CDevmodeHandler& handler = *devmodeHandler_;
    switch (dwMode) {
    case OEMDM_SIZE:
        if (!pOemDMParam) return E_FAIL;
        pOemDMParam->cbBufSize = handler.GetOEMDevmodeSize(printer);
        // A size the handler cannot give is a failure, not a part of no bytes.
        return pOemDMParam->cbBufSize ? S_OK : E_FAIL;
    case OEMDM_DEFAULT: {
        const HRESULT hr = handler.GetDefaultOEMDevmode(pOemDMParam, /*checkLocale=*/false);
        // The model is tried only after the handler fails, and only with a parameter block to
        // fill; a null block gets the handler's own error.
        if (SUCCEEDED(hr) || !pOemDMParam) return hr;
        return DefaultFromModel(pOemDMParam, hr);
    }
    case OEMDM_CONVERT:
        if (pOemDMParam) LogConvertInput(*pOemDMParam);
        return handler.ConvertOEMDevmode(pOemDMParam);
    case OEMDM_MERGE: {
        // Every step runs whatever the earlier ones gave; the answer is the first failure.
        const HRESULT merged = handler.MergeOEMDevmode(pOemDMParam);
        const HRESULT emulated = handler.ApplyDevmodeEmulation(pOemDMParam);
        if (pOemDMParam) {
            handler.ApplyCustomizedDefaults(printer, pOemDMParam->pPublicDMOut, pOemDMParam->pOEMDMOut, coreHelper_);
            LogMergeOutput(*pOemDMParam);
        }
        // The customised defaults do not affect the answer, since their call is not checked.
        return FAILED(merged) ? merged : FAILED(emulated) ? emulated : S_OK;
    }
    default: return S_OK;
    }
}

// wideHost_ is 0 while unknown, 1 for a wide table host and 2 for any other. The process is
// examined once, on the first call with a printer. A null printer just reads the stored answer,
// and while that is still 0 the result is false without being stored, so a later call with a
// handle can still settle it.
bool COemUni3::IsWideTableHost(HANDLE printer)
{
    if (wideHost_ == 0 && printer) wideHost_ = IsSpecialHostProcess(printer) ? 1 : 2;
    return wideHost_ == 1;
}

HRESULT COemUni3::EnableDriver(DWORD DriverVersion, DWORD cbSize, PDRVENABLEDATA pded)
{
    (void)DriverVersion;
    (void)cbSize;
    if (!pded) return E_POINTER;
    pded->iDriverVersion = PRINTER_OEMINTF_VERSION;
    // With no printer here, the standard table is chosen unless an earlier call found a wide host.
    // The table function writes the entry count into pded->c. The cast is needed because the DDI
    // field is not const; the table itself must not be written through it.
    pded->pdrvfn =
        const_cast<DRVFN*>(IsWideTableHost(nullptr) ? GetWideHookTable(&pded->c) : GetStandardHookTable(&pded->c));
    return S_OK;
}

// Gives up the driver services but keeps the core helper, which stays until the last Release. A
// later PublishDriverInterface can fetch the services again.
HRESULT COemUni3::DisableDriver()
{
    TraceEnter(u"DrvDisableDriver");
    if (driverServices_) driverServices_->Release();
    driverServices_ = nullptr;
    TraceLeave(u"DrvDisableDriver");
    TraceElapsed(u"DrvDisableDriver");
    return S_OK;
}

HRESULT COemUni3::EnablePDEV(PDEVOBJ pdevobj, PWSTR pPrinterName, ULONG cPatterns, HSURF* phsurfPatterns,
                             ULONG cjGdiInfo, GDIINFO* pGdiInfo, ULONG cjDevInfo, DEVINFO* pDevInfo,
                             DRVENABLEDATA* pded, PDEVOEM* pDevOem)
{
    if (!pDevOem) return E_POINTER;
    if (pdevobj) IsWideTableHost(pdevobj->hPrinter);
    // The sizes and the kept PDEV are passed by address, so this body and GetPDEVAdjustment work
    // on the same copies. When the body fails, *pDevOem receives null along with E_FAIL.
    COemPDEVUni* pdev = EnablePdevBody(pdevobj, pPrinterName, cPatterns, phsurfPatterns, cjGdiInfo, pGdiInfo,
                                       cjDevInfo, pDevInfo, pded, coreHelper_, &adjustment_, &keptPdev_);
    *pDevOem = pdev;
    return pdev ? S_OK : E_FAIL;
}

HRESULT COemUni3::DisablePDEV(PDEVOBJ pdevobj) { return DisablePdevBody(pdevobj); }

HRESULT COemUni3::ResetPDEV(PDEVOBJ pdevobjOld, PDEVOBJ pdevobjNew) { return ResetPdevBody(pdevobjOld, pdevobjNew); }

// An interface already held is not queried again, so repeated publishing does not leak references.
// The core helper is optional: failing to get it leaves a null pointer and does not change the
// answer, which depends on the driver services alone.
HRESULT COemUni3::PublishDriverInterface(IUnknown* pIUnknown)
{
    if (!pIUnknown) return E_POINTER;
    if (!coreHelper_ &&
        FAILED(pIUnknown->QueryInterface(IID_IPrintCoreHelperUni, reinterpret_cast<void**>(&coreHelper_))))
        coreHelper_ = nullptr;
    if (driverServices_) return S_OK;
    const HRESULT hr = pIUnknown->QueryInterface(IID_IPrintOemDriverUni, reinterpret_cast<void**>(&driverServices_));
    if (FAILED(hr)) driverServices_ = nullptr;
    return hr;
}

HRESULT COemUni3::GetImplementedMethod(PSTR pMethodName)
{
    (void)pMethodName;
    return S_FALSE;
}

// Reports the hook flags as one DWORD. A null or short buffer gets the needed size, 4, where
// pcbNeeded is given, and E_NOTIMPL.
HRESULT COemUni3::DriverDMS(PVOID pDevObj, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded)
{
    if (!pBuffer || cbSize < sizeof(DWORD)) {
        if (pcbNeeded) *pcbNeeded = sizeof(DWORD);
        return E_NOTIMPL;
    }
    auto* devobj = static_cast<DEVOBJ*>(pDevObj);
    DWORD flags = kStandardHookFlags;
    // A wide host gets its fixed flags and the transparency option is not consulted. Otherwise the
    // standard flags stand as they are when there is no PDEV, no data manager or no such option.
    if (IsWideTableHost(devobj ? devobj->hPrinter : nullptr)) {
        flags = kWideHookFlags;
    } else if (auto* pdev = devobj ? static_cast<COemPDEVUni*>(devobj->pdevOEM) : nullptr) {
        std::string option;
        if (Qvpf::IDeviceModelMgr* manager = pdev->GetDataManager();
            manager && SUCCEEDED(manager->GetOption("TransparentProcessMethod", &option))) {
            for (const TransparentFlags& row : kTransparentFlags)
                if (option == row.option) flags |= row.flags;
        }
    }
    // Copied as bytes, so the caller's buffer needs no particular alignment.
    std::memcpy(pBuffer, &flags, sizeof flags);
    return S_OK;
}

HRESULT COemUni3::CommandCallback(PDEVOBJ pdevobj, DWORD dwCallbackID, DWORD dwCount, PDWORD pdwParams, INT* piResult)
{
    (void)pdevobj, (void)dwCallbackID, (void)dwCount, (void)pdwParams;
    if (piResult) *piResult = 0;
    return S_OK;
}

HRESULT COemUni3::ImageProcessing(PDEVOBJ, PBYTE, PBITMAPINFOHEADER, PBYTE, DWORD, PIPPARAMS, PBYTE*)
{
    return E_NOTIMPL;
}

HRESULT COemUni3::FilterGraphics(PDEVOBJ pdevobj, PBYTE pBuf, DWORD dwLen)
{
    // Without the core's services (never published, or given up by DisableDriver) there is nowhere to write.
    if (!driverServices_ || (!pBuf && dwLen)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return E_FAIL;
    }
    DWORD written = 0;
    const HRESULT hr = driverServices_->DrvWriteSpoolBuf(pdevobj, pBuf, dwLen, &written);
    // A short write is not a success: 512 bytes taken out of 1024 answer S_FALSE even if the
    // core's call succeeded.
    return SUCCEEDED(hr) && written == dwLen ? S_OK : S_FALSE;
}

// This and the other one-line methods down to WritePrinter decline without touching their
// arguments, so output parameters keep what the caller put there.
HRESULT COemUni3::Compression(PDEVOBJ, PBYTE, PBYTE, DWORD, DWORD, INT*) { return E_NOTIMPL; }
HRESULT COemUni3::HalftonePattern(PDEVOBJ, PBYTE, DWORD, DWORD, DWORD, DWORD, PBYTE, DWORD) { return E_NOTIMPL; }
HRESULT COemUni3::MemoryUsage(PDEVOBJ, POEMMEMORYUSAGE) { return E_NOTIMPL; }
HRESULT COemUni3::DownloadFontHeader(PDEVOBJ, PUNIFONTOBJ, DWORD*) { return E_NOTIMPL; }
HRESULT COemUni3::DownloadCharGlyph(PDEVOBJ, PUNIFONTOBJ, HGLYPH, PDWORD, DWORD*) { return E_NOTIMPL; }
HRESULT COemUni3::TTDownloadMethod(PDEVOBJ, PUNIFONTOBJ, DWORD*) { return E_NOTIMPL; }
HRESULT COemUni3::OutputCharStr(PDEVOBJ, PUNIFONTOBJ, DWORD, DWORD, PVOID) { return E_NOTIMPL; }
HRESULT COemUni3::SendFontCmd(PDEVOBJ, PUNIFONTOBJ, PFINVOCATION) { return E_NOTIMPL; }
HRESULT COemUni3::TextOutAsBitmap(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*,
                                  POINTL*, MIX)
{
    return E_NOTIMPL;
}
HRESULT COemUni3::TTYGetInfo(PDEVOBJ, DWORD, PVOID, DWORD, DWORD*) { return E_NOTIMPL; }
HRESULT COemUni3::WritePrinter(PDEVOBJ, PVOID, DWORD, PDWORD) { return E_NOTIMPL; }

// Replaces one size pair in the core's buffer with the plug-in's own. An unhandled type or a null
// argument answers S_FALSE, while a short buffer is an error.
HRESULT COemUni3::GetPDEVAdjustment(PDEVOBJ pdevobj, DWORD dwAdjustType, PVOID pBuf, DWORD cbBuffer,
                                    BOOL* pbAdjustmentDone)
{
    if (!pdevobj || !pBuf || !pbAdjustmentDone || (dwAdjustType != kAdjustPrintable && dwAdjustType != kAdjustPaper))
        return S_FALSE;
    if (cbBuffer < kAdjustBufferBytes) return E_INVALIDARG;
    // The sizes are worked out once per object and then reused for both types. A failed
    // calculation answers E_FAIL and leaves the caller's buffer unchanged.
    if (!adjustment_.valid) {
        LONG printableWidth = 0, printableHeight = 0;
        SIZEL paper{0, 0};
        if (!GetSurfaceSizeBody(pdevobj, pdevobj->hEngine, pdevobj->hPrinter, coreHelper_, &printableWidth,
                                &printableHeight, &paper, &adjustment_, &keptPdev_))
            return E_FAIL;
        adjustment_ = {1, printableWidth, printableHeight, paper.cx, paper.cy};
    }
    LONG sizes[4];
    // Working on a copy avoids any alignment demand on pBuf and carries the other pair through
    // unchanged.
    std::memcpy(sizes, pBuf, sizeof sizes);
    const LONG wanted[2] = {
        dwAdjustType == kAdjustPaper ? adjustment_.paperWidth : adjustment_.printableWidth,
        dwAdjustType == kAdjustPaper ? adjustment_.paperHeight : adjustment_.printableHeight,
    };
    // Paper is the first pair and printable the second. With {5100, 6600, 5000, 6500} and a wanted
    // printable size of 4960 by 6460, the printable type writes back {5100, 6600, 4960, 6460} and
    // sets the flag to TRUE.
    LONG* pair = dwAdjustType == kAdjustPaper ? sizes : sizes + 2;
    // When the pair already matches, neither the buffer nor *pbAdjustmentDone is written, so the
    // flag keeps the caller's value.
    if (pair[0] != wanted[0] || pair[1] != wanted[1]) {
        pair[0] = wanted[0];
        pair[1] = wanted[1];
        std::memcpy(pBuf, sizes, sizeof sizes);
        *pbAdjustmentDone = TRUE;
    }
    return S_OK;
}

}  // namespace Qvrend
