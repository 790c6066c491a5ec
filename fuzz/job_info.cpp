// A job information blob as the rendering plug-in receives it in an escape record: the reader may read only
// within the record's length, and a record it accepts must write a blob of the size it computes.
#include <cstdint>
#include <vector>

#include "FuzzPlatform.h"
#include "framework/jcl/JobInfoRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qvfuzz::PrivateFolder();
    // One record for the program: its user and computer names are read once, and every blob lands on the
    // members the blobs before it left, as a long job's repeated records would.
    static Qvpf::CJobInfoRecord record;
    // A buffer of exactly the input's length, so that the sanitizer sees any read beyond it.
    std::vector<BYTE> blob(data, data + size);
    if (record.Deserialize(blob.data(), blob.size())) {
        std::vector<BYTE> out(record.GetBlobSize());
        if (record.Serialize(out.data(), out.size()) != out.size()) __builtin_trap();
        Qvpf::CJobInfoRecord copy;
        if (!copy.Deserialize(out.data(), out.size())) __builtin_trap();
    }
    return 0;
}
