/*
 * Sends images from GDI surfaces to the printer's page stream. Rows are read into tightly packed
 * blocks, translated to 24-bit pixels or kept as palette indexes, examined for page colour,
 * converted, given a quarter turn where the page asks for it, compressed, and written as header,
 * mask and data. Plain 24-bit images take a shorter path that works through bands of rows. Images
 * marked to be held are queued after the colour examination, and a later flush sends them in the
 * order they were queued. Immediate and queued output share the rotation scratch and the spool of
 * the job's band state.
 */
#include "render/output/RasterOutput.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "render/color/ColorConversion.h"
#include "render/color/ColorDetection.h"
#include "render/color/ColorSetup.h"
#include "render/draw/Paths.h"
#include "render/entry/BitBlt.h"
#include "render/output/BandCompression.h"
#include "render/output/ImageReducer.h"
#include "render/output/PixelTurn.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/PdlOutputStream.h"
#include "win/memory.h"

namespace Qvrend {

namespace {

// A movable block, locked while the holder has it; freed unless released.
class LockedBlock {
public:
    LockedBlock() = default;
    // A copy would unlock and free the same handle a second time, so a block changes hands only
    // through Release and Adopt.
    LockedBlock(const LockedBlock&) = delete;
    LockedBlock& operator=(const LockedBlock&) = delete;
    ~LockedBlock() { Free(); }

