// The render side's body of DrvEscape for every escape the private-escape dispatcher (PrivateEscapes.h) does
// not take: the standard escapes, the application-level private functions and the driver escapes of the
// user-interface side.
#pragma once

#include "win/ddi.h"
#include "win/types.h"

namespace Qvrend {

// Surface, escape number, input size and bytes, output size and bytes; the escape's result as a 32-bit value
// (0 for not supported or not done, 1 for done, a size, or a negative code).
ULONG RenderEscape(SURFOBJ* pso, ULONG escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out);

}  // namespace Qvrend
