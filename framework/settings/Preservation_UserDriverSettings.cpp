/*
 * Keeps a group of device settings twice, as a scrambled block in printer data and as a copy under
 * the user's key, and decides which copy counts. LoadFromStore compares the two time stamps and
 * sets preferUser_; the first SetValue or GetValue then loads the chosen block through
 * EnsureBlockLoaded, or leaves the values to LoadValue one by one. SaveToStore writes the block,
 * then sealed secrets and stamps. LoadLayout collects values from an outdated layout of either
 * copy, and ApplyCarriedValues puts them into the attached block and stores each set back. Source
 * 0 means printer data, source 1 the user's key.
 */
#include "framework/settings/Preservation_UserDriverSettings.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

#include "framework/features/PaperMapping.h"
#include "framework/model/FeatureDataCache.h"
#include "framework/settings/PrinterUserKey.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/SecureText.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/Scoped.h"
#include "win/error.h"
#include "win/spooler.h"
#include "win/sync.h"

namespace Qvpf {

// Value names of one of the two groups. Block, keywords and table are in use now; those ending in
// Earlier are only read by CarryOverValues and deleted by DeleteOldCaches. The tables below fill
// the members by position, so their order must match.
struct CPreservation_UserDriverSettings::Names {
    const char16_t* subKey;
    const char16_t* block;
    const char16_t* blockEarlier;
    const char16_t* keywords;
    const char16_t* keywordsEarlier;
    const char16_t* table;
    const char16_t* tableEarlier;
};

namespace {

constexpr CPreservation_UserDriverSettings::Names kDeviceOptions = {
    u"DriverSettings\\DeviceOptions",      u"PackageData_DeviceOptions_Ex",
    u"PackageData_DeviceOptions",          u"DeviceOptionsFeatureKeywordCache_Ex",
    u"DeviceOptionsFeatureKeywordCache",   u"FeatureDataCache_UserDeviceOptions_Ex",
    u"FeatureDataCache_UserDeviceOptions",
};
constexpr CPreservation_UserDriverSettings::Names kDeviceCommunication = {
    u"DriverSettings\\DeviceCommunication",      u"PackageData_DeviceCommunication_Ex",
    u"PackageData_DeviceCommunication",          u"DeviceCommunicationFeatureKeywordCache_Ex",
    u"DeviceCommunicationFeatureKeywordCache",   u"FeatureDataCache_UserDeviceCommunication_Ex",
    u"FeatureDataCache_UserDeviceCommunication",
};

constexpr char16_t kUpdateTime[] = u"UpdateTime";
// In printer data this value has no sub-key, while the user's copy keeps its own under subKey_, so
// each group's copy has its own identity.
constexpr char16_t kIdName[] = u"FeatureDataCache_ID";
constexpr char16_t kDriverSettings[] = u"DriverSettings";
constexpr DWORD kStampSize = sizeof(SYSTEMTIME);
static_assert(kStampSize == 16);

// Tray features whose printer-wide presets some model families keep under the device's own tray numbers.
constexpr const char* kTrayPrefixes[] = {"PaperColor_Tray", "PaperDirection_Tray", "PaperLength_Tray",
                                         "PaperSize_Tray",  "PaperType_Tray",      "PaperWidth_Tray"};
constexpr uint16_t kTrayFamilies[] = {0x7B0, 0x7C0, 0x7D0, 0x800, 0x810, 0x820, 0x830, 0x860};

bool IsZero(const std::vector<BYTE>& bytes)
{
    // No bytes at all also count as zero, which LoadFromStore relies on for a user stamp that
    // could not be read.
    return std::all_of(bytes.begin(), bytes.end(), [](BYTE b) { return b == 0; });
}

// Two stamps name the same time (compared as FILETIMEs, so the day of the week does not count).
bool SameTime(const std::vector<BYTE>& a, const std::vector<BYTE>& b)
{
    if (a.size() != kStampSize || b.size() != kStampSize) return false;
    SYSTEMTIME ta, tb;
    std::memcpy(&ta, a.data(), kStampSize);
    std::memcpy(&tb, b.data(), kStampSize);
    FILETIME fa{}, fb{};
    // Bytes that form no valid date, such as month 0, have no FILETIME; such stamps match only
    // when their bytes are identical.
    if (!SystemTimeToFileTime(&ta, &fa) || !SystemTimeToFileTime(&tb, &fb)) return a == b;
    return fa.dwLowDateTime == fb.dwLowDateTime && fa.dwHighDateTime == fb.dwHighDateTime;
}

std::u16string PrinterName(HANDLE printer)
{
    DWORD needed = 0;
    GetPrinterW(printer, 4, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_4W)) return {};
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(printer, 4, buffer.data(), needed, &needed)) return {};
    const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    return info->pPrinterName ? std::u16string(info->pPrinterName) : std::u16string();
}

}  // namespace

