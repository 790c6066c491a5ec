/*
 * Answers which Windows generation, processor architecture and printer-driver core are in use,
 * each as an option name from a small fixed table. The option lists come straight from static
 * arrays, while the current option is worked out again on each call and the DEVMODE arguments are
 * ignored. System facts are matched against lookup tables, and a value without a match gives
 * E_FAIL rather than a nearest guess. Option pointers handed out refer to static strings, so they
 * stay valid after the call.
 */
#include "framework/features/Feature_System.h"

#include "win/error.h"
#include "win/module.h"
#include "win/sysinfo.h"

namespace Qvpf {

namespace {

constexpr PCSTR kOSTypes[] = {"Windows2000", "WindowsXP", "Windows2003", "WindowsVista", "Windows10OrLater"};
constexpr PCSTR kCPUTypes[] = {"Intelx86", "AMD64"};
constexpr PCSTR kPluginTypes[] = {"PScript", "UniDrv"};

// Major and minor must both match. Version 5.1 gives "WindowsXP", while an unlisted pair such as
// 4.0 matches no row and ends in E_FAIL.
struct OsVersionName {
    DWORD major;
    DWORD minor;
    PCSTR option;
};
// Major 6 answers "WindowsVista" whatever its minor version.
constexpr OsVersionName kOsVersions[] = {
    {5, 0, "Windows2000"},
    {5, 1, "WindowsXP"},
    {5, 2, "Windows2003"},
};

struct ArchitectureName {
    WORD architecture;
    PCSTR option;
};
constexpr ArchitectureName kArchitectures[] = {
    {PROCESSOR_ARCHITECTURE_INTEL, "Intelx86"},
    {PROCESSOR_ARCHITECTURE_AMD64, "AMD64"},
};

// Hands out the static array itself, not a copy: the const_cast only fits the interface's type, so
// callers must neither write to the list nor free it. N comes from the array, so the count follows
// when a name is added.
template <size_t N>
HRESULT FixedList(const PCSTR (&list)[N], PCSTR** options, DWORD* count)
{
    if (!options || !count) return E_POINTER;
    *options = const_cast<PCSTR*>(list);
    *count = static_cast<DWORD>(N);
    return S_OK;
}

bool IsAtLeastWindows10()
{
    OSVERSIONINFOEXW wanted{};
    wanted.dwOSVersionInfoSize = sizeof(wanted);
    wanted.dwMajorVersion = 10;
    wanted.dwMinorVersion = 0;
    // Each condition is folded into the mask built so far, so the second call must receive the
    // first one's result. The major version is compared first and the minor decides only when the
    // majors are equal, so 10.0 and 11.0 pass and 6.3 does not.
    ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&wanted, VER_MAJORVERSION | VER_MINORVERSION, mask) != FALSE;
}

}  // namespace

CFeature_OSType::CFeature_OSType(IDeviceModelMgr* owner, CDeviceModelContainer* models, PCSTR name,
                                 BYTE needOptionUpdate)
    : CFeature_System(owner, models, name, needOptionUpdate)
{
}

HRESULT CFeature_OSType::GetAllOptions(PCSTR** options, DWORD* count) { return FixedList(kOSTypes, options, count); }

// The version is asked on every call: it is cheap, and a process that outlives a change sees it.
HRESULT CFeature_OSType::GetCurrentOptionForRaw(const DEVMODEW*, DWORD, PCSTR* option)
{
    if (!option) return E_POINTER;
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    if (!GetVersionExW(&version)) return E_FAIL;
    for (const auto& entry : kOsVersions) {
        if (version.dwMajorVersion == entry.major && version.dwMinorVersion == entry.minor) {
            *option = entry.option;
            return S_OK;
        }
    }
    if (version.dwMajorVersion == 6) {
        *option = "WindowsVista";
        return S_OK;
    }
    if (version.dwMajorVersion > 6 && IsAtLeastWindows10()) {
        *option = "Windows10OrLater";
        return S_OK;
    }
    return E_FAIL;
}

CFeature_CPUType::CFeature_CPUType(IDeviceModelMgr* owner, CDeviceModelContainer* models, PCSTR name,
                                   BYTE needOptionUpdate)
    : CFeature_System(owner, models, name, needOptionUpdate)
{
}

HRESULT CFeature_CPUType::GetAllOptions(PCSTR** options, DWORD* count)
{
    return FixedList(kCPUTypes, options, count);
}

// The native architecture, so that a 32-bit process on a 64-bit system answers the system's.
HRESULT CFeature_CPUType::GetCurrentOptionForRaw(const DEVMODEW*, DWORD, PCSTR* option)
{
    if (!option) return E_POINTER;
    HMODULE kernel = LoadLibraryW(u"Kernel32.dll");
    if (!kernel) return E_FAIL;
    using SystemInfoProc = void (*)(LPSYSTEM_INFO);
    // Looked up at run time; when the export is absent, GetSystemInfo answers instead, and that
    // reports x86 to a 32-bit process on a 64-bit system.
    auto native =
        reinterpret_cast<SystemInfoProc>(reinterpret_cast<void (*)()>(GetProcAddress(kernel, "GetNativeSystemInfo")));
    SYSTEM_INFO info{};
    if (native) native(&info);
    else GetSystemInfo(&info);
    // The function pointer is not used past this point, and info holds its own copy of the answer.
    FreeLibrary(kernel);
    for (const auto& entry : kArchitectures) {
        if (info.wProcessorArchitecture == entry.architecture) {
            *option = entry.option;
            return S_OK;
        }
    }
    return E_FAIL;
}

CFeature_PluginType::CFeature_PluginType(IDeviceModelMgr* owner, CDeviceModelContainer* models, PCSTR name,
                                         BYTE needOptionUpdate)
    : CFeature_System(owner, models, name, needOptionUpdate)
{
}

HRESULT CFeature_PluginType::GetOptionList(PCSTR** options, DWORD* count, int)
{
    return FixedList(kPluginTypes, options, count);
}

HRESULT CFeature_PluginType::GetCurrentOptionForRaw(const DEVMODEW*, DWORD, PCSTR* option)
{
    // Without a model container the answer falls back to "PScript" instead of failing.
    if (!option) return E_POINTER;
    *option = models_ && models_->IsUnidrv() ? "UniDrv" : "PScript";
    return S_OK;
}

}  // namespace Qvpf
