// SpoolFile: a temporary file of the job that is written and read back through one record, which keeps the
// file's size (the highest position ever written) and the position it believes the file is at. The pages
// recorded for replay lie in one (PdlOutputStream::spool); the raster output keeps another as scratch space.
// Bytes appended at the end wait in the record (up to kSpoolPendingBytes, in a buffer the record holds with
// its file) and go to the file in one write when they fill it (those up to a page boundary of the file; the
// few after it wait on), before anything is read back, and at SpoolFileFlush (which the end of each recorded
// item calls): a page is appended with few large writes instead of one write per flush of the stream.
//
// A write to the file that fails (a full disk) is reported in the write-failure box: OK tries again with
// the bytes not yet written, never with bytes already in the file; Cancel, or a box no one can answer,
// gives up and makes the file unusable for the rest of the job (its writable flag is cleared). At most
// kSpoolMaxWriteRetries boxes are shown for one write. Reads and seeks are checked against the size first,
// so a read never goes past what was written.
//
// ChunkBuffer: a growable table of fixed-size, zero-filled entries that index the recorded items.
//
// All operations answer -1 on failure; a refused call leaves the record as it was. A record belongs to one
// job and is used on that job's thread only.
#pragma once

#include <cstdint>

#include "render/support/TempFiles.h"
#include "win/types.h"

