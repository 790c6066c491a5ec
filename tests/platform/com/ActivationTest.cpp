// Apartments per thread and activation through registered class objects.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "win/objbase.h"
#include "windows.h"

namespace {

constexpr CLSID kClass = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
constexpr IID kInterface = {0x66666666, 0x7777, 0x8888, {0x99, 0x99, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}};

// An object answering IUnknown and kInterface, and its class factory; both count their references.
struct Object : IUnknown {
    // Starts at one for the creator, so `new Object` must be matched by one Release.
    std::atomic<ULONG> refs{1};
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        // The comma expression clears the caller's pointer before the error is returned, so a
        // refused interface never leaves an old address in it.
        if (riid != IID_IUnknown && riid != kInterface) return *out = nullptr, E_NOINTERFACE;
        AddRef();
        *out = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG left = --refs;
        // Objects live on the heap and the last Release deletes them, so nothing may touch the
        // object after that call.
        if (left == 0) delete this;
        return left;
    }
};

// Unlike Object, Release here only counts and never deletes, because the tests keep the factory on
// the stack. It must therefore outlive its registration.
struct Factory : IClassFactory {
    ULONG refs = 1;
    // Counts only the objects handed out successfully; a refused interface leaves it unchanged.
    int created = 0;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return *out = nullptr, E_NOINTERFACE;
        AddRef();
        *out = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override
    {
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* object = new Object;
        HRESULT hr = object->QueryInterface(riid, out);
        // Drops the creator's reference whatever QueryInterface said. On success the count goes 1,
        // 2, 1 and the caller owns the object; on failure it goes 1, 0 and the object deletes
        // itself.
        object->Release();
        if (SUCCEEDED(hr)) ++created;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

TEST(ActivationTest, ApartmentsCountPerThreadAndKeepTheirModel)
{
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    // The refused model change takes no count, so only the S_OK and S_FALSE calls around it need a
    // CoUninitialize, hence two below.
    EXPECT_EQ(CoInitialize(nullptr), RPC_E_CHANGED_MODE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    // Another thread has an apartment of its own.
    std::thread([] {
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        CoUninitialize();
    }).join();
    CoUninitialize();
    CoUninitialize();
    // Both counts are given back, so the thread has no apartment left and may now choose the other
    // model.
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, 0x8), E_INVALIDARG);
}

TEST(ActivationTest, UnregisteredClassIsNotRegistered)
{
    // A non-null start value shows that the failing call itself clears the pointer.
    void* out = reinterpret_cast<void*>(1);
    // Relies on this thread having no apartment, so tests run before it on the same thread must
    // balance their CoInitialize calls.
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, kInterface, &out), CO_E_NOTINITIALIZED);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, kInterface, &out), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, kInterface, nullptr), E_POINTER);
    CoUninitialize();
}

TEST(ActivationTest, RegisteredClassObjectServesEveryThreadUntilRevoked)
{
    Factory factory;
    DWORD cookie = 0;
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(CoRegisterClassObject(kClass, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    // The creator's reference plus the one the registration holds until it is revoked.
    EXPECT_EQ(factory.refs, 2u);
    std::thread([] {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        IUnknown* object = nullptr;
        EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, kInterface,
                                   reinterpret_cast<void**>(&object)),
                  S_OK);
        ASSERT_NE(object, nullptr);
        object->Release();
        // The wrong context and an interface the object lacks fail.
        EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_LOCAL_SERVER, kInterface,
                                   reinterpret_cast<void**>(&object)),
                  REGDB_E_CLASSNOTREG);
        // CLSCTX_ALL includes the in-process context, so the factory is reached this time and the
        // refusal comes from Object's QueryInterface.
        EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, IID_IClassFactory, reinterpret_cast<void**>(&object)),
                  E_NOINTERFACE);
        EXPECT_EQ(object, nullptr);
        CoUninitialize();
    }).join();
    // Of the thread's three requests only the first counts: the second finds no class and the
    // third is refused its interface. The join above makes this plain int readable here.
    EXPECT_EQ(factory.created, 1);
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    EXPECT_EQ(factory.refs, 1u);
    // The cookie was used up by the first revocation.
    EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
    IUnknown* object = nullptr;
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, kInterface, reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
    CoUninitialize();
}

TEST(ActivationTest, SingleUseRegistrationServesOnce)
{
    Factory factory;
    DWORD cookie = 0;
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(CoRegisterClassObject(kClass, &factory, CLSCTX_INPROC_SERVER, REGCLS_SINGLEUSE, &cookie), S_OK);
    IUnknown* object = nullptr;
    ASSERT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    object->Release();
    // The first activation used up the registration, so the class is no longer found although
    // nobody has revoked it.
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
    // The cookie stays valid after that single use and must still be revoked.
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    CoUninitialize();
}

}  // namespace
