// Arbitrary bytes as a DEVMODE handed to a document-event handler of either core: a copy is taken only when its
// sizes fit what was handed over, the plug-in's block it points at always lies inside the copy, and a later
// copy never leaves the pointer in the freed one.
#include <cstdint>
#include <vector>

#include "ui/docevents/DocEvent.h"

namespace {

template <typename Handler>
void Check(const uint8_t* data, size_t size, bool keep)
{
    Handler handler(nullptr);
    for (int round = 0; round < 2; ++round) {
        const std::vector<uint8_t> bytes(data, data + size);
        const size_t taken =
            handler.TakeDevmode(reinterpret_cast<const DEVMODEW*>(bytes.data()), keep && round == 1, bytes.size());
        if (taken > size) __builtin_trap();
        const std::vector<BYTE>& copy = handler.DevmodeCopy();
        const BYTE* block = handler.OemDevmode();
        if (block && (block < copy.data() || block + 8 > copy.data() + copy.size())) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const bool keep = data[0] & 1;
    Check<Qvui::CDocEventPCLRKQ>(data + 1, size - 1, keep);
    Check<Qvui::CDocEventPS>(data + 1, size - 1, keep);
    return 0;
}
