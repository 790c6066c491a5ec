// What MuPDF reports while it reads a document. MuPDF carries on past much of what it cannot read: it rebuilds a
// damaged cross-reference table by scanning the file, replaces a font program that does not load, leaves a page
// empty whose content stream is missing, skips the rest of a content stream after a syntax error. It tells of each
// only through its error and warning callbacks. The recorder keeps what they told since the last mark, so that a
// print refuses a page that was not read whole instead of printing what was left of it, and what made MuPDF repair
// the file, so that a repaired document prints with a note.
#pragma once

#include <string>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace qvp::pdf {

class ReaderFaults {
public:
    ReaderFaults() = default;
    ReaderFaults(const ReaderFaults&) = delete;
    ReaderFaults& operator=(const ReaderFaults&) = delete;

    // Becomes the context's error and warning callbacks; the recorder must outlive every use of the context.
    void Attach(fz_context* ctx);
    // The document MuPDF opened since the last mark: whether opening it repaired the file, with what MuPDF reported
    // on the way as the cause. From now on, what MuPDF reports while it repairs the file (a repair can also happen
    // when a page's object is not where the table says) is the repair's, not the page's during which it happened.
    void Opened(fz_context* ctx, pdf_document* doc);

    // Starts a new count, a page's. MuPDF holds back a warning that repeats the one before; it is let out first,
    // so that the same warning on the next page is told again.
    void Mark(fz_context* ctx);
    // The first fault since the mark, empty when there was none: an error, or in a repaired document also a
    // warning (in an intact one MuPDF warns of harmless oddities of producers; in a damaged one a warning is
    // mostly of data that is missing or cut short).
    const std::string& PageFault() const { return Repaired() && error_.empty() ? warning_ : error_; }

    // Whether MuPDF repaired the file, and the first thing it reported before or while it did.
    bool Repaired() const { return repaired_; }
    const std::string& RepairCause() const { return repairCause_; }

private:
    static void OnError(void* self, const char* message);
    static void OnWarning(void* self, const char* message);
    void Record(const char* message, bool error);

    pdf_document* doc_ = nullptr;
    std::string error_, warning_;  // the first of each since the mark
    bool repaired_ = false;
    std::string repairCause_;
};

}  // namespace qvp::pdf
