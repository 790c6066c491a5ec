// The exports of the user-interface plug-in and its module-wide state.
#include "ui/entry/UiModule.h"

#include <new>

#include "ui/entry/ClassFactory.h"
#include "win/debug.h"
#include "win/module.h"
#include "win/printoemui.h"
#include "win/sync.h"

#define QV_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace Qvui {

namespace {

LONG volatile g_coreKind = LONG(ModuleCoreKind::Unknown);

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

HMODULE ModuleHandle()
{
    static HMODULE module = [] {
        HMODULE found = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&ModuleHandle), &found);
        return found;
    }();
    return module;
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

// Windows: S_OK when no object is alive and the server is not locked. The platform is at least Windows 7 in this
// respect, so the delayed self-unload of older systems never runs: no extra module reference, no thread.
QV_PLUGIN_EXPORT HRESULT DllCanUnloadNow() { return Qvui::IsModuleInUse() ? S_FALSE : S_OK; }

// Exported for the driver's installation tools; it does nothing and nothing in the system calls it.
QV_PLUGIN_EXPORT void Pr_NotStealModule() {}
