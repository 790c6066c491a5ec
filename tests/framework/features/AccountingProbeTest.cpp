#include "framework/features/AccountingProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "qvplatform/Modules.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "support/TempRoot.h"
#include "win/error.h"
#include "win/objbase.h"
#include "windows.h"

namespace {

// A component whose activation waits until the test opens its gate.
struct SlowComponent : IClassFactory {
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> calls{0};
    std::atomic<ULONG> refs{1};

    void Open()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            open = true;
        }
        opened.notify_all();
    }
    struct Object : IUnknown {
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
        ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
        ULONG STDMETHODCALLTYPE Release() override
        {
            delete this;
            return 0;
        }
    };
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, void** out) override
    {
        ++calls;
        std::unique_lock<std::mutex> guard(lock);
        opened.wait(guard, [&] { return open; });
        *out = new Object;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

TEST(AccountingProbeTest, AbsentComponentAnswersAtOnce)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Qvpf::IsAccountingComponentAvailable());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(AccountingProbeTest, CallerStopsWaitingAndTheLateAnswerStaysWithTheProbe)
{
    static SlowComponent component;  // outlives the worker whatever happens
    DWORD cookie = 0;
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(CoRegisterClassObject(Qvpf::kClsidAccountingComponent, &component, CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    // The component hangs: each caller gives up after its wait, and they share one worker.
    EXPECT_FALSE(Qvpf::IsAccountingComponentAvailable(50));
    EXPECT_FALSE(Qvpf::IsAccountingComponentAvailable(50));
    while (component.calls == 0) std::this_thread::yield();
    EXPECT_EQ(component.calls, 1);
    // Its answer arrives after the first callers left; a caller still waiting receives it.
    component.Open();
    EXPECT_TRUE(Qvpf::IsAccountingComponentAvailable(10000));
    // Nothing is kept: the next query asks the component again.
    const int asked = component.calls;
    EXPECT_TRUE(Qvpf::IsAccountingComponentAvailable(10000));
    EXPECT_EQ(component.calls, asked + 1);
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    CoUninitialize();
}

// The component installed for the user as an in-process server (the tests' module serves its class): the probe's
// worker creates it, and its apartment's end unloads the module again.
TEST(AccountingProbeTest, AnInstalledComponentIsAvailableAndItsModuleGoesWithTheWorker)
{
    qvtest::TempRoot root;
    const std::u16string module = u"C:\\Program Files\\QV Accounting\\accounting.dll";
    const std::filesystem::path file = qvp::MapPath(module);
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::copy_file(qvtest::BinDir() + "/libqvtestinproc.so", file);
    RPC_WSTR text = nullptr;
    ASSERT_EQ(UuidToStringW(&Qvpf::kClsidAccountingComponent, &text), RPC_S_OK);
    const std::u16string key = u"Software\\Classes\\CLSID\\{" + std::u16string(text) + u"}\\InprocServer32";
    RpcStringFreeW(&text);
    {
        qvp::ScopedKey k;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, qvp::Out(k),
                                  nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(k.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(module.c_str()),
                                 DWORD((module.size() + 1) * sizeof(char16_t))),
                  ERROR_SUCCESS);
    }
    const std::size_t modules = qvp::ModuleReferenceCount();
    EXPECT_TRUE(Qvpf::IsAccountingComponentAvailable(10000));
    EXPECT_EQ(qvp::ModuleReferenceCount(), modules);
}

}  // namespace
