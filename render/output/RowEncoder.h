// RowEncoder: the system's own lossless coder of raster bands (compression method 8), which the printer
// decodes. A band of 8-bit pixels (gray levels or palette indices), 24-bit pixels (three bytes in stored
// order) or 32-bit pixels is coded row after row into one bit stream, most significant bit first: runs that
// copy one of five reference pixels chosen from a move-to-front list, literal pixels coded as byte
// differences from their left neighbour, and two code tables that take turns by which of the literal and
// the run at list position 1 was more frequent in the last row. Every choice of the encoder (longest match,
// lower list position on a tie, when the table changes) decides the bytes, so they are part of the format.
//
// Calling order for a band: CreateRowEncoder once, EncodeRowInto once per row in order (each into the next
// free part of the output), FinishRowEncoder once (also after a failed row: then only to free the
// encoder). The compressed band is the concatenation of all outputs in that order.
//
// One encoder per band, used on one thread.
#pragma once

#include <cstdint>

namespace Qvrend {

// Longest run one length code carries: 674 + 2^14 - 1.
inline constexpr int64_t kRowCodecMaxRunChunk = 17057;
// Row buffers carry this many bytes beside the row: 8 before it and 12 after it.
inline constexpr int32_t kRowCodecRowMargin = 20;
// Row bytes + kRowCodecRowMargin must not exceed this: at most 65,515 pixels of 8 bits or 16,378 of 24.
inline constexpr int32_t kRowCodecMaxBufferBytes = 0xFFFF;

// Reference kinds: the pixel a run copies into pixel (r, x).
enum RowReference : uint8_t {
    kRefLeft = 0,        // (r, x-1)
    kRefAboveLeft = 1,   // (r-1, x-1)
    kRefAbove = 2,       // (r-1, x)
    kRefAboveRight = 3,  // (r-1, x+1)
    kRefFar = 4,         // 8-bit: (r, x-8); 24- and 32-bit: (r-1, x+2)
};

struct BitWriter {
    uint16_t pendingBitCount;  // 0 to 7 between codes
    uint16_t pendingBits;      // low byte: the pending bits left-aligned from bit 7
    int32_t codeMode;          // 0 or 1
    uint8_t* out;
    int32_t capacity;
    int32_t length;  // bytes stored into `out`
};

struct RowEncoder {
    int32_t status;     // 1 encoding, 0 the row limit was reached, -4 an output failure
    int32_t rowLimit;   // 0 for none
    uint32_t rowCount;  // rows encoded so far
    int32_t width;
    int32_t rowBytes;    // width, or width x 4 for 24- and 32-bit pixels
    int32_t pixelBytes;  // coded bytes per pixel: 1, 3 or 4
    int32_t fillByte;    // 0 for 8-bit pixels, -1 otherwise
    // Row buffers of rowBytes + kRowCodecRowMargin bytes; the row starts 8 bytes in. They change roles
    // after every row.
    uint8_t* previousRow;
    uint8_t* currentRow;
    BitWriter writer;
    // The run that reached the end of the last row and is not written yet; kept in 64 bits, since a band of
    // fill pixels may carry one run over more pixels than 32 bits count.
    int64_t pendingLength;
    int32_t pendingPosition;  // list position 1 to 5
    int32_t afterRun;         // 1 after a run whose length is not a multiple of kRowCodecMaxRunChunk
    uint8_t references[5];    // reference kinds by list position 1 to 5
};

// A new encoder for rows of `width` pixels of 8, 24 or 32 bits; `rowLimit` rows are accepted (0: no limit).
// Null for another pixel size, a row too wide for the row buffers, or when memory runs out. The encoder is
// freed by FinishRowEncoder.
RowEncoder* CreateRowEncoder(uint32_t width, int32_t rowLimit, int32_t bitsPerPixel);

// Encodes one row (`row`: width pixels of 1, 3 or 4 bytes) into `out`, which holds `capacity` bytes. Answers
// the whole bytes written into `out` for this row (bits short of a byte wait for the next call), or -1 when
// an argument is missing, the row limit is passed, or the output is full; after -1 every later row fails.
int32_t EncodeRowInto(RowEncoder* encoder, const uint8_t* row, uint8_t* out, int32_t capacity);

// Ends the band into `out` (the pending run, the end code and the padding of the last byte) and frees the
// encoder. Answers the bytes written, or -1 when they did not fit, when `out` is null (the encoder is then
// only freed), or when an earlier row lost output bytes: the stream would then not decode.
int32_t FinishRowEncoder(RowEncoder* encoder, uint8_t* out, int32_t capacity);

}  // namespace Qvrend
