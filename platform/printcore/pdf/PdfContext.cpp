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
    faults_.Attach(ctx_);
}

Context::~Context() { fz_drop_context(ctx_); }

void OpenDocument(Context& context, const std::string& path, DocumentHolder* holder, int* pages)
{
    fz_context* ctx = context.get();
    fz_document* doc = nullptr;
    int count = 0;
    bool locked = false;
    context.faults().Mark(ctx);
    Fz(ctx, ("cannot read " + path + " as PDF").c_str(), [&] {
        // Read as PDF only: a file of another kind is refused, never handed to MuPDF's readers of other
        // formats (which the module therefore does not carry, nor their libraries).
        pdf_document* pdf = pdf_open_document(ctx, path.c_str());
        doc = &pdf->super;
        holder->doc = doc;
        // MuPDF tries the empty password as it opens the file: a document with only an owner password opens,
        // as PDF readers open it; one with a user password stays locked, and its pages would print blank.
        locked = fz_needs_password(ctx, doc);
        if (!locked) count = fz_count_pages(ctx, doc);
        context.faults().Opened(ctx, pdf);
    });
    if (locked) throw PdfError("the document needs a password");
    if (count <= 0) throw PdfError(path + " has no pages");
    if (count > kMaxPages) throw PdfError(path + " has more than " + std::to_string(kMaxPages) + " pages");
    *pages = count;
}

float PageShrink(fz_rect bounds, SIZE dpi, SIZE paper)
{
    float sx = dpi.cx / 72.0f, sy = dpi.cy / 72.0f;
    float w = (bounds.x1 - bounds.x0) * sx, h = (bounds.y1 - bounds.y0) * sy;
    // The sheets compared in points; a pixel of the coarser axis is the margin of rounding.
    float pw = bounds.x1 - bounds.x0, ph = bounds.y1 - bounds.y0;
    float paperW = paper.cx / sx, paperH = paper.cy / sy, pixel = 72.0f / std::min(dpi.cx, dpi.cy);
    bool larger = std::max(pw, ph) >= std::max(paperW, paperH) + pixel ||
                  std::min(pw, ph) >= std::min(paperW, paperH) + pixel;
    return larger ? std::min({1.0f, paper.cx / w, paper.cy / h}) : 1.0f;
}

fz_matrix PageMatrix(fz_rect bounds, SIZE dpi, SIZE paper)
{
    const float f = PageShrink(bounds, dpi, paper);
    return fz_concat(fz_translate(-bounds.x0, -bounds.y0), fz_scale(dpi.cx / 72.0f * f, dpi.cy / 72.0f * f));
}

double CutShare(fz_rect bounds, SIZE dpi, SIZE paper)
{
    const double f = PageShrink(bounds, dpi, paper);
    const double w = (bounds.x1 - bounds.x0) * dpi.cx / 72.0 * f, h = (bounds.y1 - bounds.y0) * dpi.cy / 72.0 * f;
    if (w < paper.cx + 1 && h < paper.cy + 1) return 0;
    return 1 - std::min(w, double(paper.cx)) * std::min(h, double(paper.cy)) / (w * h);
}

}  // namespace qvp::pdf
