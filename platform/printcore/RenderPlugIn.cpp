#include "RenderPlugIn.h"

#include <cstdio>

#include "qvplatform/Modules.h"
#include "qvplatform/Platform.h"
#include "win/error.h"
#include "win/module.h"

namespace qvp::printcore {

std::string HresultText(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// Windows: the core opens the plug-in named by the driver, asks DllGetClassObject for the factory of
// CLSID_OEMRENDER and creates the object. A plug-in answers success with a null pointer only by fault; that is
// refused here rather than called through.
RenderPlugIn::RenderPlugIn(std::u16string_view module) : name_(ToUtf8(module))
{
    std::u16string name(module);
    module_.reset(LoadLibraryW(name.c_str()));
    if (!module_)
        throw PrintError("the rendering plug-in " + name_ +
                         " cannot be loaded: " + ModuleLoadFailure(GetLastError()));
    auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(
        reinterpret_cast<void (*)()>(GetProcAddress(module_.get(), "DllGetClassObject")));
    if (!getClassObject) throw PrintError("the rendering plug-in " + name_ + " has no DllGetClassObject");

    ComPtr<IClassFactory> factory;
    HRESULT hr = getClassObject(CLSID_OEMRENDER, IID_IClassFactory, factory.PutVoid());
    if (FAILED(hr) || !factory)
        throw PrintError("the rendering plug-in " + name_ + " serves no rendering class (" + HresultText(hr) + ")");
    ComPtr<IUnknown> unknown;
    hr = factory->CreateInstance(nullptr, IID_IUnknown, unknown.PutVoid());
    if (FAILED(hr) || !unknown)
        throw PrintError("the rendering plug-in " + name_ + " made no object (" + HresultText(hr) + ")");
    hr = unknown->QueryInterface(IID_IPrintOemUni3, object_.PutVoid());
    if (FAILED(hr) || !object_)
        throw PrintError("the rendering plug-in " + name_ + " offers no IPrintOemUni3 (" + HresultText(hr) + ")");
}

RenderPlugIn::~RenderPlugIn() { object_.Reset(); }

}  // namespace qvp::printcore