CPreservation_UserDriverSettings::CPreservation_UserDriverSettings(bool deviceOptions)
    : deviceOptions_(deviceOptions), subKey_(deviceOptions ? kDeviceOptions.subKey : kDeviceCommunication.subKey)
{
}

const CPreservation_UserDriverSettings::Names& CPreservation_UserDriverSettings::N() const
{
    return deviceOptions_ ? kDeviceOptions : kDeviceCommunication;
}

bool CPreservation_UserDriverSettings::MayWritePrinterData() const
{
    // Printer data may be written only for these settings kinds and until StoreBlock has met a
    // refusal; SaveToStore lifts that again for another printer handle.
    const int kind = settingsKind_;
    return printerDataWritable_ && (kind == 0 || kind == 7 || kind == 8 || kind == 9);
}

bool CPreservation_UserDriverSettings::LoadLayout(CDeviceDescription_PlugIn* description, HANDLE printer,
                                                  const char* dataType, const char* featureType,
                                                  const char* featureProperty, bool writeBack)
{
    if (description && printer) {
        // Needed before the carry-over: CollectCarriedValues reads and opens the secrets through
        // printer_, not through the handle passed along.
        SetPrinter(printer);
        const uint32_t identity = description->GetHash();
        if (!CFeatureDataCache::IsIdCurrent(printer, identity)) {
            if (CFeatureDataCache::IsIdChecked(printer)) {
                CarryOverValues(description, printer, dataType, featureType, featureProperty, 0);
            }
            // Deleting printer data takes full access; without it the earlier values simply stay.
            const std::u16string name = PrinterName(printer);
            // Access rights are fixed when a printer is opened, so the deletion needs a second
            // handle opened by name.
            PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
            qvp::ScopedPrinter full;
            if (!name.empty() && OpenPrinterW(name.c_str(), qvp::Out(full), &defaults))
                DeleteOldCaches(full.get(), 0);
        }
        // The user's copy is tested by its own identity, since it can be outdated while printer
        // data is already current, for example when the description was updated under another
        // user.
        if (IsUserLayoutStale(printer, identity)) {
            CarryOverValues(description, printer, dataType, featureType, featureProperty, 1);
            // The carry-over must come first, as this removes the earlier values it may read and
            // the stored identity. Without that identity the copy no longer counts as outdated,
            // and the next WriteUserCopy writes the layout anew.
            DeleteOldCaches(printer, 1);
        }
    }
    return CPreservation::LoadLayout(description, printer, dataType, featureType, featureProperty, writeBack);
}

void CPreservation_UserDriverSettings::WriteKeywordCache(HANDLE printer, const PreservationItem* items, size_t count)
{
    if (!items || !description_) return;
    std::vector<std::u16string> keywords;
    for (size_t i = 0; i < count; ++i) {
        const char* name = description_->GetValueByIndex(items[i].featureEntry);
        keywords.push_back(Utf8ToWide(EncodePrinterSecureText(printer, name ? name : "")));
    }
    SetPrinterDataMultiSz(printer, u"", N().keywords, keywords);
}

HRESULT CPreservation_UserDriverSettings::SetValue(BYTE* block, const char* name, const char* text)
{
    // Has to come first: a stored block loaded later would overwrite the value being set.
    EnsureBlockLoaded();
    return CPreservation::SetValue(block, name, text);
}

HRESULT CPreservation_UserDriverSettings::GetValue(BYTE* block, const char* name, const char** text)
{
    EnsureBlockLoaded();
    return CPreservation::GetValue(block, name, text);
}

