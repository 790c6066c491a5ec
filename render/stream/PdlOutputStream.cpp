/*
 * Buffers the bytes of a print job and delivers them to a printer handle, an output file, both, or
 * the recorded-segment spool file. The emitters encode their value into bytes and hand them to
 * Append, which copies them into the stream's buffer or, when they do not fit, flushes and passes
 * them to Deliver; Deliver picks the destination from outputMode. Mode changes therefore flush
 * first, so that waiting bytes still reach the old destination. A job's output starts with
 * PdlOpenPrinterOutput, may move to a separate job with PdlSetPrinterOutput, and ends with
 * PdlEndPrinterOutput.
 */
#include "render/stream/PdlOutputStream.h"

#include <cstring>
#include <memory>
#include <new>

#include "framework/util/Log.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/OutputFiles.h"
#include "render/stream/PdlSegments.h"
#include "render/support/RenderMessageBox.h"
#include "render/support/TempFiles.h"
#include "win/file.h"
#include "win/message.h"
#include "win/msgbox.h"
#include "win/resource.h"
#include "win/spooler.h"

namespace Qvrend {

namespace {

// Longest box text, and longest caption of a box from a flush and from a direct write, in characters.
constexpr int kBoxTextChars = 255;
constexpr int kFlushCaptionChars = 255;
constexpr int kDirectCaptionChars = 31;

// A range test is enough because the modes run from 0 to 5 without a gap; a mode added to the enum
// must keep that, and move the upper bound.
bool IsKnownMode(int mode) { return mode >= kPdlModeClosed && mode <= kPdlModePageFile; }
// Both null and INVALID_HANDLE_VALUE count as no file.
bool HasOutputFile(const PdlOutputStream& s) { return s.outputFile && s.outputFile != INVALID_HANDLE_VALUE; }

// The write-failure box: OK tries again, Cancel gives up. Where no one can answer it is taken as Cancel.
int AskWriteFailure(const PdlOutputStream& s, int captionChars)
{
    // Both buffers start zeroed, so a string that cannot be loaded shows as empty text. When
    // memory runs out no box appears and the answer is Cancel.
    std::unique_ptr<WCHAR[]> text(new (std::nothrow) WCHAR[kBoxTextChars + 1]());
    std::unique_ptr<WCHAR[]> caption(new (std::nothrow) WCHAR[captionChars + 1]());
    if (!text || !caption) return IDCANCEL;
    if (s.messageId) LoadStringW(s.resourceModule, s.messageId, text.get(), kBoxTextChars + 1);
    LoadStringW(s.resourceModule, kPdlWriteFailureCaptionId, caption.get(), captionChars + 1);
    Qvpf::CLog() << "data stream: writing the output file failed (error " << GetLastError() << ")\n";
    return ShowRenderMessageBox(GetActiveWindow(), text.get(), caption.get(),
                                MB_OKCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND, IDCANCEL);
}

// Writes the block to the output file. After a failed or short write the user may try again, which goes
// on with the bytes not yet written: no byte reaches the file twice.
int DeliverToFile(const PdlOutputStream& s, const uint8_t* data, uint32_t count, int captionChars)
{
    if (!HasOutputFile(s)) return -1;
    uint32_t done = 0;
    for (int boxes = 0;; ++boxes) {
        DWORD written = 0;
        // Progress is judged by the bytes written alone. With 5,000 bytes and a first write of
        // 3,000, `done` is 3,000, and after OK the next write starts at data + 3000 for the
        // remaining 2,000.
        WriteFileChecked(s.outputFile, data + done, count - done, &written);
        done += written;
        if (done >= count) return 0;
        // The test comes after a write, so eight boxes allow nine writes at most.
        if (boxes == kPdlMaxWriteRetries) {
            Qvpf::CLog() << "data stream: the output file still refuses " << (count - done) << " bytes after "
                         << kPdlMaxWriteRetries << " tries; the write fails\n";
            return -1;
        }
        if (AskWriteFailure(s, captionChars) != IDOK) return -1;
    }
}

int DeliverToPrinter(const PdlOutputStream& s, const uint8_t* data, uint32_t count)
{
    if (!s.printerHandle) return -1;
    DWORD written = 0;
    // Unlike the file, the printer gets no second try: a short write fails the delivery even
    // though some bytes went out.
    return WritePrinterChunked(s.printerHandle, data, count, &written) && written == count ? 0 : -1;
}

// Sends a block to the destination(s) of the current mode. In mode 4 a printer failure does not keep the
// block from the file.
int Deliver(PdlOutputStream& s, const uint8_t* data, uint32_t count, int captionChars)
{
    switch (s.outputMode) {
    case kPdlModePrinter: return DeliverToPrinter(s, data, count);
    case kPdlModePrinterAndFile: {
        int printer = DeliverToPrinter(s, data, count);
        int file = DeliverToFile(s, data, count, captionChars);
        return printer == 0 && file == 0 ? 0 : -1;
    }
    case kPdlModeFile:
    case kPdlModePageFile: return DeliverToFile(s, data, count, captionChars);
    case kPdlModeSegment: return PdlAppendSegmentData(&s, count, data) == static_cast<int>(count) ? 0 : -1;
    default: return -1;
    }
}

// The one append routine of every emitter: into the buffer when the item fits, else a flush and the item
// delivered directly in one piece.
int Append(PdlOutputStream* s, const void* item, uint32_t size)
{
    if (!s || s->outputMode == kPdlModeClosed) return -1;
    // The spool file gathers appends in a buffer of its own: a second one here would only copy them twice.
    if (s->outputMode == kPdlModeSegment && s->fillCount == 0)
        return PdlAppendSegmentData(s, size, item) == static_cast<int>(size) ? 0 : -1;
    // Checking fillCount first keeps the unsigned subtraction from wrapping to a huge free size.
    // With 2,000 bytes waiting, an item of 48 still fits; one of 49 takes the path below.
    if (s->fillCount <= kPdlBufferSize && size <= kPdlBufferSize - s->fillCount) {
        std::memcpy(s->buffer + s->fillCount, item, size);
        s->fillCount += size;
        return 0;
    }
    // The waiting bytes must go out before the item to keep the output in order. The item is
    // delivered even when that flush failed, and even when it would now fit the emptied buffer;
    // either failure makes the result -1.
    int flushed = PdlFlush(s);
    int direct = Deliver(*s, static_cast<const uint8_t*>(item), size, kDirectCaptionChars);
    return flushed == 0 && direct == 0 ? 0 : -1;
}

template <size_t N>
int AppendBigEndian(PdlOutputStream* s, uint32_t value)
{
    uint8_t bytes[N];
    // The shift falls from 8 * (N - 1) to 0. For N = 3 and 0x123456 the shifts 16, 8 and 0 give 12
    // 34 56; bits above the low N bytes are dropped.
    for (size_t i = 0; i < N; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * (N - 1 - i)));
    return Append(s, bytes, N);
}

}  // namespace

