/*
 * Reads the margin settings into a map keyed by entry index on construction. The two lookups
 * answer from that map alone, while ApplyEntry writes to the settings. Both sides build their
 * setting names through one helper, so an index means the same settings when read and when reset.
 */
#include "ui/tabs/Margins.h"

#include <vector>

#include "framework/model/IDataMgr.h"

namespace Qvui {
namespace {

std::string EntryBase(int index)
{
    // Index 3 gives "MarginsEntry3"; 7 and anything above give "Margins". There is no lower bound
    // here, so ApplyEntry turns away indices below 1 before calling.
    return index > CMargins::kLastEntry ? std::string("Margins") : "MarginsEntry" + std::to_string(index);
}

int ReadNumber(Qvpf::IDataMgr* dataMgr, const std::string& feature)
{
    int value = 0;
    // Zeroed again on failure, so that nothing a failed call may have left in the variable is
    // used.
    if (FAILED(dataMgr->GetOption(feature, &value))) value = 0;
    return value;
}

}  // namespace

CMargins::CMargins(Qvpf::IDataMgr* dataMgr) : dataMgr_(dataMgr)
{
    // Without a data manager the map stays empty, and both lookups then return false even for 1 to
    // 7.
    if (!dataMgr_) return;
    for (int index = kFirstEntry; index <= kDefaultEntry; ++index) {
        const std::string base = EntryBase(index);
        Entry entry;
        // The default set has no paper-size setting to read, so its name is fixed here.
        if (index == kDefaultEntry) entry.paperSize = "dummy";
        else if (FAILED(dataMgr_->GetOption(base + "_PaperSize", &entry.paperSize))) entry.paperSize.clear();
        entry.margins.left = ReadNumber(dataMgr_, base + "_Left");
        entry.margins.top = ReadNumber(dataMgr_, base + "_Top");
        entry.margins.right = ReadNumber(dataMgr_, base + "_Right");
        entry.margins.bottom = ReadNumber(dataMgr_, base + "_Bottom");
        entries_[index] = entry;
    }
}

bool CMargins::GetPaperSize(std::string* paper, int index) const
{
    auto it = entries_.find(index);
    if (it == entries_.end()) {
        paper->clear();
        return false;
    }
    *paper = it->second.paperSize;
    return true;
}

bool CMargins::GetMargins(int index, MarginValues* margins) const
{
    auto it = entries_.find(index);
    if (it == entries_.end()) {
        *margins = MarginValues{};
        return false;
    }
    *margins = it->second.margins;
    return true;
}

void CMargins::ApplyEntry(int index)
{
    if (!dataMgr_ || index < kFirstEntry) return;
    const std::string base = EntryBase(index);
    // Left, right, top, bottom: the order in which the defaults are read and set.
    const std::string features[] = {base + "_Left", base + "_Right", base + "_Top", base + "_Bottom"};
    std::vector<std::string> defaults;
    for (const std::string& feature : features) {
        std::vector<std::string> values;
        if (SUCCEEDED(dataMgr_->GetFeatureAttribute(feature, "DefaultOption", &values)))
            defaults.insert(defaults.end(), values.begin(), values.end());
    }
    for (size_t i = 0; i < 4 && i < defaults.size(); ++i) dataMgr_->SetOption(features[i], defaults[i]);
}

}  // namespace Qvui
