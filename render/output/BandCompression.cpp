/*
 * Replaces the bytes of an image band by a compressed form in the same memory, or leaves the band
 * to go uncompressed. SelectBandCompression picks a method from the request, the pixel format and
 * the size without touching the pixels; CompressBand runs it, and CompressImageBand does both. A
 * codec that succeeds updates the byte count and method through the request's pointers. The row
 * codec collects its output in memory or, failing that, in a spool file, while the two outside
 * codecs come from a library that must be loaded first and freed at the end.
 */
#include "render/output/BandCompression.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "framework/util/Log.h"
#include "qvplatform/Platform.h"
#include "render/output/RowEncoder.h"
#include "render/stream/SpoolFile.h"
#include "windows.h"

namespace Qvrend {

namespace {

// Bytes of one row of the band, in 64 bits.
uint64_t RowStride(uint32_t width, uint32_t bitsPerPixel) { return (uint64_t{width} * bitsPerPixel + 7) / 8; }

// The band's rows lie within its byte count.
bool RowsFit(const BandCompressionRequest& r)
{
    // The count may exceed the rows but not fall short: 100 rows of 10 pixels at 24 bits need 3000
    // bytes, so a count of 2999 is refused.
    return uint64_t{r.height} * RowStride(r.width, r.bitsPerPixel) <= *r.byteCount;
}

// The row codec takes rows of this many pixels of this size.
bool RowCodecTakesWidth(uint32_t width, uint32_t bitsPerPixel)
{
    // A 24-bit pixel counts as 4 bytes here although the band stores 3, so colour rows reach the
    // codec's limit at a smaller width than the band's stride suggests.
    const uint64_t rowBytes = bitsPerPixel == 24 ? uint64_t{width} * 4 : width;
    return rowBytes + kRowCodecRowMargin <= uint64_t{kRowCodecMaxBufferBytes};
}

// Every index of a gray-table band has an entry in the table.
bool GrayTableCovers(const BandCompressionRequest& r, const uint8_t* data)
{
    if (!r.grayTable || !data) return false;
    // A byte cannot exceed 255, so a full table needs no scan. With 16 entries, a single byte of
    // 16 refuses the band, as its lookup would read past the table.
    if (r.grayTableEntries >= 256) return true;
    const uint8_t* end = data + *r.byteCount;
    return std::all_of(data, end, [&](uint8_t index) { return index < r.grayTableEntries; });
}

// Applying it twice restores the data (200 becomes 55, then 200 again), which CompressBand relies
// on to undo it.
void Complement(uint8_t* data, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) data[i] = static_cast<uint8_t>(255 - data[i]);
}

// A movable global block, locked while it lives.
class GlobalBuffer {
public:
    // A size of zero, a failed allocation or a failed lock leaves data() null and size() 0, so
    // callers must test data() before use.
    explicit GlobalBuffer(uint64_t bytes)
    {
        if (bytes == 0 || bytes > SIZE_MAX) return;
        handle_ = GlobalAlloc(GHND, static_cast<SIZE_T>(bytes));
        if (handle_) data_ = static_cast<uint8_t*>(GlobalLock(handle_));
        if (data_) size_ = bytes;
    }
    ~GlobalBuffer()
    {
        if (!handle_) return;
        if (data_) GlobalUnlock(handle_);
        GlobalFree(handle_);
    }
    // Copying is ruled out because two owners would free the same handle.
    GlobalBuffer(const GlobalBuffer&) = delete;
    GlobalBuffer& operator=(const GlobalBuffer&) = delete;
    uint8_t* data() const { return data_; }
    uint64_t size() const { return size_; }

private:
    HGLOBAL handle_ = nullptr;
    uint8_t* data_ = nullptr;
    uint64_t size_ = 0;
};

// The encoder takes capacities as int32_t. Room of 3000000000 bytes is passed as 2147483647; a
// plain cast would turn it negative.
int32_t ClampCapacity(uint64_t bytes) { return static_cast<int32_t>(std::min<uint64_t>(bytes, INT32_MAX)); }

// The row codec's output bytes for the rest of a band in the band-sized buffer. The output must stay below
// the band's size, so it may use one byte less than the band.
int RowCodecInBuffer(const BandCompressionRequest& r, uint8_t* data, RowEncoder* encoder, uint64_t stride,
                     uint8_t* buffer)
{
    // Cannot wrap below zero, since CompressBandRowCodec refuses an empty band.
    const uint64_t limit = *r.byteCount - 1;
    uint64_t total = 0;
    for (uint32_t y = 0; y < r.height; ++y) {
        const int32_t n = EncodeRowInto(encoder, data + y * stride, buffer + total, ClampCapacity(limit - total));
        if (n < 0) {
            // The encoder has to be finished on every way out; without a buffer the call gives up
            // its output.
            FinishRowEncoder(encoder, nullptr, 0);
            return kCodecNotSmaller;
        }
        total += uint64_t(n);
    }
    // A run still waiting after the last row is written only now, so these bytes count towards the
    // limit too.
    const int32_t end = FinishRowEncoder(encoder, buffer + total, ClampCapacity(limit - total));
    if (end < 0) return kCodecNotSmaller;
    total += uint64_t(end);
    // The band is overwritten only once the whole output is known to fit. Until then a failure
    // leaves the original rows ready to be sent as they are.
    std::memcpy(data, buffer, size_t(total));
    *r.byteCount = static_cast<uint32_t>(total);
    *r.method = kBandMethodRowCodec;
    return kCodecDone;
}

// Room for one row's output in the spool route: twice the row (a literal never takes two bytes a pixel
// byte) and the run that waits from earlier rows, which may span many chunks of at most 25 bits each.
uint64_t ScratchBytes(const RowEncoder* encoder, uint64_t stride)
{
    // Each chunk is given 4 bytes, enough for its 25 bits, with two chunks to spare. For a stride
    // of 3000 and no waiting run this makes 6000 + 8 + 16 = 6024 bytes.
    const uint64_t chunks = uint64_t(encoder->pendingLength) / kRowCodecMaxRunChunk + 2;
    return 2 * stride + chunks * 4 + 16;
}

int RowCodecThroughSpool(const BandCompressionRequest& r, uint8_t* data, RowEncoder* encoder, uint64_t stride)
{
    auto scratch = std::make_unique<GlobalBuffer>(ScratchBytes(encoder, stride));
    // For exits before the encoder is finished. The returns after the final FinishRowEncoder below
    // bypass it, so that the encoder is not finished twice.
    auto fail = [&](int result) {
        FinishRowEncoder(encoder, nullptr, 0);
        return result;
    };
    if (!scratch->data()) return fail(kCodecNoMemory);
    if (!EnsureBandSpoolFile(r.spool) || SpoolFileFlush(r.spool) != 0 || SpoolFileSeek(r.spool, 0) != 0)
        return fail(kCodecNoSpoolFile);
    // Grows the scratch when the run that waits needs more room than it has.
    auto fitScratch = [&]() {
        // The waiting run can grow from row to row, so the need is checked before each encode. A
        // new block may replace the old one without copying, because earlier output is already in
        // the file.
        const uint64_t need = ScratchBytes(encoder, stride);
        if (need > scratch->size()) scratch = std::make_unique<GlobalBuffer>(need);
        return scratch->data() != nullptr;
    };
    uint64_t total = 0;
    for (uint32_t y = 0; y < r.height; ++y) {
        if (!fitScratch()) return fail(kCodecNoMemory);
        const int32_t n = EncodeRowInto(encoder, data + y * stride, scratch->data(), ClampCapacity(scratch->size()));
        if (n < 0) return fail(kCodecNotSmaller);
        // A short write counts as a failure, since the read-back relies on the file holding all
        // `total` bytes.
        if (n > 0 && SpoolFileWrite(r.spool, scratch->data(), uint32_t(n)) != n) return fail(kCodecNoSpoolFile);
        total += uint64_t(n);
        // Stops as soon as the output reaches the band's size, as no later row can make it smaller
        // again.
        if (total >= *r.byteCount) return fail(kCodecNotSmaller);
    }
    if (!fitScratch()) return fail(kCodecNoMemory);
    const int32_t end = FinishRowEncoder(encoder, scratch->data(), ClampCapacity(scratch->size()));
    // For a band of 1000 bytes with 990 in the file, a tail of 9 is accepted and one of 10 is
    // refused.
    if (end < 0 || total + uint64_t(end) >= *r.byteCount) return kCodecNotSmaller;
    if (SpoolFileSeek(r.spool, 0) != 0) return kCodecNoSpoolFile;
    // The first step that changes the band. A failed read may leave it partly overwritten, hence a
    // result of its own instead of the one for a missing spool file.
    if (total && SpoolFileRead(r.spool, data, uint32_t(total)) != int(total)) return kCodecReadBackFailed;
    // The tail never went to the file; it is still in the scratch and is joined on here.
    std::memcpy(data + total, scratch->data(), size_t(end));
    *r.byteCount = static_cast<uint32_t>(total + uint64_t(end));
    *r.method = kBandMethodRowCodec;
    return kCodecDone;
}

}  // namespace

