/*
 * Adds a single separator record, which takes a command id like other items.
 */
#include "ui/controls/MenuSeparator.h"

namespace Qvui {

void CMenuSeparator::Setup() { BuildItems(); }

void CMenuSeparator::BuildItems() { AddItem(kItemMask, MFT_SEPARATOR, 0, nullptr); }

}  // namespace Qvui
