// FindFirstFileW / FindNextFileW / FindClose over a snapshot of a folder's names.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "file/FileInternal.h"
#include "qvplatform/Platform.h"
#include "text/CodePages.h"

using namespace qvp::file;

namespace {

class FindObject : public qvp::KernelObject {
public:
    qvp::HandleKind Kind() const override { return qvp::HandleKind::Find; }
    std::string folder;  // host folder
    std::vector<std::u16string> names;
    size_t next = 0;
};

// Windows' wildcard rules, case-insensitive: '*' any run (up to the last dot when a '.' follows), '?' one
// character (or none at the end of the name or before its '.'), a '.' that ends the pattern also matches the
// end of a name without one. The pattern is run as a set of live positions over the name, one character at a
// time, so a name costs at most (pattern length + 1) steps per character however many '*' the pattern has.
bool Match(std::u16string_view pattern, std::u16string_view name)
{
    const size_t m = pattern.size();
    // A '*' before a '.' (Windows' DOS_STAR) may not run over the name's last dot: "*." finds names without
    // one, "*.txt" stops at the extension.
    const size_t lastDot = name.find_last_of(u'.');
    std::vector<char> live(m + 1, 0), next(m + 1, 0);
    // Positions that match without taking a character at name position j.
    auto widen = [&](std::vector<char>& set, size_t j) {
        const bool atEnd = j == name.size();
        for (size_t i = 0; i < m; ++i) {
            if (!set[i]) continue;
            char16_t p = pattern[i];
            if (p == u'*' || (p == u'?' && (atEnd || name[j] == u'.')) || (p == u'.' && atEnd)) set[i + 1] = 1;
        }
    };
    live[0] = 1;
    for (size_t j = 0; j < name.size(); ++j) {
        widen(live, j);
        std::fill(next.begin(), next.end(), 0);
        bool any = false;
        const char16_t c = qvp::text::ToUpper(name[j]);
        for (size_t i = 0; i < m; ++i) {
            if (!live[i]) continue;
            char16_t p = pattern[i];
            if (p == u'*') {
                bool dosStar = i + 1 < m && pattern[i + 1] == u'.';
                if (!dosStar || j != lastDot) next[i] = any = 1;
            } else if (p == u'?' || qvp::text::ToUpper(p) == c) {
                next[i + 1] = any = 1;
            }
        }
        if (!any) return false;
        live.swap(next);
    }
    widen(live, name.size());
    return live[m] != 0;
}

bool Fill(const std::string& folder, const std::u16string& name, LPWIN32_FIND_DATAW data)
{
    std::string host = folder == "/" ? "/" + qvp::ToUtf8(name) : folder + "/" + qvp::ToUtf8(name);
    struct stat st;
    if (stat(host.c_str(), &st) != 0 && lstat(host.c_str(), &st) != 0) return false;
    WIN32_FIND_DATAW d;
    std::memset(&d, 0, sizeof d);
    d.dwFileAttributes = AttributesOf(host, st);
    d.ftCreationTime = CreationTimeOf(host, st);
    d.ftLastAccessTime = ToFileTime(st.st_atim);
    d.ftLastWriteTime = ToFileTime(st.st_mtim);
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    d.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    d.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFF);
    std::memcpy(d.cFileName, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    *data = d;
    return true;
}

// The next entry that can still be read; false at the end.
bool Advance(FindObject& f, LPWIN32_FIND_DATAW data)
{
    while (f.next < f.names.size()) {
        const std::u16string& name = f.names[f.next++];
        if (Fill(f.folder, name, data)) return true;  // a name that vanished since the snapshot is skipped
    }
    return false;
}

}  // namespace

// Windows: the first entry of a folder matching a pattern ('*', '?', without regard to case), with
// attributes, times and size; "." and ".." in folders other than a drive's root; ERROR_FILE_NOT_FOUND
// when nothing matches, ERROR_PATH_NOT_FOUND when the folder is missing. Differs: entries come in
// upper-cased ordinal order (as NTFS) from a snapshot taken here; there are no 8.3 short names.
HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData)
{
    if (!lpFileName || !lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::u16string path(lpFileName);
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto cut = path.find_last_of(u"\\/");
    std::u16string dir, pattern;
    if (cut == std::u16string::npos) {
        if (path.size() >= 2 && path[1] == u':') {
            dir = path.substr(0, 2);
            pattern = path.substr(2);
        } else {
            dir = u".";
            pattern = path;
        }
    } else {
        dir = path.substr(0, cut + 1);
        pattern = path.substr(cut + 1);
    }
    if (pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (dir.size() == 1 && (dir[0] == u'/' || dir[0] == u'\\') && path[0] == u'/') dir = u"/";
    std::string folder = qvp::MapPath(dir);
    struct stat st;
    if (folder.empty() || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (pattern == u"*.*") pattern = u"*";
    bool wild = pattern.find_first_of(u"*?") != std::u16string::npos;
    // Windows drops trailing blanks and (for a plain name) dots of the last component.
    if (!wild)
        while (!pattern.empty() && (pattern.back() == u' ' || pattern.back() == u'.')) pattern.pop_back();

    auto f = std::make_shared<FindObject>();
    f->folder = folder;
    std::vector<std::u16string> names;
    DIR* d = opendir(folder.c_str());
    if (!d) {
        SetErrorFromErrno(errno, folder);
        return INVALID_HANDLE_VALUE;
    }
    while (dirent* e = readdir(d)) {
        std::u16string name = qvp::ToUtf16(e->d_name);
        if (name == u"." || name == u"..") continue;
        if (name.size() >= MAX_PATH) continue;
        if (wild ? Match(pattern, name) : qvp::text::EqualsNoCase(pattern, name)) names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end(),
              [](const std::u16string& a, const std::u16string& b) { return qvp::text::CompareNoCase(a, b) < 0; });
    // A drive's root has no "." and ".."; other folders list them first.
    std::string root = qvp::Root() + "/drive_";
    bool driveRoot = folder.size() == root.size() + 1 && folder.compare(0, root.size(), root) == 0;
    if (!driveRoot && folder != "/") {
        for (const char16_t* special : {u"..", u"."})
            if (wild && Match(pattern, special)) names.insert(names.begin(), special);
    }
    f->names = std::move(names);
    if (!Advance(*f, lpFindFileData)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return qvp::handles::Add(std::move(f));
}

// Windows: the next entry; FALSE with ERROR_NO_MORE_FILES at the end. As Windows.
BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData)
{
    auto f = qvp::handles::GetAs<FindObject>(hFindFile);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!Advance(*f, lpFindFileData)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

// Windows: closes a search handle; ERROR_INVALID_HANDLE for anything else. As Windows.
BOOL FindClose(HANDLE hFindFile)
{
    if (!qvp::handles::GetAs<FindObject>(hFindFile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    qvp::handles::Remove(hFindFile);
    return TRUE;
}
