// The mapping of Windows paths onto the platform root, the current directory, the folders of the
// emulated system and user, and environment-variable expansion.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "file/FileInternal.h"
#include "qvplatform/Platform.h"
#include "qvplatform/RootChange.h"
#include "sysinfo/Settings.h"
#include "text/CodePages.h"
#include "win/text.h"

namespace qvp {

namespace {

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }
bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
char DriveLetter(char16_t c) { return static_cast<char>(c | 0x20); }

std::vector<std::u16string> SplitWindows(std::u16string_view s)
{
    std::vector<std::u16string> parts;
    std::u16string cur;
    for (char16_t c : s) {
        if (IsSep(c)) {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

// Applies ".", ".." and (for ordinary paths) Windows' removal of trailing dots and blanks, never going
// above the base folder.
void AppendComponents(std::vector<std::u16string>& out, const std::vector<std::u16string>& parts, bool verbatim)
{
    for (auto part : parts) {
        if (!verbatim) {
            if (part != u"." && part != u"..") {
                while (!part.empty() && (part.back() == u'.' || part.back() == u' ')) part.pop_back();
                if (part.empty()) continue;
            }
        }
        if (part == u".") continue;
        if (part == u"..") {
            if (!out.empty()) out.pop_back();
            continue;
        }
        out.push_back(part);
    }
}

// Joins components under a host base folder, finding each existing one without regard to case.
std::string Resolve(std::string base, const std::vector<std::u16string>& parts)
{
    if (parts.empty()) return base;
    // A path that exists as written has every folder on the way in the exact case too, so the walk below
    // would keep each name: one look-up answers what would otherwise take one per component.
    std::string whole = base == "/" ? "" : base;
    for (const auto& part : parts) whole += "/" + ToUtf8(part);
    struct stat st;
    if (lstat(whole.c_str(), &st) == 0) return whole;
    bool searching = true;
    for (const auto& part : parts) {
        std::string name = ToUtf8(part);
        std::string candidate = (base == "/" ? "" : base) + "/" + name;
        if (searching) {
            struct stat st;
            if (lstat(candidate.c_str(), &st) != 0) {
                std::string found;
                if (DIR* d = opendir(base.c_str())) {
                    while (dirent* e = readdir(d)) {
                        if (text::EqualsNoCase(ToUtf16(e->d_name), part)) {
                            found = e->d_name;
                            break;
                        }
                    }
                    closedir(d);
                }
                if (!found.empty()) candidate = (base == "/" ? "" : base) + "/" + found;
                else searching = false;  // the rest does not exist: keep the names as written
            }
        }
        base = candidate;
    }
    return base;
}

struct SystemDrive {
    std::mutex lock;
    std::string made;  // the system drive's folder last made, under the current root
} g_systemDrive;
const RootChangeHandler g_newRootNeedsItsSystemDrive([] {
    std::lock_guard<std::mutex> guard(g_systemDrive.lock);
    g_systemDrive.made.clear();
});

std::string DriveFolder(char letter)
{
    std::string folder = Root() + "/drive_" + std::string(1, letter);
    if (letter == 'c') {
        // The system drive always exists, as on Windows; made once per root.
        std::lock_guard<std::mutex> guard(g_systemDrive.lock);
        if (g_systemDrive.made != folder && (mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST))
            g_systemDrive.made = folder;
    }
    return folder;
}

// The platform's own current directory: a Windows path inside the root, never the host's working directory,
// which a relative name would otherwise leave the root through. It starts, and starts again whenever the root
// changes, as a spooler process's does: at the system folder.
constexpr char16_t kStartDirectory[] = u"C:\\Windows\\System32";

struct CurrentDirectory {
    std::mutex lock;
    std::string root;  // the root it was set under
    std::u16string path;
};

CurrentDirectory& Current()
{
    static auto* current = new CurrentDirectory;
    return *current;
}

std::u16string CurrentDirectoryPath()
{
    std::string root = Root();
    auto& c = Current();
    std::lock_guard<std::mutex> guard(c.lock);
    if (c.root != root) {
        c.root = root;
        c.path = kStartDirectory;
    }
    return c.path;
}

void SetCurrentDirectoryPath(const std::u16string& path)
{
    std::string root = Root();
    auto& c = Current();
    std::lock_guard<std::mutex> guard(c.lock);
    c.root = root;
    c.path = path;
}

// The Windows path of a host path inside one of the root's drives ("<root>/drive_x/a/b" is "X:\a\b"); empty
// for any other.
std::u16string WindowsPathOf(const std::string& host)
{
    std::string prefix = Root() + "/drive_";
    if (host.compare(0, prefix.size(), prefix) != 0 || host.size() == prefix.size()) return {};
    char drive = host[prefix.size()];
    if (drive < 'a' || drive > 'z') return {};
    std::string rest = host.substr(prefix.size() + 1);
    if (!rest.empty() && rest[0] != '/') return {};
    std::u16string out = std::u16string(1, static_cast<char16_t>(drive - 'a' + 'A')) + u":\\";
    for (const auto& part : SplitWindows(ToUtf16(rest))) {
        if (out.back() != u'\\') out += u'\\';
        out += part;
    }
    return out;
}

// Host folders the host has handed in (qvp::ImportHostPath), absolute and without a trailing '/'.
struct HostFolders {
    std::mutex lock;
    std::vector<std::string> folders;
};

HostFolders& Imported()
{
    static auto* imported = new HostFolders;
    return *imported;
}

bool IsImported(const std::string& hostPath)
{
    auto& h = Imported();
    std::lock_guard<std::mutex> guard(h.lock);
    for (const auto& folder : h.folders) {
        if (hostPath.compare(0, folder.size(), folder) != 0) continue;
        if (hostPath.size() == folder.size() || hostPath[folder.size()] == '/' || folder == "/") return true;
    }
    return false;
}

// The current directory as a drive folder and components below it.
struct Base {
    std::string folder;  // "<root>/drive_x"
    char drive = 0;
    std::vector<std::u16string> parts;
};

Base CurrentBase()
{
    std::u16string cwd = CurrentDirectoryPath();  // always "X:\…"
    Base b;
    b.drive = DriveLetter(cwd[0]);
    b.folder = DriveFolder(b.drive);
    b.parts = SplitWindows(cwd.substr(2));
    return b;
}

}  // namespace

// Windows' path rules (GetFullPathName) onto the root: drives, "\\?\", relative and rooted paths,
// "." and "..", trailing dots and blanks; ".." never climbs above a drive's root. Differs: no UNC shares or
// devices (answered as unmappable); "X:name" is taken against the current directory when it is on drive X,
// else against X's root; a host path inside a folder the host imported stays a host path.
std::string MapPath(std::u16string_view windowsPath)
{
    std::u16string_view s = windowsPath;
    if (s.empty()) return {};
    if (s[0] == u'/') {
        std::string host = std::filesystem::path(ToUtf8(s)).lexically_normal().string();
        while (host.size() > 1 && host.back() == '/') host.pop_back();
        if (IsImported(host)) return host;
        // Anything else is a Windows path with '/' for '\': rooted on the current drive.
    }
    bool verbatim = false;
    if (s.size() >= 4 && IsSep(s[0]) && IsSep(s[1]) && (s[2] == u'?' || s[2] == u'.') && IsSep(s[3])) {
        if (s[2] == u'.') return {};  // a device: "\\.\X"
        s.remove_prefix(4);
        verbatim = true;
        if (s.size() >= 4 && text::EqualsNoCase(s.substr(0, 3), u"UNC") && IsSep(s[3])) return {};
    } else if (s.size() >= 2 && IsSep(s[0]) && IsSep(s[1])) {
        return {};  // a UNC share
    }
    std::vector<std::u16string> parts;
    std::string folder;
    if (s.size() >= 2 && IsLetter(s[0]) && s[1] == u':') {
        char drive = DriveLetter(s[0]);
        folder = DriveFolder(drive);
        s.remove_prefix(2);
        if (s.empty() || !IsSep(s[0])) {
            Base cur = CurrentBase();
            if (cur.drive == drive) parts = cur.parts;
        }
    } else if (IsSep(s[0])) {
        folder = CurrentBase().folder;
    } else {
        Base cur = CurrentBase();
        folder = cur.folder;
        parts = cur.parts;
    }
    AppendComponents(parts, SplitWindows(s), verbatim);
    return Resolve(folder, parts);
}

std::u16string ImportHostPath(const std::string& hostPath)
{
    if (hostPath.empty()) return {};
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(hostPath, ec).lexically_normal();
    if (ec) return {};
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    std::filesystem::file_status status = std::filesystem::status(text, ec);
    if (ec || !std::filesystem::exists(status)) return {};
    std::string folder = std::filesystem::is_directory(status) ? text
                                                               : std::filesystem::path(text).parent_path().string();
    auto& h = Imported();
    std::lock_guard<std::mutex> guard(h.lock);
    if (std::find(h.folders.begin(), h.folders.end(), folder) == h.folders.end()) h.folders.push_back(folder);
    return ToUtf16(text);
}

}  // namespace qvp

namespace qvp::file {

namespace {

std::u16string Drive(const std::u16string& rest) { return u"C:\\" + rest; }

// Copies a text into a caller's buffer with the Windows convention of the folder functions: the length
// without the terminator when it fits, else the size needed including it.
DWORD AnswerText(const std::u16string& text, LPWSTR buffer, DWORD size)
{
    if (buffer && size > text.size()) {
        std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
        return static_cast<DWORD>(text.size());
    }
    return static_cast<DWORD>(text.size() + 1);
}

}  // namespace

std::u16string WindowsPathOfHost(const std::string& hostPath) { return WindowsPathOf(hostPath); }

std::vector<std::string> ImportedHostFolders()
{
    auto& h = Imported();
    std::lock_guard<std::mutex> guard(h.lock);
    return h.folders;
}

std::u16string WindowsDir() { return Drive(u"Windows"); }
std::u16string SystemDir() { return Drive(u"Windows\\System32"); }
std::u16string UserProfileDir() { return Drive(u"Users\\" + ToUtf16(UserName())); }
std::u16string UserTempDir() { return UserProfileDir() + u"\\AppData\\Local\\Temp"; }

bool EnsureFolder(const std::u16string& windowsPath, mode_t mode)
{
    std::string host = MapPath(windowsPath);
    if (host.empty()) return false;
    struct stat st;
    if (stat(host.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // Create the missing parents first, from the top.
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = host.find('/', pos + 1);
        partial = host.substr(0, pos);
        if (partial.empty()) continue;
        if (stat(partial.c_str(), &st) == 0) continue;
        if (mkdir(partial.c_str(), pos == std::string::npos ? mode : 0777) != 0 && errno != EEXIST) return false;
    }
    return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EnsureUserTemp()
{
    std::u16string temp = UserTempDir();
    if (!EnsureFolder(temp, 0700)) return false;
    std::string host = MapPath(temp);
    struct stat st;
    // Private to the user, whatever made it before.
    if (stat(host.c_str(), &st) == 0 && (st.st_mode & 0777) != 0700) chmod(host.c_str(), 0700);
    return true;
}

namespace {

// The emulated environment: Windows' variables with values under the root. Names compare without
// regard to case.
struct EnvVar {
    const char16_t* name;
    std::u16string (*value)();
};

std::u16string Profile() { return UserProfileDir(); }
std::u16string AppData() { return UserProfileDir() + u"\\AppData\\Roaming"; }
std::u16string LocalAppData() { return UserProfileDir() + u"\\AppData\\Local"; }
std::u16string Temp()
{
    EnsureUserTemp();  // the folder exists on Windows; callers write into it at once
    return UserTempDir();
}

constexpr EnvVar kEnvironment[] = {
    {u"USERPROFILE", Profile},
    {u"APPDATA", AppData},
    {u"LOCALAPPDATA", LocalAppData},
    {u"TEMP", Temp},
    {u"TMP", Temp},
    {u"SystemRoot", WindowsDir},
    {u"windir", WindowsDir},
    {u"SystemDrive", [] { return std::u16string(u"C:"); }},
    {u"HOMEDRIVE", [] { return std::u16string(u"C:"); }},
    {u"HOMEPATH", [] { return UserProfileDir().substr(2); }},
    {u"ProgramData", [] { return Drive(u"ProgramData"); }},
    {u"ALLUSERSPROFILE", [] { return Drive(u"ProgramData"); }},
    {u"ProgramFiles", [] { return Drive(u"Program Files"); }},
    {u"ProgramFiles(x86)", [] { return Drive(u"Program Files (x86)"); }},
    {u"CommonProgramFiles", [] { return Drive(u"Program Files\\Common Files"); }},
    {u"PUBLIC", [] { return Drive(u"Users\\Public"); }},
    {u"USERNAME", [] { return ToUtf16(UserName()); }},
    {u"COMPUTERNAME", ComputerName},
    {u"OS", [] { return std::u16string(u"Windows_NT"); }},
};

bool LookUp(std::u16string_view name, std::u16string& value)
{
    for (const auto& v : kEnvironment) {
        if (text::EqualsNoCase(name, v.name)) {
            value = v.value();
            return true;
        }
    }
    return false;
}

// Windows' expansion: %NAME% of a known variable becomes its value; an unknown one stays as written and
// its closing '%' may open the next name.
std::u16string Expand(std::u16string_view src)
{
    std::u16string out;
    size_t i = 0;
    while (i < src.size()) {
        if (src[i] != u'%') {
            out += src[i++];
            continue;
        }
        size_t close = src.find(u'%', i + 1);
        if (close == std::u16string_view::npos) {
            out.append(src.substr(i));
            break;
        }
        std::u16string value;
        if (close > i + 1 && LookUp(src.substr(i + 1, close - i - 1), value)) {
            out += value;
            i = close + 1;
        } else {
            out.append(src.substr(i, close - i));
            i = close;
        }
    }
    return out;
}

}  // namespace

}  // namespace qvp::file

using namespace qvp::file;

// Windows: "C:\Windows"; the folder exists. As Windows.
UINT GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize)
{
    EnsureFolder(SystemDir());
    return AnswerText(WindowsDir(), lpBuffer, uSize);
}

// Windows: "C:\Windows\System32"; the folder exists. As Windows.
UINT GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize)
{
    EnsureFolder(SystemDir());
    return AnswerText(SystemDir(), lpBuffer, uSize);
}

// Windows: the temporary folder with a trailing '\'. Here always the user's
// "C:\Users\<user>\AppData\Local\Temp\" (what %TMP% holds), created on demand with mode 0700.
DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer)
{
    if (!lpBuffer && nBufferLength) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!EnsureUserTemp()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    return AnswerText(UserTempDir() + u"\\", lpBuffer, nBufferLength);
}

// Windows: the process's current directory, "X:\…" without a trailing '\' but at a drive's root. As Windows;
// the platform keeps it itself (see qvp::CurrentDirectoryPath), apart from the host's working directory.
DWORD GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer)
{
    if (!lpBuffer && nBufferLength) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return AnswerText(qvp::CurrentDirectoryPath(), lpBuffer, nBufferLength);
}

