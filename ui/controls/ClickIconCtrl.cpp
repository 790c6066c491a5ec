/*
 * Drives a small mouse state machine from the icon window's messages and turns a press followed by
 * a release into one step of the feature. The state goes from normal to hot on a move, to pressed
 * on a button down and to released on a button up; leaving the window resets it to normal. The
 * frame icon and the icon's position both follow from this state, so a handler changes the state
 * first and redraws afterwards.
 */
#include "ui/controls/ClickIconCtrl.h"

#include <vector>

#include "framework/constraints/CstMessageCreator.h"
#include "framework/model/IDataMgr.h"
#include "ui/controls/BitmapCtrl.h"
#include "win/message.h"
#include "win/metrics.h"
#include "win/window.h"

namespace Qvui {

CClickIconCtrl::CClickIconCtrl(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name,
                               int x, int y)
    : CIconCtrl(uiInfo, dataMgr, dialog, name), offsetX_(x), offsetY_(y)
{
}

CClickIconCtrl::~CClickIconCtrl() = default;

void CClickIconCtrl::InitControl(CMsgInfo& msg)
{
    CIconCtrl::InitControl(msg);
    SetBackIconId(kFrameNormal);
}

LRESULT CClickIconCtrl::IconWindowProc(CMsgInfo& msg)
{
    switch (msg.message) {
    case WM_SETCURSOR: return OnSetCursor(msg);
    case WM_MOUSEMOVE: OnMouseMove(msg); break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: OnButtonDown(msg); return 0;
    case WM_LBUTTONUP: OnButtonUp(msg); return 0;
    case WM_MOUSELEAVE: OnMouseLeave(msg); break;
    default: break;
    }
    return CIconCtrl::IconWindowProc(msg);
}

POINT CClickIconCtrl::GetIconPos() { return ShiftWhenPressed(POINT{offsetX_, offsetY_}); }

void CClickIconCtrl::UpdateIcon() { SetIconId(GetIconId()); }

LRESULT CClickIconCtrl::OnSetCursor(CMsgInfo& /*msg*/)
{
    HWND window = GetWindow();
    if (window && IsWindowEnabled(window) && IsWindowVisible(window)) SetCursor(LoadCursorW(nullptr, IDC_HAND));
    return 1;
}

void CClickIconCtrl::OnButtonDown(CMsgInfo& /*msg*/)
{
    mouseState_ = kMousePressed;
    UpdateBackIcon();
    InvalidateIcon();
}

void CClickIconCtrl::OnButtonUp(CMsgInfo& msg)
{
    // A release counts only after a press here. Leaving the window while pressed resets the state,
    // so coming back and releasing does not click.
    if (mouseState_ != kMousePressed) return;
    // The state changes before OnClick runs, so another release arriving during its messages
    // cannot click a second time.
    mouseState_ = kMouseReleased;
    OnClick(msg);
    msg.PostRefresh();
}

void CClickIconCtrl::OnMouseMove(CMsgInfo& /*msg*/)
{
    // Windows drops a leave request once it has delivered WM_MOUSELEAVE, so the request is renewed
    // on each move, before the early return below.
    TrackMouseLeave();
    // A pressed button stays pressed while the mouse moves, and a hot one needs no redraw. After a
    // click the first move brings the hot frame back.
    if (mouseState_ != kMouseNormal && mouseState_ != kMouseReleased) return;
    mouseState_ = kMouseHot;
    UpdateBackIcon();
    InvalidateIcon();
}

void CClickIconCtrl::OnMouseLeave(CMsgInfo& /*msg*/)
{
    mouseState_ = kMouseNormal;
    UpdateBackIcon();
    InvalidateIcon();
}

LRESULT CClickIconCtrl::OnClick(CMsgInfo& /*msg*/)
{
    CDspInfo* info = GetDspInfo();
    if (!info || !GetDataMgr() || info->GetOptionCount() == 0) return 1;
    std::u16string strings;
    if (!GetDataMgr()->GetDefaultResourceDll("String", &strings)) strings.clear();
    Qvpf::CCstMessageCreator creator(GetDataMgr(), strings, GetDlgWindow());
    // The next option is an index among all options, while the binding wants a row among the shown
    // ones, hence the conversion.
    info->SelectOptionChecked(&creator, info->GetVisibleOptionCount(info->NextSelectableIndex()));
    return 1;
}

void CClickIconCtrl::TrackMouseLeave()
{
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = GetWindow();
    if (track.hwndTrack) TrackMouseEvent(&track);
}

int CClickIconCtrl::GetIconId()
{
    CDspInfo* info = GetDspInfo();
    if (!info || !GetDataMgr() || info->GetOptionCount() == 0) return 0;
    std::vector<std::string> values;
    if (FAILED(GetDataMgr()->GetOptionAttribute(GetFeatureName(), info->GetOptionName(info->GetSelectedIndex()),
                                                "*Icon:", &values)))
        return 0;
    return PictureIdOfValues(values);
}

void CClickIconCtrl::UpdateBackIcon()
{
    // The released state has no frame of its own: the frame stays as it is until the next move or
    // leave.
    switch (mouseState_) {
    case kMouseNormal: SetBackIconId(kFrameNormal); break;
    case kMouseHot: SetBackIconId(kFrameHot); break;
    case kMousePressed: SetBackIconId(kFramePressed); break;
    default: break;
    }
}

POINT CClickIconCtrl::ShiftWhenPressed(POINT point)
{
    if (mouseState_ == kMousePressed) return POINT{point.x + 1, point.y + 1};
    return point;
}

}  // namespace Qvui
