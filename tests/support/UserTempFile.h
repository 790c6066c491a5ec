// A file of the current user's temporary folder, where the per-document settings files lie; the platform root
// must be chosen first.
#pragma once

#include <string>

#include "windows.h"

namespace qvtest {

inline std::u16string UserTempFile(const std::u16string& name)
{
    WCHAR folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    return std::u16string(folder, length) + name;
}

}  // namespace qvtest
