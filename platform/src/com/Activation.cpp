// COM apartments per thread, the process's table of registered class objects, and activation through them or
// through the in-process servers the registry names.
#include <map>
#include <mutex>

#include "com/InprocServers.h"
#include "win/error.h"
#include "win/objbase.h"

namespace {

// The calling thread's apartment: its model and how many initialisations it has not undone yet.
struct Apartment {
    DWORD model = 0;
    unsigned count = 0;
};
thread_local Apartment tApartment;

struct Registration {
    CLSID clsid;
    IUnknown* object;  // one reference held
    DWORD context;
    DWORD flags;
    bool used = false;
};

std::mutex gLock;
std::map<DWORD, Registration> gRegistrations;
DWORD gNextCookie = 1;

}  // namespace

HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit)
{
    if (pvReserved || (dwCoInit != COINIT_MULTITHREADED && dwCoInit != COINIT_APARTMENTTHREADED)) return E_INVALIDARG;
    if (tApartment.count > 0) {
        if (tApartment.model != dwCoInit) return RPC_E_CHANGED_MODE;
        ++tApartment.count;
        return S_FALSE;
    }
    tApartment.model = dwCoInit;
    tApartment.count = 1;
    return S_OK;
}

HRESULT CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize()
{
    if (tApartment.count == 0) return;
    if (--tApartment.count == 0) qvp::com::ThreadLeftCom();
}

HRESULT CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD flags, LPDWORD lpdwRegister)
{
    if (!pUnk || !lpdwRegister) return E_INVALIDARG;
    *lpdwRegister = 0;
    if (tApartment.count == 0) return CO_E_NOTINITIALIZED;
    pUnk->AddRef();
    std::lock_guard<std::mutex> lock(gLock);
    const DWORD cookie = gNextCookie++;
    gRegistrations.emplace(cookie, Registration{rclsid, pUnk, dwClsContext, flags});
    *lpdwRegister = cookie;
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD dwRegister)
{
    IUnknown* object = nullptr;
    {
        std::lock_guard<std::mutex> lock(gLock);
        auto it = gRegistrations.find(dwRegister);
        if (it == gRegistrations.end()) return E_INVALIDARG;
        object = it->second.object;
        gRegistrations.erase(it);
    }
    // Released outside the lock: the object's destructor may call back into COM.
    object->Release();
    return S_OK;
}

namespace {

// The class object a registration serves for the class in the context, asked for riid; S_FALSE when none does.
HRESULT RegisteredClassObject(REFCLSID rclsid, DWORD context, REFIID riid, void** ppv)
{
    IUnknown* object = nullptr;
    {
        std::lock_guard<std::mutex> lock(gLock);
        for (auto& [cookie, registration] : gRegistrations) {
            if (registration.clsid != rclsid || !(registration.context & context)) continue;
            if (registration.flags == REGCLS_SINGLEUSE && registration.used) continue;
            registration.used = true;
            object = registration.object;
            object->AddRef();
            break;
        }
    }
    if (!object) return S_FALSE;
    // The class object is called outside the lock: it may activate other classes itself.
    const HRESULT asked = object->QueryInterface(riid, ppv);
    object->Release();
    if (FAILED(asked) || !*ppv) {
        *ppv = nullptr;
        return FAILED(asked) ? asked : E_NOINTERFACE;
    }
    return S_OK;
}

}  // namespace

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid, LPVOID* ppv)
{
    (void)pvReserved;  // no other computer to activate on
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (tApartment.count == 0) return CO_E_NOTINITIALIZED;
    const HRESULT registered = RegisteredClassObject(rclsid, dwClsContext, riid, ppv);
    if (registered != S_FALSE) return registered;
    if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    return qvp::com::InprocClassObject(rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (tApartment.count == 0) return CO_E_NOTINITIALIZED;
    IClassFactory* factory = nullptr;
    auto** out = reinterpret_cast<void**>(&factory);
    HRESULT hr = RegisteredClassObject(rclsid, dwClsContext, IID_IClassFactory, out);
    if (hr == S_FALSE)
        hr = (dwClsContext & CLSCTX_INPROC_SERVER) ? qvp::com::InprocClassObject(rclsid, IID_IClassFactory, out)
                                                   : REGDB_E_CLASSNOTREG;
    else if (FAILED(hr)) hr = REGDB_E_CLASSNOTREG;  // a registration whose object is no class factory serves nothing
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    factory->Release();
    if (FAILED(hr)) *ppv = nullptr;
    return hr;
}

void CoFreeUnusedLibraries() { qvp::com::FreeUnusedServers(); }
