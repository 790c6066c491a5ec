/*
 * Indexes the features of a device description by number and converts between those numbers,
 * option names and value ranges. Lookups pass through Find, which builds the index on demand, and
 * then ask the manager for options and attributes anew on each call, so only the index itself is
 * cached. The PDL kind is read in the constructor because it decides which entries the build
 * leaves out.
 */
#include "framework/ddm/DdmFeature.h"

#include <algorithm>
#include <cstring>

#include "framework/features/PaperMapping.h"
#include "framework/util/TextConversion.h"

namespace Qvpf {

namespace {

constexpr char kPaperSize[] = "PaperSize";
// Under the PostScript kind this number is not the description's to give.
constexpr DDMID kNotMappedUnderPs = 0x2012;

struct KindName {
    const char* name;
    DdmValueKind kind;
};
// The match is exact, case included; a feature whose input type is not in this table gets no
// entry.
constexpr KindName kKindNames[] = {
    {"PickOne", DdmValueKind_PickOne},
    {"Integer", DdmValueKind_Integer},
    {"Text", DdmValueKind_Text},
    {"Logfont", DdmValueKind_Logfont},
};

// The first value of an attribute of a description entry; false when it has none.
bool ReadAttribute(CDeviceDescription_PlugIn* description, const DxdNode& node, const char* keyword,
                   std::string* value)
{
    const char* text = nullptr;
    DWORD size = 0;
    // On false the output keeps its old content, so callers that reuse one string must look at it
    // only after true.
    if (FAILED(description->GetAttribute(&node, &text, &size, keyword, 0)) || !text) return false;
    *value = text;
    return true;
}

}  // namespace

CDdmFeature::CDdmFeature(IDeviceModelMgr* manager) : manager_(manager)
{
    // When the kind cannot be read it is left empty, which does not equal "PS", so the number
    // withheld under PostScript stays mapped.
    if (manager_ && FAILED(manager_->GetOption(std::string("PDLKind"), &pdlKind_))) pdlKind_.clear();
}

CDdmFeature::~CDdmFeature() = default;

void CDdmFeature::BuildDdmFeatureMap()
{
    if (built_ || !manager_) return;
    CDeviceDescription_PlugIn* description = manager_->GetDeviceDescription();
    if (!description) return;  // tried again once a description is bound
    // Set before the walk, so a description that yields no usable feature is not walked again on
    // later calls.
    built_ = true;
    std::vector<DxdNode> features;
    description->FindAllNodes(nullptr, "*Feature:", &features);
    for (const DxdNode& node : features) {
        const char* name = description->GetNodeValue(&node);
        std::string text;
        if (!name || !ReadAttribute(description, node, "*DdmMap:", &text)) continue;
        const DDMID id = static_cast<DDMID>(StringToUInt(text));
        // Zero means no usable number. A number counts as taken only once its entry is stored, so
        // a feature dropped further down leaves it free for a later one.
        if (id == 0 || ids_.count(id)) continue;
        if (id == kNotMappedUnderPs && pdlKind_ == "PS") continue;
        // A feature without "*InputType:" is taken as a PickOne.
        DdmValueKind kind = DdmValueKind_PickOne;
        if (ReadAttribute(description, node, "*InputType:", &text)) {
            const KindName* row = std::find_if(std::begin(kKindNames), std::end(kKindNames),
                                               [&](const KindName& k) { return text == k.name; });
            if (row == std::end(kKindNames)) continue;
            kind = row->kind;
        }
        // Four bytes, the size of an int, unless "*DataType:" says otherwise.
        DWORD size = 4;
        if (ReadAttribute(description, node, "*DataType:", &text)) size = GetDataTypeSize(text);
        // A text is held to the most characters an id may have, and a font to one LOGFONTW, whatever the
        // description announces: callers size their buffers from these.
        if (kind == DdmValueKind_Text) size = std::min<DWORD>(size, kMaxDdmTextChars * 2);
        // Only an upper bound: with a LOGFONTW of 92 bytes, an announced 200 becomes 92 while 60
        // stays 60.
        if (kind == DdmValueKind_Logfont) size = std::min<DWORD>(size, sizeof(LOGFONTW));
        ids_.emplace(id, Entry{name, kind, size});
    }
}

// Without a manager the map stays empty and this returns null, so callers that hold an entry can
// use the manager without testing it.
const CDdmFeature::Entry* CDdmFeature::Find(DDMID id)
{
    BuildDdmFeatureMap();
    auto it = ids_.find(id);
    return it == ids_.end() ? nullptr : &it->second;
}

bool CDdmFeature::GetOptionDdmValue(const char* feature, const std::string& option, int* value)
{
    std::vector<std::string> texts;
    const bool paper = std::strcmp(feature, kPaperSize) == 0;
    // Only the first value of the attribute counts, and the output is left alone when there is
    // none.
    if (FAILED(manager_->GetOptionAttribute(feature, option, paper ? "FormID" : "*DdmMap:", &texts)) || texts.empty())
        return false;
    *value = static_cast<int>(StringToUInt(texts.front()));
    return true;
}

void CDdmFeature::GetIds(std::vector<DDMID>* ids, DdmValueKind kindFilter)
{
    BuildDdmFeatureMap();
    if (!ids) return;
    // No stored entry has the Custom kind, since the table above does not offer it, which leaves
    // it free to mean every kind.
    for (const auto& [id, entry] : ids_)
        if (kindFilter == DdmValueKind_Custom || entry.kind == kindFilter) ids->push_back(id);
}

bool CDdmFeature::GetValueList(DDMID id, std::vector<int>* values)
{
    if (!values) return false;
    // Cleared before the lookup, so an unknown id leaves an empty list and not the caller's old
    // values.
    values->clear();
    const Entry* entry = Find(id);
    if (!entry) return false;
    if (entry->kind == DdmValueKind_PickOne) {
        std::vector<std::string> options;
        if (FAILED(manager_->EnumOptions(entry->feature, &options, 0))) return false;
        for (const std::string& option : options) {
            int value = 0;
            if (GetOptionDdmValue(entry->feature, option, &value)) values->push_back(value);
        }
        return true;
    }
    if (entry->kind == DdmValueKind_Integer) {
        std::vector<std::string> low, high;
        int32_t min = 0, max = 0;
        // Both limits must be present and parse before either is added, so a failure leaves the
        // list empty. The two numbers are the ends of a range, not a list of choices: "1" and
        // "999" give 1, 999.
        if (FAILED(manager_->GetFeatureAttribute(entry->feature, "*MinValue:", &low)) || low.empty() ||
            FAILED(manager_->GetFeatureAttribute(entry->feature, "*MaxValue:", &high)) || high.empty() ||
            !ParseSigned(low.front().c_str(), &min) || !ParseSigned(high.front().c_str(), &max))
            return false;
        values->push_back(min);
        values->push_back(max);
        return true;
    }
    return false;
}

bool CDdmFeature::GetValueInfo(DDMID id, std::string* feature, DdmValueKind* kind, DWORD* byteSize)
{
    const Entry* entry = Find(id);
    if (!entry) return false;
    if (feature) *feature = entry->feature;
    if (kind) *kind = entry->kind;
    if (byteSize) *byteSize = entry->size;
    return true;
}

bool CDdmFeature::GetOptionForValue(DDMID id, int value, std::string* option)
{
    const Entry* entry = Find(id);
    if (!entry || !option) return false;
    std::vector<std::string> options;
    if (FAILED(manager_->EnumOptions(entry->feature, &options, 0))) return false;
    // Where two options share a number the earlier one wins, so turning an option into its number
    // and back can give a different option.
    for (const std::string& candidate : options) {
        int v = 0;
        if (GetOptionDdmValue(entry->feature, candidate, &v) && v == value) {
            *option = candidate;
            return true;
        }
    }
    return false;
}

bool CDdmFeature::GetValueForOption(DDMID id, const std::string& option, int* value)
{
    const Entry* entry = Find(id);
    // Only the options of a PickOne stand for numbers; an Integer or Text entry is refused before
    // the manager is asked.
    if (!entry || !value || entry->kind != DdmValueKind_PickOne) return false;
    return GetOptionDdmValue(entry->feature, option, value);
}

}  // namespace Qvpf
