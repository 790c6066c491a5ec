#include "ui/docevents/bindings/PrinterDll.h"

#include <mutex>

#include "framework/util/DriverInfo.h"
#include "framework/util/TextConversion.h"
#include "ui/controls/ModuleContext.h"
#include "ui/docevents/bindings/CommonLog.h"
#include "win/error.h"
#include "win/module.h"
#include "win/resource.h"

namespace Qvui {
namespace {

// The string of the source module that names the library, and its longest length in characters.
constexpr UINT kIdsPrinterDllName = 2;
constexpr int kNameChars = 256;

struct PrinterDllState {
    std::mutex lock;
    HMODULE source = nullptr;  // null: the plug-in's own module
    HMODULE library = nullptr;
    FARPROC entry = nullptr;
};

PrinterDllState& State()
{
    static PrinterDllState state;
    return state;
}

HMODULE SourceModule(const PrinterDllState& s) { return s.source ? s.source : ModuleHandle(); }

// The folder of the module's file with its closing '\'; empty when it has none.
std::u16string ModuleFolder(HMODULE module)
{
    WCHAR path[MAX_PATH] = {};
    const DWORD length = module ? GetModuleFileNameW(module, path, MAX_PATH) : 0;
    if (length == 0 || length >= MAX_PATH) return std::u16string();
    const std::u16string file(path, length);
    const size_t slash = file.find_last_of(u'\\');
    return slash == std::u16string::npos ? std::u16string() : file.substr(0, slash + 1);
}

void FreeLocked(PrinterDllState& s)
{
    if (s.library) FreeLibrary(s.library);
    s.library = nullptr;
    s.entry = nullptr;
}

bool MakeName(HMODULE source, std::u16string* path, const std::u16string& name)
{
    path->clear();
    if (!Qvpf::IsPlainFileName(name)) return false;
    const std::u16string folder = ModuleFolder(source);
    if (folder.empty()) return false;
    *path = folder + name + u".qpl";
    return true;
}

}  // namespace

void SetPrinterDllSource(HMODULE module)
{
    PrinterDllState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.source == module) return;
    FreeLocked(s);
    s.source = module;
}

bool MakePrinterDllName(std::u16string* path, const std::u16string& name)
{
    if (!path) return false;
    PrinterDllState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    return MakeName(SourceModule(s), path, name);
}

bool LoadPrinterDll()
{
    PrinterDllState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.library && s.entry) return true;
    const HMODULE source = SourceModule(s);
    WCHAR name[kNameChars] = {};
    const int length = source ? LoadStringW(source, kIdsPrinterDllName, name, kNameChars) : 0;
    if (length <= 0) return false;
    std::u16string path;
    if (!MakeName(source, &path, std::u16string(name, size_t(length)))) return false;
    // A library that lacked the entry point is loaded afresh: it may have been replaced since.
    FreeLocked(s);
    s.library = LoadLibraryW(path.c_str());
    if (!s.library) {
        const DWORD error = GetLastError();
        // The wide name is written in the ANSI code page: the log is narrow text.
        CommonLogPrint(kCommonLogError, "coremain", 609, nullptr,
                       "Cannot load the Printer DLL [name = %s, err = %d].", Qvpf::WideToAnsi(path).c_str(),
                       int(error));
        return false;
    }
    s.entry = GetProcAddress(s.library, "OupmFunction");
    return s.entry != nullptr;
}

HMODULE GetPrinterDllModule()
{
    PrinterDllState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.library;
}

void FreePrinterDll()
{
    PrinterDllState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    FreeLocked(s);
}

}  // namespace Qvui
