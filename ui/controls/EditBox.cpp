#include "ui/controls/EditBox.h"

#include <algorithm>
#include <cwctype>
#include <exception>

#include "framework/jcl/JobString.h"
#include "framework/model/IDataMgr.h"
#include "ui/controls/HotKeyEvent.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/message.h"
#include "win/msgbox.h"
#include "win/window.h"

namespace Qvui {

namespace {

// Whether a message to an edit window is the user's typing that may change its text (characters, Backspace and
// Ctrl+Z among them, Delete, paste, cut, clear, undo).
bool IsTypingMessage(UINT message, WPARAM wParam)
{
    switch (message) {
    case WM_CHAR:
    case WM_PASTE:
    case WM_CUT:
    case WM_CLEAR:
    case WM_UNDO: return true;
    case WM_KEYDOWN: return wParam == VK_DELETE;
    default: return false;
    }
}

}  // namespace

CEditBox::CEditBox(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name)
    : CCtrlBase(uiInfo, dataMgr, dialog, name, 3)
{
}

CEditBox::~CEditBox()
{
    if (savedProc_ && IsWindow(subclassed_)) {
        SetWindowLongPtrW(subclassed_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(savedProc_));
        SetWindowLongPtrW(subclassed_, GWLP_USERDATA, 0);
    }
}

bool CEditBox::IsSelfValidating() { return true; }

void CEditBox::OnCancel(CMsgInfo& /*msg*/) { cancelled_ = true; }

void CEditBox::InitControl(CMsgInfo& msg)
{
    cancelled_ = false;
    Refresh(msg);
}

bool CEditBox::Refresh(CMsgInfo& msg)
{
    const bool result = CCtrlBase::Refresh(msg);
    Subclass();
    return result;
}

LRESULT CEditBox::OnCommand(CMsgInfo& msg)
{
    if (msg.message != WM_COMMAND) return 0;
    switch (HIWORD(msg.wParam)) {
    case EN_KILLFOCUS: return OnKillFocus(msg);
    case EN_UPDATE: return OnTextUpdate(msg);
    default: return 0;
    }
}

void CEditBox::RefreshValue(int /*flags*/, bool /*loaded*/)
{
    ShowText();
    CDspInfo* info = GetDspInfo();
    if (info && GetWindow())
        SendMessageW(GetWindow(), EM_LIMITTEXT, static_cast<WPARAM>(std::max(info->GetMaxLength(), 0)), 0);
    checker_ = std::make_unique<Qvpf::CCheckStringCode>(GetDataMgr() ? GetDataMgr()->GetDeviceModelMgr() : nullptr,
                                                        GetFeatureName());
}

void CEditBox::RefreshState()
{
    CDspInfo* info = GetDspInfo();
    if (info && GetWindow()) {
        lastGood_ = info->GetText();
        SetWindowTextW(GetWindow(), lastGood_.c_str());
    }
    UpdateDisplayState();
}

LRESULT CEditBox::OnTextUpdate(CMsgInfo& /*msg*/)
{
    CDspInfo* info = GetDspInfo();
    if (!info) return 1;
    const std::u16string text = ReadText();
    if (text != info->GetText()) info->SetText(text);
    return 1;
}

LRESULT CEditBox::OnKillFocus(CMsgInfo& msg)
{
    CDspInfo* info = GetDspInfo();
    if (!info) return 1;
    const std::u16string text = info->GetText();
    if (!IsLengthValid(text)) {
        // The field's text change puts the good text back into the binding.
        SetWindowTextW(GetWindow(), lastGood_.c_str());
        const auto end = static_cast<LPARAM>(info->GetText().size());
        SendMessageW(GetWindow(), EM_SETSEL, static_cast<WPARAM>(end), end);
    } else {
        lastGood_ = text;
        if (info->StoreValue()) msg.PostRefresh();
    }
    SendMessageW(GetWindow(), EM_EMPTYUNDOBUFFER, 0, 0);
    return 1;
}

bool CEditBox::Validate()
{
    // The field may still hold the focus when the page is left, applied or closed with Enter: its text is taken
    // here, as its focus loss would take it, so that nothing typed is lost. A text the box refuses gives way to
    // the last good one, as at the focus loss: this box has no message to say why, so the page is not held.
    CDspInfo* info = GetDspInfo();
    if (!info || !GetWindow() || info->GetState() != kStateNormal) return true;
    const std::u16string text = ReadText();
    if (!IsLengthValid(text)) {
        WriteText(lastGood_);
        return true;
    }
    lastGood_ = text;
    info->SetText(text);
    info->StoreValue();
    return true;
}

bool CEditBox::IsLengthValid(const std::u16string& text)
{
    CDspInfo* info = GetDspInfo();
    if (!info) return false;
    const auto length = static_cast<int64_t>(text.size());
    return length >= info->GetMinLength() && length <= info->GetMaxLength() && IsCharsetValid(text);
}

bool CEditBox::IsCharsetValid(const std::u16string& /*text*/) { return true; }

int CEditBox::GetUnits()
{
    const std::string units = ReadSetting("Units");
    if (units == "Inches") return kUnitsInches;
    if (units == "Point") return kUnitsPoints;
    return kUnitsMillimeters;
}

std::u16string CEditBox::ReadText()
{
    HWND edit = GetWindow();
    if (!edit) return {};
    const auto length = static_cast<int>(SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0));
    if (length <= 0) return {};
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    const UINT read = GetDlgItemTextW(GetDlgWindow(), GetCtrlId(), text.data(), length + 1);
    text.resize(std::min<size_t>(read, static_cast<size_t>(length)));
    return text;
}

