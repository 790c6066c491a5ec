// The core's IPrintOemDriverUni, which a rendering plug-in receives through PublishDriverInterface: the way
// its output reaches the print job (DrvWriteSpoolBuf).
#pragma once

#include <functional>

#include "win/printoem.h"

namespace qvp::printcore {

// Writes size bytes into the job; answers the count taken.
using SpoolWriter = std::function<DWORD(const BYTE* data, DWORD size)>;

// A new object with one reference, serving the device context of devobj. Detach() (below) cuts it from the
// writer when the device context ends: a plug-in that kept a reference then gets E_UNEXPECTED.
IPrintOemDriverUni* NewDriverServices(const DEVOBJ* devobj, SpoolWriter writer);
void DetachDriverServices(IPrintOemDriverUni* services);

}  // namespace qvp::printcore
