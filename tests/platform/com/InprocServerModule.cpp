// An in-process server for the activation tests: a module exporting DllGetClassObject (unless built with
// QVTEST_NO_CLASS_OBJECT) and DllCanUnloadNow, serving the test class and the accounting component's class. Its
// objects answer IUnknown, the test interface and the accounting interface; it may be unloaded once no object, class
// object or server lock of it lives.
#include <atomic>

#include "framework/features/AccountingProbe.h"
#include "qvplatform/ComObject.h"
#include "win/types.h"

#define QVTEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The class it serves; the variant without a class object names none.
#ifndef QVTEST_NO_CLASS_OBJECT
constexpr CLSID kTestClass = {0x5A1D0C11, 0x7E22, 0x4B33, {0x8C, 0x44, 0x1D, 0x55, 0x2E, 0x66, 0x3F, 0x77}};
#endif
constexpr IID kTestInterface = {0x5A1D0C12, 0x7E22, 0x4B33, {0x8C, 0x44, 0x1D, 0x55, 0x2E, 0x66, 0x3F, 0x77}};

// Objects and class objects alive, and server locks held.
std::atomic<long> g_alive{0};

// The test class's object: the test interface, and the accounting component's, which the probe asks for.
struct Object final : qvp::ComObject<IUnknown, kTestInterface> {
    Object() { ++g_alive; }
    ~Object() override { --g_alive; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (riid != Qvpf::kIidAccountingComponent) return ComObject::QueryInterface(riid, out);
        if (!out) return E_POINTER;
        AddRef();
        *out = static_cast<IUnknown*>(this);
        return S_OK;
    }
};

struct Factory final : qvp::ComObject<IClassFactory, IID_IClassFactory> {
    Factory() { ++g_alive; }
    ~Factory() override { --g_alive; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override
    {
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* object = new Object;
        const HRESULT hr = object->QueryInterface(riid, out);
        object->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        g_alive += lock ? 1 : -1;
        return S_OK;
    }
};

}  // namespace

#ifndef QVTEST_NO_CLASS_OBJECT
QVTEST_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv)
{
    *ppv = nullptr;
    if (rclsid != kTestClass && rclsid != Qvpf::kClsidAccountingComponent) return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new Factory;
    const HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
}
#endif

QVTEST_EXPORT HRESULT DllCanUnloadNow() { return g_alive == 0 ? S_OK : S_FALSE; }
