// Fuzzes the form file reader with arbitrary file contents: LocatePDL must stay within the file, and what
// it finds must describe a range inside it; the document name is taken for good measure.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzPlatform.h"
#include "framework/jcl/FormFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::u16string path = qvfuzz::WriteInputFile("form.frm", data, size);
    Qvpf::CQvFormFile file;
    if (!file.Open(path, Qvpf::CQvFile::kRead, u".frm")) abort();
    if (file.LocatePDL()) {
        // A located body lies inside the file, after the switch line, and ends at an exit or the end.
        if (file.Size() != size || file.DataStart() >= file.DataEnd() || file.DataEnd() > size ||
            file.LastExit() < file.DataStart() || file.LastExit() + 9 > size || data[file.LastExit()] != 0x1B)
            abort();
    }
    std::u16string name;
    file.GetDocumentName(&name);
    if (name != u"form") abort();
    return 0;
}
