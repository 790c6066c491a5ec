#include "render/pdev/RenderPdev.h"

#include <cstddef>

#include "render/escape/DirectPng.h"
#include "render/stream/PdlOperatorLayer.h"
#include "windows.h"

namespace Qvrend {

// The signatures are the record's first and last 32-bit words.
static_assert(offsetof(RenderPdev, signature) == 0);
static_assert(offsetof(RenderPdev, endSignature) + sizeof(uint32_t) == sizeof(RenderPdev));

namespace {
// The heap starts with room for the record and the first blocks of a job, and grows as it needs.
constexpr SIZE_T kInitialHeapSize = 8192;
}  // namespace

RenderPdev* CreateRenderPdev(HANDLE printer, COemPDEVUni* oemPdev)
{
    HANDLE heap = HeapCreate(0, kInitialHeapSize, 0);
    if (!heap) return nullptr;
    auto* pdev = static_cast<RenderPdev*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(RenderPdev)));
    if (!pdev) {
        HeapDestroy(heap);
        return nullptr;
    }
    pdev->signature = kRenderPdevSignature;
    pdev->endSignature = kRenderPdevSignature;
    pdev->heap = heap;
    pdev->printerHandle = printer;
    pdev->oemPdev = oemPdev;
    return pdev;
}

void FreeRenderPdev(RenderPdev* pdev)
{
    if (!pdev) return;
    // The operator layer lives outside the heap; a job that ended without freeing it leaves it here.
    PdlOpFree(pdev->operatorLayer);
    // So does the font substitution table, read with the settings or at the first substitution.
    delete pdev->fontSubstitution;
    // And the security-marking data an application set through its escape.
    delete[] pdev->escapeState.swbData;
    // And a PNG transfer of the direct image escape that never ended.
    delete pdev->escapeState.directPng;
    // The record lies on its own heap: destroying the heap frees the record too.
    HeapDestroy(pdev->heap);
}

bool IsValidRenderPdev(const RenderPdev* pdev)
{
    return pdev && pdev->signature == kRenderPdevSignature && pdev->endSignature == kRenderPdevSignature;
}

void* AllocFromRenderPdev(RenderPdev* pdev, size_t bytes)
{
    if (!pdev || !pdev->heap) return nullptr;
    return HeapAlloc(pdev->heap, HEAP_ZERO_MEMORY, bytes);
}

void FreeFromRenderPdev(RenderPdev* pdev, void* block)
{
    if (pdev && pdev->heap && block) HeapFree(pdev->heap, 0, block);
}

}  // namespace Qvrend
