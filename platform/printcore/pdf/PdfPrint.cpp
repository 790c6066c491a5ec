#include "PdfPrint.h"

#include "PdfModule.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include <sys/stat.h>

#include "qvplatform/Engine.h"
#include "qvplatform/LargeBlocks.h"
#include "qvplatform/Platform.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "PlainJpeg.h"

namespace qvp::pdf {

namespace {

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
constexpr MIX kCopyPen = 0x0D0D;                       // R2_COPYPEN in both halves
constexpr ROP4 kSrcCopy = 0xCCCC;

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
// With filledLater, for the thread that decodes images ahead: its pages come as it writes them (LargeBlocks.h).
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
void* BudgetMalloc(void* opaque, size_t size) { return BudgetMalloc(opaque, size, false); }
void BudgetFree(void* opaque, void* p)
{
    if (!p) return;
    Block* block = static_cast<Block*>(p) - 1;
    static_cast<Budget*>(opaque)->used.fetch_sub(block->size, std::memory_order_relaxed);
    qvp::FreeBlock(block);
}
void* BudgetRealloc(void* opaque, void* p, size_t size)
{
    if (!p) return BudgetMalloc(opaque, size);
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

// One MuPDF context with its budget; MuPDF's errors become PdfError through Fz().
class Context {
public:
    Context()
    {
        alloc_ = {&budget_, BudgetMalloc, BudgetRealloc, BudgetFree};
        ctx_ = fz_new_context(&alloc_, nullptr, FZ_STORE_DEFAULT);
        if (!ctx_) throw PdfError("MuPDF cannot start");
        fz_set_warning_callback(
            ctx_, [](void*, const char*) {}, nullptr);
        fz_set_error_callback(
            ctx_, [](void*, const char*) {}, nullptr);
    }
    ~Context() { fz_drop_context(ctx_); }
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

// Where a PDF page lands on the paper: at actual size, each axis at its own resolution, its top left corner on
// the paper's. Pages are not turned: the job's orientation decides, and a page of the paper's size in the other
// orientation is printed at actual size and clipped. A page whose sheet is larger than the paper's (its long
// side longer than the paper's long side, or its short side than the short side) shrinks evenly to fit, still
// from the corner. The paper is only whole pixels, so a page larger by less than a pixel (an A4 page at most
// resolutions) is not shrunk: its last fraction of a pixel falls off the edge. The result maps page points to
// pixels of the paper; the surface lies at the printable offset on it.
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

// A solid brush of a COLORREF for the device's 24-bit surfaces, whose pixel value is 0x00RRGGBB.
gdi::BrushPtr SolidBrush(ULONG colorref)
{
    ULONG pixel = ((colorref & 0xFF) << 16) | (colorref & 0xFF00) | ((colorref >> 16) & 0xFF);
    gdi::BrushPtr brush = gdi::MakeSolidBrush(pixel, colorref);
    if (!brush) throw PdfError("the engine cannot make a brush");
    return brush;
}

FIX ToFix(float v)
{
    v = std::clamp(v, -kMaxCoordinate, kMaxCoordinate);
    return static_cast<FIX>(std::lround(v * 16.0f));
}

// A COLORREF (0x00BBGGRR) of a MuPDF colour.
ULONG Rgb(fz_context* ctx, fz_colorspace* cs, const float* color, fz_color_params params)
{
    float rgb[3] = {0, 0, 0};
    if (cs && color)
        Fz(ctx, "colour", [&] { fz_convert_color(ctx, cs, color, fz_device_rgb(ctx), rgb, nullptr, params); });
    auto c = [](float v) { return static_cast<ULONG>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return c(rgb[0]) | (c(rgb[1]) << 8) | (c(rgb[2]) << 16);
}

// --- glyphs of MuPDF's fonts ----------------------------------------------------------------------------------

struct OutlineWalk {
    gdi::GlyphOutline* out;
    bool overflow = false;
};

void AddOutline(void* arg, gdi::GlyphOutline::Op op, std::initializer_list<gdi::GlyphOutline::Point> pts) noexcept
{
    auto* w = static_cast<OutlineWalk*>(arg);
    if (w->overflow) return;
    if (w->out->points.size() + pts.size() > kMaxPathPoints) {
        w->overflow = true;
        return;
    }
    try {
        w->out->ops.push_back(op);
        for (const auto& p : pts) w->out->points.push_back(p);
    } catch (...) {
        w->overflow = true;
    }
}

const fz_path_walker kOutlineWalker =
    {[](fz_context*, void* arg, float x, float y) {
         AddOutline(arg, gdi::GlyphOutline::Op::Move, {{x, y}});
     },
     [](fz_context*, void* arg, float x, float y) {
         AddOutline(arg, gdi::GlyphOutline::Op::Line, {{x, y}});
     },
     [](fz_context*, void* arg, float x1, float y1, float x2, float y2, float x3, float y3) {
         AddOutline(arg, gdi::GlyphOutline::Op::Cubic, {{x1, y1}, {x2, y2}, {x3, y3}});
     },
     [](fz_context*, void* arg) { AddOutline(arg, gdi::GlyphOutline::Op::Close, {}); },
     nullptr,
     nullptr,
     nullptr,
     nullptr};

// Whether the font's program is TrueType (an sfnt of TrueType outlines: a simple TrueType font or a CID-keyed one
// with CIDFontType2), by its first bytes; CFF, OpenType with CFF outlines, Type 1 and the built-in fonts MuPDF
// substitutes for fonts that are not embedded are not.
bool IsTrueTypeProgram(fz_context* ctx, fz_font* font)
{
    if (!font || !font->buffer) return false;
    unsigned char* data = nullptr;
    size_t size = fz_buffer_storage(ctx, font->buffer, &data);
    if (size < 12 || !data) return false;
    return std::memcmp(data, "\x00\x01\x00\x00", 4) == 0 || std::memcmp(data, "true", 4) == 0;
}

// The glyphs of one MuPDF font for the engine's FONTOBJ: outlines and advances in units of 1/1000 em, y up.
class MuPdfGlyphs final : public gdi::GlyphSource {
public:
    MuPdfGlyphs(fz_context* ctx, fz_font* font) : ctx_(ctx), font_(fz_keep_font(ctx, font))
    {
        const char* name = fz_font_name(ctx, font);
        std::string n = name ? name : "";
        if (n.size() > 7 && n[6] == '+') n = n.substr(7);  // the subset prefix "ABCDEF+"
        face_.familyName = face_.faceName = ToUtf16(n);
        face_.unitsPerEm = 1000;
        face_.ascender = static_cast<int>(std::lround(fz_font_ascender(ctx, font) * 1000));
        face_.descender = static_cast<int>(std::lround(fz_font_descender(ctx, font) * 1000));
        fz_rect b = fz_font_bbox(ctx, font);
        face_.box = {static_cast<LONG>(b.x0 * 1000), static_cast<LONG>(b.y1 * 1000), static_cast<LONG>(b.x1 * 1000),
                     static_cast<LONG>(b.y0 * 1000)};
        face_.bold = fz_font_is_bold(ctx, font);
        face_.italic = fz_font_is_italic(ctx, font);
        face_.fixedPitch = fz_font_is_monospaced(ctx, font);
        face_.trueType = IsTrueTypeProgram(ctx, font);
        face_.glyphCount = static_cast<uint32_t>(std::max(0, font->glyph_count));
    }
    ~MuPdfGlyphs() override { fz_drop_font(ctx_, font_); }

    const gdi::FaceInfo& Face() const override { return face_; }
    HGLYPH GlyphOf(char32_t codePoint) override
    {
        int gid = 0;
        try {
            Fz(ctx_, "glyph", [&] { gid = fz_encode_character(ctx_, font_, static_cast<int>(codePoint)); });
        } catch (const PdfError&) {
            return 0;
        }
        return static_cast<HGLYPH>(std::max(gid, 0));
    }
    bool Outline(HGLYPH glyph, gdi::GlyphOutline* out) override
    {
        fz_path* path = nullptr;
        try {
            Fz(ctx_, "glyph outline",
               [&] { path = fz_outline_glyph(ctx_, font_, static_cast<int>(glyph), fz_scale(1000, 1000)); });
        } catch (const PdfError&) {
            return false;
        }
        if (!path) return false;
        out->ops.clear();
        out->points.clear();
        OutlineWalk walk{out};
        bool ok = true;
        try {
            Fz(ctx_, "glyph outline", [&] { fz_walk_path(ctx_, path, &kOutlineWalker, &walk); });
        } catch (const PdfError&) {
            ok = false;
        }
        fz_drop_path(ctx_, path);
        return ok && !walk.overflow;
    }
    double Advance(HGLYPH glyph) override
    {
        float a = 0;
        try {
            Fz(ctx_, "glyph advance", [&] { a = fz_advance_glyph(ctx_, font_, static_cast<int>(glyph), 0); });
        } catch (const PdfError&) {
            return 0;
        }
        return a * 1000.0;
    }
    double Kerning(HGLYPH, HGLYPH) override { return 0; }  // a PDF places every glyph itself

private:
    fz_context* ctx_;
    fz_font* font_;
    gdi::FaceInfo face_;
};

// --- paths ----------------------------------------------------------------------------------------------------

// Builds a PATHOBJ in device space (28.4 fixed point) from a MuPDF path under a transform.
struct PathBuild {
    fz_matrix ctm;
    PATHOBJ* ppo;
    size_t points = 0;
    bool failed = false;
    bool open = false;

    POINTFIX Point(float x, float y) const
    {
        fz_point p = fz_transform_point(fz_make_point(x, y), ctm);
        return {ToFix(p.x), ToFix(p.y)};
    }
    bool Count(size_t n)
    {
        points += n;
        if (points > kMaxPathPoints) failed = true;
        return !failed;
    }
};

const fz_path_walker kPathWalker = {[](fz_context*, void* arg, float x, float y) {
                                        auto* b = static_cast<PathBuild*>(arg);
                                        if (!b->Count(1)) return;
                                        if (!PATHOBJ_bMoveTo(b->ppo, b->Point(x, y))) b->failed = true;
                                        b->open = true;
                                    },
                                    [](fz_context*, void* arg, float x, float y) {
                                        auto* b = static_cast<PathBuild*>(arg);
                                        if (!b->Count(1)) return;
                                        POINTFIX p = b->Point(x, y);
                                        if (!PATHOBJ_bPolyLineTo(b->ppo, &p, 1)) b->failed = true;
                                    },
                                    [](fz_context*, void* arg, float x1, float y1, float x2, float y2, float x3,
                                       float y3) {
                                        auto* b = static_cast<PathBuild*>(arg);
                                        if (!b->Count(3)) return;
                                        POINTFIX p[3] = {b->Point(x1, y1), b->Point(x2, y2), b->Point(x3, y3)};
                                        if (!PATHOBJ_bPolyBezierTo(b->ppo, p, 3)) b->failed = true;
                                    },
                                    [](fz_context*, void* arg) {
                                        auto* b = static_cast<PathBuild*>(arg);
                                        if (!PATHOBJ_bCloseFigure(b->ppo)) b->failed = true;
                                    },
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    nullptr};

// --- images decoded ahead -------------------------------------------------------------------------------------

// Whether the walker decodes the image's pixels blue first: an image of the device's RGB, whose pixmap is drawn
// as it is, without a colour conversion, so that nothing but the bitmap handed on reads its samples.
bool BlueFirst(fz_context* ctx, const fz_image* image)
{
    return image->n == 3 && image->colorspace == fz_device_rgb(ctx);
}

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
    ~Prefetch()
    {
        stop_ = true;
        if (worker_.joinable()) worker_.join();
        for (Job& job : jobs_) {
            FreeSamples(job.samples);
            fz_drop_buffer(ctx_, job.source.buffer);
            fz_drop_image(ctx_, job.image);
        }
    }

    // Adds the image (kept here; the caller's reference stays the caller's) if the walker would decode it itself,
    // within kPrefetchImages images and kKeptImageBytes bytes of pixels. Before Start.
    void Add(fz_image* image)
    {
        if (worker_.joinable() || jobs_.size() >= kPrefetchImages) return;
        if (int64_t(image->w) * image->h > kMaxImagePixels) return;
        if (std::any_of(jobs_.begin(), jobs_.end(), [image](const Job& job) { return job.image == image; })) return;
        PlainJpegSource source;
        if (!PlainJpegSourceOf(ctx_, image, &source)) return;
        const size_t stride = PlainJpegStride(image);
        const size_t bytes = stride * size_t(image->h);
        if (bytes > kKeptImageBytes - bytes_) return;
        fz_keep_buffer(ctx_, source.buffer);
        // Reserved in full by the constructor: adding never allocates.
        jobs_.push_back({fz_keep_image(ctx_, image), source, BlueFirst(ctx_, image), stride, bytes});
        bytes_ += bytes;
    }

    // Starts decoding what was added. A system that refuses the thread gets nothing decoded ahead: the walker then
    // decodes every image itself, as without this.
    void Start()
    {
        if (jobs_.empty() || worker_.joinable()) return;
        try {
            worker_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            for (Job& job : jobs_) job.taken = true;
        }
    }

    // The image's full-size pixels as DecodePlainJpeg(ctx, image, blueFirst) gives them, after waiting for their
    // decoding: true with the pixmap in *pix (the caller's) or null when libjpeg refused the data. False, for the
    // caller's own decoding, for an image not decoded here: another one, one taken before, one no longer plain
    // with the same data (matched by the image's address, which the reference kept here leaves to no other), or
    // one the worker had no memory for.
    bool Take(fz_image* image, bool blueFirst, fz_pixmap** pix)
    {
        auto job = std::find_if(jobs_.begin(), jobs_.end(), [image](const Job& j) { return j.image == image; });
        if (job == jobs_.end() || job->taken) return false;
        job->taken = true;
        const size_t index = size_t(job - jobs_.begin());
        {
            std::unique_lock<std::mutex> hold(lock_);
            finished_.wait(hold, [&] { return done_ > index; });
        }
        PlainJpegSource now;
        if (blueFirst != job->blueFirst || !PlainJpegSourceOf(ctx_, image, &now) || now.data != job->source.data ||
            now.size != job->source.size || now.colorTransform != job->source.colorTransform ||
            (!job->decoded && !job->refused))
            return false;
        *pix = job->decoded ? NewPlainJpegPixmap(ctx_, image, std::exchange(job->samples, nullptr)) : nullptr;
        return !job->decoded || *pix;
    }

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
    void FreeSamples(unsigned char*& samples) const
    {
        BudgetFree(ctx_->alloc.user, samples);
        samples = nullptr;
    }

    // The worker: the jobs in order, each counted in done_ when it ends; those after a stop are not decoded.
    void Run()
    {
        for (size_t i = 0; i < jobs_.size(); ++i) {
            const Job& job = jobs_[i];
            unsigned char* samples = stop_ ? nullptr : static_cast<unsigned char*>(Allocate(job.bytes));
            bool decoded = false, refused = false;
            if (samples) {
                decoded = DecodePlainJpegRows(job.source, samples, ptrdiff_t(job.stride), job.blueFirst);
                refused = !decoded;
                if (!decoded) FreeSamples(samples);
            }
            std::lock_guard<std::mutex> hold(lock_);
            jobs_[i].samples = samples;
            jobs_[i].decoded = decoded;
            jobs_[i].refused = refused;
            ++done_;
            finished_.notify_all();
        }
    }

    fz_context* ctx_;
    std::vector<Job> jobs_;  // not resized once the worker runs
    size_t bytes_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::condition_variable finished_;
    size_t done_ = 0;  // jobs ended, under lock_
    std::thread worker_;
};

// --- the walker -----------------------------------------------------------------------------------------------

class Walker {
public:
    // prefetch, when given, holds images of the document decoded ahead; it outlives the walker.
    Walker(fz_context* ctx, PrintDevice& device, Prefetch* prefetch) : ctx_(ctx), device_(device), prefetch_(prefetch)
    {
        SIZE page = device.PageSize();
        pageRect_ = {0, 0, page.cx, page.cy};
        RECTL all = pageRect_;
        pageClip_ = gdi::MakeRectClip(std::span<const RECTL>(&all, 1));
        if (!pageClip_) throw PdfError("the engine cannot make the page's clip");
        keptImages_.reserve(kKeptImages);
    }

    // Each callback runs its work under Guard: a C++ failure is kept as text and reported to MuPDF, which then
    // stops the page, once the callback's own objects are gone.
    template <class F>
    bool Guard(F&& f) noexcept
    {
        try {
            f();
            return true;
        } catch (const std::exception& e) {
            std::snprintf(error_, sizeof error_, "%s", e.what());
        } catch (...) {
            std::snprintf(error_, sizeof error_, "drawing failed");
        }
        return false;
    }
    const char* Error() const { return error_; }

    void BeginPage() { calls_ = 0; }

    void FillPath(const fz_path* path, int evenOdd, fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha,
                  fz_color_params params)
    {
        if (Hidden() || alpha <= 0) return;
        Flush();
        pending_.path = MakeDevicePath(path, ctm);
        pending_.brush = SolidBrush(Rgb(ctx_, cs, color, params));
        pending_.source = fz_keep_path(ctx_, path);
        pending_.ctm = ctm;
        pending_.options = evenOdd ? FP_ALTERNATEMODE : FP_WINDINGMODE;
    }

    void StrokePath(const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm, fz_colorspace* cs,
                    const float* color, float alpha, fz_color_params params)
    {
        if (Hidden() || alpha <= 0) return;
        auto brush = SolidBrush(Rgb(ctx_, cs, color, params));
        LineState line(stroke, ctm);
        if (pending_.source == path && std::memcmp(&pending_.ctm, &ctm, sizeof ctm) == 0) {
            // The same path filled and stroked: one DrvStrokeAndFillPath, as GDI's StrokeAndFillPath gives.
            Pending p = std::move(pending_);
            pending_ = Pending{};
            Count();
            POINTL org{0, 0};
            BOOL ok;
            if (auto fn = Hook<PFN_SAF>(INDEX_DrvStrokeAndFillPath))
                ok = fn(device_.Surface(), p.path.get(), Clip(), line.xform.get(), brush.get(), &line.attrs,
                        p.brush.get(), &org, kCopyPen, p.options);
            else
                ok = EngStrokeAndFillPath(Bitmap(), p.path.get(), Clip(), line.xform.get(), brush.get(), &line.attrs,
                                          p.brush.get(), &org, kCopyPen, p.options);
            fz_drop_path(ctx_, p.source);
            Check(ok, "DrvStrokeAndFillPath");
            return;
        }
        Flush();
        auto ppo = MakeDevicePath(path, ctm);
        Count();
        POINTL org{0, 0};
        BOOL ok;
        if (auto fn = Hook<PFN_Stroke>(INDEX_DrvStrokePath))
            ok = fn(device_.Surface(), ppo.get(), Clip(), line.xform.get(), brush.get(), &org, &line.attrs, kCopyPen);
        else
            ok = EngStrokePath(Bitmap(), ppo.get(), Clip(), line.xform.get(), brush.get(), &org, &line.attrs,
                               kCopyPen);
        Check(ok, "DrvStrokePath");
    }

    void ClipPath(const fz_path* path, int evenOdd, fz_matrix ctm, fz_rect scissor)
    {
        Flush();
        Count();  // a clip costs work of its own, drawn under or not
        // A path that misses what the current clip lets through lets nothing through: no path is made and
        // nothing is scanned. Its bounds are grown by a pixel for the rasteriser's rounding.
        fz_rect bounds{};
        Fz(ctx_, "a path of the page cannot be read", [&] { bounds = fz_bound_path(ctx_, path, nullptr, ctm); });
        if (Misses(DeviceRect(fz_expand_rect(bounds, 1)))) return PushNothing();
        auto ppo = MakeDevicePath(path, ctm);
        auto clip = gdi::MakePathClip(ppo.get(), evenOdd ? FP_ALTERNATEMODE : FP_WINDINGMODE, pageRect_);
        if (!clip)
            throw PdfError("a clip path of the page is too complex for the engine (its edges cross the page's rows "
                           "more than 16,777,216 times)");
        PushClip(std::move(clip), scissor);
    }

    // Clips whose region is not a filled path (stroked outlines, text, image masks) are taken as the rectangle
    // MuPDF bounds them by: drawing inside them is kept whole.
    void ClipRect(fz_rect scissor, fz_rect bounds)
    {
        Flush();
        Count();
        fz_rect r = fz_intersect_rect(scissor, bounds);
        RECTL rect = DeviceRect(r);
        if (Misses(rect)) return PushNothing();
        auto clip = gdi::MakeRectClip(std::span<const RECTL>(&rect, 1));
        PushClip(clip ? std::move(clip) : EmptyClip(), scissor);
    }

    // An image mask as a clip: MuPDF draws an image with a soft mask or a stencil mask inside one. Paths and
    // text in it are kept to the mask's rectangle; images drawn in it keep the mask's coverage (FillImage).
    void ClipImageMask(fz_image* image, fz_matrix ctm, fz_rect scissor)
    {
        const size_t depth = clips_.size();
        ClipRect(scissor, fz_transform_rect(fz_unit_rect, ctm));
        if (clips_.size() == depth || !clips_.back().clip) return;  // nothing of it on the page
        ClipState& top = clips_.back();
        top.mask = std::shared_ptr<fz_image>(fz_keep_image(ctx_, image),
                                             [ctx = ctx_](fz_image* i) { fz_drop_image(ctx, i); });
        top.maskCtm = ctm;
    }

    void PopClip()
    {
        Flush();
        if (!clips_.empty()) clips_.pop_back();  // MuPDF pops only what it pushed; an extra pop changes nothing
    }

    // Soft masks: what draws the mask is not printed; the masked drawing after it is printed unmasked.
    void BeginMask()
    {
        Flush();
        ++hidden_;
    }
    void EndMask()
    {
        Flush();
        Count();
        if (hidden_ > 0) --hidden_;
        Push(ClipState{});
    }

    void FillText(const fz_text* text, fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha,
                  fz_color_params params)
    {
        if (Hidden() || alpha <= 0) return;
        Flush();
        auto fore = SolidBrush(Rgb(ctx_, cs, color, params));
        for (const fz_text_span* span = text->head; span; span = span->next) Span(span, ctm, fore.get());
    }

    void FillImage(fz_image* image, fz_matrix ctm, float alpha, fz_colorspace* maskCs, const float* maskColor,
                   fz_color_params params, bool mask)
    {
        if (Hidden() || alpha <= 0) return;
        Flush();
        fz_rect area = fz_transform_rect(fz_unit_rect, ctm);
        RECTL dst = DeviceRect(area);
        if (dst.right <= dst.left || dst.bottom <= dst.top) return;
        if (int64_t(dst.right - dst.left) * (dst.bottom - dst.top) > kMaxImagePixels)
            throw PdfError("an image of the page is too large to print");

        // The image's pixels as MuPDF decodes them (a plain JPEG straight into its pixmap: PlainJpeg.h), turned
        // to RGB; pixels that are RGB already, without alpha, are taken as they are (the conversion would only
        // copy them). A plain JPEG of the device's RGB comes blue first, the order of the bitmap handed on.
        fz_pixmap* pix = nullptr;
        fz_pixmap* converted = nullptr;
        struct Drop {
            fz_context* ctx;
            fz_pixmap** p;
            ~Drop() { fz_drop_pixmap(ctx, *p); }
        } dropPix{ctx_, &pix}, dropConverted{ctx_, &converted};
        if (!mask) pix = DecodedJpeg(image, ctm);
        const bool blueFirst = pix && BlueFirst(ctx_, image);
        int w = 0, h = 0;
        fz_matrix m = ctm;
        Fz(ctx_, "an image of the page cannot be decoded", [&] {
            if (!pix) pix = fz_get_pixmap_from_image(ctx_, image, nullptr, &m, &w, &h);
            const bool plainRgb = fz_pixmap_colorspace(ctx_, pix) == fz_device_rgb(ctx_) &&
                                  !fz_pixmap_alpha(ctx_, pix) && fz_pixmap_components(ctx_, pix) == 3;
            if (!mask && !plainRgb)
                converted = fz_convert_pixmap(ctx_, pix, fz_device_rgb(ctx_), nullptr, nullptr, params, 1);
        });
        fz_pixmap* rgb = converted ? converted : pix;
        int pw = fz_pixmap_width(ctx_, pix), ph = fz_pixmap_height(ctx_, pix);
        if (pw <= 0 || ph <= 0) return;
        if (int64_t(pw) * ph > kMaxImagePixels) throw PdfError("an image of the page is too large to print");

        // A quarter turn (the image's rows run across the page's columns): its pixels are turned over their
        // diagonal, which leaves a transform that scales and perhaps mirrors.
        if (ctm.b != 0 && ctm.c != 0 && std::fabs(ctm.a) <= 1e-3f * std::fabs(ctm.c) &&
            std::fabs(ctm.d) <= 1e-3f * std::fabs(ctm.b)) {
            fz_pixmap* turned = Transposed(pix);
            fz_drop_pixmap(ctx_, pix);
            pix = turned;
            if (converted) {
                turned = Transposed(converted);
                fz_drop_pixmap(ctx_, converted);
                converted = turned;
            }
            rgb = converted ? converted : pix;
            ctm = fz_make_matrix(ctm.c, ctm.d, ctm.a, ctm.b, ctm.e, ctm.f);
            std::swap(pw, ph);
        }

        // MuPDF's unit square maps the image's top row to (0, 0) before the transform; a transform that flips
        // the image draws it mirrored.
        bool flipX = ctm.a < 0, flipY = ctm.d < 0;
        if (std::fabs(ctm.b) > 1e-3f * std::fabs(ctm.a) || std::fabs(ctm.c) > 1e-3f * std::fabs(ctm.d)) {
            flipX = flipY = false;  // rotated or skewed: drawn into its bounding box
        }
        if (mask) {
            DrawMask(pix, pw, ph, dst, Rgb(ctx_, maskCs, maskColor, params), flipX, flipY);
            return;
        }
        std::vector<uint8_t> coverage = Coverage(rgb, pw, ph, ctm);
        if (coverage.empty()) DrawRgb(rgb, pw, ph, dst, flipX, flipY, blueFirst);
        else DrawTransparent(rgb, coverage, pw, ph, dst, flipX, flipY, blueFirst);
    }

    // A new pixmap of `pix` turned over its diagonal: its pixel (x, y) is pix's (y, x).
    fz_pixmap* Transposed(fz_pixmap* pix)
    {
        const int w = fz_pixmap_width(ctx_, pix), h = fz_pixmap_height(ctx_, pix);
        const int n = fz_pixmap_components(ctx_, pix);
        fz_pixmap* out = nullptr;
        Fz(ctx_, "an image of the page cannot be turned", [&] {
            out = fz_new_pixmap(ctx_, fz_pixmap_colorspace(ctx_, pix), h, w, nullptr, fz_pixmap_alpha(ctx_, pix));
        });
        if (fz_pixmap_components(ctx_, out) != n) {
            fz_drop_pixmap(ctx_, out);
            throw PdfError("an image of the page cannot be turned");
        }
        const unsigned char* in = fz_pixmap_samples(ctx_, pix);
        unsigned char* to = fz_pixmap_samples(ctx_, out);
        const ptrdiff_t inStride = fz_pixmap_stride(ctx_, pix), outStride = fz_pixmap_stride(ctx_, out);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                std::memcpy(to + x * outStride + ptrdiff_t(y) * n, in + y * inStride + ptrdiff_t(x) * n, size_t(n));
        return out;
    }

    void Flush()
    {
        if (!pending_.source) return;
        Pending p = std::move(pending_);
        pending_ = Pending{};
        Count();
        POINTL org{0, 0};
        BOOL ok;
        if (auto fn = Hook<PFN_Fill>(INDEX_DrvFillPath))
            ok = fn(device_.Surface(), p.path.get(), Clip(), p.brush.get(), &org, kCopyPen, p.options);
        else ok = EngFillPath(Bitmap(), p.path.get(), Clip(), p.brush.get(), &org, kCopyPen, p.options);
        fz_drop_path(ctx_, p.source);
        Check(ok, "DrvFillPath");
    }

    void EndPage()
    {
        Flush();
        clips_.clear();
        hidden_ = 0;
    }

    ~Walker()
    {
        if (pending_.source) fz_drop_path(ctx_, pending_.source);
        while (!keptImages_.empty()) DropKept(keptImages_.size() - 1);
    }

private:
    using PFN_Fill = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG);
    using PFN_Stroke = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX);
    using PFN_SAF = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*, POINTL*, MIX,
                             FLONG);
    using PFN_Text = BOOL (*)(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*,
                              MIX);
    using PFN_BitBlt = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*,
                                BRUSHOBJ*, POINTL*, ROP4);
    using PFN_StretchBlt = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                                    RECTL*, RECTL*, POINTL*, ULONG);
    using PFN_AlphaBlend = BOOL (*)(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, BLENDOBJ*);

    struct Pending {
        gdi::PathPtr path;
        gdi::BrushPtr brush;
        const fz_path* source = nullptr;  // kept (fz_keep_path) while pending
        fz_matrix ctm{};
        FLONG options = FP_WINDINGMODE;
    };
    // A plain JPEG image the walker follows, kept (fz_keep_image) so that its address names no other image
    // while it is here: its full-size pixels if the walker decoded them (kept), and the reduced decodings MuPDF
    // made of it and keeps in its store.
    struct KeptImage {
        fz_image* image;
        fz_pixmap* pix;
        size_t bytes;         // of pix
        unsigned reductions;  // bit l: MuPDF decoded the image reduced by 2^l
        bool refused;         // the walker's decoding failed: the image is MuPDF's
    };
    struct ClipState {
        gdi::ClipPtr clip;               // null: the clip of the entry below (what a soft mask's group pops)
        CLIPOBJ* shared = nullptr;       // or a clip the walker keeps (the empty one), when clip is null
        std::shared_ptr<fz_image> mask;  // an image mask's coverage, for the images drawn inside it
        fz_matrix maskCtm{};
    };
    // A stroke's LINEATTRS: geometric, its width in the units of the transform that takes them to the device.
    struct LineState {
        LINEATTRS attrs{};
        std::vector<FLOAT_LONG> dashes;
        gdi::XformPtr xform;
        LineState(const fz_stroke_state* s, fz_matrix ctm)
        {
            attrs.fl = LA_GEOMETRIC;
            static constexpr ULONG kJoins[] = {JOIN_MITER, JOIN_ROUND, JOIN_BEVEL, JOIN_MITER};
            static constexpr ULONG kCaps[] = {ENDCAP_BUTT, ENDCAP_ROUND, ENDCAP_SQUARE, ENDCAP_SQUARE};
            attrs.iJoin = kJoins[std::clamp<int>(s->linejoin, 0, 3)];
            attrs.iEndCap = kCaps[std::clamp<int>(s->start_cap, 0, 3)];
            attrs.elWidth.e = s->linewidth;
            attrs.eMiterLimit = s->miterlimit;
            for (int i = 0; i < std::min(s->dash_len, 32); ++i) {
                FLOAT_LONG d;
                d.e = s->dash_list[i];
                dashes.push_back(d);
            }
            if (!dashes.empty()) {
                attrs.fl |= LA_STYLED;
                attrs.cstyle = static_cast<ULONG>(dashes.size());
                attrs.pstyle = dashes.data();
                attrs.elStyleState.e = s->dash_phase;
            }
            XFORML x{ctm.a, ctm.b, ctm.c, ctm.d, 0, 0};
            xform = gdi::MakeXform(x);
            if (!xform) throw PdfError("a stroke's transform cannot be used");
        }
    };

    // A plain JPEG image's full-size pixels decoded straight into a pixmap (PlainJpeg.h), or null for MuPDF's
    // path. MuPDF's store keeps the images it decodes and hands a drawing the kept decoding closest to the size
    // it asks, down to full size; the walker keeps the full-size ones it decodes itself and answers as the
    // store would have: an image drawn again, on this page, a later one or another copy, is not decoded again,
    // and a reduced drawing gets the full-size pixels unless MuPDF keeps a reduced decoding of its own that
    // comes first. At most kKeptImages images and kKeptImageBytes bytes of pixels stay, the least recently
    // drawn going first. Pixels decoded ahead (Prefetch) stand for the walker's own decoding. Returns a kept
    // pixmap, blue first when BlueFirst(image).
    fz_pixmap* DecodedJpeg(fz_image* image, fz_matrix ctm)
    {
        if (int64_t(image->w) * image->h > kMaxImagePixels) return nullptr;
        const int reduction = ReductionOf(image, ctm);
        KeptImage* kept = FindKept(image);
        if (reduction > 0) {
            const unsigned closer = (2u << reduction) - 2;  // reductions 1 to the one asked
            if (kept && kept->pix && !(kept->reductions & closer)) return fz_keep_pixmap(ctx_, kept->pix);
            // MuPDF's path: it takes its closest reduced decoding, or makes and keeps one of the size asked.
            if (!kept && IsPlainJpegImage(ctx_, image)) kept = AddKept(image);
            if (kept && !(kept->reductions & closer)) kept->reductions |= 1u << reduction;
            return nullptr;
        }
        if (kept && kept->pix) return fz_keep_pixmap(ctx_, kept->pix);
        if (kept && kept->refused) return nullptr;
        const bool blueFirst = BlueFirst(ctx_, image);
        fz_pixmap* pix = nullptr;
        if (!prefetch_ || !prefetch_->Take(image, blueFirst, &pix)) pix = DecodePlainJpeg(ctx_, image, blueFirst);
        if (!pix) {
            // Data libjpeg finds damaged is not tried again: MuPDF's store keeps what MuPDF makes of it.
            if (!kept) kept = AddKept(image);
            kept->refused = true;
            return nullptr;
        }
        const size_t bytes = size_t(pix->stride) * size_t(pix->h);
        if (bytes > kKeptImageBytes) return pix;
        if (!kept) kept = AddKept(image);
        for (size_t i = 0; keptBytes_ + bytes > kKeptImageBytes && i < keptImages_.size();) {
            if (keptImages_[i].pix && &keptImages_[i] != kept) {
                if (&keptImages_[i] < kept) --kept;
                DropKept(i);
            } else {
                ++i;
            }
        }
        kept->pix = fz_keep_pixmap(ctx_, pix);
        kept->bytes = bytes;
        keptBytes_ += bytes;
        return pix;
    }
    // The image's entry, made the most recently drawn; null if it has none.
    KeptImage* FindKept(fz_image* image)
    {
        for (auto it = keptImages_.begin(); it != keptImages_.end(); ++it) {
            if (it->image != image) continue;
            std::rotate(it, it + 1, keptImages_.end());
            return &keptImages_.back();
        }
        return nullptr;
    }
    // A new entry for the image, the least recently drawn one going if all are taken.
    KeptImage* AddKept(fz_image* image)
    {
        if (keptImages_.size() >= kKeptImages) DropKept(0);
        // Reserved in full by the constructor: adding never allocates.
        keptImages_.push_back({fz_keep_image(ctx_, image), nullptr, 0, 0, false});
        return &keptImages_.back();
    }
    void DropKept(size_t i)
    {
        fz_drop_pixmap(ctx_, keptImages_[i].pix);
        fz_drop_image(ctx_, keptImages_[i].image);
        keptBytes_ -= keptImages_[i].bytes;
        keptImages_.erase(keptImages_.begin() + ptrdiff_t(i));
    }

    bool Hidden() const { return hidden_ > 0; }
    void Count()
    {
        if (++calls_ > kMaxCallsPerPage) throw PdfError("the page makes more than a million drawing calls");
    }
    void Check(BOOL ok, const char* call)
    {
        if (!ok) throw PdfError(std::string(call) + " failed (error " + std::to_string(GetLastError()) + ")");
    }
    template <class Fn>
    Fn Hook(ULONG index)
    {
        return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(device_.Hook(index)));
    }
    SURFOBJ* Bitmap()
    {
        SURFOBJ* pso = device_.PageBitmap();
        if (!pso) throw PdfError("the page bitmap for the engine's drawing cannot be made");
        return pso;
    }
    CLIPOBJ* Clip()
    {
        for (auto it = clips_.rbegin(); it != clips_.rend(); ++it) {
            if (it->clip) return it->clip.get();
            if (it->shared) return it->shared;
        }
        return pageClip_.get();
    }
    // Whether nothing of a device rectangle lies within the current clip's extents.
    bool Misses(const RECTL& r)
    {
        const RECTL& e = Clip()->rclBounds;
        return std::max(r.left, e.left) >= std::min(r.right, e.right) ||
               std::max(r.top, e.top) >= std::min(r.bottom, e.bottom);
    }
    // A clip that lets nothing through, one empty clip for all of them.
    void PushNothing()
    {
        if (!emptyClip_) emptyClip_ = EmptyClip();
        if (!emptyClip_) throw PdfError("the engine cannot make a clip of the page");
        ClipState nothing;
        nothing.shared = emptyClip_.get();
        Push(std::move(nothing));
    }
    void Push(ClipState state)
    {
        clips_.push_back(std::move(state));
        if (clips_.size() > kMaxClipDepth)
            throw PdfError("the page nests clips more than " + std::to_string(kMaxClipDepth) + " deep");
    }
    gdi::ClipPtr EmptyClip()
    {
        RECTL none{0, 0, 0, 0};
        return gdi::MakeRectClip(std::span<const RECTL>(&none, 1));
    }
    void PushClip(gdi::ClipPtr clip, fz_rect)
    {
        if (!clip) throw PdfError("the engine cannot make a clip of the page");
        auto joined = gdi::IntersectClips(Clip(), clip.get());
        if (!joined) throw PdfError("the engine cannot make a clip of the page");
        ClipState state;
        state.clip = std::move(joined);
        Push(std::move(state));
    }
    RECTL DeviceRect(fz_rect r) const
    {
        // A coordinate that overflowed to NaN under a document's transforms counts as 0.
        auto c = [](float v) {
            return std::isnan(v) ? 0 : static_cast<LONG>(std::clamp(v, -kMaxCoordinate, kMaxCoordinate));
        };
        RECTL out{c(std::floor(r.x0)), c(std::floor(r.y0)), c(std::ceil(r.x1)), c(std::ceil(r.y1))};
        out.left = std::max(out.left, pageRect_.left);
        out.top = std::max(out.top, pageRect_.top);
        out.right = std::min(out.right, pageRect_.right);
        out.bottom = std::min(out.bottom, pageRect_.bottom);
        return out;
    }

    gdi::PathPtr MakeDevicePath(const fz_path* path, fz_matrix ctm)
    {
        gdi::PathPtr ppo = gdi::MakePath();
        if (!ppo) throw PdfError("the engine cannot make a path");
        PathBuild build{ctm, ppo.get()};
        Fz(ctx_, "a path of the page cannot be read", [&] { fz_walk_path(ctx_, path, &kPathWalker, &build); });
        if (build.failed) throw PdfError("a path of the page has more than a million points");
        return ppo;
    }

    // One span of text: the glyphs of one font under one matrix, as DrvTextOut calls of at most 65536 glyphs.
    void Span(const fz_text_span* span, fz_matrix ctm, BRUSHOBJ* fore)
    {
        if (span->len <= 0 || !span->font) return;
        fz_matrix trm = fz_concat(span->trm, ctm);
        // Font units (1/1000 em, y up) to device pixels, without the glyph's position.
        XFORML toDevice{trm.a / 1000.0f, trm.b / 1000.0f, trm.c / 1000.0f, trm.d / 1000.0f, 0, 0};
        FONTOBJ* pfo = Font(span->font, toDevice);
        if (!pfo) return;  // a size the engine cannot draw (singular or beyond 16384 pixels an em)
        std::vector<HGLYPH> glyphs;
        std::vector<POINTFIX> positions;
        std::u16string text;
        auto send = [&] {
            if (glyphs.empty()) return;
            auto str = gdi::MakePlacedString(pfo, glyphs, positions, text);
            if (!str) throw PdfError("the engine cannot make a string of the page");
            Count();
            POINTL org{0, 0};
            BOOL ok;
            if (auto fn = Hook<PFN_Text>(INDEX_DrvTextOut))
                ok = fn(device_.Surface(), str.get(), pfo, Clip(), nullptr, nullptr, fore, nullptr, &org, kCopyPen);
            else ok = EngTextOut(Bitmap(), str.get(), pfo, Clip(), nullptr, nullptr, fore, nullptr, &org, kCopyPen);
            Check(ok, "DrvTextOut");
            glyphs.clear();
            positions.clear();
            text.clear();
        };
        for (int i = 0; i < span->len; ++i) {
            const fz_text_item& item = span->items[i];
            if (item.ucs >= 0 && item.ucs <= 0x10FFFF) {
                if (item.ucs >= 0x10000) {
                    text += static_cast<char16_t>(0xD800 + ((item.ucs - 0x10000) >> 10));
                    text += static_cast<char16_t>(0xDC00 + ((item.ucs - 0x10000) & 0x3FF));
                } else {
                    text += static_cast<char16_t>(item.ucs);
                }
            }
            if (item.gid < 0) continue;  // a further character of the glyph before
            fz_point p = fz_transform_point(fz_make_point(item.x, item.y), ctm);
            glyphs.push_back(static_cast<HGLYPH>(item.gid));
            positions.push_back({ToFix(p.x), ToFix(p.y)});
            if (glyphs.size() == 65536) send();
        }
        send();
    }

    // One FONTOBJ per font and size for the document, as GDI realises a font once per size; iUniq tells them
    // apart in the driver's caches.
    FONTOBJ* Font(fz_font* font, const XFORML& toDevice)
    {
        auto key = std::make_tuple(static_cast<const void*>(font), toDevice.eM11, toDevice.eM12, toDevice.eM21,
                                   toDevice.eM22);
        if (auto it = fonts_.find(key); it != fonts_.end()) return it->second.get();
        if (fonts_.size() > 4096) fonts_.clear();  // a document of endless sizes: start over
        auto source = sources_.find(font);
        if (source == sources_.end())
            source = sources_.emplace(font, std::make_shared<MuPdfGlyphs>(ctx_, font)).first;
        gdi::FontPtr pfo = gdi::MakeFont(source->second, toDevice, 0, ++fontUniq_, device_.Resolution());
        FONTOBJ* raw = pfo.get();
        fonts_.emplace(key, std::move(pfo));
        return raw;
    }

    // One row of samples of n bytes a pixel (red, green, blue first; N, when not 0, is n known in advance) in DIB
    // order: blue, green, red.
    template <int N>
    static void RowToBgr(const unsigned char* __restrict in, BYTE* __restrict row, int w, int n = N)
    {
        if constexpr (N != 0) n = N;
        for (int x = 0; x < w; ++x) {
            row[3 * x + 0] = in[n * x + 2];
            row[3 * x + 1] = in[n * x + 1];
            row[3 * x + 2] = in[n * x + 0];
        }
    }

    // An RGB pixmap into the destination rectangle: DrvBitBlt when it lands pixel for pixel, DrvStretchBlt
    // otherwise, from a 24-bit bitmap. Packed red, green, blue samples are that bitmap themselves, handed over with
    // the translation from their order to the device's (none when they are blue first already); other samples are
    // copied into a bitmap in DIB order (blue, green, red).
    void DrawRgb(fz_pixmap* rgb, int w, int h, RECTL dst, bool flipX, bool flipY, bool blueFirst)
    {
        unsigned char* samples = fz_pixmap_samples(ctx_, rgb);
        const int n = fz_pixmap_components(ctx_, rgb);
        const ptrdiff_t stride = fz_pixmap_stride(ctx_, rgb);
        const bool packed = n == 3 && stride == ptrdiff_t(w) * 3 && stride <= LONG_MAX;
        gdi::ScopedSurface bitmap(gdi::SurfaceOf(EngCreateBitmap(SIZEL{w, h}, packed ? LONG(stride) : 0, BMF_24BPP,
                                                                 BMF_TOPDOWN, packed ? samples : nullptr)));
        if (!bitmap) throw PdfError("the engine cannot make an image's bitmap");
        gdi::XlatePtr order;
        if (packed && !blueFirst) {
            HPALETTE rgbOrder = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
            order = gdi::MakeXlate(rgbOrder, nullptr);
            EngDeletePalette(rgbOrder);
            if (!order) throw PdfError("the engine cannot make an image's colour translation");
        }
        SURFOBJ* src = EngLockSurface(bitmap.get());
        if (!src) throw PdfError("the engine cannot make an image's bitmap");
        for (int y = 0; y < h && !packed; ++y) {
            BYTE* row = static_cast<BYTE*>(src->pvScan0) + ptrdiff_t(y) * src->lDelta;
            const unsigned char* in = samples + y * stride;
            for (int x = 0; x < w; ++x) {  // DIB order: blue, green, red
                row[3 * x + 0] = in[n * x + (blueFirst ? 0 : 2)];
                row[3 * x + 1] = in[n * x + 1];
                row[3 * x + 2] = in[n * x + (blueFirst ? 2 : 0)];
            }
        }
        // The source rectangle of DrvStretchBlt is always well ordered; a mirrored image is a destination whose
        // left lies right of its right edge, or its top below its bottom.
        RECTL srcRect{0, 0, w, h};
        RECTL to = dst;
        if (flipX) std::swap(to.left, to.right);
        if (flipY) std::swap(to.top, to.bottom);
        Count();
        BOOL ok;
        if (dst.right - dst.left == w && dst.bottom - dst.top == h && !flipX && !flipY) {
            POINTL at{0, 0};
            if (auto fn = Hook<PFN_BitBlt>(INDEX_DrvBitBlt))
                ok = fn(device_.Surface(), src, nullptr, Clip(), order.get(), &dst, &at, nullptr, nullptr, nullptr,
                        kSrcCopy);
            else
                ok = EngBitBlt(Bitmap(), src, nullptr, Clip(), order.get(), &dst, &at, nullptr, nullptr, nullptr,
                               kSrcCopy);
            EngUnlockSurface(src);
            Check(ok, "DrvBitBlt");
            return;
        }
        POINTL ht{0, 0};
        if (auto fn = Hook<PFN_StretchBlt>(INDEX_DrvStretchBlt))
            ok = fn(device_.Surface(), src, nullptr, Clip(), order.get(), nullptr, &ht, &to, &srcRect, nullptr,
                    COLORONCOLOR);
        else
            ok = EngStretchBlt(Bitmap(), src, nullptr, Clip(), order.get(), nullptr, &ht, &to, &srcRect, nullptr,
                               COLORONCOLOR);
        EngUnlockSurface(src);
        Check(ok, "DrvStretchBlt");
    }

    // How much of each pixel of an image (w x h, drawn by ctm) covers the page, 0 to 255: its own alpha times
    // the coverage of every image mask it is drawn inside. Empty when the whole image covers the page.
    std::vector<uint8_t> Coverage(fz_pixmap* rgb, int w, int h, fz_matrix ctm)
    {
        const bool alpha = fz_pixmap_alpha(ctx_, rgb);
        if (!alpha &&
            std::none_of(clips_.begin(), clips_.end(), [](const ClipState& state) { return bool(state.mask); }))
            return {};
        const size_t count = size_t(w) * size_t(h);
        std::vector<uint8_t> cover(count, 255);
        bool partial = false;
        if (alpha) {
            const unsigned char* samples = fz_pixmap_samples(ctx_, rgb);
            const int n = fz_pixmap_components(ctx_, rgb);
            const ptrdiff_t stride = fz_pixmap_stride(ctx_, rgb);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    cover[size_t(y) * w + x] = samples[y * stride + x * n + (n - 1)];
                    partial = partial || cover[size_t(y) * w + x] != 255;
                }
        }
        for (const ClipState& state : clips_) {
            if (!state.mask) continue;
            ApplyMask(state, w, h, ctm, cover);
            partial = true;
        }
        if (!partial || std::all_of(cover.begin(), cover.end(), [](uint8_t c) { return c == 255; })) cover.clear();
        return cover;
    }

    // Multiplies the coverage of an image's pixels by an image mask's: each pixel's centre is taken through the
    // image's transform to the page and from there into the mask, whose pixel there (sampled, none outside the
    // mask) says how much is kept.
    void ApplyMask(const ClipState& state, int w, int h, fz_matrix ctm, std::vector<uint8_t>& cover)
    {
        fz_pixmap* pix = nullptr;
        int mw = 0, mh = 0;
        fz_matrix m = state.maskCtm;
        Fz(ctx_, "an image mask of the page cannot be decoded",
           [&] { pix = fz_get_pixmap_from_image(ctx_, state.mask.get(), nullptr, &m, &mw, &mh); });
        struct Drop {
            fz_context* ctx;
            fz_pixmap* p;
            ~Drop() { fz_drop_pixmap(ctx, p); }
        } drop{ctx_, pix};
        mw = fz_pixmap_width(ctx_, pix);
        mh = fz_pixmap_height(ctx_, pix);
        const fz_matrix& k = state.maskCtm;
        const double det = double(k.a) * k.d - double(k.b) * k.c;
        if (mw <= 0 || mh <= 0 || !std::isfinite(det) || std::fabs(det) < 1e-12) {
            std::fill(cover.begin(), cover.end(), uint8_t{0});  // a mask of no area keeps nothing
            return;
        }
        if (int64_t(mw) * mh > kMaxImagePixels) throw PdfError("an image mask of the page is too large to print");
        // The page to the mask's unit square: the inverse of its transform.
        const double ia = k.d / det, ib = -k.b / det, ic = -k.c / det, id = k.a / det;
        const double ie = -(k.e * ia + k.f * ic), iff = -(k.e * ib + k.f * id);
        const unsigned char* samples = fz_pixmap_samples(ctx_, pix);
        const int n = fz_pixmap_components(ctx_, pix);
        const int channel = fz_pixmap_alpha(ctx_, pix) ? n - 1 : 0;  // a mask's alpha, or a gray mask's value
        const ptrdiff_t stride = fz_pixmap_stride(ctx_, pix);
        for (int y = 0; y < h; ++y) {
            const double v = (y + 0.5) / h;
            for (int x = 0; x < w; ++x) {
                uint8_t& c = cover[size_t(y) * w + x];
                if (c == 0) continue;
                const double u = (x + 0.5) / w;
                const double px = u * ctm.a + v * ctm.c + ctm.e, py = u * ctm.b + v * ctm.d + ctm.f;
                const double mu = px * ia + py * ic + ie, mv = px * ib + py * id + iff;
                const double mx = std::floor(mu * mw), my = std::floor(mv * mh);
                if (!(mx >= 0 && mx < mw && my >= 0 && my < mh)) {
                    c = 0;
                    continue;
                }
                const unsigned keep = samples[ptrdiff_t(my) * stride + ptrdiff_t(mx) * n + channel];
                c = static_cast<uint8_t>((c * keep + 127) / 255);
            }
        }
    }

    // An image that covers the page only in part. A plug-in that hooks alpha blending gets it as DrvAlphaBlend
    // of a 32-bit bitmap with premultiplied alpha (AC_SRC_ALPHA), as GDI hands it on; otherwise the engine's way
    // is taken: DrvBitBlt of the image scaled to the destination with a 1-bit mask of the pixels that are at
    // least half covered, the source where the mask is set and the page kept elsewhere (ROP4 0xAACC).
    void DrawTransparent(fz_pixmap* rgb, const std::vector<uint8_t>& cover, int w, int h, RECTL dst, bool flipX,
                         bool flipY, bool blueFirst)
    {
        const unsigned char* samples = fz_pixmap_samples(ctx_, rgb);
        const int n = fz_pixmap_components(ctx_, rgb);
        const ptrdiff_t stride = fz_pixmap_stride(ctx_, rgb);
        const bool premultiplied = fz_pixmap_alpha(ctx_, rgb) != 0;
        // The colour of a pixel without its own alpha, blue, green, red.
        auto colour = [&](int x, int y, BYTE* out) {
            const unsigned char* in = samples + y * stride + x * n;
            const unsigned a = premultiplied ? in[n - 1] : 255;
            for (int i = 0; i < 3; ++i) {
                const unsigned c = in[blueFirst ? i : 2 - i];
                out[i] = static_cast<BYTE>(a == 255 ? c : a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a));
            }
        };
        if (auto fn = Hook<PFN_AlphaBlend>(INDEX_DrvAlphaBlend)) {
            gdi::ScopedSurface bitmap(
                gdi::SurfaceOf(EngCreateBitmap(SIZEL{w, h}, 0, BMF_32BPP, BMF_TOPDOWN, nullptr)));
            if (!bitmap) throw PdfError("the engine cannot make an image's bitmap");
            SURFOBJ* src = EngLockSurface(bitmap.get());
            if (!src) throw PdfError("the engine cannot make an image's bitmap");
            for (int y = 0; y < h; ++y) {
                const int sy = flipY ? h - 1 - y : y;
                BYTE* row = static_cast<BYTE*>(src->pvScan0) + ptrdiff_t(y) * src->lDelta;
                for (int x = 0; x < w; ++x) {
                    const int sx = flipX ? w - 1 - x : x;
                    const unsigned a = cover[size_t(sy) * w + sx];
                    BYTE bgr[3];
                    colour(sx, sy, bgr);
                    for (int i = 0; i < 3; ++i) row[4 * x + i] = static_cast<BYTE>((bgr[i] * a + 127) / 255);
                    row[4 * x + 3] = static_cast<BYTE>(a);
                }
            }
            gdi::XlatePtr xlate = gdi::MakeXlate(nullptr, nullptr);
            if (!xlate) {
                EngUnlockSurface(src);
                throw PdfError("the engine cannot make an image's colour translation");
            }
            RECTL srcRect{0, 0, w, h};
            BLENDOBJ blend{{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}};
            Count();
            const BOOL ok = fn(device_.Surface(), src, Clip(), xlate.get(), &dst, &srcRect, &blend);
            EngUnlockSurface(src);
            Check(ok, "DrvAlphaBlend");
            return;
        }
        const LONG dw = dst.right - dst.left, dh = dst.bottom - dst.top;
        gdi::ScopedSurface bitmap(gdi::SurfaceOf(EngCreateBitmap(SIZEL{dw, dh}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr)));
        gdi::ScopedSurface maskBitmap(
            gdi::SurfaceOf(EngCreateBitmap(SIZEL{dw, dh}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr)));
        if (!bitmap || !maskBitmap) throw PdfError("the engine cannot make an image's bitmap");
        SURFOBJ* src = EngLockSurface(bitmap.get());
        SURFOBJ* mask = EngLockSurface(maskBitmap.get());
        if (!src || !mask) {
            if (src) EngUnlockSurface(src);
            if (mask) EngUnlockSurface(mask);
            throw PdfError("the engine cannot make an image's bitmap");
        }
        for (LONG y = 0; y < dh; ++y) {
            int sy = static_cast<int>(int64_t(y) * h / dh);
            if (flipY) sy = h - 1 - sy;
            BYTE* row = static_cast<BYTE*>(src->pvScan0) + ptrdiff_t(y) * src->lDelta;
            BYTE* bits = static_cast<BYTE*>(mask->pvScan0) + ptrdiff_t(y) * mask->lDelta;
            std::memset(bits, 0, static_cast<size_t>((dw + 7) / 8));
            for (LONG x = 0; x < dw; ++x) {
                int sx = static_cast<int>(int64_t(x) * w / dw);
                if (flipX) sx = w - 1 - sx;
                colour(sx, sy, row + 3 * x);
                if (cover[size_t(sy) * w + sx] >= 128) bits[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
            }
        }
        POINTL at{0, 0}, maskAt{0, 0};
        Count();
        BOOL ok;
        if (auto fn = Hook<PFN_BitBlt>(INDEX_DrvBitBlt))
            ok = fn(device_.Surface(), src, mask, Clip(), nullptr, &dst, &at, &maskAt, nullptr, nullptr, 0xAACC);
        else ok = EngBitBlt(Bitmap(), src, mask, Clip(), nullptr, &dst, &at, &maskAt, nullptr, nullptr, 0xAACC);
        EngUnlockSurface(mask);
        EngUnlockSurface(src);
        Check(ok, "DrvBitBlt");
    }

    // A stencil mask painted in one colour: DrvBitBlt of a 1-bit mask scaled to the destination, the brush where
    // the mask is set and the page left as it is elsewhere (ROP4 0xAAF0).
    void DrawMask(fz_pixmap* pix, int w, int h, RECTL dst, ULONG rgb, bool flipX, bool flipY)
    {
        LONG dw = dst.right - dst.left, dh = dst.bottom - dst.top;
        gdi::ScopedSurface bitmap(gdi::SurfaceOf(EngCreateBitmap(SIZEL{dw, dh}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr)));
        if (!bitmap) throw PdfError("the engine cannot make an image mask");
        SURFOBJ* mask = EngLockSurface(bitmap.get());
        if (!mask) throw PdfError("the engine cannot make an image mask");
        const unsigned char* samples = fz_pixmap_samples(ctx_, pix);
        int n = fz_pixmap_components(ctx_, pix);
        ptrdiff_t stride = fz_pixmap_stride(ctx_, pix);
        for (LONG y = 0; y < dh; ++y) {
            int sy = static_cast<int>(int64_t(y) * h / dh);
            if (flipY) sy = h - 1 - sy;
            BYTE* row = static_cast<BYTE*>(mask->pvScan0) + ptrdiff_t(y) * mask->lDelta;
            std::memset(row, 0, static_cast<size_t>((dw + 7) / 8));
            for (LONG x = 0; x < dw; ++x) {
                int sx = static_cast<int>(int64_t(x) * w / dw);
                if (flipX) sx = w - 1 - sx;
                // MuPDF's mask: the alpha (last) component, set where the colour paints.
                if (samples[sy * stride + sx * n + (n - 1)] >= 128) row[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
            }
        }
        auto brush = SolidBrush(rgb);
        POINTL at{0, 0}, org{0, 0};
        Count();
        BOOL ok;
        if (auto fn = Hook<PFN_BitBlt>(INDEX_DrvBitBlt))
            ok = fn(device_.Surface(), nullptr, mask, Clip(), nullptr, &dst, nullptr, &at, brush.get(), &org, 0xAAF0);
        else ok = EngBitBlt(Bitmap(), nullptr, mask, Clip(), nullptr, &dst, nullptr, &at, brush.get(), &org, 0xAAF0);
        EngUnlockSurface(mask);
        Check(ok, "DrvBitBlt");
    }

    fz_context* ctx_;
    PrintDevice& device_;
    Prefetch* prefetch_;
    RECTL pageRect_;
    gdi::ClipPtr pageClip_;
    gdi::ClipPtr emptyClip_;  // made at the first clip that misses the page
    std::vector<ClipState> clips_;
    int hidden_ = 0;
    size_t calls_ = 0;
    Pending pending_;
    std::map<fz_font*, std::shared_ptr<gdi::GlyphSource>> sources_;
    std::map<std::tuple<const void*, float, float, float, float>, gdi::FontPtr> fonts_;
    ULONG fontUniq_ = 0;
    std::vector<KeptImage> keptImages_;  // least recently drawn first
    size_t keptBytes_ = 0;
    char error_[512] = {0};
};

