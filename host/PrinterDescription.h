// The commands that read an installed printer's model description open the printer and load its
// description the same way, with the same messages when either is missing; those that read its settings
// get its device-model manager the same way.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/description/DeviceDescription.h"
#include "framework/model/DeviceModelMgr.h"
#include "win/types.h"

namespace qvhost {

// Runs the function with the printer's loaded description and handle and answers its exit code; answers 1
// with a message on stderr when there is no such printer, its description cannot be loaded, or a description
// model cannot be made over it.
int WithPrinterDescription(const std::string& printer,
                           const std::function<int(Qvpf::CDeviceDescription_PlugIn*, HANDLE)>& run);

// Runs the function with the printer's initialised device-model manager, as a plug-in gets it: over the
// printer's description, the core that the driver's data file names (the Unidrv core for a ".gpd" file, the
// PostScript core for a ".ppd" file) with that core's default DEVMODE, and the host's settings store (the
// description's defaults, changes kept in memory). Answers 1 with a message on stderr when any of these
// cannot be had.
int WithPrinterManager(const std::string& printer,
                       const std::function<int(Qvpf::CDeviceModelMgr&, Qvpf::CDeviceDescription_PlugIn*)>& run);

// Sets FEATURE=OPTION pairs as current settings through the manager, without resolving constraints; false
// with a message on stderr when the printer has no such feature or the feature does not take the option.
bool SetFeaturePairs(Qvpf::CDeviceModelMgr& manager, const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace qvhost
