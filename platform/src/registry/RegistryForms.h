// The wide and the narrow registry functions differ only in how they spell names and string data: as
// stored (UTF-16), or in the ANSI code page. These templates hold what the two families share.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "registry/RegistryKeys.h"
#include "registry/RegistryStore.h"
#include "sysinfo/AnsiText.h"

namespace qvp::registry {

inline std::u16string Spell(const std::u16string& text, char16_t) { return text; }
inline std::string Spell(const std::u16string& text, char) { return ToAnsi(text); }

inline bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Value data as a family hands it out; the narrow one converts every UTF-16 unit of string data,
// terminators included, so that sizes are those of the converted text.
inline std::vector<uint8_t> DataFor(const ValueData& value, char16_t) { return value.data; }
inline std::vector<uint8_t> DataFor(const ValueData& value, char)
{
    if (!IsText(value.type)) return value.data;
    std::u16string wide(value.data.size() / 2, u'\0');
    std::memcpy(wide.data(), value.data.data(), wide.size() * 2);
    std::string narrow = ToAnsi(wide);
    return std::vector<uint8_t>(narrow.begin(), narrow.end());
}

// String data stored without its terminator gets one in the caller's buffer when the buffer has room for
// it, as Windows' RegQueryValueEx adds it; the size answered stays that of the stored data.
template <typename Char>
void TerminateInPlace(DWORD type, const std::vector<uint8_t>& data, LPBYTE out, DWORD room)
{
    if (!out || !IsText(type) || data.size() % sizeof(Char) != 0 || room < data.size() + sizeof(Char)) return;
    Char last{};
    if (!data.empty()) std::memcpy(&last, data.data() + data.size() - sizeof(Char), sizeof(Char));
    if (!data.empty() && last == Char{}) return;
    const Char zero{};
    std::memcpy(out + data.size(), &zero, sizeof(Char));
}

// RegQueryValueEx: a null data pointer asks the size; a short buffer answers ERROR_MORE_DATA with the size.
template <typename Char>
LSTATUS QueryValue(HKEY hKey, const std::u16string& name, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                   LPDWORD lpcbData)
{
    if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    return Run(false, [&]() -> LSTATUS {
        OpenKey key;
        if (LSTATUS s = Resolve(hKey, &key)) return s;
        if (!(key.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
        auto value = GetValue(key.id, name);
        if (!value) return ERROR_FILE_NOT_FOUND;
        if (lpType) *lpType = value->type;
        if (!lpcbData) return ERROR_SUCCESS;
        const DWORD room = *lpcbData;
        auto data = DataFor(*value, Char{});
        if (LSTATUS s = CopyData(data, lpData, lpcbData)) return s;
        TerminateInPlace<Char>(value->type, data, lpData, room);
        return ERROR_SUCCESS;
    });
}

// RegEnumValue: the name follows RegEnumKeyEx's count rules (terminator counted going in, not coming out)
// and the data RegQueryValueEx's.
template <typename Char>
LSTATUS EnumValue(HKEY hKey, DWORD dwIndex, Char* lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                  LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    return Run(false, [&]() -> LSTATUS {
        OpenKey key;
        if (LSTATUS s = Resolve(hKey, &key)) return s;
        if (!(key.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
        auto value = ValueAt(key.id, dwIndex);
        if (!value) return ERROR_NO_MORE_ITEMS;
        if (LSTATUS s = CopyName(Spell(value->name, Char{}), lpValueName, lpcchValueName)) return s;
        if (lpType) *lpType = value->type;
        return lpcbData ? CopyData(DataFor(*value, Char{}), lpData, lpcbData) : ERROR_SUCCESS;
    });
}

// RegQueryInfoKey: name lengths in the family's characters without terminator, data length in bytes, all
// measured as that family hands them out; there are no security descriptors here, so their size is 0.
template <typename Char>
LSTATUS QueryInfo(HKEY hKey, Char* lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                  LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                  LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime)
{
    if (lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
    return Run(false, [&]() -> LSTATUS {
        OpenKey key;
        if (LSTATUS s = Resolve(hKey, &key)) return s;
        if (!(key.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
        KeyHeader header = Header(key.id);
        auto className = Spell(header.className, Char{});
        if (lpClass) {
            if (className.size() >= *lpcchClass) {
                *lpcchClass = static_cast<DWORD>(className.size());
                return ERROR_MORE_DATA;
            }
            CopyName(className, lpClass, lpcchClass);
        } else if (lpcchClass) {
            *lpcchClass = static_cast<DWORD>(className.size());
        }
        auto subKeys = AllSubKeys(key.id);
        DWORD maxSubKey = 0, maxClass = 0, maxName = 0, maxData = 0, values = 0;
        for (const auto& sub : subKeys) {
            maxSubKey = std::max<DWORD>(maxSubKey, static_cast<DWORD>(Spell(sub.name, Char{}).size()));
            maxClass = std::max<DWORD>(maxClass, static_cast<DWORD>(Spell(sub.className, Char{}).size()));
        }
        // Sizes come from the store without the data, but for string data the narrow family converts.
        ForEachValueSize(key.id, /*withText=*/sizeof(Char) == 1, [&](const ValueSize& value) {
            ++values;
            maxName = std::max<DWORD>(maxName, static_cast<DWORD>(Spell(value.name, Char{}).size()));
            size_t size = value.size;
            if (sizeof(Char) == 1 && IsText(value.type))
                size = DataFor(ValueData{{}, value.type, value.text}, Char{}).size();
            maxData = std::max<DWORD>(maxData, static_cast<DWORD>(size));
        });
        if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(subKeys.size());
        if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = maxSubKey;
        if (lpcbMaxClassLen) *lpcbMaxClassLen = maxClass;
        if (lpcValues) *lpcValues = values;
        if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = maxName;
        if (lpcbMaxValueLen) *lpcbMaxValueLen = maxData;
        if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
        if (lpftLastWriteTime) PutFileTime(header.lastWrite, lpftLastWriteTime);
        return ERROR_SUCCESS;
    });
}

}  // namespace qvp::registry