void CEditBox::WriteText(const std::u16string& text)
{
    SetDlgItemTextW(GetDlgWindow(), GetCtrlId(), text.c_str());
    const auto end = static_cast<LPARAM>(text.size());
    SendMessageW(GetWindow(), EM_SETSEL, static_cast<WPARAM>(end), end);
}

bool CEditBox::FilterInput(std::u16string* /*text*/) { return false; }

void CEditBox::ShowInputError() {}

bool CEditBox::ShouldValidate(CMsgInfo* msg)
{
    if (!msg) return false;
    if (msg->message != WM_COMMAND || HIWORD(msg->wParam) != EN_KILLFOCUS) return true;
    return !validating_ && !cancelled_ && !IsCancelPending() && !IsRelatedCtrlFocused(msg);
}

LRESULT CEditBox::EditWindowProc(CMsgInfo& msg)
{
    CHotKeyEvent event(msg, GetDataMgr(), this, subclassed_, GetDlgWindow());
    if (event.HandleKey() != 0) return 0;
    if (!savedProc_) return E_FAIL;
    if (!IsTypingMessage(msg.message, msg.wParam))
        return CallWindowProcW(savedProc_, subclassed_, msg.message, msg.wParam, msg.lParam);
    // The user's own change of the text marks the page changed at once, before the text is stored: the page's
    // refresh would put the stored value over the typed one.
    const std::u16string before = ReadText();
    const LRESULT result = CallWindowProcW(savedProc_, subclassed_, msg.message, msg.wParam, msg.lParam);
    if (IsWindow(subclassed_) && ReadText() != before)
        SendMessageW(GetDlgWindow(), WM_APP_FIELD_EDITED, static_cast<WPARAM>(GetCtrlId()), 0);
    return result;
}

void CEditBox::Subclass()
{
    HWND edit = GetWindow();
    if (savedProc_ || !edit) return;
    subclassed_ = edit;
    savedProc_ =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SharedEditProc)));
    SetWindowLongPtrW(edit, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

bool CEditBox::IsCancelPending()
{
    HWND focus = GetFocus();
    if (!focus) return false;
    HWND dialog = GetDlgWindow();
    const int id = GetDlgCtrlID(focus);
    if (GetParent(focus) == dialog && (id == IDCANCEL || id == 3110 || id == 3033)) {
        if (ReadSetting("IsDefultCancelBtnDown") == "True") {
            PostMessageW(focus, WM_APP_PENDING_COMMAND, 0, static_cast<LPARAM>(GetCtrlId()));
            return true;
        }
    }
    HWND sheet = dialog ? GetParent(dialog) : nullptr;
    return sheet && GetParent(focus) == sheet && id == IDCANCEL;
}

bool CEditBox::IsRelatedCtrlFocused(CMsgInfo* msg)
{
    if (!msg || !GetDataMgr()) return false;
    DWORD id = 0;
    try {
        const std::string related = GetDataMgr()->GetLayoutAttrID("*RelatedCtrlID:", GetName());
        std::u16string dlls;
        if (related.empty() || !GetDataMgr()->GetResource(related, "Resource", &dlls, &id)) return false;
    } catch (const std::exception&) {
        return false;
    }
    // No refresh here: it would put the stored text over the one whose check waits.
    HWND partner = GetDlgItem(GetDlgWindow(), static_cast<int>(id));
    return partner && GetFocus() == partner;
}

void CEditBox::LoadAcceptedText(std::u16string* accepted)
{
    if (!GetDataMgr() || FAILED(GetDataMgr()->GetOption(GetFeatureName(), accepted))) accepted->clear();
}

void CEditBox::CheckOnKillFocus(CMsgInfo& msg, std::u16string* accepted)
{
    // A good text is stored whenever the field is left, also when its check is deferred, so that a text kept
    // past its partner field is not lost however the page is left afterwards.
    const std::u16string text = ReadText();
    const bool valid = IsLengthValid(text);
    if (!valid && !ShouldValidate(&msg)) return;
    if (valid) {
        *accepted = text;
        CDspInfo* info = GetDspInfo();
        if (!info) return;
        info->SetText(text);
        // Only a changed text refreshes the page: the refresh marks the sheet changed.
        if (info->StoreValue()) msg.PostRefresh();
        return;
    }
    ShowInputError();
    SetWindowTextW(GetWindow(), accepted->c_str());
    SetFocusOnEdit();
}

bool CEditBox::CheckBeforeLeaving(std::u16string* accepted)
{
    CDspInfo* info = GetDspInfo();
    if (!info || info->GetState() != kStateNormal) return true;
    // A good text is stored here too: the field may still hold the focus when the page is left or closed.
    const std::u16string text = ReadText();
    if (IsLengthValid(text)) {
        *accepted = text;
        info->SetText(text);
        info->StoreValue();
        return true;
    }
    validating_ = true;
    ShowInputError();
    SetFocusOnEdit();
    WriteText(*accepted);
    validating_ = false;
    return false;
}

void CEditBox::SetFocusOnEdit()
{
    if (GetWindow()) SetFocus(GetWindow());
}

LRESULT CALLBACK CEditBox::SharedEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* box = reinterpret_cast<CEditBox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!box) return DefWindowProcW(window, message, wParam, lParam);
    CMsgInfo msg(message, wParam, lParam, box->GetDlgWindow());
    // Nothing thrown inside a control may unwind through the window system.
    try {
        return box->EditWindowProc(msg);
    } catch (const std::exception&) {
        return 0;
    }
}

std::u16string ToMultilineText(const std::u16string& text)
{
    std::u16string result;
    result.reserve(text.size());
    for (char16_t c : text) {
        if (c == u'\n') result += u'\r';
        result += c;
    }
    return result;
}

bool IsAllBlank(std::u16string text)
{
    if (text.empty()) return false;
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return std::iswspace(static_cast<wint_t>(c)); });
}

}  // namespace Qvui
