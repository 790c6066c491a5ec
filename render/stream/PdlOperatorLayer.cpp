#include "render/stream/PdlOperatorLayer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "render/items/DdmItems.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/PdlOutputStream.h"
#include "render/support/RenderText.h"

namespace Qvrend {

namespace {

constexpr uint32_t kSpecCompactAddresses = 0x01010800;  // versions above it take 16-bit glyph addresses
constexpr uint32_t kSpecPaletteOperator = 0x0101FFFF;   // versions above it take "AV"
constexpr DdmId kItemMonoCacheOff = 1343;
constexpr DdmId kItemSpecVersion = 8205;
constexpr uint32_t kMaxGlyphRecord = 0x3FFFF;  // the 18 length bits of a glyph record's header
constexpr size_t kMaxPolyLinePoints = 0xFFFF;
constexpr size_t kBezierSplitGroups = 21845;
constexpr int kMaxGlyphRun = 0x7FFF;  // the run's byte length (2 per code) is a u16
// The most codes of a run PdlOpDrawGlyphs puts the short way.
constexpr uint32_t kQuickGlyphs = 8;
constexpr uint8_t kFormatPaletteSent = 15;
// The largest operator built straight in the stream's room; larger ones are built aside.
constexpr size_t kMaxRoom = 0x7FFFFFFF;

// Two-character opcodes, first character first.
constexpr uint16_t Op(const char (&name)[3]) { return static_cast<uint16_t>(name[0] << 8 | name[1]); }

bool Fits16(int64_t v) { return v >= -32768 && v <= 32767; }
bool FitsU8(int64_t v) { return v >= 0 && v <= 0xFF; }
// A 28.4 value that is a whole pixel inside the 16-bit range.
bool WholePixel(int32_t v) { return (v & 15) == 0 && v >= -524288 && v <= 524287; }
float FromFixed(int32_t v) { return static_cast<float>(v) / 16.0f; }
bool SameBits(const float* a, const float* b, size_t n) { return std::memcmp(a, b, n * sizeof(float)) == 0; }
bool SpaceKnown(int space) { return space == kPdlSpaceGray || space == kPdlSpaceRgb; }
int ColourBytes(int space) { return space == kPdlSpaceRgb ? 3 : 1; }
// Colours compare as 24-bit numbers: grey g as g x 0x010101, RGB as r << 16 | g << 8 | b.
int32_t ColourValue(int space, const uint8_t* c)
{
    return space == kPdlSpaceRgb ? c[0] << 16 | c[1] << 8 | c[2] : c[0] * 0x010101;
}

// Collects one operator (or a few that go out together) before a single write to the stream. The vector's
// size serves as the capacity: it only grows, so that a reused buffer is neither cleared nor filled again,
// and Size() is the length of what was built.
class Builder {
public:
    explicit Builder(std::vector<uint8_t>& bytes) : b_(bytes) {}
    Builder& U8(uint32_t v)
    {
        if (uint8_t* p = Claim(1)) *p = static_cast<uint8_t>(v);
        return *this;
    }
    Builder& U16(uint32_t v)
    {
        if (uint8_t* p = Claim(2)) PutU16(p, v);
        return *this;
    }
    Builder& I16(int32_t v) { return U16(static_cast<uint32_t>(v)); }
    Builder& U24(uint32_t v) { return U8(v >> 16).U16(v); }
    Builder& U32(uint32_t v)
    {
        if (uint8_t* p = Claim(4)) PutU32(p, v);
        return *this;
    }
    Builder& F32(float v) { return U32(PdlFloatBits(v)); }
    Builder& Var(int32_t v)
    {
        if (uint8_t* p = Open(5)) Close(p + PdlEncodeVarInt(v, p));
        return *this;
    }
    Builder& Block(const void* data, size_t n)
    {
        if (!n) return *this;
        if (uint8_t* p = Claim(n)) std::memcpy(p, data, n);
        return *this;
    }
    Builder& Fill(uint8_t v, size_t n)
    {
        if (!n) return *this;
        if (uint8_t* p = Claim(n)) std::memset(p, v, n);
        return *this;
    }
    Builder& Code(const char (&name)[3]) { return U16(Op(name)); }
    Builder& Colour(int space, const uint8_t* c) { return Block(c, static_cast<size_t>(ColourBytes(space))); }
    Builder& ColourF32(int space, const uint8_t* c)
    {
        for (int i = 0; i < ColourBytes(space); ++i) F32(c[i] / 255.0f);
        return *this;
    }
    // Room for at most `n` more bytes, written through the pointer answered and ended with Close: the hot
    // loops keep their cursor in a local, which stores of single bytes cannot alias. Null when memory ran out.
    uint8_t* Open(size_t n)
    {
        if ((b_.size() - length_ < n && !Grow(n)) || failed_) return nullptr;
        return b_.data() + length_;
    }
    void Close(const uint8_t* end) { length_ = static_cast<size_t>(end - b_.data()); }
    // Drops what was built, to build the operator anew in another form.
    void Restart() { length_ = 0; }
    size_t Size() const { return length_; }
    // False when memory ran out while the operator was built: it is then not sent at all.
    bool Whole() const { return !failed_; }
    const uint8_t* Data() const { return b_.data(); }
    // Makes the vector hold exactly the bytes built, for a record handed to the caller.
    void Finish() { b_.resize(failed_ ? 0 : length_); }

    // Most significant byte first, each with one store.
    static void PutU16(uint8_t* p, uint32_t v)
    {
        auto be = static_cast<uint16_t>(v);
        if constexpr (std::endian::native == std::endian::little) be = __builtin_bswap16(be);
        std::memcpy(p, &be, sizeof be);
    }
    static void PutU32(uint8_t* p, uint32_t v)
    {
        if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
        std::memcpy(p, &v, sizeof v);
    }

private:
    uint8_t* Claim(size_t n)
    {
        uint8_t* p = Open(n);
        if (p) length_ += n;
        return p;
    }
    bool Grow(size_t n)
    {
        if (failed_) return false;
        try {
            b_.resize(std::max({length_ + n, b_.size() * 2, size_t{256}}));
        } catch (const std::bad_alloc&) {
            failed_ = true;
        } catch (const std::length_error&) {
            failed_ = true;
        }
        return !failed_;
    }

