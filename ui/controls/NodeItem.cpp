/*
 * Builds a tree of nodes from the layout and copies it into a tree view. Init reads the node's
 * text, checks its feature and creates its children, whose own Init does the same one level down,
 * so one call on the root builds everything below it. InsertTreeItem then walks the finished
 * nodes. The tree window has to be set before either step.
 */
#include "ui/controls/NodeItem.h"

#include <exception>
#include <list>

#include "framework/model/IDataMgr.h"
#include "framework/util/TextConversion.h"
#include "win/message.h"

namespace Qvui {

CNodeItem::CNodeItem(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name, int depth)
    : CCtrlBase(uiInfo, dataMgr, dialog, name, 3), depth_(depth)
{
}

CNodeItem::~CNodeItem() { DeleteChildren(); }

bool CNodeItem::Init(CToolTip* /*toolTip*/)
{
    GetItemText(&text_);
    const std::string feature = NodeFeature();
    if (!feature.empty() && !IsFeatureInModel()) return false;
    CreateChildren();
    // A node with a feature stands even without children; a group node needs at least one child
    // that survived its own Init.
    return !feature.empty() || !children_.empty();
}

void CNodeItem::InsertTreeItem(HTREEITEM parent)
{
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = text_.data();
    insert.item.cchTextMax = static_cast<int>(text_.size());
    treeItem_ =
        reinterpret_cast<HTREEITEM>(SendMessageW(treeWindow_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    // The children come second because they need the item handle that the insertion has just
    // returned.
    for (auto& child : children_) child->InsertTreeItem(treeItem_);
}

void CNodeItem::CreateChildren()
{
    // Counting from 0 at the root, a node at depth 256 is still created but gets no children, so a
    // group there is dropped by Init.
    if (depth_ >= kMaxDepth || !GetDataMgr()) return;
    std::list<std::string> names;
    try {
        if (!GetDataMgr()->EnumLayout(GetName(), &names, true)) return;
    } catch (const std::exception&) {
        return;
    }
    for (const auto& name : names) {
        if (LayoutTypeOfElement(GetDataMgr(), name) != 30) continue;
        auto child = std::make_unique<CNodeItem>(GetUIInfo(), GetDataMgr(), GetDlgWindow(), name, depth_ + 1);
        // This must come before Init, which creates the grandchildren and hands them this same
        // window.
        child->SetTreeWindow(treeWindow_);
        if (child->Init(nullptr)) children_.push_back(std::move(child));
    }
}

void CNodeItem::GetItemText(std::u16string* text)
{
    // Cleared first, so that each early return below leaves an empty text and not the previous
    // one.
    text->clear();
    if (!GetDataMgr()) return;
    const std::string feature = NodeFeature();
    std::u16string raw;
    if (!feature.empty()) {
        if (!GetDataMgr()->GetFeatureDisplayName(feature, &raw)) return;
    } else {
        std::u16string dlls;
        DWORD id = 0;
        try {
            if (!GetDataMgr()->GetResource(GetName(), "Name", &dlls, &id)) return;
        } catch (const std::exception&) {
            return;
        }
        if (!GetDataMgr()->LoadResourceString(dlls, id, &raw)) return;
    }
    *text = Qvpf::RemoveMnemonics(FormatText(raw));
}

void CNodeItem::SetItemText(const std::u16string& text) { text_ = text; }

HWND CNodeItem::GetTreeWindow() { return treeWindow_; }

void CNodeItem::SetTreeWindow(HWND window) { treeWindow_ = window; }

const std::list<std::unique_ptr<CNodeItem>>& CNodeItem::GetChildren() { return children_; }

void CNodeItem::DeleteChildren() { children_.clear(); }

HTREEITEM CNodeItem::GetTreeItem() { return treeItem_; }

std::string CNodeItem::NodeFeature()
{
    std::string feature;
    try {
        // A failed read may leave something in the string; clearing it makes the node count as a
        // group.
        if (!GetDataMgr() || !GetDataMgr()->GetFeature(GetName(), &feature)) feature.clear();
    } catch (const std::exception&) {
        feature.clear();
    }
    return feature;
}

}  // namespace Qvui