bool CPreservation_UserDriverSettings::EnsureBlockLoaded()
{
    // Tried once until ResetValues, so a missing block does not cost a store read on every access.
    if (blockLoaded_ || blockTried_ || !values_ || valuesSize_ == 0) return blockLoaded_;
    blockTried_ = true;
    std::vector<BYTE> buffer(valuesSize_);
    int source = -1;
    if (storeKind_ == StoreKind_PrinterData) {
        if (ReadBlock(0, buffer.data())) source = 0;
    } else if (storeKind_ == StoreKind_DeviceSettings) {
        // A user copy that is not preferred is not even tried, while a preferred one that is
        // missing or has the wrong size gives way to printer data. Store kinds other than these
        // two load no block.
        if (preferUser_ && ReadBlock(1, buffer.data())) {
            source = 1;
        } else if (ReadBlock(0, buffer.data())) {
            source = 0;
        }
    }
    if (source < 0) return false;  // the values come one by one through LoadValue
    std::memcpy(values_, buffer.data(), valuesSize_);
    // Only after the copy, which would overwrite them with the block's blanks, and from the same
    // source, so that block and secrets belong together.
    RestoreSecrets(source);
    blockLoaded_ = true;
    SetValueStates(CFeatureOnDevmode::kStateStored);
    return true;
}

bool CPreservation_UserDriverSettings::ReadBlock(int source, BYTE* buffer)
{
    DWORD length = valuesSize_;
    return ReadPreviousValues(printer_, N().block, source, &length, buffer);
}

void CPreservation_UserDriverSettings::SaveToStore(HANDLE printer, int storeKind)
{
    if (printer != printer_) printerDataWritable_ = true;
    CPreservation::SaveToStore(printer, storeKind);
    const bool stored = StoreBlock(storeKind);
    // Printer data that a user may not write is expected to refuse; what counts is the block reaching its store.
    writeFailed_ = false;
    // A group without features has nothing to store and so cannot fail; the same goes for store
    // kinds that StoreBlock does not handle, although it returns false for them.
    if (!features_.empty() && !stored &&
        (storeKind == StoreKind_PrinterData || storeKind == StoreKind_CurrentUser ||
         storeKind == StoreKind_DeviceSettings))
        writeFailed_ = true;
    // A save to the user's key alone changes neither stamp.
    if (!features_.empty() && (storeKind == StoreKind_PrinterData || storeKind == StoreKind_DeviceSettings)) {
        WriteStamp(storeKind == StoreKind_DeviceSettings);
    }
}

std::vector<BYTE> CPreservation_UserDriverSettings::StoredBlock() const
{
    // Works on a copy, so the attached block keeps its secrets; StoreBlock rules out a null
    // values_.
    std::vector<BYTE> bytes(values_, values_ + valuesSize_);
    for (const auto& [name, value] : features_) {
        if (value->IsEncrypted()) std::fill_n(bytes.begin() + value->GetOffset(), value->GetByteSize(), 0);
    }
    // Last, since the blanks must be placed in the plain layout and scrambled with the rest.
    // ReadPreviousValues calls the same routine to get a user's block back, so a second pass
    // undoes the first.
    ScrambleBlock(bytes.data(), static_cast<DWORD>(bytes.size()));
    return bytes;
}

bool CPreservation_UserDriverSettings::WritePrinterDataBlock()
{
    std::vector<BYTE> bytes = StoredBlock();
    if (bytes.empty() ||
        !SetPrinterDataBuffer(printer_, subKey_, N().block, bytes.data(), static_cast<DWORD>(bytes.size()))) {
        return false;
    }
    // Secrets follow only an accepted block; after a refusal the stored block and secrets stay a
    // matching pair.
    StoreSecrets(0);
    return true;
}

bool CPreservation_UserDriverSettings::StoreBlock(int storeKind)
{
    if (!values_ || valuesSize_ == 0) return false;
    switch (storeKind) {
    case StoreKind_PrinterData: return WritePrinterDataBlock();
    case StoreKind_CurrentUser: return WriteUserCopy();
    case StoreKind_DeviceSettings:
        // A refusal here is not reported, only remembered: for this kind the save counts as done
        // when the user's copy is written.
        if (MayWritePrinterData() && !WritePrinterDataBlock()) printerDataWritable_ = false;
        return WriteUserCopy();
    default: return false;
    }
}