    std::vector<uint8_t>& b_;
    size_t length_ = 0;
    bool failed_ = false;
};

int Write(PdlOutputStream* stream, const Builder& b)
{
    if (!b.Whole()) return -1;
    if (b.Size() == 0) return 0;
    if (b.Size() > 0x7FFFFFFF) return -1;
    return PdlWriteBytes(stream, static_cast<uint32_t>(b.Size()), b.Data()) < 0 ? -1 : 0;
}

int Send(PdlOperatorLayer* l, const Builder& b) { return Write(l->stream, b); }
bool Cached(const PdlOperatorLayer* l) { return l->state.valid != 0; }

void ForgetImageBrush(PdlStateCache& s) { s.imageBrush = PdlImageBrush{}; }

// An advance goes out as an integer when it has no fraction worth a ten-thousandth and fits 16 bits.
bool WholeAdvance(float v)
{
    // Most advances are whole numbers already.
    if (v >= -32768.0f && v <= 32767.0f && static_cast<float>(static_cast<int32_t>(v)) == v) return true;
    if (!std::isfinite(v)) return false;
    double whole = std::trunc(static_cast<double>(v));
    return static_cast<int64_t>((v - whole) * 10000.0) == 0 && Fits16(static_cast<int64_t>(whole));
}

bool AddPattern(Builder& b, PdlPoint origin, int target, int space, const uint8_t* colour, int width, int height,
                const uint8_t* rows)
{
    if (!FitsU8(target) || !SpaceKnown(space) || !colour || width < 0 || height < 0 || !Fits16(width) ||
        !Fits16(height))
        return false;
    size_t rowBytes = (static_cast<size_t>(width) + 7) / 8 * static_cast<size_t>(height);
    if (rowBytes && !rows) return false;
    if (Fits16(origin.x) && Fits16(origin.y)) {
        b.Code("AO").I16(origin.x).I16(origin.y).U8(target).U8(space).Colour(space, colour);
    } else {
        b.Code("Ao").F32(static_cast<float>(origin.x)).F32(static_cast<float>(origin.y)).U8(target).U8(space);
        b.ColourF32(space, colour);
    }
    b.U8(1).I16(width).I16(height).Block(rows, rowBytes);
    return true;
}

bool MonoUnchanged(const PdlOperatorLayer* l, int target, int space, int slot, int32_t value)
{
    const PdlStateCache& s = l->state;
    return Cached(l) && !l->monoCacheOff && s.monoValid && s.monoTarget == target && s.monoSpace == space &&
           s.monoSlot == slot && s.monoValue == value;
}

void RememberMono(PdlOperatorLayer* l, int target, int space, int slot, int32_t value)
{
    PdlStateCache& s = l->state;
    s.monoValid = true;
    s.monoTarget = static_cast<uint8_t>(target);
    s.monoSpace = static_cast<uint8_t>(space);
    s.monoSlot = static_cast<uint8_t>(slot);
    s.monoValue = value;
}

bool BuildHatch(Builder& b, PdlPoint origin, int target, int space, const uint8_t* colour, int hatch)
{
    if (!FitsU8(target) || !SpaceKnown(space) || !colour || hatch < 1 || hatch > 7) return false;
    if (Fits16(origin.x) && Fits16(origin.y)) {
        b.Code("AN").I16(origin.x).I16(origin.y).U8(target).U8(space).Colour(space, colour);
    } else {
        b.Code("An").F32(static_cast<float>(origin.x)).F32(static_cast<float>(origin.y)).U8(target).U8(space);
        b.ColourF32(space, colour);
    }
    b.U8(hatch);
    return true;
}

bool BuildGlyphTable(Builder& b, const PdlGlyphTableEntry& e)
{
    if (!Fits16(e.position.x) || !Fits16(e.position.y)) return false;
    b.Code("DE").I16(e.position.x).I16(e.position.y).U8(e.flags).I16(e.advance).I16(e.trailing);
    return true;
}

// Where an operator of at most `bound` bytes is built: the stream's own free room when it has that much, so
// that its bytes are written once, else the layer's scratch buffer, sent as one item. A null begin: memory
// ran out.
struct Room {
    uint8_t* begin;
    bool inStream;
};

Room OpenRoom(PdlOperatorLayer* l, Builder& b, size_t bound)
{
    if (bound <= kMaxRoom)
        if (uint8_t* p = PdlReserve(l->stream, static_cast<uint32_t>(bound))) return {p, true};
    return {b.Open(bound), false};
}

// Sends the operator built in the room, up to `end`.
int CloseRoom(PdlOperatorLayer* l, Builder& b, const Room& room, const uint8_t* end)
{
    if (room.inStream) {
        PdlCommit(l->stream, static_cast<uint32_t>(end - room.begin));
        return 0;
    }
    b.Close(end);
    return Send(l, b);
}

// Puts `count` glyph codes as u16, most significant byte first. The codes never lie in the output.
[[gnu::always_inline]] inline void PutCodes(uint8_t* __restrict out, const uint16_t* __restrict codes, int count)
{
    int i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        if (count >= 8) {
            // Eight codes at a time, the two bytes of each swapped within one 16-byte vector. The last eight
            // codes go last, over bytes put already where the count is no multiple of eight.
            using Codes8 = uint16_t __attribute__((vector_size(16)));
            const auto put8 = [](uint8_t* to, const uint16_t* from) {
                Codes8 v;
                std::memcpy(&v, from, sizeof v);
                v = v << 8 | v >> 8;
                std::memcpy(to, &v, sizeof v);
            };
            if (count == 8) {
                put8(out, codes);
                return;
            }
            const uint16_t* const last = codes + (count - 8);
            for (; codes < last; codes += 8, out += 16) put8(out, codes);
            put8(out + 2 * (last - codes), last);
            return;
        }
        if (count >= 4) {
            // Four codes in one 64-bit word.
            uint64_t w;
            std::memcpy(&w, codes, sizeof w);
            w = (w & 0x00FF00FF00FF00FFull) << 8 | (w >> 8 & 0x00FF00FF00FF00FFull);
            std::memcpy(out, &w, sizeof w);
            i = 4;
        }
    }
    for (; i < count; ++i) {
        out[2 * i] = static_cast<uint8_t>(codes[i] >> 8);
        out[2 * i + 1] = static_cast<uint8_t>(codes[i]);
    }
}

// Points put together by PutShortSteps.
constexpr size_t kStepBlock = 32;

// Puts the steps to the kStepBlock points from p[0] on, each from the point before it (p[-1] for the first),
// when every one takes a single byte: whole pixels inside 16 bits, steps shorter than 64 pixels. The points
// are read as one row of coordinates and checked without a branch, which the compiler does several lanes
// at a time. False, with nothing put, when any point does not allow it.
[[gnu::always_inline]] inline bool PutShortSteps(const PdlPoint* p, uint8_t* out)
{
    static_assert(sizeof(PdlPoint) == 2 * sizeof(int32_t), "a point is its two coordinates");
    const auto* row = reinterpret_cast<const unsigned char*>(p - 1);
    uint32_t refused = 0;
    uint8_t bytes[2 * kStepBlock];
    for (size_t j = 0; j < 2 * kStepBlock; ++j) {
        int32_t a, before;  // a coordinate and the same one of the point before
        std::memcpy(&a, row + sizeof a * (j + 2), sizeof a);
        std::memcpy(&before, row + sizeof a * j, sizeof a);
        const int32_t q = a >> 4, d = q - (before >> 4);
        refused |= static_cast<uint32_t>(a & 15) | static_cast<uint32_t>(q + 32768) >> 16 |
                   static_cast<uint32_t>(static_cast<uint32_t>(d + 63) > 126);
        const uint32_t negative = static_cast<uint32_t>(d >> 31);
        bytes[j] = static_cast<uint8_t>(((static_cast<uint32_t>(d) ^ negative) - negative) | (negative & 0x40));
    }
    if (refused) return false;
    std::memcpy(out, bytes, sizeof bytes);
    return true;
}

// Bytes ahead of a block of points that are asked for from memory while the block is put: about what the
// loop reads while one line comes from memory. The points of a path arrive in short arrays between other work,
// too short for the processor to see the stream itself; ahead of the array's end lie, as often as not, the
// points its caller hands over next (asking for memory never fails).
constexpr size_t kStepPrefetchBytes = 8192;

[[gnu::always_inline]] inline void PrefetchAhead(const PdlPoint* block)
{
    // As a number: the place may lie beyond the array.
    const uintptr_t ahead = reinterpret_cast<uintptr_t>(block) + kStepPrefetchBytes;
    for (size_t at = 0; at < kStepBlock * sizeof(PdlPoint); at += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(ahead + at));
}

// Puts the steps from `prev` to each point as "B0" takes them, while the points allow it: whole pixels and
// steps that fit 16 bits. The count of points put; `out` and `prev` are then past the last of them. Compiled
// three times (below): for any processor, for one with AVX2, where the block check takes twice the lanes,
// and for one with AVX-512, which puts blocks with PutShortSteps512.
template <bool (*PutBlock)(const PdlPoint*, uint8_t*) = PutShortSteps>
[[gnu::always_inline]] inline size_t PutStepsBody(const PdlPoint* p, size_t count, PdlPoint& prev, uint8_t*& out)
{
    uint8_t* o = out;
    int64_t px = prev.x, py = prev.y;
    size_t i = 0;
    while (i < count) {
        // From the second point on, steps go from one point of the array to the next.
        if (i > 0 && count - i >= kStepBlock) {
            PrefetchAhead(p + i);
            if (PutBlock(p + i, o)) {
                o += 2 * kStepBlock;
                i += kStepBlock;
                px = p[i - 1].x >> 4;
                py = p[i - 1].y >> 4;
                continue;
            }
        }
        // One at a time: the first point, the last few, and a block with a longer step.
        const size_t end = i == 0 ? 1 : std::min(count, i + kStepBlock);
        for (; i < end; ++i) {
            const int32_t x = p[i].x, y = p[i].y;
            if (!WholePixel(x) || !WholePixel(y)) break;
            const int64_t dx = (x >> 4) - px, dy = (y >> 4) - py;
            if (!Fits16(dx) || !Fits16(dy)) break;
            o += PdlEncodeVarInt(static_cast<int32_t>(dx), o);
            o += PdlEncodeVarInt(static_cast<int32_t>(dy), o);
            px = x >> 4;
            py = y >> 4;
        }
        if (i < end) break;
    }
    out = o;
    prev = {static_cast<int32_t>(px), static_cast<int32_t>(py)};
    return i;
}

using PutStepsLoop = size_t (*)(const PdlPoint*, size_t, PdlPoint&, uint8_t*&);

size_t PutStepsPlain(const PdlPoint* p, size_t count, PdlPoint& prev, uint8_t*& out)
{
    return PutStepsBody(p, count, prev, out);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx2"))) size_t PutStepsAvx2(const PdlPoint* p, size_t count, PdlPoint& prev, uint8_t*& out)
{
    return PutStepsBody(p, count, prev, out);
}
// GCC 12 warns of the undefined register its AVX-512 intrinsics start from, wherever they are inlined.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// PutShortSteps with AVX-512, which takes a block in four vectors of sixteen coordinates each. Every
// coordinate is checked at once for a whole pixel inside 16 bits (it is then, plus 2^19, below 2^20 and a
// multiple of 16) and every step for its length below 64 pixels; the step of a whole pixel from one before
// it is the difference shifted, and the points before the block were taken already.
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline bool PutShortSteps512(const PdlPoint* p, uint8_t* out)
{
    static_assert(kStepBlock * 2 == 4 * 16, "a block is four vectors of coordinates");
    const auto* row = reinterpret_cast<const int32_t*>(p);
    const __m512i bias = _mm512_set1_epi32(0x80000), sign = _mm512_set1_epi32(0x40);
    __m512i placed = _mm512_setzero_si512(), lengths = _mm512_setzero_si512(), bytes[4];
    for (int k = 0; k < 4; ++k) {
        const __m512i a = _mm512_loadu_si512(row + 16 * k), before = _mm512_loadu_si512(row + 16 * k - 2);
        const __m512i d = _mm512_srai_epi32(_mm512_sub_epi32(a, before), 4), length = _mm512_abs_epi32(d);
        placed = _mm512_or_si512(placed, _mm512_add_epi32(a, bias));
        lengths = _mm512_or_si512(lengths, length);
        // The length, and 0x40 for a step backwards.
        bytes[k] = _mm512_ternarylogic_epi32(length, _mm512_srai_epi32(d, 31), sign, 0xF8);
    }
    if (_mm512_test_epi32_mask(placed, _mm512_set1_epi32(static_cast<int32_t>(0xFFF0000F))) |
        _mm512_test_epi32_mask(lengths, _mm512_set1_epi32(~63)))
        return false;
    for (int k = 0; k < 4; ++k)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), _mm512_cvtepi32_epi8(bytes[k]));
    return true;
}

