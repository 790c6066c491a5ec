#include "framework/settings/SettingsSaveLock.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

#include "win/error.h"
#include "win/file.h"
#include "win/spooler.h"

namespace Qvpf {

namespace {

using Clock = std::chrono::steady_clock;

std::recursive_timed_mutex& ProcessLock()
{
    static std::recursive_timed_mutex lock;
    return lock;
}

// The lock files the thread that holds ProcessLock holds (with the depth of each), so that a nested lock of
// the same printer does not wait for itself: two handles of one file conflict even within a process. Only
// that thread reads or changes the table (every access is under ProcessLock, whose owner is the only thread
// with entries), so it needs no per-thread storage; the modules carrying this code are loaded and unloaded
// at run time, and their thread-local storage confuses the sanitizers' exit-time scan.
std::map<std::u16string, int>& HeldFiles()
{
    static auto* held = new std::map<std::u16string, int>();  // never destroyed: a lock may end at exit
    return *held;
}

std::u16string PrinterName(HANDLE printer)
{
    DWORD needed = 0;
    GetPrinterW(printer, 4, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_4W)) return {};
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(printer, 4, buffer.data(), needed, &needed)) return {};
    const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    return info->pPrinterName ? std::u16string(info->pPrinterName) : std::u16string();
}

// "<system>\spool\PRINTERS": the spooler's own folder, the same for every user of the machine.
std::u16string SpoolFolder()
{
    WCHAR system[261] = {};
    const UINT length = GetSystemDirectoryW(system, 261);
    if (length == 0 || length >= 261) return {};
    return std::u16string(system, length) + u"\\spool\\PRINTERS";
}

HANDLE OpenLockFile(const std::u16string& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

// Tries the file's lock until the deadline. A waiting lock cannot be given a time limit, so the wait polls,
// first often (another save usually ends within milliseconds), then at most every 50 ms.
bool LockUntil(HANDLE file, Clock::time_point deadline)
{
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        OVERLAPPED at{};
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return true;
        if (GetLastError() != ERROR_LOCK_VIOLATION) return false;
        const auto now = Clock::now();
        if (now >= deadline) return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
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
    const std::u16string folder = SpoolFolder();
    if (folder.empty()) return {};
    char name[40];
    std::snprintf(name, sizeof name, "\\QvSettings_%016llx.lock", static_cast<unsigned long long>(hash));
    std::u16string path = folder;
    for (const char* c = name; *c; ++c) path += static_cast<char16_t>(*c);
    return path;
}

CSettingsSaveLock::CSettingsSaveLock(HANDLE printer, DWORD waitMilliseconds)
    : inProcess_(ProcessLock(), std::defer_lock)
{
    if (!printer) return;
    failed_ = true;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMilliseconds);
    if (!inProcess_.try_lock_until(deadline)) return;
    const std::u16string name = PrinterName(printer);
    if (name.empty()) return;
    path_ = LockPath(name);
    if (path_.empty()) return;
    auto nested = HeldFiles().find(path_);
    if (nested != HeldFiles().end()) {
        ++nested->second;
        held_ = true;
        failed_ = false;
        return;
    }
    file_.reset(OpenLockFile(path_));
    if (!file_) {
        // A fresh machine may not have the spooler's folder yet.
        const int made = SHCreateDirectoryExW(nullptr, path_.substr(0, path_.find_last_of(u'\\')).c_str(), nullptr);
        if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS) return;
        file_.reset(OpenLockFile(path_));
        if (!file_) return;
    }
    if (!LockUntil(file_.get(), deadline)) return;
    held_ = true;
    failed_ = false;
    HeldFiles()[path_] = 1;
}

CSettingsSaveLock::~CSettingsSaveLock()
{
    if (!held_) return;
    auto entry = HeldFiles().find(path_);
    if (entry != HeldFiles().end() && --entry->second > 0) return;  // a nested lock: the outer one lets go
    if (entry != HeldFiles().end()) HeldFiles().erase(entry);
    if (!file_) return;
    OVERLAPPED at{};
    UnlockFileEx(file_.get(), 0, 1, 0, &at);
}

}  // namespace Qvpf
