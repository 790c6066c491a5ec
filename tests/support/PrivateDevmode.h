// A DEVMODE for the tests of the private part's readers: a Unidrv DEVMODE with its public part, a 16-byte core
// part that names its size at offset 8, then a private part of the current layout with room for valuesRoom
// bytes of values (zero).
#pragma once

#include <cstring>
#include <vector>

#include "framework/settings/OemDevmode.h"

namespace qvtest {

// Where the values block of such a DEVMODE begins.
constexpr size_t kPrivateValuesAt = sizeof(DEVMODEW) + 16 + Qvpf::kOemHeaderSize;

inline std::vector<BYTE> MakePrivateDevmode(DWORD valuesRoom)
{
    constexpr WORD kCore = 16;
    const DWORD partSize = Qvpf::kOemHeaderSize + valuesRoom;
    std::vector<BYTE> buffer(sizeof(DEVMODEW) + kCore + partSize, 0);
    auto* devmode = reinterpret_cast<DEVMODEW*>(buffer.data());
    devmode->dmSize = sizeof(DEVMODEW);
    devmode->dmDriverExtra = static_cast<WORD>(kCore + partSize);
    BYTE* driver = buffer.data() + sizeof(DEVMODEW);
    std::memcpy(driver + 8, &kCore, 2);
    Qvpf::OemDevmodeHeader header{};
    header.size = header.size2 = partSize;
    header.signature = header.signature2 = Qvpf::kOemSignature;
    header.version = header.version2 = Qvpf::kOemVersionCurrent;
    std::memcpy(driver + kCore, &header, sizeof(header));
    return buffer;
}

}  // namespace qvtest
