// The operating-system version and the processor.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "qvplatform/Modules.h"
#include "qvplatform/Platform.h"
#include "sysinfo/Settings.h"
#include "win/module.h"
#include "win/muilang.h"
#include "win/sysinfo.h"

namespace {

struct Version {
    DWORD major = 10, minor = 0, build = 19045;
    WORD servicePack = 0;
};

Version Current()
{
    Version v;
    if (auto text = qvp::TrySetting("os.version"); text && !text->empty()) {
        unsigned major = 0, minor = 0, build = 0;
        int fields = std::sscanf(text->c_str(), "%u.%u.%u", &major, &minor, &build);
        if (fields >= 2) {
            v.major = major;
            v.minor = minor;
            v.build = fields == 3 ? build : 0;
        }
    }
    if (auto sp = qvp::TrySetting("os.servicepack"); sp && !sp->empty()) {
        unsigned n = 0;
        if (std::sscanf(sp->c_str(), "%u", &n) == 1 && n <= 0xFFFF) v.servicePack = static_cast<WORD>(n);
    }
    return v;
}

template <typename Info, typename ExInfo, typename Char>
BOOL FillVersion(Info* info)
{
    if (!info || (info->dwOSVersionInfoSize != sizeof(Info) && info->dwOSVersionInfoSize != sizeof(ExInfo))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    Version v = Current();
    info->dwMajorVersion = v.major;
    info->dwMinorVersion = v.minor;
    info->dwBuildNumber = v.build;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    char csd[32] = "";
    if (v.servicePack) std::snprintf(csd, sizeof csd, "Service Pack %u", v.servicePack);
    for (size_t i = 0; i < sizeof csd; ++i) info->szCSDVersion[i] = static_cast<Char>(csd[i]);
    if (info->dwOSVersionInfoSize == sizeof(ExInfo)) {
        auto* ex = reinterpret_cast<ExInfo*>(info);
        ex->wServicePackMajor = v.servicePack;
        ex->wServicePackMinor = 0;
        ex->wSuiteMask = 0x0100;  // VER_SUITE_SINGLEUSERTS, as a desktop Windows answers
        ex->wProductType = VER_NT_WORKSTATION;
        ex->wReserved = 0;
    }
    return TRUE;
}

// The bit of a VER_ type in a condition mask: three bits per type, in the order of the type bits.
int ConditionShift(DWORD type)
{
    for (int bit = 0; bit < 8; ++bit)
        if (type == (1u << bit)) return bit * 3;
    return -1;
}

BYTE ConditionOf(ULONGLONG mask, DWORD type) { return static_cast<BYTE>((mask >> ConditionShift(type)) & 7); }

bool Compare(int order, BYTE condition)
{
    switch (condition) {
    case VER_EQUAL: return order == 0;
    case VER_GREATER: return order > 0;
    case VER_GREATER_EQUAL: return order >= 0;
    case VER_LESS: return order < 0;
    case VER_LESS_EQUAL: return order <= 0;
    }
    return false;
}

int Order(DWORD have, DWORD want) { return have < want ? -1 : have > want ? 1 : 0; }

}  // namespace

// GetVersionExW: the version of the setting "os.version"; a size other than the two structures' fails with
// ERROR_INSUFFICIENT_BUFFER. No compatibility shim lowers it to 6.2 as Windows does for unmanifested programs.
BOOL GetVersionExW(LPOSVERSIONINFOW lpVersionInformation)
{
    return FillVersion<OSVERSIONINFOW, OSVERSIONINFOEXW, WCHAR>(lpVersionInformation);
}

// GetVersionExA: the same with an OSVERSIONINFOA (148 bytes) or OSVERSIONINFOEXA.
BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation)
{
    return FillVersion<OSVERSIONINFOA, OSVERSIONINFOEXA, CHAR>(lpVersionInformation);
}

// VerSetConditionMask: stores the condition in the three bits of each type named in TypeMask.
ULONGLONG VerSetConditionMask(ULONGLONG ConditionMask, DWORD TypeMask, BYTE Condition)
{
    for (int bit = 0; bit < 8; ++bit) {
        if (!(TypeMask & (1u << bit))) continue;
        int shift = bit * 3;
        ConditionMask = (ConditionMask & ~(7ULL << shift)) | (static_cast<ULONGLONG>(Condition & 7) << shift);
    }
    return ConditionMask;
}

