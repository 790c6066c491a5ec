// COM apartments per thread and the process's table of registered class objects.
#include <map>
#include <mutex>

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
    if (tApartment.count > 0) --tApartment.count;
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

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (tApartment.count == 0) return CO_E_NOTINITIALIZED;
    IUnknown* object = nullptr;
    {
        std::lock_guard<std::mutex> lock(gLock);
        for (auto& [cookie, registration] : gRegistrations) {
            if (registration.clsid != rclsid || !(registration.context & dwClsContext)) continue;
            if (registration.flags == REGCLS_SINGLEUSE && registration.used) continue;
            registration.used = true;
            object = registration.object;
            object->AddRef();
            break;
        }
    }
    if (!object) return REGDB_E_CLASSNOTREG;
    // The class object is called outside the lock: it may activate other classes itself.
    void* answer = nullptr;
    const HRESULT asked = object->QueryInterface(IID_IClassFactory, &answer);
    object->Release();
    if (FAILED(asked) || !answer) return REGDB_E_CLASSNOTREG;
    auto* factory = static_cast<IClassFactory*>(answer);
    const HRESULT hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    factory->Release();
    if (FAILED(hr)) *ppv = nullptr;
    return hr;
}
