/*
 * Decodes plain JPEG images ahead of their use on one worker thread, in the order they were added.
 * Add queues images, Start launches the worker, and Take waits for one image's result and hands it
 * over. The job list is fixed once the worker runs, so the two threads share only the results,
 * published under the lock by raising done_, and the stop flag.
 */
#include "PdfPrefetch.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace qvp::pdf {

bool BlueFirst(fz_context* ctx, const fz_image* image)
{
    return image->n == 3 && image->colorspace == fz_device_rgb(ctx);
}

Prefetch::~Prefetch()
{
    // The worker must have ended before the jobs are released, as it reads their source bytes and
    // writes their samples.
    stop_ = true;
    if (worker_.joinable()) worker_.join();
    for (Job& job : jobs_) {
        FreeSamples(job.samples);
        fz_drop_buffer(ctx_, job.source.buffer);
        fz_drop_image(ctx_, job.image);
    }
}

void Prefetch::Add(fz_image* image)
{
    if (worker_.joinable() || jobs_.size() >= kPrefetchImages) return;
    if (int64_t(image->w) * image->h > kMaxImagePixels) return;
    if (std::any_of(jobs_.begin(), jobs_.end(), [image](const Job& job) { return job.image == image; })) return;
    PlainJpegSource source;
    if (!PlainJpegSourceOf(ctx_, image, &source)) return;
    const size_t stride = PlainJpegStride(image);
    const size_t bytes = stride * size_t(image->h);
    // Compared with what is left of the budget, which bytes_ never exceeds, so no sum can
    // overflow.
    if (bytes > kKeptImageBytes - bytes_) return;
    fz_keep_buffer(ctx_, source.buffer);
    // Reserved in full by the constructor: adding never allocates.
    jobs_.push_back({fz_keep_image(ctx_, image), source, BlueFirst(ctx_, image), stride, bytes});
    bytes_ += bytes;
}

void Prefetch::Start()
{
    if (jobs_.empty() || worker_.joinable()) return;
    try {
        worker_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // No worker will ever raise done_, so Take must turn these jobs away before it waits.
        for (Job& job : jobs_) job.taken = true;
    }
}

bool Prefetch::Take(fz_image* image, bool blueFirst, fz_pixmap** pix)
{
    auto job = std::find_if(jobs_.begin(), jobs_.end(), [image](const Job& j) { return j.image == image; });
    if (job == jobs_.end() || job->taken) return false;
    job->taken = true;
    const size_t index = size_t(job - jobs_.begin());
    {
        std::unique_lock<std::mutex> hold(lock_);
        // Jobs end in order, so the job at index 2 is finished once done_ reaches 3.
        finished_.wait(hold, [&] { return done_ > index; });
    }
    // The source is looked up again because the samples count only if the image still yields the
    // same bytes and colour handling. On a mismatch they stay with the job, for the destructor to
    // free.
    PlainJpegSource now;
    if (blueFirst != job->blueFirst || !PlainJpegSourceOf(ctx_, image, &now) || now.data != job->source.data ||
        now.size != job->source.size || now.colorTransform != job->source.colorTransform ||
        (!job->decoded && !job->refused))
        return false;
    *pix = job->decoded ? NewPlainJpegPixmap(ctx_, image, std::exchange(job->samples, nullptr)) : nullptr;
    // A refusal by libjpeg is an answer too: true with a null pixmap. Decoded samples that yield
    // no pixmap give false.
    return !job->decoded || *pix;
}

void Prefetch::FreeSamples(unsigned char*& samples) const
{
    BudgetFree(ctx_->alloc.user, samples);
    samples = nullptr;
}

void Prefetch::Run()
{
    for (size_t i = 0; i < jobs_.size(); ++i) {
        const Job& job = jobs_[i];
        // After a stop the remaining jobs still pass through the loop and are counted, with
        // neither decoded nor refused set, just as when memory runs out.
        unsigned char* samples = stop_ ? nullptr : static_cast<unsigned char*>(Allocate(job.bytes));
        bool decoded = false, refused = false;
        if (samples) {
            decoded = DecodePlainJpegRows(job.source, samples, ptrdiff_t(job.stride), job.blueFirst);
            refused = !decoded;
            if (!decoded) FreeSamples(samples);
        }
        // Results are stored before done_ rises, under the same lock, so a waiter that sees the
        // count sees them complete.
        std::lock_guard<std::mutex> hold(lock_);
        jobs_[i].samples = samples;
        jobs_[i].decoded = decoded;
        jobs_[i].refused = refused;
        ++done_;
        finished_.notify_all();
    }
}

}  // namespace qvp::pdf
