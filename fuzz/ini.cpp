// Fuzzes the private-profile reader and writer with arbitrary file contents: every list, value,
// structure and write path must stay within its buffers.
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzPlatform.h"
#include "qvplatform/Platform.h"
#include "windows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The folder of the profile, made once in the program's private root.
    static const bool folder = SHCreateDirectoryExW(nullptr, u"C:\\Fuzz", nullptr) == ERROR_SUCCESS;
    (void)folder;
    const char16_t* file = u"C:\\Fuzz\\f.ini";
    if (FILE* f = std::fopen(qvp::MapPath(file).c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    WCHAR buf[64];
    WCHAR names[512];
    for (DWORD n : {1u, 2u, 3u, 7u, 64u}) {
        GetPrivateProfileStringW(nullptr, nullptr, u"d", buf, n, file);
        GetPrivateProfileStringW(u"S", nullptr, u"d", buf, n, file);
        GetPrivateProfileStringW(u"S", u"k", u"\"d\"", buf, n, file);
        GetPrivateProfileSectionW(u"S", buf, n, file);
    }
    DWORD count = GetPrivateProfileSectionNamesW(names, 512, file);
    // Read every section and its keys by name.
    for (DWORD i = 0; i < count && names[i];) {
        const WCHAR* section = names + i;
        GetPrivateProfileStringW(section, nullptr, u"", buf, 64, file);
        for (DWORD k = 0; k < 64 && buf[k];) {
            WCHAR value[32];
            GetPrivateProfileStringW(section, buf + k, u"", value, 32, file);
            BYTE block[4];
            GetPrivateProfileStructW(section, buf + k, block, 4, file);
            GetPrivateProfileIntW(section, buf + k, 0, file);
            while (k < 64 && buf[k]) ++k;
            ++k;
        }
        while (i < count && names[i]) ++i;
        ++i;
    }
    WritePrivateProfileStringW(u"S", u"k", u"v", file);
    WritePrivateProfileStringW(u"S", u"k", nullptr, file);
    WritePrivateProfileSectionW(u"T", u"a=1\0b=2\0", file);
    WritePrivateProfileStringW(u"S", nullptr, nullptr, file);
    return 0;
}
