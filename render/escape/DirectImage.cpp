// The direct image escape: an application places a JPEG or PNG image on the page without decoding it. The
// compressed bytes come in chunks of at most 0xFF00 bytes. A JPEG goes unchanged into the device data stream
// behind an image header written with the first chunk. The device cannot read PNG: a PNG's chunks are gathered
// (at most kMaxDirectPngBytes) and, once the last one arrived, decoded and written as an ordinary raster image
// (24-bit colour, or 8-bit indices with the file's palette), converted and compressed like any image blit.
#include <cstring>
#include <new>

#include "render/color/ColorConversion.h"
#include "render/color/ColorSetup.h"
#include "render/draw/Paths.h"
#include "render/entry/BitBlt.h"
#include "render/escape/DirectPng.h"
#include "render/escape/RenderEscape.h"
#include "render/job/DocumentFlow.h"
#include "render/output/RasterOutput.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/PdlOperatorLayer.h"
#include "render/stream/PdlOutputStream.h"

namespace Qvrend {

namespace {

constexpr uint32_t kRecordMinimum = 40;
constexpr uint32_t kImageHeaderBytes = 32;
constexpr uint32_t kMaxChunk = 0xFF00;
constexpr uint32_t kSrcCopy = 0x00CC0020;
constexpr uint32_t kCompressionJpeg = 4;
constexpr uint32_t kCompressionPng = 5;
constexpr uint16_t kLastSequence = 0x3FFF;
// BITMAPINFOHEADER: size, width, height, planes, bit count, compression … (40 bytes).
constexpr uint32_t kInfoHeaderBytes = 40;

uint16_t U16(const uint8_t* at)
{
    uint16_t v;
    std::memcpy(&v, at, 2);
    return v;
}
uint32_t U32(const uint8_t* at)
{
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}


// A part of `bytes` bytes at `offset` lies within both the input and, when the record gives its size, the
// record; an offset of 0 is none.
bool PartFits(uint32_t offset, uint32_t bytes, uint32_t inputSize, uint32_t recordSize)
{
    if (offset == 0) return false;
    const uint64_t end = uint64_t{offset} + bytes;
    return end <= inputSize && (recordSize == 0 || end <= recordSize);
}

void DropDirectPng(RenderPdev* pdev)
{
    delete pdev->escapeState.directPng;
    pdev->escapeState.directPng = nullptr;
}

// Ends a PNG transfer that failed after its chunk was counted: the later chunks of its id are refused, never
// taken for data of another kind.
void EndDirectPng(RenderPdev* pdev)
{
    DropDirectPng(pdev);
    EscapeOverrideBlock& block = pdev->escapeOverrides;
    block.directImageTransfer = 0;
    block.directImageSize = block.directImageReceived = 0;
}

// Sets the clip of a direct image: its clip rectangle, or the whole page. 0, or -1.
int SetDirectImageClip(RenderPdev* pdev, const uint16_t* clip)
{
    pdev->clipState = kClipNone;
    if (SetClipState(pdev, nullptr, nullptr) != 1) return -1;
    if (!clip) return 0;
    if (PdlOpSetClipRect(pdev->operatorLayer, PdlRect{clip[0], clip[1], clip[2], clip[3]}) != 0) return -1;
    pdev->clipState = kClipRect;
    return 0;
}

// The scales of an image of w x h pixels drawn at dw x dh: 1 when either destination value is 0.
void DirectImageScales(uint16_t w, uint16_t h, uint16_t dw, uint16_t dh, float* sx, float* sy)
{
    *sx = dw && dh ? static_cast<float>(w) / dw : 1.0f;
    *sy = dw && dh ? static_cast<float>(h) / dh : 1.0f;
}

// Decodes a gathered PNG and writes it as a raster image under its clip and raster operation: 0, or -1.
int DrawDirectPng(RenderPdev* pdev, const DirectPngTransfer& png)
{
    DecodedPng decoded;
    if (DecodeDirectPng(png.bytes.data(), png.bytes.size(), png.width, png.height, &decoded) != 0) return -1;
    if (SetDirectImageClip(pdev, png.hasClip ? png.clip : nullptr) != 0) return -1;
    if (PdlOpSetRop(pdev->operatorLayer, kPdlRopTernary, png.ropCode) != 0) return -1;

    SURFOBJ surface{};
    surface.sizlBitmap = {static_cast<LONG>(decoded.width), static_cast<LONG>(decoded.height)};
    surface.pvBits = surface.pvScan0 = decoded.pixels.data();
    surface.lDelta = static_cast<LONG>(decoded.rowBytes);
    surface.cjBits = static_cast<ULONG>(decoded.pixels.size());
    surface.iBitmapFormat = decoded.indexed ? BMF_8BPP : BMF_24BPP;
    surface.iType = STYPE_BITMAP;
    surface.fjBitmap = BMF_TOPDOWN;
    std::vector<ULONG> table(decoded.colors.begin(), decoded.colors.end());
    XLATEOBJ xlate{};
    xlate.flXlate = XO_TABLE;
    xlate.cEntries = static_cast<ULONG>(table.size());
    xlate.pulXlate = table.data();

    const int bits = decoded.indexed ? 8 : 24;
    if (pdev->colorState) {
        if (PrepareImageConversion(pdev->colorState, pdev->job.bandList, pdev, nullptr, static_cast<int>(png.width),
                                   static_cast<int>(png.height), bits, kPdlRopTernary, png.ropCode) != 0)
            return -1;
        // The image goes out now, under the clip just set: it is not held for the outside colour library.
        pdev->colorState->imageFlags &= static_cast<uint16_t>(~kImageHoldForLibrary);
    }
    ImageBlitArgs blit;
    blit.source = &surface;
    blit.width = png.width;
    blit.height = png.height;
    const LONG dw = png.destinationWidth ? png.destinationWidth : png.width;
    const LONG dh = png.destinationHeight ? png.destinationHeight : png.height;
    blit.destination = {png.x, png.y, png.x + dw, png.y + dh};
    blit.xlate = decoded.indexed ? &xlate : nullptr;
    float sx, sy;
    DirectImageScales(png.width, png.height, png.destinationWidth, png.destinationHeight, &sx, &sy);
    SetRotatedImageMatrix(blit.transform, png.rotation, sx, sy, png.width, png.height);
    return OutputImage(pdev, blit) == 1 ? 0 : -1;
}

}  // namespace

void SetRotatedImageMatrix(float m[6], uint32_t rotation, float sx, float sy, float w, float h)
{
    const float table[4][6] = {{sx, 0, 0, sy, 0, 0},
                               {0, -sy, sx, 0, 0, h},
                               {-sx, 0, 0, -sy, w, h},
                               {0, sy, -sx, 0, w, 0}};
    const int row = rotation == 90 ? 1 : rotation == 180 ? 2 : rotation == 270 ? 3 : 0;
    std::memcpy(m, table[row], sizeof table[row]);
}

// The transfer id of an accepted chunk; 0 for a rejected one. A chunk counts as received only when it
// passed every check.
uint16_t AssembleDirectImageChunk(RenderPdev* pdev, const DirectImageChunk& chunk)
{
    EscapeOverrideBlock& block = pdev->escapeOverrides;
    if (chunk.length > kMaxChunk) return 0;
    if (!block.directImageTransfer) {
        if (chunk.offset != 0 || chunk.transfer != 0 || chunk.total == 0) return 0;
        if (chunk.length > chunk.total) return 0;
        block.directImageSequence =
            static_cast<uint16_t>(block.directImageSequence >= kLastSequence ? 1 : block.directImageSequence + 1);
        block.directImageTransfer = block.directImageSequence;
        block.directImageReceived = 0;
        block.directImageSize = chunk.total;
    } else if (chunk.transfer != block.directImageTransfer) {
        block.directImageTransfer = 0;
        block.directImageSize = block.directImageReceived = 0;
        return 0;
    }
    if (chunk.offset != block.directImageReceived) return 0;
    if (uint64_t{block.directImageReceived} + chunk.length > block.directImageSize) return 0;
    const uint16_t id = block.directImageTransfer;
    block.directImageReceived += chunk.length;
    if (block.directImageReceived == block.directImageSize) {
        block.directImageTransfer = 0;
        block.directImageSize = block.directImageReceived = 0;
    }
    return id;
}

int32_t DirectBlit(RenderPdev* pdev, uint32_t inputSize, const void* input)
{
    if (!pdev || !input || inputSize < kRecordMinimum) return -1;
    const auto* in = static_cast<const uint8_t*>(input);
    const uint32_t recordSize = U32(in);
    const uint32_t headerOffset = U32(in + 8);
    // The header must lie within the input and the record; the record is not read further otherwise.
    if (!PartFits(headerOffset, kImageHeaderBytes, inputSize, recordSize)) return -1;
    const uint8_t* header = in + headerOffset;
    if (U32(header + 28) != kSrcCopy) return 0;
    const uint32_t infoOffset = U32(header + 24);
    if (!PartFits(infoOffset, kInfoHeaderBytes, inputSize, recordSize)) return -1;
    const uint8_t* info = in + infoOffset;
    DirectImageChunk chunk{U32(in + 12), U32(in + 16), U32(in + 20), U16(in + 24), U16(in + 26), nullptr};
    const uint32_t dataOffset = U32(header + 20);
    if (chunk.length && !PartFits(dataOffset, chunk.length, inputSize, recordSize)) return -1;
    chunk.data = in + dataOffset;
    const uint32_t clipOffset = U32(in + 36);
    if (clipOffset && !PartFits(clipOffset, 8, inputSize, recordSize)) return -1;

    // The checks of the image come before the chunk is counted: a refused image leaves the transfer alone.
    const uint16_t imageWidth = U16(header + 16), imageHeight = U16(header + 18);
    int32_t infoWidth, infoHeight;
    std::memcpy(&infoWidth, info + 4, 4);
    std::memcpy(&infoHeight, info + 8, 4);
    if (U16(header + 12) != 0 || U16(header + 14) != 0 || infoWidth != imageWidth || infoHeight != imageHeight) {
        return -5;
    }
    if (chunk.rotation != 0 && chunk.rotation != 90 && chunk.rotation != 180 && chunk.rotation != 270) return -5;
    const uint32_t compression = U32(info + 16);
    if (compression != kCompressionJpeg && compression != kCompressionPng) return -3;
    // The chunks after the first belong to the transfer their id names: a PNG transfer gathers them.
    DirectPngTransfer* pending = pdev->escapeState.directPng;
    const bool png = chunk.offset == 0 ? compression == kCompressionPng
                                       : pending && pending->transfer == chunk.transfer;
    if (png && chunk.offset == 0) {
        const uint16_t bitCount = U16(info + 14);
        if ((bitCount != 24 && bitCount != 8) || chunk.total > kMaxDirectPngBytes) return -1;
    }

    if (PrepareDrawing(pdev) != 0) return -1;
    PdlOperatorLayer* layer = pdev->operatorLayer;
    if (!layer || !pdev->dataStream) return -1;
    const uint16_t id = AssembleDirectImageChunk(pdev, chunk);
    if (!id) {
        // A chunk of another transfer ended the one under way, and its gathered bytes with it.
        if (pending && pdev->escapeOverrides.directImageTransfer != pending->transfer) DropDirectPng(pdev);
        return -4;
    }
    const uint16_t* clip = nullptr;
    uint16_t clipValues[4];
    if (clipOffset) {
        const uint8_t* c = in + clipOffset;
        for (int i = 0; i < 4; ++i) clipValues[i] = U16(c + 2 * i);
        clip = clipValues;
    }

    if (png) {
        if (chunk.offset == 0) {
            DropDirectPng(pdev);
            auto* transfer = new (std::nothrow) DirectPngTransfer;
            if (!transfer) {
                EndDirectPng(pdev);
                return -1;
            }
            transfer->transfer = id;
            transfer->x = U16(header + 4);
            transfer->y = U16(header + 6);
            transfer->destinationWidth = U16(header + 8);
            transfer->destinationHeight = U16(header + 10);
            transfer->width = imageWidth;
            transfer->height = imageHeight;
            transfer->rotation = chunk.rotation;
            transfer->ropCode = U16(header + 30);
            transfer->hasClip = clip != nullptr;
            if (clip) std::memcpy(transfer->clip, clip, sizeof transfer->clip);
            pdev->escapeState.directPng = pending = transfer;
        }
        try {
            pending->bytes.insert(pending->bytes.end(), chunk.data, chunk.data + chunk.length);
        } catch (const std::bad_alloc&) {
            EndDirectPng(pdev);
            return -1;
        }
        // The last chunk: the whole file is decoded and drawn.
        if (pdev->escapeOverrides.directImageTransfer == 0) {
            const int drawn = FlushPendingRaster(pdev, 0) == 0 ? DrawDirectPng(pdev, *pending) : -1;
            DropDirectPng(pdev);
            if (drawn != 0) return -1;
            if ((pdev->jobFlags & 0x7) == 0x7) pdev->jobFlags |= kJobPageDrawn;
        }
        return id;
    }

    if (FlushPendingRaster(pdev, 0) != 0) return -1;
    if (chunk.offset == 0) {
        int status = SetDirectImageClip(pdev, clip);
        if (status == 0 && PdlOpSetRop(layer, kPdlRopTernary, U16(header + 30)) != 0) status = -1;
        if (status == 0) {
            ImageHeader image;
            image.x = U16(header + 4);
            image.y = U16(header + 6);
            image.width = imageWidth;
            image.height = imageHeight;
            float sx, sy;
            DirectImageScales(imageWidth, imageHeight, U16(header + 8), U16(header + 10), &sx, &sy);
            image.maskFlag = 1;
            image.sourceFlag = 2;
            image.formatKind = 5;
            image.paletteEntryBits = 8;
            image.bitsPerComponent = 8;
            image.compression = 4;
            image.dataByteCount = chunk.total;
            SetRotatedImageMatrix(image.transform, chunk.rotation, sx, sy, imageWidth, imageHeight);
            if (PdlOpBeginImage(layer, &image) != 0) status = -1;
        }
        if (status != 0) return -1;
    }
    if (chunk.length && PdlWriteBytes(pdev->dataStream, chunk.length, chunk.data) != static_cast<int>(chunk.length)) {
        return -1;
    }
    if ((pdev->jobFlags & 0x7) == 0x7) pdev->jobFlags |= kJobPageDrawn;
    return id;
}

}  // namespace Qvrend
