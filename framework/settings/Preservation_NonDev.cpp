/*
 * Moves setting values as text between the program and the printer's data, the current user's key,
 * a favourite's key or a document property file, the store kind picking the route in StoreValue
 * and LoadValue. One value, "SpecialPagesSummary", is hexadecimal text to callers but is kept as
 * bytes under a second name in the printer data, and the printer data overrides translate between
 * the two forms. Loading the layout first moves an older text value to that form. User values are
 * enumerated once into a map that serves later reads until LoadFromStore drops it.
 */
#include "framework/settings/Preservation_NonDev.h"

#include <vector>

#include "framework/model/FeatureDataCache.h"
#include "framework/settings/CurrentUserRegAccess.h"
#include "framework/settings/PrinterUserKey.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/TextConversion.h"

namespace Qvpf {

namespace {

constexpr char16_t kNonDev[] = u"NonDev";
constexpr char16_t kSummary[] = u"SpecialPagesSummary";
constexpr char16_t kSummaryEx[] = u"SpecialPagesSummary_Ex";

}  // namespace

bool CPreservation_NonDev::LoadLayout(CDeviceDescription_PlugIn* description, HANDLE printer, const char* dataType,
                                      const char* featureType, const char* featureProperty, bool writeBack)
{
    // The move is tried only while the feature cache's id does not match this description. The
    // printer is set first because the migration works through GetPrinter().
    if (description && printer && !CFeatureDataCache::IsIdCurrent(printer, description->GetHash())) {
        SetPrinter(printer);
        MigrateSpecialPagesSummary();
    }
    return CPreservation::LoadLayout(description, printer, dataType, featureType, featureProperty, writeBack);
}

void CPreservation_NonDev::MigrateSpecialPagesSummary()
{
    std::vector<BYTE> bytes;
    std::u16string text;
    // The text is read directly, since ReadPrinterDataValue would answer from the binary value
    // whenever that holds bytes.
    const bool hasText = GetPrinterDataString(GetPrinter(), kNonDev, kSummary, &text);
    // Existing bytes win: the older text is then not converted, only removed below.
    if (!GetPrinterDataBinary(GetPrinter(), kNonDev, kSummaryEx, &bytes) || bytes.empty()) {
        if (hasText) WritePrinterDataValue(kNonDev, kSummary, text);
        // Reading back, rather than relying on the write's result, shows whether the bytes are
        // really there before the text is deleted.
        GetPrinterDataBinary(GetPrinter(), kNonDev, kSummaryEx, &bytes);
    }
    // The text goes only once its bytes are kept in the binary value: a text that could not be moved (it is not
    // hexadecimal, or the write failed) stays where it is rather than being lost.
    if (!hasText || (bytes.empty() && !text.empty())) return;
    // Deleting printer data needs full access, which only an administrator gets; for anyone else the older value
    // simply stays until an administrator's process loads the layout.
    qvp::ScopedPrinter full;
    if (!OpenPrinterFullAccess(GetPrinter(), &full)) return;
    DeletePrinterDataValue(full.get(), kNonDev, kSummary);
}

void CPreservation_NonDev::LoadFromStore(HANDLE printer, int storeKind, int settingsKind)
{
    // Dropping the map makes the next user read enumerate the key again, for the printer now being
    // loaded.
    userValues_.reset();
    if (settingsKind == 6) {
        ResetValues();
        areaState_ = kAreaStateEmpty;
    }
    CPreservation::LoadFromStore(printer, storeKind, settingsKind);
}

bool CPreservation_NonDev::StoreValue(int storeKind, const char* name, const char* text)
{
    if (!name || !text) return false;
    const std::u16string wideName = Utf8ToWide(name), wideText = Utf8ToWide(text);
    std::u16string setting;
    switch (storeKind) {
    case StoreKind_PrinterData: return WritePrinterDataValue(kNonDev, wideName, wideText);
    case StoreKind_CurrentUser: return WriteUserValue(kNonDev, wideName, wideText);
    case StoreKind_Favorite:
        if (!GetProperty(u"SettingName", &setting) || setting.empty()) return false;
        return WriteUserValue(MakeFavoriteKeyPath(setting), wideName, wideText);
    case StoreKind_DocPropFile: return WriteDocPropValue(kNonDev, wideName, wideText);
    default: return false;
    }
}

bool CPreservation_NonDev::LoadValue(int storeKind, const char* name, std::string* text)
{
    if (!name || !text) return false;
    const std::u16string wideName = Utf8ToWide(name);
    std::u16string value, setting;
    bool read = false;
    switch (storeKind) {
    case StoreKind_PrinterData: read = ReadPrinterDataValue(kNonDev, wideName, &value); break;
    // The user's values count here only while "PrinterPreference" is "True", whereas StoreValue
    // writes them whatever that property says.
    case StoreKind_CurrentUser: read = ReadUserOrPrinterValue(kNonDev, wideName, &value); break;
    case StoreKind_Favorite:
        if (!GetProperty(u"SettingName", &setting) || setting.empty()) return false;
        read = ReadUserValue(MakeFavoriteKeyPath(setting), wideName, &value);
        break;
    case StoreKind_DocPropFile: read = ReadDocPropFileValue(kNonDev, wideName, &value); break;
    case StoreKind_Default: read = ReadDefaultValue(wideName, &value); break;
    default: return false;
    }
    if (!read) return false;
    *text = WideToUtf8(value);
    return true;
}

bool CPreservation_NonDev::LoadUserValues()
{
    // The map is created before anything can fail, because ReadUserOrPrinterValue dereferences it
    // without looking at the result.
    userValues_.emplace();
    std::u16string key;
    if (!GetPrinterUserKey(GetPrinter(), &key)) return false;
    CCurrentUserRegAccess access(key + u"\\" + kNonDev);
    // A user without values of this printer has no key: the map stays empty.
    if (access.KeyExists() && !access.EnumValues(&*userValues_)) userValues_->clear();
    return true;
}

bool CPreservation_NonDev::ReadUserOrPrinterValue(const std::u16string& subKey, const std::u16string& name,
                                                  std::u16string* text)
{
    std::u16string preference;
    // The comparison is exact, so "true" or a missing property leads straight to the printer data.
    if (GetProperty(u"PrinterPreference", &preference) && preference == u"True") {
        if (!userValues_) LoadUserValues();
        auto found = userValues_->find(name);
        if (found != userValues_->end()) {
            *text = found->second;
            return true;
        }
    }
    // A name the user has no value for falls back to the printer's value, through the override
    // that knows the binary form.
    return ReadPrinterDataValue(subKey, name, text);
}

bool CPreservation_NonDev::ReadPrinterDataValue(const std::u16string& subKey, const std::u16string& name,
                                                std::u16string* text)
{
    if (name == kSummary) {
        std::vector<BYTE> bytes;
        // Bytes 0x12 0x34 read as "1234". A missing or empty binary value falls through to the
        // text value read by the base.
        if (GetPrinterDataBinary(GetPrinter(), subKey, kSummaryEx, &bytes) && !bytes.empty()) {
            *text = Utf8ToWide(BytesToHexText(bytes.data(), bytes.size()));
            return true;
        }
    }
    return CPreservation::ReadPrinterDataValue(subKey, name, text);
}

bool CPreservation_NonDev::WritePrinterDataValue(const std::u16string& subKey, const std::u16string& name,
                                                 const std::u16string& value)
{
    if (name != kSummary) return CPreservation::WritePrinterDataValue(subKey, name, value);
    const std::string hex = WideToUtf8(value);
    // Rounding up gives four digits two bytes, and three digits two as well.
    std::vector<BYTE> bytes((hex.size() + 1) / 2);
    DWORD count = static_cast<DWORD>(bytes.size());
    // Empty text skips the conversion and is stored as a zero-length value. Text that does not
    // convert returns false before anything is written.
    if (!bytes.empty() && HexTextToBytes(hex, bytes.data(), &count) != S_OK) return false;
    return SetPrinterDataBuffer(GetPrinter(), subKey, kSummaryEx, bytes.data(), static_cast<DWORD>(bytes.size()));
}

}  // namespace Qvpf
