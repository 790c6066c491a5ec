// ByteBuffer: the growable output block of the printer back-ends and the print-time writers. One heap block: u32
// length, u32 capacity, then capacity + 4 data bytes; the data is always followed by a NUL, so the block reads as a
// NUL-terminated string, and a receiver copies it whole (capacity + 12 bytes) and reads the first length bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Qvui {

struct ByteBuffer {
    uint32_t length;
    uint32_t capacity;
    // capacity + 4 data bytes follow.
};
static_assert(sizeof(ByteBuffer) == 8);

// The first capacity a buffer gets, and the most it may grow to.
inline constexpr uint32_t kByteBufferInitialCapacity = 1024;
inline constexpr uint32_t kByteBufferMaxCapacity = 0x80000000u;

inline unsigned char* ByteBufferData(ByteBuffer* buffer)
{
    return reinterpret_cast<unsigned char*>(buffer) + sizeof(ByteBuffer);
}
inline const unsigned char* ByteBufferData(const ByteBuffer* buffer)
{
    return reinterpret_cast<const unsigned char*>(buffer) + sizeof(ByteBuffer);
}
// The whole block's size: capacity + 12.
inline size_t ByteBufferBlockSize(const ByteBuffer* buffer) { return size_t(buffer->capacity) + 12; }

// Gives a null holder a new empty buffer of 1,024 bytes; an existing buffer is left as it is. False (the holder
// unchanged) when the holder is null or memory is short.
bool InitByteBuffer(ByteBuffer** holder);

// Appends n bytes, growing the block when its free space is not larger than n: the new capacity is the larger of
// the old one + 1,024 × (n / 1,024 + 1) and twice the old one, so that many small appends copy the data only a
// logarithmic number of times. The holder then points to the new block. Appending nothing changes nothing. False,
// with the buffer unchanged, for a null holder or buffer, null data with n > 0, a length past
// kByteBufferMaxCapacity or memory that is short.
bool AppendToByteBuffer(ByteBuffer** holder, const void* data, uint32_t n);

// Length 0 and a NUL in the first data byte; the capacity stays.
void EmptyByteBuffer(ByteBuffer* buffer);

// Frees the block and nulls the holder; a null holder or buffer is fine.
void FreeByteBuffer(ByteBuffer** holder);

}  // namespace Qvui