bool CPreservation_UserDriverSettings::WriteUserCopy()
{
    std::vector<BYTE> bytes = StoredBlock();
    const bool written =
        WritePrinterUserBinaryData(printer_, subKey_, N().block, bytes.data(), static_cast<DWORD>(bytes.size()));
    if (written) StoreSecrets(1);
    // The user's copy carries the layout it was written in, so that a later description can carry it over.
    DWORD length = 0;
    std::unique_ptr<BYTE[]> id(ReadPrinterUserBinaryAlloc(printer_, subKey_, kIdName, &length));
    const uint32_t identity = description_ ? description_->GetHash() : 0;
    // The identity is stored with its lowest byte first: bytes 78 56 34 12 give 0x12345678. Fewer
    // than four bytes, or none, count as outdated. The cast keeps the top byte from being shifted
    // into the sign of an int.
    const bool current = id && length >= 4 && (id[0] | id[1] << 8 | id[2] << 16 | uint32_t{id[3]} << 24) == identity;
    if (!current) {
        std::vector<BYTE> data;
        // Identity, keywords and table are taken together from printer data, because a later
        // carry-over needs them to make sense of the block; each is skipped when printer data
        // lacks it.
        if (GetPrinterDataBinary(printer_, u"", kIdName, &data)) {
            WritePrinterUserBinaryData(printer_, subKey_, kIdName, data.data(), static_cast<DWORD>(data.size()));
        }
        std::vector<std::u16string> keywords;
        if (GetPrinterDataMultiSz(printer_, u"", N().keywords, &keywords)) {
            WritePrinterUserMultiString(printer_, subKey_, N().keywords, keywords);
        }
        data.clear();
        if (GetPrinterDataBinary(printer_, u"", N().table, &data)) {
            WritePrinterUserBinaryData(printer_, subKey_, N().table, data.data(), static_cast<DWORD>(data.size()));
        }
    }
    return written;
}

void CPreservation_UserDriverSettings::WriteStamp(bool userToo)
{
    std::vector<BYTE> stamp(kStampSize, 0);
    if (MayWritePrinterData() || !userToo) {
        SYSTEMTIME now{};
        GetSystemTime(&now);
        std::memcpy(stamp.data(), &now, kStampSize);
        SetPrinterDataBuffer(printer_, subKey_, kUpdateTime, stamp.data(), kStampSize);
    } else {
        // A save that may not write printer data copies its stamp: the user's copy is as new as printer data.
        DWORD size = kStampSize;
        std::vector<BYTE> stored(kStampSize, 0);
        if (GetPrinterDataBuffer(printer_, subKey_, kUpdateTime, &size, stored.data()) && size == kStampSize) {
            stamp = stored;
        }
    }
    if (userToo) WritePrinterUserBinaryData(printer_, subKey_, kUpdateTime, stamp.data(), kStampSize);
}

void CPreservation_UserDriverSettings::LoadFromStore(HANDLE printer, int storeKind, int settingsKind)
{
    CPreservation::LoadFromStore(printer, storeKind, settingsKind);
    std::vector<BYTE> printerStamp(kStampSize, 0), userStamp;
    DWORD size = kStampSize;
    if (!GetPrinterDataBuffer(printer_, subKey_, kUpdateTime, &size, printerStamp.data()) || size != kStampSize) {
        printerStamp.assign(kStampSize, 0);
    }
    ReadPrinterUserBinary(printer_, subKey_, kUpdateTime, &userStamp);
    // The user's copy stands while printer data was not changed after it: printer data has no stamp (no
    // administrator ever saved, so the user's own change is the newest there is), or the user's copy carries
    // the printer-data stamp it was written under.
    preferUser_ = IsZero(printerStamp) || (!IsZero(userStamp) && SameTime(printerStamp, userStamp));
}

void CPreservation_UserDriverSettings::ApplyCarriedValues()
{
    // Each set is applied to the one attached block and stored from there. The user's set comes
    // second, so when there is one, its values are those left in the block. Clearing the maps
    // keeps a second call from applying them again.
    if (!carriedPrinter_.empty()) {
        ApplyValues(&carriedPrinter_);
        StoreBlock(StoreKind_PrinterData);
        carriedPrinter_.clear();
    }
    if (!carriedUser_.empty()) {
        ApplyValues(&carriedUser_);
        StoreBlock(StoreKind_CurrentUser);
        carriedUser_.clear();
    }
}

