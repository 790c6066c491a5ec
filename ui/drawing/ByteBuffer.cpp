/*
 * Keeps a growable byte block behind a caller's pointer, so that growing can swap the block and
 * the caller follows it. InitByteBuffer has to run before the first append, which fails on a null
 * buffer rather than creating one. Pointers taken from the data end with the block, so read them
 * anew after an append.
 */
#include "ui/drawing/ByteBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Qvui {
namespace {

ByteBuffer* Allocate(uint32_t capacity)
{
    auto* b = static_cast<ByteBuffer*>(std::malloc(size_t(capacity) + 12));
    if (!b) return nullptr;
    b->length = 0;
    b->capacity = capacity;
    ByteBufferData(b)[0] = 0;
    return b;
}

}  // namespace

bool InitByteBuffer(ByteBuffer** holder)
{
    if (!holder) return false;
    if (*holder) return true;
    *holder = Allocate(kByteBufferInitialCapacity);
    return *holder != nullptr;
}

bool AppendToByteBuffer(ByteBuffer** holder, const void* data, uint32_t n)
{
    if (!holder || !*holder) return false;
    if (n == 0) return true;
    if (!data) return false;
    ByteBuffer* b = *holder;
    const uint64_t needed = uint64_t(b->length) + n;
    // The 64-bit sum can't wrap, and stopping below the maximum keeps even a capped capacity
    // larger than the new length.
    if (needed >= kByteBufferMaxCapacity) return false;
    // An exact fit grows too: at capacity 1,024 and length 1,000, 24 more bytes move to a block of
    // 2,048, while 23 stay in place.
    if (uint64_t(b->capacity) - b->length <= n) {
        // Growth by a fixed step alone makes n small appends copy the data n times over; doubling bounds that.
        const uint64_t step = uint64_t(b->capacity) + 1024 * (uint64_t(n) / 1024 + 1);
        const uint64_t capacity =
            std::min<uint64_t>(std::max(step, uint64_t(b->capacity) * 2), kByteBufferMaxCapacity);
        ByteBuffer* grown = Allocate(uint32_t(capacity));
        // The old block is freed only after the copy, so a failure here loses nothing.
        if (!grown) return false;
        std::memcpy(ByteBufferData(grown), ByteBufferData(b), b->length);
        grown->length = b->length;
        std::free(b);
        *holder = b = grown;
    }
    std::memcpy(ByteBufferData(b) + b->length, data, n);
    b->length += n;
    ByteBufferData(b)[b->length] = 0;
    return true;
}

void EmptyByteBuffer(ByteBuffer* buffer)
{
    if (!buffer) return;
    buffer->length = 0;
    ByteBufferData(buffer)[0] = 0;
}

void FreeByteBuffer(ByteBuffer** holder)
{
    if (!holder || !*holder) return;
    std::free(*holder);
    *holder = nullptr;
}

}  // namespace Qvui
