// Fuzzes the DEVMODE emulation map's reader with arbitrary configuration files, then maps a DEVMODE through
// whatever map it built: every count the file names must stay bounded and every mapping inside its lists.
// The first four bytes of an input give the DEVMODE's dmSize, dmCollate and dmDefaultSource; the rest is the
// file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzPlatform.h"
#include "framework/settings/DmeMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    const std::u16string path = qvfuzz::WriteInputFile("d.cfg", data + 4, size - 4);
    Qvpf::ScopedDmeMap map = Qvpf::LoadDmeMap(path.c_str());
    if (!map) return 0;

    DEVMODEW devmode{};
    devmode.dmSize = static_cast<WORD>(data[0] % (sizeof devmode + 1));
    devmode.dmCollate = static_cast<SHORT>(data[1] % 3);
    devmode.dmDefaultSource = static_cast<SHORT>(data[2] | (data[3] << 8));
    devmode.dmMediaType = static_cast<DWORD>(data[2]) << 1;
    Qvpf::DmeMapDevmodeFields(map.get(), &devmode);
    DWORD fields = 0;
    Qvpf::DmeComputeFields(map.get(), 0x7FFFFFF, static_cast<uint16_t>(devmode.dmCollate), &fields);
    std::vector<Qvpf::DmeBinPair> pairs;
    Qvpf::DmeGetChangedBinMappings(map.get(), &pairs);
    for (int index = 0; index < Qvpf::kDmeEntryCount; ++index) {
        int16_t merge = 0;
        Qvpf::DmeGetMerge(map.get(), index, &merge);
        if (map->entries[static_cast<size_t>(index)].mappings.size() > Qvpf::kDmeMaxMappings) abort();
    }
    return 0;
}
