// One menu item that runs its feature's "*Action:" (opening a dialog).
#pragma once

#include "ui/controls/MenuEntry.h"

namespace Qvui {

class CMenuAction : public CMenuEntry {
public:
    using CMenuEntry::CMenuEntry;

    void Setup() override;
    bool OnMenuCommand(uint32_t id) override;
    void BuildItems() override;

    virtual std::u16string GetItemText();
    virtual UINT GetItemState();

private:
    std::u16string itemText_;
};

}  // namespace Qvui