void CPreservation_UserDriverSettings::ResetValues()
{
    CPreservation::ResetValues();
    blockLoaded_ = false;
    blockTried_ = false;
}

// Writes nothing and reports success, because the values go out together in the block that
// SaveToStore stores.
bool CPreservation_UserDriverSettings::StoreValue(int, const char*, const char*) { return true; }

std::vector<StoredLocation> CPreservation_UserDriverSettings::GetWholeValueLocations(int storeKind) const
{
    std::vector<StoredLocation> places;
    auto copy = [&](bool user) {
        places.push_back({user, subKey_, N().block});
        places.push_back({user, subKey_, kUpdateTime});
        for (const auto& [name, value] : features_)
            if (value->IsEncrypted()) places.push_back({user, subKey_, Utf8ToWide(name)});
        // Identity, keywords and table are listed for the user's copy only: there they lie under
        // subKey_ as part of it, whereas in printer data these layout values have no sub-key.
        if (user)
            for (const char16_t* name : {kIdName, N().keywords, N().table}) places.push_back({true, subKey_, name});
    };
    if (storeKind == StoreKind_PrinterData || storeKind == StoreKind_DeviceSettings) copy(false);
    if (storeKind == StoreKind_CurrentUser || storeKind == StoreKind_DeviceSettings) copy(true);
    return places;
}

bool CPreservation_UserDriverSettings::PresetRead(const std::string& name, std::u16string* text)
{
    const std::u16string wide = Utf8ToWide(name);
    std::u16string translated = wide;
    if (std::any_of(std::begin(kTrayPrefixes), std::end(kTrayPrefixes),
                    [&](const char* prefix) { return name.rfind(prefix, 0) == 0; })) {
        const uint16_t family = GetModelIdFamily(Source());
        if (std::find(std::begin(kTrayFamilies), std::end(kTrayFamilies), family) != std::end(kTrayFamilies)) {
            translated = TranslateTrayName(wide);
        }
    }
    std::u16string own, shared;
    // Results are not checked because an empty text counts as missing anyway. The group's own
    // sub-key comes first under the plain name, then the shared one under the translated name,
    // then the description default.
    GetPrinterDataString(printer_, subKey_, wide, &own);
    GetPrinterDataString(printer_, kDriverSettings, translated, &shared);
    if (!own.empty()) {
        *text = own;
        return true;
    }
    if (!shared.empty()) {
        *text = shared;
        return true;
    }
    return ReadDefaultValue(wide, text);
}

bool CPreservation_UserDriverSettings::ReadForKind6(const std::string& name, std::u16string* text)
{
    std::u16string preset, user;
    const bool presetRead = PresetRead(name, &preset);
    const bool userRead = ReadPrinterUserString(printer_, subKey_, Utf8ToWide(name), &user);
    // PresetRead also succeeds with the description default. So when preferUser_ is false, the
    // user's own text is used only if there is neither a preset nor a default.
    if (userRead && (preferUser_ || !presetRead)) {
        *text = user;
        return true;
    }
    if (presetRead) *text = preset;
    return presetRead;
}

bool CPreservation_UserDriverSettings::LoadValue(int storeKind, const char* name, std::string* text)
{
    if (!name || !text) return false;
    std::u16string wide;
    bool read = false;
    switch (storeKind) {
    case StoreKind_PrinterData: read = PresetRead(name, &wide); break;
    case StoreKind_DeviceSettings: read = ReadForKind6(name, &wide); break;
    case StoreKind_Default: read = ReadDefaultValue(Utf8ToWide(name), &wide); break;
    default: return false;
    }
    if (read) *text = WideToUtf8(wide);
    return read;
}