namespace Qvrend {

// The resource strings of the write-failure box: its caption, and its text, in which "%c" stands for the
// drive of the file.
inline constexpr UINT kSpoolWriteFailureCaptionId = 4123;
inline constexpr UINT kSpoolWriteFailureTextId = 4124;
// Boxes shown for one write before it fails even when every answer is OK.
inline constexpr int kSpoolMaxWriteRetries = 8;
// The largest size of a spool file: its offsets are kept in signed 32 bits.
inline constexpr uint32_t kSpoolMaxSize = 0x7FFFFFFF;
inline constexpr uint32_t kSpoolPointerUnknown = 0xFFFFFFFF;
// Appended bytes go to the file in pieces of this size that begin and end at its multiples in the file, as long
// as they come in small appends: each write costs a call into the system, and the file system takes a few MB
// markedly faster in large pieces, and faster still when they begin and end at such multiples (it then keeps
// each in a few large blocks of memory).
inline constexpr uint32_t kSpoolWriteChunk = 2 * 1024 * 1024;
// Bytes of appends that wait before they are written: a piece and some room beyond it, for the append that
// fills the piece.
inline constexpr uint32_t kSpoolPendingBytes = kSpoolWriteChunk + 64 * 1024;
// Where a whole piece cannot go, the waiting bytes that make room for more go to the file up to a multiple of
// this in the file.
inline constexpr uint32_t kSpoolWriteAlign = 4096;

struct SpoolFile {
    HMODULE resourceModule;  // the texts of the write-failure box
    HANDLE file;             // INVALID_HANDLE_VALUE when no file is open; owned
    WCHAR name[MAX_PATH];    // empty when none
    uint32_t size;           // highest position ever written
    uint32_t position;       // where the record believes the file is
    uint32_t writable;       // set when made; cleared when a failed write is given up
    uint32_t filePointer;    // where the handle is; kSpoolPointerUnknown after a failed call
    // The registry root under which the file is listed for clean-up (the job's, TempFiles.h).
    WCHAR keyRoot[kTempKeyRootChars];
    // Appended bytes not yet written: the last pendingCount bytes below the size.
    uint32_t pendingCount;
    uint8_t* pending;  // kSpoolPendingBytes while the record has a file, else null; owned
    // The free room for appends, as one bound: the waiting bytes and an append put there stay below it. It is
    // kSpoolPendingBytes, or less where the end of the file would pass kSpoolMaxSize, and 0 while the file
    // cannot be written; it is set again whenever the bytes waiting go out or the file changes otherwise.
    uint32_t appendLimit;
};

// Resets the record: no file, empty name, size and position 0, not writable, the given module. With
// `cleanUp` the temporary files still listed under `keyRoot` from earlier jobs are deleted first
// (CleanupTrackedTempFiles). A null `keyRoot` keeps the root the record has (kDefaultTempKeyRoot when none).
// A file the record still holds is not closed, nor its buffer freed: call SpoolFileDelete first.
int SpoolFileInit(SpoolFile* spool, bool cleanUp, HMODULE resourceModule, const WCHAR* keyRoot);
// Deletes a file the record still holds, makes a temporary file (CreateTempFileName), opens it anew for
// reading and writing without sharing and lists it for clean-up; size and position 0, writable. Fails when
// no temporary file, or no memory for its buffer of waiting bytes, can be had.
int SpoolFileCreate(SpoolFile* spool);
// Closes and deletes the file and frees the buffer of waiting bytes (they are not written); when the file is
// gone its clean-up entry is removed (else it stays listed for a later job). Then resets the record (no
// clean-up, same module and root). -1 when closing or deleting failed.
int SpoolFileDelete(SpoolFile* spool);
// Writes at the current position; the bytes written, 0 for length 0. A write that would make the file
// larger than kSpoolMaxSize fails before anything is written. An append may wait in the record; a failure
// of the bytes waiting shows at the write that sends them.
int SpoolFileWrite(SpoolFile* spool, const void* data, uint32_t length);
// Writes the appended bytes that wait; 0 when there are none or they were written.
int SpoolFileFlush(SpoolFile* spool);
// Room for up to `length` bytes (below kSpoolPendingBytes) at the end of the file, among the appends that
// wait: a caller builds its bytes there and appends them with SpoolFileCommitAppend, without a copy. Null,
// with nothing changed but the waiting bytes possibly written, when there is no usable file, the end would
// pass kSpoolMaxSize, or writing the waiting bytes to make room failed; SpoolFileWrite then tells why.
uint8_t* SpoolFileMakeAppendRoom(SpoolFile* spool, uint32_t length);
// The room SpoolFileMakeAppendRoom gives when the buffer has it free already, inline: a page's operators ask
// for room one by one. Null, with nothing written, when waiting bytes would have to be written first or there
// is no room to give.
inline uint8_t* SpoolFileFreeAppendRoom(const SpoolFile* spool, uint32_t length);
// Appends the first `length` bytes of the room either gave (at most the length asked there):
// they wait with the others, and the position is the new end.
inline void SpoolFileCommitAppend(SpoolFile* spool, uint32_t length);
// Reads `length` bytes at the current position; fails, reading nothing, when position + length exceeds the
// size, and fails when the file gives fewer bytes (it was cut short behind the job's back).
int SpoolFileRead(SpoolFile* spool, void* out, uint32_t length);
// Moves to `offset` (0 to the size); answers it.
int64_t SpoolFileSeek(SpoolFile* spool, int64_t offset);
// Moves to the end (the size); answers it. Fails when the file's real end is elsewhere.
int64_t SpoolFileSeekEnd(SpoolFile* spool);
// The size (high-water mark).
int64_t SpoolFileTell(const SpoolFile* spool);
// Shows the write-failure box; the button pressed (IDOK or IDCANCEL), IDCANCEL for a null record and where
// no one can answer.
int SpoolFileWriteErrorBox(const SpoolFile* spool);
// The text of the box: every "%c" of `format` becomes the drive letter of `fileName` (upper case; a space
// when the name has no drive); every other character, any other '%' among them, stays as it is.
std::u16string FormatSpoolWriteFailureText(const WCHAR* format, const WCHAR* fileName);

inline uint8_t* SpoolFileFreeAppendRoom(const SpoolFile* spool, uint32_t length)
{
    if (uint64_t{spool->pendingCount} + length < spool->appendLimit) return spool->pending + spool->pendingCount;
    return nullptr;
}

inline void SpoolFileCommitAppend(SpoolFile* spool, uint32_t length)
{
    spool->pendingCount += length;
    spool->size += length;
    spool->position = spool->size;
}

struct ChunkBuffer {
    uint16_t capacity;    // entries allocated
    uint16_t entrySize;   // bytes of one entry
    uint16_t growthStep;  // entries added by each growth: the initial capacity
    uint8_t* entries;     // zero-filled; owned
};

// A table of `capacity` zero-filled entries. Fails for a capacity or entry size of 0 and when the memory
// cannot be had; the table is then empty.
int InitChunkBuffer(ChunkBuffer* table, uint16_t entrySize, uint16_t capacity);
// Adds growthStep zero-filled entries, keeping the others. Fails (changing nothing) when the capacity would
// pass 65,535 or the memory cannot be had.
int GrowChunkBuffer(ChunkBuffer* table);
// Frees the memory and clears every field.
void FreeChunkBuffer(ChunkBuffer* table);
// The entry at `index`, or null when the index is not below the capacity.
uint8_t* ChunkBufferEntry(const ChunkBuffer* table, uint32_t index);

}  // namespace Qvrend
