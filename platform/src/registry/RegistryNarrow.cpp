// The narrow registry functions: names and string data pass through the ANSI code page (GetACP), as the
// ...A functions of Windows convert them.
#include "registry/RegistryForms.h"
#include "registry/RegistryKeys.h"

using namespace qvp::registry;

namespace {
std::u16string FromAcp(LPCSTR text) { return text ? qvp::FromAnsi(text) : std::u16string(); }
}  // namespace

// RegOpenKeyExA: RegOpenKeyExW with the sub-key converted from the ANSI code page.
LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult)
{
    (void)ulOptions;
    return OpenSubKey(hKey, FromAcp(lpSubKey), samDesired, phkResult);
}

// RegQueryValueExA: string data converted to the ANSI code page; sizes are those of the converted data
// (Windows may answer a larger size to a size query).
LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData)
{
    return QueryValue<char>(hKey, FromAcp(lpValueName), lpReserved, lpType, lpData, lpcbData);
}

// RegEnumValueA: RegEnumValueW with the name and string data in the ANSI code page; name counts in bytes.
LSTATUS RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    return EnumValue(hKey, dwIndex, lpValueName, lpcchValueName, lpReserved, lpType, lpData, lpcbData);
}

// RegQueryInfoKeyA: RegQueryInfoKeyW with every length measured in the ANSI code page, so that buffers
// sized from it hold the narrow names and data.
LSTATUS RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                         PFILETIME lpftLastWriteTime)
{
    return QueryInfo(hKey, lpClass, lpcchClass, lpReserved, lpcSubKeys, lpcbMaxSubKeyLen, lpcbMaxClassLen, lpcValues,
                     lpcbMaxValueNameLen, lpcbMaxValueLen, lpcbSecurityDescriptor, lpftLastWriteTime);
}