// Answers 0 with a method or 1 with kBandMethodNone. The pixels are read only to check gray-table
// indexes.
int SelectBandCompression(const BandCompressionRequest& r, const uint8_t* data, uint8_t* method)
{
    if (!method) return 1;
    *method = kBandMethodNone;
    const uint8_t requested = r.requestedMethod;
    if (r.imageFlag != 1 || !r.byteCount || !r.formatKind || !data) return 1;
    if (requested != kBandMethodJpeg && requested != kBandMethodCodecType2 && requested != kBandMethodCodecType1 &&
        requested != kBandMethodRowCodec)
        return 1;
    if (*r.byteCount < kBandMinCompressBytes || r.width == 0 || r.height == 0 || !RowsFit(r)) return 1;

    const uint8_t kind = *r.formatKind;
    const uint8_t bpp = r.bitsPerPixel;
    const bool indexed = kind == kBandFormatGrayTable || kind == kBandFormatRgbPalette;
    const bool rowCodec =
        ((kind == kBandFormatRgb && bpp == 24) || ((kind == kBandFormatGray || indexed) && bpp == 8)) &&
        RowCodecTakesWidth(r.width, bpp);
    // The outside codecs are given 1-bit indexed bands only; for other bands this fallback ends in
    // no compression.
    auto codecOrNone = [&](uint8_t codecMethod) {
        *method = indexed && bpp == 1 ? codecMethod : kBandMethodNone;
        return *method == kBandMethodNone ? 1 : 0;
    };
    switch (requested) {
    case kBandMethodRowCodec:
        // Leaving the switch by break selects the row codec; bands it cannot take try codec type
        // 1.
        if (rowCodec) break;
        return codecOrNone(kBandMethodCodecType1);
    case kBandMethodJpeg: {
        const bool jpeg = (kind == kBandFormatRgb && bpp == 24) || (kind == kBandFormatGray && bpp == 8) ||
                          (kind == kBandFormatGrayTable && bpp == 8 && GrayTableCovers(r, data));
        // A band that fails the raster operation test can still be compressed: 24-bit RGB with
        // another ropCode goes to the row codec if its width allows.
        if (jpeg && r.ropKind == 2 && r.ropCode == 0xCC) {
            *method = kBandMethodJpeg;
            return 0;
        }
        if (rowCodec) break;
        return codecOrNone(kBandMethodCodecType1);
    }
    case kBandMethodCodecType1: return codecOrNone(kBandMethodCodecType1);
    default: return codecOrNone(kBandMethodCodecType2);
    }
    *method = kBandMethodRowCodec;
    return 0;
}

