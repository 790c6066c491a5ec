// The row codec's decoder: the bit stream of a band read code by code, with the same state the encoder keeps
// (code mode, move-to-front list of reference kinds, after-run flag). Every code is checked against the data
// and the band: a stream that ends early or codes pixels beyond the band is an error, never a loop.
#include <cstring>
#include <string>

#include "host/rkq/Image.h"

namespace qvrkq {

namespace {

// The longest run one code carries, and the fewest bits a run item takes (symbol 1 in mode 0 and the
// longest length code): together they bound how many pixels a number of bytes can code.
constexpr uint32_t kLongestRun = 17057;
constexpr uint64_t kFewestRunBits = 1 + 6 + 14;

class BitReader {
public:
    BitReader(const uint8_t* data, size_t size, size_t base) : data_(data), size_(size), base_(base) {}

    unsigned Bits(unsigned n)
    {
        if (bit_ + n > uint64_t(size_) * 8)
            throw DecodeError(base_ + size_, "row codec data end before the end code");
        unsigned v = 0;
        for (unsigned i = 0; i < n; ++i, ++bit_) v = v << 1 | ((data_[bit_ >> 3] >> (7 - (bit_ & 7))) & 1);
        return v;
    }
    size_t Offset() const { return base_ + (bit_ >> 3); }

    // After the end code: the last byte is completed with 1 bits, and nothing follows.
    void CheckEnd()
    {
        const size_t at = Offset();
        while (bit_ & 7)
            if (Bits(1) != 1) throw DecodeError(at, "row codec padding after the end code is not all 1 bits");
        if (bit_ / 8 != size_) throw DecodeError(base_ + bit_ / 8, "data after the row codec's end code");
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t base_;
    uint64_t bit_ = 0;
};

enum Symbol { kLiteral = 0, kEscape = 6 };

// Symbols 0 to 6; mode 0 gives the literal "10" and run 1 "0", mode 1 the other way round.
int ReadSymbol(BitReader& in, int mode)
{
    if (in.Bits(1) == 0) return mode == 0 ? 1 : kLiteral;
    if (in.Bits(1) == 0) return mode == 0 ? kLiteral : 1;
    if (in.Bits(1) == 0) return 2;
    return 3 + static_cast<int>(in.Bits(2));  // 11100 … 11111
}

uint32_t ReadLength(BitReader& in)
{
    unsigned head = in.Bits(2);
    if (head == 0) return 1;
    unsigned third = in.Bits(1);
    if (head == 1) return 2 + third;
    if (head == 2) return third == 0 ? 4 + in.Bits(1) : 6 + in.Bits(2);
    if (third == 0) return 10 + in.Bits(4);
    struct Range {
        uint32_t first;
        unsigned extra;
    };
    static constexpr Range kLong[] = {{26, 3}, {34, 3}, {42, 3}, {50, 4}, {66, 5}, {98, 6}, {162, 9}, {674, 14}};
    const Range& r = kLong[in.Bits(3)];
    return r.first + in.Bits(r.extra);
}

int ReadDifference(BitReader& in)
{
    struct Range {
        int first;
        unsigned extra;
    };
    const size_t at = in.Offset();
    unsigned head = in.Bits(3);
    switch (head) {
    case 0: return 0;
    case 1: return 1;
    case 2: return -1;
    default: break;
    }
    static constexpr Range kRanges[] = {{2, 1}, {4, 2}, {8, 3}, {16, 5}};
    Range r = head < 7 ? kRanges[head - 3] : (in.Bits(1) == 0 ? Range{48, 5} : Range{80, 6});
    const bool negative = in.Bits(1) != 0;
    const int magnitude = r.first + static_cast<int>(in.Bits(r.extra));
    if (magnitude > 128) throw DecodeError(at, "row codec difference " + std::to_string(magnitude) + " beyond 128");
    return negative ? -magnitude : magnitude;
}

}  // namespace

std::vector<uint8_t> DecodeRowCodec(const uint8_t* data, size_t size, uint32_t width, uint32_t height,
                                    unsigned bytesPerPixel, size_t base)
{
    const uint64_t total = uint64_t(width) * height;
    const uint64_t mostPixels = uint64_t(size) * 8 / kFewestRunBits * kLongestRun + kLongestRun;
    if (total > mostPixels)
        throw DecodeError(base, "a band of " + std::to_string(width) + " x " + std::to_string(height) +
                                    " pixels cannot come from " + std::to_string(size) + " bytes of row codec data");
    const unsigned bpp = bytesPerPixel;
    const uint8_t fill = bpp == 1 ? 0x00 : 0xFF;
    std::vector<uint8_t> out(static_cast<size_t>(total) * bpp);
    const uint8_t fillPixel[3] = {fill, fill, fill};

    // The reference of pixel number i for a kind: left, above-left, above, above-right, far.
    auto reference = [&](uint64_t i, int kind) -> const uint8_t* {
        const uint64_t r = i / width, x = i % width;
        auto at = [&](uint64_t row, uint64_t col) { return out.data() + (row * width + col) * bpp; };
        switch (kind) {
        case 0: return x > 0 ? at(r, x - 1) : fillPixel;
        case 1: return r > 0 && x > 0 ? at(r - 1, x - 1) : fillPixel;
        case 2: return r > 0 ? at(r - 1, x) : fillPixel;
        case 3: return r > 0 && x + 1 < width ? at(r - 1, x + 1) : fillPixel;
        default:
            if (bpp == 1) return x >= 8 ? at(r, x - 8) : fillPixel;
            return r > 0 && x + 2 < width ? at(r - 1, x + 2) : fillPixel;
        }
    };

    BitReader in(data, size, base);
    int mode = 0;
    int afterRun = 0;
    uint8_t list[5] = {0, 2, 1, 3, 4};
    uint64_t pos = 0;
    for (;;) {
        const size_t at = in.Offset();
        const int symbol = ReadSymbol(in, mode);
        if (symbol == kEscape) {
            if (in.Bits(1) == 0) {
                mode ^= 1;
                continue;
            }
            if (in.Bits(2) != 3) throw DecodeError(at, "row codec escape is neither a mode switch nor the end code");
            break;
        }
        if (symbol == kLiteral) {
            if (pos == total) throw DecodeError(at, "row codec literal beyond the band");
            uint8_t* p = out.data() + pos * bpp;
            const uint8_t* left = reference(pos, 0);
            for (unsigned k = 0; k < bpp; ++k) p[k] = static_cast<uint8_t>(left[k] + ReadDifference(in));
            ++pos;
            afterRun = 0;
            continue;
        }
        const int position = symbol + afterRun;
        if (position > 5) throw DecodeError(at, "row codec run symbol " + std::to_string(symbol) + " after a run");
        const uint32_t length = ReadLength(in);
        if (length > total - pos)
            throw DecodeError(at, "row codec run of " + std::to_string(length) + " pixels beyond the band (" +
                                      std::to_string(total - pos) + " left)");
        const int kind = list[position - 1];
        for (uint32_t n = 0; n < length; ++n, ++pos) std::memcpy(out.data() + pos * bpp, reference(pos, kind), bpp);
        std::memmove(list + 1, list, static_cast<size_t>(position - 1));
        list[0] = static_cast<uint8_t>(kind);
        afterRun = length == kLongestRun ? 0 : 1;
    }
    if (pos != total)
        throw DecodeError(in.Offset(), "row codec band ends after " + std::to_string(pos) + " of " +
                                           std::to_string(total) + " pixels");
    in.CheckEnd();
    return out;
}

}  // namespace qvrkq
