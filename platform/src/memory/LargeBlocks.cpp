#include "qvplatform/LargeBlocks.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapLarge = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMapLarge = false;
#else
constexpr bool kMapLarge = true;
#endif
#else
constexpr bool kMapLarge = true;
#endif

constexpr size_t kLargePage = size_t{2} << 20;

// What stands before each block's bytes: the size of its own mapping (0: from the C library) and the size
// asked for. Sixteen bytes, so the block keeps malloc's alignment.
struct Head {
    size_t mapped;
    size_t bytes;
};
static_assert(sizeof(Head) == 16);

Head* HeadOf(void* block) { return static_cast<Head*>(block) - 1; }

// Mappings freed lately, kept for the next large block: a job that makes one page image after another then
// pays for its memory once. At most kKeptMappings of at most kKeptBytes each, each used again for a block that
// needs at least half of it.
constexpr size_t kKeptMappings = 2;
constexpr size_t kKeptBytes = size_t{128} << 20;
struct Kept {
    std::mutex lock;
    Head* mappings[kKeptMappings] = {};
};
Kept& KeptMappings()
{
    static auto* kept = new Kept;
    return *kept;
}

Head* TakeKept(size_t used)
{
    Kept& kept = KeptMappings();
    std::lock_guard<std::mutex> guard(kept.lock);
    for (Head*& head : kept.mappings)
        if (head && head->mapped >= used && head->mapped / 2 <= used) return std::exchange(head, nullptr);
    return nullptr;
}

// Keeps a mapping for later, handing back the one it replaces (the older) or none.
Head* Keep(Head* head)
{
    Kept& kept = KeptMappings();
    std::lock_guard<std::mutex> guard(kept.lock);
    Head* oldest = kept.mappings[kKeptMappings - 1];
    for (size_t i = kKeptMappings - 1; i > 0; --i) kept.mappings[i] = kept.mappings[i - 1];
    kept.mappings[0] = head;
    return oldest;
}

void* Map(size_t bytes, bool zero, bool populate = true)
{
    if (bytes > SIZE_MAX - sizeof(Head) - 2 * kLargePage) return nullptr;
    // Mapped a large page more than needed, so that the part used can start on a large page's boundary.
    const size_t used = (sizeof(Head) + bytes + kLargePage - 1) / kLargePage * kLargePage;
    if (Head* head = TakeKept(used)) {
        head->bytes = bytes;
        if (zero) std::memset(head + 1, 0, bytes);
        return head + 1;
    }
    const size_t length = used + kLargePage;
    void* area = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return nullptr;
    auto* base = static_cast<uint8_t*>(area);
    auto* start =
        reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(base) + kLargePage - 1) & ~(kLargePage - 1));
    if (start > base) munmap(base, static_cast<size_t>(start - base));
    const size_t tail = length - static_cast<size_t>(start - base) - used;
    if (tail) munmap(start + used, tail);
    // Advice only: a host without large pages or without populating still gives the memory, zeroed.
    madvise(start, used, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    // A large page at a time: the system holds the process's map locked while it populates, and a large page
    // it has to find memory for can take milliseconds. Another thread that maps or unmaps memory meanwhile
    // (a library being loaded, a block freed) then waits for one large page, not for the whole block.
    if (populate)
        for (size_t at = 0; at < used; at += kLargePage) madvise(start + at, kLargePage, MADV_POPULATE_WRITE);
#endif
    auto* head = reinterpret_cast<Head*>(start);
    head->mapped = used;
    head->bytes = bytes;
    return head + 1;
}

}  // namespace

namespace qvp {

void* AllocateBlock(size_t bytes, bool zero)
{
    bytes = std::max<size_t>(bytes, 1);
    if (kMapLarge && bytes >= kLargeBlockBytes) return Map(bytes, zero);
    if (bytes > SIZE_MAX - sizeof(Head)) return nullptr;
    auto* head = static_cast<Head*>(zero ? std::calloc(1, sizeof(Head) + bytes) : std::malloc(sizeof(Head) + bytes));
    if (!head) return nullptr;
    head->mapped = 0;
    head->bytes = bytes;
    return head + 1;
}

void* AllocateBlockFilledLater(size_t bytes)
{
    bytes = std::max<size_t>(bytes, 1);
    if (kMapLarge && bytes >= kLargeBlockBytes) return Map(bytes, /*zero=*/false, /*populate=*/false);
    return AllocateBlock(bytes, false);
}

void* AllocateMappedBlock(size_t bytes, bool zero)
{
    if (!kMapLarge) return AllocateBlock(bytes, zero);
    return Map(std::max<size_t>(bytes, 1), zero);
}

void* ResizeBlock(void* block, size_t bytes)
{
    if (!block) return AllocateBlock(bytes, false);
    bytes = std::max<size_t>(bytes, 1);
    Head* head = HeadOf(block);
    const bool mapNew = kMapLarge && bytes >= kLargeBlockBytes;
    if (!head->mapped && !mapNew) {
        if (bytes > SIZE_MAX - sizeof(Head)) return nullptr;
        auto* grown = static_cast<Head*>(std::realloc(head, sizeof(Head) + bytes));
        if (!grown) return nullptr;
        grown->bytes = bytes;
        return grown + 1;
    }
    if (head->mapped && bytes <= head->mapped - sizeof(Head) && mapNew) {
        head->bytes = bytes;  // fits the mapping it has
        return block;
    }
    // A mapped block that grows past its mapping moves to one half as large again, so that a block grown by
    // small steps is copied a few times, not at every step.
    void* moved = head->mapped && mapNew && bytes > head->bytes
                      ? Map(std::max(bytes, head->bytes + head->bytes / 2), false)
                      : AllocateBlock(bytes, false);
    if (!moved) return nullptr;
    HeadOf(moved)->bytes = bytes;
    std::memcpy(moved, block, std::min(bytes, head->bytes));
    FreeBlock(block);
    return moved;
}

void ReserveHeap(size_t bytes)
{
    constexpr size_t kHeapBlockBytes = size_t{8} << 20;
    if (!kMapLarge || bytes == 0 || bytes >= kHeapBlockBytes) return;
    // Blocks below kHeapBlockBytes come from the heap and its free top is kept up to twice that: a block taken
    // and freed can be taken again without fresh pages, and the reserved block, once freed, stays part of the
    // heap. (Setting a threshold ends the C library's own adjustment of them.)
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHeapBlockBytes));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kHeapBlockBytes));
    // One heap for every thread: a thread's first block would otherwise start a heap of its own (an arena),
    // whose pages come one fault at a time, while the reserved heap's are in place. A print's reader of the
    // document builds some 270 pages of objects on its thread.
    mallopt(M_ARENA_MAX, 1);
    void* block = std::malloc(bytes);
    if (!block) return;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
    // Large pages where the block covers them whole, as for large blocks: on this kind of host a large page
    // costs less than a fault for each of its small ones, and freed large pages are found again by the next
    // process sooner. Advice only: a host without them still gives the memory, page by page when touched.
    if (to > from) {
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
    }
    std::free(block);
}

void FreeBlock(void* block)
{
    if (!block) return;
    Head* head = HeadOf(block);
    if (!head->mapped) {
        std::free(head);
        return;
    }
    if (head->mapped > kKeptBytes) {
        munmap(head, head->mapped);
        return;
    }
    if (Head* dropped = Keep(head)) munmap(dropped, dropped->mapped);
}

}  // namespace qvp
