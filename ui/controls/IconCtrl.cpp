/*
 * Replaces a static window's procedure to paint up to two icons itself and passes the other
 * messages to the saved procedure. The window's user data leads from the shared static procedure
 * back to the object, so it is set when subclassing and cleared on destruction. A refresh loads
 * the value, lets UpdateIcon choose the icons, rebuilds the tooltip text and invalidates the area,
 * and the next WM_PAINT draws from the stored ids.
 */
#include "ui/controls/IconCtrl.h"

#include <exception>

#include "framework/model/IDataMgr.h"
#include "framework/util/TextConversion.h"
#include "ui/controls/ToolTip.h"
#include "win/cctips.h"
#include "win/gdi.h"
#include "win/gdidraw.h"
#include "win/message.h"
#include "win/resource.h"
#include "win/window.h"

namespace Qvui {

CIconCtrl::CIconCtrl(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name)
    : CCtrlBase(uiInfo, dataMgr, dialog, name, 3)
{
}

CIconCtrl::~CIconCtrl()
{
    // The window forgets the control even when another procedure was put over this one since.
    if (savedProc_ && IsWindow(subclassed_)) {
        // The old procedure goes back only while this one is still on top; otherwise the write
        // would cut out whoever subclassed later. In that case SharedIconProc can still be called,
        // and the cleared user data sends it to DefWindowProcW.
        if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(subclassed_, GWLP_WNDPROC)) == &CIconCtrl::SharedIconProc)
            SetWindowLongPtrW(subclassed_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(savedProc_));
        SetWindowLongPtrW(subclassed_, GWLP_USERDATA, 0);
    }
}

bool CIconCtrl::Init(CToolTip* toolTip)
{
    // Stored before the base call, so that an override reached from there already finds the
    // tooltip.
    SetToolTip(toolTip);
    return CCtrlBase::Init(toolTip);
}

void CIconCtrl::InitControl(CMsgInfo& msg)
{
    Subclass();
    Refresh(msg);
}

bool CIconCtrl::Refresh(CMsgInfo& /*msg*/)
{
    const int flags = GetRefreshFlags();
    const bool loaded = GetDspInfo() && GetDspInfo()->LoadValue();
    // Runs after LoadValue so that an override can choose the icon from the value just loaded, and
    // before the redraw that shows it.
    UpdateIcon();
    UpdateToolTipText();
    RefreshWith(flags, loaded);
    // NeedsRedraw answers true in this class, so the result is whether RedrawWindow succeeded; a
    // subclass can override it to save needless repaints.
    return NeedsRedraw(flags, loaded) ? InvalidateIcon() : false;
}

LRESULT CIconCtrl::OnToolTipText(CMsgInfo& msg)
{
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(msg.lParam);
    // The tip receives a pointer into toolTipText_, not a copy, so the string must stay in place
    // while the tip uses it.
    if (info && info->hdr.code == TTN_GETDISPINFOW) info->lpszText = toolTipText_.data();
    return 0;
}

bool CIconCtrl::WantsToolTip() { return wantsToolTip_; }

void CIconCtrl::SetIconId(int id) { iconId_ = id; }

void CIconCtrl::SetBackIconId(int id) { backIconId_ = id; }

LRESULT CIconCtrl::IconWindowProc(CMsgInfo& msg)
{
    if (msg.message == WM_PAINT) return OnPaint(msg);
    return CallSavedProc(msg);
}

bool CIconCtrl::InvalidateIcon()
{
    // The dialog's area is invalidated, not just the static window, so the dialog's background
    // under the icons is erased too; RDW_ALLCHILDREN takes the static window along.
    RECT rect{};
    GetIconRect(&rect);
    return RedrawWindow(GetDlgWindow(), &rect, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME) !=
           FALSE;
}

void CIconCtrl::SetToolTip(CToolTip* toolTip) { toolTip_ = toolTip; }

CToolTip* CIconCtrl::GetToolTip() { return toolTip_; }

void CIconCtrl::UpdateToolTipText()
{
    if (!toolTip_) return;
    toolTipText_ = Qvpf::RemoveMnemonics(GetDisplayText());
    // The choice is appended directly to the label; any separator has to come from the label
    // itself.
    if (CDspInfo* info = GetDspInfo()) toolTipText_ += info->GetOptionDisplayName(info->GetSelectedIndex());
    toolTip_->Update();
}

POINT CIconCtrl::GetIconPos() { return POINT{0, 0}; }

