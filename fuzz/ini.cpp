// Fuzzes the private-profile reader and writer with arbitrary file contents: every list, value,
// structure and write path must stay within its buffers. The first byte of an input chooses the size of
// the caller's buffer, the kind of read made for each key and the write that follows the reads; the rest
// is the file. Each input so makes a handful of calls, and the fuzzer covers the sizes and kinds across
// inputs rather than all of them for every input, which keeps it at thousands of inputs a second.
#include <cstdint>
#include <string>

#include "FuzzPlatform.h"
#include "windows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const unsigned control = data[0];
    const std::u16string path = qvfuzz::WriteInputFile("f.ini", data + 1, size - 1);
    const WCHAR* file = path.c_str();

    static constexpr DWORD kSizes[] = {1, 2, 3, 7, 64};
    const DWORD n = kSizes[control % 5];
    WCHAR buf[64];
    GetPrivateProfileStringW(nullptr, nullptr, u"d", buf, n, file);
    GetPrivateProfileStringW(u"S", nullptr, u"d", buf, n, file);
    GetPrivateProfileStringW(u"S", u"k", u"\"d\"", buf, n, file);
    GetPrivateProfileSectionW(u"S", buf, n, file);

    // The first few sections and keys, read by name with one kind of read per input.
    WCHAR names[512];
    const DWORD count = GetPrivateProfileSectionNamesW(names, 512, file);
    const unsigned readKind = (control / 5) % 3;
    int sections = 0;
    for (DWORD i = 0; i < count && names[i] && sections < 3; ++sections) {
        const WCHAR* section = names + i;
        WCHAR keys[64];
        GetPrivateProfileStringW(section, nullptr, u"", keys, 64, file);
        int keysRead = 0;
        for (DWORD k = 0; k < 64 && keys[k] && keysRead < 3; ++keysRead) {
            const WCHAR* key = keys + k;
            if (readKind == 0) {
                WCHAR value[32];
                GetPrivateProfileStringW(section, key, u"", value, 32, file);
            } else if (readKind == 1) {
                BYTE block[4];
                GetPrivateProfileStructW(section, key, block, 4, file);
            } else {
                GetPrivateProfileIntW(section, key, 0, file);
            }
            while (k < 64 && keys[k]) ++k;
            ++k;
        }
        while (i < count && names[i]) ++i;
        ++i;
    }

    switch ((control / 15) % 5) {
    case 0: WritePrivateProfileStringW(u"S", u"k", u"v", file); break;
    case 1: WritePrivateProfileStringW(u"S", u"k", nullptr, file); break;
    case 2: WritePrivateProfileSectionW(u"T", u"a=1\0b=2\0", file); break;
    case 3: WritePrivateProfileStringW(u"S", nullptr, nullptr, file); break;
    default: break;  // reads only
    }
    return 0;
}
