// A device-model manager together with everything it points at, as a plug-in has them: the core opened over
// a GPD or PPD file with the DEVMODE the printer keeps for the user (else the printer's own, else the core's
// default), the core's helper, and the host's settings store over the model description. When the
// description keeps features in the DEVMODE, the DEVMODE carries the plug-in's private part for them (taken
// over from the kept DEVMODE when it is of this layout, else built from the description's defaults). The
// host's commands, the fuzz programs and the benchmarks get their managers here.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/model/DeviceModelMgr.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/Scoped.h"

namespace qvhost {

class StoredSettings;

class BoundManager {
public:
    // A manager over the description (not owned; it must outlive the result) and a core of the kind over
    // the file (a host path or a Windows path), its printer handle set, ready for Initialize. Null, with the
    // reason in *error, when the core description cannot be used. The manager given is the one bound (a
    // subclass such as the render side's); without one a plain manager is made.
    // Which kept DEVMODE a manager starts from: the user's (else the printer's), or the printer's own.
    enum class Start { UserDefaults, PrinterDefaults };
    static std::unique_ptr<BoundManager> Open(Qvpf::CDeviceDescription_PlugIn* description, HANDLE printer,
                                              qvp::CoreKind kind, std::u16string_view coreFile, std::string* error,
                                              Start start = Start::UserDefaults,
                                              std::unique_ptr<Qvpf::CDeviceModelMgr> manager = nullptr);
    // Another manager over the same description, core kind and file, on the printer handle, read afresh from
    // what the printer keeps now.
    std::unique_ptr<BoundManager> Reopen(HANDLE printer, Start start, std::string* error) const;
    // The same, started from a DEVMODE (an application's, with any private part) instead of what the printer keeps.
    std::unique_ptr<BoundManager> ReopenOver(HANDLE printer, const std::vector<BYTE>& devmode,
                                             std::string* error) const;
    BoundManager(const BoundManager&) = delete;
    BoundManager& operator=(const BoundManager&) = delete;

    Qvpf::CDeviceModelMgr& Manager() { return *manager_; }
    qvp::PrintCore& Core() { return *core_; }
    // The store the manager's description model keeps its settings in (owned by the manager).
    StoredSettings& Settings() { return *settings_; }

private:
    BoundManager() = default;
    static std::unique_ptr<BoundManager> Make(Qvpf::CDeviceDescription_PlugIn* description, HANDLE printer,
                                              qvp::CoreKind kind, std::u16string_view coreFile, std::string* error,
                                              const std::vector<BYTE>& kept,
                                              std::unique_ptr<Qvpf::CDeviceModelMgr> manager);

    // In this order, so that the manager goes before the helpers and the core it points at.
    std::shared_ptr<qvp::PrintCore> core_;
    qvp::ComPtr<IPrintCoreHelperUni> uni_;
    qvp::ComPtr<IPrintCoreHelperPS> ps_;
    std::unique_ptr<Qvpf::CDeviceModelMgr> manager_;
    StoredSettings* settings_ = nullptr;
    Qvpf::CDeviceDescription_PlugIn* description_ = nullptr;
    qvp::CoreKind kind_ = qvp::CoreKind::Unidrv;
    std::u16string coreFile_;
};

}  // namespace qvhost
