// What the PDF module's files share: MuPDF's headers, the error a failed MuPDF call becomes and the bounds on a
// document's work that more than one of them keeps.
#pragma once

#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <string>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace qvp::pdf {

constexpr size_t kMaxPathPoints = 1u << 20;  // points of one path or glyph outline

class PdfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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

}  // namespace qvp::pdf
