/*
 * Puts temporary files for one printer in the user's temporary folder and keeps a registry value
 * per file, so that files left behind can be found and removed later. Save makes a file and
 * records its path with the owner's top-level window; CleanUp, possibly in a later process, reads
 * the records back and deletes files whose window is gone and whose last write is old. The two
 * meet only through the registry key KeyPath builds, so the path format and the 16-byte value must
 * stay the same on both sides.
 */
#include "ui/docevents/DocPropFile.h"

#include <cstring>
#include <vector>

#include "framework/description/DXDSingleton.h"
#include "windows.h"

namespace Qvui {

namespace {

constexpr DWORD kPathChars = MAX_PATH;
constexpr DWORD kAgeThreshold = 1000;

std::u16string TempFolder()
{
    WCHAR folder[kPathChars] = {};
    const DWORD length = GetTempPathW(kPathChars, folder);
    // A buffer that is too small makes the call return the size it needs, so a length of 260 or
    // more means the folder was not written. The path ends in a backslash, which lets
    // IsOwnTempFile treat the rest of a path as the bare file name.
    if (length == 0 || length >= kPathChars) return {};
    return std::u16string(folder, length);
}

bool IsHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// Whether the path names a file GetTempFileNameW makes with "qv": "qv", one to four hexadecimal digits and
// ".tmp", directly in the folder.
bool IsOwnTempFile(const std::u16string& path, const std::u16string& folder)
{
    if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
    const std::u16string name = path.substr(folder.size());
    constexpr std::u16string_view kPrefix = u"qv", kSuffix = u".tmp";
    // Lengths 7 to 10 pass. This comes before the comparisons so that name.size() - kSuffix.size()
    // cannot wrap and prefix and suffix cannot overlap.
    if (name.size() < kPrefix.size() + 1 + kSuffix.size() || name.size() > kPrefix.size() + 4 + kSuffix.size())
        return false;
    if (name.compare(0, kPrefix.size(), kPrefix) != 0 ||
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        return false;
    // For "qv1A.tmp" the indices 2 and 3 are checked. A backslash is no hexadecimal digit, so a
    // path into a subfolder fails here.
    for (size_t i = kPrefix.size(); i < name.size() - kSuffix.size(); ++i)
        if (!IsHexDigit(name[i])) return false;
    return true;
}

// The last write of a regular file at the path, not through a link; false for a link, a folder or no file.
bool RegularFileWriteTime(const std::u16string& path, FILETIME* lastWrite)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        return false;
    // All three sharing modes are granted, so that another program's open handle for writing or
    // deleting does not by itself make this open fail.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileTime(file, nullptr, nullptr, lastWrite) != FALSE;
    CloseHandle(file);
    return ok;
}

bool FileExists(const std::u16string& path)
{
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(path.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return true;
}

}  // namespace

bool IsOldDocPropFile(const FILETIME& lastWrite, const FILETIME& now)
{
    // Each step of the high half is 2^32 units of 100 ns, about 429.5 seconds. With a last write
    // at 5000, now at 6000 is not old and 6001 is. The first test keeps the unsigned subtraction
    // from wrapping when the last write lies in the future.
    return now.dwHighDateTime >= lastWrite.dwHighDateTime &&
           now.dwHighDateTime - lastWrite.dwHighDateTime > kAgeThreshold;
}

bool CDocPropFile::KeyPath(std::u16string* key) const
{
    std::u16string root;
    if (!Qvpf::GetUserRegistryRoot(printer_, &root)) return false;
    *key = root + u"\\TempFile";
    return true;
}

bool CDocPropFile::Save(std::u16string* fileName, HWND owner)
{
    if (fileName) fileName->clear();
    std::u16string key;
    const std::u16string folder = TempFolder();
    // Everything that can be checked beforehand is checked before the file is created, so these
    // failures have nothing to undo.
    if (!fileName || folder.empty() || !KeyPath(&key)) return false;
    WCHAR path[kPathChars] = {};
    // The number 0 makes the call pick an unused name and create the file itself, which reserves
    // the name.
    if (!GetTempFileNameW(folder.c_str(), u"qv", 0, path)) return false;
    if (!RecordTempFile(key, path, owner)) {
        // No file is left that no record names.
        DeleteFileW(path);
        return false;
    }
    *fileName = path;
    return true;
}

bool CDocPropFile::RecordTempFile(const std::u16string& key, const std::u16string& path, HWND window)
{
    HWND top = window;
    for (HWND parent = top ? GetParent(top) : nullptr; parent; parent = GetParent(top)) top = parent;
    // The instance is stored beside the window because Windows reuses window handles; the pair
    // lets CleanUp tell the owner from a later window with the same handle. Without a window both
    // are 0, which CleanUp takes as an owner that is gone.
    const uint64_t data[2] = {reinterpret_cast<uint64_t>(top),
                              static_cast<uint64_t>(top ? GetWindowLongPtrW(top, GWLP_HINSTANCE) : 0)};
    HKEY hk = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &hk, nullptr) != ERROR_SUCCESS)
        return false;
    const bool written = RegSetValueExW(hk, path.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(data),
                                        sizeof data) == ERROR_SUCCESS;
    RegCloseKey(hk);
    return written;
}

