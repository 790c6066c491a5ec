// The print-ticket provider interface that the printer-driver core asks of a user-interface plug-in: it
// converts between print tickets (XML documents, win/msxml.h) and DEVMODEs together with the core. Task-memory
// arrays and BSTRs it answers belong to the caller (CoTaskMemFree, SysFreeString).
#pragma once

#include "win/msxml.h"
#include "win/types.h"

// What BindPrinter answers in its options.
typedef DWORD OEMPTOPTS, *POEMPTOPTS;
#define OEMPT_DEFAULT 0x00000000
#define OEMPT_NOSNAPSHOT 0x00000001

// ValidatePrintTicket: the ticket holds no conflict.
#define S_PT_NO_CONFLICT ((HRESULT)0x00040001L)
// ValidatePrintTicket: a conflict was resolved in the ticket.
#define S_PT_CONFLICT_RESOLVED ((HRESULT)0x00040002L)
// BindPrinter: the interface version asked for is not one the provider offers.
#define E_VERSION_NOT_SUPPORTED ((HRESULT)0x80040001L)

struct IPrintOemPrintTicketProvider : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetSupportedVersions(HANDLE hPrinter, INT* ppVersions[], INT* cVersions) = 0;
    virtual HRESULT STDMETHODCALLTYPE BindPrinter(HANDLE hPrinter, INT version, POEMPTOPTS pOptions, INT* cNamespaces,
                                                  BSTR** ppNamespaces) = 0;
    virtual HRESULT STDMETHODCALLTYPE PublishPrintTicketHelper(IUnknown* pHelper) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryDeviceDefaultNamespace(BSTR* pbstrNamespaceUri) = 0;
    virtual HRESULT STDMETHODCALLTYPE ConvertPrintTicketToDevMode(IXMLDOMDocument2* pPrintTicket, ULONG cbDevmode,
                                                                  PDEVMODEW pDevmode, ULONG cbDrvPrivateSize,
                                                                  PVOID pPrivateDevmode) = 0;
    virtual HRESULT STDMETHODCALLTYPE ConvertDevModeToPrintTicket(ULONG cbDevmode, PDEVMODEW pDevmode,
                                                                  ULONG cbDrvPrivateSize, PVOID pPrivateDevmode,
                                                                  IXMLDOMDocument2* pPrintTicket) = 0;
    virtual HRESULT STDMETHODCALLTYPE CompletePrintCapabilities(IXMLDOMDocument2* pPrintTicket,
                                                                IXMLDOMDocument2* pCapabilities) = 0;
    virtual HRESULT STDMETHODCALLTYPE ExpandIntentOptions(IXMLDOMDocument2* pPrintTicket) = 0;
    virtual HRESULT STDMETHODCALLTYPE ValidatePrintTicket(IXMLDOMDocument2* pBaseTicket) = 0;
};

inline constexpr IID IID_IPrintOemPrintTicketProvider = {0xBCF5E011,
                                                         0xF60A,
                                                         0x49FF,
                                                         {0xAB, 0x2F, 0xE0, 0x6F, 0x4A, 0xBD, 0xF2, 0x81}};
