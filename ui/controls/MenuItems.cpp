/*
 * Turns the options of a feature into menu items and selects the option whose item was chosen.
 * BuildItems gives consecutive ids to the options that are not hidden, so an id yields an index
 * among the visible options, which OnMenuCommand translates back to an option index after the
 * selection.
 */
#include "ui/controls/MenuItems.h"

#include "framework/constraints/CstMessageCreator.h"
#include "framework/model/IDataMgr.h"

namespace Qvui {

void CMenuItems::Setup() { BuildItems(); }

void CMenuItems::BuildItems()
{
    CDspInfo* info = GetDspInfo();
    if (!info) return;
    const bool dimmed = info->GetState() == kStateDimmed;
    for (uint32_t i = 0; i < info->GetOptionCount(); ++i) {
        const int optionState = info->GetOptionState(i);
        if (optionState == kStateHidden) continue;
        // The selected option is checked even without permission; the others stay dimmed unless
        // permission lets their own state through.
        int state = kStateDimmed;
        if (i == info->GetSelectedIndex()) state = kStateChecked;
        else if (HasPermission()) state = optionState;
        UINT menuState = StateToMenuState(state);
        // A dimmed feature disables its items on top of their state, so the check mark remains.
        if (dimmed) menuState |= MFS_DISABLED | MFS_GRAYED;
        // A list keeps its elements in place as it grows, so the pointers in earlier items stay
        // valid.
        std::u16string& text = itemTexts_.emplace_back(GetItemText(i));
        if (!AddItem(kItemMask, MFT_STRING, menuState, text.data())) return;
        if (HasSeparatorAfter(i) && !AddItem(kItemMask, MFT_SEPARATOR, 0, nullptr)) return;
    }
}

bool CMenuItems::OnMenuCommand(uint32_t id)
{
    if (!CMenuEntry::OnMenuCommand(id)) return false;
    CDspInfo* info = GetDspInfo();
    if (!info || !GetDataMgr()) return true;
    const uint32_t visible = CommandToIndex(id);
    std::u16string strings;
    if (!GetDataMgr()->GetDefaultResourceDll("String", &strings)) strings.clear();
    Qvpf::CCstMessageCreator creator(GetDataMgr(), strings, GetDlgWindow());
    info->SelectOptionChecked(&creator, visible);
    // The binding moved before the engine answered: what the model now holds decides whether the option's own
    // action runs, so a refused choice opens nothing.
    const uint32_t option = info->VisibleToOptionIndex(visible);
    info->LoadValue();
    if (option < info->GetOptionCount() && option == info->GetSelectedIndex()) RunOptionAction(option);
    return true;
}

std::u16string CMenuItems::GetItemText(uint32_t option)
{
    CDspInfo* info = GetDspInfo();
    return info ? FormatText(info->GetOptionDisplayName(option)) : std::u16string();
}

bool CMenuItems::HasSeparatorAfter(uint32_t /*option*/) { return false; }

// With first id 5 and option 1 of 0 to 2 hidden, option 2 has id 6 and visible index 1. A
// separator uses up an id too, so a class that adds separators needs its own mapping.
uint32_t CMenuItems::CommandToIndex(uint32_t id) { return id - GetFirstCommandId(); }

}  // namespace Qvui
