#include "PdfContext.h"

#include <algorithm>

#include "qvplatform/LargeBlocks.h"

namespace qvp::pdf {

namespace {

struct Block {
    size_t size;
    size_t pad;  // keeps the payload 16-byte aligned
};
// Counts `grow` more bytes, unless that passes the budget.
bool Reserve(Budget* b, size_t grow)
{
    size_t used = b->used.load(std::memory_order_relaxed);
    do {
        if (grow > kMemoryBudget - used) return false;
    } while (!b->used.compare_exchange_weak(used, used + grow, std::memory_order_relaxed));
    return true;
}
// MuPDF's own allocation function, in the memory the program takes at once.
void* ContextMalloc(void* opaque, size_t size) { return BudgetMalloc(opaque, size, false); }
void* BudgetRealloc(void* opaque, void* p, size_t size)
{
    if (!p) return ContextMalloc(opaque, size);
    if (size == 0) {
        BudgetFree(opaque, p);
        return nullptr;
    }
    // A resize that grows a block in place where it can (LargeBlocks.h): MuPDF grows some arrays (a text
    // span's glyphs) by a fixed step, and a copy on every step made one long string cost its length squared.
    auto* b = static_cast<Budget*>(opaque);
    Block* old = static_cast<Block*>(p) - 1;
    size_t had = old->size;
    if (size > had && !Reserve(b, size - had)) return nullptr;
    auto* block = static_cast<Block*>(qvp::ResizeBlock(old, sizeof(Block) + size));
    if (!block) {  // the old block stays as it was
        if (size > had) b->used.fetch_sub(size - had, std::memory_order_relaxed);
        return nullptr;
    }
    block->size = size;
    if (size < had) b->used.fetch_sub(had - size, std::memory_order_relaxed);
    return block + 1;
}

}  // namespace

void* BudgetMalloc(void* opaque, size_t size, bool filledLater)
{
    auto* b = static_cast<Budget*>(opaque);
    if (!Reserve(b, size)) return nullptr;
    auto* block = static_cast<Block*>(filledLater ? qvp::AllocateBlockFilledLater(sizeof(Block) + size)
                                                  : qvp::AllocateBlock(sizeof(Block) + size, false));
    if (!block) {
        b->used.fetch_sub(size, std::memory_order_relaxed);
        return nullptr;
    }
    block->size = size;
    return block + 1;
}

void BudgetFree(void* opaque, void* p)
{
    if (!p) return;
    Block* block = static_cast<Block*>(p) - 1;
    static_cast<Budget*>(opaque)->used.fetch_sub(block->size, std::memory_order_relaxed);
    qvp::FreeBlock(block);
}

Context::Context()
{
    alloc_ = {&budget_, ContextMalloc, BudgetRealloc, BudgetFree};
    ctx_ = fz_new_context(&alloc_, nullptr, FZ_STORE_DEFAULT);
    if (!ctx_) throw PdfError("MuPDF cannot start");
    fz_set_warning_callback(
        ctx_, [](void*, const char*) {}, nullptr);
    fz_set_error_callback(
        ctx_, [](void*, const char*) {}, nullptr);
}

Context::~Context() { fz_drop_context(ctx_); }

void OpenDocument(fz_context* ctx, const std::string& path, DocumentHolder* holder, int* pages)
{
    fz_document* doc = nullptr;
    int count = 0;
    Fz(ctx, ("cannot read " + path + " as PDF").c_str(), [&] {
        // Read as PDF only: a file of another kind is refused, never handed to MuPDF's readers of other
        // formats (which the module therefore does not carry, nor their libraries).
        doc = &pdf_open_document(ctx, path.c_str())->super;
        holder->doc = doc;
        count = fz_count_pages(ctx, doc);
    });
    if (count <= 0) throw PdfError(path + " has no pages");
    if (count > kMaxPages) throw PdfError(path + " has more than " + std::to_string(kMaxPages) + " pages");
    *pages = count;
}

fz_matrix PageMatrix(fz_rect bounds, SIZE dpi, SIZE paper)
{
    float sx = dpi.cx / 72.0f, sy = dpi.cy / 72.0f;
    float w = (bounds.x1 - bounds.x0) * sx, h = (bounds.y1 - bounds.y0) * sy;
    // The sheets compared in points; a pixel of the coarser axis is the margin of rounding.
    float pw = bounds.x1 - bounds.x0, ph = bounds.y1 - bounds.y0;
    float paperW = paper.cx / sx, paperH = paper.cy / sy, pixel = 72.0f / std::min(dpi.cx, dpi.cy);
    bool larger = std::max(pw, ph) >= std::max(paperW, paperH) + pixel ||
                  std::min(pw, ph) >= std::min(paperW, paperH) + pixel;
    float f = larger ? std::min({1.0f, paper.cx / w, paper.cy / h}) : 1.0f;
    return fz_concat(fz_translate(-bounds.x0, -bounds.y0), fz_scale(sx * f, sy * f));
}

}  // namespace qvp::pdf
