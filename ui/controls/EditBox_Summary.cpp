/*
 * Makes an edit control behave like a menu button: gaining the focus hands it on at once and opens
 * the menu below the box. InitControl attaches the subclass, which ends right-button and
 * context-menu messages before the edit control sees them, and the colour handler gives the box
 * the look of an editable field.
 */
#include "ui/controls/EditBox_Summary.h"

#include "ui/controls/Menu.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/gdi.h"
#include "win/gdidraw.h"
#include "win/metrics.h"
#include "win/window.h"

namespace Qvui {

LRESULT CSubClass_Summary::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CONTEXTMENU:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: return 1;
    default: return CSubClassBase::WindowProc(window, message, wParam, lParam);
    }
}

void CEditBox_Summary::InitControl(CMsgInfo& msg)
{
    subClass_.Attach(GetWindow());
    CEditBox::InitControl(msg);
}

LRESULT CEditBox_Summary::OnCommand(CMsgInfo& msg)
{
    if (msg.message != WM_COMMAND || HIWORD(msg.wParam) != EN_SETFOCUS) return CEditBox::OnCommand(msg);
    HWND edit = GetWindow();
    HWND next = GetNextDlgTabItem(GetDlgWindow(), edit, FALSE);
    // GetNextDlgTabItem returns the box itself when the dialog has no other tab stop; the focus is
    // then dropped altogether, so the box never keeps it.
    SetFocus(next == edit ? nullptr : next);
    if (ShowSummaryMenu(GetMenuName())) msg.PostRefresh();
    return 1;
}

LRESULT CEditBox_Summary::OnCtlColorStatic(CMsgInfo& msg)
{
    auto dc = reinterpret_cast<HDC>(msg.wParam);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
}

bool CEditBox_Summary::ShowSummaryMenu(const std::string& menuName)
{
    if (menuName.empty()) return false;
    OpenMenuUnder(GetUIInfo(), GetDataMgr(), GetDlgWindow(), menuName, GetWindow());
    return true;
}

}  // namespace Qvui
