// A menu of the layout tree with its child entries (items, separators and nested menus, made by the control
// creator). Nested, it shows as an item of its own that opens the children's items; on top it is tracked under a
// button or at a point, and the chosen child runs its command before the tracking returns.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "ui/controls/MenuEntry.h"

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

class CSystemUIInfo;

class CMenu : public CMenuEntry {
public:
    using CMenuEntry::CMenuEntry;
    ~CMenu() override;

    // Nothing for a hidden menu; else its own item, then the children.
    void Setup() override;
    // Nested: the own item opens a submenu of the children's items.
    void InsertItems(HMENU menu) override;
    bool OnMenuCommand(uint32_t id) override;
    void BuildItems() override;

    // Shows the children's items at the screen point (owned by the dialog window) and runs the chosen one;
    // whether a chosen item was handled.
    virtual bool TrackAtPoint(POINT point);
    // The same below the anchor window, the first item padded to the anchor's width.
    virtual bool TrackUnder(HWND anchor);
    // The children from the layout: no separator first, after another or last.
    virtual void CreateChildren();
    virtual void DeleteChildren();
    virtual std::u16string GetMenuText();
    virtual const std::list<std::unique_ptr<CMenuEntry>>& GetChildren();
    virtual void AddChild(CMenuEntry* entry);

private:
    std::list<std::unique_ptr<CMenuEntry>> children_;
    std::u16string title_;
};

// Makes the named menu of the dialog through the control creator, tracks it under the anchor and deletes it.
void OpenMenuUnder(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog, const std::string& menuName,
                   HWND anchor);

}  // namespace Qvui
