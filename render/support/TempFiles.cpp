#include "render/support/TempFiles.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/util/Log.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "render/description/DescriptionData.h"
#include "render/pdev/RenderPdev.h"
#include "render/support/IndexedLocks.h"
#include "windows.h"

namespace Qvrend {

namespace {

constexpr int kTempKeyLock = 2;
static_assert(sizeof(RenderPdev::tempKeyRoot) == kTempKeyRootChars * sizeof(WCHAR));
constexpr char16_t kListKeyName[] = u"TempFile\\";
// Longest key name the enumeration takes, its zero included.
constexpr DWORD kKeyNameChars = 261;

// The user's temporary folder with its final '\'; empty when it cannot be had.
std::u16string UserTempFolder()
{
    WCHAR folder[MAX_PATH + 1] = {};
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) return {};
    return std::u16string(folder, length);
}

bool IsHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// A name GetTempFileNameW gives with our prefix: the prefix, one to four hex digits, ".tmp" (case aside).
bool IsTempFileName(std::u16string_view name)
{
    const size_t prefix = std::char_traits<char16_t>::length(kTempFilePrefix);
    constexpr std::u16string_view kExtension = u".tmp";
    if (name.size() < prefix + 1 + kExtension.size() || name.size() > prefix + 4 + kExtension.size()) return false;
    std::u16string head(name.substr(0, prefix)), tail(name.substr(name.size() - kExtension.size()));
    if (_wcsicmp(head.c_str(), kTempFilePrefix) != 0 || _wcsicmp(tail.c_str(), kExtension.data()) != 0) return false;
    for (size_t i = prefix; i < name.size() - kExtension.size(); ++i)
        if (!IsHexDigit(name[i])) return false;
    return true;
}

// Whether the path names a file directly in the current user's temporary folder with one of our names.
// That folder is the user's own (no one else may create anything in it), so what lies there is his.
bool IsOwnTempPath(const std::u16string& path, const std::u16string& tempFolder)
{
    if (tempFolder.empty() || path.size() <= tempFolder.size()) return false;
    std::u16string folder = path.substr(0, tempFolder.size());
    if (_wcsicmp(folder.c_str(), tempFolder.c_str()) != 0) return false;
    std::u16string_view name = std::u16string_view(path).substr(tempFolder.size());
    return name.find_first_of(u"\\/") == std::u16string_view::npos && IsTempFileName(name);
}

std::u16string SlashesFor(std::u16string text, char16_t from, char16_t to)
{
    for (char16_t& c : text)
        if (c == from) c = to;
    return text;
}

std::u16string ListKeyPath(const WCHAR* keyRoot)
{
    std::u16string root(keyRoot);
    if (!root.empty() && root.back() != u'\\') root += u'\\';
    return root + kListKeyName;
}

enum class Verdict { Delete, Forget, Keep };

// What the clean-up does with one listed path. Deletes the file when it may.
Verdict CleanUpOne(const std::u16string& path, const std::u16string& tempFolder)
{
    if (!IsOwnTempPath(path, tempFolder)) {
        Qvpf::CLog() << "temporary files: the list names " << qvp::ToUtf8(path)
                     << ", which is not a temporary file of this system; its entry is removed, the path left alone\n";
        return Verdict::Forget;
    }
    // Opened without following a link and with read sharing only: a link fails, and so does a file that
    // another job holds open for writing (its spool file), in this process or another.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Verdict::Delete;
        if (error == ERROR_SHARING_VIOLATION) return Verdict::Keep;
        Qvpf::CLog() << "temporary files: " << qvp::ToUtf8(path) << " is not a regular file of ours (error " << error
                     << "); its entry is removed, the path left alone\n";
        return Verdict::Forget;
    }
    CloseHandle(file);
    if (DeleteFileW(path.c_str())) return Verdict::Delete;
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return Verdict::Delete;
    // Held open without delete sharing, or read-only: a later job tries again.
    Qvpf::CLog() << "temporary files: " << qvp::ToUtf8(path) << " cannot be deleted now (error " << error
                 << "); it stays listed\n";
    return Verdict::Keep;
}

}  // namespace

void SetJobTempKeyRoot(RenderPdev* pdev, HANDLE printer)
{
    if (!pdev) return;
    std::u16string root;
    if (BuildDriverDataKeyPath(printer, &root) != 0 || root.empty() || root.size() >= kTempKeyRootChars)
        root = kDefaultTempKeyRoot;
    std::memcpy(pdev->tempKeyRoot, root.c_str(), (root.size() + 1) * sizeof(WCHAR));
}