void PdlInitStream(PdlOutputStream* stream, HMODULE resourceModule)
{
    if (!stream) return;
    // Wipes handles and table pointers without releasing them, so this is for a new stream, not
    // one in use. The zeroed spool record also makes PdlResetStream below find no file to delete.
    std::memset(stream, 0, sizeof *stream);
    stream->outputMode = kPdlModeClosed;
    stream->resourceModule = resourceModule;
    stream->outputFile = INVALID_HANDLE_VALUE;
    PdlResetStream(stream);
}

// Touches the recorded-segment state only: output mode, printer handle, output file and waiting
// bytes stay as they are. The result reports just the file deletion; the remaining steps run even
// when that fails.
int PdlResetStream(PdlOutputStream* stream)
{
    if (!stream) return -1;
    FreeChunkBuffer(&stream->segmentTable);
    FreeChunkBuffer(&stream->segmentDirectory);
    const bool holdsFile = (stream->spool.file && stream->spool.file != INVALID_HANDLE_VALUE) ||
                           stream->spool.name[0];
    // Deletion has to come before SpoolFileInit, while the record still identifies the file.
    int result = holdsFile ? SpoolFileDelete(&stream->spool) : 0;
    SpoolFileInit(&stream->spool, /*cleanUp=*/false, stream->resourceModule, nullptr);
    stream->segmentBaseIndex = 0;
    stream->segmentCount = 0;
    stream->segmentMode = kSegmentIdle;
    stream->firstRecord = stream->lastRecord = stream->nextRecord = -1;
    stream->endPosition = stream->readPosition = 0;
    return result;
}

int PdlWriteByte(PdlOutputStream* stream, uint8_t value) { return Append(stream, &value, 1); }
int PdlWriteU16(PdlOutputStream* stream, uint32_t value) { return AppendBigEndian<2>(stream, value); }
int PdlWriteU24(PdlOutputStream* stream, uint32_t value) { return AppendBigEndian<3>(stream, value); }
int PdlWriteU32(PdlOutputStream* stream, uint32_t value) { return AppendBigEndian<4>(stream, value); }

