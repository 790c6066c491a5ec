// Local, global and heap memory over the host allocator, with every block known so that a wrong handle
// fails instead of corrupting memory. Local and global blocks are LargeBlocks.h blocks: a page image in one
// costs no fault a page.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "qvplatform/LargeBlocks.h"
#include "win/memory.h"

namespace {

struct Block {
    void* data = nullptr;
    SIZE_T size = 0;
    bool movable = false;
    DWORD locks = 0;
};

struct Heap {
    SIZE_T maximum = 0;  // 0: grows without limit
    SIZE_T used = 0;
    std::unordered_map<void*, SIZE_T> blocks;
};

std::mutex& Lock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

// Blocks by handle: a fixed block's handle is its address; a movable block's handle is a token of its own.
std::unordered_map<void*, Block>& Blocks()
{
    static auto* blocks = new std::unordered_map<void*, Block>;
    return *blocks;
}

std::unordered_set<Heap*>& Heaps()
{
    static auto* heaps = new std::unordered_set<Heap*>;
    return *heaps;
}

Heap* ProcessHeap()
{
    static Heap* heap = [] {
        auto* h = new Heap;
        Heaps().insert(h);
        return h;
    }();
    return heap;
}

constexpr UINT kMovable = 0x0002;  // LMEM_MOVEABLE and GMEM_MOVEABLE
constexpr UINT kZero = 0x0040;     // LMEM_ZEROINIT and GMEM_ZEROINIT

HGLOBAL Allocate(UINT flags, SIZE_T bytes)
{
    void* data = qvp::AllocateBlock(bytes, (flags & kZero) != 0);
    if (!data) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* handle = data;
    if (flags & kMovable) {
        handle = std::malloc(1);
        if (!handle) {
            qvp::FreeBlock(data);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    std::lock_guard<std::mutex> guard(Lock());
    Blocks()[handle] = Block{data, bytes, (flags & kMovable) != 0, 0};
    return handle;
}

Block* Find(HGLOBAL h)
{
    auto it = Blocks().find(h);
    if (it == Blocks().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return &it->second;
}

HGLOBAL Free(HGLOBAL h)
{
    if (!h) return nullptr;
    std::lock_guard<std::mutex> guard(Lock());
    Block* block = Find(h);
    if (!block) return h;
    qvp::FreeBlock(block->data);
    if (block->movable) std::free(h);
    Blocks().erase(h);
    return nullptr;
}

LPVOID LockBlock(HGLOBAL h)
{
    std::lock_guard<std::mutex> guard(Lock());
    Block* block = Find(h);
    if (!block) return nullptr;
    if (block->movable) ++block->locks;
    return block->data;
}

BOOL UnlockBlock(HGLOBAL h)
{
    std::lock_guard<std::mutex> guard(Lock());
    Block* block = Find(h);
    if (!block) return FALSE;
    if (!block->movable || block->locks == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    if (--block->locks > 0) return TRUE;
    SetLastError(NO_ERROR);
    return FALSE;
}

SIZE_T BlockSize(HGLOBAL h)
{
    std::lock_guard<std::mutex> guard(Lock());
    Block* block = Find(h);
    return block ? block->size : 0;
}

Heap* FindHeap(HANDLE h)
{
    auto* heap = static_cast<Heap*>(h);
    if (!Heaps().count(heap)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return heap;
}

}  // namespace

// LocalAlloc: LMEM_FIXED answers the address, LMEM_MOVEABLE a handle for LocalLock; LMEM_ZEROINIT zeroes.
HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) { return Allocate(uFlags, uBytes); }
// LocalFree: NULL on success; the handle itself, with ERROR_INVALID_HANDLE, when it is not a block.
HLOCAL LocalFree(HLOCAL hMem) { return Free(hMem); }
// LocalLock / LocalUnlock / LocalSize: as their Global twins below.
LPVOID LocalLock(HLOCAL hMem) { return LockBlock(hMem); }
BOOL LocalUnlock(HLOCAL hMem) { return UnlockBlock(hMem); }
SIZE_T LocalSize(HLOCAL hMem) { return BlockSize(hMem); }
// GlobalAlloc: the same blocks as LocalAlloc, as on 64-bit Windows.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) { return Allocate(uFlags, dwBytes); }
// GlobalLock: the block's address; a movable block counts its locks.
LPVOID GlobalLock(HGLOBAL hMem) { return LockBlock(hMem); }
// GlobalUnlock: TRUE while locks remain; FALSE with NO_ERROR when the last lock goes.
BOOL GlobalUnlock(HGLOBAL hMem) { return UnlockBlock(hMem); }
// GlobalSize: the size asked for (Windows may answer a rounded-up size); 0 for a handle that is not a block.
SIZE_T GlobalSize(HGLOBAL hMem) { return BlockSize(hMem); }
// GlobalFree: as LocalFree.
HGLOBAL GlobalFree(HGLOBAL hMem) { return Free(hMem); }

// GlobalReAlloc: a fixed block may move (its new address is the answer), a movable one keeps its handle;
// on failure the block is unchanged and NULL is answered.
HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags)
{
    std::lock_guard<std::mutex> guard(Lock());
    Block* block = Find(hMem);
    if (!block) return nullptr;
    void* data = qvp::ResizeBlock(block->data, dwBytes);
    if (!data) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if ((uFlags & kZero) && dwBytes > block->size)
        std::memset(static_cast<char*>(data) + block->size, 0, dwBytes - block->size);
    Block updated = *block;
    updated.data = data;
    updated.size = dwBytes;
    if (updated.movable) {
        *block = updated;
        return hMem;
    }
    Blocks().erase(hMem);
    Blocks()[data] = updated;
    return data;
}

// GetProcessHeap: the one heap of the process, never destroyed.
HANDLE GetProcessHeap() { return ProcessHeap(); }

// HeapCreate: a private heap; a non-zero maximum limits what it may hold (the host gives no fixed region).
HANDLE HeapCreate(DWORD flOptions, SIZE_T dwInitialSize, SIZE_T dwMaximumSize)
{
    (void)flOptions;
    (void)dwInitialSize;
    auto* heap = new Heap;
    heap->maximum = dwMaximumSize;
    std::lock_guard<std::mutex> guard(Lock());
    Heaps().insert(heap);
    return heap;
}

// HeapDestroy: frees every block of the heap; the process heap cannot be destroyed.
BOOL HeapDestroy(HANDLE hHeap)
{
    std::lock_guard<std::mutex> guard(Lock());
    Heap* heap = FindHeap(hHeap);
    if (!heap) return FALSE;
    if (heap == ProcessHeap()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    for (auto& [p, size] : heap->blocks) std::free(p);
    Heaps().erase(heap);
    delete heap;
    return TRUE;
}

// HeapAlloc: NULL with ERROR_NOT_ENOUGH_MEMORY when the host or the heap's maximum refuses (no exception
// is raised for HEAP_GENERATE_EXCEPTIONS).
LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes)
{
    std::lock_guard<std::mutex> guard(Lock());
    Heap* heap = FindHeap(hHeap);
    if (!heap) return nullptr;
    if (heap->maximum && dwBytes > heap->maximum - heap->used) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* p = (dwFlags & HEAP_ZERO_MEMORY) ? std::calloc(1, dwBytes ? dwBytes : 1)
                                           : std::malloc(dwBytes ? dwBytes : 1);
    if (!p) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    heap->blocks[p] = dwBytes;
    heap->used += dwBytes;
    return p;
}

// HeapReAlloc: HEAP_ZERO_MEMORY zeroes added bytes; HEAP_REALLOC_IN_PLACE_ONLY refuses to grow.
LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes)
{
    std::lock_guard<std::mutex> guard(Lock());
    Heap* heap = FindHeap(hHeap);
    if (!heap) return nullptr;
    auto it = heap->blocks.find(lpMem);
    if (it == heap->blocks.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    SIZE_T old = it->second;
    if (((dwFlags & HEAP_REALLOC_IN_PLACE_ONLY) && dwBytes > old) ||
        (heap->maximum && dwBytes > old && dwBytes - old > heap->maximum - heap->used)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* p = std::realloc(lpMem, dwBytes ? dwBytes : 1);
    if (!p) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if ((dwFlags & HEAP_ZERO_MEMORY) && dwBytes > old) std::memset(static_cast<char*>(p) + old, 0, dwBytes - old);
    heap->blocks.erase(lpMem);
    heap->blocks[p] = dwBytes;
    heap->used = heap->used - old + dwBytes;
    return p;
}

// HeapFree: a null block succeeds; a block that is not the heap's fails with ERROR_INVALID_PARAMETER
// (Windows would corrupt the heap).
BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem)
{
    (void)dwFlags;
    if (!lpMem) return TRUE;
    std::lock_guard<std::mutex> guard(Lock());
    Heap* heap = FindHeap(hHeap);
    if (!heap) return FALSE;
    auto it = heap->blocks.find(lpMem);
    if (it == heap->blocks.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    heap->used -= it->second;
    heap->blocks.erase(it);
    std::free(lpMem);
    return TRUE;
}

// HeapSize: the size asked for; (SIZE_T)-1 for a block that is not the heap's.
SIZE_T HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem)
{
    (void)dwFlags;
    std::lock_guard<std::mutex> guard(Lock());
    Heap* heap = FindHeap(hHeap);
    if (!heap) return static_cast<SIZE_T>(-1);
    auto it = heap->blocks.find(const_cast<LPVOID>(lpMem));
    if (it == heap->blocks.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<SIZE_T>(-1);
    }
    return it->second;
}