// The MuPDF device whose callbacks feed the walker.
struct WalkDevice {
    fz_device super;
    Walker* walker;
};

Walker* W(fz_device* dev) { return reinterpret_cast<WalkDevice*>(dev)->walker; }

// After a failed Guard the walker's text goes to MuPDF as the error that ends the page; nothing with a destructor
// lives in the callbacks' own frames.
#define QV_GUARDED(ctx, dev, body) \
    if (!W(dev)->Guard([&] { body; })) fz_throw(ctx, FZ_ERROR_GENERIC, "%s", W(dev)->Error())

void NewWalkDevice(fz_context* ctx, Walker* walker, fz_device** out)
{
    auto* d = fz_new_derived_device(ctx, WalkDevice);
    d->walker = walker;
    d->super.fill_path = [](fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm,
                            fz_colorspace* cs, const float* color, float alpha, fz_color_params params) {
        QV_GUARDED(ctx, dev, W(dev)->FillPath(path, evenOdd, ctm, cs, color, alpha, params));
    };
    d->super.stroke_path = [](fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                              fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha,
                              fz_color_params params) {
        QV_GUARDED(ctx, dev, W(dev)->StrokePath(path, stroke, ctm, cs, color, alpha, params));
    };
    d->super.clip_path = [](fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm,
                            fz_rect scissor) { QV_GUARDED(ctx, dev, W(dev)->ClipPath(path, evenOdd, ctm, scissor)); };
    d->super.clip_stroke_path = [](fz_context* ctx, fz_device* dev, const fz_path* path,
                                   const fz_stroke_state* stroke, fz_matrix ctm, fz_rect scissor) {
        fz_rect bounds = fz_bound_path(ctx, path, stroke, ctm);
        QV_GUARDED(ctx, dev, W(dev)->ClipRect(scissor, bounds));
    };
    d->super.fill_text = [](fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
                            const float* color, float alpha, fz_color_params params) {
        QV_GUARDED(ctx, dev, W(dev)->FillText(text, ctm, cs, color, alpha, params));
    };
    d->super.stroke_text = [](fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state*,
                              fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha,
                              fz_color_params params) {
        QV_GUARDED(ctx, dev, W(dev)->FillText(text, ctm, cs, color, alpha, params));
    };
    d->super.clip_text = [](fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor) {
        fz_rect bounds = fz_bound_text(ctx, text, nullptr, ctm);
        QV_GUARDED(ctx, dev, W(dev)->ClipRect(scissor, bounds));
    };
    d->super.clip_stroke_text = [](fz_context* ctx, fz_device* dev, const fz_text* text,
                                   const fz_stroke_state* stroke, fz_matrix ctm, fz_rect scissor) {
        fz_rect bounds = fz_bound_text(ctx, text, stroke, ctm);
        QV_GUARDED(ctx, dev, W(dev)->ClipRect(scissor, bounds));
    };
    d->super.fill_image = [](fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha,
                             fz_color_params params) {
        QV_GUARDED(ctx, dev, W(dev)->FillImage(image, ctm, alpha, nullptr, nullptr, params, /*mask=*/false));
    };
    d->super.fill_image_mask = [](fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace* cs,
                                  const float* color, float alpha, fz_color_params params) {
        QV_GUARDED(ctx, dev, W(dev)->FillImage(image, ctm, alpha, cs, color, params, /*mask=*/true));
    };
    d->super.clip_image_mask = [](fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_rect scissor) {
        QV_GUARDED(ctx, dev, W(dev)->ClipImageMask(image, ctm, scissor));
    };
    d->super.pop_clip = [](fz_context* ctx, fz_device* dev) { QV_GUARDED(ctx, dev, W(dev)->PopClip()); };
    d->super.begin_mask = [](fz_context* ctx, fz_device* dev, fz_rect, int, fz_colorspace*, const float*,
                             fz_color_params) { QV_GUARDED(ctx, dev, W(dev)->BeginMask()); };
    d->super.end_mask = [](fz_context* ctx, fz_device* dev) { QV_GUARDED(ctx, dev, W(dev)->EndMask()); };
    *out = &d->super;
}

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

