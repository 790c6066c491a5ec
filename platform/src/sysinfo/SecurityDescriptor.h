// What the platform keeps of a security descriptor: the access a file's mode can hold. Shared by the
// descriptor's maker (SecurityDescriptor.cpp) and the calls that create files and folders.
#pragma once

#include <sys/types.h>

#include "win/types.h"

namespace qvp {

// The mode a new folder takes from its security attributes: without attributes or a descriptor, 0777 (less
// the process's umask, *exact false), as a folder without a descriptor of its own takes what its parent
// allows; with one, the descriptor's mode, applied exactly (*exact true). false, with
// ERROR_INVALID_SECURITY_DESCR set, for a descriptor this platform did not make.
bool FolderModeOf(const SECURITY_ATTRIBUTES* attributes, mode_t* mode, bool* exact);

}  // namespace qvp
