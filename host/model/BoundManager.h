// A device-model manager together with everything it points at, as a plug-in has them: the core opened over
// a GPD or PPD file with the core's default DEVMODE, the core's helper, and the host's settings store over
// the model description. The host's commands, the fuzz programs and the benchmarks get their managers here.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "framework/model/DeviceModelMgr.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/Scoped.h"

namespace qvhost {

class BoundManager {
public:
    // A manager over the description (not owned; it must outlive the result) and a core of the kind over
    // the file (a host path or a Windows path), its printer handle set, ready for Initialize. Null, with the
    // reason in *error, when the core description cannot be used. The manager given is the one bound (a
    // subclass such as the render side's); without one a plain manager is made.
    static std::unique_ptr<BoundManager> Open(Qvpf::CDeviceDescription_PlugIn* description, HANDLE printer,
                                              qvp::CoreKind kind, std::u16string_view coreFile, std::string* error,
                                              std::unique_ptr<Qvpf::CDeviceModelMgr> manager = nullptr);
    BoundManager(const BoundManager&) = delete;
    BoundManager& operator=(const BoundManager&) = delete;

    Qvpf::CDeviceModelMgr& Manager() { return *manager_; }
    qvp::PrintCore& Core() { return *core_; }

private:
    BoundManager() = default;

    // In this order, so that the manager goes before the helpers and the core it points at.
    std::shared_ptr<qvp::PrintCore> core_;
    qvp::ComPtr<IPrintCoreHelperUni> uni_;
    qvp::ComPtr<IPrintCoreHelperPS> ps_;
    std::unique_ptr<Qvpf::CDeviceModelMgr> manager_;
};

}  // namespace qvhost
