/*
 * Answers the print core's ticket calls with the plug-in's small adjustments. What the conversions
 * do depends on helper_ and postScript_, which PublishPrintTicketHelper sets. Until a helper is
 * held, ConvertPrintTicketToDevMode leaves the DEVMODE unmarked, and the two calls that edit
 * documents remove nothing. Those edits go through RemoveCoreFeatures, whose outcome is not
 * reported, so past their argument checks the conversions answer S_OK. Arrays and strings handed
 * out are allocated with the COM allocators and belong to the caller.
 */
#include "ui/ticket/PrintTicketProvider.h"

#include "ui/entry/UiModule.h"
#include "ui/ticket/PrintSchemaDom.h"
#include "ui/ticket/TicketNamespace.h"
#include "win/oleauto.h"
#include "win/sync.h"
#include "win/text.h"

namespace Qvui {
namespace {

// Longest namespace text measured; one without its terminator within it is refused.
constexpr size_t kMaxNamespaceChars = 10000;

}  // namespace

// The pointer must not be null: it is cleared before anything else, so a failure leaves the caller
// with null, not a stale string.
HRESULT NewNamespaceBstr(BSTR* out)
{
    *out = nullptr;
    size_t length = 0;
    if (FAILED(StringCchLengthW(kPrivateTicketNamespace, kMaxNamespaceChars, &length))) return E_INVALIDARG;
    // Room for the text and its NUL inside the string: readers that take the stored length see the NUL as its
    // last character. Peers have always received it so.
    BSTR text = SysAllocStringLen(nullptr, UINT(length + 1));
    if (!text) return E_OUTOFMEMORY;
    // The limit includes the terminator, so the text fits exactly: n characters and a NUL in the n
    // + 1 allocated.
    const HRESULT hr = StringCchPrintfW(text, length + 1, u"%s", kPrivateTicketNamespace);
    if (FAILED(hr)) {
        SysFreeString(text);
        return hr;
    }
    *out = text;
    return S_OK;
}

CPrintTicketProvider::CPrintTicketProvider() { ObjectCreated(); }

CPrintTicketProvider::~CPrintTicketProvider() { ObjectDestroyed(); }

HRESULT CPrintTicketProvider::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Both interfaces are answered with the same pointer, which keeps the object's COM identity
    // stable.
    if (riid != IID_IUnknown && riid != IID_IPrintOemPrintTicketProvider) return E_NOINTERFACE;
    *ppv = static_cast<IPrintOemPrintTicketProvider*>(this);
    AddRef();
    return S_OK;
}

ULONG CPrintTicketProvider::AddRef() { return ULONG(InterlockedIncrement(&refs_)); }

ULONG CPrintTicketProvider::Release()
{
    // The count comes from the decrement's own result; refs_ must not be read afterwards, as the
    // object may be gone. The private destructor makes this the way an instance ends.
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return ULONG(left);
}

HRESULT CPrintTicketProvider::GetSupportedVersions(HANDLE, INT* ppVersions[], INT* cVersions)
{
    if (!ppVersions || !cVersions) return E_INVALIDARG;
    // The outputs are written only after the allocation succeeded, so E_OUTOFMEMORY leaves both
    // untouched.
    auto* versions = static_cast<INT*>(CoTaskMemAlloc(sizeof(INT)));
    if (!versions) return E_OUTOFMEMORY;
    versions[0] = 1;
    *ppVersions = versions;
    *cVersions = 1;
    return S_OK;
}

HRESULT CPrintTicketProvider::BindPrinter(HANDLE hPrinter, INT version, POEMPTOPTS pOptions, INT* cNamespaces,
                                          BSTR** ppNamespaces)
{
    if (!hPrinter || !pOptions || !cNamespaces || !ppNamespaces) return E_INVALIDARG;
    *ppNamespaces = nullptr;
    *cNamespaces = 0;
    // The array and count are already cleared here, so a refused version leaves the caller nothing
    // to free. The printer and the options are set only after this test.
    if (version != 1) return E_VERSION_NOT_SUPPORTED;
    printer_ = hPrinter;
    *pOptions = OEMPT_DEFAULT;
    auto* names = static_cast<BSTR*>(CoTaskMemAlloc(sizeof(BSTR)));
    if (!names) return E_OUTOFMEMORY;
    const HRESULT hr = NewNamespaceBstr(&names[0]);
    if (FAILED(hr)) {
        // The array has not been handed out yet, so it has to be freed here.
        CoTaskMemFree(names);
        return hr;
    }
    *ppNamespaces = names;
    *cNamespaces = 1;
    return S_OK;
}

