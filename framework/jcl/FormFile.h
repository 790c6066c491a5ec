// CQvFormFile: a form file, that is a print job this driver wrote to a file, read back so that its
// page-description data can be sent again as a form-registration job. LocatePDL finds where the data
// starts (just after the job's language switch) and where it ends (its last universal exit), reading only
// within the file's size.
#pragma once

#include <cstdint>
#include <string>

#include "framework/util/QvFile.h"
#include "win/types.h"

namespace Qvpf {

// Layout kinds LocatePDL finds.
enum class FormLayout : WORD {
    kUnknown = 0,
    kPrinterLanguage = 1,  // the job switches language with a "@PL>" line
    kEnterLanguage = 2,    // with a "@PJL ENTER LANGUAGE=" line
    kOwnTrailer = 3,       // and ends with its own job-information trailer after the last universal exit
};

class CQvFormFile : public CQvFile {
public:
    // The longest line the forward scan takes, and how far back from the end the last universal exit
    // must lie.
    static constexpr DWORD kLineLimit = 2048;
    static constexpr DWORD kTailLimit = 2048;

    CQvFormFile() = default;
    ~CQvFormFile() override = default;

    using CQvFile::Open;
    // Keeps path and extension (such as ".frm") and opens the file; false when it cannot be opened.
    virtual bool Open(const std::u16string& path, int mode, const std::u16string& extension);

    // Scans the open file: true when it has a language-switch line (no line longer than kLineLimit bytes
    // without its line end before it) and a universal exit after that line within its last kTailLimit bytes,
    // with no NUL byte between that exit and the end. A file of 4 GiB or more (its size does not fit 32 bits:
    // ERROR_ARITHMETIC_OVERFLOW), one whose page-description data would be empty, and one that cannot be read
    // are refused. Reads at most the file's size; the forward scan costs one pass over the bytes before the
    // switch line.
    bool LocatePDL();

    // The file name without its folder and, when it ends with the stored extension (letters compared
    // without case), without that extension; a name that is only the extension is kept whole. Empty when
    // no path is set.
    void GetDocumentName(std::u16string* name) const;

    FormLayout Layout() const { return layout_; }
    // The language its switch line names ("PCLXL" of "@PJL ENTER LANGUAGE=PCLXL", "PCLXL" of "@PL> PCLXL"),
    // without the blanks around it; empty when the line names none.
    const std::string& Language() const { return language_; }
    DWORD Size() const { return size_; }
    DWORD DataStart() const { return dataStart_; }
    DWORD LastExit() const { return lastExit_; }
    // The bytes to send: up to the last universal exit, or to the end for a file with its own trailer.
    DWORD DataEnd() const { return layout_ == FormLayout::kOwnTrailer ? size_ : lastExit_; }
    const std::u16string& Path() const { return path_; }
    const std::u16string& Extension() const { return extension_; }

    // Positions the file at the offset; false when it cannot.
    bool Seek(DWORD offset);

private:
    bool ScanForward();
    bool ScanBackward();

    std::u16string path_;
    FormLayout layout_ = FormLayout::kUnknown;
    std::string language_;
    DWORD size_ = 0;
    DWORD dataStart_ = 0;
    DWORD lastExit_ = 0;
    std::u16string extension_;
};

}  // namespace Qvpf
