/*
 * Answers questions about the process and window that host the plug-in, using system calls and
 * small mappings over their results. The host mode starts from the sheet type. For per-user
 * preferences it also compares the title of the window just below the top of the parent chain with
 * the system's own printing-preferences title and two fixed titles. The version checks feed the
 * other answers: they decide where that system title is loaded from, whether a sheet type must be
 * corrected by the hosting window, and whether an integrity level can be read. Three version
 * answers are shared by all threads through lock-free caches. Failures are not reported as errors
 * but become a neutral answer such as false, zero, an unknown code or an empty string.
 */
#include "ui/host/HostChecks.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "qvplatform/Scoped.h"
#include "win/file.h"
#include "win/memory.h"
#include "win/module.h"
#include "win/muilang.h"
#include "win/registry.h"
#include "win/resource.h"
#include "win/security.h"
#include "win/sync.h"
#include "win/sysinfo.h"
#include "win/window.h"

namespace Qvui {
namespace {

// Counts the terminating zero, so titles and resource strings are cut at 259 characters.
constexpr int kTitleChars = 260;
constexpr size_t kModulePathChars = 520;
constexpr UINT kIdsPreferencesTitle = 18026;
constexpr UINT kIdsPreferencesTitleMui = 15382;

// A process-wide answer: computed once; concurrent first calls compute the same value.
struct CachedAnswer {
    // Tells whether result may be read. It is set after result, with release order, and read with
    // acquire order, so a thread that sees true here also sees the finished answer.
    std::atomic<bool> computed{false};
    std::atomic<bool> result{false};

    // The callable runs without a lock and may run more than once when first calls overlap, so it
    // must give the same answer each time and have no side effects that matter.
    template <typename F>
    bool Get(F compute)
    {
        if (!computed.load(std::memory_order_acquire)) {
            result.store(compute(), std::memory_order_relaxed);
            computed.store(true, std::memory_order_release);
        }
        return result.load(std::memory_order_relaxed);
    }
};

// Each cache belongs to one question. Get ignores its callable once an answer is stored, so
// sharing a cache between two version tests would return the first test's answer for both.
CachedAnswer g_xpOrLater;
CachedAnswer g_vistaOrLater;
CachedAnswer g_win10OrLater;

// The end of the parent chain (GetParent also follows owners), and the window just below it.
HWND TopOfChain(HWND window, HWND* belowTop)
{
    // Stays null when the window has no parent, as there is then nothing below the top. For a page
    // in a sheet owned by a main window, the result is the main window and belowTop receives the
    // sheet.
    HWND below = nullptr;
    HWND current = window;
    // A chain is finite on the window system, but a bound keeps a damaged one from looping.
    for (int depth = 0; depth < (1 << 20); ++depth) {
        HWND parent = GetParent(current);
        if (!parent) break;
        below = current;
        current = parent;
    }
    if (belowTop) *belowTop = below;
    return current;
}

std::u16string WindowTitle(HWND window)
{
    WCHAR text[kTitleChars] = {};
    int n = GetWindowTextW(window, text, kTitleChars);
    return std::u16string(text, n > 0 ? static_cast<size_t>(n) : 0);
}

bool TitleHolds(const std::u16string& title, const std::u16string& pattern, const std::u16string& driverName)
{
    // An empty pattern would be found at position 0 of every title, so it has to be refused before
    // the search.
    if (pattern.empty()) return false;
    size_t first = title.find(pattern);
    return first != std::u16string::npos && IsTitleMatchOutsideDriverName(title, pattern, driverName, first);
}

std::u16string WindowsFolder(bool system)
{
    WCHAR folder[MAX_PATH] = {};
    UINT n = system ? GetSystemDirectoryW(folder, MAX_PATH) : GetWindowsDirectoryW(folder, MAX_PATH);
    // When the buffer is too small, these calls return the size they need instead of a length, so
    // a result of MAX_PATH or more means that folder holds no usable path.
    return n > 0 && n < MAX_PATH ? std::u16string(folder, n) : std::u16string();
}

// HKCU "Control Panel\Desktop" "MultiUILanguageID" as a language id; a value that is not all hexadecimal
// digits counts as absent.
bool MultiUiLanguageId(DWORD* id)
{
    WCHAR text[64] = {};
    DWORD bytes = sizeof text - sizeof(WCHAR);
    DWORD type = 0;
    qvp::ScopedKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Control Panel\\Desktop", 0, KEY_READ, qvp::Out(key)) != ERROR_SUCCESS)
        return false;
    if (RegQueryValueExW(key.get(), u"MultiUILanguageID", nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    // The byte count of a registry string may or may not include its terminating zero, so the
    // length comes from the count and the zeros at the end are stripped afterwards.
    std::u16string value(text, bytes / sizeof(WCHAR));
    while (!value.empty() && value.back() == u'\0') value.pop_back();
    // Eight hexadecimal digits are the most a DWORD can hold, so this limit also keeps the loop
    // below from overflowing.
    if (value.empty() || value.size() > 8) return false;
    DWORD n = 0;
    for (char16_t c : value) {
        int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                    : c >= u'a' && c <= u'f' ? c - u'a' + 10
                    : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                             : -1;
        if (digit < 0) return false;
        // For "0411", n goes 0, 4, 65, 1041, which is 0x0411.
        n = n * 16 + static_cast<DWORD>(digit);
    }
    *id = n;
    return true;
}

// The first of the user's preferred UI language names, through the function looked up by name, as systems
// before it have none.
bool FirstPreferredUiLanguage(std::u16string* name)
{
    using Fn = BOOL (*)(DWORD, PULONG, PZZWSTR, PULONG);
    qvp::ScopedModule kernel(LoadLibraryW(u"Kernel32.dll"));
    if (!kernel) return false;
    auto fn = reinterpret_cast<Fn>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel.get(), "GetUserPreferredUILanguages")));
    if (!fn) return false;
    ULONG count = 0;
    ULONG chars = 0;
    // With no buffer the function only reports the number of characters the list needs.
    if (!fn(MUI_LANGUAGE_NAME, &count, nullptr, &chars) || chars == 0) return false;
    // The list holds zero-terminated names one after another. Building the string from the start
    // of the buffer stops at the first zero, which picks out the first name; the extra element
    // guarantees that a zero is there.
    std::vector<WCHAR> list(chars + 1, u'\0');
    if (!fn(MUI_LANGUAGE_NAME, &count, list.data(), &chars) || count == 0) return false;
    *name = std::u16string(list.data());
    return !name->empty();
}

}  // namespace

