/*
 * Sets title style 0 right before the text is read, which overrides the style BuildItems chose.
 */
#include "ui/controls/MenuAction_OpenVersions.h"

namespace Qvui {

std::u16string CMenuAction_OpenVersions::GetDisplayText()
{
    SetTitleStyle(0);
    return CMenuAction::GetDisplayText();
}

}  // namespace Qvui
