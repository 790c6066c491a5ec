// Local, global and heap memory blocks, and the host blocks under them.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "qvplatform/LargeBlocks.h"
#include "windows.h"

namespace {

TEST(GlobalMemory, MovableBlocksAreLockedHandles)
{
    HGLOBAL h = GlobalAlloc(GHND, 40);
    ASSERT_NE(h, nullptr);
    auto* p = static_cast<BYTE*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_NE(static_cast<void*>(p), h) << "a movable block's handle is not its address";
    for (int i = 0; i < 40; ++i) EXPECT_EQ(p[i], 0);
    std::memset(p, 0xAB, 40);
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));

    // Growing keeps the handle and the old bytes, and zeroes the new ones with GMEM_ZEROINIT.
    ASSERT_EQ(GlobalReAlloc(h, 100, GHND), h);
    EXPECT_EQ(GlobalSize(h), 100u);
    p = static_cast<BYTE*>(GlobalLock(h));
    EXPECT_EQ(p[39], 0xAB);
    EXPECT_EQ(p[40], 0);
    EXPECT_EQ(p[99], 0);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(GlobalFree(h), h) << "a freed handle is not a block";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Blocks on both sides of the size that is mapped on its own: zeroed when asked, their bytes kept through every
// resize across that size and within it, aligned as malloc aligns.
TEST(HostBlocks, ResizesKeepTheBytesOnBothSidesOfTheLargeSize)
{
    const size_t large = qvp::kLargeBlockBytes;
    for (size_t first : {size_t{1}, size_t{4096}, large, large + 12345}) {
        auto* p = static_cast<uint8_t*>(qvp::AllocateBlock(first, true));
        ASSERT_NE(p, nullptr) << first;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        size_t nonZero = 0;
        for (size_t i = 0; i < first; ++i) nonZero += p[i] != 0;
        EXPECT_EQ(nonZero, 0u) << first;
        for (size_t i = 0; i < first; ++i) p[i] = static_cast<uint8_t>(i * 7 + i / 4099);
        size_t kept = first;
        for (size_t next : {large * 2 + 1, large * 2 + 100, large - 1, size_t{100}, large * 3}) {
            p = static_cast<uint8_t*>(qvp::ResizeBlock(p, next));
            ASSERT_NE(p, nullptr) << first << " to " << next;
            kept = std::min(kept, next);
            size_t changed = 0;
            for (size_t i = 0; i < kept; ++i) changed += p[i] != static_cast<uint8_t>(i * 7 + i / 4099);
            EXPECT_EQ(changed, 0u) << first << " to " << next;
            p[next - 1] = static_cast<uint8_t>((next - 1) * 7 + (next - 1) / 4099);  // the whole new size is there
        }
        qvp::FreeBlock(p);
    }
    // Large blocks freed with bytes in them and asked for again, zeroed and not: a zeroed one has no byte left.
    for (int round = 0; round < 4; ++round) {
        const size_t bytes = large * 2 + size_t(round) * 4097;
        auto* block = static_cast<uint8_t*>(qvp::AllocateBlock(bytes, round % 2 == 0));
        ASSERT_NE(block, nullptr);
        if (round % 2 == 0) {
            size_t nonZero = 0;
            for (size_t i = 0; i < bytes; ++i) nonZero += block[i] != 0;
            EXPECT_EQ(nonZero, 0u) << round;
        }
        std::memset(block, 0xAB, bytes);
        qvp::FreeBlock(block);
    }

    void* fresh = qvp::ResizeBlock(nullptr, 10);
    ASSERT_NE(fresh, nullptr);
    qvp::FreeBlock(fresh);
    qvp::FreeBlock(nullptr);

    // A page image in a global block.
    HGLOBAL page = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, large * 3);
    ASSERT_NE(page, nullptr);
    auto* bits = static_cast<uint8_t*>(GlobalLock(page));
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(bits[0], 0);
    EXPECT_EQ(bits[large * 3 - 1], 0);
    bits[large] = 9;
    GlobalUnlock(page);
    page = GlobalReAlloc(page, large * 4, GMEM_ZEROINIT);
    ASSERT_NE(page, nullptr);
    bits = static_cast<uint8_t*>(GlobalLock(page));
    EXPECT_EQ(bits[large], 9);
    EXPECT_EQ(bits[large * 4 - 1], 0);
    GlobalUnlock(page);
    EXPECT_EQ(GlobalFree(page), nullptr);
}