// Walks one page (from 0) into the device's open page.
void WalkPage(fz_context* ctx, fz_document* doc, int number, Walker& walker, PrintDevice& device)
{
    PageHolder holder{ctx};
    fz_rect bounds{};
    std::string what = "page " + std::to_string(number + 1) + " cannot be read";
    Fz(ctx, what.c_str(), [&] {
        holder.page = fz_load_page(ctx, doc, number);
        bounds = fz_bound_page(ctx, holder.page);
    });
    if (!(bounds.x1 > bounds.x0 && bounds.y1 > bounds.y0) || bounds.x1 - bounds.x0 > 14400 ||
        bounds.y1 - bounds.y0 > 14400)
        throw PdfError("page " + std::to_string(number + 1) + " has no usable size");
    // The surface is the printable area, at the printable offset on the paper.
    POINT offset = device.PrintableOffset();
    fz_matrix ctm = fz_concat(PageMatrix(bounds, device.Resolution(), device.PaperSize()),
                              fz_translate(float(-offset.x), float(-offset.y)));
    walker.BeginPage();
    std::string failed = "page " + std::to_string(number + 1);
    Fz(ctx, failed.c_str(), [&] {
        NewWalkDevice(ctx, &walker, &holder.dev);
        fz_run_page(ctx, holder.page, holder.dev, ctm, nullptr);
        fz_close_device(ctx, holder.dev);
    });
    walker.EndPage();
}

