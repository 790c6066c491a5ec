// Recorded items whose bytes are damaged: the input is a u32 (little-endian) that becomes the item's first
// record offset (its low bit set: the item has none), then the item's bytes, which are recorded into a spool
// file as they stand and replayed with every record read and handed back to the output. A replay may fail;
// it must never read beyond the item or loop.
#include <cstdint>
#include <cstring>

#include "FuzzPlatform.h"
#include "render/stream/PdlOutputStream.h"
#include "render/stream/PdlSegments.h"

namespace {

using namespace Qvrend;

int EchoRecord(void*, PdlOutputStream* stream, const SegmentRecordHeader& header, const uint8_t* data)
{
    return PdlWriteBytes(stream, header.length, data) < 0 ? -1 : 0;
}

PdlOutputStream& Stream()
{
    static PdlOutputStream* stream = [] {
        auto* s = new PdlOutputStream;
        PdlInitStream(s, nullptr);
        if (PdlOpenOutputFile(s, u"C:\\replayed.bin") != 0) abort();
        return s;
    }();
    return *stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1u << 20)) return 0;
    PdlOutputStream& s = Stream();
    uint32_t first = 0;
    std::memcpy(&first, data, 4);
    if (PdlStartSegmentSet(&s, 0, 1) != 0 || PdlStartSegmentItem(&s, 0) != 0) abort();
    const uint32_t length = static_cast<uint32_t>(size - 4);
    if (length && PdlWriteBytes(&s, length, data + 4) != static_cast<int>(length)) abort();
    if (PdlFinishSegmentItem(&s) != 0) abort();
    auto* entry = reinterpret_cast<SegmentDirectoryEntry*>(s.segmentDirectory.entries);
    entry->firstRecord = (first & 1) || length == 0 ? -1 : static_cast<int32_t>((first >> 1) % length);
    s.outputMode = kPdlModeFile;
    PdlReplaySegmentItem(&s, 0, EchoRecord, nullptr);
    // The output file is emptied now and then, so that it does not grow with the run.
    if (SetFilePointer(s.outputFile, 0, nullptr, FILE_BEGIN) != 0 || !SetEndOfFile(s.outputFile)) abort();
    PdlEndSegmentSet(&s);
    return 0;
}
