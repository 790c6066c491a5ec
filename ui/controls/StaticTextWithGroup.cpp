/*
 * Uses the control base's bold title instead of CStaticText's empty override.
 */
#include "ui/controls/StaticTextWithGroup.h"

namespace Qvui {

void CStaticTextWithGroup::SetTitleBold() { SetBaseTitleBold(); }

}  // namespace Qvui
