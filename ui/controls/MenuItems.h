// The options of a feature as menu items: one item per option that is not hidden, the selected one checked;
// choosing an item selects its option through the constraint engine.
#pragma once

#include <list>

#include "ui/controls/MenuEntry.h"

namespace Qvui {

class CMenuItems : public CMenuEntry {
public:
    using CMenuEntry::CMenuEntry;

    void Setup() override;
    bool OnMenuCommand(uint32_t id) override;
    void BuildItems() override;

    virtual std::u16string GetItemText(uint32_t option);
    virtual bool HasSeparatorAfter(uint32_t option);
    // The visible index of the option an id stands for.
    virtual uint32_t CommandToIndex(uint32_t id);

private:
    std::list<std::u16string> itemTexts_;
};

}  // namespace Qvui
