// User, computer, locale and operating-system information from the platform settings.
#pragma once

#include "win/types.h"
#include "win/error.h"

#define UNLEN 256
#define MAX_COMPUTERNAME_LENGTH 15

// User and computer -----------------------------------------------------------------------------------

// The platform's user (qvp::UserName(): QVPLATFORM_USER, else the setting "user.name", else the login name).
// *pcbBuffer counts characters with the terminator; a short buffer fails with ERROR_INSUFFICIENT_BUFFER and the
// size needed.
QVPLATFORM_API BOOL GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer);
QVPLATFORM_API BOOL GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer);
// The setting "computer.name", else the host name in upper case cut to 15 characters as NetBIOS names
// are. *nSize counts characters without the terminator on success and with it when ERROR_BUFFER_OVERFLOW.
QVPLATFORM_API BOOL GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize);
QVPLATFORM_API BOOL GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize);

// Locales ---------------------------------------------------------------------------------------------

typedef DWORD LCTYPE;

#define LANG_NEUTRAL 0x00
#define LANG_INVARIANT 0x7f
#define LANG_ENGLISH 0x09
#define LANG_GERMAN 0x07
#define LANG_FRENCH 0x0c
#define LANG_JAPANESE 0x11
#define LANG_CHINESE 0x04
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
#define SORT_DEFAULT 0x0
#define MAKELCID(lgid, srtid) ((DWORD)((((DWORD)((WORD)(srtid))) << 16) | ((DWORD)((WORD)(lgid)))))
#define LANGIDFROMLCID(lcid) ((WORD)(lcid))
#define PRIMARYLANGID(lgid) ((WORD)(lgid) & 0x3ff)
#define SUBLANGID(lgid) ((WORD)(lgid) >> 10)

#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_CUSTOM_DEFAULT 0x0c00
#define LOCALE_NEUTRAL 0x0000
#define LOCALE_INVARIANT 0x007f

#define LOCALE_NOUSEROVERRIDE 0x80000000
#define LOCALE_USE_CP_ACP 0x40000000
#define LOCALE_RETURN_NUMBER 0x20000000

#define LOCALE_ILANGUAGE 0x00000001
#define LOCALE_SENGLANGUAGE 0x00001001
#define LOCALE_SENGCOUNTRY 0x00001002
#define LOCALE_ICOUNTRY 0x00000005
#define LOCALE_IDEFAULTANSICODEPAGE 0x00001004
#define LOCALE_IDEFAULTCODEPAGE 0x0000000B
#define LOCALE_SDECIMAL 0x0000000E
#define LOCALE_STHOUSAND 0x0000000F
#define LOCALE_IMEASURE 0x0000000D
#define LOCALE_IDATE 0x00000021
#define LOCALE_SDATE 0x0000001D
#define LOCALE_STIME 0x0000001E
#define LOCALE_SSHORTDATE 0x0000001F
#define LOCALE_IPAPERSIZE 0x0000100A
#define LOCALE_SISO639LANGNAME 0x00000059
#define LOCALE_SISO3166CTRYNAME 0x0000005A

QVPLATFORM_API LCID GetUserDefaultLCID();
QVPLATFORM_API LCID GetSystemDefaultLCID();
QVPLATFORM_API LANGID GetUserDefaultLangID();
QVPLATFORM_API LANGID GetSystemDefaultLangID();
QVPLATFORM_API LANGID GetUserDefaultUILanguage();
QVPLATFORM_API LCID GetThreadLocale();
// Answers from a table of common locales; the user's own overrides come from the settings
// "locale.<item>" (for example "locale.icountry", "locale.sdecimal") unless LOCALE_NOUSEROVERRIDE.
// cchData 0 asks the size in characters with the terminator; LOCALE_RETURN_NUMBER writes a DWORD.
QVPLATFORM_API int GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData);
QVPLATFORM_API int GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData);

// Operating-system version -------------------------------------------------------------------------------

typedef struct _OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
} OSVERSIONINFOW, *POSVERSIONINFOW, *LPOSVERSIONINFOW;

typedef struct _OSVERSIONINFOEXW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
} OSVERSIONINFOEXW, *POSVERSIONINFOEXW, *LPOSVERSIONINFOEXW;

typedef struct _OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;

typedef struct _OSVERSIONINFOEXA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
} OSVERSIONINFOEXA, *POSVERSIONINFOEXA, *LPOSVERSIONINFOEXA;

static_assert(sizeof(OSVERSIONINFOW) == 276 && sizeof(OSVERSIONINFOEXW) == 284);
static_assert(sizeof(OSVERSIONINFOA) == 148 && sizeof(OSVERSIONINFOEXA) == 156);

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2
#define VER_NT_WORKSTATION 0x0000001

#define VER_MINORVERSION 0x0000001
#define VER_MAJORVERSION 0x0000002
#define VER_BUILDNUMBER 0x0000004
#define VER_PLATFORMID 0x0000008
#define VER_SERVICEPACKMINOR 0x0000010
#define VER_SERVICEPACKMAJOR 0x0000020
#define VER_SUITENAME 0x0000040
#define VER_PRODUCT_TYPE 0x0000080

#define VER_EQUAL 1
#define VER_GREATER 2
#define VER_GREATER_EQUAL 3
#define VER_LESS 4
#define VER_LESS_EQUAL 5
#define VER_AND 6
#define VER_OR 7

#define ERROR_OLD_WIN_VERSION 1150L
#ifndef ERROR_BAD_ARGUMENTS
#define ERROR_BAD_ARGUMENTS 160L
#endif

// The version is the setting "os.version" ("major.minor.build", default "10.0.19045"), with the
// service pack of "os.servicepack" (default none). Windows 8.1 and later answer 6.2 to programs without
// a compatibility manifest; this platform answers the true setting, as a manifested program sees it.
QVPLATFORM_API BOOL GetVersionExW(LPOSVERSIONINFOW lpVersionInformation);
QVPLATFORM_API BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);
QVPLATFORM_API ULONGLONG VerSetConditionMask(ULONGLONG ConditionMask, DWORD TypeMask, BYTE Condition);
QVPLATFORM_API BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW lpVersionInformation, DWORD dwTypeMask,
                                       ULONGLONG dwlConditionMask);

// Processor ------------------------------------------------------------------------------------------

#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_ARCHITECTURE_ARM 5
#define PROCESSOR_ARCHITECTURE_IA64 6
#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_ARCHITECTURE_ARM64 12
#define PROCESSOR_ARCHITECTURE_UNKNOWN 0xffff
#define PROCESSOR_AMD_X8664 8664

typedef struct _SYSTEM_INFO {
    union {
        DWORD dwOemId;
        struct {
            WORD wProcessorArchitecture;
            WORD wReserved;
        };
    };
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
} SYSTEM_INFO, *LPSYSTEM_INFO;
static_assert(sizeof(SYSTEM_INFO) == 48);

// The host's processor: AMD64 on x86-64 and ARM64 on aarch64, with its page size and processor count.
QVPLATFORM_API void GetSystemInfo(LPSYSTEM_INFO lpSystemInfo);
QVPLATFORM_API void GetNativeSystemInfo(LPSYSTEM_INFO lpSystemInfo);
