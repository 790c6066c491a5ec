// PdlOutputStream: the buffered writer every byte of a job passes through on its way to the printer. It
// encodes numbers most significant byte first, keeps a 2,048-byte buffer so that the spooler sees large
// writes, and delivers the buffer to the destination(s) of its output mode. An item that does not fit the
// buffer goes out directly after a flush instead of being split. In mode 2 the spool file keeps a larger
// buffer of its own (SpoolFile.h): items go there at once and the stream's buffer stays empty.
//
// All operations answer 0 (or a byte count where said) on success and -1 on failure; a null stream always
// fails. A stream belongs to one job and is used on that job's thread only; it has no lock.
//
// Delivery to a file tries again only when the user answers the write-failure box with OK, and then goes on
// with the bytes not yet written; at most kPdlMaxWriteRetries boxes are shown for one delivery. Where no one
// can answer (the spooler's position) the box is taken as Cancel: the write fails and the debug log says why.
#pragma once

#include <cstdint>

#include "render/stream/SpoolFile.h"
#include "win/types.h"

namespace Qvrend {

struct RenderPdev;

inline constexpr uint32_t kPdlBufferSize = 2048;
// Boxes shown for one delivery before it fails even when every answer is OK.
inline constexpr int kPdlMaxWriteRetries = 8;
// The caption of the write-failure box, in the resource-string module.
inline constexpr UINT kPdlWriteFailureCaptionId = 4115;
// The text of the write-failure box while a form copy is saved to the form folder.
inline constexpr UINT kPdlFormFolderWriteFailureTextId = 4116;

// Where a flushed buffer goes.
enum PdlOutputMode : int16_t {
    kPdlModeClosed = 0,          // nowhere; every write fails
    kPdlModePrinter = 1,         // the printer handle
    kPdlModeSegment = 2,         // the end of the segment spool file of recorded pages
    kPdlModeFile = 3,            // the output file
    kPdlModePrinterAndFile = 4,  // the printer handle, then the output file
    kPdlModePageFile = 5,        // the output file (a temporary page file)
};

// PdlOutputStream::segmentMode.
enum PdlSegmentMode : int16_t { kSegmentIdle = 0, kSegmentReplaying = 1, kSegmentRecording = 2 };

struct PdlOutputStream {
    int16_t outputMode;    // PdlOutputMode
    HANDLE printerHandle;  // receives the buffer in modes 1 and 4; null when none; not owned unless a RAW job
    uint32_t fillCount;    // bytes waiting in the buffer
    uint8_t buffer[kPdlBufferSize];
    HMODULE resourceModule;  // the write-failure texts come from here
    HANDLE outputFile;       // modes 3, 4 and 5; INVALID_HANDLE_VALUE (or null) when none; owned
    uint32_t messageId;      // text of the write-failure box; 0: no text

