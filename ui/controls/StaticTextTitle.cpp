/*
 * Brings back the control base's bold title, which CStaticText suppresses.
 */
#include "ui/controls/StaticTextTitle.h"

namespace Qvui {

void CStaticTextTitle::SetTitleBold() { SetBaseTitleBold(); }

}  // namespace Qvui
