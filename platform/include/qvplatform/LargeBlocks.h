// Blocks of the host's memory for the platform's own allocations and its print core's: page images and the
// blocks that hold them run to tens of megabytes, and touching such a block a page of 4 KiB at a time costs
// one fault a page. A block of kLargeBlockBytes or more is mapped on its own, asks the host for large pages
// and is populated as it is made (AllocateBlockFilledLater: as it is written), and the last two such mappings
// freed are kept for the next ones; a smaller block comes from the C library. Under the address sanitizer
// every block comes from the C library, so that its checks cover them all.
#pragma once

#include <cstddef>

#include "win/types.h"

namespace qvp {

inline constexpr size_t kLargeBlockBytes = size_t{4} << 20;

// `bytes` of memory (at least one), zeroed when `zero`; aligned as the C library's malloc aligns. Null when
// the host refuses.
QVPLATFORM_API void* AllocateBlock(size_t bytes, bool zero);
// AllocateBlock(bytes, false) for a thread that fills the block while other threads of the process go on: a large
// block is not populated in advance, its large pages come one fault at a time as they are first written. The
// system holds the process's whole map while it populates a block, and a large page it has to find memory for
// can take milliseconds, so another thread that maps memory meanwhile (loading a library) would wait for the
// whole block; a fault holds only the block's own mapping.
QVPLATFORM_API void* AllocateBlockFilledLater(size_t bytes);
// A block mapped on its own as a large block is, whatever its size (from the C library under the address
// sanitizer): for memory that is written whole as soon as it is made, such as a window's picture, where one
// large page costs less than a fault for each of its small ones. Freed with FreeBlock.
QVPLATFORM_API void* AllocateMappedBlock(size_t bytes, bool zero);
// The block resized as realloc resizes one: its bytes kept up to the smaller size, the added bytes not
// zeroed; null when the host refuses, the old block then unchanged. A null block is allocated.
QVPLATFORM_API void* ResizeBlock(void* block, size_t bytes);
// Frees a block of AllocateBlock or ResizeBlock; null does nothing.
QVPLATFORM_API void FreeBlock(void* block);

// For a process that goes on to build a few megabytes of small objects (a print: settings, descriptions,
// the page walker's tables): the C library's heap grows at once by `bytes` (below 8 MB), put in place in one
// call, on large pages where they fit, instead of a fault for each page of 4 KiB as its objects first touch
// them. For the rest of the process the C library keeps blocks below 8 MB on the heap and keeps up to 16 MB
// of free heap instead of giving it back, and its threads share that heap: a thread started later takes its
// objects from the reserved heap too, instead of a heap of its own. Does nothing under the address sanitizer.
QVPLATFORM_API void ReserveHeap(size_t bytes);

}  // namespace qvp
