// The device-settings areas: the printer's installable options (device-options flag set) and its
// communication settings (flag clear). Their values belong to the printer, but a user who may not write the
// printer's printer data must still be able to change them for himself, so the area keeps its whole values
// block twice, scrambled, in printer data and in the user's per-printer key, each stamped with an update time.
// A load prefers the user's copy while it is not older than printer data. When the description changes, the
// values of the earlier layout are carried over into the new one, separately for each copy.
//
// Values of features marked "Encrypt" never stay in a stored block: their bytes are blanked in the copy that is
// written, and each is kept as a sealed text next to the block (the machine's key in printer data, the user's
// key in the user's copy), from where the block gets it back when it is loaded.
#pragma once

#include <map>
#include <string>

#include "framework/settings/Preservation.h"

namespace Qvpf {

class CPreservation_UserDriverSettings : public CPreservation {
public:
    explicit CPreservation_UserDriverSettings(bool deviceOptions);

    bool LoadLayout(CDeviceDescription_PlugIn* description, HANDLE printer, const char* dataType,
                    const char* featureType, const char* featureProperty, bool writeBack) override;
    // The keyword list of the items in order (each name in the secure text codec's form) under
    // "PrinterDriverData".
    void WriteKeywordCache(HANDLE printer, const PreservationItem* items, size_t count) override;
    // Load the values block first when it is not loaded yet.
    HRESULT SetValue(BYTE* block, const char* name, const char* text) override;
    HRESULT GetValue(BYTE* block, const char* name, const char** text) override;
    // Stores the whole block (kind 0 printer data, 1 the user's copy, 6 both as allowed) and the update stamp.
    void SaveToStore(HANDLE printer, int storeKind) override;
    // Then chooses whether on-demand loading prefers the user's copy.
    void LoadFromStore(HANDLE printer, int storeKind, int settingsKind) override;
    void ApplyCarriedValues() override;
    void ResetValues() override;
    // Values are stored only as a block.
    bool StoreValue(int storeKind, const char* name, const char* text) override;
    // The block, its stamp and its secrets in each copy the kind writes (kind 0 printer data, 1 the user's
    // copy with the layout copied beside it, 6 both).
    std::vector<StoredLocation> GetWholeValueLocations(int storeKind) const override;
    // Single values for kinds 0 and 6 (the device presets, and the user's text for 6) and 8 (defaults).
    bool LoadValue(int storeKind, const char* name, std::string* text) override;
    // Source 0 deletes the earlier-format values of printer data (with a full-access handle), source 1 those of
    // the user's copy. Always true.
    bool DeleteOldCaches(HANDLE printer, int source) override;

    // Reads the earlier layout and values of a source (0 printer data, 1 the user's copy) and keeps its values
    // for ApplyCarriedValues.
    virtual bool CarryOverValues(CDeviceDescription_PlugIn* description, HANDLE printer, const char* dataType,
                                 const char* featureType, const char* featureProperty, int source);
    virtual bool ReadPreviousLayout(HANDLE printer, const std::u16string& tableName,
                                    const std::u16string& keywordName, int source,
                                    std::vector<std::u16string>* keywords, std::vector<BYTE>* table);
    virtual bool ReadPreviousValues(HANDLE printer, const std::u16string& name, int source, DWORD* length,
                                    BYTE* buffer);
    virtual void CollectCarriedValues(int source, const BYTE* previousValues);
    // The user's copy of "FeatureDataCache_ID" exists and differs from the identity.
    virtual bool IsUserLayoutStale(HANDLE printer, uint32_t identity);

    bool PrefersUserCopy() const { return preferUser_; }
    bool IsPrinterDataWritable() const { return printerDataWritable_; }
    const std::u16string& GetSubKey() const { return subKey_; }

    // "PaperSize_Tray3" and the like under the tray composition of the printer's model: the name under which the
    // printer-wide presets keep the tray's value.
    std::u16string TranslateTrayName(const std::u16string& name);

    // The value names of one of the two areas.
    struct Names;

private:
    const Names& N() const;

    bool EnsureBlockLoaded();
    bool ReadBlock(int source, BYTE* buffer);
    bool StoreBlock(int storeKind);
    bool WritePrinterDataBlock();
    bool WriteUserCopy();
    void WriteStamp(bool userToo);
    // The block as stored: scrambled, with every sealed value's bytes blanked.
    std::vector<BYTE> StoredBlock() const;
    void StoreSecrets(int source);
    void RestoreSecrets(int source);
    bool PresetRead(const std::string& name, std::u16string* text);
    bool ReadForKind6(const std::string& name, std::u16string* text);
    bool MayWritePrinterData() const;

    bool deviceOptions_;
    bool preferUser_ = false;
    bool printerDataWritable_ = true;
    std::u16string subKey_;
    bool blockLoaded_ = false;
    bool blockTried_ = false;
    std::map<std::u16string, std::u16string> carriedPrinter_;
    std::map<std::u16string, std::u16string> carriedUser_;
};

}  // namespace Qvpf
