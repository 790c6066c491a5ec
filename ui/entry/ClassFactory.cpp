#include "ui/entry/ClassFactory.h"

#include <new>

#include "ui/entry/OemUI.h"
#include "ui/entry/UiModule.h"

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
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    // The print-ticket provider would be asked next for an interface the user-interface object does not offer
    // (unless the PostScript core hosts the plug-in); the plug-in does not serve that object yet.
    return hr;
}

}  // namespace Qvui