std::u16string CPreservation_UserDriverSettings::TranslateTrayName(const std::u16string& name)
{
    const size_t digit = name.find_first_of(u"0123456789");
    if (digit == std::u16string::npos) return name;
    size_t end = digit;
    uint32_t n = 0;
    while (end < name.size() && name[end] >= u'0' && name[end] <= u'9') {
        // Stops growing at six digits, so it cannot overflow: 1234567 gives 123456.
        if (n < 100000) n = n * 10 + (name[end] - u'0');  // tray numbers are small; a longer run stays large
        ++end;
    }
    // The composition is read like any device value, without leaving a trace in the area's state.
    const int savedState = areaState_;
    const bool savedDefault = readDefault_;
    std::u16string composition;
    // This goes back into PresetRead, but TrayComposition begins with none of the tray prefixes,
    // so it does not come here again.
    const bool known = ReadForKind6("TrayComposition", &composition);
    areaState_ = savedState;
    readDefault_ = savedDefault;
    // With no composition known the number is kept as it is; whatever follows the digits is
    // dropped, here as in the result below.
    if (!known) return name.substr(0, end);
    if (n == 0) {
        n = 1;
    } else if (composition == u"4TrayHC") {
        if (n == 3 || n == 4) {
            n += 2;
        } else if (n >= 5) {
            n += 1;
        }
    } else if (n >= 5) {
        // Trays 1 to 4 keep their number here, and PaperSize_Tray5 becomes PaperSize_Tray6.
        n += 1;
    }
    return name.substr(0, digit) + Utf8ToWide(std::to_string(n));
}

bool CPreservation_UserDriverSettings::DeleteOldCaches(HANDLE printer, int source)
{
    // The current block, keywords and table stay for both sources. In printer data only the block
    // lies under the sub-key; table and keywords are stored without one.
    if (source == 0) {
        DeletePrinterDataValue(printer, subKey_, N().blockEarlier);
        DeletePrinterDataValue(printer, u"", N().tableEarlier);
        DeletePrinterDataValue(printer, u"", N().keywordsEarlier);
    } else if (source == 1) {
        for (const char16_t* name : {N().blockEarlier, N().keywordsEarlier, N().tableEarlier, kIdName}) {
            DeletePrinterUserValue(printer, subKey_, name);
        }
    }
    return true;
}

bool CPreservation_UserDriverSettings::CarryOverValues(CDeviceDescription_PlugIn* description, HANDLE printer,
                                                       const char*, const char*, const char*, int source)
{
    std::vector<std::u16string> keywords;
    std::vector<BYTE> table;
    // Whether the newer keyword list can be read decides the format and thereby the block's name.
    // A readable list with no table ends the carry-over; the earlier names are then not tried.
    bool current = ReadPreviousLayout(printer, N().table, N().keywords, source, &keywords, &table);
    if (!current) ReadPreviousLayout(printer, N().tableEarlier, N().keywordsEarlier, source, &keywords, &table);
    if (table.empty()) return false;
    if (!BuildPreviousLayout(description, keywords, table.data(), static_cast<DWORD>(table.size()))) return false;
    DWORD length = GetPreviousValuesSize();
    if (length == 0) return false;
    std::vector<BYTE> values(length);
    if (!ReadPreviousValues(printer, current ? N().block : N().blockEarlier, source, &length, values.data())) {
        return false;
    }
    CollectCarriedValues(source, values.data());
    return true;
}

bool CPreservation_UserDriverSettings::ReadPreviousLayout(HANDLE printer, const std::u16string& tableName,
                                                          const std::u16string& keywordName, int source,
                                                          std::vector<std::u16string>* keywords,
                                                          std::vector<BYTE>* table)
{
    keywords->clear();
    table->clear();
    if (source == 1) {
        if (!ReadPrinterUserMultiString(printer, subKey_, keywordName, keywords)) return false;
        ReadPrinterUserBinary(printer, subKey_, tableName, table);
        return true;
    }
    if (source != 0 || !GetPrinterDataMultiSz(printer, u"", keywordName, keywords)) return false;
    GetPrinterDataBinary(printer, u"", tableName, table);
    return true;
}

