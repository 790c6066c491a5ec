// What the layout handler records about the description's layout: one CLayoutInfo per indexed element and
// one LayoutHierarchyRecord per entry of the two property sheets' hierarchies.
#pragma once

#include <cstddef>
#include <string>

#include "framework/description/DeviceDescription.h"
#include "framework/facade/LayoutElementTypes.h"

namespace Qvpf {

class CLayoutInfo {
public:
    // The parent is not owned; null for an element at the root of the description. row indexes
    // LayoutElementTypeTable.
    CLayoutInfo(DxdNode node, const CLayoutInfo* parent, size_t row, std::string name)
        : node_(node), parent_(parent), row_(row), name_(std::move(name))
    {
    }
    virtual ~CLayoutInfo() = default;

    virtual const LayoutElementType& GetType() const { return LayoutElementTypeTable[row_]; }
    virtual const std::string& GetName() const { return name_; }

    const DxdNode& GetNode() const { return node_; }
    const CLayoutInfo* GetParent() const { return parent_; }
    size_t GetRow() const { return row_; }

private:
    DxdNode node_;
    const CLayoutInfo* parent_;
    size_t row_;
    std::string name_;
};

// One entry of a "*LayoutHierarchy:" block: the element's name and the name of the entry it sits in ("Root"
// directly in the block), with the sheet it belongs to and its depth there (1 directly in the block), so that
// the sheet can be shown as it nests.
struct LayoutHierarchyRecord {
    std::string name;
    std::string parent;
    std::string sheet;
    int depth = 1;
};

}  // namespace Qvpf
