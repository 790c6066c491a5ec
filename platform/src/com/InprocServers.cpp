#include "com/InprocServers.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qvplatform/Scoped.h"
#include "win/file.h"
#include "win/module.h"
#include "win/registry.h"
#include "win/rpc.h"
#include "win/sync.h"

namespace qvp::com {

namespace {

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, LPVOID*);
using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();

// A server module activation keeps loaded, with the one reference it holds, and the thread that loaded it (0 once
// that thread has left COM).
struct Server {
    HMODULE module = nullptr;
    DWORD thread = 0;
};

struct Servers {
    std::mutex lock;  // the list only; never held while a module's code runs
    std::vector<Server> loaded;
    // One unloading at a time: a module asked whether it may go is not freed by another thread meanwhile.
    std::recursive_mutex unloading;
};

Servers& TheServers()
{
    static auto* s = new Servers;  // used by other libraries' exits, so never destroyed
    return *s;
}

// The registry's place of a class: "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}".
std::u16string ClassKey(REFCLSID clsid)
{
    RPC_WSTR text = nullptr;
    if (UuidToStringW(&clsid, &text) != RPC_S_OK || !text) return {};
    std::u16string key = u"{" + std::u16string(text) + u"}";
    RpcStringFreeW(&text);
    return key;
}

// The module a class's InprocServer32 key names in one hive: std::nullopt when the hive has no such key or no
// default value there, so the next hive is asked; an empty name when the value names no usable module (not a
// text, empty, holding a NUL, or MAX_PATH characters or more once expanded).
std::optional<std::u16string> ServerIn(HKEY root, const std::u16string& path)
{
    qvp::ScopedKey key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, qvp::Out(key)) != ERROR_SUCCESS) return std::nullopt;
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key.get(), nullptr, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    // Only a name that fits a path is read at all.
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || size > MAX_PATH * sizeof(WCHAR)) return std::u16string();
    std::u16string name(size / sizeof(WCHAR), u'\0');
    if (RegQueryValueExW(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(name.data()), &size) !=
            ERROR_SUCCESS ||
        size > name.size() * sizeof(WCHAR))
        return std::u16string();
    name.resize(size / sizeof(WCHAR));
    if (!name.empty() && name.back() == u'\0') name.pop_back();
    if (name.empty() || name.find(u'\0') != std::u16string::npos) return std::u16string();
    if (type == REG_EXPAND_SZ) {
        WCHAR expanded[MAX_PATH];
        const DWORD n = ExpandEnvironmentStringsW(name.c_str(), expanded, MAX_PATH);
        if (n == 0 || n > MAX_PATH) return std::u16string();
        name = expanded;
    }
    if (name.size() >= MAX_PATH) return std::u16string();
    return name;
}

// The module registered for a class: the user's classes first, then the machine's, as Windows' merged view of
// the classes answers; empty when none is usable.
std::u16string RegisteredServer(REFCLSID clsid)
{
    const std::u16string key = ClassKey(clsid);
    if (key.empty()) return {};
    const std::u16string below = u"\\CLSID\\" + key + u"\\InprocServer32";
    if (auto user = ServerIn(HKEY_CURRENT_USER, u"Software\\Classes" + below)) return *user;
    return ServerIn(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes" + below).value_or(std::u16string());
}

// The table keeps one reference of a module for the activations that got something from it; the reference of
// this activation goes back when the table holds one already.
void Keep(qvp::ScopedModule module)
{
    Servers& s = TheServers();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        const bool known = std::any_of(s.loaded.begin(), s.loaded.end(),
                                       [&](const Server& server) { return server.module == module.get(); });
        if (!known) s.loaded.push_back({module.release(), GetCurrentThreadId()});
    }
    // A reference left is freed here, outside the lock: the table's own keeps the module loaded.
}

// Frees the table's reference of each module `pick` chooses that may go: its DllCanUnloadNow answers S_OK, or it has
// none and `withoutAnswer` lets it go. One that may not stays, its thread forgotten.
template <typename Pick>
void Unload(Pick&& pick, bool withoutAnswer)
{
    Servers& s = TheServers();
    std::lock_guard<std::recursive_mutex> one(s.unloading);
    std::vector<HMODULE> asked;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        for (const Server& server : s.loaded)
            if (pick(server)) asked.push_back(server.module);
    }
    for (HMODULE module : asked) {
        // Only unloaders remove modules from the table, and this thread is the one unloading: the table's reference
        // keeps the module loaded while it is asked.
        auto canUnload =
            reinterpret_cast<CanUnloadNowFn>(reinterpret_cast<void (*)()>(GetProcAddress(module, "DllCanUnloadNow")));
        const bool mayGo = canUnload ? canUnload() == S_OK : withoutAnswer;
        {
            std::lock_guard<std::mutex> guard(s.lock);
            auto it = std::find_if(s.loaded.begin(), s.loaded.end(),
                                   [&](const Server& server) { return server.module == module; });
            if (it == s.loaded.end()) continue;
            if (!mayGo) {
                // Still in use: it waits for CoFreeUnusedLibraries.
                it->thread = 0;
                continue;
            }
            s.loaded.erase(it);
        }
        FreeLibrary(module);
    }
}

}  // namespace

HRESULT InprocClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    *ppv = nullptr;
    const std::u16string name = RegisteredServer(clsid);
    if (name.empty()) return REGDB_E_CLASSNOTREG;
    // A name with a folder is mapped as every path is (the root's drives and the folders the host imported); a bare
    // name is looked for in the system folder only, never among the host's own files.
    const bool bare = name.find_first_of(u"\\/:") == std::u16string::npos;
    qvp::ScopedModule module(LoadLibraryExW(name.c_str(), nullptr, bare ? LOAD_LIBRARY_SEARCH_SYSTEM32 : 0));
    if (!module) {
        const DWORD error = GetLastError();
        const bool missing = error == 0 || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return HRESULT_FROM_WIN32(missing ? DWORD(ERROR_MOD_NOT_FOUND) : error);
    }
    auto getClassObject = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(module.get(), "DllGetClassObject")));
    if (!getClassObject) return CO_E_ERRORINDLL;
    // The module is held by this activation's own reference while its code runs.
    HRESULT hr = getClassObject(clsid, riid, ppv);
    if (SUCCEEDED(hr) && !*ppv) hr = E_UNEXPECTED;
    if (FAILED(hr)) {
        *ppv = nullptr;
        return hr;
    }
    Keep(std::move(module));
    return hr;
}

void FreeUnusedServers()
{
    // Windows never unloads a module that cannot answer.
    Unload([](const Server&) { return true; }, /*withoutAnswer=*/false);
}

void ThreadLeftCom()
{
    const DWORD thread = GetCurrentThreadId();
    Unload([thread](const Server& server) { return server.thread == thread; }, /*withoutAnswer=*/true);
}

}  // namespace qvp::com
