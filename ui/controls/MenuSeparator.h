// A separator line between the entries of a menu.
#pragma once

#include "ui/controls/MenuEntry.h"

namespace Qvui {

// Layout types of menu elements.
enum MenuLayoutType : int {
    kLayoutMenu = 26,
    kLayoutMenuItem = 27,
    kLayoutMenuSeparator = 28,
};

class CMenuSeparator : public CMenuEntry {
public:
    using CMenuEntry::CMenuEntry;

    void Setup() override;
    void BuildItems() override;
};

}  // namespace Qvui