__attribute__((target("avx512f,avx512bw,avx512vl"), flatten)) size_t PutStepsAvx512(const PdlPoint* p, size_t count,
                                                                                    PdlPoint& prev, uint8_t*& out)
{
    return PutStepsBody<PutShortSteps512>(p, count, prev, out);
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

PutStepsLoop StepLoopFunction(PdlStepLoop loop)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    switch (loop) {
    case PdlStepLoop::Avx512: return PutStepsAvx512;
    case PdlStepLoop::Avx2: return PutStepsAvx2;
    case PdlStepLoop::Plain: break;
    }
#else
    (void)loop;
#endif
    return PutStepsPlain;
}

// The loop paths use: the widest this processor runs, unless a test asked for another.
std::atomic<PutStepsLoop>& StepLoop()
{
    static std::atomic<PutStepsLoop> loop{StepLoopFunction(PdlWidestStepLoop())};
    return loop;
}

size_t PutSteps(const PdlPoint* p, size_t count, PdlPoint& prev, uint8_t*& out)
{
    return StepLoop().load(std::memory_order_relaxed)(p, count, prev, out);
}

// One polyline operator of at most 65,535 points.
int PolyLineRun(PdlOperatorLayer* l, size_t count, const PdlPoint* p)
{
    Builder b(l->scratch);
    if (l->currentPointKnown) {
        // The common case, whole pixels in small steps from a known point, is encoded in one pass; should a
        // point not allow it, the operator is built anew below in the form it needs.
        const Room room = OpenRoom(l, b, 4 + count * 6);
        if (!room.begin) {
            l->currentPointKnown = false;
            return -1;
        }
        uint8_t* out = room.begin;
        Builder::PutU16(out, Op("B0"));
        Builder::PutU16(out + 2, static_cast<uint32_t>(count));
        out += 4;
        PdlPoint prev = l->currentPoint;
        if (PutSteps(p, count, prev, out) == count) {
            if (CloseRoom(l, b, room, out) != 0) {
                l->currentPointKnown = false;
                return -1;
            }
            l->currentPoint = prev;
            return 0;
        }
    }
    b.Restart();
    bool whole = std::all_of(p, p + count, [](const PdlPoint& q) { return WholePixel(q.x) && WholePixel(q.y); });
    if (!whole) {
        b.Code("Bp").U16(static_cast<uint32_t>(count));
        for (size_t i = 0; i < count; ++i) b.F32(FromFixed(p[i].x)).F32(FromFixed(p[i].y));
        l->currentPointKnown = false;
        return Send(l, b);
    }
    bool relative = l->currentPointKnown;
    PdlPoint prev = l->currentPoint;
    for (size_t i = 0; relative && i < count; ++i) {
        PdlPoint q{p[i].x >> 4, p[i].y >> 4};
        relative = Fits16(int64_t{q.x} - prev.x) && Fits16(int64_t{q.y} - prev.y);
        prev = q;
    }
    b.Code(relative ? "B0" : "BP").U16(static_cast<uint32_t>(count));
    prev = l->currentPoint;
    for (size_t i = 0; i < count; ++i) {
        PdlPoint q{p[i].x >> 4, p[i].y >> 4};
        if (relative) b.Var(q.x - prev.x).Var(q.y - prev.y);
        else b.I16(q.x).I16(q.y);
        prev = q;
    }
    if (Send(l, b) != 0) {
        l->currentPointKnown = false;
        return -1;
    }
    l->currentPoint = prev;
    l->currentPointKnown = true;
    return 0;
}

int BezierRun(PdlOperatorLayer* l, size_t groups, const PdlPoint* p)
{
    Builder b(l->scratch);
    size_t count = groups * 3;
    bool whole = std::all_of(p, p + count, [](const PdlPoint& q) { return WholePixel(q.x) && WholePixel(q.y); });
    b.Code(whole ? "BU" : "Bu").U16(static_cast<uint32_t>(groups));
    for (size_t i = 0; i < count; ++i) {
        if (whole) b.I16(p[i].x >> 4).I16(p[i].y >> 4);
        else b.F32(FromFixed(p[i].x)).F32(FromFixed(p[i].y));
    }
    l->currentPointKnown = false;
    if (Send(l, b) != 0) return -1;
    if (whole) {
        l->currentPoint = {p[count - 1].x >> 4, p[count - 1].y >> 4};
        l->currentPointKnown = true;
    }
    return 0;
}

// Four values of a rectangle: i16 after the integer opcode, else f32 after the float one.
void BuildFour(Builder& b, const char (&intName)[3], const char (&floatName)[3], const std::array<float, 4>& v,
               bool integer)
{
    b.Code(integer ? intName : floatName);
    for (float x : v) {
        if (integer) b.I16(static_cast<int32_t>(x));
        else b.F32(x);
    }
}

bool Fits16All(const PdlRect& r) { return Fits16(r.left) && Fits16(r.top) && Fits16(r.right) && Fits16(r.bottom); }
std::array<float, 4> AsFloats(const PdlRect& r)
{
    return {static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
            static_cast<float>(r.bottom)};
}

}  // namespace

PdlStepLoop PdlWidestStepLoop()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")) return PdlStepLoop::Avx512;
    if (__builtin_cpu_supports("avx2")) return PdlStepLoop::Avx2;
#endif
    return PdlStepLoop::Plain;
}

PdlStepLoop PdlUseStepLoop(PdlStepLoop loop)
{
    const PdlStepLoop widest = PdlWidestStepLoop();
    const PdlStepLoop used = static_cast<int>(loop) <= static_cast<int>(widest) ? loop : widest;
    StepLoop().store(StepLoopFunction(used), std::memory_order_relaxed);
    return used;
}

