// The outside compression library's run-length format for 1-bit bitmaps, decoded from the format that its
// stand-in documents: items of literal bytes (control 0x00 to 0x7F: n + 1 bytes follow) and runs (control 0x80
// to 0xFF: one byte repeated n - 0x7E times); with codec type 2 every row after the first is stored as its XOR
// with the row above.
#include <string>

#include "host/rkq/Image.h"

namespace qvrkq {

namespace {

// The most bytes a run item (two bytes) stands for; a literal item never gives more than it carries.
constexpr uint64_t kLongestRun = 0xFF - 0x7E;

}  // namespace

size_t DecodeOutsideCodecItems(const uint8_t* data, size_t size, uint8_t* out, uint64_t outSize, size_t base)
{
    size_t in = 0;
    uint64_t made = 0;
    while (made < outSize) {
        if (in == size)
            throw DecodeError(base + in, "outside codec data end after " + std::to_string(made) + " of " +
                                             std::to_string(outSize) + " bytes");
        const size_t itemAt = in;
        const uint8_t control = data[in++];
        const bool run = control >= 0x80;
        const uint64_t count = run ? uint64_t(control) - 0x7E : uint64_t(control) + 1;
        const uint64_t carried = run ? 1 : count;
        if (carried > size - in) throw DecodeError(base + itemAt, "outside codec item runs past the end of the data");
        if (count > outSize - made)
            throw DecodeError(base + itemAt,
                              "outside codec item decodes past the bitmap's " + std::to_string(outSize) + " bytes");
        if (out) {
            uint8_t* to = out + made;
            if (run) {
                for (uint64_t n = 0; n < count; ++n) to[n] = data[in];
            } else {
                for (uint64_t n = 0; n < count; ++n) to[n] = data[in + n];
            }
        }
        in += static_cast<size_t>(carried);
        made += count;
    }
    return in;
}

std::vector<uint8_t> DecodeOutsideCodec(const uint8_t* data, size_t size, uint32_t width, uint32_t height,
                                        bool xorRows, size_t base)
{
    const uint64_t rowBytes = (uint64_t(width) + 7) / 8;
    const uint64_t total = rowBytes * height;
    // Refused before anything is allocated: more than the data can stand for, at most one long run every two
    // bytes.
    if (total > size / 2 * kLongestRun)
        throw DecodeError(base, std::to_string(size) + " bytes of outside codec data cannot make a bitmap of " +
                                    std::to_string(total) + " bytes");
    std::vector<uint8_t> bits(static_cast<size_t>(total));
    const size_t used = DecodeOutsideCodecItems(data, size, bits.data(), total, base);
    if (used != size)
        throw DecodeError(base + used, std::to_string(size - used) + " bytes follow the bitmap's outside codec data");
    if (xorRows)
        for (size_t at = static_cast<size_t>(rowBytes); at < bits.size(); ++at) bits[at] ^= bits[at - rowBytes];
    return bits;
}

}  // namespace qvrkq
