// Code pages, conversions between UTF-16 and narrow text, and wide-string helpers.
#pragma once

#include <cstdarg>

#include "win/types.h"
#include "win/error.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_SYMBOL 42
#define CP_UTF7 65000
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_COMPOSITECHECK 0x00000200
#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_NO_BEST_FIT_CHARS 0x00000400

// The emulated ANSI and OEM code pages: the platform settings "acp" (default 1252) and "oemcp"
// (default 437).
QVPLATFORM_API UINT GetACP();
QVPLATFORM_API UINT GetOEMCP();
QVPLATFORM_API BOOL IsValidCodePage(UINT CodePage);
QVPLATFORM_API BOOL IsDBCSLeadByte(BYTE TestChar);
QVPLATFORM_API BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar);

#define MAX_LEADBYTES 12
#define MAX_DEFAULTCHAR 2
typedef struct _cpinfo {
    UINT MaxCharSize;
    BYTE DefaultChar[MAX_DEFAULTCHAR];
    BYTE LeadByte[MAX_LEADBYTES];
} CPINFO, *LPCPINFO;
static_assert(sizeof(CPINFO) == 20);
// The code page's character size, default character and lead-byte ranges (pairs, ended by two zeros).
QVPLATFORM_API BOOL GetCPInfo(UINT CodePage, LPCPINFO lpCPInfo);

// As on Windows: cbMultiByte / cchWideChar of -1 include the terminator; a zero output size asks for
// the size needed; a short buffer fails with ERROR_INSUFFICIENT_BUFFER.
QVPLATFORM_API int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                                       LPWSTR lpWideCharStr, int cchWideChar);
QVPLATFORM_API int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                                       LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                                       LPBOOL lpUsedDefaultChar);

// Wide and narrow string helpers of kernel32/user32/shlwapi.
QVPLATFORM_API int lstrlenW(LPCWSTR lpString);
QVPLATFORM_API int lstrlenA(LPCSTR lpString);
QVPLATFORM_API int lstrcmpW(LPCWSTR a, LPCWSTR b);
QVPLATFORM_API int lstrcmpiW(LPCWSTR a, LPCWSTR b);
QVPLATFORM_API int lstrcmpA(LPCSTR a, LPCSTR b);
QVPLATFORM_API int lstrcmpiA(LPCSTR a, LPCSTR b);
QVPLATFORM_API LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src);
QVPLATFORM_API LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int iMaxLength);
QVPLATFORM_API LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src);
QVPLATFORM_API LPWSTR CharUpperW(LPWSTR lpsz);
QVPLATFORM_API LPWSTR CharLowerW(LPWSTR lpsz);
QVPLATFORM_API DWORD CharUpperBuffW(LPWSTR lpsz, DWORD cchLength);
QVPLATFORM_API DWORD CharLowerBuffW(LPWSTR lpsz, DWORD cchLength);
QVPLATFORM_API int StrCmpNIW(LPCWSTR a, LPCWSTR b, int n);
QVPLATFORM_API int _wcsicmp(const WCHAR* a, const WCHAR* b);
QVPLATFORM_API int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n);
QVPLATFORM_API size_t wcslen16(const WCHAR* s);

// wsprintfW-style formatting: %s is a wide text, %S a narrow one, %d %u %x %X %c %ld %lu %lx %%, with
// width, '-' and '0' flags; output is cut at 1024 characters as wsprintf does.
QVPLATFORM_API int wsprintfW(LPWSTR out, LPCWSTR format, ...);
QVPLATFORM_API int wvsprintfW(LPWSTR out, LPCWSTR format, va_list args);
// StringCchPrintfW: the same conversions plus precision, '*', '+', ' ' and floating point (%f %e %g), as
// the run-time behind strsafe; cut to cchDest with a terminator; S_OK, or STRSAFE_E_INSUFFICIENT_BUFFER
// when cut.
#define STRSAFE_E_INSUFFICIENT_BUFFER ((HRESULT)0x8007007AL)
#define STRSAFE_E_INVALID_PARAMETER ((HRESULT)0x80070057L)
QVPLATFORM_API HRESULT StringCchPrintfW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszFormat, ...);
QVPLATFORM_API HRESULT StringCchVPrintfW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszFormat, va_list args);
// StringCbPrintfW: the same with the size in bytes (cbDest / 2 characters).
QVPLATFORM_API HRESULT StringCbPrintfW(LPWSTR pszDest, size_t cbDest, LPCWSTR pszFormat, ...);
QVPLATFORM_API HRESULT StringCchCopyW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc);
QVPLATFORM_API HRESULT StringCchCatW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc);
QVPLATFORM_API HRESULT StringCchLengthW(LPCWSTR psz, size_t cchMax, size_t* pcchLength);
