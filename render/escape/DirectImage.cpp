// The direct image escape: an application places a JPEG on the page without decoding it. The compressed
// bytes come in chunks of at most 0xFF00 bytes and go unchanged into the device data stream behind an image
// header written with the first chunk.
#include <cstring>

#include "render/draw/Paths.h"
#include "render/entry/BitBlt.h"
#include "render/escape/RenderEscape.h"
#include "render/job/DocumentFlow.h"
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
    // PNG data is not sent as the device cannot read it, and it is not decoded here yet.
    if (compression == kCompressionPng) return -1;

    if (PrepareDrawing(pdev) != 0) return -1;
    PdlOperatorLayer* layer = pdev->operatorLayer;
    if (!layer || !pdev->dataStream) return -1;
    const uint16_t id = AssembleDirectImageChunk(pdev, chunk);
    if (!id) return -4;
    if (FlushPendingRaster(pdev, 0) != 0) return -1;
    if (chunk.offset == 0) {
        int status = 0;
        if (clipOffset) {
            const uint8_t* c = in + clipOffset;
            pdev->clipState = kClipNone;
            if (SetClipState(pdev, nullptr, nullptr) != 1) status = -1;
            const PdlRect rect{U16(c), U16(c + 2), U16(c + 4), U16(c + 6)};
            if (status == 0 && PdlOpSetClipRect(layer, rect) != 0) status = -1;
            if (status == 0) pdev->clipState = kClipRect;
        } else {
            pdev->clipState = kClipNone;
            if (SetClipState(pdev, nullptr, nullptr) != 1) status = -1;
        }
        if (status == 0 && PdlOpSetRop(layer, kPdlRopTernary, U16(header + 30)) != 0) status = -1;
        if (status == 0) {
            ImageHeader image;
            image.x = U16(header + 4);
            image.y = U16(header + 6);
            image.width = imageWidth;
            image.height = imageHeight;
            const uint16_t dw = U16(header + 8), dh = U16(header + 10);
            const float sx = dw && dh ? static_cast<float>(imageWidth) / dw : 1.0f;
            const float sy = dw && dh ? static_cast<float>(imageHeight) / dh : 1.0f;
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
