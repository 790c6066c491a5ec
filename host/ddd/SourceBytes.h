// The little-endian byte writer of the render description compiler and its font bodies: values appended in
// their width, or put at a position already written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qvhost {

class SourceBytes {
public:
    SourceBytes() = default;
    explicit SourceBytes(size_t zeros) : b_(zeros, 0) {}
    void U8(uint64_t v) { b_.push_back(static_cast<uint8_t>(v)); }
    void U16(uint64_t v)
    {
        U8(v & 0xFF);
        U8(v >> 8 & 0xFF);
    }
    void U32(uint64_t v)
    {
        U16(v & 0xFFFF);
        U16(v >> 16 & 0xFFFF);
    }
    // The value at a position that lies inside what is written.
    void PutU16(size_t at, uint64_t v)
    {
        b_.at(at) = static_cast<uint8_t>(v & 0xFF);
        b_.at(at + 1) = static_cast<uint8_t>(v >> 8 & 0xFF);
    }
    void PutU32(size_t at, uint64_t v)
    {
        PutU16(at, v & 0xFFFF);
        PutU16(at + 2, v >> 16 & 0xFFFF);
    }
    void Append(const std::vector<uint8_t>& more) { b_.insert(b_.end(), more.begin(), more.end()); }
    void Zeros(size_t n) { b_.insert(b_.end(), n, 0); }
    // A zero-terminated text in a fixed field.
    void Field(const std::string& text, size_t size)
    {
        b_.insert(b_.end(), text.begin(), text.end());
        Zeros(size - text.size());
    }
    // A text and its terminator.
    void Text(const std::string& text)
    {
        b_.insert(b_.end(), text.begin(), text.end());
        b_.push_back(0);
    }
    size_t Size() const { return b_.size(); }
    std::vector<uint8_t>& Data() { return b_; }

private:
    std::vector<uint8_t> b_;
};

}  // namespace qvhost