// Windows: changes the current directory to an existing folder, taken against the current one when relative.
// Differs: only folders of the root's drives can be current (a host folder the host imported cannot).
BOOL SetCurrentDirectoryW(LPCWSTR lpPathName)
{
    std::string host;
    if (!MapForCall(lpPathName, host)) return FALSE;
    std::u16string windowsPath = qvp::WindowsPathOf(host);
    if (windowsPath.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    struct stat st;
    if (stat(host.c_str(), &st) != 0) {
        SetErrorFromErrno(errno, host);
        return FALSE;
    }
    if (!S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    qvp::SetCurrentDirectoryPath(windowsPath);
    return TRUE;
}

// Windows: expands %NAME% from the process environment; answers the size needed including the
// terminator. Differs: the environment is the emulated Windows one (USERPROFILE, APPDATA, LOCALAPPDATA,
// TEMP, TMP, SystemRoot, windir, ProgramData, PUBLIC, USERNAME, COMPUTERNAME …), not the host's.
DWORD ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize)
{
    if (!lpSrc || (!lpDst && nSize)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string out = Expand(lpSrc);
    if (lpDst && nSize) {
        size_t n = std::min<size_t>(out.size(), nSize - 1);
        std::memcpy(lpDst, out.data(), n * sizeof(WCHAR));
        lpDst[n] = 0;
    }
    return static_cast<DWORD>(out.size() + 1);
}

// Windows: the same for a user's token (null: the current user); FALSE with ERROR_INSUFFICIENT_BUFFER
// when the result does not fit. Differs: this platform has one user, so any open token handle stands
// for it; a handle that is not open gives ERROR_INVALID_HANDLE.
BOOL ExpandEnvironmentStringsForUserW(HANDLE hToken, LPCWSTR lpSrc, LPWSTR lpDest, DWORD dwSize)
{
    if (!lpSrc || !lpDest || dwSize == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (hToken && !qvp::handles::Get(hToken)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::u16string out = Expand(lpSrc);
    if (out.size() >= dwSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(lpDest, out.c_str(), (out.size() + 1) * sizeof(WCHAR));
    return TRUE;
}

namespace {

enum class Owner { User, Common, System };
struct Folder {
    int csidl;
    Owner owner;
    const char16_t* path;  // below the user's profile, "C:\" (common, system)
};

// The shell folders of a Windows 10 installation.
constexpr Folder kFolders[] = {
    {CSIDL_DESKTOP, Owner::User, u"Desktop"},
    {CSIDL_PROGRAMS, Owner::User, u"AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
    {CSIDL_PERSONAL, Owner::User, u"Documents"},
    {CSIDL_FAVORITES, Owner::User, u"Favorites"},
    {CSIDL_STARTUP, Owner::User, u"AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
    {CSIDL_RECENT, Owner::User, u"AppData\\Roaming\\Microsoft\\Windows\\Recent"},
    {CSIDL_SENDTO, Owner::User, u"AppData\\Roaming\\Microsoft\\Windows\\SendTo"},
    {CSIDL_STARTMENU, Owner::User, u"AppData\\Roaming\\Microsoft\\Windows\\Start Menu"},
    {CSIDL_MYMUSIC, Owner::User, u"Music"},
    {CSIDL_MYVIDEO, Owner::User, u"Videos"},
    {CSIDL_DESKTOPDIRECTORY, Owner::User, u"Desktop"},
    {CSIDL_FONTS, Owner::System, u"Windows\\Fonts"},
    {CSIDL_TEMPLATES, Owner::User, u"AppData\\Roaming\\Microsoft\\Windows\\Templates"},
    {CSIDL_COMMON_STARTMENU, Owner::Common, u"ProgramData\\Microsoft\\Windows\\Start Menu"},
    {CSIDL_COMMON_PROGRAMS, Owner::Common, u"ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
    {CSIDL_COMMON_STARTUP, Owner::Common, u"ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
    {CSIDL_COMMON_DESKTOPDIRECTORY, Owner::Common, u"Users\\Public\\Desktop"},
    {CSIDL_APPDATA, Owner::User, u"AppData\\Roaming"},
    {CSIDL_PRINTHOOD, Owner::User, u"AppData\\Roaming\\Microsoft\\Windows\\Printer Shortcuts"},
    {CSIDL_LOCAL_APPDATA, Owner::User, u"AppData\\Local"},
    {CSIDL_COMMON_FAVORITES, Owner::User, u"Favorites"},
    {CSIDL_INTERNET_CACHE, Owner::User, u"AppData\\Local\\Microsoft\\Windows\\INetCache"},
    {CSIDL_COOKIES, Owner::User, u"AppData\\Local\\Microsoft\\Windows\\INetCookies"},
    {CSIDL_HISTORY, Owner::User, u"AppData\\Local\\Microsoft\\Windows\\History"},
    {CSIDL_COMMON_APPDATA, Owner::Common, u"ProgramData"},
    {CSIDL_WINDOWS, Owner::System, u"Windows"},
    {CSIDL_SYSTEM, Owner::System, u"Windows\\System32"},
    {CSIDL_PROGRAM_FILES, Owner::System, u"Program Files"},
    {CSIDL_MYPICTURES, Owner::User, u"Pictures"},
    {CSIDL_PROFILE, Owner::User, u""},
    {CSIDL_SYSTEMX86, Owner::System, u"Windows\\SysWOW64"},
    {CSIDL_PROGRAM_FILESX86, Owner::System, u"Program Files (x86)"},
    {CSIDL_PROGRAM_FILES_COMMON, Owner::System, u"Program Files\\Common Files"},
    {CSIDL_COMMON_TEMPLATES, Owner::Common, u"ProgramData\\Microsoft\\Windows\\Templates"},
    {CSIDL_COMMON_DOCUMENTS, Owner::Common, u"Users\\Public\\Documents"},
    {CSIDL_COMMON_ADMINTOOLS, Owner::Common,
     u"ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Administrative Tools"},
    {CSIDL_ADMINTOOLS, Owner::User,
     u"AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Administrative Tools"},
    {CSIDL_COMMON_MUSIC, Owner::Common, u"Users\\Public\\Music"},
    {CSIDL_COMMON_PICTURES, Owner::Common, u"Users\\Public\\Pictures"},
    {CSIDL_COMMON_VIDEO, Owner::Common, u"Users\\Public\\Videos"},
};

}  // namespace

// Windows: the path of a shell folder (MAX_PATH buffer), creating it with CSIDL_FLAG_CREATE; hToken -1
// is the default user. Differs: every folder of the table exists on a Windows installation, so it is
// created on first request even without CSIDL_FLAG_CREATE (S_FALSE never arises); virtual folders are
// E_INVALIDARG; any open token stands for the one user.
HRESULT SHGetFolderPathW(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath)
{
    (void)hwnd;
    if (!pszPath) return E_INVALIDARG;
    pszPath[0] = 0;
    if (dwFlags != SHGFP_TYPE_CURRENT && dwFlags != SHGFP_TYPE_DEFAULT) return E_INVALIDARG;
    bool defaultUser = hToken == INVALID_HANDLE_VALUE;
    if (hToken && !defaultUser && !qvp::handles::Get(hToken)) return E_INVALIDARG;
    int id = csidl & ~CSIDL_FLAG_MASK;
    const Folder* folder = nullptr;
    for (const auto& f : kFolders)
        if (f.csidl == id) folder = &f;
    if (!folder) return E_INVALIDARG;
    std::u16string path;
    if (folder->owner == Owner::User) {
        path = defaultUser ? u"C:\\Users\\Default" : UserProfileDir();
        if (*folder->path) path += u"\\" + std::u16string(folder->path);
    } else {
        path = u"C:\\" + std::u16string(folder->path);
    }
    if (path.size() >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    if (!(csidl & CSIDL_FLAG_DONT_VERIFY) && !EnsureFolder(path)) return E_FAIL;
    std::memcpy(pszPath, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
    return S_OK;
}
