// A node of a tree built from the layout: its text is its feature's display name, or its own "Name" string for a
// group node, and its children are the "*Node:" items below it. A node whose feature the model lacks, and a group
// node left without children, are dropped while the tree is built.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "ui/controls/CtrlBase.h"
#include "win/ccviews.h"

namespace Qvui {

class CNodeItem : public CCtrlBase {
public:
    // Nodes deeper than this below the tree are not built: a layout that nests without end stops here.
    static constexpr int kMaxDepth = 256;

    CNodeItem(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name, int depth = 0);
    ~CNodeItem() override;

    // Reads the text and builds the children; false when the node is dropped. Never binds a feature.
    bool Init(CToolTip* toolTip) override;

    // Inserts the node, then its children, below the parent item of the tree window.
    virtual void InsertTreeItem(HTREEITEM parent);
    virtual void CreateChildren();
    virtual void GetItemText(std::u16string* text);
    virtual void SetItemText(const std::u16string& text);
    virtual HWND GetTreeWindow();
    virtual void SetTreeWindow(HWND window);
    virtual const std::list<std::unique_ptr<CNodeItem>>& GetChildren();
    virtual void DeleteChildren();
    virtual HTREEITEM GetTreeItem();

protected:
    // The layout's feature of the node; empty for a group node.
    std::string NodeFeature();

private:
    HTREEITEM treeItem_ = nullptr;
    HWND treeWindow_ = nullptr;
    std::u16string text_;
    std::list<std::unique_ptr<CNodeItem>> children_;
    int depth_;
};

}  // namespace Qvui
