/*
 * Records finished pages as items at the end of a spool file and plays them back into the stream's
 * output. Recording goes from starting a set, through starting an item, appended bytes and linked
 * records, to finishing the item; replay then alternates between copying bytes up to the next
 * record and handing that record to a handler. The stream's segmentMode (idle, recording or
 * replaying) decides which calls are accepted, and its read, next-record and end positions carry a
 * replay from step to step. The PDEV functions at the end wrap these steps and mirror the state in
 * segmentState, where an item can begin only after its set.
 */
#include "render/stream/PdlSegments.h"

#include <cstring>
#include <memory>
#include <new>

#include "framework/util/Log.h"
#include "render/stream/PdlOutputStream.h"
#include "render/support/TempFiles.h"

namespace Qvrend {

namespace {

// Bytes copied at once when an item is replayed: most pages in one read and one write.
constexpr uint32_t kReplayPiece = 256 * 1024;
// Colour slots of a page, and the value of a free one.
constexpr uint32_t kMaxColorSlots = 15;
constexpr uint32_t kFreeColorSlot = 0xFFFFFF;

void PutLe16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t GetLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t GetLe32(const uint8_t* p)
{
    // Each byte is widened before it is shifted; as a plain int, a top byte of 0x80 or more would
    // be shifted into the sign bit.
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// A spool file whose failed write was given up has writable 0, so it counts as unusable for replay
// as well as for recording.
bool SpoolUsable(const PdlOutputStream* s)
{
    return s && s->spool.file && s->spool.file != INVALID_HANDLE_VALUE && s->spool.writable;
}

// Null below the base or past the table's capacity; the item count is not looked at. The pointer
// goes stale when GrowChunkBuffer moves the table, so fetch it after any growth.
SegmentDirectoryEntry* DirectoryEntry(const PdlOutputStream* s, uint32_t index)
{
    if (index < s->segmentBaseIndex) return nullptr;
    return reinterpret_cast<SegmentDirectoryEntry*>(
        ChunkBufferEntry(&s->segmentDirectory, index - s->segmentBaseIndex));
}

SegmentEntry* TableEntry(const PdlOutputStream* s, uint32_t index)
{
    if (index < s->segmentBaseIndex) return nullptr;
    return reinterpret_cast<SegmentEntry*>(ChunkBufferEntry(&s->segmentTable, index - s->segmentBaseIndex));
}

// Puts every position back to "none". The base, the count and the tables are left to the caller.
void ResetPositions(PdlOutputStream* s)
{
    s->segmentMode = kSegmentIdle;
    s->firstRecord = s->lastRecord = s->nextRecord = -1;
    s->endPosition = s->readPosition = 0;
}

// Fails a replay that found the item damaged; the stream is idle again.
int DamagedItem(PdlOutputStream* s, const char* what)
{
    Qvpf::CLog() << "segment replay: " << what << " at " << s->readPosition << " of an item ending at "
                 << s->endPosition << " (spool file of " << s->spool.size << " bytes); the replay fails\n";
    s->segmentMode = kSegmentIdle;
    return -1;
}

PdlOutputStream* StreamOf(RenderPdev* pdev) { return pdev ? pdev->dataStream : nullptr; }

// kSegmentItemOpen is 0x8001 and shares its high bit with kSegmentSetOpen, so the whole pattern is
// compared; a plain nonzero test would take an open set for an open item.
bool ItemOpen(const RenderPdev* pdev) { return (pdev->segmentState & kSegmentItemOpen) == kSegmentItemOpen; }

}  // namespace

// Stream level ------------------------------------------------------------------------------------------

int PdlStartSegmentSet(PdlOutputStream* stream, uint16_t base, uint16_t capacity)
{
    if (!stream || stream->segmentMode != kSegmentIdle || stream->outputMode == kPdlModeSegment) return -1;
    if (uint32_t{base} + capacity > 0x10000) return -1;
    // A set still open goes first, with its file.
    PdlEndSegmentSet(stream);
    // A capacity of 0 is refused here by InitChunkBuffer. The chain stops at the first failure,
    // and freeing both tables afterwards is harmless for one that was never filled.
    if (InitChunkBuffer(&stream->segmentTable, sizeof(SegmentEntry), capacity) != 0 ||
        InitChunkBuffer(&stream->segmentDirectory, sizeof(SegmentDirectoryEntry), capacity) != 0 ||
        SpoolFileCreate(&stream->spool) != 0) {
        FreeChunkBuffer(&stream->segmentTable);
        FreeChunkBuffer(&stream->segmentDirectory);
        return -1;
    }
    stream->segmentBaseIndex = base;
    stream->segmentCount = 0;
    ResetPositions(stream);
    return 0;
}

int PdlEndSegmentSet(PdlOutputStream* stream)
{
    if (!stream) return -1;
    FreeChunkBuffer(&stream->segmentTable);
    FreeChunkBuffer(&stream->segmentDirectory);
    const SpoolFile& spool = stream->spool;
    // With neither a handle nor a name there is nothing to delete and the answer is 0, so closing
    // a set that was never opened succeeds.
    const bool holdsFile = (spool.file && spool.file != INVALID_HANDLE_VALUE) || spool.name[0];
    int result = holdsFile ? SpoolFileDelete(&stream->spool) : 0;
    stream->segmentBaseIndex = 0;
    stream->segmentCount = 0;
    ResetPositions(stream);
    return result;
}

int PdlStartSegmentItem(PdlOutputStream* stream, uint32_t index)
{
    if (!stream || !SpoolUsable(stream) || stream->segmentMode != kSegmentIdle) return -1;
    if (stream->outputMode == kPdlModeClosed || stream->outputMode == kPdlModeSegment) return -1;
    // Items are recorded strictly in order: with base 10 and two items finished, only index 12 is
    // accepted.
    const uint32_t offset = uint32_t{stream->segmentCount};
    // The count is 16 bits: index 0xFFFF would make it wrap.
    if (index != uint32_t{stream->segmentBaseIndex} + offset || index >= 0xFFFF) return -1;
    // The bytes waiting belong to the output before the item.
    if (PdlFlush(stream) != 0) return -1;
    // Each growth adds the set's first capacity: with room for 4 items, the fifth (offset 4) grows
    // the table to 8. The loop ends with a failure when the capacity would pass 65,535.
    while (offset >= stream->segmentTable.capacity)
        if (GrowChunkBuffer(&stream->segmentTable) != 0) return -1;
    while (offset >= stream->segmentDirectory.capacity)
        if (GrowChunkBuffer(&stream->segmentDirectory) != 0) return -1;
    // The entry starts empty, so anything stored for this index before the item began is lost;
    // page information has to be stored after this call.
    std::memset(TableEntry(stream, index), 0, sizeof(SegmentEntry));
    // The spool size counts bytes still waiting in its buffer, so it is the true end of the data.
    // The item begins there, empty and without a record.
    const auto size = static_cast<int32_t>(stream->spool.size);
    *DirectoryEntry(stream, index) = SegmentDirectoryEntry{size, size, -1};
    stream->firstRecord = stream->lastRecord = -1;
    stream->segmentMode = kSegmentRecording;
    stream->endPosition = size;
    // Set only after the flush above has succeeded: from here on the stream's bytes belong to the
    // item.
    stream->outputMode = kPdlModeSegment;
    return 0;
}

int PdlAppendSegmentData(PdlOutputStream* stream, uint32_t length, const void* data)
{
    if (!stream || stream->segmentMode != kSegmentRecording || !SpoolUsable(stream)) {
        Qvpf::CLog() << "data stream: no segment item is being recorded to take " << length << " bytes\n";
        return -1;
    }
    // Linking a record moves the file position back into older bytes, so the end is sought
    // explicitly before each append.
    if (SpoolFileSeekEnd(&stream->spool) < 0) return -1;
    int written = SpoolFileWrite(&stream->spool, data, length);
    stream->endPosition = static_cast<int32_t>(stream->spool.size);
    return written;
}

int PdlWriteSegmentRecord(PdlOutputStream* stream, uint16_t kind, uint32_t length, const void* data)
{
    if (!stream || stream->segmentMode != kSegmentRecording || !SpoolUsable(stream)) return -1;
    if (length > 0xFFFF || (length && !data)) return -1;
    // Must come before the size is read: the bytes waiting in the stream precede the record, and
    // flushing them moves the place where its header goes.
    if (PdlFlush(stream) != 0) return -1;
    SpoolFile& spool = stream->spool;
    const uint32_t p = spool.size;
    if (p > kSpoolMaxSize - kRecordHeaderSize - length) return -1;
    if (stream->firstRecord >= 0) {
        // The previous record learns where this one lies.
        uint8_t distance[4];
        // Example: the previous header at 100 has 60 bytes of data and 20 stream bytes follow, so
        // this header lies at 188 and the distance is 88. It is written at 104, behind the kind
        // and length fields.
        PutLe32(distance, p - static_cast<uint32_t>(stream->lastRecord));
        if (SpoolFileSeek(&spool, int64_t{stream->lastRecord} + 4) < 0 ||
            SpoolFileWrite(&spool, distance, sizeof distance) != static_cast<int>(sizeof distance))
            return -1;
    }
    uint8_t header[kRecordHeaderSize];
    PutLe16(header, kind);
    PutLe16(header + 2, static_cast<uint16_t>(length));
    // Distance 0 marks the last record of the item; it stays 0 unless another record follows.
    PutLe32(header + 4, 0);
    if (SpoolFileSeek(&spool, p) < 0 ||
        SpoolFileWrite(&spool, header, sizeof header) != static_cast<int>(sizeof header))
        return -1;
    if (length && SpoolFileWrite(&spool, data, length) != static_cast<int>(length)) return -1;
    if (stream->firstRecord < 0) stream->firstRecord = static_cast<int32_t>(p);
    stream->lastRecord = static_cast<int32_t>(p);
    stream->endPosition = static_cast<int32_t>(p + kRecordHeaderSize + length);
    // Only this record may have been added since p was taken. Any other size means the positions
    // no longer describe the file.
    if (stream->endPosition != static_cast<int32_t>(spool.size)) {
        Qvpf::CLog() << "segment record: the item ends at " << stream->endPosition << " but the spool file at "
                     << spool.size << "\n";
        return -1;
    }
    return 0;
}

int PdlFinishSegmentItem(PdlOutputStream* stream)
{
    if (!stream || stream->outputMode != kPdlModeSegment || stream->segmentMode != kSegmentRecording) return -1;
    const uint32_t index = uint32_t{stream->segmentBaseIndex} + stream->segmentCount;
    // The count has not grown yet, so base + count is still the item being recorded.
    SegmentDirectoryEntry* entry = DirectoryEntry(stream, index);
    if (!entry) return -1;
    // The item's bytes go to the file now: a full disk fails the page it belongs to.
    int flushed = PdlFlush(stream);
    // Even when a flush fails the item is closed below: the mode is restored and the count grows.
    // Only the return value tells of the failure.
    if (SpoolFileFlush(&stream->spool) != 0) flushed = -1;
    stream->segmentMode = kSegmentIdle;
    stream->endPosition = static_cast<int32_t>(stream->spool.size);
    entry->firstRecord = stream->firstRecord;
    entry->end = stream->endPosition;
    stream->outputMode = kPdlModePrinter;
    ++stream->segmentCount;
    return flushed == 0 ? 0 : -1;
}

// Replaces the whole entry, including page information and colour usage stored separately.
int PdlPutSegmentEntry(PdlOutputStream* stream, uint32_t index, const SegmentEntry* entry)
{
    if (!stream || !entry) return -1;
    SegmentEntry* to = TableEntry(stream, index);
    if (!to) return -1;
    std::memcpy(to, entry, sizeof *to);
    return 0;
}

// The tables are allocated zeroed, so an index within the capacity for which nothing was stored
// yet reads as zeros.
int PdlGetSegmentEntry(const PdlOutputStream* stream, uint32_t index, SegmentEntry* entry)
{
    if (!stream || !entry) return -1;
    const SegmentEntry* from = TableEntry(stream, index);
    if (!from) return -1;
    std::memcpy(entry, from, sizeof *entry);
    return 0;
}

int PdlBeginReplay(PdlOutputStream* stream, uint32_t index)
{
    if (!stream || !SpoolUsable(stream) || stream->segmentMode != kSegmentIdle) return -1;
    // Replayed bytes go to the output; in mode 2 they would land in the file being read.
    if (stream->outputMode == kPdlModeSegment) return -1;
    // The first test keeps the subtraction from wrapping for an index below the base.
    if (index < stream->segmentBaseIndex || index - stream->segmentBaseIndex >= stream->segmentCount) return -1;
    const SegmentDirectoryEntry* entry = DirectoryEntry(stream, index);
    if (!entry) return -1;
    const int64_t size = stream->spool.size;
    // The first header must fit whole: in an item from 100 to 300, a first record at 295 is
    // refused because its header would end at 303.
    const bool placed = entry->start >= 0 && entry->start <= entry->end && entry->end <= size &&
                        (entry->firstRecord == -1 || (entry->firstRecord >= entry->start &&
                                                      int64_t{entry->firstRecord} + kRecordHeaderSize <= entry->end));
    if (!placed) {
        Qvpf::CLog() << "segment replay: item " << index << " does not lie inside the spool file\n";
        return -1;
    }
    stream->segmentMode = kSegmentReplaying;
    stream->readPosition = entry->start;
    stream->endPosition = entry->end;
    // Without a record the "next record" is the item's end, so one copy takes the whole item and
    // the next header read reports the end.
    stream->nextRecord = entry->firstRecord >= 0 ? entry->firstRecord : entry->end;
    return 0;
}

namespace {

// Copies the item's bytes up to its next record through `piece`.
int64_t CopyBytes(PdlOutputStream* stream, uint8_t* piece)
{
    if (!stream || stream->segmentMode != kSegmentReplaying) return -1;
    if (stream->readPosition > stream->nextRecord || stream->nextRecord > stream->endPosition) return -1;
    int64_t copied = 0;
    // One seek is enough, since each read moves the file position on by what it took.
    if (SpoolFileSeek(&stream->spool, stream->readPosition) < 0) return -1;
    while (stream->readPosition < stream->nextRecord) {
        uint32_t n = static_cast<uint32_t>(stream->nextRecord - stream->readPosition);
        if (n > kReplayPiece) n = kReplayPiece;
        if (SpoolFileRead(&stream->spool, piece, n) != static_cast<int>(n)) return -1;
        if (PdlWriteBytes(stream, n, piece) != static_cast<int>(n)) return -1;
        // Advanced only once the piece has been both read and written, so after a failure it still
        // marks the start of the piece that did not get through.
        stream->readPosition += static_cast<int32_t>(n);
        copied += n;
    }
    return copied;
}

}  // namespace

int64_t PdlCopySegmentBytes(PdlOutputStream* stream)
{
    std::unique_ptr<uint8_t[]> piece(new (std::nothrow) uint8_t[kReplayPiece]);
    return piece ? CopyBytes(stream, piece.get()) : -1;
}

int PdlReadRecordHeader(PdlOutputStream* stream, SegmentRecordHeader* header)
{
    if (!stream || !header) return -1;
    // The bytes before the record must have been copied first; only then do the two positions
    // meet.
    if (stream->readPosition != stream->nextRecord || stream->readPosition > stream->endPosition) return -1;
    if (stream->readPosition == stream->endPosition) {
        // A second call after the end has been reported finds the stream idle and fails instead of
        // reporting the end again.
        if (stream->segmentMode != kSegmentReplaying) return -1;
        stream->segmentMode = kSegmentIdle;
        return kRecordEndOfItem;
    }
    // Kept in 64 bits, so adding a damaged 32-bit distance cannot overflow before it is checked.
    const int64_t at = stream->readPosition;
    if (at + kRecordHeaderSize > stream->endPosition) return DamagedItem(stream, "a record header cut short");
    uint8_t bytes[kRecordHeaderSize];
    if (SpoolFileSeek(&stream->spool, at) < 0 || SpoolFileRead(&stream->spool, bytes, sizeof bytes) != sizeof bytes) {
        stream->segmentMode = kSegmentIdle;
        return kRecordReadError;
    }
    SegmentRecordHeader h{GetLe16(bytes), GetLe16(bytes + 2), GetLe32(bytes + 4)};
    const int64_t dataEnd = at + kRecordHeaderSize + h.length;
    if (dataEnd > stream->endPosition) return DamagedItem(stream, "record data beyond the item");
    int64_t next = stream->endPosition;
    if (h.distance != 0) {
        // With a header at 100, length 60 and distance 88, the data ends at 168 and the next
        // header at 188 is accepted if the item reaches at least 196. As the next header can never
        // lie before the data's end, the chain only moves forward and cannot loop.
        next = at + h.distance;
        // The next header lies after this record's data and wholly inside the item.
        if (next < dataEnd || next + kRecordHeaderSize > stream->endPosition)
            return DamagedItem(stream, "a record pointing outside the item");
    }
    // The read position now stands at the record's data. What lies between the end of that data
    // and nextRecord is ordinary stream bytes for the next copy.
    stream->readPosition = static_cast<int32_t>(at + kRecordHeaderSize);
    stream->nextRecord = static_cast<int32_t>(next);
    *header = h;
    return 0;
}

int PdlReadRecordData(PdlOutputStream* stream, uint32_t length, void* out)
{
    if (!stream || stream->segmentMode != kSegmentReplaying) return -1;
    if (length == 0) return 0;
    // The bound is the next record, not this record's own length. A caller that reads less than
    // header.length leaves the rest to be copied to the output as page bytes.
    if (!out || stream->readPosition > stream->nextRecord ||
        length > static_cast<uint32_t>(stream->nextRecord - stream->readPosition))
        return -1;
    if (SpoolFileSeek(&stream->spool, stream->readPosition) < 0 ||
        SpoolFileRead(&stream->spool, out, length) != static_cast<int>(length))
        return -1;
    stream->readPosition += static_cast<int32_t>(length);
    return static_cast<int>(length);
}

int PdlReplaySegmentItem(PdlOutputStream* stream, uint32_t index, PdlRecordHandler handler, void* context)
{
    // One piece for the item's bytes and each record's data in turn.
    static_assert(kReplayPiece >= 0xFFFF);
    std::unique_ptr<uint8_t[]> piece(new (std::nothrow) uint8_t[kReplayPiece]);
    // Returns without touching segmentMode: a refused start may mean that a recording or another
    // replay is under way, and its state must survive.
    if (!piece || PdlBeginReplay(stream, index) != 0) return -1;
    for (;;) {
        if (CopyBytes(stream, piece.get()) < 0) break;
        SegmentRecordHeader header{};
        int read = PdlReadRecordHeader(stream, &header);
        if (read == kRecordEndOfItem) return 0;
        if (read != 0 || PdlReadRecordData(stream, header.length, piece.get()) != header.length) break;
        // The data pointer is good only during the call, because the next copy reuses the same
        // buffer.
        if (handler && handler(context, stream, header, piece.get()) != 0) break;
    }
    stream->segmentMode = kSegmentIdle;
    return -1;
}

// PDEV level --------------------------------------------------------------------------------------------

int PdlSegmentBegin(RenderPdev* pdev, uint16_t base, uint16_t capacity)
{
    PdlOutputStream* s = StreamOf(pdev);
    if (!s || !(pdev->jobFlags & kJobOutputBegun) || pdev->segmentState != 0) return -1;
    // The spool file is listed under this job's own key root.
    PdlEndSegmentSet(s);
    // Initialising wipes the record, handle and buffer pointer included, so the set above must be
    // closed first.
    SpoolFileInit(&s->spool, /*cleanUp=*/false, s->spool.resourceModule, GetJobTempKeyRoot(pdev));
    if (PdlStartSegmentSet(s, base, capacity) != 0) return -1;
    pdev->segmentItemCount = 0;
    pdev->segmentBaseIndex = base;
    pdev->segmentState = kSegmentSetOpen;
    return 0;
}

int PdlSegmentItemBegin(RenderPdev* pdev, uint32_t index, uint32_t pageColorMode, uint32_t recordKinds,
                        uint32_t usageFlag, uint32_t slotCount, uint32_t value)
{
    PdlOutputStream* s = StreamOf(pdev);
    if (!s || pdev->segmentState != kSegmentSetOpen) return -1;
    if (recordKinds == 0 || (recordKinds & ~kSegmentRecordKinds)) return -1;
    // The kinds are bits: overlay mode adds its own to those asked for.
    if (pdev->overlayMode) recordKinds |= kSegmentOverlayKinds;
    // Comes before any change to the PDEV, so a refused start leaves its colour mode, state and
    // usage block as they were.
    if (PdlStartSegmentItem(s, index) != 0) return -1;
    pdev->pageColorMode = pageColorMode;
    // Example: FB (0x08) asked for in overlay mode becomes 0x08 | 0x36 = 0x3E, and the state
    // 0x803F.
    pdev->segmentState = kSegmentItemOpen | recordKinds;
    // A larger slotCount is not an error: the colour-usage block simply carries on from the page
    // before.
    if (slotCount <= kMaxColorSlots) {
        PageColorUsage& usage = pdev->pageColorUsage;
        usage.active = static_cast<int32_t>(usageFlag);
        usage.count = 0;
        usage.capacity = static_cast<uint16_t>(slotCount);
        usage.mode = static_cast<int32_t>(value);
        for (int32_t& slot : usage.colors) slot = static_cast<int32_t>(kFreeColorSlot);
    }
    return 0;
}

int PdlSegmentItemEnd(RenderPdev* pdev, uint32_t index)
{
    PdlOutputStream* s = StreamOf(pdev);
    if (!s || !ItemOpen(pdev)) return 0;
    if (index != uint32_t{s->segmentBaseIndex} + s->segmentCount) return -1;
    SegmentEntry* entry = TableEntry(s, index);
    if (!entry) return -1;
    // Taken as they stand at the end of the page, replacing what PdlStoreSegmentPageState may have
    // put there during the recording.
    entry->pageColorMode = pdev->pageColorMode;
    entry->colorUsage = pdev->pageColorUsage;
    int finished = PdlFinishSegmentItem(s);
    // Clears the item bit and all kinds, so 0x803F goes back to 0x8000 and the next item can
    // begin, even when finishing failed.
    pdev->segmentState &= ~uint32_t{0x3F};
    ++pdev->segmentItemCount;
    return finished;
}

int PdlSegmentEnd(RenderPdev* pdev)
{
    if (!pdev || pdev->segmentState == 0) return 0;
    if (ItemOpen(pdev)) return -1;
    // The job's state is cleared first, so it holds no set even if the spool file cannot be
    // deleted.
    pdev->segmentBaseIndex = 0;
    pdev->segmentItemCount = 0;
    pdev->segmentState = 0;
    return PdlEndSegmentSet(StreamOf(pdev));
}

int PdlStoreSegmentInfo(RenderPdev* pdev, const uint8_t pageInfo[32], uint32_t value, uint32_t index)
{
    PdlOutputStream* s = StreamOf(pdev);
    SegmentEntry* entry = s && pageInfo ? TableEntry(s, index) : nullptr;
    if (!entry) return -1;
    // The size comes from the entry's array; the parameter is only a pointer, and its sizeof would
    // be that of a pointer.
    std::memcpy(entry->pageInfo, pageInfo, sizeof entry->pageInfo);
    entry->value = value;
    return 0;
}

int PdlLoadSegmentInfo(RenderPdev* pdev, uint8_t pageInfo[32], uint32_t* value, uint32_t index)
{
    PdlOutputStream* s = StreamOf(pdev);
    const SegmentEntry* entry = s && pageInfo && value ? TableEntry(s, index) : nullptr;
    // On failure neither output is written.
    if (!entry) return -1;
    std::memcpy(pageInfo, entry->pageInfo, sizeof entry->pageInfo);
    *value = entry->value;
    return 0;
}

int PdlStoreSegmentPageState(RenderPdev* pdev, uint32_t pageColorMode, const PageColorUsage* usage, uint32_t index)
{
    PdlOutputStream* s = StreamOf(pdev);
    SegmentEntry* entry = s && usage ? TableEntry(s, index) : nullptr;
    if (!entry) return -1;
    // Only the mode is forced to 0; the usage block is kept unchanged in either case. With
    // dualColor set, active 0 and mode 3, the entry gets mode 0; with active 1 it gets 3.
    entry->pageColorMode = pdev->dualColor != 0 && usage->active == 0 ? 0 : pageColorMode;
    entry->colorUsage = *usage;
    return 0;
}

}  // namespace Qvrend
