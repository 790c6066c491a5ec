/*
 * Opens an installed printer by name, hands callers a view of its description or settings, and
 * reads, changes and saves those settings. The callback functions nest: WithPrinterBound and
 * WithPrinterManager adapt WithPrinterCore, which runs inside WithPrinterDescription, so the
 * printer handle outlives the manager built over it. A save needs an order of calls: AllSettings
 * before the first change, the changes next, then SaveSettingsAs, which works out what changed by
 * comparing with that first snapshot.
 */
#include "host/PrinterDescription.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

#include "framework/description/DXDSingleton.h"
#include "framework/model/DeviceModel_public.h"
#include "framework/settings/SettingsSaveLock.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/Log.h"
#include "host/model/BoundManager.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/Scoped.h"
#include "win/spooler.h"

namespace qvhost {

int WithPrinterDescription(const std::string& printer,
                           const std::function<int(Qvpf::CDeviceDescription_PlugIn*, HANDLE)>& run)
{
    std::u16string name = qvp::ToUtf16(printer);
    qvp::ScopedPrinter handle;
    if (!OpenPrinterW(name.c_str(), qvp::Out(handle), nullptr)) {
        std::cerr << "no printer named \"" << printer << "\"\n";
        return 1;
    }
    // Starts at 1 so that a missing description and a caught exception both answer failure; only a
    // finished callback replaces it.
    int code = 1;
    // The callback runs inside this try as well, so a std::invalid_argument thrown by a command
    // becomes a message and exit code 1. Other exception types pass through to the caller.
    try {
        Qvpf::CDeviceDescription_PlugIn* description =
            Qvpf::CDXDSingleton::GetInstance()->GetDescription(handle.get());
        if (!description) std::cerr << "the description of \"" << printer << "\" cannot be loaded\n";
        else code = run(description, handle.get());
    } catch (const std::invalid_argument& e) {
        std::cerr << e.what() << "\n";
    }
    return code;
}

namespace {

// The debug log of a printer's settings, as the plug-ins write it when they take a DEVMODE: switched on by
// the printer's log-enabler file or its driver's ".cfg" file, the flag word choosing the dumps.
void LogPrinterSettings(const std::string& printer, HANDLE handle, Qvpf::CDeviceModelMgr& manager)
{
    Qvpf::StartPrinterLog(handle);
    Qvpf::CLog log;
    log << "qvhost: settings of printer " << printer << std::endl;
    // Each dump tests its own bit, so one flag word can switch on several dumps or none; the
    // heading line above is written to the log either way.
    const uint32_t flags = Qvpf::GetLogFlagWord();
    if (flags & Qvpf::kLogPublicDevmode) Qvpf::DumpPublicDevmode(log, manager.GetPublicDevmode());
    if (flags & Qvpf::kLogDmFields) Qvpf::DumpDmFields(log, manager.GetPublicDevmode());
    if (flags & Qvpf::kLogPrivateSettings) Qvpf::DumpPrivateDevmode(log, &manager);
}

}  // namespace

int WithPrinterCore(
    const std::string& printer,
    const std::function<int(BoundManager&, Qvpf::CDeviceDescription_PlugIn*, HANDLE, qvp::CoreKind)>& run,
    const std::function<std::unique_ptr<Qvpf::CDeviceModelMgr>()>& make)
{
    return WithPrinterDescription(printer, [&](Qvpf::CDeviceDescription_PlugIn* description, HANDLE handle) {
        Qvpf::CDriverInfo3 driver;
        driver.Load(handle, 3);
        const DRIVER_INFO_3W* info = driver.Get();
        if (!info || !info->pDataFile) {
            std::cerr << "the driver of \"" << printer << "\" cannot be read\n";
            return 1;
        }
        const std::u16string dataFile = info->pDataFile;
        // Left without a value on purpose of the branches below: each one either sets it or
        // returns, so Open never receives an unset kind.
        qvp::CoreKind kind;
        if (Qvpf::HasFileExtension(dataFile, u".gpd")) {
            kind = qvp::CoreKind::Unidrv;
        } else if (Qvpf::HasFileExtension(dataFile, u".ppd")) {
            kind = qvp::CoreKind::PostScript;
        } else {
            std::cerr << "the driver of \"" << printer << "\" names no GPD or PPD file (" << qvp::ToUtf8(dataFile)
                      << ")\n";
            return 1;
        }
        std::string error;
        // An empty `make` tests false and a null manager is passed instead. When given, `make` is
        // called only after the driver's data file has been accepted, so a refused printer never
        // costs a manager.
        std::unique_ptr<BoundManager> bound = BoundManager::Open(description, handle, kind, dataFile, &error,
                                                                 BoundManager::Start::UserDefaults,
                                                                 make ? make() : nullptr);
        if (!bound) {
            std::cerr << "the core description of \"" << printer << "\" cannot be used: " << error << "\n";
            return 1;
        }
        Qvpf::CDeviceModelMgr& manager = bound->Manager();
        // Must succeed before the settings are logged or the callback runs, since both read
        // through this manager.
        if (FAILED(manager.Initialize(1))) {
            std::cerr << "the settings of \"" << printer
                      << "\" cannot be read: its description or its core "
                         "lists no features\n";
            return 1;
        }
        LogPrinterSettings(printer, handle, manager);
        // The bound manager is a local of this lambda and the handle belongs to the enclosing
        // call, so the callback must not keep either beyond its return.
        return run(*bound, description, handle, kind);
    });
}

int WithPrinterBound(const std::string& printer,
                     const std::function<int(BoundManager&, Qvpf::CDeviceDescription_PlugIn*)>& run)
{
    return WithPrinterCore(printer, [&](BoundManager& bound, Qvpf::CDeviceDescription_PlugIn* description, HANDLE,
                                        qvp::CoreKind) { return run(bound, description); });
}

int WithPrinterManager(const std::string& printer,
                       const std::function<int(Qvpf::CDeviceModelMgr&, Qvpf::CDeviceDescription_PlugIn*)>& run,
                       const std::function<std::unique_ptr<Qvpf::CDeviceModelMgr>()>& make)
{
    return WithPrinterCore(
        printer,
        [&](BoundManager& bound, Qvpf::CDeviceDescription_PlugIn* description, HANDLE, qvp::CoreKind) {
            return run(bound.Manager(), description);
        },
        make);
}

Qvpf::SettingsSnapshot AllSettings(Qvpf::CDeviceModelMgr& manager)
{
    // The snapshot comes back as an owned pointer. When it is null the result starts empty and the
    // public fields are still collected.
    std::unique_ptr<Qvpf::SettingsSnapshot> listed(manager.CreateSettingsSnapshot());
    Qvpf::SettingsSnapshot all = listed ? *listed : Qvpf::SettingsSnapshot();
    Qvpf::CDeviceModel_public fields(manager.GetPublicDevmode());
    PCSTR* names = nullptr;
    DWORD count = 0;
    if (SUCCEEDED(fields.EnumFeatures(&names, &count)) && names)
        for (DWORD i = 0; i < count; ++i) {
            std::string option;
            // A field that the manager does not know, or whose option cannot be read, is left out.
            // SaveSettingsAs treats a feature absent from the earlier snapshot as changed, so such
            // gaps matter there.
            if (names[i] && manager.FindFeature(names[i]) && SUCCEEDED(manager.GetOption(names[i], &option)))
                all.emplace(names[i], option);
        }
    return all;
}

bool ListedFeatures(Qvpf::CDeviceModelMgr& manager, std::vector<std::string>* features)
{
    PCSTR* names = nullptr;
    DWORD count = 0;
    if (FAILED(manager.EnumFeatures(&names, &count))) return false;
    // Keeps a public field from appearing twice. If the manager lists A and B and the fields are B
    // and C, the result is A, B, C, provided the manager finds C. Names are appended, so whatever
    // the caller's vector already held stays in front.
    std::set<std::string> listed;
    for (DWORD i = 0; i < count; ++i) {
        listed.insert(names[i]);
        features->push_back(names[i]);
    }
    // The public fields' names, from a view of the same DEVMODE.
    Qvpf::CDeviceModel_public fields(manager.GetPublicDevmode());
    PCSTR* fieldNames = nullptr;
    DWORD fieldCount = 0;
    if (SUCCEEDED(fields.EnumFeatures(&fieldNames, &fieldCount)) && fieldNames)
        for (DWORD i = 0; i < fieldCount; ++i)
            if (fieldNames[i] && !listed.count(fieldNames[i]) && manager.FindFeature(fieldNames[i]))
                features->push_back(fieldNames[i]);
    return true;
}

std::string ShownOption(Qvpf::CDeviceModelMgr& manager, const std::string& feature, const std::string& option)
{
    // The condition groups as (not empty and protected), so an empty option is returned without
    // asking whether the feature is protected.
    return !option.empty() && Qvpf::IsProtectedFeature(manager, feature) ? "(protected)" : option;
}

bool SetFeaturePairs(Qvpf::CDeviceModelMgr& manager, const std::vector<std::pair<std::string, std::string>>& pairs)
{
    // Pairs take effect one by one, and a refusal at the third leaves the first two set; a caller
    // that wants all or nothing has to put the old settings back.
    for (const auto& pair : pairs) {
        std::vector<std::string> features;
        // Read again for every pair, so the check sees the feature list as the earlier pairs left
        // it.
        manager.EnumFeatures(&features);
        if (std::find(features.begin(), features.end(), pair.first) == features.end()) {
            std::cerr << "the printer has no feature \"" << pair.first << "\"\n";
            return false;
        }
        std::vector<std::string> options;
        manager.EnumOptions(pair.first, &options, 0);
        const bool listed = std::find(options.begin(), options.end(), pair.second) != options.end();
        // A customization lock answers S_FALSE: the option was not set.
        if ((!options.empty() && !listed) || manager.SetOption(pair.first, pair.second) != S_OK) {
            std::cerr << "feature \"" << pair.first << "\" does not take \"" << pair.second << "\"\n";
            return false;
        }
    }
    return true;
}

SavedSettings SaveSettingsAs(BoundManager& bound, int settingsKind, bool printerScope, DWORD devmodeLevel,
                             const char* sheet, const Qvpf::SettingsSnapshot& before)
{
    Qvpf::CDeviceModelMgr& manager = bound.Manager();
    HANDLE printer = manager.GetPrinter();
    SavedSettings saved;
    qvp::ScopedPrinter& full = saved.full;
    if (printerScope) {
        // The printer's own settings are written with a handle that may administer the printer.
        DWORD needed = 0;
        // Called without a buffer, this only reports the size needed.
        GetPrinterW(printer, 4, nullptr, 0, &needed);
        // Never smaller than one structure, so reading level4 stays within the buffer even if the
        // size call left zero. The printer name points into this same buffer, which must therefore
        // live until OpenPrinterW has used it.
        std::vector<BYTE> info(needed >= sizeof(PRINTER_INFO_4W) ? needed : sizeof(PRINTER_INFO_4W));
        PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
        const auto* level4 = reinterpret_cast<const PRINTER_INFO_4W*>(info.data());
        if (!GetPrinterW(printer, 4, info.data(), static_cast<DWORD>(info.size()), &needed) ||
            !level4->pPrinterName || !OpenPrinterW(level4->pPrinterName, qvp::Out(full), &access)) {
            std::cerr << "saving the printer's settings needs full access to the printer; nothing is saved\n";
            return {};
        }
        // From here on the lock, the reopening, the loading and both saves use the full-access
        // handle; without printerScope they use the manager's own.
        printer = full.get();
    }
    // Only differences are carried over. If the size went from A4 to A5 and duplex stayed the
    // same, only the size is applied later, and a duplex value another process saved meanwhile
    // survives.
    Qvpf::SettingsSnapshot changed;
    for (const auto& [feature, option] : AllSettings(manager)) {
        auto was = before.find(feature);
        if (was == before.end() || was->second != option) changed.emplace(feature, option);
    }

    // Taken before the kept settings are read and held until the function returns, so reading,
    // merging and writing form one step for other holders of the lock.
    Qvpf::CSettingsSaveLock lock(printer);
    if (lock.Failed()) {
        std::cerr << "another program kept the printer's settings locked for saving longer than "
                  << Qvpf::CSettingsSaveLock::kWaitMilliseconds / 1000 << " seconds; nothing is saved\n";
        return {};
    }
    std::string error;
    std::unique_ptr<BoundManager>& kept = saved.kept;
    kept = bound.Reopen(printer,
                        printerScope ? BoundManager::Start::PrinterDefaults : BoundManager::Start::UserDefaults,
                        &error);
    if (!kept || FAILED(kept->Manager().Initialize(1))) {
        std::cerr << "the kept settings cannot be read again" << (error.empty() ? "" : ": " + error)
                  << "; nothing is saved\n";
        return {};
    }
    // The stored values have to come in before the changes are applied, because the changes are
    // meant to win over them.
    kept->Manager().LoadSettings(printer, settingsKind, /*markLoaded=*/true, /*force=*/false);
    if (!kept->Manager().ApplySettingsSnapshot(changed)) {
        std::cerr << "the changes cannot be made on the kept settings; nothing is saved\n";
        return {};
    }
    if (!kept->Manager().SaveSettings(printer, settingsKind)) {
        std::cerr << "the settings could not be saved as " << sheet << " save them; the settings kept before stay\n";
        return {};
    }
    // Levels 8 and 9 share this layout, a single DEVMODE pointer, so one structure serves the
    // printer's default and the user's. The DEVMODE still belongs to the kept manager.
    PRINTER_INFO_8W devmode{kept->Manager().GetPublicDevmode()};
    if (!SetPrinterW(printer, devmodeLevel, reinterpret_cast<LPBYTE>(&devmode), 0)) {
        std::cerr << "the default DEVMODE of " << sheet << " could not be saved\n";
        return {};
    }
    return saved;
}

std::vector<BYTE> ReadDevmodeFile(const std::string& path)
{
    // A DEVMODE is at most a public part and 65,535 bytes of driver data; a larger file is no DEVMODE.
    constexpr size_t kMaxDevmodeFile = sizeof(DEVMODEW) + 65535;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<BYTE> bytes;
    char chunk[4096];
    // The last read usually comes up short and fails, yet its bytes count. A file of 5,000 bytes
    // gives 4,096, then 904 from a failed read, then nothing, which ends the loop. An empty file
    // gives an empty vector.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
        // Checked after each chunk, so an oversized file is given up at most one chunk past the
        // limit instead of being read whole.
        if (bytes.size() > kMaxDevmodeFile) throw std::runtime_error(path + " is larger than any DEVMODE");
    }
    return bytes;
}

}  // namespace qvhost
