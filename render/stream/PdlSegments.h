// Recorded page segments. Pages that are sent again or in another order (copies made by the driver, last
// page first, booklets, imposition, posters, form registration, security marking) are recorded as items of a
// segment set: while an item is recorded the stream is in output mode 2 and its bytes go to the end of the
// stream's spool file, together with small records that stand for the page-dependent operators which are
// made again when the item is replayed. Records never split an operator.
//
// Spool file layout: the items one after the other; item i from its start to its end offset (the segment
// directory). A record is an 8-byte header, little-endian, then its data:
//   u16 kind, u16 data length, u32 distance from this header to the next record header of the item (0 for
//   the last record).
//
// Replay reads the file back with every header and length checked against the item's end and the file's
// size: a damaged item fails its replay (with a line in the debug log) and nothing is read past the end.
//
// The stream-level operations work on a PdlOutputStream; the PDEV-level ones (PdlSegment…) keep the
// segment state of the job in its RenderPdev and are what the page control calls. All answer 0 on success
// and -1 on failure unless said otherwise; a refused call changes nothing.
#pragma once

#include <cstdint>

#include "render/pdev/RenderPdev.h"
#include "render/stream/PdlOutputStream.h"
#include "win/types.h"

namespace Qvrend {

struct PdlOutputStream;

// Record kinds.
inline constexpr uint16_t kRecordPageSetup = 0;   // 60 bytes: the page set-up ("Ec" and what follows)
inline constexpr uint16_t kRecordFB = 1;          // no data
inline constexpr uint16_t kRecordED = 2;          // no data
inline constexpr uint16_t kRecordPageMatrix = 3;  // 72 bytes
inline constexpr uint16_t kRecordAR = 4;          // no data
inline constexpr uint32_t kRecordHeaderSize = 8;

// PdlReadRecordHeader's answers besides 0 (a header) and -1 (positions disagree: a damaged item).
inline constexpr int kRecordEndOfItem = 3;
inline constexpr int kRecordReadError = 255;

// One entry of the segment table, kept per item.
struct SegmentEntry {
    uint8_t pageInfo[32];  // stored and read by the page control
    uint32_t value;        // stored with the page information
    PageColorUsage colorUsage;
    uint32_t pageColorMode;
};
static_assert(sizeof(SegmentEntry) == 116);

// One entry of the segment directory: where an item lies in the spool file.
struct SegmentDirectoryEntry {
    int32_t start;
    int32_t end;
    int32_t firstRecord;  // -1 when the item has no record
};
static_assert(sizeof(SegmentDirectoryEntry) == 12);

// A record header as read back.
struct SegmentRecordHeader {
    uint16_t kind;
    uint16_t length;
    uint32_t distance;
};

// RenderPdev::segmentState.
inline constexpr uint32_t kSegmentSetOpen = 0x8000;
inline constexpr uint32_t kSegmentItemOpen = 0x8001;
inline constexpr uint32_t kSegmentRecordKinds = 0x3E;  // the kinds an item may write as records
// 0x04 page set-up, 0x08 "FB", 0x10 "ED", 0x20 page matrix; 0x02 as the page control decides.
inline constexpr uint32_t kSegmentRecordsPageSetup = 0x04;
inline constexpr uint32_t kSegmentRecordsFB = 0x08;
inline constexpr uint32_t kSegmentRecordsED = 0x10;
inline constexpr uint32_t kSegmentRecordsPageMatrix = 0x20;
// The kinds every item of a job in overlay mode keeps as records.
inline constexpr uint32_t kSegmentOverlayKinds = 0x36;
// Bits a recorded page matrix carries to its replay: the matrix belongs to the form overlay (it is kept as it
// is), it places a stamp or header on a booklet cell, or it places the cell itself (no gutter or creep).
inline constexpr uint32_t kSegmentMatrixOverlay = 0x40;
inline constexpr uint32_t kSegmentMatrixStamp = 0x80;
inline constexpr uint32_t kSegmentMatrixCell = 0x100;

// Stream level ------------------------------------------------------------------------------------------

// Opens a set whose items get the indices base, base + 1 …: both tables with room for `capacity` items,
// state idle, a new spool file. On failure both tables are freed.
int PdlStartSegmentSet(PdlOutputStream* stream, uint16_t base, uint16_t capacity);
// Closes the set: both tables freed, the spool file deleted (it stays listed for clean-up when it cannot
// be), base and count 0, state idle. -1 when the file could not be deleted.
int PdlEndSegmentSet(PdlOutputStream* stream);
// Starts recording the item `index`, which must be base + count, while the stream is idle with a usable
// spool file: flushes, makes room in the tables, clears the item's entry, and sets output mode 2.
int PdlStartSegmentItem(PdlOutputStream* stream, uint32_t index);
// Appends bytes to the item being recorded (the writer's delivery in mode 2); the bytes written.
int PdlAppendSegmentData(PdlOutputStream* stream, uint32_t length, const void* data);
// Flushes the stream into the item, then appends a record of `kind` with `length` bytes of data (at most
// 65,535), linking it from the item's previous record.
int PdlWriteSegmentRecord(PdlOutputStream* stream, uint16_t kind, uint32_t length, const void* data);
// Flushes into the item and ends it: its directory entry gets its end and first record, the stream goes back
// to mode 1 and the count grows by one. Fails unless an item is being recorded in mode 2.
int PdlFinishSegmentItem(PdlOutputStream* stream);
// The segment-table entry of an index from base to base + capacity - 1 (the item being recorded included).
int PdlPutSegmentEntry(PdlOutputStream* stream, uint32_t index, const SegmentEntry* entry);
int PdlGetSegmentEntry(const PdlOutputStream* stream, uint32_t index, SegmentEntry* entry);
// Starts replaying a recorded item (base to base + count - 1) while idle and not in mode 2.
int PdlBeginReplay(PdlOutputStream* stream, uint32_t index);
// Copies the item's stream bytes from the read position up to its next record (or its end) to the stream's
// output; the bytes copied.
int64_t PdlCopySegmentBytes(PdlOutputStream* stream);
// Reads the next record header at the read position: 0 with the header; kRecordEndOfItem at the end of the
// item (the state goes back to idle); kRecordReadError when the file cannot be read; -1 when the read
// position is not where the previous header pointed, or the header is damaged (its data or its successor
// would lie beyond the item).
int PdlReadRecordHeader(PdlOutputStream* stream, SegmentRecordHeader* header);
// Reads `length` bytes of the record's data at the read position (never beyond the next record or the
// item's end) and advances it; 0 for length 0, else the bytes read.
int PdlReadRecordData(PdlOutputStream* stream, uint32_t length, void* out);

// Acts on one record during PdlReplaySegmentItem: writes what the record stands for. 0 to go on.
using PdlRecordHandler = int (*)(void* context, PdlOutputStream* stream, const SegmentRecordHeader& header,
                                 const uint8_t* data);
// Replays a whole item: its bytes go to the stream's output, each record to `handler` (null: records are
// skipped). 0 at the item's end; -1 when the item is damaged, a read or write fails, or the handler fails
// (the state is idle again either way).
int PdlReplaySegmentItem(PdlOutputStream* stream, uint32_t index, PdlRecordHandler handler, void* context);

// PDEV level --------------------------------------------------------------------------------------------

// Opens a set once the job's output has begun and no set is open.
int PdlSegmentBegin(RenderPdev* pdev, uint16_t base, uint16_t capacity);
// Starts recording a page as item `index`. `recordKinds` must be a nonempty part of kSegmentRecordKinds; in
// overlay mode (RenderPdev::overlayMode) the kinds of kSegmentOverlayKinds are added. With `slotCount` at
// most 15 the page's colour-usage block starts anew: active `usageFlag`, capacity `slotCount`, mode `value`.
int PdlSegmentItemBegin(RenderPdev* pdev, uint32_t index, uint32_t pageColorMode, uint32_t recordKinds,
                        uint32_t usageFlag, uint32_t slotCount, uint32_t value);
// Ends the open item `index`: its entry keeps the page colour mode and colour usage. 0 when no item is open.
int PdlSegmentItemEnd(RenderPdev* pdev, uint32_t index);
// Closes the set and deletes the spool file; 0 without a set; fails while an item is open.
int PdlSegmentEnd(RenderPdev* pdev);
// The 32 bytes of page information and the value kept with an item (other fields of its entry kept).
int PdlStoreSegmentInfo(RenderPdev* pdev, const uint8_t pageInfo[32], uint32_t value, uint32_t index);
int PdlLoadSegmentInfo(RenderPdev* pdev, uint8_t pageInfo[32], uint32_t* value, uint32_t index);
// Keeps the page colour mode and colour usage with an item; the mode is kept as 0 when two-colour printing
// is on (RenderPdev::dualColor) and the page was not marked for colour counting (its usage flag is 0).
int PdlStoreSegmentPageState(RenderPdev* pdev, uint32_t pageColorMode, const PageColorUsage* usage, uint32_t index);

}  // namespace Qvrend