// VerifyVersionInfoW: major, minor and service-pack numbers compare as one version, under the condition of
// the highest of them that is tested (so 10.0 satisfies ">= 6.1"), as Windows compares them; a mismatch
// answers FALSE with ERROR_OLD_WIN_VERSION.
BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW info, DWORD dwTypeMask, ULONGLONG dwlConditionMask)
{
    if (!info || dwTypeMask == 0 || (dwTypeMask & ~0xFFu)) {
        SetLastError(ERROR_BAD_ARGUMENTS);
        return FALSE;
    }
    Version v = Current();
    bool ok = true;
    struct Part {
        DWORD type, have, want;
    } const parts[] = {
        {VER_MAJORVERSION, v.major, info->dwMajorVersion},
        {VER_MINORVERSION, v.minor, info->dwMinorVersion},
        {VER_SERVICEPACKMAJOR, v.servicePack, info->wServicePackMajor},
        {VER_SERVICEPACKMINOR, 0, info->wServicePackMinor},
    };
    BYTE condition = 0;
    int order = 0;
    for (const auto& part : parts) {
        if (!(dwTypeMask & part.type)) continue;
        if (!condition) condition = ConditionOf(dwlConditionMask, part.type);
        if (order == 0) order = Order(part.have, part.want);
    }
    if (condition) ok = Compare(order, condition);
    if (ok && (dwTypeMask & VER_BUILDNUMBER))
        ok = Compare(Order(v.build, info->dwBuildNumber), ConditionOf(dwlConditionMask, VER_BUILDNUMBER));
    if (ok && (dwTypeMask & VER_PLATFORMID))
        ok = Compare(Order(VER_PLATFORM_WIN32_NT, info->dwPlatformId), ConditionOf(dwlConditionMask, VER_PLATFORMID));
    if (ok && (dwTypeMask & VER_PRODUCT_TYPE))
        ok = Compare(Order(VER_NT_WORKSTATION, info->wProductType), ConditionOf(dwlConditionMask, VER_PRODUCT_TYPE));
    if (ok && (dwTypeMask & VER_SUITENAME)) {
        WORD have = 0x0100;
        BYTE c = ConditionOf(dwlConditionMask, VER_SUITENAME);
        ok = c == VER_AND ? (have & info->wSuiteMask) == info->wSuiteMask
                          : c == VER_OR ? (have & info->wSuiteMask) != 0 : false;
    }
    if (!ok) SetLastError(ERROR_OLD_WIN_VERSION);
    return ok ? TRUE : FALSE;
}

// GetSystemInfo: the host's processor and page size; the address range is that of 64-bit Windows.
void GetSystemInfo(LPSYSTEM_INFO lpSystemInfo)
{
    if (!lpSystemInfo) return;
    *lpSystemInfo = SYSTEM_INFO{};
#if defined(__aarch64__)
    lpSystemInfo->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
    lpSystemInfo->dwProcessorType = 0;
#else
    lpSystemInfo->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
    lpSystemInfo->dwProcessorType = PROCESSOR_AMD_X8664;
#endif
    long page = sysconf(_SC_PAGESIZE);
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    lpSystemInfo->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
    lpSystemInfo->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(0x10000);
    lpSystemInfo->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(0x7FFFFFFEFFFF);
    lpSystemInfo->dwNumberOfProcessors = cpus > 0 ? static_cast<DWORD>(std::min<long>(cpus, 64)) : 1;
    DWORD cpuCount = lpSystemInfo->dwNumberOfProcessors;
    lpSystemInfo->dwActiveProcessorMask = cpuCount >= 64 ? ~DWORD_PTR(0) : (DWORD_PTR(1) << cpuCount) - 1;
    lpSystemInfo->dwAllocationGranularity = 65536;
    lpSystemInfo->wProcessorLevel = 6;
}

// GetNativeSystemInfo: the same as GetSystemInfo, since every process here is a native 64-bit one.
void GetNativeSystemInfo(LPSYSTEM_INFO lpSystemInfo) { GetSystemInfo(lpSystemInfo); }

namespace {

// Kernel32 is loadable by name, so that callers that look up a system function at run time (as they
// must for one that older Windows versions lack) find the platform's own.
struct Kernel32Registrar {
    Kernel32Registrar()
    {
        qvp::RegisterBuiltinModule(u"kernel32.dll",
                                   {
                                       {"GetNativeSystemInfo", reinterpret_cast<void*>(&GetNativeSystemInfo)},
                                       {"GetSystemInfo", reinterpret_cast<void*>(&GetSystemInfo)},
                                       {"GetUserPreferredUILanguages",
                                        reinterpret_cast<void*>(&GetUserPreferredUILanguages)},
                                       // The loader, for callers that bind it by name.
                                       {"LoadLibraryExA", reinterpret_cast<void*>(&LoadLibraryExA)},
                                       {"FreeLibrary", reinterpret_cast<void*>(&FreeLibrary)},
                                       {"GetProcAddress", reinterpret_cast<void*>(&GetProcAddress)},
                                   });
    }
} g_kernel32Registrar;

}  // namespace
