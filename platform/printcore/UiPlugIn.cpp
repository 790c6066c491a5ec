// The user-interface plug-in as the core loads it.
#include <vector>

#include "RenderPlugIn.h"
#include "qvplatform/Modules.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/Scoped.h"
#include "win/error.h"
#include "win/module.h"
#include "win/spooler.h"

namespace qvp {

// Windows: the core reads the plug-in's name from the driver, opens the module, asks DllGetClassObject for the
// factory of CLSID_OEMUI and creates the object as IPrintOemUI. Same; a plug-in that answers success with a null
// pointer is refused rather than called through.
std::unique_ptr<UiPlugIn> UiPlugIn::Load(std::u16string_view module, std::string* error)
{
    const std::string name = ToUtf8(module);
    auto fail = [&](const std::string& why) -> std::unique_ptr<UiPlugIn> {
        if (error) *error = "the user-interface plug-in " + name + " " + why;
        return nullptr;
    };
    std::unique_ptr<UiPlugIn> plugIn(new UiPlugIn);
    const std::u16string path(module);
    plugIn->module_ = LoadLibraryW(path.c_str());
    if (!plugIn->module_) return fail("cannot be loaded: " + ModuleLoadFailure(GetLastError()));
    auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(
        reinterpret_cast<void (*)()>(GetProcAddress(plugIn->module_, "DllGetClassObject")));
    if (!getClassObject) return fail("has no DllGetClassObject");
    // Differs: the module stays loaded for the rest of the process once it served an object (it is pinned). A
    // plug-in keeps process-wide state (its description holder, its DEVMODE lock) that every later object of any
    // printer shares, and loading it again for each question would cost more than the question.
    HMODULE pinned = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(getClassObject), &pinned);
    ComPtr<IClassFactory> factory;
    HRESULT hr = getClassObject(CLSID_OEMUI, IID_IClassFactory, factory.PutVoid());
    if (FAILED(hr) || !factory) return fail("serves no user-interface class (" + printcore::HresultText(hr) + ")");
    void* object = nullptr;
    hr = factory->CreateInstance(nullptr, IID_IPrintOemUI, &object);
    if (FAILED(hr) || !object) return fail("made no object (" + printcore::HresultText(hr) + ")");
    plugIn->object_ = static_cast<IPrintOemUI*>(object);
    if (error) error->clear();
    return plugIn;
}

std::unique_ptr<UiPlugIn> UiPlugIn::ForPrinter(HANDLE printer, std::string* error)
{
    if (error) error->clear();
    DWORD needed = 0;
    GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
    if (!needed) {
        if (error) *error = "the printer's driver cannot be read";
        return nullptr;
    }
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed)) {
        if (error) *error = "the printer's driver cannot be read";
        return nullptr;
    }
    const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
    if (!info->pConfigFile || !*info->pConfigFile) return nullptr;
    return Load(info->pConfigFile, error);
}

HRESULT SendPrinterEvent(std::u16string_view printerName, INT event, DWORD flags, std::string* error)
{
    if (error) error->clear();
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return E_FAIL;
    };
    const std::u16string name(printerName);
    ScopedPrinter printer;
    if (!OpenPrinterW(name.c_str(), Out(printer), nullptr))
        return fail("the printer cannot be opened (error " + std::to_string(GetLastError()) + ")");
    std::string why;
    std::unique_ptr<UiPlugIn> plugIn = UiPlugIn::ForPrinter(printer.get(), &why);
    if (!plugIn) return why.empty() ? S_OK : fail(why);
    std::shared_ptr<PrintCore> core = PrintCore::OpenForPrinter(printer.get(), nullptr, &why);
    if (!core) return fail(why);
    const HRESULT hr = core->PrinterEventWith(plugIn->Object(), name, event, flags);
    if (FAILED(hr) && error) *error = "the plug-in answered " + printcore::HresultText(hr);
    return hr;
}

UiPlugIn::~UiPlugIn()
{
    if (object_) object_->Release();
    if (module_) FreeLibrary(module_);
}

}  // namespace qvp
