// A DEVMODE from a document handed to the readers of the plug-in's private part: locating the part under both
// cores, its header and versions, and items at offsets the input chooses. Nothing may read past the input.
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/settings/OemDevmode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The last 8 bytes, when there are enough, choose an item's offset and size; the rest is the DEVMODE, in a
    // buffer of exactly its length so that the sanitizer sees any read beyond it.
    DWORD item[2] = {0, 0};
    if (size >= 8 + sizeof(DEVMODEW)) {
        std::memcpy(item, data + size - 8, 8);
        size -= 8;
    }
    std::vector<BYTE> bytes(data, data + size);
    auto* devmode = size ? reinterpret_cast<DEVMODEW*>(bytes.data()) : nullptr;
    for (Qvpf::CoreKind kind : {Qvpf::CoreKind::Unidrv, Qvpf::CoreKind::PostScript, Qvpf::CoreKind::None}) {
        auto part = Qvpf::FindOEMDevmode(devmode, bytes.size(), kind);
        if (!part) continue;
        Qvpf::OemDevmodeHeader header = part->ReadHeader();
        const DWORD version = Qvpf::EffectiveVersion(header);
        volatile DWORD sink = Qvpf::ValuesOffset(version);
        if (BYTE* at = part->Item(item[0], item[1])) {
            for (DWORD i = 0; i < item[1]; ++i) sink = sink + at[i];
            std::memset(at, 0, item[1]);
        }
        part->WriteHeader(header);
        (void)sink;
    }
    return 0;
}
