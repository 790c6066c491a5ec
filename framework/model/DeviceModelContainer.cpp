#include "framework/model/DeviceModelContainer.h"

#include <new>
#include <stdexcept>

#include "framework/model/DeviceModel_GpdPpd.h"
#include "framework/model/DeviceModel_public.h"

namespace Qvpf {

CDeviceModelContainer::~CDeviceModelContainer() { Clear(); }

void CDeviceModelContainer::Clear()
{
    for (auto& [kind, model] : models_) delete model;
    models_.clear();
}

void CDeviceModelContainer::CreateGpdModel(IPrintCoreHelperUni* helper)
{
    if (GetModel(DeviceModelKind_Core)) return;
    auto* model = new (std::nothrow) CDeviceModel_Gpd(helper);
    if (!model) return;
    models_[DeviceModelKind_Core] = model;
    unidrv_ = true;
}

void CDeviceModelContainer::CreatePpdModel(IPrintCoreHelperPS* helper)
{
    if (GetModel(DeviceModelKind_Core)) return;
    auto* model = new (std::nothrow) CDeviceModel_Ppd(helper);
    if (!model) return;
    models_[DeviceModelKind_Core] = model;
    unidrv_ = false;
}

void CDeviceModelContainer::CreatePlugInModel(CDeviceDescription_PlugIn* description, void* privateDevmode,
                                              HANDLE printer)
{
    (void)printer;
    if (!GetModel(DeviceModelKind_Description)) {
        if (!description) throw std::invalid_argument("CDeviceModel_PlugIn");
        // The description model is built over the loaded description; until that model exists in this tree
        // no description can be loaded either, so kind 0 stays as it is.
    }
    if (CDeviceModel* model = GetModel(DeviceModelKind_Description)) model->SetOEMDevmode(privateDevmode);
}

void CDeviceModelContainer::CreatePublicModel(PDEVMODEW devmode)
{
    if (GetModel(DeviceModelKind_Public)) return;
    auto* model = new (std::nothrow) CDeviceModel_public(devmode);
    if (model) models_[DeviceModelKind_Public] = model;
}

CDeviceModel* CDeviceModelContainer::GetModel(int kind)
{
    auto it = models_.find(kind);
    return it == models_.end() ? nullptr : it->second;
}

void CDeviceModelContainer::AddModel(int kind, CDeviceModel* model)
{
    if (!model || kind < DeviceModelKind_Description || kind > DeviceModelKind_Public) return;
    models_.try_emplace(kind, model);
}

bool CDeviceModelContainer::IsUnidrv() { return unidrv_; }

void CDeviceModelContainer::UpdatePublicDevmode(PDEVMODEW devmode)
{
    if (CDeviceModel* model = GetModel(DeviceModelKind_Public))
        model->SetPublicDevmode(devmode);
    else
        CreatePublicModel(devmode);
}

void CDeviceModelContainer::UpdateOEMDevmode(void* privateDevmode)
{
    if (CDeviceModel* model = GetModel(DeviceModelKind_Description)) model->SetOEMDevmode(privateDevmode);
}

void CDeviceModelContainer::UpdateCoreHelperPS(IPrintCoreHelperPS* helper)
{
    if (CDeviceModel* model = GetModel(DeviceModelKind_Core))
        model->SetCoreHelperPS(helper);
    else
        CreatePpdModel(helper);
}

void CDeviceModelContainer::UpdateCoreHelperUni(IPrintCoreHelperUni* helper)
{
    if (CDeviceModel* model = GetModel(DeviceModelKind_Core))
        model->SetCoreHelperUni(helper);
    else
        CreateGpdModel(helper);
}

}  // namespace Qvpf
