#include "framework/facade/DXDLayoutAccess.h"

#include <algorithm>

#include "framework/facade/LayoutElementTypes.h"

namespace Qvpf {

int CDXDLayoutAccess::EnumEntriesByLevel(const DxdNode* parent, int level, std::vector<LayoutEntry>* out, bool deeper)
{
    CDeviceDescription_PlugIn* description = GetDescription();
    if (!description || !out) return 0;
    int count = 0;
    for (size_t row = 1; row < kLayoutElementTypeCount; ++row) {
        const LayoutElementType& type = LayoutElementTypeTable[row];
        if (!(type.level == level || (deeper && type.level > level))) continue;
        // Every entry of the keyword in row order, not a search by value: siblings that share a value stay
        // distinct entries and each is met once.
        std::vector<DxdNode> nodes;
        description->FindAllNodes(parent, type.keyword, &nodes);
        for (const DxdNode& node : nodes) out->push_back({node, row});
        count += static_cast<int>(nodes.size());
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
