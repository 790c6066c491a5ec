#include "PdfPrint.h"

#include "PdfModule.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include <sys/stat.h>

#include "PdfContext.h"
#include "PdfPrefetch.h"
#include "PdfWalker.h"

namespace qvp::pdf {

namespace {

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
    OpenDocument(file->context, path, &file->doc, &file->pages);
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
// entered), the first kPrefetchImages that may be plain. False when reading the page met an error (also one
// MuPDF carried on past: ReaderFaults) or made MuPDF repair the file: a print that opens the file anew meets those
// where the walker reads the page, and this document, read in another order, is not kept for it.
bool PrefetchFirstPage(OpenFile& file)
{
    fz_context* ctx = file.context.get();
    pdf_document* pdf = pdf_document_from_fz_document(ctx, file.doc.doc);
    if (!pdf) return true;  // a document of another kind: nothing to decode ahead
    const int repaired = pdf_was_repaired(ctx, pdf);
    auto prefetch = std::make_unique<Prefetch>(ctx);
    PageHolder page{ctx};
    file.context.faults().Mark(ctx);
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
    if (pdf_was_repaired(ctx, pdf) != repaired || !file.context.faults().PageFault().empty()) return false;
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

        // The device's own document calls, unless the caller's stand for them.
        const PrintOptions::DocumentCalls own{[&](const std::u16string& name, std::string* why) {
                                                  return device.StartDoc(name, why);
                                              },
                                              [&](std::string* why) { return device.StartPage(why); },
                                              [&](std::string* why) { return device.SendPage(why); },
                                              [&](bool abort, std::string* why) {
                                                  return device.EndDoc(abort, why);
                                              }};
        const PrintOptions::DocumentCalls& calls = options.calls ? *options.calls : own;
        std::string why;
        if (!calls.startDoc(documentName, &why)) throw PdfError(why);
        try {
            if (options.documentStarted) options.documentStarted();
            Walker walker(ctx, device, file->prefetch.get());
            for (int number : order) {
                const std::string page = "page " + std::to_string(number + 1) + ": ";
                if (!calls.startPage(&why)) throw PdfError(page + why);
                WalkPage(file->context, file->doc.doc, number, walker, device, options);
                if (options.pageDrawn) options.pageDrawn(number + 1);
                if (!calls.endPage(&why)) throw PdfError(page + why);
            }
        } catch (...) {
            calls.endDoc(/*abort=*/true, nullptr);
            throw;
        }
        if (!calls.endDoc(/*abort=*/false, &why)) throw PdfError(why);
        const ReaderFaults& faults = file->context.faults();
        if (faults.Repaired() && options.note)
            options.note("the file is damaged and was repaired as it was read" +
                         (faults.RepairCause().empty() ? std::string() : " (" + faults.RepairCause() + ")"));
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
        OpenDocument(context, path, &doc, &pages);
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
        OpenDocument(context, path, &doc, &pages);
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