uint32_t PdlFloatBits(float value)
{
    uint32_t bits;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

bool PdlAreIntegral(const float* values, size_t count)
{
    if (count && !values) return false;
    for (size_t i = 0; i < count; ++i) {
        float v = values[i];
        if (!(v >= -32768.0f && v <= 32767.0f) || std::trunc(v) != v) return false;
    }
    return true;
}

PdlOperatorLayer* PdlOpCreateLayer(PdlOutputStream* stream, const PdlLayerOptions& options)
{
    if (!stream) return nullptr;
    std::unique_ptr<PdlOperatorLayer> layer(new (std::nothrow) PdlOperatorLayer);
    if (!layer) return nullptr;
    layer->stream = stream;
    layer->specVersion = options.specVersion;
    layer->compactAddresses = options.specVersion > kSpecCompactAddresses;
    layer->monoCacheOff = options.monoCacheOff;
    uint32_t memory = options.monoCacheOff ? 0 : options.fontMemorySize / kFontCacheGranule * kFontCacheGranule;
    if (memory) {
        try {
            layer->fontCache = std::make_unique<FontCache>(memory);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        layer->fontCacheActive = true;
        layer->fontCacheCapacity = memory;
    }
    PdlOpResetState(layer.get());
    return layer.release();
}

PdlOperatorLayer* PdlOpCreate(RenderPdev* pdev, uint32_t fontMemorySize)
{
    if (!pdev || !pdev->dataStream) return nullptr;
    uint64_t monoOff = GetDdmValue(pdev, kItemMonoCacheOff, 0, 0);
    uint64_t version = GetDdmValue(pdev, kItemSpecVersion, 0, 0);
    PdlLayerOptions options;
    options.monoCacheOff = monoOff != 0 && monoOff != kDdmNotSet;
    options.specVersion = version == kDdmNotSet ? 0 : static_cast<uint32_t>(version);
    options.fontMemorySize = fontMemorySize;
    PdlOperatorLayer* layer = PdlOpCreateLayer(pdev->dataStream, options);
    // Glyph addresses follow the job's own version, which the job options took from the same item.
    if (layer && pdev->specVersion) layer->compactAddresses = pdev->specVersion > kSpecCompactAddresses;
    return layer;
}

void PdlOpFree(PdlOperatorLayer* layer) { delete layer; }

int PdlOpResetState(PdlOperatorLayer* layer)
{
    if (!layer) return -1;
    PdlStateCache& s = layer->state;
    int32_t valid = s.valid;
    s = PdlStateCache{};  // the reset values are the members' own
    s.valid = valid;
    if (layer->resetFontCache) PdlOpResetFontCache(layer);
    // A new page starts a new path: no point is known to the printer.
    layer->currentPointKnown = false;
    return 0;
}

int PdlOpSetOrientation(PdlOperatorLayer* layer, int kind)
{
    static constexpr int16_t kMatrices[4][6] = {
        {1, 0, 0, -1, 0, 0},
        {-1, 0, 0, 1, 0, 0},
        {0, 1, 1, 0, 0, 0},
        {0, -1, -1, 0, 0, 0},
    };
    if (!layer || kind < 1 || kind > 4) return -1;
    Builder b(layer->scratch);
    b.Code("AA");
    for (int16_t v : kMatrices[kind - 1]) b.I16(v);
    return Send(layer, b);
}

int PdlOpSetMatrix(PdlOperatorLayer* layer, const float matrix[6])
{
    if (!layer || !matrix) return -1;
    if (Cached(layer) && SameBits(layer->state.pageMatrix, matrix, 6)) return 0;
    Builder b(layer->scratch);
    b.Code("Aa");
    for (int i = 0; i < 6; ++i) b.F32(matrix[i]);
    if (Send(layer, b) != 0) return -1;
    std::memcpy(layer->state.pageMatrix, matrix, sizeof layer->state.pageMatrix);
    return 0;
}

int PdlOpSetClipRect(PdlOperatorLayer* layer, const PdlRect& r)
{
    if (!layer) return -1;
    Builder b(layer->scratch);
    BuildFour(b, "AB", "Ab", AsFloats(r), Fits16All(r));
    return Send(layer, b);
}

int PdlOpSetLineWidth(PdlOperatorLayer* layer, float width)
{
    if (!layer) return -1;
    if (Cached(layer) && SameBits(&layer->state.lineWidth, &width, 1)) return 0;
    Builder b(layer->scratch);
    if (PdlAreIntegral(&width, 1)) b.Code("AD").I16(static_cast<int32_t>(width));
    else b.Code("Ad").F32(width);
    if (Send(layer, b) != 0) return -1;
    layer->state.lineWidth = width;
    return 0;
}

namespace {

// "AE", "AF", "AJ" and "AK": one code byte, sent when it differs from the cached one.
template <typename T>
int SetCodeByte(PdlOperatorLayer* layer, const char (&name)[3], int code, T PdlStateCache::*field)
{
    if (!layer || !FitsU8(code)) return -1;
    if (Cached(layer) && layer->state.*field == code) return 0;
    Builder b(layer->scratch);
    b.Code(name).U8(static_cast<uint32_t>(code));
    if (Send(layer, b) != 0) return -1;
    layer->state.*field = static_cast<T>(code);
    return 0;
}

}  // namespace

int PdlOpSetLineCap(PdlOperatorLayer* layer, int cap)
{
    return SetCodeByte(layer, "AE", cap, &PdlStateCache::lineCap);
}
int PdlOpSetLineJoin(PdlOperatorLayer* layer, int join)
{
    return SetCodeByte(layer, "AF", join, &PdlStateCache::lineJoin);
}
int PdlOpSetFillRule(PdlOperatorLayer* layer, int rule)
{
    return SetCodeByte(layer, "AJ", rule, &PdlStateCache::fillRule);
}
int PdlOpSetPaintMode(PdlOperatorLayer* layer, int mode)
{
    return SetCodeByte(layer, "AK", mode, &PdlStateCache::paintMode);
}

int PdlOpSetMiterLimit(PdlOperatorLayer* layer, float limit)
{
    if (!layer) return -1;
    if (Cached(layer) && SameBits(&layer->state.miterLimit, &limit, 1)) return 0;
    Builder b(layer->scratch);
    if (limit >= -128.0f && limit <= 127.0f && std::trunc(limit) == limit)
        b.Code("AG").U8(static_cast<uint32_t>(static_cast<int32_t>(limit)));
    else b.Code("Ag").F32(limit);
    if (Send(layer, b) != 0) return -1;
    layer->state.miterLimit = limit;
    return 0;
}

int PdlOpSetDash(PdlOperatorLayer* layer, int style, float offset, int count, const float* lengths)
{
    constexpr int kCustom = 6;
    // 255 stands for "none sent" in the cache; 0 is no style.
    if (!layer || style < 1 || style > 254) return -1;
    Builder b(layer->scratch);
    if (style != kCustom) {
        if (Cached(layer) && layer->state.dashStyle == style) return 0;
        b.Code("AH").U8(static_cast<uint32_t>(style));
        if (Send(layer, b) != 0) return -1;
        layer->state.dashStyle = static_cast<uint8_t>(style);
        return 0;
    }
    if (!FitsU8(count) || (count && !lengths)) return -1;
    bool integer = PdlAreIntegral(&offset, 1) && PdlAreIntegral(lengths, static_cast<size_t>(count));
    if (integer) b.Code("AH").U8(kCustom).I16(static_cast<int32_t>(offset)).U8(static_cast<uint32_t>(count));
    else b.Code("Ah").U8(kCustom).F32(offset).U8(static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        if (integer) b.I16(static_cast<int32_t>(lengths[i]));
        else b.F32(lengths[i]);
    }
    if (Send(layer, b) != 0) return -1;
    // A custom dash is sent every time; the style after it must go out again.
    layer->state.dashStyle = 255;
    return 0;
}

int PdlOpSetDashInt(PdlOperatorLayer* layer, int style, int32_t offset, int count, const int32_t* lengths)
{
    if (!layer || count < 0 || count > 255 || (count && !lengths)) return -1;
    float values[255];
    for (int i = 0; i < count; ++i) values[i] = static_cast<float>(lengths[i]);
    return PdlOpSetDash(layer, style, static_cast<float>(offset), count, values);
}

int PdlOpSetRop(PdlOperatorLayer* layer, int kind, uint32_t code)
{
    if (!layer) return -1;
    bool known = (kind == kPdlRopMix && code >= 1 && code <= 16) || (kind == kPdlRopTernary && code <= 0xFF) ||
                 (kind == kPdlRopFourCode && code <= 0xFFFF);
    if (!known) return -1;
    PdlStateCache& s = layer->state;
    if (Cached(layer) && s.ropKind == kind && s.ropCode == code) return 0;
    Builder b(layer->scratch);
    b.Code("AL").U8(static_cast<uint32_t>(kind)).U32(code);
    if (Send(layer, b) != 0) return -1;
    s.ropKind = static_cast<int16_t>(kind);
    s.ropCode = code;
    // The printer takes the colour anew after a raster operation.
    s.colorValue = -1;
    return 0;
}

int PdlOpSetColor(PdlOperatorLayer* layer, int target, int space, const uint8_t* colour)
{
    if (!layer || !FitsU8(target) || !SpaceKnown(space) || !colour) return -1;
    PdlStateCache& s = layer->state;
    int32_t value = ColourValue(space, colour);
    if (Cached(layer) && s.colorTarget == target && s.colorSpace == space && s.colorValue == value) return 0;
    Builder b(layer->scratch);
    b.Code("AM").U8(static_cast<uint32_t>(target)).U8(static_cast<uint32_t>(space)).Colour(space, colour);
    if (Send(layer, b) != 0) return -1;
    s.colorTarget = static_cast<uint8_t>(target);
    s.colorSpace = static_cast<uint8_t>(space);
    s.colorValue = value;
    ForgetImageBrush(s);
    return 0;
}

int PdlOpSetPatternBrush(PdlOperatorLayer* layer, PdlPoint origin, int target, int space, const uint8_t* colour,
                         int width, int height, const uint8_t* rows)
{
    if (!layer) return -1;
    Builder b(layer->scratch);
    if (!AddPattern(b, origin, target, space, colour, width, height, rows)) return -1;
    if (Send(layer, b) != 0) return -1;
    layer->state.colorValue = -1;
    ForgetImageBrush(layer->state);
    return 0;
}

int PdlOpSetImageBrush(PdlOperatorLayer* layer, PdlPoint origin, int target, int space, int bitsPerComponent,
                       int width, int height, int planes, uint32_t length, const uint8_t* data)
{
    if (!layer || !Fits16(origin.x) || !Fits16(origin.y) || !FitsU8(target) || !SpaceKnown(space) ||
        bitsPerComponent != 8 || planes != 1 || width < 0 || height < 0 || !Fits16(width) || !Fits16(height) ||
        (length && !data))
        return -1;
    if (uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * ColourBytes(space) > length)
        return -1;
    PdlImageBrush& cached = layer->state.imageBrush;
    if (Cached(layer) && !cached.data.empty() && cached.originX == origin.x && cached.originY == origin.y &&
        cached.target == target && cached.space == space && cached.width == width && cached.height == height &&
        cached.data.size() == length && std::memcmp(cached.data.data(), data, length) == 0)
        return 0;
    Builder b(layer->scratch);
    b.Code("AP").I16(origin.x).I16(origin.y).U8(static_cast<uint32_t>(target)).U8(static_cast<uint32_t>(space));
    b.U8(8).I16(width).I16(height).U8(1).U32(length).Block(data, length);
    if (Send(layer, b) != 0) return -1;
    layer->state.colorValue = -1;
    ForgetImageBrush(layer->state);
    // Without memory for its copy the brush stays uncached and goes out again next time.
    try {
        cached.data.assign(data, data + length);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    cached.originX = origin.x;
    cached.originY = origin.y;
    cached.target = static_cast<uint8_t>(target);
    cached.space = static_cast<uint8_t>(space);
    cached.bitsPerComponent = 8;
    cached.width = static_cast<uint16_t>(width);
    cached.height = static_cast<uint16_t>(height);
    cached.planes = 1;
    return 0;
}

int PdlOpSetHatchBrush(PdlOperatorLayer* layer, PdlPoint origin, int target, int space, const uint8_t* colour,
                       int hatch)
{
    if (!layer) return -1;
    Builder b(layer->scratch);
    if (!BuildHatch(b, origin, target, space, colour, hatch)) return -1;
    if (Send(layer, b) != 0) return -1;
    layer->state.colorValue = -1;
    ForgetImageBrush(layer->state);
    return 0;
}

int PdlOpSetMonoColors(PdlOperatorLayer* layer, int target, int space, int slot, const uint8_t* colour)
{
    if (!layer || !FitsU8(target) || !SpaceKnown(space) || (slot != 1 && slot != 2) || !colour) return -1;
    int32_t value = ColourValue(space, colour);
    if (MonoUnchanged(layer, target, space, slot, value)) return 0;
    Builder b(layer->scratch);
    b.Code("AQ").U8(static_cast<uint32_t>(target)).U8(static_cast<uint32_t>(slot)).U8(static_cast<uint32_t>(space));
    b.Colour(space, colour);
    if (Send(layer, b) != 0) return -1;
    RememberMono(layer, target, space, slot, value);
    return 0;
}

int PdlOpSolidPattern(PdlOperatorLayer* layer, int target, uint32_t rgb)
{
    static constexpr uint8_t kRows[8] = {0xBB, 0xBB, 0xEE, 0xEE, 0xBB, 0xBB, 0xEE, 0xEE};
    if (!layer || !FitsU8(target) || rgb > 0xFFFFFF) return -1;
    const uint8_t colour[3] = {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                               static_cast<uint8_t>(rgb)};
    int32_t value = static_cast<int32_t>(rgb);
    bool mono = !MonoUnchanged(layer, target, kPdlSpaceRgb, 2, value);
    Builder b(layer->scratch);
    if (mono) b.Code("AQ").U8(static_cast<uint32_t>(target)).U8(2).U8(kPdlSpaceRgb).Colour(kPdlSpaceRgb, colour);
    AddPattern(b, {0, 0}, target, kPdlSpaceRgb, colour, 8, 8, kRows);
    if (Send(layer, b) != 0) return -1;
    if (mono) RememberMono(layer, target, kPdlSpaceRgb, 2, value);
    layer->state.colorValue = -1;
    ForgetImageBrush(layer->state);
    return 0;
}

int PdlOpMoveTo(PdlOperatorLayer* layer, PdlPoint p)
{
    if (!layer) return -1;
    layer->currentPointKnown = false;
    Builder b(layer->scratch);
    bool whole = WholePixel(p.x) && WholePixel(p.y);
    if (whole) b.Code("BB").I16(p.x >> 4).I16(p.y >> 4);
    else b.Code("Bb").F32(FromFixed(p.x)).F32(FromFixed(p.y));
    if (Send(layer, b) != 0) return -1;
    if (whole) {
        layer->currentPoint = {p.x >> 4, p.y >> 4};
        layer->currentPointKnown = true;
    }
    return 0;
}

int PdlOpPolyLineTo(PdlOperatorLayer* layer, size_t count, const PdlPoint* points)
{
    if (!layer || (count && !points)) return -1;
    for (size_t done = 0; done < count;) {
        size_t run = std::min(count - done, kMaxPolyLinePoints);
        if (PolyLineRun(layer, run, points + done) != 0) return -1;
        done += run;
    }
    return 0;
}

int PdlOpBezierTo(PdlOperatorLayer* layer, size_t groups, const PdlPoint* points)
{
    if (!layer || (groups && !points)) return -1;
    size_t step = groups > 0xFFFF ? kBezierSplitGroups : groups;
    for (size_t done = 0; done < groups;) {
        size_t run = std::min(groups - done, step);
        if (BezierRun(layer, run, points + done * 3) != 0) return -1;
        done += run;
    }
    return 0;
}

namespace {

int PathOperator(PdlOperatorLayer* layer, const char (&name)[3])
{
    if (!layer) return -1;
    layer->currentPointKnown = false;
    Builder b(layer->scratch);
    b.Code(name);
    return Send(layer, b);
}

}  // namespace

int PdlOpBeginPath(PdlOperatorLayer* layer) { return PathOperator(layer, "BA"); }
int PdlOpClosePath(PdlOperatorLayer* layer) { return PathOperator(layer, "BC"); }
int PdlOpPaintPath(PdlOperatorLayer* layer) { return PathOperator(layer, "BD"); }

int PdlOpRectangle(PdlOperatorLayer* layer, const PdlRect& r)
{
    if (!layer) return -1;
    Builder b(layer->scratch);
    bool whole = WholePixel(r.left) && WholePixel(r.top) && WholePixel(r.right) && WholePixel(r.bottom);
    BuildFour(b, "CG", "Cg", {FromFixed(r.left), FromFixed(r.top), FromFixed(r.right), FromFixed(r.bottom)}, whole);
    return Send(layer, b);
}

int PdlOpRectangleInt(PdlOperatorLayer* layer, const PdlRect& r)
{
    if (!layer) return -1;
    Builder b(layer->scratch);
    BuildFour(b, "CG", "Cg", AsFloats(r), Fits16All(r));
    return Send(layer, b);
}

int PdlOpBeginImage(PdlOperatorLayer* layer, const ImageHeader* header)
{
    if (!layer || !header) return -1;
    const ImageHeader& h = *header;
    if ((h.maskFlag != 1 && h.maskFlag != 2) || (h.sourceFlag != 1 && h.sourceFlag != 2)) return -1;
    bool hasPalette = h.formatKind >= 8 && h.formatKind <= 11;
    if (hasPalette && h.paletteByteCount && !h.palette) return -1;
    PdlStateCache& s = layer->state;
    bool separate = layer->specVersion > kSpecPaletteOperator && (h.formatKind == 10 || h.formatKind == 11);
    bool sendPalette = separate &&
                       !(Cached(layer) && s.paletteEntries == h.paletteEntryCount && s.paletteKind == h.formatKind &&
                         s.paletteBytes == h.paletteByteCount &&
                         (!h.paletteByteCount || std::memcmp(s.palette, h.palette, h.paletteByteCount) == 0));
    Builder b(layer->scratch);
    if (sendPalette) {
        b.Code("AV").U8(h.formatKind).U8(h.paletteEntryBits).U16(h.paletteEntryCount).U16(h.paletteByteCount);
        b.Block(h.palette, h.paletteByteCount);
    }
    uint8_t kind = separate ? kFormatPaletteSent : h.formatKind;
    b.Code("Cq").F32(h.x).F32(h.y);
    for (float v : h.transform) b.F32(v);
    b.U16(h.width).U16(h.height).U8(h.maskFlag);
    if (h.maskFlag == 2) b.U8(0).U32(h.maskByteCount);
    b.U8(h.sourceFlag);
    if (h.sourceFlag != 1 || h.compression != 1) {
        b.U8(kind);
        if (kind >= 8 && kind <= 11) {
            b.U8(h.paletteEntryBits).U16(h.paletteEntryCount).U16(h.paletteByteCount);
            b.Block(h.palette, h.paletteByteCount);
        }
        b.U8(1).U8(h.bitsPerComponent).U8(h.compression).U32(h.dataByteCount);
    }
    if (Send(layer, b) != 0) return -1;
    if (sendPalette) {
        // A palette too long for the cache is not remembered, so it goes out again next time.
        bool fits = h.paletteByteCount <= kPdlPaletteCacheBytes;
        s.paletteEntries = fits ? h.paletteEntryCount : 0;
        s.paletteKind = fits ? h.formatKind : 0;
        s.paletteBytes = fits ? h.paletteByteCount : 0;
        if (fits && h.paletteByteCount) std::memcpy(s.palette, h.palette, h.paletteByteCount);
    }
    return 0;
}

int PdlOpDrawImage(PdlOperatorLayer* layer, const PdlMonoImageHeader& h)
{
    if (!layer || !Fits16(h.width) || !Fits16(h.height)) return -1;
    if (uint64_t{h.height} * ((uint32_t{h.width} + 7) / 8) != h.length) return -1;
    Builder b(layer->scratch);
    b.Code("Cp").F32(h.x).F32(h.y).I16(h.width).I16(h.height).U8(h.polarity);
    for (float v : h.transform) b.F32(v);
    b.U32(h.length);
    return Send(layer, b);
}

int PdlOpSetTextMatrix(PdlOperatorLayer* layer, const float matrix[6])
{
    if (!layer || !matrix) return -1;
    if (Cached(layer) && SameBits(layer->state.textMatrix, matrix, 6)) return 0;
    Builder b(layer->scratch);
    b.Code("Db");
    for (int i = 0; i < 6; ++i) b.F32(matrix[i]);
    if (Send(layer, b) != 0) return -1;
    std::memcpy(layer->state.textMatrix, matrix, sizeof layer->state.textMatrix);
    return 0;
}

int PdlOpSetDeviceFont(PdlOperatorLayer* layer, uint16_t code)
{
    if (!layer || code == 0) return -1;
    if (Cached(layer) && layer->state.deviceFontCode == code) return 0;
    Builder b(layer->scratch);
    b.Code("DA").U16(code);
    if (Send(layer, b) != 0) return -1;
    layer->state.deviceFontCode = code;
    return 0;
}

namespace {

// A run of glyphs in any form: "DC"/"DD" with a position and advances in 16 bits, else "Dc"/"Dd" in f32.
[[gnu::noinline]] int DrawGlyphRun(PdlOperatorLayer* layer, PdlPoint pos, int count, const uint16_t* codes, int mode,
                                   const float* advances)
{
    int advanceCount = mode == 0 ? 1 : count - 1;
    if (advanceCount && !advances) return -1;
    bool integer = Fits16(pos.x) && Fits16(pos.y);
    for (int i = 0; integer && i < advanceCount; ++i) integer = WholeAdvance(advances[i]);
    // At most 2 + 8 + 1 + 2 + 4 an advance + 2 + 2 a code.
    Builder b(layer->scratch);
    const Room room = OpenRoom(layer, b, 15 + size_t(advanceCount) * 4 + size_t(count) * 2);
    if (!room.begin) return -1;
    uint8_t* out = room.begin;
    const char* name = mode == 0 ? (integer ? "DC" : "Dc") : (integer ? "DD" : "Dd");
    Builder::PutU16(out, static_cast<uint32_t>(name[0] << 8 | name[1]));
    out += 2;
    if (integer) {
        Builder::PutU16(out, static_cast<uint32_t>(pos.x));
        Builder::PutU16(out + 2, static_cast<uint32_t>(pos.y));
    } else {
        Builder::PutU32(out, PdlFloatBits(static_cast<float>(pos.x)));
        Builder::PutU32(out + 4, PdlFloatBits(static_cast<float>(pos.y)));
    }
    out += integer ? 4 : 8;
    *out++ = mode == 0 ? 1 : 2;
    if (mode == 1) {
        Builder::PutU16(out, static_cast<uint32_t>(advanceCount));
        out += 2;
    }
    for (int i = 0; i < advanceCount; ++i) {
        if (integer) {
            // A whole advance within 16 bits: the conversion cuts toward zero as std::trunc does.
            Builder::PutU16(out, static_cast<uint32_t>(static_cast<int32_t>(advances[i])));
            out += 2;
        } else {
            Builder::PutU32(out, PdlFloatBits(advances[i]));
            out += 4;
        }
    }
    Builder::PutU16(out, static_cast<uint32_t>(count) * 2);
    out += 2;
    PutCodes(out, codes, count);
    return CloseRoom(layer, b, room, out + 2 * count);
}

}  // namespace

namespace {

// Whether the advance goes out as the 16-bit integer of "DC" (a whole number inside 16 bits); it is then kept
// as the layer's last one.
[[gnu::noinline]] bool TakeWholeAdvance(PdlOperatorLayer* layer, float advance)
{
    if (!(advance >= -32768.0f && advance <= 32767.0f) ||
        static_cast<float>(static_cast<int32_t>(advance)) != advance)
        return false;
    layer->wholeAdvanceBits = std::bit_cast<uint32_t>(advance);
    layer->wholeAdvance = static_cast<int16_t>(advance);
    return true;
}

}  // namespace

namespace {

// A run checked in full, then put in the form it needs.
[[gnu::noinline]] int DrawCheckedGlyphRun(PdlOperatorLayer* layer, PdlPoint pos, int count, const uint16_t* codes,
                                          int mode, const float* advances)
{
    if (!layer || count < 1 || count > kMaxGlyphRun || !codes || (mode != 0 && mode != 1)) return -1;
    return DrawGlyphRun(layer, pos, count, codes, mode, advances);
}

[[gnu::noinline]] void PutFewCodes(uint8_t* out, const uint16_t* codes, int count) { PutCodes(out, codes, count); }

// The common run, up to eight codes with the layer's whole advance and a position inside 16 bits, put straight
// into the stream's free room: "DC", x, y, 1, the advance, the codes' byte count and the codes. False, with
// nothing put, when the stream has no such room free.
[[gnu::always_inline]] inline bool PutQuickGlyphRun(PdlOperatorLayer* layer, PdlPoint pos, int count,
                                                    const uint16_t* codes)
{
    PdlOutputStream* const stream = layer->stream;
    const uint32_t size = 11 + 2 * static_cast<uint32_t>(count);
    uint8_t* const out = PdlFreeRoom(stream, size);
    if (!out) return false;
    // Everything the run needs is read before its bytes are put: the compiler cannot tell those bytes from the
    // fields of the stream and the layer, and would read them again after each store.
    const auto advance = static_cast<uint32_t>(static_cast<uint16_t>(layer->wholeAdvance));
    PdlCommit(stream, size);
    Builder::PutU16(out, Op("DC"));
    Builder::PutU16(out + 2, static_cast<uint32_t>(pos.x));
    Builder::PutU16(out + 4, static_cast<uint32_t>(pos.y));
    out[6] = 1;
    Builder::PutU16(out + 7, advance);
    Builder::PutU16(out + 9, static_cast<uint32_t>(count) * 2);
    // Eight codes, a word's worth, are put here; fewer out of line, which keeps registers free here.
    if (count == 8) PutCodes(out + 11, codes, 8);
    else PutFewCodes(out + 11, codes, count);
    return true;
}

// A common run whose advance is not the layer's last one.
[[gnu::noinline]] int DrawGlyphRunNewAdvance(PdlOperatorLayer* layer, PdlPoint pos, int count, const uint16_t* codes,
                                             const float* advances)
{
    if (TakeWholeAdvance(layer, advances[0]) && PutQuickGlyphRun(layer, pos, count, codes)) return 0;
    return DrawCheckedGlyphRun(layer, pos, count, codes, 0, advances);
}

}  // namespace

int PdlOpDrawGlyphs(PdlOperatorLayer* layer, PdlPoint pos, int count, const uint16_t* codes, int mode,
                    const float* advances)
{
    // The common run takes the short way (PutQuickGlyphRun); anything else, a run that needs room made first
    // among them, the general one.
    const bool place16 = ((static_cast<uint32_t>(pos.x) + 0x8000u) | (static_cast<uint32_t>(pos.y) + 0x8000u)) <=
                         0xFFFFu;
    if (layer && codes && advances && mode == 0 && place16 && static_cast<uint32_t>(count) - 1 < kQuickGlyphs) {
        if (std::bit_cast<uint32_t>(advances[0]) != layer->wholeAdvanceBits)
            return DrawGlyphRunNewAdvance(layer, pos, count, codes, advances);
        if (PutQuickGlyphRun(layer, pos, count, codes)) return 0;
    }
    return DrawCheckedGlyphRun(layer, pos, count, codes, mode, advances);
}

int PdlOpSetFont(PdlOperatorLayer* layer, int32_t x, int32_t y, uint32_t address)
{
    if (!layer) return -1;
    bool compact = layer->compactAddresses;
    if (compact && (address > kPdlCompactAddressLimit || address % kFontCacheGranule)) return -1;
    bool integer = Fits16(x) && Fits16(y);
    Builder b(layer->scratch);
    if (compact) b.Code(integer ? "DM" : "Dm");
    else b.Code(integer ? "DI" : "Di");
    if (integer) b.I16(x).I16(y);
    else b.F32(static_cast<float>(x)).F32(static_cast<float>(y));
    if (compact) b.U16(address / kFontCacheGranule);
    else b.U32(address);
    return Send(layer, b);
}

int PdlOpWriteTypedValue(PdlOperatorLayer* layer, int type, uint32_t value, const void* block, uint32_t length)
{
    if (!layer) return -1;
    Builder b(layer->scratch);
    switch (type) {
    case 0:
    case 1:
        if (value > 0xFFFFFF) return -1;
        b.U24(value);
        break;
    case 2:
    case 6:
    case 7:
    case 12:
        if (value > 0xFF) return -1;
        b.U8(value);
        break;
    case 3:
    case 11:
    case 14: b.U32(value); break;
    case 4:
    case 5:
    case 9:
    case 10:
    case 13:
        if (value > 0xFFFF) return -1;
        b.U16(value);
        break;
    case 8:
        if (length && !block) return -1;
        b.Block(block, length);
        break;
    default: return -1;
    }
    // A value is written once: a failed write may already have delivered part of it, and a second copy
    // would shift every byte after it.
    return Send(layer, b);
}

bool PdlBuildBitmapGlyph(const PdlBitmapGlyph& g, std::vector<uint8_t>* out)
{
    constexpr uint32_t kAlways = 0x00400000, kCompressed = 0x02000000;
    constexpr int32_t kExactFloat = 1 << 24;  // an f32 holds every whole number up to here
    if (!out) return false;
    out->clear();
    uint32_t rowBytes = (uint32_t{g.width} + 7) / 8;
    uint64_t plain = uint64_t{rowBytes} * g.height;
    if (rowBytes > 0xFF || (g.dataLength && !g.data)) return false;
    if (g.compressed ? g.dataLength > plain : g.dataLength != plain) return false;
    if (std::abs(int64_t{g.originX}) > kExactFloat || std::abs(int64_t{g.originY}) > kExactFloat) return false;
    uint64_t length = (uint64_t{g.dataLength} + 18 + 3) / 4 * 4;
    if (length > kMaxGlyphRecord) return false;
    Builder b(*out);
    b.U32(kAlways | (g.compressed ? kCompressed : 0) | static_cast<uint32_t>(length));
    b.F32(static_cast<float>(g.originX)).F32(static_cast<float>(g.originY));
    b.U16(g.height).U16(g.width).U8(rowBytes).U8(1).Block(g.data, g.dataLength);
    b.Fill(0x11, length - b.Size());
    b.Finish();
    return b.Whole();
}

bool PdlBuildOutlineGlyph(const PdlOutlineGlyph& g, std::vector<uint8_t>* out)
{
    constexpr uint32_t kFloatPoints = 0x00200000, kShaded = 0x01000000, kBold = 0x38000000;
    if (!out) return false;
    out->clear();
    bool floats = g.floatPoints || g.leadingPoints;
    size_t points = g.points.size() + (g.leadingPoints ? 2 : 0);
    size_t types = g.types.size() + (g.leadingPoints ? 4 : 0);
    if (points > 0xFFFF || types > 0xFFFF) return false;
    for (uint8_t t : g.types)
        if (t > 15) return false;
    if (!floats)
        for (const PdlPoint& p : g.points)
            if (!Fits16(int64_t{p.x} * 4) || !Fits16(int64_t{p.y} * 4)) return false;
    size_t flagBytes = (g.leadingPoints ? 2 : 0) + (g.types.size() + 1) / 2;
    size_t length = (points * (floats ? 8 : 4) + flagBytes + 8 + 3) / 4 * 4;
    if (length > kMaxGlyphRecord) return false;
    Builder b(*out);
    b.U32(static_cast<uint32_t>(length) | (floats ? kFloatPoints : 0) | (g.shaded ? kShaded : 0) |
          (g.simulatedBold ? kBold : 0));
    b.U16(static_cast<uint32_t>(points)).U16(static_cast<uint32_t>(types));
    if (g.leadingPoints) b.F32(g.emPoints).F32(g.emPoints).F32(g.emPoints).F32(g.emPoints);
    for (const PdlPoint& p : g.points) {
        if (floats) b.F32(FromFixed(p.x)).F32(FromFixed(p.y));
        else b.I16(p.x * 4).I16(p.y * 4);
    }
    if (g.leadingPoints) b.U8(0x15).U8(0x15);
    for (size_t i = 0; i < g.types.size(); i += 2)
        b.U8(static_cast<uint32_t>(g.types[i] << 4 | (i + 1 < g.types.size() ? g.types[i + 1] : 0)));
    b.Fill(0x22, length - b.Size());
    b.Finish();
    return b.Whole();
}

int PdlOpDownloadGlyph(PdlOperatorLayer* layer, uint32_t address, const std::vector<uint8_t>& record)
{
    if (!layer || record.empty()) return -1;
    bool compact = layer->compactAddresses;
    if (compact && (address > kPdlCompactAddressLimit || address % kFontCacheGranule)) return -1;
    Builder b(layer->scratch);
    if (compact) b.Code("DL").U16(address / kFontCacheGranule);
    else b.Code("DH").U32(address);
    b.Block(record.data(), record.size());
    return Send(layer, b);
}

int PdlOpDrawInlineGlyph(PdlOperatorLayer* layer, PdlPoint position, const std::vector<uint8_t>& record)
{
    if (!layer || record.empty()) return -1;
    Builder b(layer->scratch);
    PdlGlyphTableEntry entry;
    entry.position = position;
    if (!BuildGlyphTable(b, entry)) return kPdlGlyphNotSent;
    b.Block(record.data(), record.size());
    return Send(layer, b);
}

int PdlOpSetPageSize(PdlOperatorLayer* layer, int colour, int source, int sizeCode, float width, float height)
{
    constexpr int kCustomSize = 'Q';
    // 1 black and white, 2 colour, 3 unspecified; a counted colour page is 16 x its colours (1 to 15) + 2.
    const bool counted = colour > 0x0F && colour <= 0xF2 && (colour & 0x0F) == 2;
    if (!layer || ((colour < 1 || colour > 3) && !counted) || !FitsU8(source) || !FitsU8(sizeCode)) return -1;
    Builder b(layer->scratch);
    b.Code("Ec").U8(static_cast<uint32_t>(colour)).U8(static_cast<uint32_t>(source));
    b.U8(static_cast<uint32_t>(sizeCode));
    if (sizeCode == kCustomSize) {
        if (!std::isfinite(width) || !std::isfinite(height)) return -1;
        auto tenth = [](float v) { return static_cast<float>(std::round(static_cast<double>(v) * 10.0) / 10.0); };
        b.F32(tenth(width)).F32(tenth(height));
    }
    return Send(layer, b);
}

int PdlOpSetResolution(PdlOperatorLayer* layer, int dpi)
{
    if (!layer || dpi < 1 || dpi > 32767) return -1;
    if (Cached(layer) && layer->state.resolution == dpi) return 0;
    Builder b(layer->scratch);
    b.Code("FA").U8(1).I16(dpi);
    if (Send(layer, b) != 0) return -1;
    layer->state.resolution = static_cast<uint16_t>(dpi);
    return 0;
}

int PdlOpSetPrintMode(PdlOperatorLayer* layer, int duplex, int binding)
{
    if (!layer || !FitsU8(duplex) || !FitsU8(binding)) return -1;
    PdlStateCache& s = layer->state;
    if (Cached(layer) && s.printMode[0] == duplex && s.printMode[1] == binding) return 0;
    Builder b(layer->scratch);
    b.Code("FH").U8(static_cast<uint32_t>(duplex)).U8(static_cast<uint32_t>(binding));
    if (Send(layer, b) != 0) return -1;
    s.printMode[0] = duplex;
    s.printMode[1] = binding;
    return 0;
}

int PdlOpSetAiFlag(PdlOperatorLayer* layer, int flag)
{
    if (!layer || (flag != 0 && flag != 1)) return -1;
    if (Cached(layer) && layer->state.aiFlag == flag) return 0;
    Builder b(layer->scratch);
    b.Code("AI").U8(static_cast<uint32_t>(flag));
    if (Send(layer, b) != 0) return -1;
    layer->state.aiFlag = flag;
    return 0;
}

int PdlOpSetPageModes(PdlOperatorLayer* layer, bool item1293, bool item1294)
{
    constexpr uint32_t kSpecPageModes = 0x01010701;
    if (!layer) return -1;
    if (layer->specVersion < kSpecPageModes) return 0;
    PdlStateCache& s = layer->state;
    if (Cached(layer) && s.pageModeFlags[0] == item1293 && s.pageModeFlags[1] == item1294) return 0;
    Builder b(layer->scratch);
    b.Code("FF").U8((item1293 ? 0x01 : 0) | (item1294 ? 0x04 : 0));
    if (Send(layer, b) != 0) return -1;
    s.pageModeFlags[0] = item1293;
    s.pageModeFlags[1] = item1294;
    return 0;
}

int PdlOpSelectFontByName(PdlOperatorLayer* layer, const PdlFontNameRecord& record, const WCHAR* name)
{
    constexpr uint8_t kSizedStyle = 2;
    if (!layer || !name) return -1;
    std::string bytes;
    if (!WideToAnsiAlloc(name, &bytes) || bytes.size() > 0xFFFF) return -1;
    Builder b(layer->scratch);
    b.Code("Eg").U16(static_cast<uint32_t>(bytes.size())).Block(bytes.data(), bytes.size());
    for (float v : record.transform) b.F32(v);
    b.U8(record.style);
    if (record.style == kSizedStyle) {
        b.U8(record.sizeCode);
        if (record.sizeCode == 'Q') b.F32(record.width / 10.0f).F32(record.height / 10.0f);
    }
    return Send(layer, b);
}

int PdlOpResetFontCache(PdlOperatorLayer* layer)
{
    if (!layer) return -1;
    if (!layer->fontCacheActive || !layer->fontCache) return 0;
    try {
        layer->fontCache->Reset();
    } catch (const std::bad_alloc&) {
        layer->fontCacheActive = false;
    }
    return 0;
}

uint32_t PdlOpFindGlyph(PdlOperatorLayer* layer, uint16_t glyphCode, uint16_t fontId, uint32_t kind)
{
    if (!layer || !layer->fontCacheActive || !layer->fontCache) return kFontCacheNoAddress;
    return layer->fontCache->FindGlyph({glyphCode, fontId, kind});
}

uint32_t PdlOpLookupFontCache(PdlOperatorLayer* layer, uint16_t glyphCode, uint16_t fontId, uint32_t kind,
                              uint32_t size, int commit)
{
    if (!layer || !layer->fontCacheActive || !layer->fontCache) return kFontCacheNoAddress;
    try {
        if (!commit) return layer->fontCache->Probe(size);
        return layer->fontCache->Commit({glyphCode, fontId, kind}, size);
    } catch (const std::bad_alloc&) {
        // The map may be half changed: the job goes on without glyph memory and sends every glyph in place.
        layer->fontCacheActive = false;
        return kFontCacheNoAddress;
    }
}

int PdlWriteGlyphTable(PdlOutputStream* stream, const PdlGlyphTableEntry& entry)
{
    if (!stream) return -1;
    std::vector<uint8_t> bytes;
    Builder b(bytes);
    if (!BuildGlyphTable(b, entry)) return kPdlGlyphNotSent;
    return Write(stream, b);
}

int PdlWriteHatchBrush(PdlOutputStream* stream, PdlPoint origin, int target, int space, const uint8_t* colour,
                       int hatch)
{
    if (!stream) return -1;
    std::vector<uint8_t> bytes;
    Builder b(bytes);
    if (!BuildHatch(b, origin, target, space, colour, hatch)) return -1;
    return Write(stream, b);
}

int PdlWriteJobLogComment(PdlOutputStream* stream, const void* text, size_t length)
{
    constexpr size_t kMaxComment = 255;
    if (!stream || (length && !text)) return -1;
    std::vector<uint8_t> bytes;
    Builder b(bytes);
    const uint8_t* p = static_cast<const uint8_t*>(text);
    for (size_t done = 0; done < length;) {
        size_t n = std::min(length - done, kMaxComment);
        b.Code("EP").U8(static_cast<uint32_t>(n)).Block(p + done, n);
        done += n;
    }
    return Write(stream, b);
}

}  // namespace Qvrend
