/*
 * Maps a kind to the size its items are asked with, queries the item resolver and returns the
 * answer as one integer wide enough for a pointer.
 */
#include "render/description/DdmValueOfType.h"

#include <cstring>

#include "render/items/DdmItems.h"

namespace {

struct KindSize {
    uint32_t kind;
    uint32_t size;
};
// Kind 6 asks with size 0, so that the item's own text comes back as a pointer.
constexpr KindSize kKindSizes[] = {{1, 4}, {2, 2}, {3, 2}, {4, 4}, {5, 4}, {6, 0}, {8, 1}};

}  // namespace

uintptr_t GetDdmValueOfType(Qvrend::RenderPdev* pdev, Qvrend::RenderPdev*, uint16_t id, uint32_t kind)
{
    if (!pdev) return 0;
    for (const KindSize& entry : kKindSizes) {
        if (entry.kind != kind) continue;
        uint32_t usedKind = entry.kind, usedSize = entry.size;
        unsigned char value[8] = {};
        if (Qvrend::QueryDdmItem(id, pdev, &usedKind, &usedSize, value) != Qvrend::kDdmOk) return 0;
        // Tests the kind the query left behind, since it is passed by address.
        if (usedKind == 6) {
            const void* text = nullptr;
            std::memcpy(&text, value, sizeof text);
            return reinterpret_cast<uintptr_t>(text);
        }
        uint32_t number = 0;
        // Copies at most four bytes over a zeroed number: bytes 34 12 with size 2 give 0x1234.
        std::memcpy(&number, value, usedSize < sizeof number ? usedSize : sizeof number);
        return number;
    }
    return 0;
}
