// A printer to hold a handle of, for programs that run a device-model manager over a description of their
// own (the fuzz targets, the benchmarks): the paper-size features read the spooler's forms through the
// manager's printer handle, and without one they have no papers at all.
#pragma once

#include <string>

#include "qvplatform/Scoped.h"

namespace qvhost {

// Installs a printer of that name in the current platform root, with a driver whose files are placeholders
// (nothing loads them), and answers it opened; an empty holder, with the reason in *error, when the spooler
// refuses. Installing the same name again opens the printer that is there.
qvp::ScopedPrinter OpenScratchPrinter(const std::u16string& name, std::string* error);

}  // namespace qvhost