uint16_t CompressBand(const BandCompressionRequest& r, uint8_t* data, uint8_t method)
{
    int result = kCodecMissingArgument;
    if (method == kBandMethodRowCodec) {
        result = CompressBandRowCodec(r, data);
    } else if (method == kBandMethodJpeg) {
        if (!r.formatKind || !r.byteCount || !data) return kBandNotCompressed;
        if (r.bitsPerPixel == 8 && *r.formatKind == kBandFormatGrayTable) {
            // Checked again because this function can be called without SelectBandCompression, and
            // the lookup below indexes the table with every byte of the band.
            if (!GrayTableCovers(r, data)) return kBandNotCompressed;
            // Bytes and format kind change together and stay changed if JPEG then fails, so the
            // band goes on as a plain gray one. An index 3 whose entry is 40 becomes 40, and 215
            // after the complement.
            for (uint32_t i = 0; i < *r.byteCount; ++i) data[i] = r.grayTable[data[i]];
            *r.formatKind = kBandFormatGray;
        }
        const bool gray = *r.formatKind == kBandFormatGray;
        // JPEG codes luminance; the band's gray bytes are ink.
        if (gray) Complement(data, *r.byteCount);
        result = CompressBandJpeg(r, data);
        // An ordinary failure turns the gray bytes back into ink so that the band can be sent
        // uncompressed; after a fatal result its contents are given up.
        if (gray && result != kCodecDone && !(result & kBandFatal)) Complement(data, *r.byteCount);
    } else if (method == kBandMethodCodecType1 || method == kBandMethodCodecType2) {
        result = CompressBandOutsideCodec(r, data, method);
    }
    if (result & kBandFatal) return kBandFatal;
    return result == kCodecDone ? kBandCompressed : kBandNotCompressed;
}

