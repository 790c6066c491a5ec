#include "render/entry/OemCF.h"

#include <new>

#include "render/entry/OemUni3.h"
#include "win/printoem.h"
#include "win/sync.h"

namespace Qvrend {
namespace {

LONG volatile g_liveObjects = 0;
LONG volatile g_serverLocks = 0;

}  // namespace

void CountObjectCreated() { InterlockedIncrement(&g_liveObjects); }
void CountObjectDestroyed() { InterlockedDecrement(&g_liveObjects); }

bool IsRenderModuleInUse()
{
    // An exchange that changes nothing: an interlocked read.
    return InterlockedCompareExchange(&g_liveObjects, 0, 0) != 0 ||
           InterlockedCompareExchange(&g_serverLocks, 0, 0) != 0;
}

HRESULT COemCF::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

ULONG COemCF::AddRef() { return ULONG(InterlockedIncrement(&refs_)); }

ULONG COemCF::Release()
{
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return ULONG(left);
}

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

HRESULT COemCF::LockServer(BOOL lock)
{
    if (lock) InterlockedIncrement(&g_serverLocks);
    else InterlockedDecrement(&g_serverLocks);
    return S_OK;
}

HRESULT GetRenderClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (rclsid != CLSID_OEMRENDER) return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) COemCF;
    if (!factory) return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
}

}  // namespace Qvrend
