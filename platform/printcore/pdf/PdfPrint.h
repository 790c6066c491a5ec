// A PDF document printed through the print core: MuPDF's device interface walks each page's paths, text,
// images and clips, and they become the DDI calls a Windows application's drawing hands the core, sent to the
// rendering plug-in's hooks or, for the calls it does not hook, to the engine's fallbacks on the device's page
// bitmap. MuPDF reads outside files: every page, object and size is bounded and a damaged file is an error.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qvplatform/PrintDevice.h"

namespace qvp::pdf {

struct PrintOptions {
    // Pages to print, from 1; lastPage 0 prints to the end.
    int firstPage = 1;
    int lastPage = 0;
    // The device makes the copies itself (it reads dmCopies); otherwise the core sends the pages dmCopies times,
    // the whole document per copy when dmCollate is set, each page in turn when it is not.
    bool deviceCopies = false;
    // Called after a page's drawing, before DrvSendPage, with the page's number in the document.
    std::function<void(int page)> pageDrawn;
    // Called after the document's start (DrvStartDoc), before its first page.
    std::function<void()> documentStarted;
    // Called after a page's drawing for a page that does not fit the paper as it is placed (at actual size from
    // the paper's corner, never turned): its number in the document, whether it is wider than high, and the share
    // of its area that falls beyond the paper's edges (above 0, at most 1).
    std::function<void(int page, bool landscape, double cutShare)> pageCut;
    // Called once the document was printed, with a note on it that did not stop the print: that the file was
    // damaged and its reader repaired it, and why.
    std::function<void(const std::string& note)> note;
    // The document and page calls, when they are not the device's own: those of the printer context the device
    // belongs to (StartDocW ... EndDoc, which send the document events). Each answers false with its reason.
    struct DocumentCalls {
        std::function<bool(const std::u16string& name, std::string* error)> startDoc;
        std::function<bool(std::string* error)> startPage;
        std::function<bool(std::string* error)> endPage;
        std::function<bool(bool abort, std::string* error)> endDoc;
    };
    const DocumentCalls* calls = nullptr;
};

// Prints the file (a host path) as one document named documentName. False and a sentence in *error when the
// file cannot be read as PDF or is locked by a user password ("the document needs a password"), a page is
// damaged or too large, or the plug-in fails a call. A page is damaged when MuPDF reports an error while it reads
// it, even one it carries on past (a font program that does not load, a syntax error in the content), or, in a
// file MuPDF had to repair, a warning (a content stream that is missing or cut short): the sentence names the page
// and MuPDF's first report. A repaired file whose pages read whole prints, with options.note told why.
bool PrintFile(PrintDevice& device, const std::string& path, const std::u16string& documentName,
               const PrintOptions& options, std::string* error);

// PrintFile as an application prints through a printer's context from CreateDCW: StartDocW with the document's
// name, for each page StartPage, the drawing on the context's print device and EndPage, then EndDoc, or AbortDoc
// when a page fails. The events the context sends run at those calls; options.documentStarted runs after StartDocW
// returned, options.pageDrawn before EndPage. A refusal of the document events reads "the document events refused
// the job: " and the last error's text (ERROR_PRINT_CANCELLED: "cancelled by the user").
bool PrintFile(HDC dc, const std::string& path, const std::u16string& documentName, const PrintOptions& options,
               std::string* error);

// MuPDF's own rendering of one page (from 1) on the whole paper of pageSize pixels at dpi (per axis), placed
// as PrintFile places it: RGB pixels, 3 bytes each, rows top down. The reference a printed page is compared
// with: the device's surface is the part of it at the printable offset (PrintDevice::PrintableOffset).
bool RenderReference(const std::string& path, int page, SIZE dpi, SIZE pageSize, std::vector<BYTE>* rgb,
                     std::string* error);

// The number of pages of a PDF file; -1 and the reason in *error when it cannot be read.
int PageCount(const std::string& path, std::string* error);

// PageCount for a file about to be printed, with the same answers and errors, that also keeps the document open
// for the next PrintFile, which reads it as it is instead of opening the file again when it is of the same path
// and the file has not changed in between (its device, inode, size and modification time). Meanwhile a thread of
// its own decodes the full-size pixels of the plain JPEG images (PlainJpeg.h) that the first page names in its own
// resources, at most four images and 192 MiB of pixels, for that print to draw. What is kept serves one
// PrintFile, whatever its file; a later PrepareFile replaces it, and one never printed is released at exit.
// Costs PageCount's work plus reading those images' compressed data; their pixels' memory and their decoding
// cost the calling thread nothing unless PrintFile needs the pixels before they are done, when it waits.
int PrepareFile(const std::string& path, std::string* error);

// PrepareFile run on a thread of its own from the object's making, so that loading MuPDF and opening the document
// go on while the caller does other work; Wait gives PrepareFile's answer once it is there, the same each time.
// The object waits for the thread when it ends. A system that refuses the thread gets PrepareFile run by Wait.
class PreparedFile {
public:
    explicit PreparedFile(std::string path);
    ~PreparedFile();
    PreparedFile(const PreparedFile&) = delete;
    PreparedFile& operator=(const PreparedFile&) = delete;
    // The page count, or -1 with the reason in *error.
    int Wait(std::string* error);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace qvp::pdf
