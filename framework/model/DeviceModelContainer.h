// The device models of one device-model manager, at most one per kind, and which printer-driver core is in
// use. The container creates, owns, hands out and re-attaches the models; it answers no feature questions.
#pragma once

#include <map>

#include "framework/description/DeviceDescription.h"
#include "framework/model/DeviceModel.h"

namespace Qvpf {

// 0 the description model, 1 the core model over the GPD or PPD, 2 the public-DEVMODE model.
enum DeviceModelKind : int {
    DeviceModelKind_Description = 0,
    DeviceModelKind_Core = 1,
    DeviceModelKind_Public = 2,
};

class CDeviceModelContainer {
public:
    CDeviceModelContainer() = default;
    CDeviceModelContainer(const CDeviceModelContainer&) = delete;
    CDeviceModelContainer& operator=(const CDeviceModelContainer&) = delete;
    virtual ~CDeviceModelContainer();

    // Deletes every model; the core flag keeps its value.
    virtual void Clear();
    // The creating operations fill an empty kind and never replace a model.
    virtual void CreateGpdModel(IPrintCoreHelperUni* helper);
    virtual void CreatePpdModel(IPrintCoreHelperPS* helper);
    // Throws std::invalid_argument for a null description (the description model cannot exist without one);
    // in every other case hands the private DEVMODE to the description model.
    virtual void CreatePlugInModel(CDeviceDescription_PlugIn* description, void* privateDevmode, HANDLE printer);
    virtual void CreatePublicModel(PDEVMODEW devmode);
    // The model of the kind, or null (also for kinds outside 0 to 2).
    virtual CDeviceModel* GetModel(int kind);
    // Takes over the model when the kind is empty; otherwise the stored model stays and the caller keeps
    // the one it offered.
    virtual void AddModel(int kind, CDeviceModel* model);
    // true when the core model was made over the Unidrv helper.
    virtual bool IsUnidrv();
    virtual void UpdatePublicDevmode(PDEVMODEW devmode);
    virtual void UpdateOEMDevmode(void* privateDevmode);
    virtual void UpdateCoreHelperPS(IPrintCoreHelperPS* helper);
    virtual void UpdateCoreHelperUni(IPrintCoreHelperUni* helper);

private:
    std::map<int, CDeviceModel*> models_;
    bool unidrv_ = false;
};

}  // namespace Qvpf
