// TEMPORARY stand-ins (weak) for text and path helpers that another branch implements; removed once
// that branch is merged.
#include <algorithm>
#include <cctype>

#include "qvplatform/Platform.h"
#include "win/text.h"

namespace qvp {
// Two forms are accepted: a path starting with '/' passes through unchanged, and a drive path
// needs a letter, ':' and '\'. So C:\Data\a.txt becomes Root() + "/drive_c/Data/a.txt", while a
// relative path or C:/Data gives an empty string.
__attribute__((weak)) std::string MapPath(std::u16string_view p)
{
    std::string s = ToUtf8(p);
    if (!s.empty() && s[0] == '/') return s;
    if (s.size() < 3 || s[1] != ':' || s[2] != '\\') return {};
    std::string out = Root() + "/drive_" + char(std::tolower(static_cast<unsigned char>(s[0])));
    // Starts at the backslash after the colon, which becomes the separator following the drive
    // folder.
    for (size_t i = 2; i < s.size(); ++i) out += s[i] == '\\' ? '/' : s[i];
    return out;
}
}  // namespace qvp

__attribute__((weak)) size_t wcslen16(const WCHAR* s)
{
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}
__attribute__((weak)) int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        // Only A to Z are folded; other characters compare by code unit.
        WCHAR x = a[i] >= 'A' && a[i] <= 'Z' ? a[i] + 32 : a[i];
        WCHAR y = b[i] >= 'A' && b[i] <= 'Z' ? b[i] + 32 : b[i];
        if (x != y) return x < y ? -1 : 1;
        // Both strings end here, which lets _wcsicmp pass SIZE_MAX as the limit.
        if (!x) return 0;
    }
    return 0;
}
__attribute__((weak)) int _wcsicmp(const WCHAR* a, const WCHAR* b) { return _wcsnicmp(a, b, SIZE_MAX); }

// ASCII-only stand-ins for the code-page conversions.
__attribute__((weak)) int MultiByteToWideChar(UINT, DWORD, LPCSTR s, int n, LPWSTR out, int cch)
{
    // A negative n means terminated input, and the terminator is converted and counted too: "ab"
    // gives 3 with n = -1, but 2 and no terminator with n = 2.
    std::u16string w = qvp::ToUtf16(n < 0 ? std::string(s) + '\0' : std::string(s, static_cast<size_t>(n)));
    if (cch == 0) return static_cast<int>(w.size());
    if (static_cast<int>(w.size()) > cch) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(w.begin(), w.end(), out);
    return static_cast<int>(w.size());
}
__attribute__((weak)) int WideCharToMultiByte(UINT, DWORD, LPCWSTR s, int n, LPSTR out, int cb, LPCSTR, LPBOOL)
{
    std::string a = qvp::ToUtf8(n < 0 ? std::u16string(s) + u'\0' : std::u16string(s, static_cast<size_t>(n)));
    // A zero cb only asks for the size, in bytes rather than characters.
    if (cb == 0) return static_cast<int>(a.size());
    if (static_cast<int>(a.size()) > cb) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(a.begin(), a.end(), out);
    return static_cast<int>(a.size());
}

// Stand-ins for the local heap.
#include <cstdlib>
QVPLATFORM_API HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes);
QVPLATFORM_API HLOCAL LocalFree(HLOCAL hMem);
__attribute__((weak)) HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes)
{
    // Zero bytes are raised to one, since malloc(0) may return null and look like a failure.
    return (uFlags & 0x40) ? std::calloc(1, uBytes ? uBytes : 1) : std::malloc(uBytes ? uBytes : 1);
}
__attribute__((weak)) HLOCAL LocalFree(HLOCAL hMem)
{
    std::free(hMem);
    return nullptr;
}
