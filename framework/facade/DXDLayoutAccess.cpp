#include "framework/facade/DXDLayoutAccess.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "framework/facade/LayoutElementTypes.h"

namespace Qvpf {
namespace {

// The rows of LayoutElementTypeTable that name a keyword, in table order (a keyword such as "*Menu:" stands
// at two levels); none for a keyword that makes no layout element.
const std::vector<size_t>& LayoutRowsOf(const char* keyword)
{
    static const auto* const rows = [] {
        auto* map = new std::unordered_map<std::string_view, std::vector<size_t>>;
        for (size_t row = 1; row < kLayoutElementTypeCount; ++row)
            (*map)[LayoutElementTypeTable[row].keyword].push_back(row);
        return map;
    }();
    static const std::vector<size_t> none;
    auto found = rows->find(keyword ? std::string_view(keyword) : std::string_view());
    return found == rows->end() ? none : found->second;
}

}  // namespace

int CDXDLayoutAccess::EnumEntriesByLevel(const DxdNode* parent, int level, std::vector<LayoutEntry>* out, bool deeper)
{
    CDeviceDescription_PlugIn* description = GetDescription();
    if (!description || !out) return 0;
    // The parent's list is read once and each entry put under every table row that names its keyword; the rows
    // are then handed out in table order. Every entry of a keyword stays in row order, siblings that share a
    // value stay distinct, and one list costs one pass however many rows the level has.
    std::vector<std::pair<DxdNode, const char*>> children;
    description->EnumEntries(parent, &children);
    std::array<std::vector<DxdNode>, kLayoutElementTypeCount> byRow;
    for (const auto& [node, keyword] : children) {
        for (size_t row : LayoutRowsOf(keyword)) {
            const int rowLevel = LayoutElementTypeTable[row].level;
            if (rowLevel == level || (deeper && rowLevel > level)) byRow[row].push_back(node);
        }
    }
    int count = 0;
    for (size_t row = 1; row < kLayoutElementTypeCount; ++row) {
        for (const DxdNode& node : byRow[row]) out->push_back({node, row});
        count += static_cast<int>(byRow[row].size());
    }
    return count;
}

int CDXDLayoutAccess::EnumElementsByLevel(const DxdNode* parent, int level, std::list<DxdNode>* out, bool deeper)
{
    if (!out) return 0;
    std::vector<LayoutEntry> entries;
    int count = EnumEntriesByLevel(parent, level, &entries, deeper);
    for (const LayoutEntry& entry : entries) out->push_back(entry.node);
    return count;
}

bool CDXDLayoutAccess::EnumElementNamesByLevel(const DxdNode* parent, int level, std::list<std::string>* out,
                                               bool deeper, bool descriptionOrder)
{
    if (!GetDescription() || !out) return false;
    std::vector<LayoutEntry> entries;
    EnumEntriesByLevel(parent, level, &entries, deeper);
    if (descriptionOrder) {
        // The entries of one block take consecutive rows in the order they were written. A keyword that two
        // rows share (with deeper at level 1) is listed once.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const LayoutEntry& a, const LayoutEntry& b) { return a.node.row < b.node.row; });
        entries.erase(std::unique(entries.begin(), entries.end(),
                                  [](const LayoutEntry& a, const LayoutEntry& b) {
                                      return a.node.row == b.node.row;
                                  }),
                      entries.end());
    }
    for (const LayoutEntry& entry : entries) {
        std::string name;
        if (GetNodeValue(&entry.node, &name)) out->push_back(std::move(name));
    }
    return true;
}

}  // namespace Qvpf
