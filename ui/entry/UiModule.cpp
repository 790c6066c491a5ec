// The exports of the user-interface plug-in and its module-wide state.
#include "ui/entry/UiModule.h"

#include <atomic>
#include <new>

#include "ui/entry/ClassFactory.h"
#include "ui/host/HostChecks.h"
#include "win/debug.h"
#include "win/handle.h"
#include "win/module.h"
#include "win/printoemui.h"
#include "win/sync.h"

#define QV_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace Qvui {

namespace {

LONG volatile g_coreKind = LONG(ModuleCoreKind::Unknown);
// Set while a DelayedSelfUnload thread holds the module's extra reference.
LONG volatile g_selfUnloadPending = 0;

// Keeps the module loaded for two seconds after the DllCanUnloadNow that started it, then gives back the
// reference that call took and ends, without returning into the module's code.
DWORD WINAPI DelayedSelfUnload(LPVOID)
{
    Sleep(2000);
    InterlockedExchange(&g_selfUnloadPending, 0);
    FreeLibraryAndExitThread(ModuleHandle(), 0);
}

// Windows writes the attach and detach lines from DllMain; here the loader runs these when the shared object is
// opened and closed. The C library's locale is left alone: it is process-wide here (one per module on
// Windows), and the system's text conversions follow the platform's code page, not the C library's locale.
__attribute__((constructor)) void ProcessAttach() { OutputDebugStringW(u"UI Process attach.\n"); }
__attribute__((destructor)) void ProcessDetach() { OutputDebugStringW(u"UI Process detach.\n"); }

}  // namespace

ModuleCoreKind GetModuleCoreKind()
{
    // An exchange that changes nothing: an interlocked read.
    return ModuleCoreKind(InterlockedCompareExchange(&g_coreKind, 0, 0));
}

void SetModuleCoreKind(ModuleCoreKind kind) { InterlockedExchange(&g_coreKind, LONG(kind)); }

Qvpf::CModuleCounts& ModuleCounts()
{
    static Qvpf::CModuleCounts counts;
    return counts;
}

void ObjectCreated() { ModuleCounts().ObjectCreated(); }
void ObjectDestroyed() { ModuleCounts().ObjectDestroyed(); }
bool IsModuleInUse() { return ModuleCounts().InUse(); }

Qvpf::CCriticalSection2& DevModeLock()
{
    // Made on first use; its destructor deletes the critical section when the module is unloaded.
    static Qvpf::CCriticalSection2 section;
    return section;
}

bool IsWindows7OrLater()
{
    // Asked once per process; threads that ask at the same moment compute the same answer.
    static std::atomic<int> answer{-1};
    int known = answer.load();
    if (known < 0) {
        known = IsOsVersionAtLeast(6, 1) ? 1 : 0;
        answer.store(known);
    }
    return known == 1;
}

void StartDelayedSelfUnload()
{
    if (InterlockedCompareExchange(&g_selfUnloadPending, 0, 0) != 0) return;
    HMODULE module = ModuleHandle();
    WCHAR path[MAX_PATH] = {};
    if (!module || !GetModuleFileNameW(module, path, MAX_PATH - 1)) return;
    // The extra reference is taken inside the module's own activation context (its manifest), as every load of
    // the module's dependencies is.
    HMODULE again = nullptr;
    {
        CModuleActCtxScope context;
        if (context.IsActive()) again = LoadLibraryW(path);
    }
    if (!again) return;
    InterlockedExchange(&g_selfUnloadPending, 1);
    HANDLE thread = CreateThread(nullptr, 0, &DelayedSelfUnload, nullptr, 0, nullptr);
    if (thread) {
        CloseHandle(thread);
        return;
    }
    // Without the thread nobody would give the reference back.
    InterlockedExchange(&g_selfUnloadPending, 0);
    FreeLibrary(again);
}

}  // namespace Qvui

// Windows: the class object of CLSID_OEMUI (the user-interface object) or CLSID_OEMPTPROVIDER (the print-ticket
// provider). The print-ticket provider is not served yet, so its class id is refused like any other.
QV_PLUGIN_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (rclsid != CLSID_OEMUI) return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) Qvui::CClassFactory;
    if (!factory) return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
}

// Windows: S_OK when no object is alive and the server is not locked. Before Windows 7 every call also keeps the
// module loaded for two more seconds (DelayedSelfUnload). The platform answers version 10 unless its setting
// "os.version" names an older one, so that path is reached only under such a configured version.
QV_PLUGIN_EXPORT HRESULT DllCanUnloadNow()
{
    if (!Qvui::IsWindows7OrLater()) Qvui::StartDelayedSelfUnload();
    return Qvui::IsModuleInUse() ? S_FALSE : S_OK;
}

// Exported for the driver's installation tools; it does nothing and nothing in the system calls it.
QV_PLUGIN_EXPORT void Pr_NotStealModule() {}