bool IsOsVersionAtLeast(DWORD major, DWORD minor)
{
    // Both conditions are tested as one version number: the minor version counts only when the
    // major versions are equal. Version 10.0 therefore satisfies a request for 6.1, although its
    // minor version is lower.
    OSVERSIONINFOEXW wanted{};
    wanted.dwOSVersionInfoSize = sizeof wanted;
    wanted.dwMajorVersion = major;
    wanted.dwMinorVersion = minor;
    ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&wanted, VER_MAJORVERSION | VER_MINORVERSION, mask) != FALSE;
}

bool IsVistaOrLater()
{
    return g_vistaOrLater.Get([] { return IsOsVersionAtLeast(6, 0); });
}

int OsVersionCodeOf(DWORD major, DWORD minor, bool atLeast10)
{
    // 5.0, 5.1 and 5.2 become 1, 2 and 3; a higher 5.x becomes 0.
    if (major == 5) return minor <= 2 ? static_cast<int>(minor) + 1 : 0;
    if (major == 6) return 4;
    if (major > 6 && atLeast10) return 5;
    return 0;
}

int GetOsVersionCode()
{
    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&version))) return 0;
    // The major version is compared first, so a 5.x or 6.x system never runs the cached test.
    bool atLeast10 = version.dwMajorVersion > 6 && g_win10OrLater.Get([] { return IsOsVersionAtLeast(10, 0); });
    return OsVersionCodeOf(version.dwMajorVersion, version.dwMinorVersion, atLeast10);
}

bool IsShellHostedWindow(HWND window)
{
    if (!window) return false;
    HWND top = TopOfChain(window, nullptr);
    // The instance handle names the module that created the top window, which can be a library
    // rather than the program. A null handle would make the next call return the path of the
    // program itself.
    auto module = reinterpret_cast<HMODULE>(GetWindowLongPtrW(top, GWLP_HINSTANCE));
    WCHAR path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut, and its file name could not be relied on.
    if (n == 0 || n >= MAX_PATH) return false;
    std::u16string file(path, n);
    size_t slash = file.find_last_of(u"\\/:");
    if (slash != std::u16string::npos) file.erase(0, slash + 1);
    size_t dot = file.rfind(u'.');
    // Only the last extension goes: "C:\Windows\SHELL32.dll" has become "SHELL32.dll" and now
    // becomes "SHELL32". The comparison below respects case.
    if (dot != std::u16string::npos) file.resize(dot);
    return file == u"SHELL32";
}

