/*
 * Owns the device models in a map keyed by kind and keeps them attached to the current DEVMODEs
 * and core helpers. The Create methods fill an empty kind, while the Update methods pass a new
 * pointer to the stored model; for the public and core kinds they create the model when there is
 * none. The two core Create methods also set the flag that IsUnidrv reports.
 */
#include "framework/model/DeviceModelContainer.h"

#include <new>
#include <stdexcept>

#include "framework/model/DeviceModel_GpdPpd.h"
#include "framework/model/DeviceModel_PlugIn.h"
#include "framework/model/DeviceModel_public.h"

namespace Qvpf {

// Virtual dispatch stops at this class during destruction, so an override of Clear in a derived
// class is not run from here.
CDeviceModelContainer::~CDeviceModelContainer() { Clear(); }

void CDeviceModelContainer::Clear()
{
    // Pointers from GetModel or AddModel dangle after this; the map is emptied at once so that
    // nothing is deleted twice.
    for (auto& [kind, model] : models_) delete model;
    models_.clear();
}

void CDeviceModelContainer::CreateGpdModel(IPrintCoreHelperUni* helper)
{
    if (GetModel(DeviceModelKind_Core)) return;
    auto* model = new (std::nothrow) CDeviceModel_Gpd(helper);
    // With no memory the kind stays empty and the flag unchanged, so a later call can try again.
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
    if (!GetModel(DeviceModelKind_Description)) {
        // The constructor refuses a null description; that exception reaches the caller and kind 0 stays
        // empty.
        auto* model = new (std::nothrow) CDeviceModel_PlugIn(description, privateDevmode, printer);
        if (model) models_[DeviceModelKind_Description] = model;
    }
    // Runs for a new and an existing model alike. On a repeated call the description and printer
    // are ignored and just the private DEVMODE is renewed.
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
    // Uses find because operator[] would insert a null entry for an absent kind.
    auto it = models_.find(kind);
    return it == models_.end() ? nullptr : it->second;
}

void CDeviceModelContainer::AddModel(int kind, CDeviceModel* model)
{
    if (!model || kind < DeviceModelKind_Description || kind > DeviceModelKind_Public) return;
    // Does nothing when the kind is taken. No result is returned, so a caller must compare
    // GetModel(kind) with its own pointer to learn who has to delete the model.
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
    // Creates nothing when the model is absent, because a description model needs a description,
    // which this call does not have.
    if (CDeviceModel* model = GetModel(DeviceModelKind_Description)) model->SetOEMDevmode(privateDevmode);
}

void CDeviceModelContainer::UpdateCoreHelperPS(IPrintCoreHelperPS* helper)
{
    // An existing core model of either sort receives the helper; the flag changes only when a
    // model is created.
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
