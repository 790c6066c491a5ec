// Local, global and heap memory blocks.
#pragma once

#include "win/types.h"
#include "win/error.h"

#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)

#ifndef ERROR_NOT_LOCKED
#define ERROR_NOT_LOCKED 158L
#endif

#define HEAP_NO_SERIALIZE 0x00000001
#define HEAP_GENERATE_EXCEPTIONS 0x00000004
#define HEAP_ZERO_MEMORY 0x00000008
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010


// Local and global blocks are one kind, as on 64-bit Windows. A movable block is a handle that
// GlobalLock turns into its address (blocks never actually move here); a fixed block is its own address.
// Free answers NULL on success and the block itself on failure, with ERROR_INVALID_HANDLE.
QVPLATFORM_API HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes);
QVPLATFORM_API HLOCAL LocalFree(HLOCAL hMem);
QVPLATFORM_API LPVOID LocalLock(HLOCAL hMem);
QVPLATFORM_API BOOL LocalUnlock(HLOCAL hMem);
QVPLATFORM_API SIZE_T LocalSize(HLOCAL hMem);
QVPLATFORM_API HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// GlobalReAlloc: grows or shrinks the block; with GMEM_ZEROINIT the added bytes are zero. The handle
// stays the same for a movable block; a fixed block may get a new address.
QVPLATFORM_API HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
QVPLATFORM_API LPVOID GlobalLock(HGLOBAL hMem);
QVPLATFORM_API BOOL GlobalUnlock(HGLOBAL hMem);
QVPLATFORM_API SIZE_T GlobalSize(HGLOBAL hMem);
QVPLATFORM_API HGLOBAL GlobalFree(HGLOBAL hMem);

// Heaps: a private heap owns its blocks, and HeapDestroy frees every block still allocated from it.
QVPLATFORM_API HANDLE GetProcessHeap();
QVPLATFORM_API HANDLE HeapCreate(DWORD flOptions, SIZE_T dwInitialSize, SIZE_T dwMaximumSize);
QVPLATFORM_API BOOL HeapDestroy(HANDLE hHeap);
QVPLATFORM_API LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
QVPLATFORM_API LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes);
QVPLATFORM_API BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
QVPLATFORM_API SIZE_T HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem);
