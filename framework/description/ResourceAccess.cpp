/*
 * Loads resource modules by folder and name and keeps them in a cache shared by the process, and
 * turns description entries into the module names and numbers that such loads need. One lock
 * guards the cache, and a change of platform root empties it. The description helpers share no
 * state: they look up an option of the RESDLL feature and read its name attribute. Their result
 * may be a comma-separated list, which can be split into names before each is loaded.
 */
#include "framework/description/ResourceAccess.h"

#include "framework/description/DXDAccess.h"
#include "framework/settings/CriticalSection2.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/RootChange.h"
#include "win/module.h"

namespace Qvpf {

namespace {

// The resource lock, made on first use and never destroyed: resource modules stay loaded while the
// platform root stays, and a handler may still be asked during the process's shutdown.
CCriticalSection2& ResourceLock()
{
    static auto* lock = new CCriticalSection2;
    return *lock;
}

// Resource modules are files under the platform root: a new root has other files, so the cache lets go
// of the old root's modules and forgets the names that failed there.
const qvp::RootChangeHandler g_forgetModules([] { CResourceAccess::ForgetModules(); });

}  // namespace

CResourceAccess* CResourceAccess::GetInstance()
{
    CCriticalSection2::CLock lock(ResourceLock());
    static auto* instance = new CResourceAccess;
    return instance;
}

CResourceAccess::~CResourceAccess()
{
    CCriticalSection2::CLock lock(ResourceLock());
    modules_.clear();
}

void CResourceAccess::ForgetModules()
{
    // GetInstance takes the resource lock and releases it on return, so it is called before this
    // function takes the lock itself.
    CResourceAccess* access = GetInstance();
    CCriticalSection2::CLock lock(ResourceLock());
    access->modules_.clear();
}

HMODULE CResourceAccess::LoadModule(const std::u16string& folder, const std::u16string& name)
{
    CResourceAccess* access = GetInstance();
    CCriticalSection2::CLock lock(ResourceLock());
    return access->Load(folder, name);
}

// The caller must hold the resource lock. The cache keeps ownership of the returned handle, so
// callers must not free it or use it after ForgetModules.
HMODULE CResourceAccess::Load(const std::u16string& folder, const std::u16string& name)
{
    // Without a folder the name would be looked for at a drive's root: refuse, but keep no record.
    if (folder.empty()) return nullptr;
    std::u16string path = folder;
    // Ending every key in a backslash lets a folder spelled with or without one share the same
    // cache entries.
    if (path.back() != u'\\') path += u'\\';
    auto& modules = modules_[path];
    auto found = modules.find(name);
    // A null handle stored by an earlier failure is returned here too, so a failed name is not
    // tried again until the cache is cleared.
    if (found != modules.end()) return found->second.get();
    qvp::ScopedModule module;
    if (IsPlainFileName(name)) {
        // The module is mapped for its resources only: its entry point is not run and its imports
        // are not loaded.
        module.reset(LoadLibraryExW((path + name).c_str(), nullptr,
                                    DONT_RESOLVE_DLL_REFERENCES | LOAD_WITH_ALTERED_SEARCH_PATH));
    }
    return modules.emplace(name, std::move(module)).first->second.get();
}

// Works in place and removes only spaces, not tabs; text made up of spaces becomes empty.
void TrimBlanks(std::u16string* text)
{
    if (!text) return;
    size_t first = text->find_first_not_of(u' ');
    if (first == std::u16string::npos) {
        text->clear();
        return;
    }
    size_t last = text->find_last_not_of(u' ');
    *text = text->substr(first, last - first + 1);
}

// Empty pieces are kept, so positions match the commas: "a.dll, ,b.dll" gives "a.dll", "" and
// "b.dll", and an empty list gives one empty piece.
std::vector<std::u16string> SplitDllList(const std::u16string& list)
{
    std::vector<std::u16string> pieces;
    size_t start = 0;
    while (true) {
        size_t comma = list.find(u',', start);
        std::u16string piece = list.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start);
        TrimBlanks(&piece);
        pieces.push_back(piece);
        if (comma == std::u16string::npos) break;
        start = comma + 1;
    }
    return pieces;
}

// Follows two steps: the root attribute named by keyword holds an option's name, and that option
// under RESDLL holds the module name. A failure at any step leaves out untouched.
bool GetDefaultDllFromDescription(CDXDAccess* access, const char* keyword, std::u16string* out)
{
    if (!access || !keyword || !out) return false;
    std::string option;
    if (!access->GetAttribute(nullptr, keyword, 0, &option)) return false;
    DxdNode feature, optionNode;
    if (!access->FindNode(nullptr, "*Feature:", "RESDLL", &feature)) return false;
    if (!access->FindNode(&feature, "*Option:", option.c_str(), &optionNode)) return false;
    std::string names;
    if (!access->GetAttribute(&optionNode, "*Name:", 0, &names)) return false;
    *out = Utf8ToWide(names);
    return true;
}

bool GetDefaultDllName(CDXDAccess* access, const char* kind, std::u16string* out)
{
    if (!access || !kind || !out) return false;
    struct Kind {
        const char* name;
        const char* keyword;
    };
    static constexpr Kind kKinds[] = {
        {"String", "*DefaultStringDLL:"},
        {"Layout", "*DefaultLayoutDLL:"},
    };
    for (const Kind& k : kKinds) {
        // The match is exact and case-sensitive; any other kind returns false.
        if (std::string(kind) == k.name) return GetDefaultDllFromDescription(access, k.keyword, out);
    }
    return false;
}

bool GetDefaultDllName(CDeviceDescription_PlugIn* description, const char* kind, std::u16string* out)
{
    if (!description) return false;
    CDXDAccess access(description);
    return GetDefaultDllName(&access, kind, out);
}

// For "RESDLL.Res1.205", start moves from 0 to 7, the next dot is at 11, the option is "Res1" and
// the number text is "205". The marker may also stand later in the text.
bool ResolveResDllReference(CDeviceDescription_PlugIn* description, const char* text, std::u16string* dlls,
                            DWORD* id)
{
    if (!description || !text) return false;
    std::string value(text);
    size_t start = value.find("RESDLL.");
    if (start == std::string::npos) return false;
    start += 7;
    size_t dot = value.find('.', start);
    if (dot == std::string::npos) return false;
    std::string option = value.substr(start, dot - start);
    std::string idText = value.substr(dot + 1);
    CDXDAccess access(description);
    DxdNode feature, optionNode;
    if (!access.FindNode(nullptr, "*Feature:", "RESDLL", &feature)) return false;
    if (!access.FindNode(&feature, "*Option:", option.c_str(), &optionNode)) return false;
    std::string names;
    // From here on true means only that the option exists: a missing name or an unparsable number
    // leaves its output unchanged, so callers should initialise both. Either pointer may be null
    // when that part is not wanted.
    if (dlls && access.GetAttribute(&optionNode, "*Name:", 0, &names)) *dlls = Utf8ToWide(names);
    uint32_t number = 0;
    if (id && ParseUnsigned(idText.c_str(), &number)) *id = number;
    return true;
}

}  // namespace Qvpf