POINT CIconCtrl::GetBackIconPos() { return POINT{0, 0}; }

SIZE CIconCtrl::GetBackIconSize() { return SIZE{40, 40}; }

SIZE CIconCtrl::GetIconSize() { return SIZE{32, 32}; }

void CIconCtrl::DrawIconAt(HMODULE module, HDC dc, int id, POINT position, SIZE size)
{
    if (!module || id <= 0) return;
    const POINT at = ScaleToDpi(position, dc);
    const POINT extent = ScaleToDpi(POINT{size.cx, size.cy}, dc);
    // Sizes of 0 without LR_DEFAULTSIZE load the icon at its resource size; DrawIconEx then
    // stretches it to the scaled extent.
    auto icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, LR_SHARED));
    if (icon) DrawIconEx(dc, at.x, at.y, icon, extent.x, extent.y, 0, nullptr, DI_NORMAL);
}

POINT CIconCtrl::ScaleToDpi(POINT point, HDC dc)
{
    // At 120 dots per inch a length of 40 becomes 40 * 120 / 96 = 50, and 32 becomes 40.
    return POINT{MulDiv(point.x, GetDeviceCaps(dc, LOGPIXELSX), 96),
                 MulDiv(point.y, GetDeviceCaps(dc, LOGPIXELSY), 96)};
}

LRESULT CIconCtrl::OnPaint(CMsgInfo& /*msg*/)
{
    // Each icon from the module that holds it: a frame without a main icon is still found.
    HMODULE backModule = FindIconModule(backIconId_);
    HMODULE mainModule = FindIconModule(iconId_);
    PAINTSTRUCT paint{};
    // BeginPaint also validates the window's update region; without it WM_PAINT would keep coming
    // back.
    HDC dc = BeginPaint(GetWindow(), &paint);
    if (dc) {
        // The background goes first, since the main icon is drawn over it.
        if (backIconId_ != 0) DrawIconAt(backModule, dc, backIconId_, GetBackIconPos(), GetBackIconSize());
        if (iconId_ != 0) DrawIconAt(mainModule, dc, iconId_, GetIconPos(), GetIconSize());
    }
    EndPaint(GetWindow(), &paint);
    return 1;
}

void CIconCtrl::GetIconRect(RECT* rect)
{
    *rect = RECT{};
    // Without a window the rectangle stays empty.
    if (!GetWindow()) return;
    GetWindowRect(GetWindow(), rect);
    POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    ScreenToClient(GetDlgWindow(), &corners[0]);
    ScreenToClient(GetDlgWindow(), &corners[1]);
    *rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

bool CIconCtrl::NeedsRedraw(int /*flags*/, bool /*loaded*/) { return true; }

LRESULT CIconCtrl::CallSavedProc(CMsgInfo& msg)
{
    if (!savedProc_) return E_FAIL;
    return CallWindowProcW(savedProc_, subclassed_, msg.message, msg.wParam, msg.lParam);
}

void CIconCtrl::Subclass()
{
    HWND window = GetWindow();
    // Subclassing twice would save SharedIconProc as the old procedure, and CallSavedProc would
    // then call itself without end.
    if (savedProc_ || !window) return;
    subclassed_ = window;
    // The user data must be in place before the procedure changes, so that the first message
    // through SharedIconProc finds its control.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    savedProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CIconCtrl::SharedIconProc)));
}

// Does nothing here; a subclass sets its icon ids in an override, which Refresh calls each time.
void CIconCtrl::UpdateIcon() {}

LRESULT CALLBACK CIconCtrl::SharedIconProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* control = reinterpret_cast<CIconCtrl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!control) return DefWindowProcW(window, message, wParam, lParam);
    CMsgInfo msg(message, wParam, lParam, control->GetDlgWindow());
    // Nothing thrown inside a control may unwind through the window system.
    try {
        return control->IconWindowProc(msg);
    } catch (const std::exception&) {
        return 0;
    }
}

HMODULE CIconCtrl::FindIconModule(int id)
{
    if (id <= 0 || !GetDataMgr()) return nullptr;
    std::u16string dlls;
    // A failed lookup still goes on to FindResourceModule, with an empty list.
    if (!GetDataMgr()->GetDefaultResourceDll("Layout", &dlls)) dlls.clear();
    return GetDataMgr()->FindResourceModule(dlls, static_cast<DWORD>(id), RT_GROUP_ICON);
}

}  // namespace Qvui
