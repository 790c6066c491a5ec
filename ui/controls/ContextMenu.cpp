/*
 * Builds a popup menu from the elements the layout lists under the menu's name, choosing the entry
 * class by layout type and, for items, by feature name. Setup and CreateChildren do the same work,
 * so a caller needs just one of them before tracking the menu.
 */
#include "ui/controls/ContextMenu.h"

#include <exception>
#include <list>

#include "framework/model/IDataMgr.h"
#include "ui/controls/MenuActionHelp.h"
#include "ui/controls/MenuAction_OpenVersions.h"
#include "ui/controls/MenuSeparator.h"

namespace Qvui {

CContextMenu::CContextMenu(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name,
                           std::string helpTopic)
    : CMenu(uiInfo, dataMgr, dialog, name, 1), helpTopic_(std::move(helpTopic))
{
}

void CContextMenu::Setup() { CreateChildren(); }

void CContextMenu::CreateChildren()
{
    Qvpf::IDataMgr* data = GetDataMgr();
    std::list<std::string> names;
    try {
        if (!data || !data->EnumLayout(GetName(), &names, true)) return;
    } catch (const std::exception&) {
        return;
    }
    // Of two separators in a row the second is dropped: item, separator, separator, item gives
    // three entries. The flag changes only when an entry was made, so an element of some other
    // type between two separators does not let the second one in.
    bool afterSeparator = false;
    for (const auto& name : names) {
        CMenuEntry* entry = nullptr;
        const int type = LayoutTypeOfElement(data, name);
        if (type == kLayoutMenuItem) {
            std::string feature;
            try {
                if (!data->GetFeature(name, &feature)) feature.clear();
            } catch (const std::exception&) {
                // An unreadable feature does not lose the item: it becomes a plain CMenuAction.
                feature.clear();
            }
            if (feature == "Help" || feature == "ContextHelp")
                entry = new CMenuActionHelp(GetUIInfo(), data, GetDlgWindow(), name, GetNextCommandId(), helpTopic_);
            else if (feature == "OpenVersions")
                entry = new CMenuAction_OpenVersions(GetUIInfo(), data, GetDlgWindow(), name, GetNextCommandId());
            else entry = new CMenuAction(GetUIInfo(), data, GetDlgWindow(), name, GetNextCommandId());
        } else if (type == kLayoutMenuSeparator && !afterSeparator) {
            entry = new CMenuSeparator(GetUIInfo(), data, GetDlgWindow(), name, GetNextCommandId());
        }
        if (!entry) continue;
        afterSeparator = type == kLayoutMenuSeparator;
        entry->Setup();
        AddChild(entry);
    }
}

}  // namespace Qvui
