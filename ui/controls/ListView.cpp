/*
 * Refreshes once on setup and answers clicks and item changes with 1 without acting on them. The
 * feature is rebound before its state is read, so UpdateState works on the current binding.
 */
#include "ui/controls/ListView.h"

namespace Qvui {

CListView::~CListView() = default;

void CListView::InitControl(CMsgInfo& msg) { Refresh(msg); }

LRESULT CListView::OnClick(CMsgInfo& /*msg*/) { return 1; }

LRESULT CListView::OnDblClick(CMsgInfo& /*msg*/) { return 1; }

LRESULT CListView::OnItemChanged(CMsgInfo& /*msg*/) { return 1; }

int CListView::GetRefreshFlags()
{
    int flags = 0;
    if (RebindFeature()) flags |= kRefreshRebound;
    if (CDspInfo* info = GetDspInfo(); info && info->UpdateState()) flags |= kRefreshStateChanged;
    return flags;
}

}  // namespace Qvui
