// Showing one headless box: the script or the provider answers, and the box is recorded.
#pragma once

#include "qvplatform/MessageBoxes.h"

namespace qvp::msgbox {

// Answers the button (0 for a style without buttons, with ERROR_INVALID_MSGBOX_STYLE set).
MessageBoxAnswer Show(MessageBoxRecord record);
// Adds a box shown some other way (a window the driver answered) to the record.
void Record(MessageBoxRecord record);

}  // namespace qvp::msgbox
