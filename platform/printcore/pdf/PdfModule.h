// The boundary between the PDF printing functions (PdfPrint.h) that programs link and the module that holds
// MuPDF. MuPDF carries some forty megabytes of fonts as writable data; a program that maps them pays at every
// start and exit (the leak checker of the sanitizer build scans all writable data), so the module is loaded
// only by the first call that prints, counts, prepares or renders a document.
#pragma once

#include <string>
#include <vector>

#include "PdfPrint.h"

namespace qvp::pdf {

// The module's functions, those of PdfPrint.h. size is the structure's size as the module was built, so that
// a loader finds a module of another build out of step instead of calling past its end.
struct ModuleEntries {
    size_t size;
    bool (*printFile)(PrintDevice& device, const std::string& path, const std::u16string& documentName,
                      const PrintOptions& options, std::string* error);
    bool (*renderReference)(const std::string& path, int page, SIZE dpi, SIZE pageSize, std::vector<BYTE>* rgb,
                            std::string* error);
    int (*pageCount)(const std::string& path, std::string* error);
    int (*prepareFile)(const std::string& path, std::string* error);
};

// The module's file name, found beside the running program first.
constexpr char kModuleName[] = "libqvprintpdf_mupdf.so";
// The one symbol the module exports: extern "C" const ModuleEntries* <kEntriesSymbol>().
constexpr char kEntriesSymbol[] = "QvPdfModuleEntries";

}  // namespace qvp::pdf
