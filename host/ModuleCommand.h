// Commands whose work lives in a module beside the program (libqvhostNAME.so), loaded only when the command
// runs, so that the libraries it links stay out of the start of every other command.
#pragma once

#include "host/Command.h"

namespace qvhost {

// Loads the module `file` from the program's folder and runs its exported `entry` (int(const Args&)). The
// module stays loaded until the process ends, as a linked library would. Throws std::runtime_error when the
// module or its entry cannot be found.
int RunModuleCommand(const char* file, const char* entry, const Args& args);

}  // namespace qvhost