HRESULT CPrintTicketProvider::PublishPrintTicketHelper(IUnknown* pHelper)
{
    if (!pHelper) return E_INVALIDARG;
    // Later helpers are accepted with S_OK but ignored, so the core kind cannot change under a
    // running object.
    if (helper_) return S_OK;
    qvp::ComPtr<IPrintCoreHelperUni> uni;
    if (SUCCEEDED(pHelper->QueryInterface(IID_IPrintCoreHelperUni, uni.PutVoid())) && uni) {
        helper_ = qvp::ComPtr<IPrintCoreHelper>(uni.get());
        // Needed although false is the initial value: an earlier helper of neither kind will have
        // left the flag true.
        postScript_ = false;
        return S_OK;
    }
    // Not the Unidrv core's: the PostScript core's, or none (then nothing is held, and a later helper is taken).
    postScript_ = true;
    qvp::ComPtr<IPrintCoreHelperPS> ps;
    if (SUCCEEDED(pHelper->QueryInterface(IID_IPrintCoreHelperPS, ps.PutVoid())) && ps) {
        helper_ = qvp::ComPtr<IPrintCoreHelper>(ps.get());
        return S_OK;
    }
    return E_FAIL;
}

HRESULT CPrintTicketProvider::QueryDeviceDefaultNamespace(BSTR* pbstrNamespaceUri)
{
    if (!pbstrNamespaceUri) return E_INVALIDARG;
    return NewNamespaceBstr(pbstrNamespaceUri);
}

HRESULT CPrintTicketProvider::ConvertPrintTicketToDevMode(IXMLDOMDocument2* pPrintTicket, ULONG cbDevmode,
                                                          PDEVMODEW pDevmode, ULONG cbDrvPrivateSize,
                                                          PVOID pPrivateDevmode)
{
    if (!pPrintTicket || !cbDevmode || !pDevmode || !cbDrvPrivateSize || !pPrivateDevmode) return E_INVALIDARG;
    // Without a helper the mark cannot be set; the conversion still counts as successful.
    if (!helper_) return S_OK;
    // The core converts the ticket itself; the mark tells the plug-in's later work where the DEVMODE came from.
    // A core whose model has no such feature refuses the pair, which changes nothing here.
    const PRINT_FEATURE_OPTION mark = {"IsSetByPrintTicket", "True"};
    // SetOptions reports through these two; neither is examined, nor is its return value.
    DWORD written = 0;
    DWORD result = 0;
    helper_->SetOptions(pDevmode, cbDevmode, TRUE, &mark, 1, &written, &result);
    return S_OK;
}

HRESULT CPrintTicketProvider::ConvertDevModeToPrintTicket(ULONG cbDevmode, PDEVMODEW pDevmode, ULONG cbDrvPrivateSize,
                                                          PVOID pPrivateDevmode, IXMLDOMDocument2* pPrintTicket)
{
    if (!cbDevmode || !pDevmode || !cbDrvPrivateSize || !pPrivateDevmode || !pPrintTicket) return E_INVALIDARG;
    // The flag is also true after a helper of neither kind was refused, so documents stay
    // untouched then too. Before the first helper it is false, and the null helper_ passed below
    // ends the removal early.
    if (postScript_) return S_OK;
    RemoveCoreFeatures(pPrintTicket, helper_.get());
    return S_OK;
}

// Only the capabilities document is required and changed; the ticket passed with it is ignored.
HRESULT CPrintTicketProvider::CompletePrintCapabilities(IXMLDOMDocument2*, IXMLDOMDocument2* pCapabilities)
{
    if (!pCapabilities) return E_INVALIDARG;
    if (postScript_) return S_OK;
    RemoveCoreFeatures(pCapabilities, helper_.get());
    return S_OK;
}

// Intents are not expanded here: the ticket is left as it came, and even a null one gets S_OK.
HRESULT CPrintTicketProvider::ExpandIntentOptions(IXMLDOMDocument2*) { return S_OK; }

HRESULT CPrintTicketProvider::ValidatePrintTicket(IXMLDOMDocument2* pBaseTicket)
{
    return pBaseTicket ? S_PT_NO_CONFLICT : E_INVALIDARG;
}

}  // namespace Qvui
