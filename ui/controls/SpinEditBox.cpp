/*
 * Implements the spin box of whole numbers and the arrow helper that the decimal spin box uses
 * too. CSpinArrows holds just a control id and looks the window up when it is needed, so a box
 * without arrows runs the same code with id 0. An arrow click reaches OnDeltaPos, which reads the
 * field, steps the value, stores it and writes it back through WriteValue. RefreshValue hands the
 * arrows the limits in shown units.
 */
#include "ui/controls/SpinEditBox.h"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "framework/model/IDataMgr.h"
#include "win/ccbars.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/message.h"
#include "win/window.h"

namespace Qvui {

CSpinArrows::CSpinArrows(Qvpf::IDataMgr* dataMgr, const std::string& name)
{
    if (!dataMgr) return;
    std::u16string dlls;
    DWORD id = 0;
    try {
        // A failed lookup leaves id 0, the mark for a box without arrows that the other methods
        // test; an exception from the model ends the same way.
        if (dataMgr->GetResource(name, "SubResource", &dlls, &id)) id_ = static_cast<int>(id);
    } catch (const std::exception&) {
        id_ = 0;
    }
}

HWND CSpinArrows::GetWindow(HWND dialog) const { return id_ != 0 ? GetDlgItem(dialog, id_) : nullptr; }

bool CSpinArrows::Init(CCtrlBase& box, bool bound)
{
    if (bound && box.IsFeatureInModel()) return true;
    // The base hid the field and its label already.
    if (HWND arrows = GetWindow(box.GetDlgWindow())) box.SetDisplayState(kStateHidden, arrows);
    return false;
}

void CSpinArrows::ApplyState(CCtrlBase& box)
{
    box.ApplyDisplayState(nullptr);
    if (HWND arrows = GetWindow(box.GetDlgWindow())) box.ApplyDisplayState(arrows);
}

bool CSpinArrows::IsId(CCtrlBase& box, int id) const
{
    // Id 0 is excluded on both sides, or a box without arrows would claim messages that carry no
    // control id.
    return (id != 0 && id == box.GetCtrlId()) || (id_ != 0 && id == id_);
}

bool CSpinArrows::IsWindow(CCtrlBase& box, HWND window) const
{
    // Without arrows GetWindow gives null, so a null window, as GetFocus may return, would
    // otherwise match it.
    if (!window) return false;
    return window == box.GetWindow() || window == GetWindow(box.GetDlgWindow());
}

bool CSpinArrows::HasFocus(CCtrlBase& box) const { return IsWindow(box, GetFocus()); }

void CSpinArrows::SetRange(HWND dialog, int minimum, int maximum) const
{
    if (HWND arrows = GetWindow(dialog))
        SendMessageW(arrows, UDM_SETRANGE32, static_cast<WPARAM>(minimum), static_cast<LPARAM>(maximum));
}

void CSpinArrows::SetPosition(HWND dialog, int value) const
{
    if (HWND arrows = GetWindow(dialog)) SendMessageW(arrows, UDM_SETPOS32, 0, value);
}

CSpinEditBox::CSpinEditBox(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name)
    : CEditBox_Value(uiInfo, dataMgr, dialog, name), arrows_(dataMgr, name)
{
    SetScale(1);
}

// The base Init runs first, as the argument, and its result decides whether the arrows are hidden.
bool CSpinEditBox::Init(CToolTip* toolTip) { return arrows_.Init(*this, CEditBox_Value::Init(toolTip)); }

void CSpinEditBox::UpdateDisplayState() { arrows_.ApplyState(*this); }

bool CSpinEditBox::IsCtrlId(int id) { return arrows_.IsId(*this, id); }

bool CSpinEditBox::IsCtrlWindow(HWND window) { return arrows_.IsWindow(*this, window); }

LRESULT CSpinEditBox::OnDeltaPos(CMsgInfo& msg)
{
    auto* step = reinterpret_cast<NMUPDOWN*>(msg.lParam);
    CDspInfo* info = GetDspInfo();
    if (!step || !info || !arrows_.HasFocus(*this)) return 0;
    std::u16string text = ReadText();
    // FilterInput answers true for a refused text; the step then starts from the stored value.
    int value = FilterInput(&text) ? info->GetValue() : ToStoredValue(ValueOfText(text));
    step->iPos = value;
    arrows_.SetPosition(GetDlgWindow(), value);
    // The sum is made in 64 bits and clamped to int before the limits apply: 2147483647 plus 1
    // would overflow an int. With a maximum of 99, a step up from 99 gives 100 and is held at 99.
    const int64_t next = static_cast<int64_t>(value) + step->iDelta;
    value = WithinLimits(static_cast<int>(std::clamp<int64_t>(next, INT32_MIN, INT32_MAX)));
    info->SetValue(value);
    // The field shows the step even when the setting stays as it was (a refused text, a step at a limit).
    WriteValue(ToDisplayValue(value));
    if (info->StoreValue()) msg.PostRefresh();
    return 1;
}

void CSpinEditBox::RefreshValue(int flags, bool loaded)
{
    CEditBox_Value::RefreshValue(flags, loaded);
    arrows_.SetRange(GetDlgWindow(), ToDisplayValue(GetMinValue()), ToDisplayValue(GetMaxValue()));
}

LRESULT CSpinEditBox::OnTextUpdate(CMsgInfo& /*msg*/)
{
    // The text as read is kept for comparison, so that only a text that had commas is written
    // back: "1,200" becomes "1200".
    const std::u16string read = ReadText();
    std::u16string text = read;
    text.erase(std::remove(text.begin(), text.end(), u','), text.end());
    if (IsLengthValid(text)) {
        if (text != read) WriteText(text);
    } else {
        SendMessageW(GetWindow(), EM_UNDO, 0, 0);
    }
    // Emptying the buffer after each update leaves just the next edit to undo, and keeps a later
    // undo from bringing a refused text back.
    SendMessageW(GetWindow(), EM_EMPTYUNDOBUFFER, 0, 0);
    return 1;
}

void CSpinEditBox::WriteValue(int value)
{
    arrows_.SetPosition(GetDlgWindow(), value);
    CEditBox_Value::WriteValue(value);
}

int CSpinEditBox::GetSpinCtrlId() { return arrows_.GetId(); }

}  // namespace Qvui
