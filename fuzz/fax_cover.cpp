// A direct-fax destination list from the application: the input's first two bytes are the destination index and
// the count the job claims, then the list itself (header, entries), however long or damaged. Each destination
// the list yields is laid out as a cover page and turned into its job-monitor texts; the item set must stay
// within its 40 items with every text terminated, and the texts within their 32 bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzPlatform.h"
#include "render/job/CoverLayout.h"

namespace {

using namespace Qvrend;

HMODULE Strings()
{
    static HMODULE module = [] {
        qvfuzz::PrivateFolder();
        std::ofstream(qvp::MapPath(u"C:\\fax_res.dll"))
            << R"json({"format": "qvresources/1", "strings": {"0": "(+%d)", "1774": "Date", "1776": "To"}})json";
        return LoadLibraryExW(u"C:\\fax_res.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    }();
    return module;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 64 * 1024) return 0;
    HMODULE strings = Strings();
    const size_t index = data[0];
    const size_t count = data[1];
    const std::vector<BYTE> list(data + 2, data + size);

    std::string name, number;
    if (FormatFaxDestinationTexts(list.data(), list.size(), index, count, strings, &name, &number)) {
        if (name.size() > 32 || number.size() > 32) abort();
    }
    JobSetRecord record{};
    if (!GetHeaderFooterItem(list.data(), list.size(), index, record.entry)) return 0;
    CoverSheetSettings settings{};
    settings.layoutVariant = data[0] & 1;
    settings.usePrefix = 1;
    // The subject and the comment come from the list's header, each within its field.
    for (size_t i = 0; i + 1 < kFaxSubjectChars; ++i)
        std::memcpy(&record.subject[i], list.data() + kFaxListSubjectOffset + 2 * i, 2);
    for (size_t i = 0; i + 1 < kFaxCommentChars; ++i)
        std::memcpy(&record.comment[i], list.data() + kFaxListCommentOffset + 2 * i, 2);
    std::vector<CoverTextItem> items;
    if (ComposeHeaderFooterText(record, settings, CoverPrefixTexts{u"0-", u"9-"}, strings, &items) != 1) abort();
    if (items.size() > kMaxCoverTextItems) abort();
    for (const CoverTextItem& item : items)
        if (item.text[kCoverTextChars - 1] != 0) abort();
    return 0;
}