    // Recorded page segments (PdlSegments.h).
    uint16_t segmentBaseIndex;  // the items of the open set are base to base + count - 1
    uint16_t segmentCount;
    ChunkBuffer segmentTable;      // SegmentEntry, one per item
    ChunkBuffer segmentDirectory;  // SegmentDirectoryEntry, one per item
    SpoolFile spool;               // the recorded items
    int16_t segmentMode;           // PdlSegmentMode
    int32_t firstRecord;           // of the item being recorded; -1 none
    int32_t lastRecord;            // of the item being recorded; -1 none
    int32_t nextRecord;            // of the item being replayed: the next header, or its end
    int32_t endPosition;           // the end of the item being replayed; while recording, the write end
    int32_t readPosition;          // of the item being replayed
};

// Makes a stream closed (mode 0) with no printer, no output file and message id 0; the texts of its boxes
// come from `resourceModule`.
void PdlInitStream(PdlOutputStream* stream, HMODULE resourceModule);

// Empties both segment tables and resets the spool file record, deleting a file it still holds (no
// clean-up of other files). Used when the stream is made and when its job's resources are freed.
int PdlResetStream(PdlOutputStream* stream);

// Emitters: append to the buffer, numbers most significant byte first.
int PdlWriteByte(PdlOutputStream* stream, uint8_t value);
int PdlWriteU16(PdlOutputStream* stream, uint32_t value);  // the low 16 bits
int PdlWriteU24(PdlOutputStream* stream, uint32_t value);  // the low 24 bits
int PdlWriteU32(PdlOutputStream* stream, uint32_t value);
int PdlWriteFloat(PdlOutputStream* stream, float value);  // IEEE 754 single precision
// 1 to 5 bytes: the first carries 0x40 for a negative value and the highest 6 bits of the magnitude, each
// further one the next 7 bits; 0x80 marks every byte but the last.
int PdlWriteVarInt(PdlOutputStream* stream, int32_t value);
// The bytes PdlWriteVarInt appends for a sign (0 or 0x40) and a magnitude, put in `out`; the result is their
// count. Called by PdlEncodeVarInt for the longer forms.
int PdlEncodeLongVarInt(uint8_t sign, uint32_t magnitude, uint8_t out[5]);
// The bytes PdlWriteVarInt appends, put in `out`; the result is their count. The one- and two-byte forms are
// inline: the path operators encode two a point, nearly always short.
inline int PdlEncodeVarInt(int32_t value, uint8_t out[5])
{
    // Sign and magnitude without a branch: along a path either sign is as likely. The magnitude is unsigned,
    // so that the most negative value has one too.
    const uint32_t negative = static_cast<uint32_t>(value >> 31);  // all ones or none
    const uint32_t m = (static_cast<uint32_t>(value) ^ negative) - negative;
    const auto sign = static_cast<uint8_t>(negative & 0x40);
    if (m < 0x40) {
        out[0] = static_cast<uint8_t>(m | sign);
        return 1;
    }
    if (m < 0x2000) {
        out[0] = static_cast<uint8_t>(0x80 | sign | m >> 7);
        out[1] = static_cast<uint8_t>(m & 0x7F);
        return 2;
    }
    return PdlEncodeLongVarInt(sign, m, out);
}
// Appends a block; the result is its length. A length of 0 answers 0 at once, even without data.
int PdlWriteBytes(PdlOutputStream* stream, uint32_t length, const void* data);

// The room PdlReserve gives when it is free already: null, with nothing delivered or written, when PdlReserve
// would first deliver waiting bytes, or has no room to give. Inline: a page's operators ask for room one by
// one.
inline uint8_t* PdlFreeRoom(PdlOutputStream* stream, uint32_t size)
{
    if (!stream) return nullptr;
    if (stream->outputMode == kPdlModeSegment) {
        // Only while an item is recorded, as for PdlAppendSegmentData.
        if (stream->fillCount != 0 || stream->segmentMode != kSegmentRecording) return nullptr;
        return SpoolFileFreeAppendRoom(&stream->spool, size);
    }
    if (stream->outputMode == kPdlModeClosed || stream->fillCount > kPdlBufferSize ||
        size > kPdlBufferSize - stream->fillCount)
        return nullptr;
    return stream->buffer + stream->fillCount;
}
// Room for an item of at most `size` bytes that the caller builds in place: the free end of the buffer, or
// in mode 2 the free end of the spool file's buffer (a recorded item only), which may write waiting bytes to
// the file to make it. The item becomes part of the output with PdlCommit; an item never committed leaves
// nothing behind. Null when there is no such room (the item would not fit without a delivery, the mode is
// 0, or in mode 2 the spool file cannot take it): the caller then hands its item to PdlWriteBytes, which
// delivers, or fails, as for any item.
inline uint8_t* PdlReserve(PdlOutputStream* stream, uint32_t size)
{
    if (uint8_t* room = PdlFreeRoom(stream, size)) return room;
    if (stream && stream->outputMode == kPdlModeSegment && stream->fillCount == 0 &&
        stream->segmentMode == kSegmentRecording)
        return SpoolFileMakeAppendRoom(&stream->spool, size);
    return nullptr;
}
// Appends the first `size` bytes built in the room PdlReserve (or PdlFreeRoom) gave, at most the size asked
// there, before any other call on the stream. They may also be built right after the commit, before any other
// call: the room stays where it is.
inline void PdlCommit(PdlOutputStream* stream, uint32_t size)
{
    if (stream->outputMode == kPdlModeSegment) {
        SpoolFileCommitAppend(&stream->spool, size);
        stream->endPosition = static_cast<int32_t>(stream->spool.size);
    } else {
        stream->fillCount += size;
    }
}

// Delivers the waiting bytes to the destination(s) of the current mode and empties the buffer whatever
// happened. 0 when the buffer was empty; fails in mode 0 or when any destination failed.
int PdlFlush(PdlOutputStream* stream);
// Flushes in the current mode, then switches to `mode`. Fails (and changes nothing) when either mode is not
// one of the six; otherwise the result is the flush result.
int PdlSetOutputMode(PdlOutputStream* stream, int mode);
// Creates `path` anew (read and write, not shared), flushes in the current mode and switches to mode 3 with
// the file as output. Fails when a file is already open or the file cannot be made; the stream then keeps
// its mode and has no new file.
int PdlOpenOutputFile(PdlOutputStream* stream, const WCHAR* path);
// Flushes, switches to mode 1 and closes the output file. Fails when there was no file or it could not be
// positioned or closed; else combines the flush and mode-switch results.
int PdlCloseOutputFile(PdlOutputStream* stream);
// Ends the stream's output: flushes into an output file still open (mode 3 or 4) and closes it, flushes to
// the printer, forgets the printer handle (not closed) and sets mode 0. Fails when there was no printer
// handle; else the result is the last flush result.
int PdlCloseStream(PdlOutputStream* stream);

// Printer output of a job's stream (RenderPdev::dataStream).
// The job's own printer handle, an empty buffer and mode 1; a null handle gives mode 0 and fails. Also the
// start of the job's recorded segments: the segment state is cleared, the job's key root for temporary
// files is set (SetJobTempKeyRoot) and the spool file record reset, deleting files that earlier jobs left
// behind under that root.
int PdlOpenPrinterOutput(RenderPdev* pdev, HANDLE printer);
// A separate RAW job on the same printer (OpenPrinterRawJob) becomes the output: bytes still waiting go to
// the previous destination first, then mode 1 with the new handle. A job that cannot be opened or started
// gives mode 0 and fails; nothing is written to the printer then.
int PdlSetPrinterOutput(RenderPdev* pdev, HANDLE printer, const WCHAR* documentName);
// On the job's own printer handle: PdlCloseStream only, the application's document goes on. On a RAW job
// of PdlSetPrinterOutput: flushes, ends the page and the document, closes the handle and sets mode 0; fails
// when any step failed (the handle is closed all the same, which aborts an unfinished document).
int PdlEndPrinterOutput(RenderPdev* pdev);
// PdlWriteBytes while the job's output has begun (RenderPdev::jobFlags has kJobOutputBegun); else fails
// and writes nothing.
int PdlWriteIfRecording(RenderPdev* pdev, uint32_t length, const void* data);

}  // namespace Qvrend
