// The tree of a layout item: the root of its "*Node:" items in a tree view. It only shows the nodes; a plain
// tree is built once and never rebuilt.
#pragma once

#include <string>

#include "ui/controls/NodeItem.h"

namespace Qvui {

class CTreeView : public CNodeItem {
public:
    CTreeView(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name);
    ~CTreeView() override;

    // Builds the nodes; a tree without any is hidden and dropped.
    bool Init(CToolTip* toolTip) override;
    // Inserts the nodes into the tree view.
    void InitControl(CMsgInfo& msg) override;
    // Rebuilds the nodes when GetRefreshFlags asks for it (never for a plain tree).
    bool Refresh(CMsgInfo& msg) override;
    int GetRefreshFlags() override;
};

}  // namespace Qvui
