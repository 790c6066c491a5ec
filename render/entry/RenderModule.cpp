// The rendering plug-in's exports and what its library does when it is loaded and unloaded.
#include "framework/util/Log.h"
#include "render/entry/OemCF.h"
#include "render/entry/RenderServices.h"
#include "render/fonts/DeviceFonts.h"
#include "render/support/ModuleFiles.h"
#include "win/module.h"
#include "win/printoem.h"

#define QV_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace Qvrend {
namespace {

HMODULE OwnModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&OwnModule), &module);
    return module;
}

// Windows runs this from DllMain's process attach; here the loader runs it when the shared object is opened.
// The indexed locks are static objects of the render core, made before this runs. The C library's locale is
// left alone: it belongs to the whole process here, and the plug-in's text conversions go through the
// platform's code pages.
__attribute__((constructor)) void ProcessAttach()
{
    SetRenderModuleHandle(OwnModule());
    InstallRenderServices();
}

// Process detach: no PDEV is left; the process's glyph sets go under their lock, which goes with the library.
__attribute__((destructor)) void ProcessDetach()
{
    RemoveRenderServices();
    FreeDeviceGlyphSets();
}

}  // namespace
}  // namespace Qvrend

// Windows: the class object of CLSID_OEMRENDER, the one class the plug-in serves.
QV_PLUGIN_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv)
{
    return Qvrend::GetRenderClassObject(rclsid, riid, ppv);
}

// Windows: S_OK when no plug-in object is alive and the server is not locked.
QV_PLUGIN_EXPORT HRESULT DllCanUnloadNow() { return Qvrend::IsRenderModuleInUse() ? S_FALSE : S_OK; }
