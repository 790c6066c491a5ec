// TEMPORARY stand-ins (weak) for the local heap that another branch implements; removed once that
// branch is merged.
#include "win/types.h"
// Stand-ins for the local heap.
#include <cstdlib>
QVPLATFORM_API HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes);
QVPLATFORM_API HLOCAL LocalFree(HLOCAL hMem);
__attribute__((weak)) HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes)
{
    return (uFlags & 0x40) ? std::calloc(1, uBytes ? uBytes : 1) : std::malloc(uBytes ? uBytes : 1);
}
__attribute__((weak)) HLOCAL LocalFree(HLOCAL hMem)
{
    std::free(hMem);
    return nullptr;
}
