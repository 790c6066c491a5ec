// The narrow registry functions: names and string data pass through the ANSI code page (GetACP), as the
// ...A functions of Windows convert them.
#include <algorithm>

#include "core/State.h"
#include "registry/RegistryKeys.h"
#include "registry/RegistryStore.h"
#include "sysinfo/AnsiText.h"

namespace qvp::registry {
namespace {

std::u16string FromAcp(LPCSTR text) { return text ? FromAnsi(text) : std::u16string(); }
std::string ToAcp(std::u16string_view text) { return ToAnsi(text); }

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// String data as the narrow functions hand it out: every UTF-16 unit converted, terminators included.
std::vector<uint8_t> NarrowData(const ValueData& value)
{
    if (!IsText(value.type)) return value.data;
    std::u16string wide(value.data.size() / 2, u'\0');
    std::memcpy(wide.data(), value.data.data(), wide.size() * 2);
    std::string narrow = ToAcp(wide);
    return std::vector<uint8_t>(narrow.begin(), narrow.end());
}

}  // namespace
}  // namespace qvp::registry

using namespace qvp::registry;

// RegOpenKeyExA: RegOpenKeyExW with the sub-key converted from the ANSI code page.
LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult)
{
    (void)ulOptions;
    return OpenSubKey(hKey, FromAcp(lpSubKey), samDesired, phkResult);
}

// RegQueryValueExA: string data converted to the ANSI code page; sizes are those of the converted data.
LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData)
{
    if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    return Run(false, [&]() -> LSTATUS {
        OpenKey key;
        if (LSTATUS s = Resolve(hKey, &key)) return s;
        if (!(key.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
        auto value = GetValue(key.id, FromAcp(lpValueName));
        if (!value) return ERROR_FILE_NOT_FOUND;
        if (lpType) *lpType = value->type;
        return lpcbData ? CopyData(NarrowData(*value), lpData, lpcbData) : ERROR_SUCCESS;
    });
}

// RegEnumValueA: RegEnumValueW with the name and string data in the ANSI code page; name counts in bytes.
LSTATUS RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    return Run(false, [&]() -> LSTATUS {
        OpenKey key;
        if (LSTATUS s = Resolve(hKey, &key)) return s;
        if (!(key.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
        auto value = ValueAt(key.id, dwIndex);
        if (!value) return ERROR_NO_MORE_ITEMS;
        if (LSTATUS s = CopyName(ToAcp(value->name), lpValueName, lpcchValueName)) return s;
        if (lpType) *lpType = value->type;
        return lpcbData ? CopyData(NarrowData(*value), lpData, lpcbData) : ERROR_SUCCESS;
    });
}

// RegQueryInfoKeyA: RegQueryInfoKeyW with every length measured in the ANSI code page, so that buffers
// sized from it hold the narrow names and data.
LSTATUS RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                         PFILETIME lpftLastWriteTime)
{
    if (lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
    return Run(false, [&]() -> LSTATUS {
        OpenKey key;
        if (LSTATUS s = Resolve(hKey, &key)) return s;
        if (!(key.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
        KeyInfo info = Info(key.id);
        std::string className = ToAcp(info.className);
        if (lpClass) {
            if (className.size() >= *lpcchClass) {
                *lpcchClass = static_cast<DWORD>(className.size());
                return ERROR_MORE_DATA;
            }
            CopyName(className, lpClass, lpcchClass);
        } else if (lpcchClass) {
            *lpcchClass = static_cast<DWORD>(className.size());
        }
        DWORD maxSubKey = 0, maxClass = 0;
        std::u16string subClass;
        for (DWORD i = 0; auto name = SubKeyAt(key.id, i, &subClass, nullptr); ++i) {
            maxSubKey = std::max<DWORD>(maxSubKey, static_cast<DWORD>(ToAcp(*name).size()));
            maxClass = std::max<DWORD>(maxClass, static_cast<DWORD>(ToAcp(subClass).size()));
        }
        DWORD maxName = 0, maxData = 0;
        for (const auto& value : AllValues(key.id)) {
            maxName = std::max<DWORD>(maxName, static_cast<DWORD>(ToAcp(value.name).size()));
            maxData = std::max<DWORD>(maxData, static_cast<DWORD>(NarrowData(value).size()));
        }
        if (lpcSubKeys) *lpcSubKeys = info.subKeys;
        if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = maxSubKey;
        if (lpcbMaxClassLen) *lpcbMaxClassLen = maxClass;
        if (lpcValues) *lpcValues = info.values;
        if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = maxName;
        if (lpcbMaxValueLen) *lpcbMaxValueLen = maxData;
        if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
        if (lpftLastWriteTime) PutFileTime(info.lastWrite, lpftLastWriteTime);
        return ERROR_SUCCESS;
    });
}
