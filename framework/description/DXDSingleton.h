// The process-wide holder of the loaded description. Only the per-user registry root stands here so far; the
// description loader defines it with the rest of the holder.
#pragma once

#include <string>

#include "win/types.h"

namespace Qvpf {

// "Software\" and the description's "*RegSubKey:" value, or "Software\Undefined\Print Driver Data" when the
// description has none: the per-user registry root of the printer's model below HKEY_CURRENT_USER.
std::u16string GetUserRegistryRoot(HANDLE printer);

}  // namespace Qvpf