int PdlWriteFloat(PdlOutputStream* stream, float value)
{
    uint32_t bits = 0;
    static_assert(sizeof bits == sizeof value);
    // Copies the bit pattern rather than converting the number: 1.0f becomes 3F 80 00 00.
    std::memcpy(&bits, &value, sizeof bits);
    return AppendBigEndian<4>(stream, bits);
}

int PdlEncodeLongVarInt(uint8_t sign, uint32_t magnitude, uint8_t out[5])
{
    // The first byte holds 6 bits and each further one 7, so the limits are 6, 13, 20 and 27 bits;
    // five bytes have room for 34, enough for any 32-bit magnitude.
    const int count = magnitude < 0x40        ? 1
                      : magnitude < 0x2000    ? 2
                      : magnitude < 0x100000  ? 3
                      : magnitude < 0x8000000 ? 4
                                              : 5;
    // Start at the highest group and go down 7 bits a byte. Magnitude 0x2000 takes three bytes:
    // shift 14 gives 80, shift 7 gives C0 and shift 0 gives 00. With the sign 0x40 the first byte
    // is C0 instead.
    int shift = 7 * (count - 1);
    out[0] = static_cast<uint8_t>((count > 1 ? 0x80 : 0) | sign | ((magnitude >> shift) & 0x3F));
    for (int i = 1; i < count; ++i) {
        shift -= 7;
        out[i] = static_cast<uint8_t>(((magnitude >> shift) & 0x7F) | (i < count - 1 ? 0x80 : 0));
    }
    return count;
}

int PdlWriteVarInt(PdlOutputStream* stream, int32_t value)
{
    uint8_t bytes[5];
    int count = PdlEncodeVarInt(value, bytes);
    return Append(stream, bytes, static_cast<uint32_t>(count));
}

int PdlWriteBytes(PdlOutputStream* stream, uint32_t length, const void* data)
{
    if (length == 0) return 0;
    // The upper limit exists because the length is returned as an int, where a larger one would
    // look negative.
    if (!data || length > 0x7FFFFFFF) return -1;
    return Append(stream, data, length) == 0 ? static_cast<int>(length) : -1;
}

int PdlFlush(PdlOutputStream* stream)
{
    if (!stream || stream->outputMode == kPdlModeClosed) return -1;
    if (stream->fillCount == 0) return 0;
    // The cap keeps the delivery inside the buffer should fillCount ever exceed its size.
    uint32_t count = stream->fillCount <= kPdlBufferSize ? stream->fillCount : kPdlBufferSize;
    int result = Deliver(*stream, stream->buffer, count, kFlushCaptionChars);
    // Cleared after a failure too, so a later flush never sends the same bytes again; what was not
    // delivered is lost.
    stream->fillCount = 0;
    return result;
}

int PdlSetOutputMode(PdlOutputStream* stream, int mode)
{
    if (!stream || !IsKnownMode(stream->outputMode) || !IsKnownMode(mode)) return -1;
    // A closed stream holds nothing to flush.
    int result = stream->outputMode == kPdlModeClosed && stream->fillCount == 0 ? 0 : PdlFlush(stream);
    // The switch happens even when the flush failed, so -1 from here does not mean the old mode is
    // still set.
    stream->outputMode = static_cast<int16_t>(mode);
    return result;
}

int PdlOpenOutputFile(PdlOutputStream* stream, const WCHAR* path)
{
    if (!stream || HasOutputFile(*stream) || !IsKnownMode(stream->outputMode)) return -1;
    HANDLE file = OpenFileForIo(path, kOpenFileCreateAlways);
    if (file == INVALID_HANDLE_VALUE) return -1;
    if (SeekFileEnd(file) < 0) {
        CloseHandle(file);
        return -1;
    }
    // The mode switch flushes while outputFile is still unset, so earlier bytes cannot land in the
    // new file. From here on the stream owns the file, even if that flush failed.
    int result = PdlSetOutputMode(stream, kPdlModeFile);
    stream->outputFile = file;
    return result;
}

int PdlCloseOutputFile(PdlOutputStream* stream)
{
    if (!stream || !HasOutputFile(*stream)) return -1;
    // Must precede the switch to mode 1, otherwise bytes meant for the file would go to the
    // printer. The flush inside PdlSetOutputMode then finds the buffer empty.
    int flushed = PdlFlush(stream);
    bool positioned = SeekFileEnd(stream->outputFile) >= 0;
    int switched = PdlSetOutputMode(stream, kPdlModePrinter);
    bool closed = CloseHandle(stream->outputFile);
    stream->outputFile = INVALID_HANDLE_VALUE;
    if (!positioned || !closed) return -1;
    return flushed == 0 && switched == 0 ? 0 : -1;
}

