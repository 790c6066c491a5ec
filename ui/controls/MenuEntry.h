// A popup-menu entry: a control of the layout tree (a menu, an item or a separator) that contributes items to a
// system popup menu. Each entry owns a contiguous range of 16-bit command ids, [first, next), for the items it
// added, and is bound to its feature at construction so that its items show the feature's states. Menus live
// for one showing: they are made, shown, run the chosen item and are deleted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/controls/CtrlBase.h"
#include "win/menu.h"

namespace Qvui {

// Item records' masks: an item (state, id, type) and a menu's own item (with its submenu).
constexpr UINT kItemMask = MIIM_STATE | MIIM_ID | MIIM_TYPE;
constexpr UINT kMenuItemMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_TYPE;
// Command ids are 16-bit: entries past the last id add nothing.
constexpr uint32_t kLastCommandId = 0xFFFF;

class CMenuEntry : public CCtrlBase {
public:
    CMenuEntry(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& name,
               uint32_t firstCommandId);
    ~CMenuEntry() override;

    // A menu lives only while it is shown: nothing to refresh.
    bool Refresh(CMsgInfo& msg) override;

    // Builds the entry's items; the factory calls it after creating an entry.
    virtual void Setup();
    virtual uint32_t GetNextCommandId();
    virtual void InsertItems(HMENU menu);
    virtual bool OnMenuCommand(uint32_t id);
    // Appends an item with the next command id; false (nothing added) when the ids are used up.
    virtual bool AddItem(UINT mask, UINT type, UINT state, LPWSTR text);
    virtual UINT StateToMenuState(int state);
    // Pads the first item's text with spaces so that the popup is at least as wide as the anchor.
    virtual bool FitItemText(HWND anchor, int width);
    virtual void BuildItems() = 0;

    uint32_t GetFirstCommandId() const { return firstId_; }
    size_t ItemCount() const { return items_.size(); }
    const MENUITEMINFOW& Item(size_t index) const { return *items_[index]; }

protected:
    // A menu's range grows with its children's.
    void SetNextCommandId(uint32_t id) { nextId_ = id; }

private:
    uint32_t firstId_;
    uint32_t nextId_;
    std::vector<std::unique_ptr<MENUITEMINFOW>> items_;
    std::u16string itemText_;
};

}  // namespace Qvui
