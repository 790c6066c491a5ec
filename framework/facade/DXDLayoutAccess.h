// The description navigator of the layout handler: CDXDAccess plus the walk over child elements by the
// levels of the element type table.
#pragma once

#include <list>
#include <string>
#include <utility>
#include <vector>

#include "framework/description/DXDAccess.h"

namespace Qvpf {

// A child element entry with its row of LayoutElementTypeTable.
struct LayoutEntry {
    DxdNode node;
    size_t row;
};

class CDXDLayoutAccess : public CDXDAccess {
public:
    using CDXDAccess::CDXDAccess;

    // For each table row whose level equals the level (or, with deeper, is greater), in table order, the
    // parent's child entries with that row's keyword, in description order; the number appended. Every entry
    // is met once per row, also when siblings repeat a value. Costs one pass over the parent's children.
    virtual int EnumElementsByLevel(const DxdNode* parent, int level, std::list<DxdNode>* out, bool deeper);
    // The names (entry values) of the same entries: grouped by table row, or with descriptionOrder in the
    // order the entries stand in the parent's block. True when the description answered.
    virtual bool EnumElementNamesByLevel(const DxdNode* parent, int level, std::list<std::string>* out, bool deeper,
                                         bool descriptionOrder);

    // The same entries with their rows, grouped by table row.
    int EnumEntriesByLevel(const DxdNode* parent, int level, std::vector<LayoutEntry>* out, bool deeper);
};

}  // namespace Qvpf
