/*
 * Translates between the two states of a box and the names of a feature's options. A click goes
 * from the box to an option index, then to a row, then to the constraint engine; RefreshState goes
 * the other way and sets the box from the selected option. Both rely on FindBoolOptionIndex.
 */
#include "ui/controls/CheckBox.h"

#include "framework/constraints/CstMessageCreator.h"
#include "framework/model/IDataMgr.h"
#include "win/controls.h"
#include "win/dialog.h"

namespace Qvui {

CCheckBox::CCheckBox(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name)
    : CCtrlBase(uiInfo, dataMgr, dialog, name, 0)
{
}

CCheckBox::~CCheckBox() = default;

void CCheckBox::InitControl(CMsgInfo& msg) { Refresh(msg); }

LRESULT CCheckBox::OnCommand(CMsgInfo& msg)
{
    CDspInfo* info = GetDspInfo();
    if (!info) return 1;
    std::u16string strings;
    if (!GetDataMgr()->GetDefaultResourceDll("String", &strings)) strings.clear();
    Qvpf::CCstMessageCreator creator(GetDataMgr(), strings, GetDlgWindow());
    const bool checked = IsDlgButtonChecked(GetDlgWindow(), GetCtrlId()) == BST_CHECKED;
    // The binding takes a row among the shown options: a hidden option before this one moves it up.
    const uint32_t option = FindBoolOptionIndex(checked);
    // With a hidden option, "Off" and "On" in that order, checking finds index 2 and passes row 1.
    // The answer is not looked at: the refresh posted next shows what was really selected.
    info->SelectOptionChecked(&creator, info->GetVisibleOptionCount(option));
    msg.PostRefresh();
    return 1;
}

void CCheckBox::RefreshState()
{
    if (CDspInfo* info = GetDspInfo()) {
        // The count test matters because the search falls back to 0, which could equal the
        // selected index of an empty list.
        const bool checked = info->GetOptionCount() > 0 && info->GetSelectedIndex() == FindBoolOptionIndex(true);
        CheckDlgButton(GetDlgWindow(), GetCtrlId(), checked ? BST_CHECKED : BST_UNCHECKED);
    }
    UpdateDisplayState();
}

int CCheckBox::GetTextCtrlId() { return GetCtrlId(); }

void CCheckBox::SetTitleBold() {}

HWND CCheckBox::GetSubclassWindow() { return GetWindow(); }

uint32_t CCheckBox::FindBoolOptionIndex(bool checked)
{
    CDspInfo* info = GetDspInfo();
    if (!info) return 0;
    for (uint32_t i = 0; i < info->GetOptionCount(); ++i) {
        const std::string& name = info->GetOptionName(i);
        if (checked ? (name == "On" || name == "True") : (name == "Off" || name == "False")) return i;
    }
    return 0;
}

}  // namespace Qvui
