// The two adapters of the adapter set that belong to no family: fixed answers by "PDLKind", and the public
// DEVMODE's paper width and length. CDeviceModelMgrDdm::CreateDdmAdapters (DdmAdapterSet.cpp) builds the set.
#pragma once

#include <functional>
#include <memory>

#include "framework/ddm/DdmAdapter.h"

namespace Qvpf {

class CDdmFeature;

// Creates the adapters of the set in their fixed order for the manager's "*ModelID:" family and "PDLKind" as
// they are now, and hands each to add. The generic adapter reads the feature map, which must outlive it.
void CreateDdmAdapterSet(CDeviceModelMgr* manager, CDdmFeature* featureMap,
                         const std::function<void(std::unique_ptr<CDdmAdapter>)>& add);

// Ids 5153 (few-colour printing: 0 under "PDLKind" "PCL", else 1) and 5126 (always 516), read from the current
// settings whatever the DEVMODE context. Neither can be written: SetValue answers S_FALSE.
class CDdmAdpt_FewColorPrint : public CDdmAdapter {
public:
    explicit CDdmAdpt_FewColorPrint(CDeviceModelMgr* manager);
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    void GetIds(std::vector<DDMID>* ids) override;
};

// Ids 10 (dmPaperWidth) and 9 (dmPaperLength), in tenths of a millimetre, of the given public DEVMODE or, for a
// null one, of the manager's. GetValue writes only the low 16 bits of the caller's value and answers only for a
// field that the DEVMODE holds (dmSize and a given size cover it) and that dmFields marks as set. SetValue writes
// the low 16 bits into the field, touching no feature, no dmFields bit and no constraint.
class CDdmAdpt_PaperWidthLength : public CDdmAdapter {
public:
    explicit CDdmAdpt_PaperWidthLength(CDeviceModelMgr* manager);
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    void GetIds(std::vector<DDMID>* ids) override;

private:
    // The field of the id inside the DEVMODE, or null (also when the DEVMODE does not hold it).
    short* Field(PDEVMODEW devmode, DWORD size, DDMID id, DWORD* fieldBit);
};

}  // namespace Qvpf