// Blocks mapped on their own whatever their size: zeroed when asked, resized and freed as any other block.
TEST(HostBlocks, MappedBlocksOfAnySizeBehaveAsOthers)
{
    for (size_t bytes : {size_t{1}, size_t{4096}, size_t{300} << 10, qvp::kLargeBlockBytes + 1}) {
        for (int round = 0; round < 2; ++round) {  // the second may get the first's mapping again
            auto* p = static_cast<uint8_t*>(qvp::AllocateMappedBlock(bytes, true));
            ASSERT_NE(p, nullptr) << bytes;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
            size_t nonZero = 0;
            for (size_t i = 0; i < bytes; ++i) nonZero += p[i] != 0;
            EXPECT_EQ(nonZero, 0u) << bytes;
            std::memset(p, 0x5A, bytes);
            p = static_cast<uint8_t*>(qvp::ResizeBlock(p, bytes + 10));
            ASSERT_NE(p, nullptr) << bytes;
            EXPECT_EQ(p[bytes - 1], 0x5A) << bytes;
            qvp::FreeBlock(p);
        }
    }
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_MEMORY_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QV_MEMORY_TEST_SANITIZED 1
#endif

#ifndef QV_MEMORY_TEST_SANITIZED
// 0 when every page of a fresh block of `bytes` from malloc is in place before anything touches it, 1 when one is
// not, 2 when there is no block; the block is then filled and freed.
int MallocBlockInPlace(size_t bytes)
{
    auto* block = static_cast<unsigned char*>(std::malloc(bytes));
    if (!block) return 2;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
    std::vector<unsigned char> there((to - from) / page);
    if (mincore(reinterpret_cast<void*>(from), to - from, there.data()) != 0) return 2;
    const bool all = std::all_of(there.begin(), there.end(), [](unsigned char c) { return (c & 1) != 0; });
    std::memset(block, 0x5A, bytes);  // and usable as any block
    std::free(block);
    return all ? 0 : 1;
}
#endif

// After ReserveHeap a block of some megabytes is taken from the reserved heap, its pages in place before anything
// touches them (without it such a block is mapped fresh: not one page is there); so is a block of a thread
// started later (without the shared heap it comes from a heap of the thread's own, just as fresh). The C
// library's settings change for the whole process, so a child process takes the blocks.
TEST(HostBlocks, ReservedHeapHoldsLaterBlocksInPlace)
{
#ifdef QV_MEMORY_TEST_SANITIZED
    GTEST_SKIP() << "the sanitizer's allocator keeps no heap to reserve";
#else
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        qvp::ReserveHeap(size_t{6} << 20);
        int code = MallocBlockInPlace(size_t{3} << 20);
        if (code == 0) {
            std::thread later([&] { code = MallocBlockInPlace(size_t{1} << 20) == 0 ? 0 : 3; });
            later.join();
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: pages of the block were not in place; 2: no block; 3: not so for a later thread's block";
#endif
}

TEST(LocalMemory, FixedBlocksAreTheirAddress)
{
    HLOCAL h = LocalAlloc(LPTR, 16);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(LocalLock(h), h);
    EXPECT_EQ(static_cast<BYTE*>(h)[15], 0);
    EXPECT_EQ(LocalSize(h), 16u);
    EXPECT_EQ(LocalFree(h), nullptr);
    EXPECT_EQ(LocalFree(nullptr), nullptr);
}

TEST(Heap, PrivateHeapsFreeEverythingWhenDestroyed)
{
    HANDLE heap = HeapCreate(0, 8192, 0);
    ASSERT_NE(heap, nullptr);
    void* a = HeapAlloc(heap, HEAP_ZERO_MEMORY, 6148);
    void* b = HeapAlloc(heap, 0, 10);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(static_cast<BYTE*>(a)[6147], 0);
    EXPECT_EQ(HeapSize(heap, 0, a), 6148u);
    b = HeapReAlloc(heap, HEAP_ZERO_MEMORY, b, 20);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(static_cast<BYTE*>(b)[19], 0);
    EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, b, 4096), nullptr);
    EXPECT_TRUE(HeapFree(heap, 0, b));
    EXPECT_FALSE(HeapFree(heap, 0, b)) << "not a block of this heap any more";
    EXPECT_TRUE(HeapDestroy(heap));  // frees a as well: the sanitizer reports a leak otherwise
    EXPECT_FALSE(HeapDestroy(heap));
    EXPECT_FALSE(HeapDestroy(GetProcessHeap()));

    HANDLE limited = HeapCreate(0, 0, 100);
    EXPECT_NE(HeapAlloc(limited, 0, 60), nullptr);
    EXPECT_EQ(HeapAlloc(limited, 0, 60), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    HeapDestroy(limited);

    void* p = HeapAlloc(GetProcessHeap(), 0, 8);
    EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, p));
}

}  // namespace
