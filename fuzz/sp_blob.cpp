// The special-pages record as the user interface loads it from a setting anyone may have written: the parse must
// stay inside the record and end on every input, a record is taken whole or not at all, and a list that loaded
// writes its records back with the same kinds, pages, quantities and sizes (without a description the option
// codes have no names and come back as 0).
#include <cstdint>
#include <vector>

#include "FuzzPlatform.h"
#include "framework/jcl/SPBlob.h"
#include "ui/specialpages/SP_ListViewDisplayInfo.h"

namespace {

bool SameNumbers(const Qvpf::SpecialPageEntry& a, const Qvpf::SpecialPageEntry& b)
{
    return a.kind == b.kind && a.customLength == b.customLength && a.customWidth == b.customWidth &&
           a.insertAfterPage == b.insertAfterPage && a.insertCount == b.insertCount && a.firstPage == b.firstPage &&
           a.lastPage == b.lastPage;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qvfuzz::PrivateFolder();
    // A buffer of exactly the input's length, so that the sanitizer sees any read beyond it.
    std::vector<BYTE> blob(data, data + size);
    std::vector<Qvpf::SpecialPageEntry> records;
    const size_t count = Qvui::ParseSPRecordBlob(&records, blob.data(), blob.size());
    if (count != 0 && records.size() != count + 1) __builtin_trap();
    if (count == 0 && !records.empty() && records.size() != 1) __builtin_trap();

    Qvui::CSP_ListViewDisplayInfo list;
    if (!list.LoadFromBlob(nullptr, blob.data(), blob.size())) __builtin_trap();  // the first load always loads
    if (list.Elements().size() != count) __builtin_trap();                        // whole or nothing
    if (list.LoadFromBlob(nullptr, blob.data(), blob.size())) __builtin_trap();   // the same bytes: no change

    DWORD written = 0;
    const BYTE* again = list.Serialize(&written);
    if (written != Qvpf::kSpecialPagesRecordSize) __builtin_trap();
    std::vector<Qvpf::SpecialPageEntry> back;
    if (Qvui::ParseSPRecordBlob(&back, again, written) != count) __builtin_trap();
    for (size_t i = 0; i < count; ++i)
        if (!SameNumbers(records[i], back[i])) __builtin_trap();
    return 0;
}
