/*
 * Keeps a printer's settings as one scrambled block in printer data, with encrypted values sealed
 * apart and accounting values held by portal_. LoadLayout rescues stored values from a previous
 * item layout into carried_ before it deletes the earlier caches; ApplyCarriedValues later puts
 * them into the attached block and stores them. In normal use the first SetValue or GetValue
 * copies the stored block into values_, and blockLoaded_ remembers this until ResetValues. Secrets
 * do not go out with the block: WriteValuesBlock blanks them, and StoreValue and LoadValue route
 * them by name to portal_ or to a string of their own.
 */
#include "framework/settings/Preservation_PrinterData.h"

#include <cstring>
#include <vector>

#include "framework/model/FeatureDataCache.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/SecureText.h"
#include "framework/util/TextConversion.h"

namespace Qvpf {

namespace {

constexpr char16_t kDriverSettings[] = u"DriverSettings";
constexpr char16_t kKeywordList[] = u"DriverSettingsFeatureKeywordCache_Ex";
constexpr char16_t kKeywordListEarlier[] = u"DriverSettingsFeatureKeywordCache";
constexpr char16_t kBlock[] = u"PackageData_DriverSettings_Ex";
constexpr char16_t kBlockEarlier[] = u"PackageData_DriverSettings";

const char* OrNull(const std::string& word) { return word.empty() ? nullptr : word.c_str(); }

}  // namespace

CPreservation_PrinterData_PS::CPreservation_PrinterData_PS() : portal_(std::make_unique<CDevicePortal>()) {}

CPreservation_PrinterData_PS::~CPreservation_PrinterData_PS() = default;

bool CPreservation_PrinterData_PS::IsAccountName(const char* name)
{
    return name && CDevicePortal::IsKnownName(Utf8ToWide(name));
}

bool CPreservation_PrinterData_PS::LoadLayout(CDeviceDescription_PlugIn* description, HANDLE printer,
                                              const char* dataType, const char* featureType,
                                              const char* featureProperty, bool writeBack)
{
    // Stored before anything else because DeleteOldCaches, called further down, builds the earlier
    // table's name from them; null is kept as an empty word and OrNull turns it back.
    dataType_ = dataType ? dataType : "";
    featureType_ = featureType ? featureType : "";
    featureProperty_ = featureProperty ? featureProperty : "";
    if (description && printer && !CFeatureDataCache::IsIdCurrent(printer, description->GetHash())) {
        SetPrinter(printer);
        // The earlier tables are only trusted when the identity they were written under was completely recorded.
        if (CFeatureDataCache::IsIdChecked(printer))
            CarryOverValues(description, printer, dataType, featureType, featureProperty);
        // Deleting printer data needs full access, which only an administrator gets; for anyone else the earlier
        // values stay until an administrator's process loads the layout.
        qvp::ScopedPrinter full;
        // Comes after the carry-over, which may still need the earlier block, table and keyword
        // list that this removes.
        if (OpenPrinterFullAccess(printer, &full)) DeleteOldCaches(full.get(), 0);
    }
    return CPreservation::LoadLayout(description, printer, dataType, featureType, featureProperty, writeBack);
}

void CPreservation_PrinterData_PS::WriteKeywordCache(HANDLE printer, const PreservationItem* items, size_t count)
{
    if (!GetDescription() || (!items && count)) return;
    std::vector<std::u16string> keywords;
    for (size_t i = 0; i < count; ++i) {
        const char* keyword = GetDescription()->GetValueByIndex(items[i].featureEntry);
        // Entry i must belong to item i, as the list is later paired with the item table, so a
        // feature without a keyword still adds an encoded empty one instead of being skipped.
        keywords.push_back(Utf8ToWide(EncodePrinterSecureText(printer, keyword ? keyword : "")));
    }
    SetPrinterDataMultiSz(printer, u"", kKeywordList, keywords);
}

bool CPreservation_PrinterData_PS::CarryOverValues(CDeviceDescription_PlugIn* description, HANDLE printer,
                                                   const char* dataType, const char* featureType,
                                                   const char* featureProperty)
{
    SetPrinter(printer);
    std::vector<std::u16string> names;
    std::vector<BYTE> table;
    bool current = true;
    // The keyword list found first fixes the format: its table and, through current, its block are
    // used with it. If the newer list exists but its table does not, the earlier format is not
    // tried and the call fails at the empty table.
    if (GetPrinterDataMultiSz(printer, u"", kKeywordList, &names)) {
        auto name = GetCacheNameEx(dataType, featureType, featureProperty);
        if (name) GetPrinterDataBinary(printer, u"", *name, &table);
    } else if (GetPrinterDataMultiSz(printer, u"", kKeywordListEarlier, &names)) {
        current = false;
        auto name = GetCacheName(dataType, featureType, featureProperty);
        if (name) GetPrinterDataBinary(printer, u"", *name, &table);
    }
    if (table.empty()) return false;
    if (!BuildPreviousLayout(description, names, table.data(), static_cast<DWORD>(table.size()))) return false;

    DWORD length = GetPreviousValuesSize();
    if (length == 0 || length > kMaxValuesSize) return false;
    std::vector<BYTE> block(length);
    if (!ReadScrambledBinary(kDriverSettings, current ? kBlock : kBlockEarlier, &length, block.data())) return false;

    // Cleared only here, so a call that fails above leaves carried_ as it was.
    carried_.clear();
    for (auto& [name, value] : previous_) {
        const char* text = nullptr;
        if (!value->GetValue(block.data(), &text) || !text) continue;
        std::string carried = text;
        // Blocks of this system hold no secrets (their bytes are blank and the value is kept sealed on its own);
        // an earlier driver's block does, and its secret is moved into its sealed place when applied.
        if (value->IsEncrypted()) {
            if (carried.empty()) continue;
            carried = EncodePrinterSecureText(printer, carried);
        }
        carried_[Utf8ToWide(name)] = Utf8ToWide(carried);
    }
    return true;
}

void CPreservation_PrinterData_PS::ApplyCarriedValues()
{
    if (carried_.empty() || !GetAttachedValues()) return;
    // The secrets among the carried values, in the clear, to be sealed in their own place.
    std::map<std::string, std::string> secrets;
    for (const auto& [name, text] : carried_) {
        const std::string utf8 = WideToUtf8(name);
        CFeatureOnDevmode* value = FindValueObject(utf8.c_str());
        // A name that has no object in the new layout, or is no longer encrypted there, is not
        // collected and gets no sealed copy.
        if (value && value->IsEncrypted()) secrets[utf8] = OpenSecret(printer_, utf8, WideToUtf8(text));
    }
    ApplyValues(&carried_);
    WriteValuesBlock();
    bool accountSecret = false;
    for (const auto& [name, plain] : secrets) accountSecret = accountSecret || IsAccountName(name.c_str());
    // The presets are written as a whole: what printer data holds is read first, so that only the carried
    // passwords change.
    if (accountSecret) portal_->Load(printer_);
    for (const auto& [name, plain] : secrets) {
        if (plain.empty()) continue;
        const std::string sealed = SealSecret(StoreKind_PrinterData, name, plain);
        // With an empty sealed text the stored secret is left alone. StoreValue gives an
        // accounting name to portal_, which Save writes after the loop, and writes another secret
        // at once as its own string.
        if (!sealed.empty()) StoreValue(StoreKind_PrinterData, name.c_str(), sealed.c_str());
    }
    if (accountSecret) portal_->Save(printer_);
}

void CPreservation_PrinterData_PS::LoadValuesBlock()
{
    if (blockLoaded_ || storeKind_ != StoreKind_PrinterData || !values_ || valuesSize_ == 0) return;
    DWORD length = valuesSize_;
    // Read into a separate buffer so that a failed read leaves values_ untouched.
    std::vector<BYTE> stored(length);
    // A block of another length belongs to another layout: the values are then loaded one by one.
    if (!ReadScrambledBinary(kDriverSettings, kBlock, &length, stored.data())) return;
    std::memcpy(values_, stored.data(), length);
    blockLoaded_ = true;
    if (areaState_ != kAreaStateDefault) areaState_ = kAreaStateStored;
    // Must come before the resets below: marking the values as stored afterwards would make the
    // blanked bytes of a secret count as its value.
    SetValueStates(CFeatureOnDevmode::kStateStored);
    // The block holds no secrets: each is read from its sealed place when asked for.
    for (auto& [name, value] : features_)
        if (value->IsEncrypted()) value->Reset();
}

bool CPreservation_PrinterData_PS::WriteValuesBlock()
{
    if (!values_ || valuesSize_ == 0) return false;
    // The blanks go into a copy, since values_ must keep the secrets in use. A secret at offset 40
    // with 16 bytes, for example, clears bytes 40 to 55.
    std::vector<BYTE> block(values_, values_ + valuesSize_);
    for (auto& [name, value] : features_)
        if (value->IsEncrypted()) std::memset(block.data() + value->GetOffset(), 0, value->GetByteSize());
    return WriteScrambledBinary(kDriverSettings, kBlock, block.data(), valuesSize_);
}

HRESULT CPreservation_PrinterData_PS::SetValue(BYTE* block, const char* name, const char* text)
{
    // Without this, a later first read would load the stored block over the value just set.
    LoadValuesBlock();
    return CPreservation::SetValue(block, name, text);
}

HRESULT CPreservation_PrinterData_PS::GetValue(BYTE* block, const char* name, const char** text)
{
    LoadValuesBlock();
    return CPreservation::GetValue(block, name, text);
}

void CPreservation_PrinterData_PS::SaveToStore(HANDLE printer, int storeKind)
{
    CPreservation::SaveToStore(printer, storeKind);
    if (storeKind != StoreKind_PrinterData) return;
    WriteValuesBlock();
    // Saved last, so that it takes in whatever StoreValue handed to portal_ during the base save.
    NoteWrite(portal_->Save(printer));
}

void CPreservation_PrinterData_PS::LoadFromStore(HANDLE printer, int storeKind, int settingsKind)
{
    // LoadValue asks portal_ before printer data, so its values must belong to this printer before
    // the base call may ask for them.
    if (storeKind == StoreKind_PrinterData) portal_->Load(printer);
    CPreservation::LoadFromStore(printer, storeKind, settingsKind);
}

void CPreservation_PrinterData_PS::ResetValues()
{
    CPreservation::ResetValues();
    blockLoaded_ = false;
}

void CPreservation_PrinterData_PS::SetValueStates(int state)
{
    std::string pdl;
    // This is the description default of PDLKind, not its current value. Without such a feature
    // pdl stays empty and every value gets the state.
    if (CFeatureOnDevmode* kind = FindValueObject("PDLKind")) kind->GetDefaultText(&pdl);
    for (auto& [name, value] : features_) {
        if (pdl == "PS" && IsAccountName(name.c_str())) value->Reset();
        else value->SetState(state);
    }
}

bool CPreservation_PrinterData_PS::StoreValue(int storeKind, const char* name, const char* text)
{
    if (storeKind != StoreKind_PrinterData || !name || !text) return false;
    if (IsAccountName(name)) return portal_->SetValue(Utf8ToWide(name), Utf8ToWide(text));
    CFeatureOnDevmode* value = FindValueObject(name);
    // An encrypted value is written only in sealed form; text that is not sealed is refused here,
    // so a plain secret does not reach this string.
    if (value && value->IsEncrypted() && IsSealed(text))
        return WritePrinterDataValue(kDriverSettings, Utf8ToWide(name), Utf8ToWide(text));
    return false;
}

bool CPreservation_PrinterData_PS::LoadValue(int storeKind, const char* name, std::string* text)
{
    if (!name || !text) return false;
    const std::u16string wide = Utf8ToWide(name);
    std::u16string value;
    bool read = false;
    if (storeKind == StoreKind_PrinterData)
        read = portal_->GetValue(wide, &value) || ReadPrinterDataValue(kDriverSettings, wide, &value);
    else if (storeKind == StoreKind_Default) read = portal_->GetValue(wide, &value) || ReadDefaultValue(wide, &value);
    if (!read) return false;
    *text = WideToUtf8(value);
    return true;
}

void CPreservation_PrinterData_PS::RereadUnchanged()
{
    if (storeKind_ == StoreKind_PrinterData && printer_) portal_->Load(printer_);
    CPreservation::RereadUnchanged();
}

std::vector<StoredLocation> CPreservation_PrinterData_PS::GetWholeValueLocations(int storeKind) const
{
    if (storeKind != StoreKind_PrinterData) return {};
    std::vector<StoredLocation> places{{false, kDriverSettings, kBlock}};
    for (const std::u16string& name : CDevicePortal::StoredValueNames()) places.push_back({false, u"", name});
    // Accounting secrets are left out because they lie inside the portal's values listed above.
    for (const auto& [name, value] : features_)
        if (value->IsEncrypted() && !IsAccountName(name.c_str()))
            places.push_back({false, kDriverSettings, Utf8ToWide(name)});
    return places;
}

bool CPreservation_PrinterData_PS::DeleteOldCaches(HANDLE printer, int)
{
    // Results are ignored, as a value may already be gone; the table is skipped when no name can
    // be formed from the words of the last LoadLayout.
    DeletePrinterDataValue(printer, kDriverSettings, kBlockEarlier);
    auto name = GetCacheName(OrNull(dataType_), OrNull(featureType_), OrNull(featureProperty_));
    if (name) DeletePrinterDataValue(printer, u"", *name);
    DeletePrinterDataValue(printer, u"", kKeywordListEarlier);
    return true;
}

}  // namespace Qvpf
