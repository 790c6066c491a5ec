// Automation strings and the task allocator.
#include <cstdlib>
#include <cstring>
#include <limits>

#include "win/oleauto.h"

namespace {

// The byte count stands in the four bytes before the characters; the block starts there.
constexpr size_t kPrefix = sizeof(uint32_t);

}  // namespace

// Windows: SysAllocStringLen. Same.
BSTR SysAllocStringLen(const WCHAR* psz, UINT cch)
{
    // The byte count must fit its 32-bit field.
    if (cch > (std::numeric_limits<uint32_t>::max() - kPrefix) / sizeof(WCHAR) - 1) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + (size_t(cch) + 1) * sizeof(WCHAR)));
    if (!block) return nullptr;
    const uint32_t bytes = cch * uint32_t(sizeof(WCHAR));
    std::memcpy(block, &bytes, kPrefix);
    auto* text = reinterpret_cast<WCHAR*>(block + kPrefix);
    if (psz) std::memcpy(text, psz, size_t(cch) * sizeof(WCHAR));
    else std::memset(text, 0, size_t(cch) * sizeof(WCHAR));
    text[cch] = 0;
    return text;
}

// Windows: SysAllocString. Same.
BSTR SysAllocString(const WCHAR* psz)
{
    if (!psz) return nullptr;
    size_t length = 0;
    while (psz[length]) ++length;
    if (length > std::numeric_limits<UINT>::max()) return nullptr;
    return SysAllocStringLen(psz, UINT(length));
}

// Windows: SysStringLen. Same.
UINT SysStringLen(BSTR bstr)
{
    if (!bstr) return 0;
    uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<unsigned char*>(bstr) - kPrefix, kPrefix);
    return bytes / sizeof(WCHAR);
}

// Windows: SysFreeString. Same (no string cache).
void SysFreeString(BSTR bstr)
{
    if (bstr) std::free(reinterpret_cast<unsigned char*>(bstr) - kPrefix);
}

// Windows: CoTaskMemAlloc. Same; a request of 0 bytes answers a block all the same.
LPVOID CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb ? cb : 1); }

// Windows: CoTaskMemFree. Same.
void CoTaskMemFree(LPVOID pv) { std::free(pv); }
