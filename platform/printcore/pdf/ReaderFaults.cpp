#include "ReaderFaults.h"

#include <cstring>

namespace qvp::pdf {

void ReaderFaults::Attach(fz_context* ctx)
{
    fz_set_error_callback(ctx, &ReaderFaults::OnError, this);
    fz_set_warning_callback(ctx, &ReaderFaults::OnWarning, this);
}

void ReaderFaults::Mark(fz_context* ctx)
{
    fz_flush_warnings(ctx);
    error_.clear();
    warning_.clear();
}

void ReaderFaults::Opened(fz_context* ctx, pdf_document* doc)
{
    doc_ = doc;
    if (doc && pdf_was_repaired(ctx, doc) && !repaired_) {
        repaired_ = true;
        repairCause_ = !error_.empty() ? error_ : warning_;
    }
    error_.clear();
    warning_.clear();
}

void ReaderFaults::OnError(void* self, const char* message)
{
    static_cast<ReaderFaults*>(self)->Record(message, true);
}

void ReaderFaults::OnWarning(void* self, const char* message)
{
    static_cast<ReaderFaults*>(self)->Record(message, false);
}

void ReaderFaults::Record(const char* message, bool error)
{
    if (!message) return;
    // The count of a held-back warning, let out later: the warning itself was told when it first came.
    if (std::strncmp(message, "... repeated ", 13) == 0) return;
    if (doc_ && doc_->repair_attempted && !repaired_) {
        // MuPDF began to repair the file while it read a page: what it reported before was what made it repair.
        repaired_ = true;
        repairCause_ = !error_.empty() ? error_ : !warning_.empty() ? warning_ : message;
        error_.clear();
        warning_.clear();
    }
    if (doc_ && doc_->repair_in_progress) return;
    std::string& first = error ? error_ : warning_;
    if (first.empty()) first = message;
}

}  // namespace qvp::pdf
