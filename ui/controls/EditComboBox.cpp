/*
 * Joins a combo box to the edit child inside it. Refresh hooks that child by replacing its window
 * procedure; from then on SharedEditProc finds the control through the window's user data and
 * offers each message to the hot-key handler before the original procedure. The destructor undoes
 * the hook. Text changes and focus loss arrive as combo notifications and go to virtual handlers
 * that do nothing here.
 */
#include "ui/controls/EditComboBox.h"

#include <exception>

#include "ui/controls/DspInfo_Select.h"
#include "ui/controls/HotKeyEvent.h"
#include "ui/controls/MsgHelpers.h"
#include "ui/controls/OwnerDrawRows.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/message.h"
#include "win/msgbox.h"
#include "win/window.h"

namespace Qvui {
CEditComboBox::~CEditComboBox()
{
    // The edit child may already be destroyed along with its dialog. The procedure is restored
    // before the user data is cleared, because SharedEditProc without an object falls back to
    // DefWindowProcW.
    if (savedProc_ && IsWindow(edit_)) {
        SetWindowLongPtrW(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(savedProc_));
        SetWindowLongPtrW(edit_, GWLP_USERDATA, 0);
    }
}

bool CEditComboBox::IsCtrlWindow(HWND window)
{
    return CComboBox::IsCtrlWindow(window) || (window && window == edit_);
}

void CEditComboBox::OnCancel(CMsgInfo& /*msg*/) { flags_ |= kCancelPending; }

void CEditComboBox::InitControl(CMsgInfo& msg)
{
    // A pending cancel has no other reset in this class; it lasts until the control is initialised
    // again.
    flags_ = 0;
    CComboBox::InitControl(msg);
}

bool CEditComboBox::Refresh(CMsgInfo& msg)
{
    const bool result = CCtrlBase::Refresh(msg);
    Subclass();
    return result;
}

LRESULT CEditComboBox::OnCommand(CMsgInfo& msg)
{
    if (msg.message == WM_COMMAND) {
        if (HIWORD(msg.wParam) == CBN_KILLFOCUS) return OnEditKillFocus(msg);
        if (HIWORD(msg.wParam) == CBN_EDITUPDATE) return OnEditUpdate(msg);
    }
    return CComboBox::OnCommand(msg);
}

void CEditComboBox::RefreshState()
{
    CDspInfo* info = GetDspInfo();
    SetEditText(FormatText(info ? info->GetText() : std::u16string()));
    UpdateDisplayState();
}

void CEditComboBox::RefreshWith(int flags, bool loaded)
{
    CDspInfo* info = GetDspInfo();
    HWND window = GetWindow();
    if (info && window && (flags & (kRefreshRebound | kRefreshOptionsChanged)))
        FillOptionRows(this, CB_RESETCONTENT, CB_ADDSTRING);
    if (info && window && (flags != 0 || loaded) && info->GetSelectedIndex() < info->GetOptionCount())
        SendMessageW(window, CB_SETCURSEL, info->GetVisibleOptionCount(info->GetSelectedIndex()), 0);
    RefreshValue(flags, loaded);
    // Must follow CB_SETCURSEL, which puts the selected row's text into the edit field; the
    // binding's text has to be written last.
    RefreshState();
    UpdateToolTipText();
}

void CEditComboBox::ReadEditText(std::u16string* text)
{
    text->clear();
    const auto length = static_cast<int>(SendMessageW(GetWindow(), WM_GETTEXTLENGTH, 0, 0));
    if (length <= 0) return;
    // The extra character is for the terminating null, which the returned count leaves out: a text
    // of 3 uses a buffer of 4 and is cut back to 3.
    text->resize(static_cast<size_t>(length) + 1);
    const UINT read = GetDlgItemTextW(GetDlgWindow(), GetCtrlId(), text->data(), length + 1);
    text->resize(read);
}

LRESULT CEditComboBox::OnEditUpdate(CMsgInfo& /*msg*/) { return 1; }

LRESULT CEditComboBox::OnEditKillFocus(CMsgInfo& /*msg*/) { return 1; }

bool CEditComboBox::ShouldShowError(CMsgInfo* msg)
{
    if (!msg) return false;
    if (msg->message != WM_COMMAND || HIWORD(msg->wParam) != CBN_KILLFOCUS) return true;
    HWND focus = GetFocus();
    // GetFocus gives null when the focus belongs to another thread's window. The error is then
    // reported without looking at the flags, which count only when the new focus window is known.
    if (!focus) return true;
    const int id = GetDlgCtrlID(focus);
    if (GetParent(focus) == GetDlgWindow() && (id == IDCANCEL || id == 3110 || id == 3033)) return false;
    return (flags_ & (kReportingError | kCancelPending)) == 0;
}

void CEditComboBox::Subclass()
{
    // Refresh calls this each time. Hooking twice would save SharedEditProc as the original
    // procedure, and forwarding a message would then call itself without end.
    if (savedProc_ || !GetWindow()) return;
    HWND last = LastChildWindow(GetWindow());
    if (!last) return;
    edit_ = last;
    // Set before the procedure is swapped, so the first message through SharedEditProc already
    // finds its object.
    SetWindowLongPtrW(edit_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    savedProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CEditComboBox::SharedEditProc)));
}

LRESULT CEditComboBox::EditWindowProc(CMsgInfo& msg)
{
    CHotKeyEvent event(msg, GetDataMgr(), this, edit_, GetDlgWindow());
    // A nonzero result ends the message here; zero lets it go on to the edit child's own
    // procedure.
    if (const LRESULT handled = event.HandleKey()) return handled;
    if (savedProc_) return CallWindowProcW(savedProc_, edit_, msg.message, msg.wParam, msg.lParam);
    return E_FAIL;
}

LRESULT CALLBACK CEditComboBox::SharedEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* box = reinterpret_cast<CEditComboBox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!box) return DefWindowProcW(window, message, wParam, lParam);
    CMsgInfo msg(message, wParam, lParam, box->GetWindow());
    // Nothing thrown inside a control may unwind through the window system.
    try {
        return box->EditWindowProc(msg);
    } catch (const std::exception&) {
        return 0;
    }
}

void CEditComboBox::SetEditText(const std::u16string& text)
{
    SetDlgItemTextW(GetDlgWindow(), GetCtrlId(), text.c_str());
    const auto end = static_cast<WORD>(text.size());
    // Equal start and end select nothing and put the caret behind the last character.
    SendMessageW(GetWindow(), CB_SETEDITSEL, 0, MAKELPARAM(end, end));
}

}  // namespace Qvui
