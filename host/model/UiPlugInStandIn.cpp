/*
 * Serves the core's calls by forwarding them to framework handlers over the manager of the bound
 * command. The core's helper interface is kept when it is published and passed along with each
 * later DevMode call. The DEVMODE and capability handlers live in members, so what one call builds
 * the next can use again.
 */
#include "host/model/UiPlugInStandIn.h"

#include <cstring>

#include "framework/settings/OemDevmode.h"

namespace qvhost {

qvp::ComPtr<UiPlugInStandIn> UiPlugInStandIn::Create(BoundManager& bound, qvp::CoreKind kind)
{
    qvp::ComPtr<UiPlugInStandIn> object;
    // Attach takes over the reference the new object starts with, without adding another.
    object.Attach(new UiPlugInStandIn(bound, kind));
    return object;
}

// The plug-in's signature and version, which its private DEVMODE part carries in its header.
HRESULT UiPlugInStandIn::GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded)
{
    DWORD value;
    switch (dwMode) {
    case OEMGI_GETSIGNATURE: value = Qvpf::kOemSignature; break;
    case OEMGI_GETVERSION: value = Qvpf::kOemVersionCurrent; break;
    case OEMGI_GETINTERFACEVERSION: value = PRINTER_OEMINTF_VERSION; break;
    default: return E_NOTIMPL;
    }
    // Set before the buffer is checked, so a caller passing a null buffer still learns the size,
    // though the call answers E_INVALIDARG.
    if (pcbNeeded) *pcbNeeded = sizeof value;
    if (!pBuffer || cbSize < sizeof value) return E_INVALIDARG;
    std::memcpy(pBuffer, &value, sizeof value);
    return S_OK;
}

HRESULT UiPlugInStandIn::PublishDriverInterface(IUnknown* pIUnknown)
{
    if (!pIUnknown) return E_INVALIDARG;
    qvp::ComPtr<IPrintCoreHelper> helper;
    const IID& iid = kind_ == qvp::CoreKind::Unidrv ? IID_IPrintCoreHelperUni : IID_IPrintCoreHelperPS;
    // Queried into a local first, so a failure leaves a helper published earlier in place.
    if (FAILED(pIUnknown->QueryInterface(iid, helper.PutVoid()))) return E_NOINTERFACE;
    helper_ = std::move(helper);
    return S_OK;
}

HRESULT UiPlugInStandIn::DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam)
{
    const Qvpf::CoreKind core = kind_ == qvp::CoreKind::Unidrv ? Qvpf::CoreKind::Unidrv : Qvpf::CoreKind::PostScript;
    // The handler is passed by address so that the call can create it and later calls find it
    // again.
    return Qvpf::RunUserInterfaceDevMode(&handler_, dwMode, pOemDMParam, &bound_.Manager(), core, helper_.get());
}

HRESULT UiPlugInStandIn::DeviceCapabilities(POEMUIOBJ, HANDLE hPrinter, PWSTR, WORD wCapability, PVOID pOutput,
                                            PDEVMODEW, PVOID, DWORD dwOld, DWORD* dwResult)
{
    const bool postScript = kind_ == qvp::CoreKind::PostScript;
    if (!dwResult || !Qvpf::IsHandledDeviceCapability(wCapability, postScript)) return E_NOTIMPL;
    // Built with the printer handle of the first handled question; later questions reuse this
    // object whatever handle they bring.
    if (!capabilities_)
        capabilities_ = std::make_unique<Qvpf::CDevCaps_Handler>(&bound_.Manager(), postScript, hPrinter,
                                                                 /*stampPrinterEntries=*/true);
    Qvpf::CDevCaps* caps = capabilities_->FindDevCap(wCapability);
    if (!caps) return E_NOTIMPL;
    // This code is the answer when either pass below succeeds; the capability's own result goes
    // out through dwResult.
    const HRESULT code = caps->GetResultCode();
    // The manager is bound already, so a miss of the first pass goes straight to the second.
    if (capabilities_->GetCapability(false, wCapability, pOutput, dwOld, dwResult)) return code;
    if (capabilities_->GetCapability(true, wCapability, pOutput, dwOld, dwResult)) return code;
    return E_NOTIMPL;
}

}  // namespace qvhost
