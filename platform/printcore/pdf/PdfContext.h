// The MuPDF side of printing a PDF document: the bounds on what a document may ask for, a MuPDF context with its
// memory budget, MuPDF's errors as C++ exceptions, and the document and page holders the walker and the entry
// points share.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "qvplatform/PrintDevice.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace qvp::pdf {

// Bounds on what a document may ask for. MuPDF itself gets a memory budget; the walker bounds its own work.
constexpr size_t kMemoryBudget = size_t(1) << 30;      // bytes MuPDF may hold at once
constexpr int kMaxPages = 100000;                      // pages of one document
constexpr size_t kMaxCallsPerPage = 1u << 20;          // DDI calls and clips one page may make
constexpr size_t kMaxPathPoints = 1u << 20;            // points of one path
constexpr size_t kMaxClipDepth = 256;                  // nested clips
constexpr int64_t kMaxImagePixels = int64_t(1) << 26;  // pixels of one image as drawn
constexpr size_t kKeptImages = 16;                     // plain JPEG images a walker follows
constexpr size_t kKeptImageBytes = size_t(192) << 20;  // and their pixels' bytes: one RGB image of the largest size
constexpr size_t kPrefetchImages = 4;                  // images of a first page decoded ahead (PrepareFile)
constexpr float kMaxCoordinate = float(1 << 24);       // pixels from the page, inside 28.4 fixed point

class PdfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// MuPDF's allocations, counted against the budget: an allocation beyond it fails, which MuPDF reports as an
// error of the call that needed it. The count is shared with the thread that decodes images ahead (Prefetch),
// which takes its pixels' memory through the same functions: the budget is reserved before the memory is asked
// for and given back if none comes.
struct Budget {
    std::atomic<size_t> used{0};
};
// MuPDF's allocation of `size` bytes counted against the budget `opaque` (a Budget); null when that would pass
// it or no memory comes. With filledLater, for the thread that decodes images ahead: its pages come as it writes
// them (LargeBlocks.h). The functions may be called from any thread.
void* BudgetMalloc(void* opaque, size_t size, bool filledLater);
void BudgetFree(void* opaque, void* p);

// One MuPDF context with its budget; MuPDF's errors become PdfError through Fz().
class Context {
public:
    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    fz_context* get() const { return ctx_; }

private:
    Budget budget_;
    fz_alloc_context alloc_;
    fz_context* ctx_ = nullptr;
};

// Runs MuPDF calls; a MuPDF error becomes a PdfError after its try block has ended. The callable must hold no
// object with a destructor of its own while it calls MuPDF (MuPDF unwinds with longjmp).
template <class F>
void Fz(fz_context* ctx, const char* what, F&& f)
{
    // Set after MuPDF's longjmp: volatile, so the jump cannot leave a stale copy of it in a register.
    volatile bool failed = false;
    char message[256] = {0};
    fz_try(ctx) { f(); }
    fz_catch(ctx)
    {
        failed = true;
        std::snprintf(message, sizeof message, "%s", fz_caught_message(ctx));
    }
    if (failed) throw PdfError(std::string(what) + ": " + message);
}

struct DocumentHolder {
    fz_context* ctx;
    fz_document* doc = nullptr;
    ~DocumentHolder()
    {
        if (doc) fz_drop_document(ctx, doc);
    }
};

// Opens the file as a PDF document into *holder and counts its pages; PdfError when it cannot be read, has no
// pages or more than kMaxPages.
void OpenDocument(fz_context* ctx, const std::string& path, DocumentHolder* holder, int* pages);

// Where a PDF page lands on the paper: at actual size, each axis at its own resolution, its top left corner on
// the paper's. Pages are not turned: the job's orientation decides, and a page of the paper's size in the other
// orientation is printed at actual size and clipped. A page whose sheet is larger than the paper's (its long
// side longer than the paper's long side, or its short side than the short side) shrinks evenly to fit, still
// from the corner. The paper is only whole pixels, so a page larger by less than a pixel (an A4 page at most
// resolutions) is not shrunk: its last fraction of a pixel falls off the edge. The result maps page points to
// pixels of the paper; the surface lies at the printable offset on it.
fz_matrix PageMatrix(fz_rect bounds, SIZE dpi, SIZE paper);

// A page loaded for a walk or a rendering, with the device and pixmap made for it.
struct PageHolder {
    fz_context* ctx;
    fz_page* page = nullptr;
    fz_device* dev = nullptr;
    fz_pixmap* pix = nullptr;
    ~PageHolder()
    {
        if (pix) fz_drop_pixmap(ctx, pix);
        if (dev) fz_drop_device(ctx, dev);
        if (page) fz_drop_page(ctx, page);
    }
};

}  // namespace qvp::pdf