const WCHAR* GetJobTempKeyRoot(const RenderPdev* pdev)
{
    return pdev && pdev->tempKeyRoot[0] ? pdev->tempKeyRoot : kDefaultTempKeyRoot;
}

bool CreateTempFileName(WCHAR* path)
{
    if (!path) return false;
    path[0] = 0;
    using FolderOf = std::u16string (*)();
    const FolderOf folders[] = {
        [] { return UserTempFolder(); },
        [] {
            WCHAR folder[MAX_PATH + 1] = {};
            UINT length = GetWindowsDirectoryW(folder, MAX_PATH + 1);
            return length && length <= MAX_PATH ? std::u16string(folder, length) : std::u16string();
        },
        [] {
            WCHAR folder[MAX_PATH + 1] = {};
            UINT length = GetSystemDirectoryW(folder, MAX_PATH + 1);
            return length && length <= MAX_PATH ? std::u16string(folder, length) : std::u16string();
        },
        [] {
            WCHAR folder[MAX_PATH + 1] = {};
            DWORD length = GetCurrentDirectoryW(MAX_PATH + 1, folder);
            return length && length <= MAX_PATH ? std::u16string(folder, length) : std::u16string();
        },
    };
    for (FolderOf folderOf : folders) {
        std::u16string folder = folderOf();
        if (!folder.empty() && GetTempFileNameW(folder.c_str(), kTempFilePrefix, 0, path) != 0) return true;
    }
    path[0] = 0;
    Qvpf::CLog() << "temporary files: no folder takes a temporary file (error " << GetLastError() << ")\n";
    return false;
}

std::u16string TempFileKeyPath(const WCHAR* keyRoot, const WCHAR* path)
{
    return ListKeyPath(keyRoot ? keyRoot : kDefaultTempKeyRoot) + SlashesFor(path ? path : u"", u'\\', u'/');
}

int TrackTempFile(const WCHAR* keyRoot, const WCHAR* path)
{
    if (!keyRoot || !path || !*path) return -1;
    qvp::ScopedKey key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, TempFileKeyPath(keyRoot, path).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                        nullptr, qvp::Out(key), nullptr) != ERROR_SUCCESS)
        return -1;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "[%04d,%02d/%02d,%02d:%02d:%02d]", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    std::u16string text = qvp::ToUtf16(stamp);
    const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR));
    if (RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes) !=
        ERROR_SUCCESS)
        return -1;
    return 0;
}

int UntrackTempFile(const WCHAR* keyRoot, const WCHAR* path)
{
    if (!keyRoot || !path || !*path) return -1;
    return RegDeleteKeyW(HKEY_LOCAL_MACHINE, TempFileKeyPath(keyRoot, path).c_str()) == ERROR_SUCCESS ? 0 : -1;
}

int CleanupTrackedTempFiles(const WCHAR* keyRoot)
{
    if (!keyRoot) return -1;
    // Jobs of one process clean up one after the other; jobs of other processes meet in the share modes.
    IndexedLockHolder lock(kTempKeyLock);
    qvp::ScopedKey list;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, ListKeyPath(keyRoot).c_str(), 0, KEY_READ | KEY_SET_VALUE,
                      qvp::Out(list)) != ERROR_SUCCESS)
        return -1;
    // The names are read first, so that each entry is looked at once however many stay.
    std::vector<std::u16string> names;
    for (DWORD index = 0;; ++index) {
        WCHAR name[kKeyNameChars] = {};
        DWORD length = kKeyNameChars;
        LSTATUS status = RegEnumKeyExW(list.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) return -1;
        names.emplace_back(name, length);
    }
    const std::u16string tempFolder = UserTempFolder();
    if (tempFolder.empty()) {
        // Nothing could be told to be ours: the list stays for a later job.
        Qvpf::CLog() << "temporary files: the temporary folder cannot be had; nothing is cleaned up\n";
        return -1;
    }
    for (const std::u16string& name : names) {
        Verdict verdict = CleanUpOne(SlashesFor(name, u'/', u'\\'), tempFolder);
        if (verdict == Verdict::Keep) continue;
        // A planted entry may have keys below it: it goes whole.
        if (RegDeleteTreeW(list.get(), name.c_str()) != ERROR_SUCCESS) return -1;
    }
    return 0;
}

}  // namespace Qvrend
