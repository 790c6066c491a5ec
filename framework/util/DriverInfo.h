// Driver information and printer-data helpers. Only the printer identity stands here so far; the driver
// information helpers define it with the rest.
#pragma once

#include <string>

#include "win/types.h"

namespace Qvpf {

// The printer's identity "PRNID" from its printer data, made and stored when absent; false when it can be
// neither read nor made. out may be null.
bool GetPrinterId(HANDLE printer, std::u16string* out);

}  // namespace Qvpf
