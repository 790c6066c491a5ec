#include "host/model/BoundManager.h"

#include "host/model/StoredSettings.h"

namespace qvhost {

std::unique_ptr<BoundManager> BoundManager::Open(Qvpf::CDeviceDescription_PlugIn* description, HANDLE printer,
                                                 qvp::CoreKind kind, std::u16string_view coreFile, std::string* error,
                                                 std::unique_ptr<Qvpf::CDeviceModelMgr> manager)
{
    if (!description) {
        if (error) *error = "no model description";
        return nullptr;
    }
    std::unique_ptr<BoundManager> bound(new BoundManager);
    bound->core_ = qvp::PrintCore::Open(kind, coreFile, nullptr, 0, 0, error);
    if (!bound->core_) return nullptr;
    if (kind == qvp::CoreKind::Unidrv) bound->uni_.Attach(bound->core_->CreateUniHelper());
    else bound->ps_.Attach(bound->core_->CreatePSHelper());

    if (!manager) manager = std::make_unique<Qvpf::CDeviceModelMgr>();
    manager->SetPrinter(printer);
    manager->SetDeviceDescription(description);
    manager->SetPublicDevmode(bound->core_->Devmode());
    manager->SetCoreHelperUni(bound->uni_.get());
    manager->SetCoreHelperPS(bound->ps_.get());
    manager->SetSettingsStore(std::make_unique<StoredSettings>(description, printer,
                                                               kind == qvp::CoreKind::Unidrv
                                                                   ? Qvpf::CoreKind::Unidrv
                                                                   : Qvpf::CoreKind::PostScript));
    bound->manager_ = std::move(manager);
    return bound;
}

}  // namespace qvhost
