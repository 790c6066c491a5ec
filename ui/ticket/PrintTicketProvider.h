// The print-ticket provider the core asks for when it converts between print tickets and DEVMODEs. It adds
// little to the core's own conversion: it declares the plug-in's private namespace, marks every DEVMODE made
// from a ticket with "IsSetByPrintTicket" = "True", and under the Unidrv core takes two features out of the
// tickets and capabilities documents the core generates. The core calls one object on one thread at a time.
#pragma once

#include "qvplatform/Scoped.h"
#include "win/printcore.h"
#include "win/printticket.h"

namespace Qvui {

class CPrintTicketProvider final : public IPrintOemPrintTicketProvider {
public:
    // One reference, the creator's; counted as a live object of the module until destroyed.
    CPrintTicketProvider();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // Version 1 alone, in a task-memory array the caller frees.
    HRESULT STDMETHODCALLTYPE GetSupportedVersions(HANDLE hPrinter, INT* ppVersions[], INT* cVersions) override;
    // Keeps the printer and answers the private namespace (one BSTR in a task-memory array, both the caller's).
    // E_VERSION_NOT_SUPPORTED for a version other than 1, with no array.
    HRESULT STDMETHODCALLTYPE BindPrinter(HANDLE hPrinter, INT version, POEMPTOPTS pOptions, INT* cNamespaces,
                                          BSTR** ppNamespaces) override;
    // The first helper that is the Unidrv or the PostScript core's is kept for the object's life.
    HRESULT STDMETHODCALLTYPE PublishPrintTicketHelper(IUnknown* pHelper) override;
    HRESULT STDMETHODCALLTYPE QueryDeviceDefaultNamespace(BSTR* pbstrNamespaceUri) override;
    HRESULT STDMETHODCALLTYPE ConvertPrintTicketToDevMode(IXMLDOMDocument2* pPrintTicket, ULONG cbDevmode,
                                                          PDEVMODEW pDevmode, ULONG cbDrvPrivateSize,
                                                          PVOID pPrivateDevmode) override;
    HRESULT STDMETHODCALLTYPE ConvertDevModeToPrintTicket(ULONG cbDevmode, PDEVMODEW pDevmode, ULONG cbDrvPrivateSize,
                                                          PVOID pPrivateDevmode,
                                                          IXMLDOMDocument2* pPrintTicket) override;
    HRESULT STDMETHODCALLTYPE CompletePrintCapabilities(IXMLDOMDocument2* pPrintTicket,
                                                        IXMLDOMDocument2* pCapabilities) override;
    HRESULT STDMETHODCALLTYPE ExpandIntentOptions(IXMLDOMDocument2* pPrintTicket) override;
    // Never a conflict: S_PT_NO_CONFLICT for any ticket, E_INVALIDARG for none.
    HRESULT STDMETHODCALLTYPE ValidatePrintTicket(IXMLDOMDocument2* pBaseTicket) override;

private:
    ~CPrintTicketProvider();

    LONG volatile refs_ = 1;
    HANDLE printer_ = nullptr;
    // IPrintCoreHelperUni or IPrintCoreHelperPS.
    qvp::ComPtr<IPrintCoreHelper> helper_;
    bool postScript_ = false;
};

// The private namespace as a new BSTR whose stored length counts the terminating NUL too (one character more
// than the URI), as the provider has always answered it. E_OUTOFMEMORY when it cannot be made.
HRESULT NewNamespaceBstr(BSTR* out);

}  // namespace Qvui
