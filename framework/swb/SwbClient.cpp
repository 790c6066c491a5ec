#include "framework/swb/SwbClient.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

#include "framework/util/ProgramFolderPath.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/Scoped.h"
#include "win/error.h"
#include "win/file.h"
#include "win/module.h"
#include "win/msgbox.h"
#include "win/registry.h"

namespace Qvpf {

namespace {

// The path value is read into a buffer of this many bytes; a longer path is refused, never cut.
constexpr DWORD kPathBuffer = 256;
// The largest value the drivers' sub-key may hold that is still looked at; a larger one is skipped.
constexpr DWORD kMaxRegisteredData = 64 * 1024;

// The warning the two interactive calls show: an unexpected error occurred, and the changes to the
// hidden-print settings are discarded.
constexpr char16_t kWarningCaption[] = u"\u8B66\u544A";
constexpr char16_t kWarningText[] =
    u"\u4E88\u671F\u3057\u306A\u3044\u30A8\u30E9\u30FC\u304C\u767A\u751F\u3057\u307E\u3057\u305F\u3002\n"
    u"[\u96A0\u3057\u5370\u5237\u306E\u8A2D\u5B9A]\u306E\u5909\u66F4\u306F\u7834\u68C4\u3055\u308C\u307E\u3059"
    u"\u3002";

// The live handles and the load of the library each holds.
struct Loads {
    std::mutex lock;
    std::multimap<SwbHandle, qvp::ScopedModule> modules;
};

Loads& LiveLoads()
{
    static Loads* loads = new Loads;  // never destroyed: a library may still be released at exit
    return *loads;
}

// The module the handle was made by, or null.
HMODULE ModuleOf(SwbHandle handle)
{
    if (!handle) return nullptr;
    Loads& loads = LiveLoads();
    std::lock_guard<std::mutex> hold(loads.lock);
    auto it = loads.modules.find(handle);
    return it == loads.modules.end() ? nullptr : it->second.get();
}

template <typename T>
T Entry(HMODULE module, const char* name)
{
    // Through a plain pointer: the entry is called with its own type, never as FARPROC.
    return module ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

template <typename T>
T Entry(SwbHandle handle, const char* name)
{
    return Entry<T>(ModuleOf(handle), name);
}

int Warn(HWND owner)
{
    if (owner) MessageBoxW(owner, kWarningText, kWarningCaption, MB_OK | MB_ICONWARNING);
    return -1;
}

}  // namespace

bool SwbIsAcceptedLibraryPath(const std::string& path) { return IsProgramFolderPath(path); }

std::string SwbReadLibraryPath()
{
    qvp::ScopedKey key;
    const std::string keyName = WideToAnsi(kSwbProductKey);
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, KEY_READ, qvp::Out(key)) != ERROR_SUCCESS) return {};
    char buffer[kPathBuffer] = {};
    DWORD type = 0, size = sizeof buffer;
    const std::string valueName = WideToAnsi(kSwbInstallPathValue);
    if (RegQueryValueExA(key.get(), valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    // The text must end inside the buffer: a value that fills it without its zero was cut.
    const void* zero = std::memchr(buffer, '\0', size);
    if (!zero) return {};
    std::string path(buffer, static_cast<const char*>(zero) - buffer);
    return SwbIsAcceptedLibraryPath(path) ? path : std::string();
}

bool SwbFileExists(const std::string& path)
{
    if (path.empty()) return false;
    qvp::ScopedHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.get() != INVALID_HANDLE_VALUE && file.get() != nullptr;
}

bool SwbDataHasQuotedName(const std::string& name, const std::string& data)
{
    const std::string_view text(data.c_str());  // up to the first zero byte
    const size_t at = text.find(name);
    if (name.empty() || at == std::string_view::npos || at == 0) return false;
    return text[at - 1] == '"' && at + name.size() < text.size() && text[at + name.size()] == '"';
}

bool SwbIsInstalled() { return SwbFileExists(SwbReadLibraryPath()); }

bool SwbIsPrinterRegistered(const char* driverName)
{
    if (!driverName) return false;
    qvp::ScopedKey product, printers;
    const std::string keyName = WideToAnsi(kSwbProductKey);
    const std::string subKey = WideToAnsi(kSwbPrintersKey);
    // One statement each: the holder takes the key only when its statement ends.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, KEY_READ, qvp::Out(product)) != ERROR_SUCCESS)
        return false;
    if (RegOpenKeyExA(product.get(), subKey.c_str(), 0, KEY_READ, qvp::Out(printers)) != ERROR_SUCCESS) return false;
    DWORD count = 0, longestName = 0, longestData = 0;
    if (RegQueryInfoKeyA(printers.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName,
                         &longestData, nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    std::vector<char> name(longestName + 1);
    std::vector<BYTE> data(std::min(longestData, kMaxRegisteredData) + 1);
    const std::string wanted(driverName);
    for (DWORD i = 0; i < count; ++i) {
        DWORD nameSize = static_cast<DWORD>(name.size());
        DWORD dataSize = static_cast<DWORD>(data.size() - 1);
        DWORD type = 0;
        const LSTATUS status =
            RegEnumValueA(printers.get(), i, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize);
        if (status == ERROR_MORE_DATA) continue;  // a value too large to be a registration
        if (status != ERROR_SUCCESS) return false;
        const std::string valueName(name.data(), nameSize);
        const std::string valueData(reinterpret_cast<const char*>(data.data()), dataSize);
        if (valueName.find("TYPE_") == std::string::npos || valueName.size() < 6 || valueName[5] < '0' ||
            valueName[5] > '9')
            continue;
        if (SwbDataHasQuotedName(wanted, valueData)) return true;
    }
    return false;
}

// The library is loaded and its entry points found with the platform's own LoadLibraryExA, FreeLibrary and
// GetProcAddress, which are always there: no copy of them is looked up in KERNEL32 and kept first.
SwbHandle SwbCreateHandle(const char* printer, const char* driver, const char* language, int languageId)
{
    const std::string path = SwbReadLibraryPath();
    if (path.empty()) return nullptr;
    qvp::ScopedModule module(LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    auto create = Entry<QvswbCreateHandle>(module.get(), "QVSWB_CreateHandle");
    if (!create) return nullptr;
    SwbHandle handle = create(printer ? printer : "", driver ? driver : "", language ? language : "", languageId);
    if (!handle) return nullptr;
    Loads& loads = LiveLoads();
    std::lock_guard<std::mutex> hold(loads.lock);
    loads.modules.emplace(handle, std::move(module));
    return handle;
}

int SwbReleaseHandle(SwbHandle handle)
{
    if (!handle) return 0;
    qvp::ScopedModule module;
    {
        Loads& loads = LiveLoads();
        std::lock_guard<std::mutex> hold(loads.lock);
        auto it = loads.modules.find(handle);
        if (it == loads.modules.end()) return 0;
        module = std::move(it->second);
        loads.modules.erase(it);
    }
    auto release = Entry<QvswbReleaseHandle>(module.get(), "QVSWB_ReleaseHandle");
    return release ? release(handle) : 0;  // the load is freed when module goes
}

int SwbGetNumOfIDs(SwbHandle handle)
{
    auto entry = Entry<QvswbGetNumOfIDs>(handle, "QVSWB_GetNumOfIDs");
    return entry ? entry(handle) : -1;
}

int SwbGetIDList(SwbHandle handle, SwbIdRecord* records)
{
    auto entry = Entry<QvswbGetIDList>(handle, "QVSWB_GetIDList");
    return entry ? entry(handle, static_cast<void*>(records)) : 0;
}

int SwbSetDriverSettings(SwbHandle handle, SwbIdRecord* records)
{
    auto entry = Entry<QvswbSetDriverSettings>(handle, "QVSWB_SetDriverSettings");
    return entry ? entry(handle, static_cast<void*>(records)) : 0;
}

int SwbSetSwbSettings(SwbHandle handle, const BYTE* block, DWORD size, const BYTE* second, int secondSize)
{
    auto entry = Entry<QvswbSetSWBSettings>(handle, "QVSWB_SetSWBSettings");
    return entry ? entry(handle, block, size, second, secondSize) : 0;
}

int SwbGetSizeOfSettings(SwbHandle handle)
{
    auto entry = Entry<QvswbGetSizeOfSettings>(handle, "QVSWB_GetSizeOfSettings");
    return entry ? entry(handle) : -1;
}

int SwbGetNumOfOutputs(SwbHandle handle)
{
    auto entry = Entry<QvswbGetNumOfOutputs>(handle, "QVSWB_GetNumOfOutputs");
    return entry ? entry(handle) : -1;
}

int SwbAddTM(SwbHandle handle, const char* jobFile, const char* outputFile, const char* jobId, int outputNumber)
{
    auto entry = Entry<QvswbAddTM>(handle, "QVSWB_AddTM");
    return entry ? entry(handle, jobFile, outputFile, jobId, outputNumber) : 0;
}

int SwbSetJobInfo(SwbHandle handle, const BYTE* record)
{
    auto entry = Entry<QvswbSetJobInfo>(handle, "QVSWB_SetJobInfo");
    return entry ? entry(handle, record) : 0;
}

int SwbDisplayUI(SwbHandle handle, HWND owner, BYTE* buffer, DWORD size, int* markingOn)
{
    auto entry = Entry<QvswbDisplayUI>(handle, "QVSWB_DisplayUI");
    const int result = entry ? entry(handle, owner, buffer, size, markingOn) : -1;
    return result == -1 ? Warn(owner) : result;
}

int SwbCheckConflict(SwbHandle handle, SwbIdRecord* records, const BYTE* block, DWORD size, HWND owner)
{
    auto entry = Entry<QvswbCheckConflict>(handle, "QVSWB_CheckConflict");
    const int result = entry ? entry(handle, static_cast<void*>(records), block, size, owner) : -1;
    return result == -1 ? Warn(owner) : result;
}

}  // namespace Qvpf
