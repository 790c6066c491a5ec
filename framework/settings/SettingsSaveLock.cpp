#include "framework/settings/SettingsSaveLock.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

#include "win/file.h"
#include "win/spooler.h"

namespace Qvpf {

namespace {

std::recursive_mutex& ProcessLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// The lock files this thread holds (with the depth of each), so that a nested lock of the same printer does
// not wait for itself: two handles of one file conflict even within a process.
thread_local std::map<std::u16string, int> t_held;

std::u16string PrinterName(HANDLE printer)
{
    DWORD needed = 0;
    if (!printer) return {};
    GetPrinterW(printer, 4, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_4W)) return {};
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(printer, 4, buffer.data(), needed, &needed)) return {};
    const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    return info->pPrinterName ? std::u16string(info->pPrinterName) : std::u16string();
}

}  // namespace

std::u16string CSettingsSaveLock::LockPath(const std::u16string& printerName)
{
    // A printer name may hold characters a file name cannot ('\', ':'); its FNV-1a hash names the file.
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (char16_t c : printerName) {
        for (int shift : {0, 8}) {
            hash ^= static_cast<uint8_t>(c >> shift);
            hash *= 0x100000001b3ULL;
        }
    }
    WCHAR folder[261] = {};
    const DWORD length = GetTempPathW(261, folder);
    if (length == 0 || length >= 261) return {};
    char name[40];
    std::snprintf(name, sizeof name, "QvSettings_%016llx.lock", static_cast<unsigned long long>(hash));
    std::u16string path(folder, length);
    for (const char* c = name; *c; ++c) path += static_cast<char16_t>(*c);
    return path;
}

namespace {

HANDLE OpenLockFile(const std::u16string& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

}  // namespace

CSettingsSaveLock::CSettingsSaveLock(HANDLE printer) : inProcess_(ProcessLock())
{
    const std::u16string name = PrinterName(printer);
    if (name.empty()) return;
    path_ = LockPath(name);
    if (path_.empty()) return;
    auto nested = t_held.find(path_);
    if (nested != t_held.end()) {
        ++nested->second;
        held_ = true;
        return;
    }
    const std::u16string& path = path_;
    file_.reset(OpenLockFile(path));
    if (!file_) {
        // The temporary folder of a fresh user may not exist yet.
        const size_t slash = path.find_last_of(u'\\');
        if (slash == std::u16string::npos || !CreateDirectoryW(path.substr(0, slash).c_str(), nullptr)) return;
        file_.reset(OpenLockFile(path));
        if (!file_) return;
    }
    OVERLAPPED at{};
    held_ = LockFileEx(file_.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) != FALSE;
    if (held_) t_held[path_] = 1;
}

CSettingsSaveLock::~CSettingsSaveLock()
{
    if (!held_) return;
    auto entry = t_held.find(path_);
    if (entry != t_held.end() && --entry->second > 0) return;  // a nested lock: the outer one lets go
    if (entry != t_held.end()) t_held.erase(entry);
    if (!file_) return;
    OVERLAPPED at{};
    UnlockFileEx(file_.get(), 0, 1, 0, &at);
}

}  // namespace Qvpf
