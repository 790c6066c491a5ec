// CDeviceModelMgrDdm: the device-model manager that answers numbered values (DDMIDs). It routes each request
// of the DDM block to the adapter that owns the id, out of an adapter set built once, at the first
// LoadSettings: the generic adapter over the description's "*DdmMap:" numbers first, then the specific
// adapters in a fixed order, some chosen by "PDLKind" and the model family as they were at that moment. The
// first adapter that lists an id answers for it.
//
// Before the first LoadSettings every DDM operation fails (E_FAIL, 0, false) and GetDdmIds appends nothing.
// Texts handed out by GetDdmStringPtr stay valid until the manager is destroyed.
//
// Ownership: the manager owns its feature map and adapters. Threads: none; one request at a time.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/ddm/DdmAdapter.h"
#include "framework/ddm/DdmFeature.h"
#include "framework/model/DeviceModelMgr.h"

namespace Qvpf {

class CDeviceModelMgrDdm : public CDeviceModelMgr {
public:
    CDeviceModelMgrDdm();
    ~CDeviceModelMgrDdm() override;

    // The base load with reset flags 0, then EnsureDdmAdapters.
    void LoadSettings(HANDLE printer, int kind, bool markLoaded, bool force) override;

    HRESULT SetDdmValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    HRESULT GetDdmValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    HRESULT SetDdmString(PDEVMODEW devmode, DWORD size, DDMID id, PCSTR text, int length) override;
    HRESULT GetDdmStringPtr(PDEVMODEW devmode, DWORD size, DDMID id, PCWSTR* text) override;
    HRESULT GetDdmString(PDEVMODEW devmode, DWORD size, DDMID id, PSTR buffer, DWORD* length) override;
    HRESULT SetDdmLogfontW(DDMID id, LOGFONTW font) override;
    HRESULT SetDdmLogfontA(DDMID id, LOGFONTA font) override;
    HRESULT GetDdmLogfontW(DDMID id, LOGFONTW* font) override;
    HRESULT GetDdmLogfontA(DDMID id, LOGFONTA* font) override;
    // Appends every adapter's ids in creation order, unfiltered: an id two adapters list comes twice.
    void GetDdmIds(std::vector<DDMID>* ids) override;
    DWORD GetDdmValueType(DDMID id, int* typeClass) override;
    bool GetDdmValueList(DDMID id, std::vector<int>* values) override;

    // Builds the feature map and the adapter set the first time it runs.
    virtual void EnsureDdmAdapters();

    // The adapter that answers the id, or null.
    CDdmAdapter* FindDdmAdapter(DDMID id);
    // Takes the adapter over and indexes each of its ids that no earlier adapter has.
    void AddDdmAdapter(std::unique_ptr<CDdmAdapter> adapter);
    // The feature map, or null before the adapter set was built.
    CDdmFeature* GetDdmFeatureMap() { return featureMap_.get(); }
    // The adapters in creation order.
    const std::vector<std::unique_ptr<CDdmAdapter>>& GetDdmAdapters() const { return adapters_; }

private:
    // Creates every adapter in the set's order and adds each (DdmAdapterSet.cpp).
    void CreateDdmAdapters();

    std::unique_ptr<CDdmFeature> featureMap_;
    std::vector<std::unique_ptr<CDdmAdapter>> adapters_;
    std::unordered_map<DDMID, CDdmAdapter*> index_;
    bool built_ = false;
};

}  // namespace Qvpf
