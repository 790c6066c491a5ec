/*
 * Works out the plug-in's own folder, builds library paths, shares loaded resource modules by path
 * and maps whole files for reading. The folder is looked up on first request and kept until
 * SetRenderModuleHandle clears it. LoadResourceDll joins that folder with the model's file name
 * and enters the result in a table, from which ReleaseResourceDll later finds it by handle.
 * LoadResourceDll calls GetModuleDirectory while it already holds the lock, so that lock must stay
 * re-entrant.
 */
#include "render/support/ModuleFiles.h"

#include <algorithm>
#include <map>

#include "framework/util/DriverInfo.h"
#include "framework/util/TextConversion.h"
#include "render/description/DescriptionData.h"
#include "render/output/JobSettingAccessors.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "render/support/IndexedLocks.h"
#include "render/support/RenderText.h"
#include "windows.h"

namespace Qvrend {
namespace {

constexpr int kModuleLock = 1;
constexpr size_t kMaxPath = 260;

struct ModuleState {
    HMODULE module = nullptr;
    // While false, GetModuleDirectory asks OwnModule; a null handle given to GetModuleFileNameW
    // would answer with the path of the program's executable instead.
    bool moduleSet = false;
    std::u16string directory;
    // Set only once a folder was found, so a failed lookup is tried again at the next call.
    bool directoryKnown = false;
};

// A loaded resource-string module and its uses, by the lower-case path it was loaded from.
struct ResourceModule {
    HMODULE module = nullptr;
    int uses = 0;
};

ModuleState& State()
{
    static ModuleState state;
    return state;
}

std::map<std::u16string, ResourceModule>& ResourceModules()
{
    static std::map<std::u16string, ResourceModule> modules;
    return modules;
}

HMODULE OwnModule()
{
    HMODULE module = nullptr;
    // An address inside this library identifies it; with the reference count unchanged, no
    // FreeLibrary is owed for the handle.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&OwnModule), &module);
    return module;
}

// Folds only A to Z; paths that differ in the case of other letters get separate table entries.
std::u16string LowerAscii(std::u16string text)
{
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return text;
}

}  // namespace

void SetRenderModuleHandle(HMODULE module)
{
    IndexedLockHolder lock(kModuleLock);
    State().module = module;
    State().moduleSet = module != nullptr;
    State().directoryKnown = false;
    State().directory.clear();
}

std::u16string GetModuleDirectory()
{
    IndexedLockHolder lock(kModuleLock);
    ModuleState& state = State();
    if (!state.directoryKnown) {
        HMODULE module = state.moduleSet ? state.module : OwnModule();
        WCHAR path[kMaxPath + 1] = {};
        DWORD length = GetModuleFileNameW(module, path, kMaxPath + 1);
        // A path that does not fit is cut and answers the full buffer size, 261, so a length above
        // 260 means a partial path.
        if (length == 0 || length > kMaxPath) return {};
        std::u16string full(path, length);
        // A module the platform loaded by its host path answers with that path: its folder ends at a slash.
        size_t slash = full.find_last_of(u"\\/");
        if (slash == std::u16string::npos) return {};
        state.directory = full.substr(0, slash + 1);
        state.directoryKnown = true;
    }
    return state.directory;
}

int GetModuleDirectory(WCHAR* buffer, DWORD length)
{
    std::u16string directory = GetModuleDirectory();
    // The terminator needs room too: a folder of 10 characters fits a length of 11, not 10.
    if (!buffer || directory.empty() || directory.size() + 1 > length) return 0;
    std::copy_n(directory.c_str(), directory.size() + 1, buffer);
    return 1;
}

std::u16string GetDriverDirectory(HANDLE printer) { return Qvpf::GetDriverFolder(printer); }

std::u16string BuildDriverDllPath(RenderPdev* pdev, HANDLE printer, DescriptionDll which)
{
    std::u16string name;
    if (!pdev || !pdev->oemPdev ||
        GetDescriptionDllName(pdev->oemPdev->GetDataManager(), static_cast<int>(which), &name) != 0)
        return {};
    // A name from the description stays inside the driver folder.
    if (!Qvpf::IsPlainFileName(name)) return {};
    std::u16string folder = GetDriverDirectory(printer);
    if (folder.empty()) return {};
    return folder + name;
}

HMODULE LoadResourceDll(COemPDEVUni* pdev)
{
    std::u16string name;
    if (!GetResourceStringDllName(pdev, &name) || !Qvpf::IsPlainFileName(name)) return nullptr;
    IndexedLockHolder lock(kModuleLock);
    std::u16string folder = GetModuleDirectory();
    if (folder.empty() || folder.size() + name.size() > kMaxPath) return nullptr;
    std::u16string path = folder + name;
    // Indexing adds an empty entry for a new path, which is why a failed load has to erase it
    // again.
    ResourceModule& entry = ResourceModules()[LowerAscii(path)];
    if (!entry.module) {
        // Loaded as data: its resources are read, no code of it runs.
        entry.module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (!entry.module) {
            ResourceModules().erase(LowerAscii(path));
            return nullptr;
        }
    }
    // A first load goes from 0 to 1; a second of the same path makes it 2 without another
    // LoadLibraryExW, so one FreeLibrary at the end is enough.
    ++entry.uses;
    return entry.module;
}

void ReleaseResourceDll(HMODULE module)
{
    if (!module) return;
    IndexedLockHolder lock(kModuleLock);
    auto& modules = ResourceModules();
    for (auto it = modules.begin(); it != modules.end(); ++it) {
        if (it->second.module != module) continue;
        if (--it->second.uses <= 0) {
            FreeLibrary(it->second.module);
            // The erase invalidates the iterator; the return below leaves the loop before it would
            // be advanced.
            modules.erase(it);
        }
        return;
    }
}

HMODULE GetResourceDll(const RenderPdev* pdev) { return pdev ? pdev->resourceDll : nullptr; }

int GetResourceDllUseCount(HMODULE module)
{
    IndexedLockHolder lock(kModuleLock);
    for (const auto& [path, entry] : ResourceModules())
        if (entry.module == module) return entry.uses;
    return 0;
}

bool GetResourceLanguageNumber(HMODULE module, DWORD* number)
{
    if (!module || !number) return false;
    // Room for four characters and the terminator; LoadStringW cuts a longer string.
    WCHAR text[5] = {};
    if (LoadStringW(module, 8308, text, 5) <= 0) return false;
    uint32_t value = 0;
    if (!Qvpf::ParseUnsigned(Qvpf::WideToUtf8(text).c_str(), &value)) return false;
    *number = value;
    return true;
}

bool MapFileReadOnly(const WCHAR* path, const void** view, DWORD* size)
{
    if (!path || !view) return false;
    HANDLE file =
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    DWORD bytes = GetFileSize(file, &high);
    // A file of 4 GiB or more, or an empty one, has no whole view here.
    if (bytes == INVALID_FILE_SIZE || high != 0 || bytes == 0) {
        CloseHandle(file);
        return false;
    }
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    // The mapping keeps the file open by itself, and the view later keeps the mapping, so both
    // handles can be closed early.
    CloseHandle(file);
    if (!mapping) return false;
    const void* mapped = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    CloseHandle(mapping);
    if (!mapped) return false;
    *view = mapped;
    if (size) *size = bytes;
    return true;
}

}  // namespace Qvrend
