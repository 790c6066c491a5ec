// LoadLibraryA, GetProcAddress and FreeLibrary over the platform's built-in modules. A module is named
// by its Windows file name: the folder part is ignored, case does not matter and ".dll" may be left out.
#include "module/BuiltinModules.h"

#include "win/error.h"

#include <cstring>
#include <mutex>
#include <string>

namespace qvp {
namespace {

struct BuiltinModule {
    const char* fileName;  // lower case, with extension
    std::span<const BuiltinExport> (*exports)();
    int loads;
};

BuiltinModule g_modules[] = {
    {"ws2_32.dll", &Ws2_32Exports, 0},
};
std::mutex g_lock;

std::string CanonicalName(const char* name) {
    std::string s(name);
    size_t slash = s.find_last_of("\\/");
    if (slash != std::string::npos) s.erase(0, slash + 1);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Windows appends ".dll" to a name without extension; a trailing dot means "no extension".
    if (!s.empty() && s.back() == '.') s.pop_back();
    else if (s.find('.') == std::string::npos) s += ".dll";
    return s;
}

BuiltinModule* FromHandle(HMODULE h) {
    for (BuiltinModule& m : g_modules)
        if (reinterpret_cast<HMODULE>(&m) == h) return &m;
    return nullptr;
}

}  // namespace
}  // namespace qvp

HMODULE LoadLibraryA(LPCSTR lpLibFileName) { return LoadLibraryExA(lpLibFileName, nullptr, 0); }

HMODULE LoadLibraryExA(LPCSTR lpLibFileName, HANDLE, DWORD) {
    if (!lpLibFileName || !*lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string name = qvp::CanonicalName(lpLibFileName);
    std::lock_guard<std::mutex> lock(qvp::g_lock);
    for (qvp::BuiltinModule& m : qvp::g_modules) {
        if (name == m.fileName) {
            ++m.loads;
            return reinterpret_cast<HMODULE>(&m);
        }
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    std::lock_guard<std::mutex> lock(qvp::g_lock);
    qvp::BuiltinModule* m = qvp::FromHandle(hModule);
    if (!m || m->loads == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // A "name" below 0x10000 is an ordinal; the built-in modules export by name only.
    if (reinterpret_cast<uintptr_t>(lpProcName) >= 0x10000) {
        for (const qvp::BuiltinExport& e : m->exports())
            if (std::strcmp(e.name, lpProcName) == 0) return e.proc;
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

BOOL FreeLibrary(HMODULE hLibModule) {
    std::lock_guard<std::mutex> lock(qvp::g_lock);
    qvp::BuiltinModule* m = qvp::FromHandle(hLibModule);
    if (!m || m->loads == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    --m->loads;
    return TRUE;
}
