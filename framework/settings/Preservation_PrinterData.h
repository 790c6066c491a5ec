// The printer-data settings area (area 1, features of "*OEMDataType:" "PRINTERDATA"): settings of the printer
// itself, which every user and the rendering plug-in read. The whole values block is kept as one scrambled
// REG_BINARY in printer data and loaded on first use; the administrator's accounting presets are kept besides it
// in the two printer-data values of CDevicePortal. When the model description changes (a driver update), the
// stored values are carried over to the new item layout by feature name, through a list of the features'
// keywords kept next to the item table.
//
// The scramble of the values block is a format, not a protection, and printer data is read by every user of the
// printer: the bytes of values marked "*Security:" "Encrypt" are blanked in the stored block, and each such
// value is kept sealed on its own (an accounting password in CDevicePortal's list, any other as a REG_SZ under
// "PrinterDriverData\DriverSettings"), where it is read from when the block has been loaded.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/settings/DevicePortal.h"
#include "framework/settings/Preservation.h"

namespace Qvpf {

class CPreservation_PrinterData_PS : public CPreservation {
public:
    CPreservation_PrinterData_PS();
    ~CPreservation_PrinterData_PS() override;

    // When the stored item tables belong to another description: carries the values over (when the identity
    // and its check agree) and deletes the values of the earlier format (where full access is granted); then
    // the base layout.
    bool LoadLayout(CDeviceDescription_PlugIn* description, HANDLE printer, const char* dataType,
                    const char* featureType, const char* featureProperty, bool writeBack) override;
    // The keyword of each item's feature, in item order, as "DriverSettingsFeatureKeywordCache_Ex".
    void WriteKeywordCache(HANDLE printer, const PreservationItem* items, size_t count) override;
    // Both load the values block first while it is not loaded and the store is printer data.
    HRESULT SetValue(BYTE* block, const char* name, const char* text) override;
    HRESULT GetValue(BYTE* block, const char* name, const char** text) override;
    // Kind 0 also writes the values block (secrets blanked) and the accounting presets.
    void SaveToStore(HANDLE printer, int storeKind) override;
    // Kind 0 loads the accounting presets first.
    void LoadFromStore(HANDLE printer, int storeKind, int settingsKind) override;
    // Applies the values carried over from the earlier layout (the others take their defaults) and stores them.
    void ApplyCarriedValues() override;
    // Also marks the values block as not loaded.
    void ResetValues() override;
    // For a model whose "PDLKind" defaults to "PS", the accounting presets stay unset (they are read from
    // CDevicePortal and printer data on demand); every other value gets the state.
    void SetValueStates(int state) override;
    // Kind 0 only: an accounting preset into CDevicePortal, a secret as its own sealed REG_SZ; false otherwise
    // (the values block carries the rest).
    bool StoreValue(int storeKind, const char* name, const char* text) override;
    // Kind 0: CDevicePortal, else the REG_SZ under "PrinterDriverData\DriverSettings", else the default. Kind 8:
    // CDevicePortal, else the default.
    bool LoadValue(int storeKind, const char* name, std::string* text) override;
    // Also reads the accounting presets again.
    void RereadUnchanged() override;
    // Kind 0: the values block, the secrets kept beside it and CDevicePortal's two values.
    std::vector<StoredLocation> GetWholeValueLocations(int storeKind) const override;
    // Deletes the item table, keyword list and values block of the earlier format; always true.
    bool DeleteOldCaches(HANDLE printer, int source) override;

    // Reads the previous item table, keyword list and values block and fills the carried values; false when
    // any of them is missing or they do not agree.
    virtual bool CarryOverValues(CDeviceDescription_PlugIn* description, HANDLE printer, const char* dataType,
                                 const char* featureType, const char* featureProperty);

    CDevicePortal* GetDevicePortal() { return portal_.get(); }
    const std::map<std::u16string, std::u16string>& GetCarriedValues() const { return carried_; }

private:
    // Loads the stored values block into the attached block when it is not loaded and the store is printer data.
    void LoadValuesBlock();
    // Writes the attached block, every secret's bytes blanked.
    bool WriteValuesBlock();
    // Whether the value is one that CDevicePortal keeps.
    static bool IsAccountName(const char* name);

    std::unique_ptr<CDevicePortal> portal_;
    bool blockLoaded_ = false;
    std::map<std::u16string, std::u16string> carried_;
    // The area's words, for the names of its earlier-format values.
    std::string dataType_, featureType_, featureProperty_;
};

}  // namespace Qvpf
