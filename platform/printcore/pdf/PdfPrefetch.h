// Plain JPEG images of a document's first page decoded on a thread of their own while the program does other
// work, for the walker to take, and the order in which the walker wants an image's pixels.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "PdfContext.h"
#include "PlainJpeg.h"

namespace qvp::pdf {

// Whether the walker decodes the image's pixels blue first: an image of the device's RGB, whose pixmap is drawn
// as it is, without a colour conversion, so that nothing but the bitmap handed on reads its samples.
bool BlueFirst(fz_context* ctx, const fz_image* image);

// Full-size decodings of plain JPEG images (PlainJpeg.h) made on a thread of their own while the program does
// other work, for the walker of the same context to take. A MuPDF context serves one thread: everything of
// MuPDF (the images' sources, the references that keep them, the pixmaps handed to the walker) is done here on
// the context's thread. The worker runs only libjpeg on kept bytes, into memory it takes through the context's
// allocation functions, which are safe to call from any thread (Budget), and whose pages come as it writes them
// (AllocateBlockFilledLater): a fresh image of tens of megabytes can take as long to be given its pages as to be
// decoded, and both then happen off the walker's way, without holding up the other thread's own mappings.
class Prefetch {
public:
    explicit Prefetch(fz_context* ctx) : ctx_(ctx) { jobs_.reserve(kPrefetchImages); }
    Prefetch(const Prefetch&) = delete;
    Prefetch& operator=(const Prefetch&) = delete;
    // Waits for the decoding under way, if any (the rest is not started), and drops what was not taken.
    ~Prefetch();

    // Adds the image (kept here; the caller's reference stays the caller's) if the walker would decode it itself,
    // within kPrefetchImages images and kKeptImageBytes bytes of pixels. Before Start.
    void Add(fz_image* image);

    // Starts decoding what was added. A system that refuses the thread gets nothing decoded ahead: the walker then
    // decodes every image itself, as without this.
    void Start();

    // The image's full-size pixels as DecodePlainJpeg(ctx, image, blueFirst) gives them, after waiting for their
    // decoding: true with the pixmap in *pix (the caller's) or null when libjpeg refused the data. False, for the
    // caller's own decoding, for an image not decoded here: another one, one taken before, one no longer plain
    // with the same data (matched by the image's address, which the reference kept here leaves to no other), or
    // one the worker had no memory for.
    bool Take(fz_image* image, bool blueFirst, fz_pixmap** pix);

private:
    struct Job {
        fz_image* image;         // kept
        PlainJpegSource source;  // its buffer kept
        bool blueFirst;
        size_t stride;
        size_t bytes;
        unsigned char* samples = nullptr;  // the worker's decoding, until taken; from the context's allocator
        bool decoded = false;              // set by the worker, read once done_ counts the job
        bool refused = false;              // libjpeg refused the data (not: no memory, or stopped)
        bool taken = false;                // the context's thread's alone
    };

    // The context's own allocation functions (Context), called straight: fz_malloc would also make room in
    // MuPDF's store, which only the context's thread may touch.
    void* Allocate(size_t bytes) const { return BudgetMalloc(ctx_->alloc.user, bytes, /*filledLater=*/true); }
    void FreeSamples(unsigned char*& samples) const;

    // The worker: the jobs in order, each counted in done_ when it ends; those after a stop are not decoded.
    void Run();

    fz_context* ctx_;
    std::vector<Job> jobs_;  // not resized once the worker runs
    size_t bytes_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::condition_variable finished_;
    size_t done_ = 0;  // jobs ended, under lock_
    std::thread worker_;
};

}  // namespace qvp::pdf