    // `zero`: the caller does not write every byte.
    bool Allocate(uint64_t bytes, bool zero = true)
    {
        Free();
        // Empty and oversized requests are refused after the earlier block is gone, so a false
        // return leaves the holder empty either way.
        if (bytes == 0 || bytes > kRasterMaxImageBytes) return false;
        handle_ = GlobalAlloc(GMEM_MOVEABLE | (zero ? GMEM_ZEROINIT : 0), static_cast<SIZE_T>(bytes));
        if (!handle_) return false;
        data_ = static_cast<uint8_t*>(GlobalLock(handle_));
        if (!data_) Free();
        return data_ != nullptr;
    }
    // Takes a block over, locked.
    bool Adopt(HGLOBAL handle)
    {
        // Ownership passes even when the lock fails: the handle stays in the holder and is freed
        // with it, so a caller that gets false has nothing to clean up.
        Free();
        handle_ = handle;
        data_ = handle ? static_cast<uint8_t*>(GlobalLock(handle)) : nullptr;
        return data_ != nullptr;
    }
    // Unlocks and hands the block over.
    HGLOBAL Release()
    {
        // The receiver gets the handle unlocked and must lock it again before touching the bytes,
        // as Adopt does. From here on it also has the duty to free it.
        if (data_) GlobalUnlock(handle_);
        HGLOBAL handle = handle_;
        handle_ = nullptr;
        data_ = nullptr;
        return handle;
    }
    // The lock is undone before the memory is freed, and both members are cleared so that a
    // repeated call, such as the destructor's, does nothing.
    void Free()
    {
        if (data_) GlobalUnlock(handle_);
        if (handle_) GlobalFree(handle_);
        handle_ = nullptr;
        data_ = nullptr;
    }
    uint8_t* data() const { return data_; }
    HGLOBAL handle() const { return handle_; }

private:
    HGLOBAL handle_ = nullptr;
    uint8_t* data_ = nullptr;
};

// Without a translation object the colour passes unchanged, so callers need no null test of their
// own.
ULONG Xlate(XLATEOBJ* xlate, ULONG color) { return xlate ? XLATEOBJ_iXlate(xlate, color) : color; }

// The pixel is put together byte by byte, low byte first, so the pointer needs no alignment: the
// bytes 0x10, 0x20, 0x30 give 0x302010. Put24 is the inverse and drops the top byte of its value.
uint32_t Read24(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }
uint32_t Read32(const uint8_t* p) { return Read24(p) | uint32_t(p[3]) << 24; }
void Put24(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
}

// The translation entry of index `index` of a palette source.
ULONG PaletteEntry(XLATEOBJ* xlate, uint32_t index) { return Xlate(xlate, index) & 0xFFFFFF; }

// The leftmost pixel sits in the high bits of its byte. With 1 bit and x = 10, byte 1 is shifted
// right by 7 - 2 = 5; with 4 bits and x = 5, the odd x takes the low half of byte 2.
uint32_t IndexAt(const uint8_t* row, uint32_t x, int bitsPerPixel)
{
    switch (bitsPerPixel) {
    case 1: return row[x >> 3] >> (7 - (x & 7)) & 1;
    case 4: return x & 1 ? row[x >> 1] & 0xF : row[x >> 1] >> 4;
    default: return row[x];
    }
}

// The geometry of a read: where each row starts, and whether the rectangle lies within the surface.
struct SourceRows {
    const uint8_t* first = nullptr;
    int64_t stride = 0;
    int bitOffset = 0;
    uint64_t rowBytesRead = 0;  // bytes of each source row that the read touches
};

// Checks the rectangle against the surface before a pointer is formed, so the row loops that
// follow need no bounds tests. Empty rectangles, unknown formats and surfaces without bits in
// memory give false, and `rows` is then left untouched.
bool LocateRows(SURFOBJ* source, int bitsPerPixel, uint32_t width, uint32_t height, POINTL origin, SourceRows* rows)
{
    if (!source || !source->pvScan0 || bitsPerPixel == 0 || width == 0 || height == 0) return false;
    if (origin.x < 0 || origin.y < 0) return false;
    // The sums are made in 64 bits so that a large width cannot wrap past the test, and a negative
    // surface size counts as zero.
    if (uint64_t(origin.x) + width > uint64_t(std::max<LONG>(source->sizlBitmap.cx, 0)) ||
        uint64_t(origin.y) + height > uint64_t(std::max<LONG>(source->sizlBitmap.cy, 0)))
        return false;
    const uint64_t startBit = uint64_t(origin.x) * uint64_t(bitsPerPixel);
    const uint64_t endBit = startBit + uint64_t(width) * uint64_t(bitsPerPixel);
    // A bottom-up surface has a negative lDelta, so only its size is compared: the last bit read
    // in a row must lie within one stride.
    const uint64_t absStride = uint64_t(source->lDelta < 0 ? -int64_t(source->lDelta) : int64_t(source->lDelta));
    if ((endBit + 7) / 8 > absStride) return false;
    rows->stride = source->lDelta;
    // pvScan0 is the top row, so adding y times the signed stride works for both row directions.
    // With 1 bit per pixel and x = 11, startBit / 8 skips one byte and the bit offset is 3.
    // Formats of 8 bits and more start on a whole byte, so their offset is 0.
    rows->first = static_cast<const uint8_t*>(source->pvScan0) + int64_t(origin.y) * rows->stride + startBit / 8;
    rows->bitOffset = static_cast<int>(startBit % 8);
    rows->rowBytesRead = (endBit + 7) / 8 - startBit / 8;
    return true;
}

// The palette of an index source as the header sends it (three low bytes of each entry in memory order), with
// its entry count (at most 2^bits).
std::vector<uint8_t> HeaderPalette(XLATEOBJ* xlate, int bitsPerPixel, uint32_t* entries)
{
    const uint32_t most = 1u << bitsPerPixel;
    uint32_t count = most;
    // A translation table shorter than the format allows limits the count: 4 bits allow 16
    // entries, so a table of 10 gives 10 and one of 200 still gives 16.
    if (xlate && (xlate->flXlate & XO_TABLE) && xlate->pulXlate) count = std::min(most, xlate->cEntries);
    std::vector<uint8_t> palette(size_t{count} * 3);
    for (uint32_t i = 0; i < count; ++i) Put24(&palette[size_t{i} * 3], PaletteEntry(xlate, i));
    *entries = count;
    return palette;
}

// Writes the header and the mask of an image: 0, or -1.
int BeginImage(RenderPdev* pdev, const ImageHeader& header, const uint8_t* mask)
{
    PdlOperatorLayer* layer = pdev->operatorLayer;
    if (PdlOpBeginImage(layer, &header) != 0) return -1;
    // The mask bytes follow the header directly and must match the count it announces; the image
    // data comes after them. A caller that streams its data in pieces calls this once and then
    // writes the pieces.
    if (header.maskFlag == 2 && header.maskByteCount && PdlWriteBytes(layer->stream, header.maskByteCount, mask) < 0)
        return -1;
    return 0;
}

// Writes the header, the mask and the data of an image: 0, or -1.
int WriteImage(RenderPdev* pdev, const ImageHeader& header, const uint8_t* mask, const uint8_t* data)
{
    if (BeginImage(pdev, header, mask) != 0) return -1;
    if (header.sourceFlag == 2 && header.dataByteCount &&
        PdlWriteBytes(pdev->operatorLayer->stream, header.dataByteCount, data) < 0)
        return -1;
    return 0;
}

// Rows that OutputImageInBands handles at a time: a band that stays in the processor's cache between its
// reading, its conversion and its writing, and large enough that the output file takes most of each band
// straight from it rather than gathering it into pieces of its own first.
constexpr size_t kImageBandBytes = size_t{1} << 20;

// A 24-bit image that goes out at once, unreduced, unturned and uncompressed, a band of rows at a time: the same
// bytes and the same page state as reading the whole image into a block of its own and converting it there, but
// without that block (the size of the image again). The rows are read twice when the page's colour detection
// needs them: every band is examined before the header goes out, so that nothing is written unless it can be
// written whole. `header` is the image's header as OutputImage made it (24-bit pixels, method 1). Rows that
// follow each other top down in the source and that neither the translation nor the colour conversion change
// go out straight from the source, without a band of their own.
int OutputImageInBands(RenderPdev* pdev, const ImageBlitArgs& blit, ImageHeader header, const uint8_t* mask)
{
    const int bits = BitsPerPixelOfFormat(blit.source->iBitmapFormat);
    SourceRows rows;
    // Palette images are refused because the band holds three bytes per pixel. A successful
    // LocateRows also guarantees a width and height of at least 1, which the division and the
    // clamp below rely on.
    if (bits <= 8 || !LocateRows(blit.source, bits, blit.width, blit.height, blit.sourceOrigin, &rows)) return 0;
    const uint32_t width = blit.width, height = blit.height;
    const size_t rowBytes = size_t{width} * 3;
    // At a width of 5,000 a row has 15,000 bytes, so a band is 1,048,576 / 15,000 = 69 rows. A
    // shorter image makes one band of its own height, and the lower limit of 1 keeps the loops
    // advancing.
    const uint32_t bandRows = static_cast<uint32_t>(std::clamp<size_t>(kImageBandBytes / rowBytes, 1, height));
    const uint32_t flags = GetXlateKind(bits, blit.xlate);
    ColorState* color = pdev->colorState;
    // The stride must equal the packed row size, because the stream expects rows without padding.
    // A width of 100 gives 300 bytes and can match, while 101 gives 303 bytes, which a stride
    // rounded up to 304 does not. A bottom-up source has a negative stride and so fails the test
    // too.
    const bool direct = bits == 24 && !(flags & kXlateEach) && rows.bitOffset == 0 &&
                        rows.stride == static_cast<int64_t>(rowBytes) &&
                        ImageConversionKeepsPixels(color, static_cast<int>(width), static_cast<int>(bandRows));
    std::vector<uint8_t> band;
    if (!direct) {
        try {
            band.resize(size_t{bandRows} * rowBytes);
        } catch (const std::bad_alloc&) {
            // Nothing has been written yet, so giving up here leaves the stream as it was.
            return 0;
        }
    }
    // Rows top … top + count - 1 as ReadImageRows reads them: in the band, or where they are.
    auto read = [&](uint32_t top, uint32_t count) -> const uint8_t* {
        // In the direct case the pointer leads into the caller's surface, so nothing may be
        // converted in place through it; the conversion below is skipped for that reason.
        if (direct) return rows.first + int64_t{top} * rows.stride;
        for (uint32_t j = 0; j < count; ++j) {
            const uint8_t* row = rows.first + int64_t{top + j} * rows.stride;
            uint8_t* out = band.data() + size_t{j} * rowBytes;
            if (flags & kXlateEach) TranslateRowTo24(row, out, flags, blit.xlate, bits, width);
            else std::memcpy(out, row, rowBytes);
        }
        return band.data();
    };

    RgbBandDetection detection;
    BeginRgbBandDetection(&detection, &pdev->pageColorUsage, pdev);
    // The examination may have seen enough before the last row; the remaining bands are then not
    // read in this pass.
    for (uint32_t y = 0; y < height && RgbBandDetectionWantsRows(detection); y += bandRows) {
        const uint32_t count = std::min(bandRows, height - y);
        DetectRgbBandColor(&detection, read(y, count), static_cast<int>(width), static_cast<int>(count));
    }
    int found = 0;
    // A non-zero result ends the image unless the outcome is merely undecided, the same rule
    // OutputImage applies to DetectImageColor.
    if (EndRgbBandDetection(&detection, &found) != 0 && found != kColorUndecided) return 0;

    // Each band is converted in place; the first one's result (colour, or gray bytes in the band's first third)
    // sets the header, and every later band must give the same. Rows that go out straight are colour as they are.
    int first = kConvertedColor;
    for (uint32_t y = 0; y < height; y += bandRows) {
        const uint32_t count = std::min(bandRows, height - y);
        // The band is read from the source again, since it still holds whichever rows the
        // examination read last.
        const uint8_t* pixels = read(y, count);
        int result = kConvertedColor;
        if (color && !direct)
            result = ConvertImageColors(pdev, color, band.data(), band.data(), static_cast<int>(width),
                                        static_cast<int>(count), nullptr, nullptr, 0, kBandFormatRgb, 24, 0);
        if (result != kConvertedColor && result != kConvertedGray) return 0;
        if (y == 0) {
            first = result;
            // The header goes out before the data, so format and byte count must be settled by the
            // first band. Gray takes one byte per pixel instead of three: 100 x 50 pixels drop
            // from 15,000 to 5,000 bytes.
            if (result == kConvertedGray) {
                header.formatKind = kBandFormatGray;
                header.dataByteCount /= 3;
            }
            if (BeginImage(pdev, header, mask) != 0) return 0;
        } else if (result != first) {
            // The header already out fixes the bytes per pixel, so a band with a different result
            // cannot follow it.
            return 0;
        }
        // For 69 rows of 5,000 pixels this is 345,000 bytes in gray and 1,035,000 in colour. The
        // last band may be shorter, hence `count` and not `bandRows`.
        const size_t bytes = size_t{count} * (first == kConvertedGray ? width : rowBytes);
        if (PdlWriteBytes(pdev->operatorLayer->stream, static_cast<uint32_t>(bytes), pixels) < 0) return 0;
    }
    return 1;
}

bool ShouldTurn(const RenderPdev* pdev, const ImageHeader& header)
{
    // Both sides must exceed 64 pixels: 65 x 65 is turned, 64 x 500 is not. OutputImage and
    // FlushBandList both decide through this test, so a held image follows the same size rule as
    // one sent at once.
    return pdev->imageQuarterTurn && header.width > 64 && header.height > 64;
}

// Copies the clip for the queue, a complex one as the path code copies clip paths; false when it cannot be copied.
bool CopyClip(CLIPOBJ* clip, BandClipRecord* record)
{
    // No clip is a valid state of its own: hasClip stays false, and the flush then passes a null
    // clip on.
    if (!clip) return true;
    record->hasClip = true;
    record->clip = *clip;
    // The bounds in the copied CLIPOBJ describe these two kinds completely; only a complex clip
    // needs its path as well.
    if (clip->iDComplexity == DC_TRIVIAL || clip->iDComplexity == DC_RECT) return true;
    if (clip->iDComplexity != DC_COMPLEX) return false;
    PATHOBJ* path = CLIPOBJ_ppoGetPath(clip);
    if (!path) return false;
    uint32_t count = 0;
    const uint32_t bytes = MeasurePath(path, &count);
    // An empty path measures 0 bytes and counts as a failure, as does one over the size limit; the
    // queue must not hold a complex clip without its shape.
    auto* block = bytes && bytes <= kRasterMaxImageBytes ? new (std::nothrow) uint8_t[bytes] : nullptr;
    const bool copied = block && CopyPathRecords(block, path, bytes, count) != 0;
    // The path object from CLIPOBJ_ppoGetPath belongs to the caller, so it is deleted whether or
    // not the copy worked. The record keeps only the flat block.
    EngDeletePath(path);
    if (!copied) {
        delete[] block;
        return false;
    }
    // The record now owns the block; RemoveBandFromList frees it, or AddBandToList does when no
    // queue entry can be made.
    record->path = block;
    record->pathBytes = bytes;
    record->pathEntries = count;
    return true;
}

// The 1-bit mask of a `width` x `height` image turned as RotateImage turns its pixels: rows of (height + 7) / 8
// bytes. False when the memory is not there.
bool TurnMask(const uint8_t* mask, uint32_t width, uint32_t height, std::vector<uint8_t>* out)
{
    const size_t inRow = (size_t{width} + 7) / 8, outRow = (size_t{height} + 7) / 8;
    try {
        // The output starts as zeros because the loop below only sets bits.
        out->assign(outRow * width, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (uint32_t j = 0; j < height; ++j)
        for (uint32_t i = 0; i < width; ++i)
            if (mask[j * inRow + i / 8] & (0x80 >> (i % 8))) {
                // Source row j becomes output column height - 1 - j, and source column i becomes
                // output row i, a clockwise turn. For a 3 x 10 mask, pixel (2, 1) lands in row 2,
                // column 8: byte 2 * 2 + 1 = 5, top bit.
                const uint32_t column = height - 1 - j;
                (*out)[i * outRow + column / 8] |= static_cast<uint8_t>(0x80 >> (column % 8));
            }
    return true;
}

BandSpoolState* BandStateOf(RenderPdev* pdev) { return pdev ? pdev->job.bandState : nullptr; }

}  // namespace

int BitsPerPixelOfFormat(ULONG format)
{
    switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    // 0 stands for formats that are not handled, compressed ones among them; callers test for it
    // or let LocateRows refuse it.
    default: return 0;
    }
}

// Classifies a translation once per image so that the row loops can copy or swap bytes instead of
// calling XLATEOBJ_iXlate for each pixel. Palette formats give 0, since their translation goes
// into the palette and not into the rows.
uint32_t GetXlateKind(int bitsPerPixel, XLATEOBJ* xlate)
{
    if (bitsPerPixel < 16) return 0;
    // 16-bit pixels have to be widened to three bytes in any case, so each one goes through the
    // translation.
    if (bitsPerPixel != 24 && bitsPerPixel != 32) return kXlateEach;
    // Four probes, one per byte of the pixel, show where the translation sends each byte.
    // Unchanged results mean a plain copy, red and blue exchanged mean a swap, and other results
    // fall back to translating pixel by pixel.
    const ULONG blue = Xlate(xlate, 0xFF), green = Xlate(xlate, 0xFF00), red = Xlate(xlate, 0xFF0000),
                top = Xlate(xlate, 0xFF000000);
    if (bitsPerPixel == 24 && blue == 0xFF && green == 0xFF00 && red == 0xFF0000 && top == 0xFF000000) return 0;
    if (blue == 0xFF0000 && green == 0xFF00 && red == 0xFF && top == 0) return kXlateSwap | kXlateEach;
    if (bitsPerPixel == 32 && blue == 0xFF && green == 0xFF00 && red == 0xFF0000 && top == 0) return kXlateNone32;
    return kXlateEach;
}

// Moves a row that starts inside a byte to a byte boundary, so that later steps can treat bit 0 as
// the first pixel. Bits after the last pixel in the final byte are not cleared.
void ShiftRowBits(const uint8_t* source, uint8_t* destination, uint32_t bitLength, int shift)
{
    const uint32_t bytes = (bitLength + 7) / 8;
    // This counts the source bytes that hold wanted bits, so the loop does not read past them. For
    // 10 bits at shift 3 it is 20 / 8 = 2: the second output byte takes zeros instead of touching
    // a third source byte.
    const uint32_t available = (bitLength + uint32_t(shift) + 7) / 8;
    for (uint32_t i = 0; i < bytes; ++i) {
        const uint8_t next = i + 1 < available ? source[i + 1] : 0;
        destination[i] = static_cast<uint8_t>(source[i] << shift | next >> (8 - shift));
    }
}

void TranslateRowTo24(const uint8_t* source, uint8_t* destination, uint32_t flags, XLATEOBJ* xlate, int bitsPerPixel,
                      uint32_t width)
{
    // The two bytes are joined low byte first into the pixel value, and the translation turns that
    // value into a 24-bit colour; `flags` plays no part here.
    if (bitsPerPixel == 16) {
        for (uint32_t x = 0; x < width; ++x)
            Put24(destination + size_t{x} * 3, Xlate(xlate, source[x * 2] | ULONG(source[x * 2 + 1]) << 8));
        return;
    }
    if (bitsPerPixel == 24 && (flags & kXlateSwap)) {
        SwapPixelRow(source, destination, width);
        return;
    }
    // From here on the pixels have 24 or 32 bits. The output is packed at three bytes per pixel,
    // so a fourth source byte can reach the result only through the translation.
    const uint32_t step = bitsPerPixel == 32 ? 4 : 3;
    for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* p = source + size_t{x} * step;
        uint8_t* out = destination + size_t{x} * 3;
        if (flags & kXlateSwap) {
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
        } else if (bitsPerPixel == 32 && (flags & kXlateLowBytes)) {
            std::memcpy(out, p, 3);
        } else {
            Put24(out, Xlate(xlate, step == 4 ? Read32(p) : Read24(p)));
        }
    }
}

void ConvertRowTo1Bit(const uint8_t* source, uint8_t* destination, uint32_t flags, XLATEOBJ* xlate, int bitsPerPixel,
                      uint32_t width)
{
    // The loop only sets bits for white pixels, and callers reuse the row buffer, so bits of the
    // row before would otherwise show through.
    std::memset(destination, 0, (width + 7) / 8);
    for (uint32_t x = 0; x < width; ++x) {
        bool white = false;
        if (bitsPerPixel <= 8) {
            white = PaletteEntry(xlate, IndexAt(source, x, bitsPerPixel)) == 0xFFFFFF;
        } else if (bitsPerPixel == 16) {
            white = (Xlate(xlate, source[x * 2] | ULONG(source[x * 2 + 1]) << 8) & 0xFFFFFF) == 0xFFFFFF;
        } else {
            const uint8_t* p = source + size_t{x} * (bitsPerPixel == 32 ? 4 : 3);
            // White is the same three bytes whether or not red and blue are exchanged, so the raw
            // bytes can be compared without translating them.
            if (flags & (kXlateSwap | kXlateLowBytes) || !(flags & kXlateEach))
                white = p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF;
            else white = (Xlate(xlate, bitsPerPixel == 32 ? Read32(p) : Read24(p)) & 0xFFFFFF) == 0xFFFFFF;
        }
        if (white) destination[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
}

int ReadImageRows(SURFOBJ* source, uint32_t width, uint32_t height, POINTL origin, XLATEOBJ* xlate, int mode,
                  HGLOBAL* out, ImageReducer* reducer, uint8_t requestedMethod, uint32_t* outBytes)
{
    if (!out) return 0;
    *out = nullptr;
    const int bits = source ? BitsPerPixelOfFormat(source->iBitmapFormat) : 0;
    SourceRows rows;
    if (!LocateRows(source, bits, width, height, origin, &rows)) return 0;
    const bool stencil = mode == kReadStencil;
    // The reducer works on 24-bit rows; palette images pass through at their own size here.
    const bool reduce = !stencil && reducer && reducer->active && bits > 8;
    const bool widen4 = !stencil && bits == 4 && requestedMethod != kBandMethodNone;
    const int outBits = stencil ? 1 : (bits > 8 ? 24 : bits);
    const uint64_t outRowBytes = (uint64_t(outBits) * width + 7) / 8;
    // Rows are packed to whole bytes without padding to a larger unit: 5 pixels of 4 bits take (20
    // + 7) / 8 = 3 bytes, or 5 bytes when each index is widened to a byte.
    uint64_t blockBytes = uint64_t(height) * outRowBytes;
    if (widen4) blockBytes = uint64_t(height) * width + 1;
    if (reduce) blockBytes = uint64_t(reducer->outputHeight) * reducer->outputWidth * 3;
    if (blockBytes == 0 || blockBytes > kRasterMaxImageBytes) return 0;

    LockedBlock block;
    // Only the reducer's output may leave bytes unwritten; every other path writes the whole block but its spare
    // byte.
    if (!block.Allocate(blockBytes, reduce || widen4)) return 0;
    const uint32_t flags = GetXlateKind(bits, xlate) | (rows.bitOffset ? kXlateShift : 0);
    // Each buffer holds one row and is reused. A row passes through the shift first, then the
    // translation or the 1-bit conversion, and last the reducer, the widening or the copy.
    const uint64_t rowBits = uint64_t(bits) * width;
    // Translated rows go straight into the block unless the reducer takes them first.
    const bool translateInPlace = !stencil && (flags & kXlateEach) && !reduce;
    std::vector<uint8_t> shifted, translated;
    try {
        if (rows.bitOffset) shifted.resize((rowBits + 7) / 8);
        if (!stencil && (flags & kXlateEach) && !translateInPlace) translated.resize(size_t{width} * 3);
        if (stencil && bits != 1) translated.resize((width + 7) / 8);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    uint8_t* at = block.data();
    uint8_t* end = block.data() + blockBytes;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = rows.first + int64_t(y) * rows.stride;
        // Translation and conversion expect the first pixel at the start of the row, so the shift
        // has to come before both.
        if (rows.bitOffset) {
            ShiftRowBits(row, shifted.data(), static_cast<uint32_t>(rowBits), rows.bitOffset);
            row = shifted.data();
        }
        uint64_t rowBytes = outRowBytes;
        if (translateInPlace) {
            TranslateRowTo24(row, at, flags, xlate, bits, width);
            at += rowBytes;
            continue;
        }
        if (!stencil && (flags & kXlateEach)) {
            TranslateRowTo24(row, translated.data(), flags, xlate, bits, width);
            // The reducer takes its input in 24 bits, so with a reducer the translated row waits
            // in its own buffer rather than in the block.
            row = translated.data();
        } else if (stencil && bits != 1) {
            // A 1-bit source skips this step: its bits are copied as they are, and
            // OutputImageHeader settles their meaning through the polarity.
            ConvertRowTo1Bit(row, translated.data(), flags, xlate, bits, width);
            row = translated.data();
        }
        if (reduce) {
            const int32_t made = ReduceRow(reducer, row, static_cast<uint32_t>(size_t{width} * 3));
            // A negative result ends the read, and the block is freed on return. Zero means that
            // this source row completed no output row, so nothing is copied and the write position
            // stays where it is.
            if (made < 0) return 0;
            if (made > 0 && at + made <= end) {
                std::memcpy(at, reducer->outputRow, static_cast<size_t>(made));
                at += made;
            }
        } else if (widen4) {
            for (uint32_t x = 0; x < width; ++x) at[x] = IndexAt(row, x, 4) & 0xF;
            at += width;
        } else {
            std::memcpy(at, row, static_cast<size_t>(rowBytes));
            at += rowBytes;
        }
    }
    // This is the size of the block, which for widened 4-bit rows includes the spare byte: 10 x 4
    // pixels report 41.
    if (outBytes) *outBytes = static_cast<uint32_t>(blockBytes);
    *out = block.Release();
    return 1;
}

int ReadImageRowsTurned(SURFOBJ* source, uint32_t width, uint32_t height, POINTL origin, XLATEOBJ* xlate,
                        HGLOBAL* out, uint32_t* outBytes)
{
    if (!out) return 0;
    *out = nullptr;
    const int bits = source ? BitsPerPixelOfFormat(source->iBitmapFormat) : 0;
    // With more than 8 bits per pixel each row starts on a whole byte, so this function needs no
    // bit shifting.
    if (bits <= 8) return 0;
    SourceRows rows;
    if (!LocateRows(source, bits, width, height, origin, &rows)) return 0;
    const uint64_t blockBytes = uint64_t(width) * height * 3;
    if (blockBytes > kRasterMaxImageBytes) return 0;
    LockedBlock block;
    if (!block.Allocate(blockBytes, false)) return 0;
    // The output is `width` rows of `height` pixels.
    const size_t outRow = size_t{height} * 3;
    const uint32_t flags = GetXlateKind(bits, xlate);
    if (bits == 24 && !(flags & kXlateEach)) {
        // The signed stride is handed on, so a bottom-up surface is read directly as well.
        TurnPixelRows(rows.first, rows.stride, width, height, 3, /*swap=*/false, block.data(), outRow);
    } else if (bits == 24 && (flags & kXlateSwap)) {
        TurnPixelRows(rows.first, rows.stride, width, height, 3, /*swap=*/true, block.data(), outRow);
    } else {
        // Other translations: a band of rows at a time is translated as ReadImageRows translates it, then turned
        // into its columns of the output.
        constexpr uint32_t kBand = 24;
        std::vector<uint8_t> band;
        try {
            band.resize(size_t{kBand} * width * 3);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        for (uint32_t j0 = 0; j0 < height; j0 += kBand) {
            const uint32_t count = std::min(kBand, height - j0);
            for (uint32_t j = 0; j < count; ++j)
                TranslateRowTo24(rows.first + int64_t(j0 + j) * rows.stride, &band[size_t{j} * width * 3], flags,
                                 xlate, bits, width);
            // The turn sends the top rows to the right-hand columns, so bands fill the output from
            // right to left. With 60 rows, the first band of 24 goes to columns 36 to 59, the
            // second to 12 to 35, and the last 12 rows to columns 0 to 11.
            TurnPixelRows(band.data(), int64_t{width} * 3, width, count, 3, /*swap=*/false,
                          block.data() + size_t{height - j0 - count} * 3, outRow);
        }
    }
    if (outBytes) *outBytes = static_cast<uint32_t>(blockBytes);
    *out = block.Release();
    return 1;
}

int ReadMaskRows(SURFOBJ* mask, uint32_t width, uint32_t height, POINTL origin, HGLOBAL* out)
{
    if (!out) return 0;
    *out = nullptr;
    SourceRows rows;
    // Only 1-bit surfaces qualify as masks; there is no conversion from other formats here.
    if (!mask || BitsPerPixelOfFormat(mask->iBitmapFormat) != 1 || !LocateRows(mask, 1, width, height, origin, &rows))
        return 0;
    const uint64_t rowBytes = (uint64_t(width) + 7) / 8;
    LockedBlock block;
    if (!block.Allocate(rowBytes * height)) return 0;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = rows.first + int64_t(y) * rows.stride;
        uint8_t* at = block.data() + y * rowBytes;
        // Both branches give packed rows of (width + 7) / 8 bytes, the size OutputImage announces
        // as the mask's byte count.
        if (rows.bitOffset) ShiftRowBits(row, at, width, rows.bitOffset);
        else std::memcpy(at, row, static_cast<size_t>(rowBytes));
    }
    *out = block.Release();
    return 1;
}

// Turns packed rows clockwise into the shared scratch and returns a pointer into it. The scratch
// keeps ownership: the result must not be freed, and the next call with the same scratch
// overwrites it.
uint8_t* RotateImage(RotationBuffer* scratch, const uint8_t* pixels, uint32_t width, uint32_t height,
                     int bitsPerPixel)
{
    if (!scratch || !pixels || (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32))
        return nullptr;
    const size_t pixelBytes = static_cast<size_t>(bitsPerPixel / 8);
    const uint64_t bytes = uint64_t(width) * height * pixelBytes;
    if (bytes == 0 || bytes > kRasterMaxImageBytes) return nullptr;
    if (bytes > scratch->size) {
        auto* grown = new (std::nothrow) uint8_t[bytes];
        // The old buffer is replaced only once the new one exists, so a failed allocation leaves
        // the scratch usable. It grows but does not shrink, which spares later images of the same
        // size an allocation.
        if (!grown) return nullptr;
        delete[] scratch->buffer;
        scratch->buffer = grown;
        scratch->size = static_cast<uint32_t>(bytes);
    }
    // Every output byte is written below, so the scratch needs no clearing first.
    TurnPixelRows(pixels, int64_t{width} * int64_t(pixelBytes), width, height, pixelBytes, /*swap=*/false,
                  scratch->buffer, size_t{height} * pixelBytes);
    return scratch->buffer;
}

// Adjusts the header to pixels turned clockwise so that the image still covers the same area. The
// origin moves to the lower left corner of the destination, and the transform's rows are exchanged
// in a matching way: 1, 0, 0, 1 becomes 0, 1, -1, 0. It must run once per turned image; a second
// call would turn the header again.
void TurnImageHeader(ImageHeader* header, const RECTL& destination)
{
    const float* m = header->transform;
    const float turned[6] = {-m[1], m[0], -m[3], m[2], 0, 0};
    std::memcpy(header->transform, turned, sizeof turned);
    header->x = static_cast<float>(destination.left);
    header->y = static_cast<float>(destination.bottom);
    std::swap(header->width, header->height);
}

void FreeRotationBuffer(RotationBuffer* scratch)
{
    if (!scratch) return;
    delete[] scratch->buffer;
    scratch->buffer = nullptr;
    scratch->size = 0;
}

int OutputImage(RenderPdev* pdev, const ImageBlitArgs& blit)
{
    BandSpoolState* bands = BandStateOf(pdev);
    if (!pdev || !pdev->operatorLayer || !bands || !pdev->job.bandList) return 0;
    // An image without source pixels would leave its mask bytes without a header: nothing is written.
    if (!blit.source) return 0;
    ColorState* color = pdev->colorState;
    // Masked images are not held, because the queue keeps no mask and the flush writes its images
    // without one.
    const bool holding = color && (color->imageFlags & kImageHoldForLibrary) && !blit.mask;

    ImageHeader header;
    header.x = static_cast<float>(blit.destination.left);
    header.y = static_cast<float>(blit.destination.top);
    std::memcpy(header.transform, blit.transform, sizeof header.transform);
    uint32_t width = blit.width, height = blit.height;
    // A mask keeps the source's size: an image with one is sent unreduced, so that the two stay in step.
    ImageReducer* reducer = blit.mask ? nullptr : blit.reducer;
    const bool reduce = reducer && reducer->active;
    if (reduce) {
        width = blit.reducer->outputWidth;
        height = blit.reducer->outputHeight;
    }
    // The header stores both sides in 16 bits, so anything above 65,535 is refused rather than cut
    // short.
    if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) return 0;
    header.width = static_cast<uint16_t>(width);
    header.height = static_cast<uint16_t>(height);
    const uint64_t maskBytes = (uint64_t(blit.width) + 7) / 8 * blit.height;
    if (blit.mask) {
        if (maskBytes > kRasterMaxImageBytes) return 0;
        header.maskFlag = 2;
        header.maskByteCount = static_cast<uint32_t>(maskBytes);
    }
    header.sourceFlag = 2;

    int bits = BitsPerPixelOfFormat(blit.source->iBitmapFormat);
    if (bits == 0) return 0;
    uint8_t requested = bands->requestedMethod;
    // When a method is requested, 4-bit indexes are sent one per byte through the row codec.
    // ReadImageRows makes the same choice from `requested`, so the header and the block agree.
    if (bits == 4 && requested != kBandMethodNone) {
        bits = 8;
        requested = kBandMethodRowCodec;
    } else if (bits > 8) {
        bits = 24;
    }
    header.formatKind = bits <= 8 ? kBandFormatRgbPalette : kBandFormatRgb;
    header.bitsPerComponent = static_cast<uint8_t>(std::min(bits, 8));
    header.compression = kBandMethodNone;
    // For 5 x 10 pixels this gives 150 bytes in 24 bits and 30 in unwidened 4 bits. The spare byte
    // of a widened read is not counted, so it is not sent.
    const uint64_t dataBytes = (uint64_t(width) * bits + 7) / 8 * height;
    if (dataBytes > kRasterMaxImageBytes) return 0;
    header.dataByteCount = static_cast<uint32_t>(dataBytes);

    const int sourceBits = BitsPerPixelOfFormat(blit.source->iBitmapFormat);
    std::vector<uint8_t> palette;
    uint32_t entries = 0;
    int blackWhite = 0;
    if (header.formatKind == kBandFormatRgbPalette) {
        // The source's own depth sets the palette size: a 4-bit image widened to bytes still has
        // at most 16 entries.
        palette = HeaderPalette(blit.xlate, sourceBits, &entries);
        header.paletteEntryCount = static_cast<uint16_t>(entries);
        header.paletteByteCount = static_cast<uint16_t>(entries * 3);
        const PdlStateCache& cache = pdev->operatorLayer->state;
        // The flag applies to raster operations other than a plain copy (0xCC), and one palette
        // entry that is neither black nor white clears it.
        if (!(cache.ropKind == kPdlRopTernary && cache.ropCode == 0xCC)) {
            blackWhite = 1;
            for (uint32_t i = 0; i < entries; ++i) {
                const uint32_t c = Read24(&palette[size_t{i} * 3]);
                if (c != 0 && c != 0xFFFFFF) blackWhite = 0;
            }
        }
    }

    LockedBlock mask;
    if (blit.mask) {
        HGLOBAL maskRows = nullptr;
        if (!ReadMaskRows(blit.mask, blit.width, blit.height, blit.maskOrigin, &maskRows) || !mask.Adopt(maskRows))
            return 0;
    }
    // A quarter turn for pages that ask for it; 1- and 4-bit rows stay as they are. The mask turns with the image.
    std::vector<uint8_t> turnedMask;
    // Only whole-byte components can be turned. If the mask cannot be turned for lack of memory,
    // the image stays unturned too, so that the two still match.
    bool turn = ShouldTurn(pdev, header) && header.bitsPerComponent == 8 &&
                (!blit.mask || TurnMask(mask.data(), header.width, header.height, &turnedMask));
    // 24-bit pixels that go out now are read turned in one pass: every step between reading and turning works
    // on each pixel alone, so the turned pixels give the same bytes. The page's colour list is the exception: it
    // keeps its colours in the order the rows show them.
    const bool readTurned = turn && !holding && !reduce && header.formatKind == kBandFormatRgb &&
                            !(pdev->pageColorUsage.active);

    // A 24-bit image that goes out now, unturned and uncompressed, needs no copy of its own.
    if (!holding && !reduce && !turn && header.formatKind == kBandFormatRgb && requested != kBandMethodRowCodec &&
        requested != kBandMethodJpeg)
        return OutputImageInBands(pdev, blit, header, mask.data());

    // The rows, with colour detection of the page (a failed read is tried again once behind a flush that
    // frees what the queue holds).
    LockedBlock rows;
    HGLOBAL read = nullptr;
    // A turned read is made only for images that are not held, so there is no second attempt
    // behind a flush here.
    if (readTurned) {
        if (!ReadImageRowsTurned(blit.source, blit.width, blit.height, blit.sourceOrigin, blit.xlate, &read))
            return 0;
    } else if (!ReadImageRows(blit.source, blit.width, blit.height, blit.sourceOrigin, blit.xlate, kReadNormal, &read,
                              reducer, requested)) {
        if (!holding || FlushPendingRaster(pdev, 0) != 0 ||
            !ReadImageRows(blit.source, blit.width, blit.height, blit.sourceOrigin, blit.xlate, kReadNormal, &read,
                           reducer, requested))
            return 0;
    }
    if (!rows.Adopt(read)) return 0;
    if (readTurned) {
        // The pixels already lie turned, so header, local sizes and mask length must change before
        // the detection and conversion below use them. The later turn is skipped for such images.
        TurnImageHeader(&header, blit.destination);
        std::swap(width, height);
        if (blit.mask) header.maskByteCount = static_cast<uint32_t>(turnedMask.size());
    }
    {
        // The detection takes four bytes per palette entry, while the header's palette has three;
        // the fourth stays zero.
        std::vector<uint8_t> wide(size_t{entries} * 4);
        for (uint32_t i = 0; i < entries; ++i) std::memcpy(&wide[size_t{i} * 4], &palette[size_t{i} * 3], 3);
        int found = 0;
        if (DetectImageColor(&found, &pdev->pageColorUsage, pdev, rows.data(), width, height,
                             entries ? wide.data() : nullptr, entries, header.formatKind, bits) != 0 &&
            found != kColorUndecided)
            return 0;
    }

    // The image is queued with its rows as read, before the colour conversion, turn and
    // compression below.
    if (holding) {
        const int queued =
            AddBandToList(pdev->job.bandList, blit.clip, blit.destination, header, rows.data(), rows.handle());
        if (queued == 0) {
            // The queue owns the memory now, so the holder must let go of it without freeing.
            rows.Release();
            return 1;
        }
        // A result of -1 ends the call, with the rows still owned and freed here. Only -2, no
        // memory for the queue entry, leads on to immediate output, and that needs the flush to
        // succeed so that earlier held images come first.
        if (queued == -1 || FlushPendingRaster(pdev, 1) != 0) return 0;
        // The record could not be had: the flush emptied the queue and the image goes out now.
        color->imageFlags &= static_cast<uint16_t>(~kImageHoldForLibrary);
        RECTL area = Normalised(blit.destination);
        // Held images go out under their own clips, so this image's clip has to be set again
        // before it is written.
        if (SetClipState(pdev, blit.clip, &area) != 1) return 0;
    }

    // Colours, in place: the rows read are not needed as they were.
    std::vector<uint8_t> convertedPalette;
    uint8_t* data = rows.data();
    if (color) {
        int result = 0;
        if (header.formatKind == kBandFormatRgb) {
            result = ConvertImageColors(pdev, color, rows.data(), rows.data(), width, height, nullptr, nullptr, 0,
                                        header.formatKind, 24, blackWhite);
        } else {
            convertedPalette.resize(palette.size());
            // The rows of a palette image stay as they are; only the palette is converted, into a
            // second buffer that then takes the first one's place.
            result = ConvertImageColors(pdev, color, rows.data(), nullptr, width, height, palette.data(),
                                        convertedPalette.data(), entries, header.formatKind, bits, blackWhite);
            palette.swap(convertedPalette);
        }
        if (result == kConvertedGray) {
            if (header.formatKind == kBandFormatRgb) {
                header.formatKind = kBandFormatGray;
                header.dataByteCount /= 3;
            } else {
                // Gray entries take one byte each, so 256 entries shrink the palette from 768
                // bytes to 256. The index rows and their byte count do not change.
                header.formatKind = kBandFormatGrayTable;
                header.paletteByteCount = static_cast<uint16_t>(entries);
            }
        } else if (result != kConvertedColor) {
            return 0;
        }
    }
    header.palette = palette.empty() ? nullptr : palette.data();

    // The turn comes after the conversion because a gray result has one byte per pixel, which
    // changes the pixel size to move.
    if (turn && !readTurned) {
        const int pixelBits = header.formatKind == kBandFormatRgb ? 24 : 8;
        if (uint8_t* turned = RotateImage(&bands->rotation, data, header.width, header.height, pixelBits)) {
            data = turned;
            TurnImageHeader(&header, blit.destination);
            if (blit.mask) header.maskByteCount = static_cast<uint32_t>(turnedMask.size());
        } else {
            // Without scratch memory the image goes out unturned, so the turned mask is dropped
            // and the original one is sent with it.
            turnedMask.clear();
        }
    }

    BandCompressionRequest request;
    request.imageFlag = header.sourceFlag == 2 ? 1 : 0;
    request.bitsPerPixel = static_cast<uint8_t>(header.formatKind == kBandFormatRgb ? 24 : header.bitsPerComponent);
    request.width = header.width;
    request.height = header.height;
    // Method, format and byte count point into the header, so what the compression settles on
    // lands there. It must therefore finish before the header is written.
    request.method = &header.compression;
    request.requestedMethod = requested;
    request.formatKind = &header.formatKind;
    request.byteCount = &header.dataByteCount;
    request.spool = &bands->spool;
    request.ropKind = static_cast<uint8_t>(pdev->operatorLayer->state.ropKind);
    request.ropCode = static_cast<int32_t>(pdev->operatorLayer->state.ropCode);
    if (header.formatKind == kBandFormatGrayTable) {
        request.grayTable = header.palette;
        request.grayTableEntries = header.paletteEntryCount;
    }
    request.codecTable = pdev->job.bandCodec;
    if (CompressImageBand(request, data) == kBandFatal) return 0;

    return WriteImage(pdev, header, turnedMask.empty() ? mask.data() : turnedMask.data(), data) == 0 ? 1 : 0;
}

// Tells whether an image under raster operation 0xB8 or 0xE2 consists of pure black and white
// pixels after translation. Other operations, a brush colour of 0xFFFFFFFF and unreadable sources
// give 0.
int IsBlackWhiteImage(SURFOBJ* source, POINTL origin, XLATEOBJ* xlate, ULONG brushColor, uint32_t ropCode,
                      uint32_t width, uint32_t height)
{
    if ((ropCode != 0xB8 && ropCode != 0xE2) || brushColor == 0xFFFFFFFF || !source) return 0;
    const int bits = BitsPerPixelOfFormat(source->iBitmapFormat);
    auto blackOrWhite = [](ULONG c) { return (c & 0xFFFFFF) == 0 || (c & 0xFFFFFF) == 0xFFFFFF; };
    // A 1-bit image can show only these two colours, so no rows need reading and the rectangle is
    // not checked.
    if (bits == 1) return blackOrWhite(PaletteEntry(xlate, 0)) && blackOrWhite(PaletteEntry(xlate, 1)) ? 1 : 0;
    SourceRows rows;
    if (bits == 0 || !LocateRows(source, bits, width, height, origin, &rows)) return 0;
    const uint32_t flags = GetXlateKind(bits, xlate);
    std::vector<uint8_t> shifted((uint64_t(bits) * width + 7) / 8), translated;
    if (bits > 8) translated.resize(size_t{width} * 3);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = rows.first + int64_t(y) * rows.stride;
        if (rows.bitOffset) {
            ShiftRowBits(row, shifted.data(), bits * width, rows.bitOffset);
            row = shifted.data();
        }
        // The colour of each index that occurs is tested, not the whole palette, so an unused
        // coloured entry does not count against the image.
        for (uint32_t x = 0; x < width && bits <= 8; ++x)
            if (!blackOrWhite(PaletteEntry(xlate, IndexAt(row, x, bits)))) return 0;
        if (bits > 8) {
            if (flags & kXlateEach) TranslateRowTo24(row, translated.data(), flags, xlate, bits, width);
            else std::memcpy(translated.data(), row, size_t{width} * 3);
            for (uint32_t x = 0; x < width; ++x)
                if (!blackOrWhite(Read24(&translated[size_t{x} * 3]))) return 0;
        }
    }
    return 1;
}

// Sends a whole image as a 1-bit stencil, header and rows together, and returns 1 on success.
int OutputImageHeader(RenderPdev* pdev, const StencilBlitArgs& blit)
{
    if (!pdev || !pdev->operatorLayer || !blit.source) return 0;
    if (blit.width == 0 || blit.height == 0 || blit.width > 0xFFFF || blit.height > 0xFFFF) return 0;
    const uint64_t length = uint64_t(blit.height) * ((uint64_t(blit.width) + 7) / 8);
    if (length > kRasterMaxImageBytes) return 0;
    const int bits = BitsPerPixelOfFormat(blit.source->iBitmapFormat);
    PdlMonoImageHeader header;
    header.x = static_cast<float>(blit.destination.x);
    header.y = static_cast<float>(blit.destination.y);
    header.width = static_cast<uint16_t>(blit.width);
    header.height = static_cast<uint16_t>(blit.height);
    // A 1-bit source whose index 0 is not black is already "white as 1" in the other sense: the polarity turns.
    const bool zeroNotBlack = bits == 1 && PaletteEntry(blit.xlate, 0) != 0;
    // The operation 0xB8 and a non-black index 0 each turn the polarity, and together they cancel
    // out: 0xB8 gives 1 with a black index 0 and 0 otherwise, while other operations give 0 and 1.
    header.polarity = zeroNotBlack ? (blit.ropCode != 0xB8 ? 1 : 0) : (blit.ropCode == 0xB8 ? 1 : 0);
    std::memcpy(header.transform, blit.transform, sizeof header.transform);
    header.length = static_cast<uint32_t>(length);
    HGLOBAL read = nullptr;
    LockedBlock rows;
    // The rows are read before the header goes out, so a failed read leaves the stream untouched.
    if (!ReadImageRows(blit.source, blit.width, blit.height, blit.sourceOrigin, blit.xlate, kReadStencil, &read,
                       nullptr, kBandMethodNone) ||
        !rows.Adopt(read))
        return 0;
    if (PdlOpDrawImage(pdev->operatorLayer, header) != 0) return 0;
    return PdlWriteBytes(pdev->operatorLayer->stream, header.length, rows.data()) < 0 ? 0 : 1;
}

// Appends an image to the queue's tail. On 0 the queue owns `data`; on a negative result ownership
// stays with the caller. OutputImage tells -2, no memory for the entry, from -1, which it treats
// as final.
int AddBandToList(BandQueue* queue, CLIPOBJ* clip, const RECTL& destination, const ImageHeader& header,
                  uint8_t* lockedData, HGLOBAL data)
{
    if (!queue || !data) return -1;
    BandClipRecord record{};
    record.destination[0] = destination.left;
    record.destination[1] = destination.top;
    record.destination[2] = destination.right;
    record.destination[3] = destination.bottom;
    if (!CopyClip(clip, &record)) return -1;
    auto* band = new (std::nothrow) QueuedBand{};
    if (!band) {
        // The copied clip path has no owner yet, so it is freed here.
        delete[] record.path;
        return -2;
    }
    band->clip = record;
    band->header = header;
    band->header.palette = nullptr;  // only images without a palette are held
    band->data = data;
    band->locked = lockedData;
    band->previous = queue->tail;
    if (queue->tail) queue->tail->next = band;
    else queue->head = band;
    queue->tail = band;
    ++queue->count;
    // The handle is the one already stored, so this call only undoes the lock; the block waits
    // unlocked until LockBandData is called.
    return AttachBandData(band, lockedData, data);
}

int RemoveBandFromList(BandQueue* queue, QueuedBand* band, bool freeData)
{
    // Removal is limited to the two ends of the list; an entry in the middle gives -1 and stays.
    if (!queue || !band || (band != queue->head && band != queue->tail)) return -1;
    if (band->previous) band->previous->next = band->next;
    else queue->head = band->next;
    if (band->next) band->next->previous = band->previous;
    else queue->tail = band->previous;
    --queue->count;
    if (band->locked) GlobalUnlock(band->data);
    // With `freeData` false the memory is left, unlocked, to whoever took the handle beforehand.
    // The clip path goes with the entry in either case.
    if (freeData && band->data) GlobalFree(band->data);
    delete[] band->clip.path;
    delete band;
    return 0;
}

uint8_t* LockBandData(QueuedBand* band)
{
    if (!band || !band->data) return nullptr;
    // The lock is taken once and remembered, so repeated calls return the same pointer without
    // adding to the lock count.
    if (!band->locked) band->locked = static_cast<uint8_t*>(GlobalLock(band->data));
    return band->locked;
}

int AttachBandData(QueuedBand* band, uint8_t* lockedData, HGLOBAL data)
{
    (void)lockedData;
    if (!band) return -1;
    // The old block is unlocked before it may be freed below, and pointers obtained from
    // LockBandData are no longer valid afterwards. A new handle replaces the old one, which is
    // freed; the same handle is kept.
    if (band->locked) GlobalUnlock(band->data);
    band->locked = nullptr;
    if (data != band->data) {
        if (band->data) GlobalFree(band->data);
        band->data = data;
    }
    return 0;
}

// Frees each queued image, its clip path included, without writing anything. Taking the head each
// time satisfies the rule of RemoveBandFromList.
void DropBandList(BandQueue* queue)
{
    if (!queue) return;
    while (queue->head) RemoveBandFromList(queue, queue->head, true);
}

int FlushBandList(RenderPdev* pdev)
{
    BandSpoolState* bands = BandStateOf(pdev);
    BandQueue* queue = pdev ? pdev->job.bandList : nullptr;
    // An absent or empty queue counts as success, so callers may flush without looking first.
    if (!queue || !queue->count) return 1;
    if (!bands || !pdev->operatorLayer) return 0;
    while (QueuedBand* band = queue->head) {
        uint8_t* data = LockBandData(band);
        if (!data) return 0;
        // Held images are written with a plain copy, so the operation is set again for each one
        // and the compression request below names the same one.
        if (PdlOpSetRop(pdev->operatorLayer, kPdlRopTernary, 0xCC) != 0) return 0;
        const RECTL destination{band->clip.destination[0], band->clip.destination[1], band->clip.destination[2],
                                band->clip.destination[3]};
        const RECTL area = Normalised(destination);
        // The clip is set from a local copy, together with the path block recorded when the image
        // was queued; an image without a clip passes null.
        CLIPOBJ clip = band->clip.clip;
        if (SetClipState(pdev, band->clip.hasClip ? &clip : nullptr, &area,
                         reinterpret_cast<const CopiedSubPath*>(band->clip.path), band->clip.pathBytes,
                         band->clip.pathEntries) != 1)
            return 0;
        // The turn and the compression change the header, so they work on a copy and the queued
        // one stays as it was.
        ImageHeader header = band->header;
        if (ShouldTurn(pdev, header)) {
            const int pixelBits = header.formatKind == kBandFormatRgb ? 24 : 8;
            if (uint8_t* turned = RotateImage(&bands->rotation, data, header.width, header.height, pixelBits)) {
                data = turned;
                TurnImageHeader(&header, destination);
            }
        }
        BandCompressionRequest request;
        request.imageFlag = header.sourceFlag == 2 ? 1 : 0;
        request.bitsPerPixel = header.formatKind == kBandFormatRgb ? 24 : 8;
        request.width = header.width;
        request.height = header.height;
        request.method = &header.compression;
        request.requestedMethod = bands->requestedMethod;
        request.formatKind = &header.formatKind;
        request.byteCount = &header.dataByteCount;
        request.spool = &bands->spool;
        request.ropKind = kPdlRopTernary;
        request.ropCode = 0xCC;
        request.codecTable = pdev->job.bandCodec;
        // The compressed bytes were lost: the image cannot be sent, and the queue's rest is dropped by the caller.
        if (CompressImageBand(request, data) == kBandFatal) return 0;
        if (WriteImage(pdev, header, nullptr, data) != 0) return 0;
        // An entry leaves the queue only after its image is written in full, so a failure above
        // keeps this image and the ones behind it in the list.
        RemoveBandFromList(queue, band, true);
    }
    return 1;
}

}  // namespace Qvrend
