// The commands that read an installed printer's model description open the printer and load its
// description the same way, with the same messages when either is missing; those that read its settings
// get its device-model manager the same way.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/description/DeviceDescription.h"
#include "framework/model/DeviceModelMgr.h"
#include "host/model/BoundManager.h"
#include "win/types.h"

namespace qvhost {

// Runs the function with the printer's loaded description and handle and answers its exit code; answers 1
// with a message on stderr when there is no such printer, its description cannot be loaded, or a description
// model cannot be made over it.
int WithPrinterDescription(const std::string& printer,
                           const std::function<int(Qvpf::CDeviceDescription_PlugIn*, HANDLE)>& run);

// Runs the function with the printer's initialised device-model manager, as a plug-in gets it: over the
// printer's description, the core that the driver's data file names (the Unidrv core for a ".gpd" file, the
// PostScript core for a ".ppd" file) with the DEVMODE the printer keeps for the user, and the host's settings
// store (the driver's storage areas loaded with the user's defaults; features no area keeps in memory).
// Answers 1 with a message on stderr when any of these cannot be had. `make`, when given, makes the manager to
// bind (a subclass such as the render side's).
int WithPrinterManager(const std::string& printer,
                       const std::function<int(Qvpf::CDeviceModelMgr&, Qvpf::CDeviceDescription_PlugIn*)>& run,
                       const std::function<std::unique_ptr<Qvpf::CDeviceModelMgr>()>& make = nullptr);
// The same, with the manager's core and its kind and the printer's handle, for the commands that handle DEVMODEs
// as the core does.
int WithPrinterCore(
    const std::string& printer,
    const std::function<int(BoundManager&, Qvpf::CDeviceDescription_PlugIn*, HANDLE, qvp::CoreKind)>& run,
    const std::function<std::unique_ptr<Qvpf::CDeviceModelMgr>()>& make = nullptr);

// As WithPrinterManager, handing over the manager with its core and settings store.
int WithPrinterBound(const std::string& printer,
                     const std::function<int(BoundManager&, Qvpf::CDeviceDescription_PlugIn*)>& run);

// The option of every feature the manager lists and of every public DEVMODE field it answers as a feature: what a
// command lists, and what it puts back after a refused change.
Qvpf::SettingsSnapshot AllSettings(Qvpf::CDeviceModelMgr& manager);

// The features a listing of the printer's settings shows, in its order: the manager's, then the public DEVMODE's
// fields that the manager answers as features of their own. False when the manager cannot list its features.
bool ListedFeatures(Qvpf::CDeviceModelMgr& manager, std::vector<std::string>* features);

// The option as a listing shows it: "(protected)" for a feature that holds a secret (an empty one stays empty, so
// that a listing still tells a set secret from an unset one), the option itself for every other.
std::string ShownOption(Qvpf::CDeviceModelMgr& manager, const std::string& feature, const std::string& option);

// Sets FEATURE=OPTION pairs as current settings through the manager, without resolving constraints; false
// with a message on stderr when the printer has no such feature or the feature does not take the option.
bool SetFeaturePairs(Qvpf::CDeviceModelMgr& manager, const std::vector<std::pair<std::string, std::string>>& pairs);

// An application's DEVMODE kept in a file (as "qvhost devmode … -o" writes it): its bytes, at most a public part
// and 65,535 bytes of driver data. Throws std::runtime_error naming the file when it cannot be read or is larger.
std::vector<BYTE> ReadDevmodeFile(const std::string& path);

// Saves what changed since `before` (the settings the run started from) as a settings sheet saves it: the settings
// store with the sheet's settings kind, then the DEVMODE as the sheet's default. Another process may save the printer's settings at the same time:
// under the printer's save lock the settings are read afresh from what the printer keeps by then, this run's
// changes go on top, and that is saved, so that neither process takes back the other's changes. Answers the
// manager of what was saved (null, with the reason on stderr, when nothing was).
struct SavedSettings {
    // In this order, so that the manager goes before the handle its stores were saved with.
    qvp::ScopedPrinter full;
    std::unique_ptr<BoundManager> kept;
};
// The printer properties save with full access to the printer (printerScope); settingsKind and devmodeLevel are
// the sheet's (SetPrinterW level of its default DEVMODE); the sheet's name goes into the messages.
SavedSettings SaveSettingsAs(BoundManager& bound, int settingsKind, bool printerScope, DWORD devmodeLevel,
                             const char* sheet, const Qvpf::SettingsSnapshot& before);

}  // namespace qvhost
