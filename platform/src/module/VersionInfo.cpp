// Version information of module files: the version resource read through the module loader, and values found in
// a block of it.
#include <algorithm>
#include <cstring>

#include "module/VersionBlock.h"
#include "qvplatform/Scoped.h"
#include "win/module.h"
#include "win/resource.h"
#include "win/version.h"

namespace {

// The version resource of a module file, loaded as a data file while the holder lives: its bytes, or null with the
// last error set.
struct VersionResource {
    qvp::ScopedModule module;
    const BYTE* data = nullptr;
    DWORD size = 0;
};

bool ReadVersionResource(LPCWSTR file, VersionResource* out)
{
    if (!file || !*file) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    out->module.reset(LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!out->module) {
        if (GetLastError() == ERROR_MOD_NOT_FOUND) SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    HRSRC found = FindResourceW(out->module.get(), MAKEINTRESOURCEW(1), RT_VERSION);
    if (!found) {
        // A module without resources has no version either.
        if (GetLastError() == ERROR_RESOURCE_DATA_NOT_FOUND || GetLastError() == ERROR_RESOURCE_NAME_NOT_FOUND)
            SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return false;
    }
    out->size = SizeofResource(out->module.get(), found);
    out->data = static_cast<const BYTE*>(LockResource(LoadResource(out->module.get(), found)));
    if (!out->data || out->size == 0) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return false;
    }
    return true;
}

}  // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle)
{
    if (lpdwHandle) *lpdwHandle = 0;
    VersionResource r;
    if (!ReadVersionResource(lptstrFilename, &r)) return 0;
    SetLastError(ERROR_SUCCESS);
    return r.size;
}

BOOL GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData)
{
    (void)dwHandle;  // ignored, as on Windows
    if (!lpData || dwLen == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    VersionResource r;
    if (!ReadVersionResource(lptstrFilename, &r)) return FALSE;
    const DWORD n = std::min(dwLen, r.size);
    std::memcpy(lpData, r.data, n);
    if (n < r.size && n >= 2) {
        // The block's stated length follows the cut, so a walk through the copy stays inside the caller's buffer.
        auto* bytes = static_cast<BYTE*>(lpData);
        bytes[0] = BYTE(n);
        bytes[1] = BYTE(n >> 8);
    }
    return TRUE;
}

BOOL VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen)
{
    if (!pBlock || !lpSubBlock || !lplpBuffer || !puLen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lplpBuffer = nullptr;
    *puLen = 0;
    const auto* block = static_cast<const BYTE*>(pBlock);
    // The block's own first WORD is its length: nothing past it is read.
    const size_t size = size_t(block[0]) | (size_t(block[1]) << 8);
    const void* value = nullptr;
    UINT length = 0;
    if (!qvp::version::FindValue(block, size, lpSubBlock, &value, &length)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    *lplpBuffer = const_cast<void*>(value);
    *puLen = length;
    return TRUE;
}
