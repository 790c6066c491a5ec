/*
 * Builds a popup menu from the layout tree, shows it and passes the choice to the entry it belongs
 * to. Setup takes one command id for the menu's own item, then creates the children in layout
 * order, each starting at the id where the one before stopped. Tracking first lets the children
 * put their items into a temporary system menu, nested menus recursively, and then offers the
 * returned id to them in turn. So the entries must outlive the tracking and their id ranges must
 * not overlap.
 */
#include "ui/controls/Menu.h"

#include <list>
#include <memory>
#include <string>

#include "framework/model/IDataMgr.h"
#include "ui/controls/MenuSeparator.h"
#include "ui/dialogcontrols/CtrCreator.h"
#include "win/window.h"

namespace Qvui {

CMenu::~CMenu() { DeleteChildren(); }

void OpenMenuUnder(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& menuName,
                   HWND anchor)
{
    CCtrCreator creator(uiInfo, dataMgr);
    // Ids start at 1 because the tracking call returns 0 when nothing was chosen.
    std::unique_ptr<CMenuEntry> entry(creator.CreateControl(dialog, kLayoutMenu, menuName, 1));
    if (auto* menu = dynamic_cast<CMenu*>(entry.get())) menu->TrackUnder(anchor);
}

void CMenu::Setup()
{
    if (GetDisplayState() == kStateHidden) return;
    BuildItems();
    CreateChildren();
}

void CMenu::BuildItems()
{
    // The item record keeps only a pointer to the text, so the text has to live in a member.
    title_ = GetMenuText();
    AddItem(kMenuItemMask, MFT_STRING, StateToMenuState(GetDisplayState()), title_.data());
}

void CMenu::InsertItems(HMENU menu)
{
    // A hidden menu built no items, so there is no own item to read below.
    if (ItemCount() == 0) return;
    HMENU popup = CreatePopupMenu();
    if (!popup) return;
    for (auto& child : children_) child->InsertItems(popup);
    MENUITEMINFOW own = Item(0);
    own.hSubMenu = popup;
    // Once inserted, the popup belongs to the parent menu and is destroyed with it; after a failed
    // insertion it has no owner and must be destroyed here.
    if (!InsertMenuItemW(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &own)) DestroyMenu(popup);
}

bool CMenu::OnMenuCommand(uint32_t id)
{
    for (auto& child : children_)
        if (child->OnMenuCommand(id)) return true;
    return false;
}

bool CMenu::TrackAtPoint(POINT point)
{
    HMENU menu = CreatePopupMenu();
    if (!menu) return false;
    for (auto& child : children_) child->InsertItems(menu);
    // With TPM_RETURNCMD the chosen id is the return value, so the command runs here while the
    // entries still exist.
    const BOOL chosen =
        TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, point.x, point.y, GetDlgWindow(), nullptr);
    const bool handled = chosen != 0 && OnMenuCommand(static_cast<uint32_t>(chosen));
    DestroyMenu(menu);
    return handled;
}

bool CMenu::TrackUnder(HWND anchor)
{
    RECT rect{};
    if (!anchor || !GetWindowRect(anchor, &rect)) return false;
    // A menu tracked on its own never shows its own item: its first child's item is its top line.
    for (auto& child : children_)
        if (child->FitItemText(anchor, rect.right - rect.left)) break;
    return TrackAtPoint(POINT{rect.left, rect.bottom});
}

void CMenu::CreateChildren()
{
    std::list<std::string> names;
    try {
        if (!GetDataMgr() || !GetDataMgr()->EnumLayout(GetName(), &names, true)) return;
    } catch (const std::exception&) {
        return;
    }
    CCtrCreator creator(GetUIInfo(), GetDataMgr());
    for (const auto& name : names) {
        const int type = LayoutTypeOfElement(GetDataMgr(), name);
        if (type == kLayoutMenuSeparator) {
            // Only after an entry that added items and is no separator itself.
            if (children_.empty() || children_.back()->ItemCount() == 0 ||
                dynamic_cast<CMenuSeparator*>(children_.back().get()))
                continue;
        }
        // If this menu's own item has id 1, the first child starts at 2; if that child adds three
        // items (2 to 4), AddChild moves the next id to 5.
        if (CMenuEntry* entry = creator.CreateControl(GetDlgWindow(), type, name, GetNextCommandId()))
            AddChild(entry);
    }
    if (!children_.empty() && dynamic_cast<CMenuSeparator*>(children_.back().get())) {
        // The dropped separator's id is given back, and it must be read before pop_back deletes
        // the entry.
        SetNextCommandId(children_.back()->GetFirstCommandId());
        children_.pop_back();
    }
}

void CMenu::DeleteChildren() { children_.clear(); }

std::u16string CMenu::GetMenuText() { return GetDisplayText(); }

const std::list<std::unique_ptr<CMenuEntry>>& CMenu::GetChildren() { return children_; }

void CMenu::AddChild(CMenuEntry* entry)
{
    if (!entry) return;
    children_.emplace_back(entry);
    SetNextCommandId(entry->GetNextCommandId());
}

}  // namespace Qvui