uint16_t CompressImageBand(const BandCompressionRequest& r, uint8_t* data)
{
    uint8_t method = kBandMethodNone;
    if (SelectBandCompression(r, data, &method) != 0) return kBandNotCompressed;
    return CompressBand(r, data, method);
}

int CompressBandRowCodec(const BandCompressionRequest& r, uint8_t* data, RowCodecRoute route)
{
    if (!data || !r.byteCount || !r.method || !r.formatKind) return kCodecMissingArgument;
    // The pixel size follows the format kind, not bitsPerPixel, and the encoder and the stride
    // must agree on it.
    const uint32_t bits = *r.formatKind == kBandFormatRgb ? 24 : 8;
    const uint64_t stride = bits == 24 ? uint64_t{r.width} * 3 : r.width;
    if (*r.byteCount == 0 || uint64_t{r.height} * stride > *r.byteCount) return kCodecMissingArgument;
    RowEncoder* encoder = CreateRowEncoder(r.width, r.height, int32_t(bits));
    if (!encoder) return kCodecUnavailable;
    if (route != RowCodecRoute::SpoolOnly) {
        GlobalBuffer buffer(*r.byteCount);
        // The encoder passes to the chosen route, which finishes it. Only the buffer-only failure
        // below has to finish it here.
        if (buffer.data()) return RowCodecInBuffer(r, data, encoder, stride, buffer.data());
        if (route == RowCodecRoute::BufferOnly) {
            FinishRowEncoder(encoder, nullptr, 0);
            return kCodecNoMemory;
        }
    }
    return RowCodecThroughSpool(r, data, encoder, stride);
}

int CompressBandOutsideCodec(const BandCompressionRequest& r, uint8_t* data, uint8_t method)
{
    const int32_t type = method == kBandMethodCodecType1   ? kCodecType1
                         : method == kBandMethodCodecType2 ? kCodecType2
                                                           : 0;
    const CompressionCodecTable* t = r.codecTable;
    if (!type || !t || !t->codec || !data || !r.byteCount || !r.method) return kCodecMissingArgument;
    // Rows of one bit a pixel, rounded up to whole bytes: 10 pixels take 2.
    const uint64_t stride = RowStride(r.width, 1);
    if (r.width == 0 || r.height == 0 || uint64_t{r.height} * stride > *r.byteCount) return kCodecMissingArgument;
    if (t->initBitmap(t->codec, type, r.width, r.height, int32_t(stride)) != 0) return kCodecUnavailable;
    uint32_t length = 0;
    // This step reports only the length; the bytes are fetched by getBitmap once there is a block
    // of that size for them.
    if (t->compressBitmap(t->codec, data, r.height, &length) != 0) {
        t->finishBitmap(t->codec);
        return kCodecUnavailable;
    }
    // A result as long as the band is still accepted, unlike with the row codec: for 1000 bytes,
    // 1000 is fetched and 1001 is not. A longer result can still answer kCodecDone, so callers
    // must go by *r.method to know whether the bytes are coded.
    if (length > *r.byteCount || length == 0) {
        // Its bytes would not fit the band: they are never fetched, and the band goes as it is.
        *r.method = kBandMethodNone;
        return length && t->finishBitmap(t->codec) == 0 ? kCodecDone : kCodecUnavailable;
    }
    // Fetched apart from the band, so that a library that fails half-way leaves the band whole.
    GlobalBuffer out(length);
    if (!out.data()) {
        t->finishBitmap(t->codec);
        return kCodecNoMemory;
    }
    if (t->getBitmap(t->codec, out.data()) != 0) {
        t->finishBitmap(t->codec);
        return kCodecUnavailable;
    }
    // Finished before the copy, so that an error even at this point leaves the band as it was.
    if (t->finishBitmap(t->codec) != 0) return kCodecUnavailable;
    std::memcpy(data, out.data(), length);
    *r.byteCount = length;
    *r.method = method;
    return kCodecDone;
}