bool CPreservation_UserDriverSettings::ReadPreviousValues(HANDLE printer, const std::u16string& name, int source,
                                                          DWORD* length, BYTE* buffer)
{
    if (!length || !buffer || *length == 0) return false;
    if (source == 0) {
        // ReadScrambledBinary is given no handle, so printer_ is swapped for the call and put back
        // at once.
        const HANDLE saved = printer_;
        printer_ = printer;
        const bool read = ReadScrambledBinary(subKey_, name, length, buffer);
        printer_ = saved;
        return read;
    }
    if (source != 1) return false;
    std::vector<BYTE> bytes;
    // A block of any other size belongs to a different layout, where the offsets would point at
    // the wrong bytes.
    if (!ReadPrinterUserBinary(printer, subKey_, name, &bytes) || bytes.size() != *length) return false;
    ScrambleBlock(bytes.data(), *length);
    std::memcpy(buffer, bytes.data(), *length);
    return true;
}

void CPreservation_UserDriverSettings::CollectCarriedValues(int source, const BYTE* previousValues)
{
    auto& carried = source == 0 ? carriedPrinter_ : carriedUser_;
    carried.clear();
    for (const auto& [name, value] : previous_) {
        const char* text = nullptr;
        if (!value->GetValue(previousValues, &text) || !text) continue;
        std::string plain = text;
        if (value->IsEncrypted()) {
            // The stored block holds blanks where a sealed secret is kept next to it.
            std::u16string stored;
            const bool found = source == 0 ? GetPrinterDataString(printer_, subKey_, Utf8ToWide(name), &stored)
                                           : ReadPrinterUserString(printer_, subKey_, Utf8ToWide(name), &stored);
            if (found && IsSealed(WideToUtf8(stored))) plain = OpenSecret(printer_, name, WideToUtf8(stored));
            // From here text points into plain, which must live until kept has been made.
            text = plain.c_str();
        }
        // Kept in memory in the codec's form, as ApplyValues expects an encrypted value's text.
        std::string kept = value->IsEncrypted() ? EncodePrinterSecureText(printer_, text) : std::string(text);
        carried[Utf8ToWide(name)] = Utf8ToWide(kept);
    }
}

bool CPreservation_UserDriverSettings::IsUserLayoutStale(HANDLE printer, uint32_t identity)
{
    DWORD length = 0;
    std::unique_ptr<BYTE[]> id(ReadPrinterUserBinaryAlloc(printer, subKey_, kIdName, &length));
    // Without a readable identity there is no layout to carry over from, so nothing is outdated;
    // WriteUserCopy takes the same case as a reason to write the layout.
    if (!id || length < 4) return false;
    return (id[0] | id[1] << 8 | id[2] << 16 | uint32_t{id[3]} << 24) != identity;
}

// Secrets next to the block ------------------------------------------------------------------------

void CPreservation_UserDriverSettings::StoreSecrets(int source)
{
    for (const auto& [name, value] : features_) {
        if (!value->IsEncrypted()) continue;
        const char* text = nullptr;
        if (!value->GetValue(values_, &text) || !text) continue;
        // An empty value holds no secret: stored empty (over any sealed one before it), it reads back empty from
        // the block's blanks without the cipher.
        const std::string sealed =
            *text ? SealSecret(source == 0 ? StoreKind_PrinterData : StoreKind_CurrentUser, name, text) : "";
        // Sealing failed: the text stored before is left in place rather than replaced by an empty
        // one.
        if (sealed.empty() && *text) continue;
        if (source == 0) {
            SetPrinterDataString(printer_, subKey_, Utf8ToWide(name), Utf8ToWide(sealed));
        } else {
            WritePrinterUserString(printer_, subKey_, Utf8ToWide(name), Utf8ToWide(sealed));
        }
    }
}

void CPreservation_UserDriverSettings::RestoreSecrets(int source)
{
    for (const auto& [name, value] : features_) {
        if (!value->IsEncrypted()) continue;
        std::u16string stored;
        const bool found = source == 0 ? GetPrinterDataString(printer_, subKey_, Utf8ToWide(name), &stored)
                                       : ReadPrinterUserString(printer_, subKey_, Utf8ToWide(name), &stored);
        // A block an earlier version wrote holds the value itself; a sealed one holds blanks.
        if (!found || !IsSealed(WideToUtf8(stored))) continue;
        // Goes straight to the value object: SetValue of this class would enter EnsureBlockLoaded
        // again in the middle of loading.
        value->SetValue(values_, OpenSecret(printer_, name, WideToUtf8(stored)).c_str());
    }
}

}  // namespace Qvpf
