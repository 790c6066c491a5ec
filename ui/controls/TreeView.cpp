/*
 * Builds the child nodes of a tree control and inserts them at the root of its tree view. Init has
 * to create the nodes before InitControl can insert them; Refresh repeats both steps, but only
 * when a derived class returns refresh flags.
 */
#include "ui/controls/TreeView.h"

#include "ui/controls/ToolTip.h"
#include "win/message.h"

namespace Qvui {

CTreeView::CTreeView(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name)
    : CNodeItem(uiInfo, dataMgr, dialog, name)
{
}

CTreeView::~CTreeView() = default;

bool CTreeView::Init(CToolTip* toolTip)
{
    SetTreeWindow(GetWindow());
    if (toolTip && GetWindow() && !NodeFeature().empty()) toolTip->AddToolForWindow(GetWindow());
    CreateChildren();
    if (!GetChildren().empty()) return true;
    SetDisplayState(kStateHidden, nullptr);
    return false;
}

void CTreeView::InitControl(CMsgInfo& /*msg*/)
{
    for (auto& child : GetChildren()) child->InsertTreeItem(TVI_ROOT);
}

bool CTreeView::Refresh(CMsgInfo& msg)
{
    if (GetRefreshFlags() == 0) return false;
    DeleteChildren();
    // Deleting TVI_ROOT empties the whole view; without it InitControl would insert the new nodes
    // beside the old ones.
    SendMessageW(GetTreeWindow(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    CreateChildren();
    if (GetChildren().empty()) SetDisplayState(kStateHidden, nullptr);
    InitControl(msg);
    return false;
}

int CTreeView::GetRefreshFlags() { return 0; }

}  // namespace Qvui