bool IsTitleMatchOutsideDriverName(const std::u16string& title, const std::u16string& pattern,
                                   const std::u16string& driverName, size_t first)
{
    // With the pattern "Prefs" and the driver name "X Prefs", the title "X Prefs" has its only
    // match at 2, inside the name, and is refused. In "X Prefs Prefs" the search from 7 finds
    // another at 8, so it is accepted.
    if (driverName.find(pattern) == std::u16string::npos) return true;
    return title.find(pattern, first + pattern.size()) != std::u16string::npos;
}

// The title is written only on success; every failing path leaves the caller's string untouched.
// Nothing is cached, so each call reads the registry and loads the module again.
bool LoadPrintUiTitle(std::u16string* title)
{
    std::u16string folder;
    std::u16string file = u"printui.dll";
    UINT id = kIdsPreferencesTitle;
    DWORD language = 0;
    // A language id in the registry takes precedence over the system version. An id of 0x0411
    // leads to the "0411" folder below MUI\Fallback, and the older string id stays in use.
    if (MultiUiLanguageId(&language)) {
        std::u16string windows = WindowsFolder(false);
        if (windows.empty()) return false;
        char digits[16];
        // Pads to at least four lower-case digits. A DWORD gives at most eight, so the buffer is
        // large enough.
        std::snprintf(digits, sizeof digits, "%04x", static_cast<unsigned>(language));
        folder = windows + u"\\MUI\\Fallback\\" + std::u16string(digits, digits + std::strlen(digits)) + u"\\";
        file += u".mui";
    } else {
        int code = GetOsVersionCode();
        if (code == 0) return false;
        std::u16string system = WindowsFolder(true);
        if (system.empty()) return false;
        // Codes 1 to 3 are the 5.x systems, where the string is read from the library itself.
        // Later systems read it from a .mui file in a folder named after the user's language,
        // under a different string id.
        if (code <= 3) {
            folder = system + u"\\";
        } else {
            std::u16string languageName;
            if (!FirstPreferredUiLanguage(&languageName)) return false;
            folder = system + u"\\" + languageName + u"\\";
            file += u".mui";
            id = kIdsPreferencesTitleMui;
        }
    }
    std::u16string path = folder + file;
    if (path.size() >= kModulePathChars) return false;
    qvp::ScopedModule module(LoadLibraryW(path.c_str()));
    if (!module) return false;
    WCHAR text[kTitleChars] = {};
    int n = LoadStringW(module.get(), id, text, kTitleChars);
    if (n <= 0) return false;
    std::u16string found(text, static_cast<size_t>(n));
    // The newer string begins with the printer name's placeholder and a space.
    if (id == kIdsPreferencesTitleMui) found = found.size() > 3 ? found.substr(3) : std::u16string();
    // A newer string of three characters or fewer has nothing left after its prefix and counts as
    // no title.
    if (found.empty()) return false;
    *title = found;
    return true;
}

bool MatchPrintUiTitle(HWND window, const std::u16string& driverName, int* detail)
{
    // Stays null for a null window or one without a parent. The title is then empty, no pattern
    // can match, and the result is false with kDetailNoTitle.
    HWND belowTop = nullptr;
    if (window) TopOfChain(window, &belowTop);
    std::u16string title = belowTop ? WindowTitle(belowTop) : std::u16string();
    std::u16string system;
    // Tried before the fixed titles, so a title that matches both ways reports kDetailSystemTitle.
    if (LoadPrintUiTitle(&system) && TitleHolds(title, system, driverName)) {
        *detail = kDetailSystemTitle;
        return true;
    }
    for (const char16_t* known : {u"標準の設定", u"Printing Defaults"}) {
        if (TitleHolds(title, known, driverName)) {
            *detail = kDetailDefaultsTitle;
            return true;
        }
    }
    *detail = kDetailNoTitle;
    return false;
}

