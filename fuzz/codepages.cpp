// Fuzzes the code-page conversions with arbitrary bytes: size queries, conversions into exact and short
// buffers, and the way back, in single-byte, double-byte and UTF-8 code pages.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzPlatform.h"
#include "windows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    static const UINT kPages[] = {CP_UTF8, 1252, 932, 936, 949, 950, 437, 1251};
    UINT cp = kPages[data[0] % (sizeof kPages / sizeof kPages[0])];
    DWORD flags = (data[1] & 1) ? MB_ERR_INVALID_CHARS : 0;
    const char* text = reinterpret_cast<const char*>(data + 2);
    int len = static_cast<int>(size - 2);
    if (len == 0) return 0;
    int need = MultiByteToWideChar(cp, flags, text, len, nullptr, 0);
    if (need <= 0) return 0;
    std::vector<WCHAR> wide(static_cast<size_t>(need));
    if (MultiByteToWideChar(cp, flags, text, len, wide.data(), need) != need) __builtin_trap();
    if (need > 1) MultiByteToWideChar(cp, flags, text, len, wide.data(), need - 1);  // short: must fail cleanly
    BOOL used = FALSE;
    BOOL* usedPtr = cp == CP_UTF8 ? nullptr : &used;
    DWORD wflags = cp == CP_UTF8 ? 0 : ((data[1] & 2) ? WC_NO_BEST_FIT_CHARS : 0);
    int back = WideCharToMultiByte(cp, wflags, wide.data(), need, nullptr, 0, nullptr, usedPtr);
    if (back <= 0) return 0;
    std::string narrow(static_cast<size_t>(back), '\0');
    if (WideCharToMultiByte(cp, wflags, wide.data(), need, narrow.data(), back, nullptr, usedPtr) != back)
        __builtin_trap();
    if (back > 1) WideCharToMultiByte(cp, wflags, wide.data(), need, narrow.data(), back - 1, nullptr, usedPtr);
    return 0;
}
