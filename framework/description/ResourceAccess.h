// The one road to the model's resource DLLs: a process-wide cache of loaded resource modules, kept per
// resource folder while the platform root stays, and the model's default string and layout DLL lists.
// A process serves printers of several models at once, so nothing here is shared across models: a
// module belongs to the folder it was loaded from, each user of the cache names its own folder, and the
// default lists are each description's own. Resource DLLs are named by the description; every name is a
// plain file name inside the resource folder and nothing else is loaded.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework/description/DeviceDescription.h"
#include "qvplatform/Scoped.h"
#include "win/types.h"

namespace Qvpf {

class CDXDAccess;

class CResourceAccess {
public:
    // The process-wide instance, made on first request. It lives until the process ends.
    static CResourceAccess* GetInstance();

    CResourceAccess() = default;
    // Frees every module this cache loaded.
    virtual ~CResourceAccess();
    CResourceAccess(const CResourceAccess&) = delete;
    CResourceAccess& operator=(const CResourceAccess&) = delete;

    // The cached module of the name in the folder, or a new load of folder + name; null when the module
    // does not load. The cache owns the module. Modules are kept per folder: the same name in two folders
    // is two modules, and a name that failed in one folder is still tried in another. A name that failed
    // once in a folder is not tried there again while the platform root stays. A name that is not a plain
    // file name (a folder part, a drive, "..") is refused, and so is every name for an empty folder.
    static HMODULE LoadModule(const std::u16string& folder, const std::u16string& name);

    // Frees every module the cache loaded and forgets the names that failed. Runs when the platform root
    // changes.
    static void ForgetModules();

private:
    HMODULE Load(const std::u16string& folder, const std::u16string& name);

    // Folder (with its final '\') -> bare name as written in the list (trimmed) -> module; null records a
    // failed or refused load.
    std::map<std::u16string, std::map<std::u16string, qvp::ScopedModule>> modules_;
};

// Removes leading and trailing blanks (U+0020 only) in place.
void TrimBlanks(std::u16string* text);

// The pieces of a comma-separated DLL list, each trimmed of blanks.
std::vector<std::u16string> SplitDllList(const std::u16string& list);

// The description's default DLL list of the kind "String" or "Layout"; false for any other kind or when
// the description names none. Each model has its own lists: they are read from the description asked
// about, never from another model's.
bool GetDefaultDllName(CDeviceDescription_PlugIn* description, const char* kind, std::u16string* out);
bool GetDefaultDllName(CDXDAccess* access, const char* kind, std::u16string* out);

// The DLL list that the root keyword ("*DefaultStringDLL:" or "*DefaultLayoutDLL:") names through an
// option of the feature "RESDLL" and its "*Name:".
bool GetDefaultDllFromDescription(CDXDAccess* access, const char* keyword, std::u16string* out);

// Resolves a reference "RESDLL." option "." id (text before "RESDLL." is ignored) to the DLL list of that
// option of the feature "RESDLL" and the numeric id. False when the text holds no reference or the
// description lacks the feature or the option; the DLL list is set only when the option has a "*Name:".
bool ResolveResDllReference(CDeviceDescription_PlugIn* description, const char* text, std::u16string* dlls,
                            DWORD* id);

}  // namespace Qvpf
