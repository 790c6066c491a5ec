// An in-process server for the activation tests: a module exporting DllGetClassObject (unless built with
// QVTEST_NO_CLASS_OBJECT) and DllCanUnloadNow, serving the test class and the accounting component's class. Its
// objects answer IUnknown, the test interface and the accounting interface; it may be unloaded once no object, class
// object or server lock of it lives.
#include <atomic>

#include "framework/features/AccountingProbe.h"
#include "win/types.h"

#define QVTEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr CLSID kTestClass = {0x5A1D0C11, 0x7E22, 0x4B33, {0x8C, 0x44, 0x1D, 0x55, 0x2E, 0x66, 0x3F, 0x77}};
constexpr IID kTestInterface = {0x5A1D0C12, 0x7E22, 0x4B33, {0x8C, 0x44, 0x1D, 0x55, 0x2E, 0x66, 0x3F, 0x77}};

// Objects and class objects alive, and server locks held.
std::atomic<long> g_alive{0};

struct Object : IUnknown {
    std::atomic<ULONG> refs{1};
    Object() { ++g_alive; }
    virtual ~Object() { --g_alive; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (riid != IID_IUnknown && riid != kTestInterface && riid != Qvpf::kIidAccountingComponent) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *out = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --refs;
        if (left == 0) delete this;
        return left;
    }
};

struct Factory : IClassFactory {
    std::atomic<ULONG> refs{1};
    Factory() { ++g_alive; }
    virtual ~Factory() { --g_alive; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (riid != IID_IUnknown && riid != IID_IClassFactory) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *out = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --refs;
        if (left == 0) delete this;
        return left;
    }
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
