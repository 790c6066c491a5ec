// Wide and narrow string helpers of kernel32, user32, shlwapi and the C run-time.
#include <cstring>

#include "text/CodePages.h"
#include "win/text.h"

using qvp::text::ToLower;
using qvp::text::ToUpper;

namespace {

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Compares up to n units (n < 0: whole texts), folding with `fold` when given.
template <typename Fold>
int CompareUnits(const WCHAR* a, const WCHAR* b, long long n, Fold fold)
{
    for (long long i = 0; n < 0 || i < n; ++i) {
        WCHAR x = fold(a[i]), y = fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
    return 0;
}

WCHAR Same(WCHAR c) { return c; }

}  // namespace

// Windows: length in UTF-16 units; a null pointer gives 0. Differs: an invalid non-null pointer is not caught.
int lstrlenW(LPCWSTR lpString) { return lpString ? static_cast<int>(wcslen16(lpString)) : 0; }

// Windows: length in bytes; a null pointer gives 0.
int lstrlenA(LPCSTR lpString) { return lpString ? static_cast<int>(std::strlen(lpString)) : 0; }

// Windows: compares with the user locale's word sort. Differs: ordinal order of UTF-16 units; a null
// text sorts first as on Windows.
int lstrcmpW(LPCWSTR a, LPCWSTR b)
{
    if (!a || !b) return a ? 1 : (b ? -1 : 0);
    return CompareUnits(a, b, -1, Same);
}

// Windows: case-insensitive word-sort comparison. Differs: ordinal order after simple upper-casing.
int lstrcmpiW(LPCWSTR a, LPCWSTR b)
{
    if (!a || !b) return a ? 1 : (b ? -1 : 0);
    return CompareUnits(a, b, -1, ToUpper);
}

// Windows: narrow lstrcmp in the ANSI code page's word sort. Differs: byte order.
int lstrcmpA(LPCSTR a, LPCSTR b)
{
    if (!a || !b) return a ? 1 : (b ? -1 : 0);
    return Sign(std::strcmp(a, b));
}

// Windows: narrow case-insensitive comparison. Differs: the texts are compared as UTF-16 of the ANSI
// code page, ordinally after upper-casing.
int lstrcmpiA(LPCSTR a, LPCSTR b)
{
    if (!a || !b) return a ? 1 : (b ? -1 : 0);
    return Sign(qvp::text::CompareNoCase(qvp::text::AnsiToWide(a), qvp::text::AnsiToWide(b)));
}

// Windows: copies with the terminator and answers dst; null arguments answer null.
LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src)
{
    if (!dst || !src) return nullptr;
    size_t n = wcslen16(src);
    std::memmove(dst, src, (n + 1) * sizeof(WCHAR));
    return dst;
}

// Windows: copies at most iMaxLength - 1 units and always terminates (nothing for iMaxLength 0).
LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int iMaxLength)
{
    if (!dst || !src) return nullptr;
    if (iMaxLength <= 0) return dst;
    int i = 0;
    for (; i < iMaxLength - 1 && src[i]; ++i) dst[i] = src[i];
    dst[i] = 0;
    return dst;
}

// Windows: appends src to dst; null arguments answer null.
LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src)
{
    if (!dst || !src) return nullptr;
    lstrcpyW(dst + wcslen16(dst), src);
    return dst;
}

// Windows: upper-cases a text in place, or one character passed in the low word of the pointer.
LPWSTR CharUpperW(LPWSTR lpsz)
{
    auto v = reinterpret_cast<uintptr_t>(lpsz);
    if ((v >> 16) == 0) return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(ToUpper(static_cast<WCHAR>(v))));
    for (WCHAR* p = lpsz; *p; ++p) *p = ToUpper(*p);
    return lpsz;
}

// Windows: lower-cases a text in place, or one character passed in the low word of the pointer.
LPWSTR CharLowerW(LPWSTR lpsz)
{
    auto v = reinterpret_cast<uintptr_t>(lpsz);
    if ((v >> 16) == 0) return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(ToLower(static_cast<WCHAR>(v))));
    for (WCHAR* p = lpsz; *p; ++p) *p = ToLower(*p);
    return lpsz;
}

// Windows: upper-cases cchLength units in place and answers the count.
DWORD CharUpperBuffW(LPWSTR lpsz, DWORD cchLength)
{
    if (!lpsz) return 0;
    for (DWORD i = 0; i < cchLength; ++i) lpsz[i] = ToUpper(lpsz[i]);
    return cchLength;
}

// Windows: lower-cases cchLength units in place and answers the count.
DWORD CharLowerBuffW(LPWSTR lpsz, DWORD cchLength)
{
    if (!lpsz) return 0;
    for (DWORD i = 0; i < cchLength; ++i) lpsz[i] = ToLower(lpsz[i]);
    return cchLength;
}

// shlwapi: case-insensitive comparison of at most n units. Differs: ordinal after upper-casing.
int StrCmpNIW(LPCWSTR a, LPCWSTR b, int n)
{
    if (n <= 0) return 0;
    if (!a || !b) return a ? 1 : (b ? -1 : 0);
    return CompareUnits(a, b, n, ToUpper);
}

// C run-time: case-insensitive comparison folding to lower case. Differs: folds all of Unicode (the
// run-time's "C" locale folds only A-Z).
int _wcsicmp(const WCHAR* a, const WCHAR* b) { return CompareUnits(a, b, -1, ToLower); }

// C run-time: _wcsicmp over at most n units; folds as _wcsicmp.
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n)
{
    return n == 0 ? 0 : CompareUnits(a, b, static_cast<long long>(n), ToLower);
}

// wcslen for UTF-16 (wchar_t is 32 bits here).
size_t wcslen16(const WCHAR* s)
{
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}
