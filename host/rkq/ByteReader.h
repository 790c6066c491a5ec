// Reading the big-endian numbers of a print file from a byte range that came from outside: every read checks
// what is left first, and a failure names the offset of the item that could not be read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace qvrkq {

// A print file that cannot be decoded: the byte offset where the fault lies and what it is.
class DecodeError : public std::runtime_error {
public:
    DecodeError(size_t offset, std::string reason)
        : std::runtime_error("offset " + std::to_string(offset) + ": " + reason),
          offset_(offset),
          reason_(std::move(reason))
    {
    }
    size_t Offset() const { return offset_; }
    const std::string& Reason() const { return reason_; }

private:
    size_t offset_;
    std::string reason_;
};

// A cursor over [data, data + size); offsets are counted from `base`, the position of data in the whole file.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size, size_t base = 0) : data_(data), size_(size), base_(base) {}

    size_t Offset() const { return base_ + pos_; }
    size_t Left() const { return size_ - pos_; }
    bool AtEnd() const { return pos_ == size_; }
    const uint8_t* Here() const { return data_ + pos_; }

    // Throws unless n more bytes are there; `what` names the item for the message.
    void Need(uint64_t n, const char* what) const
    {
        if (n > Left()) throw DecodeError(Offset(), std::string(what) + " runs past the end of the data");
    }

    uint8_t U8(const char* what = "operand")
    {
        Need(1, what);
        return data_[pos_++];
    }
    uint16_t U16(const char* what = "operand")
    {
        Need(2, what);
        uint16_t v = static_cast<uint16_t>(data_[pos_] << 8 | data_[pos_ + 1]);
        pos_ += 2;
        return v;
    }
    int16_t I16(const char* what = "operand") { return static_cast<int16_t>(U16(what)); }
    uint32_t U24(const char* what = "operand")
    {
        Need(3, what);
        uint32_t v = uint32_t(data_[pos_]) << 16 | uint32_t(data_[pos_ + 1]) << 8 | data_[pos_ + 2];
        pos_ += 3;
        return v;
    }
    uint32_t U32(const char* what = "operand")
    {
        Need(4, what);
        uint32_t v = uint32_t(data_[pos_]) << 24 | uint32_t(data_[pos_ + 1]) << 16 | uint32_t(data_[pos_ + 2]) << 8 |
                     data_[pos_ + 3];
        pos_ += 4;
        return v;
    }
    int32_t I32(const char* what = "operand") { return static_cast<int32_t>(U32(what)); }
    float F32(const char* what = "operand")
    {
        uint32_t bits = U32(what);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

    // The variable-length signed integer: 1 to 5 bytes, the first with the sign (0x40) and the 6 highest bits
    // of the magnitude, each further one with 7 more bits; 0x80 marks every byte but the last. A form longer
    // than the magnitude needs is refused: the writer always takes the shortest.
    int64_t VarInt(const char* what = "variable-length integer")
    {
        const size_t start = Offset();
        uint8_t b = U8(what);
        const bool negative = (b & 0x40) != 0;
        uint64_t magnitude = b & 0x3F;
        int bytes = 1;
        while (b & 0x80) {
            if (bytes == 5) throw DecodeError(start, std::string(what) + " is longer than 5 bytes");
            b = U8(what);
            magnitude = magnitude << 7 | (b & 0x7F);
            ++bytes;
        }
        static constexpr uint64_t kShortestBelow[] = {0, 64, 8192, 0x100000, 0x8000000};
        if (bytes > 1 && magnitude < kShortestBelow[bytes - 1])
            throw DecodeError(start, std::string(what) + " is not in its shortest form");
        return negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    }

    // Skips n bytes (checked) and answers where they start in the file.
    size_t Skip(uint64_t n, const char* what)
    {
        Need(n, what);
        size_t at = Offset();
        pos_ += static_cast<size_t>(n);
        return at;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t base_;
    size_t pos_ = 0;
};

}  // namespace qvrkq