bool EnsureBandSpoolFile(SpoolFile* spool)
{
    if (!spool) return false;
    // Both null and INVALID_HANDLE_VALUE mean that no file is open. An open file is kept and
    // reused from band to band, each writing from its start.
    if (spool->file && spool->file != INVALID_HANDLE_VALUE) return true;
    return SpoolFileCreate(spool) == 0;
}

CompressionCodecTable* LoadCompressionLibrary(const WCHAR* path)
{
    if (!path || !*path) return nullptr;
    HMODULE module = LoadLibraryW(path);
    if (!module) {
        Qvpf::CLog() << "band compression: the codec library " << qvp::ToUtf8(path) << " cannot be loaded (error "
                     << GetLastError() << ")\n";
        return nullptr;
    }
    auto* t = new (std::nothrow) CompressionCodecTable{};
    // The module is already loaded at this point and has to be released on each failing way out.
    if (!t) {
        FreeLibrary(module);
        return nullptr;
    }
    t->module = module;
    t->loadCompress =
        reinterpret_cast<QvcmpLoadCompress>(reinterpret_cast<void*>(GetProcAddress(module, "qvcmp_LoadCompress")));
    t->initBitmap =
        reinterpret_cast<QvcmpInitBitmap>(reinterpret_cast<void*>(GetProcAddress(module, "qvcmp_InitBitmap")));
    t->compressBitmap = reinterpret_cast<QvcmpCompressBitmap>(
        reinterpret_cast<void*>(GetProcAddress(module, "qvcmp_CompressBitmap")));
    t->getBitmap =
        reinterpret_cast<QvcmpGetBitmap>(reinterpret_cast<void*>(GetProcAddress(module, "qvcmp_GetBitmap")));
    t->finishBitmap =
        reinterpret_cast<QvcmpFinishBitmap>(reinterpret_cast<void*>(GetProcAddress(module, "qvcmp_FinishBitmap")));
    t->freeCompress =
        reinterpret_cast<QvcmpFreeCompress>(reinterpret_cast<void*>(GetProcAddress(module, "qvcmp_FreeCompress")));
    // All six functions are required. The codec stays null when one is lacking, so the single test
    // below covers both an incomplete library and one that gives no codec.
    const bool bound = t->loadCompress && t->initBitmap && t->compressBitmap && t->getBitmap && t->finishBitmap &&
                       t->freeCompress;
    if (bound) t->codec = t->loadCompress();
    if (!t->codec) {
        Qvpf::CLog() << "band compression: the codec library " << qvp::ToUtf8(path)
                     << (bound ? " gives no codec" : " lacks one of its functions") << "; it is not used\n";
        FreeLibrary(module);
        delete t;
        return nullptr;
    }
    // The caller owns the table and gives it back through FreeCompressionLibrary.
    return t;
}

void FreeCompressionLibrary(CompressionCodecTable* table)
{
    if (!table) return;
    // The codec goes first, because the function that frees it lies in the module unloaded next.
    if (table->codec && table->freeCompress) table->freeCompress(table->codec);
    if (table->module) FreeLibrary(table->module);
    delete table;
}

}  // namespace Qvrend
