// Registry handles: what an HKEY stands for (a key row, the rights it was opened with and its path from
// the root, which decides the 32-bit view), and the steps shared by the wide and narrow functions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "win/registry.h"

namespace qvp::registry {

struct OpenKey {
    int64_t id = 0;
    int64_t root = 0;
    REGSAM access = 0;
    std::vector<std::u16string> path;  // folded names from the root
    std::string platformRoot;          // the platform root whose database holds the key
};

// Resolves a handle (predefined or opened) into *key; an error status for an unknown handle or a key
// that was deleted since it was opened. The caller holds state::Lock().
LSTATUS Resolve(HKEY hKey, OpenKey* key);

// Runs body under the state lock (a write transaction when write is set, committed when body succeeds);
// a failure of the database answers ERROR_REGISTRY_IO_FAILED.
LSTATUS Run(bool write, const std::function<LSTATUS()>& body);

// The rights a key handle grants for samDesired (generic rights mapped, view flags dropped).
REGSAM MapAccess(REGSAM samDesired);

LSTATUS OpenSubKey(HKEY hKey, std::u16string_view subKey, REGSAM samDesired, PHKEY phkResult);

// Copies text plus a terminator into a buffer of *count characters; ERROR_MORE_DATA when it does not fit.
// On success *count is the length without the terminator.
template <typename Char>
LSTATUS CopyName(const std::basic_string<Char>& text, Char* out, LPDWORD count)
{
    if (text.size() >= *count) return ERROR_MORE_DATA;
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
    *count = static_cast<DWORD>(text.size());
    return ERROR_SUCCESS;
}

// Copies value bytes as RegQueryValueEx does: a null buffer asks the size; a short one answers
// ERROR_MORE_DATA with the size needed.
LSTATUS CopyData(const std::vector<uint8_t>& data, LPBYTE out, LPDWORD size);

inline void PutFileTime(int64_t t, PFILETIME ft)
{
    ft->dwLowDateTime = static_cast<DWORD>(t);
    ft->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(t) >> 32);
}

}  // namespace qvp::registry
