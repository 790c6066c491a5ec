// A DEVMODE from a document handed to the debug log's dumps: the public fields and the dmFields bits are
// read only within the input, whatever its dmSize and dmDriverExtra claim.
#include <cstdint>
#include <sstream>
#include <vector>

#include "framework/util/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A buffer of exactly the input's length, so that the sanitizer sees any read beyond it.
    std::vector<BYTE> bytes(data, data + size);
    const auto* devmode = size ? reinterpret_cast<const DEVMODEW*>(bytes.data()) : nullptr;
    std::ostringstream sink;
    Qvpf::DumpPublicDevmode(sink, devmode, bytes.size());
    Qvpf::DumpDmFields(sink, devmode, bytes.size());
    return 0;
}
