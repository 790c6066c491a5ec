// A special-pages record as the application's dialog stores it: the parser may read only within the record,
// must end on every input, and every record it accepts must give a complete ticket document or none.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzPlatform.h"
#include "framework/jcl/QjtfTicket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qvfuzz::PrivateFolder();
    // A buffer of exactly the input's length, so that the sanitizer sees any read beyond it.
    std::vector<BYTE> blob(data, data + size);
    std::vector<Qvpf::SpecialPageEntry> entries;
    const size_t count = Qvpf::ParseSpecialPagesBlob(&entries, blob.data(), blob.size());
    // Every record takes at least 14 bytes after the 4-byte count.
    if (count > (size > 4 ? (size - 4) / 14 : 0)) __builtin_trap();
    if (count != 0 && entries.size() != count + 1) __builtin_trap();
    // Without a description there is no vocabulary: covers refuse the ticket, other records leave out what
    // they cannot name, and a written document is always whole.
    Qvpf::SpecialPagesTicket ticket(nullptr);
    if (ticket.LoadSpecialPages(blob.data(), blob.size(), Qvpf::SpecialPagesOptions{1, size % 2 == 0})) {
        std::string text = "untouched";
        if (ticket.GetTicketText(&text)) {
            if (text.rfind("<?xml ", 0) != 0 || text.size() < 7 || text.compare(text.size() - 7, 7, "</qjtf>") != 0)
                __builtin_trap();
        } else if (text != "untouched") {
            __builtin_trap();
        }
    }
    return 0;
}
