/*
 * Updates the feature's state and then applies the display state; the refresh writes no text
 * itself, and a context menu request is answered with 0.
 */
#include "ui/controls/StaticControl.h"

namespace Qvui {

CStaticControl::~CStaticControl() = default;

void CStaticControl::InitControl(CMsgInfo& msg) { Refresh(msg); }

bool CStaticControl::Refresh(CMsgInfo& /*msg*/)
{
    GetRefreshFlags();
    if (GetDspInfo()) GetDspInfo()->UpdateState();
    UpdateDisplayState();
    return true;
}

LRESULT CStaticControl::ShowContextMenu(CMsgInfo& /*msg*/) { return 0; }

HWND CStaticControl::GetSubclassWindow() { return nullptr; }

}  // namespace Qvui
