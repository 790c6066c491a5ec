// The tray adapters: the tray layout of the printer (id 4357, from "TrayComposition"), in a generic form and in
// the form of the model families with fixed layouts, and the papers that lie in the trays (120 ids: size, feed
// direction, type, width, length and colour of 20 tray slots), read from and written to the per-tray features
// that the device query fills.
//
// Tray slots of the high-capacity feeders are exchanged with the slots of the trays they stand in for, by the
// current option of "HCFTray", before a slot is looked up.
//
// Writes answer S_OK when the value is stored, S_FALSE for a slot without a feature (nothing to store),
// E_FAIL for a value that names nothing, or the manager's own failure.
#pragma once

#include <string>
#include <vector>

#include "framework/ddm/DdmAdapter.h"

namespace Qvpf {

// Id 4357: the position of the current "TrayComposition" option in its option list.
class CDdmAdpt_TrayModuleSelect : public CDdmAdapter {
public:
    explicit CDdmAdpt_TrayModuleSelect(CDeviceModelMgr* manager);
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    void GetIds(std::vector<DDMID>* ids) override;
    bool GetValueList(DDMID id, std::vector<int>* values) override;
};

// Id 4357 for the model families whose layouts are fixed: 1 "4Tray", 2 "4TrayHC"; the families 0x7C0 and
// 0x860 have the single layout 1.
class CDdmAdpt_TrayModuleSelect_Kisyu : public CDdmAdapter {
public:
    explicit CDdmAdpt_TrayModuleSelect_Kisyu(CDeviceModelMgr* manager);
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    void GetIds(std::vector<DDMID>* ids) override;
    bool GetValueList(DDMID id, std::vector<int>* values) override;
};

// The 120 tray paper ids. Sizes are "*DdmMap:" numbers of "OutputPaperSize" options, 262-266 and 287-301 for
// the first 20 forms of the form database, 273 undefined, 275 a size given only by its dimensions, 0 none;
// directions 1 and 2; types and colours "*DdmMap:" numbers (28 and 0 undefined); widths and lengths the
// stored number divided by 100.
class CDdmAdpt_PaperInDevice : public CDdmAdapter {
public:
    // What a tray id stands for.
    enum Quantity : int {
        Quantity_None = 0,
        Quantity_Size = 1,
        Quantity_Direction = 2,
        Quantity_Type = 3,
        Quantity_Width = 4,
        Quantity_Length = 5,
        Quantity_Color = 6,
    };

    explicit CDdmAdpt_PaperInDevice(CDeviceModelMgr* manager);
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    // For k from 0 to 14 the ids of slot k + 1 (width, length, size, direction, type, colour), then the same
    // for slots 16 to 20.
    void GetIds(std::vector<DDMID>* ids) override;
    // The values come from the trays: true, nothing listed.
    bool GetValueList(DDMID id, std::vector<int>* values) override;

    // The id of the slot that stands in for the id's slot under the "HCFTray" option; the id itself when
    // none does.
    static DDMID RemapHcfTrayId(DDMID id, const std::string& hcfOption);
    // The feature of a tray id (empty for a slot without one) and its quantity; Quantity_None for an id that is
    // not a tray id.
    static Quantity LookupTrayPaperId(DDMID id, std::string* feature);

private:
    HRESULT GetTraySizeValue(PDEVMODEW devmode, DWORD size, DDMID id, const std::string& feature, bool highCapacity,
                             int feederKind, int* value);
    HRESULT GetTrayTypeValue(PDEVMODEW devmode, DWORD size, const std::string& feature, const char* optionFeature,
                             int undefined, int* value);
    HRESULT GetTrayDimensionValue(PDEVMODEW devmode, DWORD size, DDMID id, const std::string& feature,
                                  bool highCapacity, int* value);
    HRESULT GetTrayDirectionValue(PDEVMODEW devmode, DWORD size, const std::string& feature, int* value);
    HRESULT SetTraySizeValue(PDEVMODEW devmode, DWORD size, DDMID requested, const std::string& feature, int value);
    HRESULT SetTrayDirectionValue(PDEVMODEW devmode, DWORD size, const std::string& feature, int value);
    HRESULT SetTrayTypeValue(PDEVMODEW devmode, DWORD size, const std::string& feature, int value);
    HRESULT SetTrayDimensionValue(PDEVMODEW devmode, DWORD size, DDMID requested, const std::string& feature,
                                  int value);
    HRESULT SetTrayColorValue(PDEVMODEW devmode, DWORD size, const std::string& feature, int value);
    // Whether "TrayComposition" is "4TrayHC", and the feeder kind: 0 without "HCFTray" options, 2 when they
    // offer "HCF2" or "HCF2A3", else 1; with the current "HCFTray" option.
    void ReadLayout(PDEVMODEW devmode, DWORD size, bool* highCapacity, int* feederKind, std::string* hcfOption);
};

}  // namespace Qvpf
