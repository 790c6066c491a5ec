// What the spooler offers beyond the Windows interfaces: the forms database's time of last change
// (on Windows the last write time of the forms' registry key) and the driver folder.
#pragma once

#include "win/types.h"

namespace qvp {

// The time (UTC) of the last change of the user forms (add, set, delete); the time the database was
// first used when no form was ever changed.
QVPLATFORM_API FILETIME FormsLastChange();

// The Windows path of the driver folder, with its final '\'.
QVPLATFORM_API const char16_t* DriverFolder();

}  // namespace qvp
