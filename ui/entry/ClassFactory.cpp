#include "ui/entry/ClassFactory.h"

#include <new>

#include "ui/entry/OemUI.h"
#include "ui/entry/UiModule.h"
#include "ui/ticket/PrintTicketProvider.h"
#include "win/sync.h"

namespace Qvui {

CClassFactory::CClassFactory() : CClassFactoryBase(&ModuleCounts()) {}

HRESULT CClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    IOemUI* object = new (std::nothrow) IOemUI;
    if (!object) return E_OUTOFMEMORY;
    // The query's reference survives; the creator's goes, so a refused query destroys the object.
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    // The interface, not the class id, selects the object: what the user-interface object does not offer goes
    // to the print-ticket provider, which the PostScript core does not take from this plug-in.
    if (SUCCEEDED(hr) || GetModuleCoreKind() == ModuleCoreKind::PostScript) return hr;
    auto* provider = new (std::nothrow) CPrintTicketProvider;
    if (!provider) return E_OUTOFMEMORY;
    hr = provider->QueryInterface(riid, ppv);
    provider->Release();
    return hr;
}

}  // namespace Qvui