// --- documents opened ahead of their print --------------------------------------------------------------------

// What a file was when it was opened, to tell whether a document kept open still reads the same file.
struct FileStamp {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
};

FileStamp StampOf(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return {};
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

bool SameFile(const FileStamp& a, const FileStamp& b)
{
    return a.known && b.known && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

// A document open in a context of its own. The stamp is taken before the file is opened, so that a change made
// while MuPDF reads it shows as a change.
struct OpenFile {
    explicit OpenFile(const std::string& name) : path(name) {}
    std::string path;
    FileStamp stamp;
    Context context;
    DocumentHolder doc{context.get()};
    int pages = 0;
    std::unique_ptr<Prefetch> prefetch;  // last: its worker ends and its images go before the document
};

std::unique_ptr<OpenFile> Open(const std::string& path)
{
    auto file = std::make_unique<OpenFile>(path);
    file->stamp = StampOf(path);
    OpenDocument(file->context.get(), path, &file->doc, &file->pages);
    return file;
}

// The document PrepareFile keeps for the next PrintFile; one never printed ends with the module's static
// objects, at exit.
std::mutex preparedLock;
std::unique_ptr<OpenFile> prepared;

// Keeps `next` as the prepared document and returns the one kept before, for the caller to release outside the
// lock.
std::unique_ptr<OpenFile> KeepPrepared(std::unique_ptr<OpenFile> next)
{
    std::lock_guard<std::mutex> hold(preparedLock);
    prepared.swap(next);
    return next;
}

// Whether an XObject may be a plain JPEG image (PlainJpegSourceOf decides once it is loaded): an image of one
// DCTDecode filter, without a mask of either kind, of at most kMaxImagePixels. Loading any other image could cost
// what it saves: a JPX image is decoded as it loads, and masks are images of their own.
bool MayBePlainJpeg(fz_context* ctx, pdf_obj* x)
{
    if (!pdf_name_eq(ctx, pdf_dict_get(ctx, x, PDF_NAME(Subtype)), PDF_NAME(Image))) return false;
    pdf_obj* filter = pdf_dict_get(ctx, x, PDF_NAME(Filter));
    if (pdf_array_len(ctx, filter) == 1) filter = pdf_array_get(ctx, filter, 0);
    if (!pdf_name_eq(ctx, filter, PDF_NAME(DCTDecode))) return false;
    if (pdf_dict_get(ctx, x, PDF_NAME(SMask)) || pdf_dict_get(ctx, x, PDF_NAME(Mask))) return false;
    const int64_t w = pdf_dict_get_int(ctx, x, PDF_NAME(Width)), h = pdf_dict_get_int(ctx, x, PDF_NAME(Height));
    return w > 0 && h > 0 && w * h <= kMaxImagePixels;
}

// Starts decoding the plain JPEG images that the first page names in its own resources' /XObject (forms are not
// entered), the first kPrefetchImages that may be plain. False when reading the page met an error or made MuPDF
// repair the file: a print that opens the file anew meets those where the walker reads the page, and this
// document, read in another order, is not kept for it.
bool PrefetchFirstPage(OpenFile& file)
{
    fz_context* ctx = file.context.get();
    pdf_document* pdf = pdf_document_from_fz_document(ctx, file.doc.doc);
    if (!pdf) return true;  // a document of another kind: nothing to decode ahead
    const int repaired = pdf_was_repaired(ctx, pdf);
    auto prefetch = std::make_unique<Prefetch>(ctx);
    PageHolder page{ctx};
    try {
        Fz(ctx, "the first page cannot be read", [&] {
            page.page = fz_load_page(ctx, file.doc.doc, 0);
            pdf_page* own = pdf_page_from_fz_page(ctx, page.page);
            pdf_obj* xobjects = own ? pdf_dict_get(ctx, pdf_page_resources(ctx, own), PDF_NAME(XObject)) : nullptr;
            size_t loaded = 0;
            for (int i = 0, n = pdf_dict_len(ctx, xobjects); i < n && loaded < kPrefetchImages; ++i) {
                pdf_obj* x = pdf_dict_get_val(ctx, xobjects, i);
                if (!MayBePlainJpeg(ctx, x)) continue;
                fz_image* image = pdf_load_image(ctx, pdf, x);
                ++loaded;
                prefetch->Add(image);  // throws nothing
                fz_drop_image(ctx, image);
            }
        });
    } catch (const PdfError&) {
        return false;
    }
    if (pdf_was_repaired(ctx, pdf) != repaired) return false;
    prefetch->Start();
    file.prefetch = std::move(prefetch);
    return true;
}

}  // namespace

bool PrintFile(PrintDevice& device, const std::string& path, const std::u16string& documentName,
               const PrintOptions& options, std::string* error)
{
    try {
        // The document PrepareFile kept for this file, if it still is the file it opened; whatever was kept serves
        // this one print.
        std::unique_ptr<OpenFile> file = KeepPrepared(nullptr);
        if (file && (file->path != path || !SameFile(file->stamp, StampOf(path)))) file.reset();
        if (!file) file = Open(path);
        fz_context* ctx = file->context.get();
        const int pages = file->pages;
        int first = std::max(1, options.firstPage);
        int last = options.lastPage > 0 ? std::min(options.lastPage, pages) : pages;
        if (first > last) throw PdfError("the document has no page " + std::to_string(first));

        const DEVMODEW* dm = device.Devmode();
        int copies = 1;
        bool collate = true;
        if (!options.deviceCopies && (dm->dmFields & DM_COPIES)) copies = std::clamp<int>(dm->dmCopies, 1, 999);
        if (dm->dmFields & DM_COLLATE) collate = dm->dmCollate == DMCOLLATE_TRUE;

        std::vector<int> order;  // pages from 0, in the order they are sent
        for (int c = 0; c < (collate ? copies : 1); ++c)
            for (int p = first - 1; p < last; ++p)
                for (int k = 0; k < (collate ? 1 : copies); ++k) order.push_back(p);

        std::string why;
        if (!device.StartDoc(documentName, &why)) throw PdfError(why);
        try {
            if (options.documentStarted) options.documentStarted();
            Walker walker(ctx, device, file->prefetch.get());
            for (int number : order) {
                if (!device.StartPage(&why)) throw PdfError(why);
                WalkPage(ctx, file->doc.doc, number, walker, device);
                if (options.pageDrawn) options.pageDrawn(number + 1);
                if (!device.SendPage(&why)) throw PdfError(why);
            }
        } catch (...) {
            device.EndDoc(/*abort=*/true, nullptr);
            throw;
        }
        if (!device.EndDoc(/*abort=*/false, &why)) throw PdfError(why);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
    if (error) error->clear();
    return true;
}

int PrepareFile(const std::string& path, std::string* error)
{
    KeepPrepared(nullptr);  // what an earlier call kept goes first, with its memory
    try {
        std::unique_ptr<OpenFile> file = Open(path);
        const int pages = file->pages;
        if (file->stamp.known && PrefetchFirstPage(*file)) KeepPrepared(std::move(file));
        return pages;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return -1;
    }
}

int PageCount(const std::string& path, std::string* error)
{
    try {
        Context context;
        DocumentHolder doc{context.get()};
        int pages = 0;
        OpenDocument(context.get(), path, &doc, &pages);
        return pages;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return -1;
    }
}

bool RenderReference(const std::string& path, int page, SIZE dpi, SIZE pageSize, std::vector<BYTE>* rgb,
                     std::string* error)
{
    try {
        Context context;
        fz_context* ctx = context.get();
        DocumentHolder doc{ctx};
        int pages = 0;
        OpenDocument(ctx, path, &doc, &pages);
        if (page < 1 || page > pages) throw PdfError("the document has no page " + std::to_string(page));
        if (int64_t(pageSize.cx) * pageSize.cy > kMaxImagePixels * 4 || pageSize.cx <= 0 || pageSize.cy <= 0 ||
            dpi.cx <= 0 || dpi.cy <= 0)
            throw PdfError("the reference page is too large or has no resolution");
        PageHolder holder{ctx};
        Fz(ctx, "the page cannot be rendered", [&] {
            holder.page = fz_load_page(ctx, doc.doc, page - 1);
            fz_rect bounds = fz_bound_page(ctx, holder.page);
            fz_matrix ctm = PageMatrix(bounds, dpi, pageSize);
            holder.pix = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx),
                                                 fz_make_irect(0, 0, pageSize.cx, pageSize.cy), nullptr, 0);
            fz_clear_pixmap_with_value(ctx, holder.pix, 255);
            holder.dev = fz_new_draw_device(ctx, fz_identity, holder.pix);
            fz_run_page(ctx, holder.page, holder.dev, ctm, nullptr);
            fz_close_device(ctx, holder.dev);
        });
        rgb->resize(size_t(pageSize.cx) * pageSize.cy * 3);
        const unsigned char* s = fz_pixmap_samples(ctx, holder.pix);
        ptrdiff_t stride = fz_pixmap_stride(ctx, holder.pix);
        for (LONG y = 0; y < pageSize.cy; ++y)
            std::memcpy(rgb->data() + size_t(y) * pageSize.cx * 3, s + y * stride, size_t(pageSize.cx) * 3);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
    return true;
}

}  // namespace qvp::pdf

// The module's one export: the functions above, for the loader that programs link (PdfLoader.cpp).
extern "C" __attribute__((visibility("default"))) const qvp::pdf::ModuleEntries* QvPdfModuleEntries()
{
    static const qvp::pdf::ModuleEntries entries{sizeof(qvp::pdf::ModuleEntries), &qvp::pdf::PrintFile,
                                                 &qvp::pdf::RenderReference, &qvp::pdf::PageCount,
                                                 &qvp::pdf::PrepareFile};
    return &entries;
}
