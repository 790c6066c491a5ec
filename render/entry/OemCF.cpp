/*
 * Makes the plug-in's COM objects in two steps: a class request yields a factory, whose
 * CreateInstance yields a COemUni3. The factory's base and the free counting functions share one
 * counts object, so a single test tells whether the module is in use.
 */
#include "render/entry/OemCF.h"

#include <new>

#include "render/entry/OemUni3.h"
#include "win/printoem.h"

namespace Qvrend {
namespace {

// Built on first use, so callers do not depend on the order of static initialisation.
Qvpf::CModuleCounts& Counts()
{
    static Qvpf::CModuleCounts counts;
    return counts;
}

}  // namespace

void CountObjectCreated() { Counts().ObjectCreated(); }
void CountObjectDestroyed() { Counts().ObjectDestroyed(); }
bool IsRenderModuleInUse() { return Counts().InUse(); }

COemCF::COemCF() : CClassFactoryBase(&Counts()) {}

HRESULT COemCF::CreateInstance(IUnknown* outer, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* object = new (std::nothrow) COemUni3;
    if (!object) return E_OUTOFMEMORY;
    // The query's reference survives; the creator's goes, so that a refused query destroys the object.
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

HRESULT GetRenderClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (rclsid != CLSID_OEMRENDER) return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) COemCF;
    if (!factory) return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(riid, ppv);
    // The creator's reference goes here, which destroys the factory when the query was refused.
    factory->Release();
    return hr;
}

}  // namespace Qvrend
