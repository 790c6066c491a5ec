// The window classes of property sheets, registered with the other built-in classes.
#pragma once

namespace qvp::window {

// "SysTabControl32".
void RegisterTabControl();

}  // namespace qvp::window
