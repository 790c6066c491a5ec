// The non-DEVMODE storage area (area 5, features of "*OEMDataType:" "OEMDM"): document settings too large or
// too private for the DEVMODE. Its values live under the sub-key "NonDev" of printer data, of the per-printer
// user key and of a favourite, and in the section "NonDev" of the per-document settings file.
//
// When the area property "PrinterPreference" is "True", the user's own "NonDev" values win over the printer's;
// otherwise the printer's values (and then the description defaults) are read even where the user has some.
//
// The special-pages summary is kept in printer data as bytes ("SpecialPagesSummary_Ex", REG_BINARY) while the
// rest of the system sees it as hexadecimal text; an earlier driver kept it as that text ("SpecialPagesSummary",
// REG_SZ), which is moved over once when the description changes.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "framework/settings/Preservation.h"

namespace Qvpf {

class CPreservation_NonDev : public CPreservation {
public:
    // Moves an earlier text summary to the binary value first when the stored item tables belong to another
    // description; then the base layout.
    bool LoadLayout(CDeviceDescription_PlugIn* description, HANDLE printer, const char* dataType,
                    const char* featureType, const char* featureProperty, bool writeBack) override;
    // Forgets the user's values read so far; settings kind 6 (the document-property file alone) rereads every
    // value.
    void LoadFromStore(HANDLE printer, int storeKind, int settingsKind) override;
    // Kind 0 printer data, 1 the user's key, 2 the favourite named by "SettingName", 4 the document-property
    // file.
    bool StoreValue(int storeKind, const char* name, const char* text) override;
    // The stores above and the description default (kind 8), each falling back as its read chain says.
    bool LoadValue(int storeKind, const char* name, std::string* text) override;
    // With "PrinterPreference" "True" the user's "NonDev" value, else (or without one) ReadPrinterDataValue.
    bool ReadUserOrPrinterValue(const std::u16string& subKey, const std::u16string& name,
                                std::u16string* text) override;
    // The special-pages summary from its binary value as hexadecimal text; other names as in the base.
    bool ReadPrinterDataValue(const std::u16string& subKey, const std::u16string& name,
                              std::u16string* text) override;
    // The special-pages summary decoded into its binary value (a text that is not hexadecimal writes nothing);
    // other names as REG_SZ.
    bool WritePrinterDataValue(const std::u16string& subKey, const std::u16string& name,
                               const std::u16string& value) override;

    // Reads every value under "<per-printer user key>\NonDev" into the per-user map; false when the key path
    // cannot be formed. A missing key gives an empty map.
    virtual bool LoadUserValues();

private:
    // Moves "SpecialPagesSummary" to "SpecialPagesSummary_Ex" (see LoadLayout).
    void MigrateSpecialPagesSummary();

    std::optional<std::map<std::u16string, std::u16string>> userValues_;
};

}  // namespace Qvpf
