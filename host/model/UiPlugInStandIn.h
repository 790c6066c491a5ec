// The user-interface plug-in's object as the core reaches it (IPrintOemUI), standing in for the user-interface
// plug-in until that plug-in has an object of its own: it answers the core's DevMode calls with the DEVMODE
// handler over the command's device-model manager, as the plug-in's DevMode entry does. Calls it does not
// handle answer E_NOTIMPL.
#pragma once

#include <memory>

#include "framework/devcaps/DevCapsHandler.h"
#include "framework/settings/DevmodeHandler.h"
#include "host/model/BoundManager.h"
#include "qvplatform/OemUIObject.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/Scoped.h"
#include "win/printoemui.h"

namespace qvhost {

class UiPlugInStandIn final : public qvp::OemUIObject {
public:
    // A new object with one reference; the manager must outlive it.
    static qvp::ComPtr<UiPlugInStandIn> Create(BoundManager& bound, qvp::CoreKind kind);

    // The handler the DevMode calls made (null before the first), for the commands that read through it.
    Qvpf::CDevmodeHandler* Handler() const { return handler_.get(); }

    HRESULT STDMETHODCALLTYPE GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) override;
    HRESULT STDMETHODCALLTYPE DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam) override;

    HRESULT STDMETHODCALLTYPE PublishDriverInterface(IUnknown* pIUnknown) override;
    // The capability handler over the command's manager, made on the first question and kept: a first pass
    // from the capabilities cache, then a second over the bound model.
    HRESULT STDMETHODCALLTYPE DeviceCapabilities(POEMUIOBJ poemuiobj, HANDLE hPrinter, PWSTR pDeviceName,
                                                 WORD wCapability, PVOID pOutput, PDEVMODEW pPublicDM, PVOID pOEMDM,
                                                 DWORD dwOld, DWORD* dwResult) override;

private:
    UiPlugInStandIn(BoundManager& bound, qvp::CoreKind kind) : bound_(bound), kind_(kind) {}

    BoundManager& bound_;
    qvp::CoreKind kind_;
    std::unique_ptr<Qvpf::CDevmodeHandler> handler_;
    std::unique_ptr<Qvpf::CDevCaps_Handler> capabilities_;
    // What the core published: the helper of its kind.
    qvp::ComPtr<IPrintCoreHelper> helper_;
};

}  // namespace qvhost
