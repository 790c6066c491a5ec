// HTML Help shown from a worker thread with a bounded wait, so that a help viewer that hangs cannot block the
// property sheet.
#pragma once

#include <string>

#include "win/types.h"

namespace Qvui {

// Shows the help path ("FILE.chm::TOPIC") with the display-topic command. The owner is not used: the help window
// is always owned by the desktop. Blocks for up to 10 seconds; then it answers null and the worker finishes on
// its own. The help window, or null (also when the help call failed).
HWND ShowHtmlHelp(HWND owner, const std::u16string& helpPath);

}  // namespace Qvui