int PdlCloseStream(PdlOutputStream* stream)
{
    if (!stream) return -1;
    int result = 0;
    if (stream->outputMode == kPdlModeFile || stream->outputMode == kPdlModePrinterAndFile) {
        // The waiting bytes belong to the file too: they go out before it is closed.
        result = PdlFlush(stream);
        if (stream->outputMode == kPdlModePrinterAndFile) stream->outputMode = kPdlModePrinter;
        if (HasOutputFile(*stream)) CloseHandle(stream->outputFile);
        stream->outputFile = INVALID_HANDLE_VALUE;
    }
    // After the file branch the buffer is empty and this flush answers 0, so the earlier result
    // decides. In the other open modes this is the flush that delivers.
    if (stream->outputMode != kPdlModeClosed) result = PdlFlush(stream) == 0 && result == 0 ? 0 : -1;
    stream->fillCount = 0;
    stream->outputMode = kPdlModeClosed;
    if (!stream->printerHandle) return -1;
    stream->printerHandle = nullptr;
    return result;
}

int PdlOpenPrinterOutput(RenderPdev* pdev, HANDLE printer)
{
    if (!pdev || !pdev->dataStream) return -1;
    PdlOutputStream* s = pdev->dataStream;
    // A new job: no segments yet, the job's own key root, and what earlier jobs under it left behind goes.
    pdev->segmentState = 0;
    pdev->segmentBaseIndex = 0;
    pdev->segmentItemCount = 0;
    // The reset drops the previous job's spool file first; the key root must then be set before
    // SpoolFileInit, which is given that root for its clean-up.
    PdlResetStream(s);
    SetJobTempKeyRoot(pdev, pdev->printerHandle ? pdev->printerHandle : printer);
    SpoolFileInit(&s->spool, /*cleanUp=*/true, s->resourceModule, GetJobTempKeyRoot(pdev));
    // Bytes still waiting from before are discarded here, not delivered.
    s->fillCount = 0;
    s->printerHandle = printer;
    s->outputMode = printer ? kPdlModePrinter : kPdlModeClosed;
    return printer ? 0 : -1;
}

int PdlSetPrinterOutput(RenderPdev* pdev, HANDLE printer, const WCHAR* documentName)
{
    if (!pdev || !pdev->dataStream) return -1;
    PdlOutputStream* s = pdev->dataStream;
    // The closed mode is tested here because PdlFlush would answer -1 for it, although having had
    // no earlier output is no failure.
    int flushed = s->outputMode == kPdlModeClosed || s->fillCount == 0 ? 0 : PdlFlush(s);
    s->fillCount = 0;
    HANDLE job = OpenPrinterRawJob(printer, documentName);
    if (!job) {
        Qvpf::CLog() << "data stream: a separate job on the printer cannot be opened (error " << GetLastError()
                     << ")\n";
        s->printerHandle = nullptr;
        s->outputMode = kPdlModeClosed;
        return -1;
    }
    s->printerHandle = job;
    s->outputMode = kPdlModePrinter;
    // A failed flush to the previous destination is reported although the new job is open and in
    // use, so -1 alone does not tell that no job was started.
    return flushed;
}

int PdlEndPrinterOutput(RenderPdev* pdev)
{
    if (!pdev || !pdev->dataStream) return -1;
    PdlOutputStream* s = pdev->dataStream;
    // Comparing with the job's own handle tells a borrowed handle from one opened by
    // PdlSetPrinterOutput; only the latter may be ended and closed here.
    if (!s->printerHandle || s->printerHandle == pdev->printerHandle) return PdlCloseStream(s);
    int flushed = PdlFlush(s);
    bool pageEnded = EndPagePrinter(s->printerHandle);
    // The document is ended only after its page ended properly, while ClosePrinter below runs in
    // either case so that the handle is not leaked.
    bool docEnded = pageEnded && EndDocPrinter(s->printerHandle);
    bool closed = ClosePrinter(s->printerHandle);
    s->printerHandle = nullptr;
    s->fillCount = 0;
    s->outputMode = kPdlModeClosed;
    return flushed == 0 && pageEnded && docEnded && closed ? 0 : -1;
}

int PdlWriteIfRecording(RenderPdev* pdev, uint32_t length, const void* data)
{
    if (!pdev || !(pdev->jobFlags & kJobOutputBegun)) return -1;
    return PdlWriteBytes(pdev->dataStream, length, data);
}

}  // namespace Qvrend
