/*
 * Looks up features and options by exact keyword, seals a finished model and tests constraints
 * against a pair of chosen options. Seal comes last, because its lists point into the keyword
 * strings and its checksum covers them.
 */
#include "CoreModel.h"

namespace qvp::printcore {

int CoreFeature::FindOption(std::string_view kw) const
{
    // The comparison is case-sensitive, and the first of any duplicate keywords wins.
    for (size_t i = 0; i < options.size(); ++i)
        if (options[i].keyword == kw) return static_cast<int>(i);
    return -1;
}

int CoreModel::FindFeature(std::string_view kw) const
{
    for (size_t i = 0; i < features.size(); ++i)
        if (features[i].keyword == kw) return static_cast<int>(i);
    return -1;
}

void CoreModel::Seal()
{
    featureList.clear();
    for (auto& f : features) {
        featureList.push_back(f.keyword.c_str());
        f.optionList.clear();
        for (auto& o : f.options) f.optionList.push_back(o.keyword.c_str());
    }

    // FNV-1a over every keyword with separators: any change of features or options changes it.
    uint32_t h = 2166136261u;
    auto mix = [&h](std::string_view s) {
        for (unsigned char c : s) {
            h ^= c;
            h *= 16777619u;
        }
        // Ends each keyword, so "ab" then "c" feeds different bytes from "a" then "bc".
        h ^= 0xFF;
        h *= 16777619u;
    };
    mix(kind == CoreKind::Unidrv ? "uni" : "ps");
    for (const auto& f : features) {
        mix(f.keyword);
        for (const auto& o : f.options) mix(o.keyword);
    }
    checksum_ = h;
}

namespace {
bool IsOffOption(const CoreFeature& f, DWORD o)
{
    if (o >= f.options.size()) return false;
    const std::string& k = f.options[o].keyword;
    return k == "None" || k == "False" || k == "Off" || k == "NONE" || k == "FALSE" || k == "OFF";
}

bool SideMatches(const CoreModel& m, size_t f, long want, DWORD have)
{
    // A value feature's DWORD is a number, not an option index, so it never matches.
    if (f >= m.features.size() || m.features[f].valueFeature) return false;
    if (want < 0) return !IsOffOption(m.features[f], have);
    return static_cast<DWORD>(want) == have;
}
}  // namespace

bool CoreModel::Matches(const Constraint& c, size_t f1, DWORD o1, size_t f2, DWORD o2) const
{
    if (c.f1 == f1 && c.f2 == f2) return SideMatches(*this, f1, c.o1, o1) && SideMatches(*this, f2, c.o2, o2);
    // The caller may name the features in reverse: constraint (2, 1, 5, 0) matches the call (5, 0,
    // 2, 1), as o2 = 1 meets c.o1 and o1 = 0 meets c.o2.
    if (c.f1 == f2 && c.f2 == f1) return SideMatches(*this, f2, c.o1, o2) && SideMatches(*this, f1, c.o2, o1);
    return false;
}

}  // namespace qvp::printcore