int GetHostUiMode(HWND window, const std::u16string& driverName, int sheetType, int* detail)
{
    int ignored = 0;
    // Lets callers pass null while the code below, including MatchPrintUiTitle, writes through the
    // pointer without testing it.
    if (!detail) detail = &ignored;
    *detail = kDetailNone;
    // Before version 5.1 the given sheet type is corrected by the hosting window. Outside the
    // shell every type becomes a document sheet, so the mode is kHostApplication. Inside it, a
    // document sheet becomes a user-default one and goes on to the title check, while other types
    // stay as they are.
    if (!g_xpOrLater.Get([] { return IsOsVersionAtLeast(5, 1); })) {
        if (!IsShellHostedWindow(window)) sheetType = kSheetDocument;
        else if (sheetType == kSheetDocument) sheetType = kSheetDocumentUserDefault;
    }
    switch (sheetType) {
    case kSheetPrinter: return kHostPrinterSheet;
    case kSheetDocumentUserDefault:
        // The only case that changes the detail; all other modes leave it at kDetailNone.
        return MatchPrintUiTitle(window, driverName, detail) ? kHostKnownPreferences : kHostOtherPreferences;
    case kSheetDocument: return kHostApplication;
    case kSheetNoParameters: return kHostNoSheet;
    case 4: return kHostSheetType4;
    default: return kHostUndetermined;
    }
}

int GetIntegrityLevelCode()
{
    if (!IsVistaOrLater()) return kIntegrityUnknown;
    // Two statements: each out-parameter hands its handle over when its own statement ends.
    qvp::ScopedHandle token;
    // A thread that impersonates has its own token, which describes its rights better than the
    // process token. Without one the call fails and the process token is used.
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, qvp::Out(token)))
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, qvp::Out(token))) return kIntegrityUnknown;
    DWORD size = 0;
    // This call is meant to fail: with no buffer it reports the needed size through
    // ERROR_INSUFFICIENT_BUFFER. Any other outcome gives no size to work with.
    if (GetTokenInformation(token.get(), TokenIntegrityLevel, nullptr, 0, &size) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0)
        return kIntegrityUnknown;
    // The label and the SID it points to share this block, so it must stay allocated until the
    // last sub-authority has been read.
    std::unique_ptr<void, decltype(&LocalFree)> block(LocalAlloc(LPTR, size), &LocalFree);
    if (!block || !GetTokenInformation(token.get(), TokenIntegrityLevel, block.get(), size, &size))
        return kIntegrityUnknown;
    PSID sid = static_cast<TOKEN_MANDATORY_LABEL*>(block.get())->Label.Sid;
    UCHAR* count = GetSidSubAuthorityCount(sid);
    if (!count || *count == 0) return kIntegrityUnknown;
    // The level is the last sub-authority of the SID: S-1-16-8192 gives 8192, the medium level.
    DWORD rid = *GetSidSubAuthority(sid, *count - 1u);
    // The levels are treated as ranges, so a value between medium and high counts as medium, and
    // system level counts as high.
    if (rid < SECURITY_MANDATORY_MEDIUM_RID) return kIntegrityLow;
    if (rid < SECURITY_MANDATORY_HIGH_RID) return kIntegrityMedium;
    return kIntegrityHigh;
}

bool IsProtectedModeProcess()
{
    // The web browser's library that answers this directly does not exist on this platform, so the answer
    // comes from the integrity level: a protected-mode process runs below medium. Where the library exists,
    // its own answer stands when it gave one.
    using Fn = HRESULT (*)(BOOL*);
    qvp::ScopedModule browser(LoadLibraryExW(u"ieframe.dll", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (browser) {
        if (auto fn = reinterpret_cast<Fn>(
                reinterpret_cast<void (*)()>(GetProcAddress(browser.get(), "IEIsProtectedModeProcess")))) {
            BOOL isProtected = FALSE;
            HRESULT hr = fn(&isProtected);
            // A failed call that left the flag at FALSE says nothing, so only then does the
            // integrity level decide.
            if (isProtected || SUCCEEDED(hr)) return isProtected != FALSE;
        }
    }
    // An unknown level counts as not protected.
    return GetIntegrityLevelCode() == kIntegrityLow;
}

std::u16string GetFolderPath(const Qvpf::FeatureFolderSource& source)
{
    // Starts empty, so a source for which the framework writes nothing yields an empty path.
    std::u16string path;
    Qvpf::GetFolderPath(source, &path);
    return path;
}

std::u16string GetDocumentsFolder()
{
    WCHAR folder[MAX_PATH] = {};
    // SHGFP_TYPE_CURRENT asks for the folder's present location, which follows a redirection by
    // the user, not its default one.
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, folder))) return {};
    return folder;
}

}  // namespace Qvui
