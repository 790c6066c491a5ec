/*
 * Compresses a band of pixel rows into one bit stream. EncodeRowInto copies a row into the current
 * buffer, sets the sentinels, then at each column takes the longest run found through the
 * move-to-front list, or writes a literal when no reference matches. A run that reaches the row's
 * end stays pending, so the next row may lengthen it; FinishRowEncoder writes the last one. The
 * BitWriter keeps unfinished bits between calls. List, after-run flag and code table must change
 * exactly in step with the decoder, so the steps here cannot be reordered freely.
 */
#include "render/output/RowEncoder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

namespace Qvrend {

namespace {

constexpr int32_t kRowOffset = 8;  // bytes of the row buffers before the row
constexpr uint8_t kInitialReferences[5] = {kRefLeft, kRefAbove, kRefAboveLeft, kRefAboveRight, kRefFar};

struct Code {
    uint32_t bits;
    uint32_t count;
};

// Symbol codes by code mode: 0 literal, 1 to 5 runs by symbol, 6 escape.
constexpr Code kSymbolCodes[2][7] = {
    {{0b10, 2}, {0b0, 1}, {0b110, 3}, {0b11100, 5}, {0b11101, 5}, {0b11110, 5}, {0b11111, 5}},
    {{0b0, 1}, {0b10, 2}, {0b110, 3}, {0b11100, 5}, {0b11101, 5}, {0b11110, 5}, {0b11111, 5}},
};
// Both tables give it the bits 11111. A following 0 announces a change of table, a following 111
// the end of the band.
constexpr int kEscapeSymbol = 6;

// Run lengths first to last share `code`, followed by the offset from first in extraBits bits. A
// length of 30 falls in 26 to 33 and becomes 111000 100, the offset being 4.
struct LengthRange {
    uint32_t first;
    uint32_t last;
    Code code;
    uint32_t extraBits;
};
constexpr LengthRange kLengthCodes[] = {
    {1, 1, {0b00, 2}, 0},         {2, 2, {0b010, 3}, 0},           {3, 3, {0b011, 3}, 0},
    {4, 5, {0b100, 3}, 1},        {6, 9, {0b101, 3}, 2},           {10, 25, {0b110, 3}, 4},
    {26, 33, {0b111000, 6}, 3},   {34, 41, {0b111001, 6}, 3},      {42, 49, {0b111010, 6}, 3},
    {50, 65, {0b111011, 6}, 4},   {66, 97, {0b111100, 6}, 5},      {98, 161, {0b111101, 6}, 6},
    {162, 673, {0b111110, 6}, 9}, {674, 17057, {0b111111, 6}, 14},
};

// Magnitudes first to last share `code`, then come the sign (1 for negative) and the offset. A
// difference of -20 becomes 110 1 00100: range 16 to 47, negative, offset 4.
struct DifferenceRange {
    uint32_t first;
    uint32_t last;
    Code code;
    uint32_t extraBits;  // after the sign bit
};
// Magnitudes 0 and 1 have codes of their own (000, 001 for +1, 010 for -1).
constexpr DifferenceRange kDifferenceCodes[] = {
    {2, 3, {0b011, 3}, 1},   {4, 7, {0b100, 3}, 2},    {8, 15, {0b101, 3}, 3},
    {16, 47, {0b110, 3}, 5}, {48, 79, {0b1110, 4}, 5}, {80, 128, {0b1111, 4}, 6},
};

// Appends `count` bits (at most 25) below the pending bits; every completed byte is stored. False when a
// byte found the output full: it is not stored.
bool PutBits(BitWriter& w, uint32_t bits, uint32_t count)
{
    uint32_t have = w.pendingBitCount;
    // The pending bits are moved down from the top of their byte and the new ones appended below.
    // With 3 bits pending (0b10100000) and the 6 bits 011011 added, acc is 101011011: the byte
    // 10101101 is stored and a single 1 waits, kept as 0b10000000.
    uint64_t acc = (uint64_t{static_cast<uint8_t>(w.pendingBits)} >> (8 - have)) << count | bits;
    have += count;
    bool ok = true;
    while (have >= 8) {
        have -= 8;
        const auto byte = static_cast<uint8_t>(acc >> have);
        if (w.length >= w.capacity) {
            ok = false;
        } else {
            w.out[w.length++] = byte;
        }
    }
    w.pendingBitCount = static_cast<uint16_t>(have);
    w.pendingBits = static_cast<uint16_t>(have ? static_cast<uint8_t>(acc << (8 - have)) : 0);
    return ok;
}

bool PutCode(BitWriter& w, Code code) { return PutBits(w, code.bits, code.count); }

bool PutSymbol(BitWriter& w, int symbol) { return PutCode(w, kSymbolCodes[w.codeMode][symbol]); }

bool PutLength(BitWriter& w, uint32_t n)
{
    // The ranges ascend without gaps from 1 to kRowCodecMaxRunChunk, so the first whose last is
    // not below n holds it; n must be at least 1.
    for (const LengthRange& r : kLengthCodes) {
        if (n <= r.last) {
            return PutBits(w, r.code.bits << r.extraBits | (n - r.first), r.code.count + r.extraBits);
        }
    }
    return false;
}

bool PutDifference(BitWriter& w, int d)
{
    if (d == 0) return PutBits(w, 0b000, 3);
    if (d == 1) return PutBits(w, 0b001, 3);
    if (d == -1) return PutBits(w, 0b010, 3);
    const uint32_t magnitude = static_cast<uint32_t>(d < 0 ? -d : d);
    const uint32_t sign = d < 0 ? 1 : 0;
    for (const DifferenceRange& r : kDifferenceCodes) {
        if (magnitude <= r.last) {
            const uint32_t count = r.code.count + 1 + r.extraBits;
            return PutBits(w, (r.code.bits << 1 | sign) << r.extraBits | (magnitude - r.first), count);
        }
    }
    return false;
}

// A run of `length` pixels: chunks of at most kRowCodecMaxRunChunk, the first with `symbol`, every further
// one with symbol 1 (after a full chunk the decoder has moved the kind to the front and cleared the flag).
bool PutRun(BitWriter& w, int symbol, int64_t length)
{
    bool first = true;
    for (int64_t left = length; left > 0; left -= kRowCodecMaxRunChunk) {
        if (!PutSymbol(w, first ? symbol : 1)) return false;
        if (!PutLength(w, static_cast<uint32_t>(std::min(left, kRowCodecMaxRunChunk)))) return false;
        first = false;
    }
    return true;
}

// A difference a - b of two bytes, folded into -128..+128.
int FoldDifference(int a, int b)
{
    // The result is right modulo 256, which is enough to rebuild a byte: 250 - 10 gives 240,
    // folded to -16, and 10 - 16 wraps to 250.
    int d = a - b;
    if (d > 128) d -= 256;
    if (d < -128) d += 256;
    return d;
}

uint32_t Word(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Pixels from column x on that equal their reference of `kind`. The sentinel after the row ends every count
// at the row's end.
int32_t CountMatches(const RowEncoder& e, uint8_t kind, int32_t x)
{
    const uint8_t* cur = e.currentRow + kRowOffset;
    const uint8_t* prev = e.previousRow + kRowOffset;
    int32_t n = 0;
    if (e.pixelBytes == 1) {
        const uint8_t* p = cur + x;
        switch (kind) {
        case kRefLeft: {
            const uint8_t v = p[-1];
            while (p[n] == v) ++n;
            return n;
        }
        case kRefAboveLeft: {
            const uint8_t* q = prev + x - 1;
            while (p[n] == q[n]) ++n;
            return n;
        }
        case kRefAbove: {
            const uint8_t* q = prev + x;
            while (p[n] == q[n]) ++n;
            return n;
        }
        case kRefAboveRight: {
            const uint8_t* q = prev + x + 1;
            while (p[n] == q[n]) ++n;
            return n;
        }
        default: {
            // For x below 8 this reaches into the 8 bytes before the row, which keep the fill byte
            // for the encoder's whole life.
            const uint8_t* q = p - 8;
            while (p[n] == q[n]) ++n;
            return n;
        }
        }
    }
    // 24- and 32-bit pixels both take four bytes here and are compared as whole words; the fourth
    // byte of a 24-bit pixel keeps the fill value in both buffers, so it never spoils a match.
    const uint8_t* p = cur + size_t(x) * 4;
    const uint8_t* q = nullptr;
    switch (kind) {
    case kRefLeft: {
        const uint32_t v = Word(p - 4);
        while (Word(p + size_t(n) * 4) == v) ++n;
        return n;
    }
    case kRefAboveLeft: q = prev + (ptrdiff_t(x) - 1) * 4; break;
    case kRefAbove: q = prev + size_t(x) * 4; break;
    case kRefAboveRight: q = prev + (size_t(x) + 1) * 4; break;
    default: q = prev + (size_t(x) + 2) * 4; break;
    }
    while (Word(p + size_t(n) * 4) == Word(q + size_t(n) * 4)) ++n;
    return n;
}

void MoveToFront(RowEncoder& e, int32_t position)
{
    const uint8_t kind = e.references[position - 1];
    for (int32_t i = position - 1; i > 0; --i) e.references[i] = e.references[i - 1];
    e.references[0] = kind;
}

// Writes a run found at list position `position` and updates the list and the after-run flag; `balance`
// counts a run of symbol 1.
bool WriteRun(RowEncoder& e, int32_t position, int64_t length, int32_t* balance)
{
    // After a run the kind at position 1 is the one that has just stopped matching, so it cannot
    // start the next run; positions 2 to 5 then take symbols 1 to 4, and symbol 0 remains free for
    // the literal.
    const int symbol = position - e.afterRun;
    if (symbol == 1) ++*balance;
    if (!PutRun(e.writer, symbol, length)) return false;
    // After a full last chunk the decoder may still see the run continued by symbol 1, so position
    // 1 must keep that symbol.
    e.afterRun = length % kRowCodecMaxRunChunk != 0 ? 1 : 0;
    MoveToFront(e, position);
    return true;
}

bool WriteLiteral(RowEncoder& e, int32_t x)
{
    if (!PutSymbol(e.writer, 0)) return false;
    const int32_t stride = e.pixelBytes == 1 ? 1 : 4;
    const uint8_t* p = e.currentRow + kRowOffset + size_t(x) * stride;
    for (int32_t i = 0; i < e.pixelBytes; ++i) {
        if (!PutDifference(e.writer, FoldDifference(p[i], p[i - stride]))) return false;
    }
    return true;
}

void CopyRow(RowEncoder& e, const uint8_t* row)
{
    uint8_t* cur = e.currentRow + kRowOffset;
    if (e.pixelBytes != 3) {
        std::memcpy(cur, row, size_t(e.rowBytes));
        return;
    }
    for (int32_t x = 0; x < e.width; ++x) {
        cur[size_t(x) * 4] = row[size_t(x) * 3];
        cur[size_t(x) * 4 + 1] = row[size_t(x) * 3 + 1];
        cur[size_t(x) * 4 + 2] = row[size_t(x) * 3 + 2];
    }
}

// The byte after the row: the previous row's is the fill byte again; the current row's differs from every
// reference that the last pixel's successor could match, so no count runs past the row.
void SetSentinels(RowEncoder& e)
{
    uint8_t* cur = e.currentRow + kRowOffset;
    uint8_t* prev = e.previousRow + kRowOffset;
    const auto fill = static_cast<uint8_t>(e.fillByte);
    // After the first row this buffer still holds the sentinel it got as the current row, while a
    // reference above right of the last pixel must read the fill.
    prev[e.rowBytes] = fill;
    const int32_t stride = e.pixelBytes == 1 ? 1 : 4;
    const uint8_t lastHere = cur[e.rowBytes - stride];
    const uint8_t lastAbove = prev[e.rowBytes - stride];
    const uint8_t farBack = cur[e.rowBytes - 8];
    // Starting beside the fill byte, at most three values have to be stepped over, so v never
    // comes back to the fill. With fill 0, lastHere 1 and the others 2, v ends at 3.
    unsigned v = (fill + 1u) % 256u;
    while (v == lastHere || v == lastAbove || v == farBack) v = (v + 1u) % 255u;
    cur[e.rowBytes] = static_cast<uint8_t>(v);
}

void FreeEncoder(RowEncoder* e)
{
    if (!e) return;
    delete[] e->previousRow;
    delete[] e->currentRow;
    delete e;
}

}  // namespace

RowEncoder* CreateRowEncoder(uint32_t width, int32_t rowLimit, int32_t bitsPerPixel)
{
    int64_t rowBytes = 0;
    if (bitsPerPixel == 8) {
        rowBytes = width;
    } else if (bitsPerPixel == 24 || bitsPerPixel == 32) {
        rowBytes = int64_t{width} * 4;
    } else {
        return nullptr;
    }
    if (rowBytes + kRowCodecRowMargin > kRowCodecMaxBufferBytes) return nullptr;
    auto* e = new (std::nothrow) RowEncoder{};
    if (!e) return nullptr;
    const size_t bufferBytes = size_t(rowBytes) + kRowCodecRowMargin;
    e->previousRow = new (std::nothrow) uint8_t[bufferBytes];
    e->currentRow = new (std::nothrow) uint8_t[bufferBytes];
    if (!e->previousRow || !e->currentRow) {
        FreeEncoder(e);
        return nullptr;
    }
    e->status = 1;
    e->rowLimit = rowLimit;
    e->width = static_cast<int32_t>(width);
    e->rowBytes = static_cast<int32_t>(rowBytes);
    e->pixelBytes = bitsPerPixel / 8;
    e->fillByte = e->pixelBytes == 1 ? 0 : -1;
    e->pendingPosition = 1;
    std::memcpy(e->references, kInitialReferences, sizeof kInitialReferences);
    // Both buffers start as fill, margins included, so the first row is coded against a row of
    // fill above it.
    std::memset(e->previousRow, static_cast<uint8_t>(e->fillByte), bufferBytes);
    std::memset(e->currentRow, static_cast<uint8_t>(e->fillByte), bufferBytes);
    return e;
}

int32_t EncodeRowInto(RowEncoder* encoder, const uint8_t* row, uint8_t* out, int32_t capacity)
{
    if (!encoder || !row || !out) return -1;
    RowEncoder& e = *encoder;
    e.writer.out = out;
    e.writer.capacity = std::max(capacity, 0);
    e.writer.length = 0;
    if (e.status <= 0) return -1;
    // Passing the limit leaves the stream whole: status 0 still lets FinishRowEncoder end the
    // band, unlike -4.
    if (e.rowLimit > 0 && e.rowCount >= static_cast<uint32_t>(e.rowLimit)) {
        e.status = 0;
        return -1;
    }
    CopyRow(e, row);
    SetSentinels(e);

    int32_t balance = 0;
    int32_t x = 0;
    bool ok = true;
    if (e.pendingLength > 0) {
        // The run left from the last row is lengthened first, with its own reference; its list
        // position is still valid because nothing moves the list while a run is pending. If it
        // covers this row as well, nothing is coded and the answer is 0 bytes.
        x = CountMatches(e, e.references[e.pendingPosition - 1], 0);
        e.pendingLength += x;
        if (x < e.width) {
            ok = WriteRun(e, e.pendingPosition, e.pendingLength, &balance);
            e.pendingLength = 0;
        }
    }
    while (ok && x < e.width) {
        int32_t longest = 0;
        int32_t position = 0;
        for (int32_t p = 1; p <= 5; ++p) {
            const int32_t n = CountMatches(e, e.references[p - 1], x);
            if (n > longest) {
                longest = n;
                position = p;
            }
        }
        if (longest == 0) {
            ok = WriteLiteral(e, x);
            e.afterRun = 0;
            --balance;
            ++x;
            continue;
        }
        x += longest;
        // Not written yet: list and flag stay untouched, so pendingPosition and afterRun still
        // give the right symbol when the run ends.
        if (x >= e.width) {
            e.pendingLength = longest;
            e.pendingPosition = position;
            break;
        }
        ok = WriteRun(e, position, longest, &balance);
    }
    if (!ok) {
        e.status = -4;
        return -1;
    }
    // Table 0 has the one-bit code for symbol 1, table 1 for the literal. Nine literals and one
    // run of symbol 1 give -8 and move table 0 to table 1; the gap up to +8 keeps small changes
    // from switching back and forth.
    if ((balance <= -8 && e.writer.codeMode == 0) || (balance >= 8 && e.writer.codeMode == 1)) {
        e.writer.codeMode ^= 1;
        if (!PutSymbol(e.writer, kEscapeSymbol) || !PutBits(e.writer, 0, 1)) e.status = -4;
    }
    ++e.rowCount;
    std::swap(e.previousRow, e.currentRow);
    return e.writer.length;
}

int32_t FinishRowEncoder(RowEncoder* encoder, uint8_t* out, int32_t capacity)
{
    if (!encoder) return -1;
    if (!out) {
        FreeEncoder(encoder);
        return -1;
    }
    RowEncoder& e = *encoder;
    e.writer.out = out;
    e.writer.capacity = std::max(capacity, 0);
    e.writer.length = 0;
    bool ok = e.status >= 0;
    if (ok && e.pendingLength > 0) ok = PutRun(e.writer, e.pendingPosition - e.afterRun, e.pendingLength);
    ok = ok && PutSymbol(e.writer, kEscapeSymbol) && PutBits(e.writer, 0b111, 3);
    // Ones fill the last byte: with 3 bits pending, five ones (31) are added.
    if (ok && e.writer.pendingBitCount)
        ok = PutBits(e.writer, (1u << (8 - e.writer.pendingBitCount)) - 1, 8 - e.writer.pendingBitCount);
    const int32_t length = e.writer.length;
    FreeEncoder(encoder);
    return ok ? length : -1;
}

}  // namespace Qvrend
