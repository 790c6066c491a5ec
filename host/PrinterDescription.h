// The commands that read an installed printer's model description open the printer and load its
// description the same way, with the same messages when either is missing.
#pragma once

#include <functional>
#include <string>

#include "framework/description/DeviceDescription.h"
#include "win/types.h"

namespace qvhost {

// Runs the function with the printer's loaded description and handle and answers its exit code; answers 1
// with a message on stderr when there is no such printer, its description cannot be loaded, or a description
// model cannot be made over it.
int WithPrinterDescription(const std::string& printer,
                           const std::function<int(Qvpf::CDeviceDescription_PlugIn*, HANDLE)>& run);

}  // namespace qvhost