bool CDocPropFile::ForgetTempFile(const std::u16string& key, const std::u16string& path)
{
    HKEY hk = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_WRITE, &hk) != ERROR_SUCCESS) return false;
    const bool deleted = RegDeleteValueW(hk, path.c_str()) == ERROR_SUCCESS;
    RegCloseKey(hk);
    return deleted;
}

bool CDocPropFile::ReadTempFileRecords(const std::u16string& key,
                                       std::map<std::u16string, std::array<uint64_t, 2>>* records)
{
    HKEY hk = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &hk) != ERROR_SUCCESS) return false;
    // The names first: values are deleted below, which would shift a running enumeration.
    std::vector<std::u16string> names;
    for (DWORD index = 0;; ++index) {
        WCHAR name[kPathChars] = {};
        // Reset in each round, since the call replaces it with the length of the name it returned.
        DWORD length = kPathChars;
        if (RegEnumValueW(hk, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    const std::u16string folder = TempFolder();
    for (const std::u16string& name : names) {
        std::array<uint64_t, 2> data{};
        DWORD type = 0, size = sizeof data;
        const bool read = RegQueryValueExW(hk, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                                           &size) == ERROR_SUCCESS;
        // The name is tested first, so FileExists searches only for names without wildcards.
        if (!IsOwnTempFile(name, folder) || !FileExists(name)) {
            // A file that is gone, or a value naming a file Save never makes: the value goes, the file stays.
            ForgetTempFile(key, name);
            continue;
        }
        // A value of another type or size is left in the registry and its file stays too.
        if (!read || type != REG_BINARY || size != sizeof data) continue;
        (*records)[name] = data;
    }
    RegCloseKey(hk);
    return !records->empty();
}

bool CDocPropFile::CleanUp()
{
    std::u16string key;
    std::map<std::u16string, std::array<uint64_t, 2>> records;
    if (!KeyPath(&key) || !ReadTempFileRecords(key, &records)) return false;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    for (const auto& [path, data] : records) {
        const HWND window = reinterpret_cast<HWND>(data[0]);
        const bool ownerGone = !IsWindow(window) ||
                               static_cast<uint64_t>(GetWindowLongPtrW(window, GWLP_HINSTANCE)) != data[1];
        FILETIME lastWrite{};
        if (!ownerGone || !RegularFileWriteTime(path, &lastWrite) || !IsOldDocPropFile(lastWrite, now)) continue;
        // The value goes only after its file; when the deletion fails, the record remains for the
        // next clean-up to try again.
        if (DeleteFileW(path.c_str())) ForgetTempFile(key, path);
    }
    return true;
}

}  // namespace Qvui
