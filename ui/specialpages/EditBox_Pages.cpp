/*
 * Carries a typed page list from the window to the stored setting. OnTextUpdate copies an edit of
 * valid length into the binding; losing the focus or confirming the dialog runs CheckAndStore,
 * which validates the binding's text and then either stores it or puts the last stored list back
 * in window and binding. Init must have run first, since without a binding there is nothing to
 * check and Validate answers true.
 */
#include "ui/specialpages/EditBox_Pages.h"

#include "framework/constraints/CstMessages.h"
#include "framework/jcl/JobString.h"
#include "framework/model/IDataMgr.h"
#include "framework/util/TextConversion.h"
#include "ui/display/MsgInfo.h"
#include "ui/specialpages/CstHandler_InsertOptions.h"
#include "ui/specialpages/DspInfo_Pages.h"
#include "ui/specialpages/PageList.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/message.h"
#include "win/msgbox.h"
#include "win/window.h"

namespace Qvui {

CEditBox_Pages::CEditBox_Pages(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name)
    : CEditBox(uiInfo, dataMgr, dialog, name)
{
}

// The binding keeps the handler as its context: it goes first.
CEditBox_Pages::~CEditBox_Pages() { SetDspInfo(nullptr); }

bool CEditBox_Pages::Init(CToolTip* toolTip)
{
    // A repeated call must stop here: a new handler would free the one the existing binding still
    // uses as its context.
    if (GetDspInfo()) return true;
    if (!CCtrlBase::Init(toolTip)) return false;
    Qvpf::IDataMgr* data = GetDataMgr();
    handler_ = std::make_unique<CCstHandler_InsertOptions>(data ? data->GetCstHandler() : nullptr, data);
    SetDspInfo(new CDspInfo_Pages(data, handler_.get()));
    return true;
}

void CEditBox_Pages::UpdateDisplayState()
{
    if (ReadSetting("InsertOptions") == "Before" && ReadSetting("IsOpenAddInsertsDialog") == "True") {
        // Window, binding and setting are cleared together, so that no later check can store the
        // old list again.
        if (GetWindow()) SetWindowTextW(GetWindow(), u"");
        if (CDspInfo* info = GetDspInfo()) info->SetText(u"");
        if (GetDataMgr()) GetDataMgr()->SetOption("InsertPages", std::u16string());
    }
    ApplyDisplayState(nullptr);
}

bool CEditBox_Pages::Validate()
{
    CDspInfo* info = GetDspInfo();
    if (!info || info->GetState() == kStateDimmed || info->GetState() == kStateHidden) return true;
    return CheckAndStore();
}

LRESULT CEditBox_Pages::OnTextUpdate(CMsgInfo& /*msg*/)
{
    CDspInfo* info = GetDspInfo();
    std::u16string text = ReadText();
    const int limit = info ? info->GetMaxLength() : 0;
    if (limit >= 0 && text.size() > static_cast<size_t>(limit)) text.resize(static_cast<size_t>(limit));
    if (HWND ok = GetDlgItem(GetDlgWindow(), IDOK)) EnableWindow(ok, !text.empty());
    if (info) {
        if (IsLengthValid(text)) {
            if (text != info->GetText()) info->SetText(text);
        } else {
            SendMessageW(GetWindow(), EM_UNDO, 0, 0);
        }
    }
    // With the buffer emptied, the next EM_UNDO can take back just the edit that follows this one.
    SendMessageW(GetWindow(), EM_EMPTYUNDOBUFFER, 0, 0);
    return 1;
}

LRESULT CEditBox_Pages::OnKillFocus(CMsgInfo& msg)
{
    // Not while the message of an earlier check is up, nor when the user is leaving by Cancel or Defaults.
    if (ShouldValidate(&msg) && CheckAndStore()) msg.PostRefresh();
    return 1;
}

int CEditBox_Pages::ValidatePageList(const std::u16string& text)
{
    if (text.empty()) return kPageListValid;
    if (Qvpf::CCheckStringCode* checker = GetChecker(); checker && checker->IsValid(text, true) == 0)
        return kPageListSyntax;
    CDspInfo* info = GetDspInfo();
    // Without a binding both limits are 0, which refuses every number but 0.
    return CheckPageList(Qvpf::WideToUtf8(text), info ? info->GetMinValue() : 0, info ? info->GetMaxValue() : 0);
}

bool CEditBox_Pages::CheckAndStore()
{
    CDspInfo* info = GetDspInfo();
    if (!info) return true;
    const int result = ValidatePageList(info->GetText());
    if (result == kPageListValid) {
        info->StoreValue();
        return true;
    }
    std::u16string stored;
    if (!GetDataMgr() || FAILED(GetDataMgr()->GetOption(GetFeatureName(), &stored))) stored.clear();
    WriteText(stored);
    info->SetText(stored);
    // This first pair serves results 1 to 3. For "9-5" within limits 1 to 99, CheckPageList
    // answers 4, as 5 is below 9, and that picks 4053 and 4054.
    DWORD caption = 4051, textId = 4052;
    if (result == kPageListReversed) caption = 4053, textId = 4054;
    if (result == kPageListOpenEnds) caption = 4055, textId = 4056;
    std::u16string strings;
    if (!GetDataMgr() || !GetDataMgr()->GetDefaultResourceDll("String", &strings)) strings.clear();
    // The message can take the focus from the box, and the flag keeps the resulting OnKillFocus
    // from checking again.
    SetValidating(true);
    Qvpf::CCstMessage_90(GetDataMgr(), strings, GetDlgWindow(), GetFeatureName()).ShowWithArgs(caption, textId);
    SetValidating(false);
    SetFocus(GetWindow());
    return false;
}

}  // namespace Qvui
