// The core's IPrintOemDriverUni, which a rendering plug-in receives through PublishDriverInterface: the way
// its output reaches the print job (DrvWriteSpoolBuf).
#pragma once

#include <functional>

#include "win/printoem.h"

namespace qvp::printcore {

// Writes size bytes into the job; answers the count taken.
using SpoolWriter = std::function<DWORD(const BYTE* data, DWORD size)>;

// Whether a DEVOBJ is one of the device context's (a reset between pages enables a second PDEV beside the first).
using DevobjTest = std::function<bool(const DEVOBJ* devobj)>;

// A new object with one reference, serving the device context whose DEVOBJs ours accepts. Detach() (below) cuts
// it from the writer when the device context ends: a plug-in that kept a reference then gets E_UNEXPECTED.
IPrintOemDriverUni* NewDriverServices(DevobjTest ours, SpoolWriter writer);
void DetachDriverServices(IPrintOemDriverUni* services);

}  // namespace qvp::printcore
