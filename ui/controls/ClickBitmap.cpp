/*
 * Handles the cursor and left-press messages ahead of the base picture's procedure, which gets the
 * rest and the presses that OnClick declines with 0.
 */
#include "ui/controls/ClickBitmap.h"

#include "win/message.h"
#include "win/metrics.h"
#include "win/window.h"

namespace Qvui {

CClickBitmap::~CClickBitmap() = default;

void CClickBitmap::InitControl(CMsgInfo& msg) { CBitmapCtrl::InitControl(msg); }

LRESULT CClickBitmap::BitmapWindowProc(CMsgInfo& msg)
{
    switch (msg.message) {
    case WM_SETCURSOR: return OnSetCursor(msg);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (OnClick(msg) != 0) return 1;
        break;
    default: break;
    }
    return CBitmapCtrl::BitmapWindowProc(msg);
}

LRESULT CClickBitmap::OnSetCursor(CMsgInfo& /*msg*/)
{
    HWND window = GetWindow();
    if (window && IsWindowEnabled(window) && IsWindowVisible(window)) SetCursor(LoadCursorW(nullptr, IDC_HAND));
    // Returning 1 ends the cursor handling, so default processing cannot replace the hand.
    return 1;
}

LRESULT CClickBitmap::OnClick(CMsgInfo& /*msg*/) { return 1; }

}  // namespace Qvui
