// The rendering plug-in's class factory (the one class it serves is the core's rendering class,
// CLSID_OEMRENDER) and the module's counts of live plug-in objects and server locks, which decide whether
// the module may be unloaded.
#pragma once

#include "framework/util/ClassFactory.h"
#include "win/types.h"

namespace Qvrend {

class COemCF final : public Qvpf::CClassFactoryBase {
public:
    COemCF();

    // A new plug-in object queried for riid: E_POINTER without ppv, CLASS_E_NOAGGREGATION with an outer object,
    // E_OUTOFMEMORY when it cannot be made, else the query's answer (a refused query destroys the object).
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;

private:
    ~COemCF() override = default;
};

// The live plug-in objects, counted by the objects themselves.
void CountObjectCreated();
void CountObjectDestroyed();
// Whether a plug-in object is alive or the server is locked (DllCanUnloadNow's S_FALSE).
bool IsRenderModuleInUse();

// DllGetClassObject's body: the factory of CLSID_OEMRENDER queried for riid.
HRESULT GetRenderClassObject(REFCLSID rclsid, REFIID riid, void** ppv);

}  // namespace Qvrend
