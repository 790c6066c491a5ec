/*
 * Adds one item with its feature's text and state to a menu, and opens the dialog that the
 * feature's action names when the item is chosen.
 */
#include "ui/controls/MenuAction.h"

#include <vector>

#include "framework/model/IDataMgr.h"

namespace Qvui {

void CMenuAction::Setup() { BuildItems(); }

void CMenuAction::BuildItems()
{
    if (HasAction()) SetTitleStyle(4);
    itemText_ = GetItemText();
    AddItem(kItemMask, MFT_STRING, GetItemState(), itemText_.data());
}

bool CMenuAction::OnMenuCommand(uint32_t id)
{
    if (!CMenuEntry::OnMenuCommand(id)) return false;
    std::vector<std::string> values;
    if (GetDataMgr() && SUCCEEDED(GetDataMgr()->GetFeatureAttribute(GetFeatureName(), "*Action:", &values)) &&
        values.size() >= 2 && values[0] == "OpenDialog")
        OpenDialog(values[1]);
    // The id was this item's own, so it counts as handled even when no dialog was named.
    return true;
}

std::u16string CMenuAction::GetItemText() { return GetDisplayText(); }

UINT CMenuAction::GetItemState() { return StateToMenuState(GetFeatureState()); }

}  // namespace Qvui
