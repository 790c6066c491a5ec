/*
 * Reads and writes single printer-feature values by name, working directly on the caller's DEVMODE
 * buffers and on stored printer data. LoadItemTables first sorts the description's features into
 * three lists, and those lists then decide where a getter or setter looks. Reads try a
 * customization lock, the private part, printer data, the public DEVMODE and the print core in
 * turn, while writes start at the public DEVMODE and reach the private part last. The private
 * block is checked again at each use, so the DEVMODE pair can be swapped without reloading the
 * tables.
 */
#include "framework/settings/DMLiteAccess.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "framework/description/DeviceDescription.h"
#include "framework/model/DeviceModel_public.h"
#include "framework/model/FeatureDataCache.h"
#include "framework/settings/CustomizeInfo.h"
#include "framework/settings/OemDevmode.h"
#include "framework/settings/Preservation.h"
#include "framework/settings/Preservation_Devmode.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/SecureText.h"
#include "framework/util/TextConversion.h"
#include "win/error.h"

namespace Qvpf {

namespace {

// Keywords are compared and looked up with their leading star and trailing colon, so a caller
// passes "*DefaultOption:" and not "DefaultOption".
constexpr char kFeatureKeyword[] = "*Feature:";
constexpr char kOptionKeyword[] = "*Option:";
constexpr char kOemDataTypeKeyword[] = "*OEMDataType:";
constexpr char kDMOrderKeyword[] = "*DMOrder:";
constexpr char kDefaultOptionKeyword[] = "*DefaultOption:";
constexpr char kCustomizeFlagKeyword[] = "*CustomizeFlag:";
constexpr char kCustomizedDefaultKeyword[] = "*CustomizedDefault:";
constexpr char kGpdKeywordMap[] = "*GPDKeywordMap:";
constexpr char kPpdKeywordMap[] = "*PPDKeywordMap:";
constexpr char kDdmMapKeyword[] = "*DdmMap:";
constexpr char kSecurityKeyword[] = "*Security:";

// The feature attributes GetFeatureAttribute answers, and the option attributes of GetOptionKeywordMap.
constexpr const char* kFeatureKeywords[] = {kDefaultOptionKeyword, kCustomizeFlagKeyword, kGpdKeywordMap,
                                            kPpdKeywordMap, kCustomizedDefaultKeyword};
// An allow list: GetOptionKeywordMap refuses a keyword that is not here before it touches the
// description, so a new option attribute must be added here as well.
constexpr const char* kOptionKeywords[] = {kGpdKeywordMap, kDdmMapKeyword, kPpdKeywordMap};

// The printer-data settings area keeps its values block scrambled under this name (see
// CPreservation_PrinterData_PS) and the values it keeps one by one (secrets, presets) as REG_SZ values beside it.
constexpr char16_t kDriverSettings[] = u"DriverSettings";
constexpr char16_t kPrinterDataBlock[] = u"PackageData_DriverSettings_Ex";

// The area words of the lists: the private part, printer data, and the per-user device areas.
struct AreaWords {
    const char* dataType;
    const char* featureType;
    const char* featureProperty;
};
constexpr AreaWords kDevmodeWords{"OEMDM_MUST", nullptr, nullptr};
constexpr AreaWords kPrinterDataWords{"PRINTERDATA", nullptr, nullptr};
// The order matters: the items of these areas are appended to the printer-data list in this
// sequence, and FindItem returns the first match for a name.
constexpr AreaWords kUserAreaWords[] = {
    {"EXTERNAL_PRINTERDATA", nullptr, "DEVICE_OPTIONS"},
    {"EXTERNAL_PRINTERDATA", nullptr, "DEVICE_COMMUNICATION"},
};

bool IsOneOf(const std::string& keyword, const char* const* list, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (keyword == list[i]) return true;
    }
    return false;
}

// A decimal number at the start of a text (blanks and a sign first); no digits read as 0, and a number beyond
// 32 bits is held at the nearest limit.
int32_t LeadingDecimal(const std::string& text)
{
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos) return 0;
    bool negative = false;
    if (text[at] == '+' || text[at] == '-') negative = text[at++] == '-';
    int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        // The cap is one above the largest int32_t, so that a negated value can still reach the
        // lowest one: "-9999999999" is held at 2147483648 and becomes -2147483648, while the same
        // digits without the sign are lowered to 2147483647 below. Capping at each digit also
        // keeps the 64-bit product from overflowing on long texts.
        if (value > int64_t{1} << 31) value = int64_t{1} << 31;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

// The bytes of a public DEVMODE handed to the core and the public model: its own and its driver-private part.
DWORD PublicSize(const DEVMODEW* devmode) { return devmode ? DWORD{devmode->dmSize} + devmode->dmDriverExtra : 0; }

// The lite items of an area's value objects, in values-block order.
void CollectItems(CPreservation* area, CDeviceDescription_PlugIn* description, std::vector<LiteItem>* out)
{
    if (!area) return;
    std::vector<LiteItem> items;
    for (const std::string& name : area->GetFeatureNames()) {
        CFeatureOnDevmode* value = area->FindValueObject(name.c_str());
        if (!value) continue;
        LiteItem item;
        item.name = name;
        item.featureEntry = value->GetItem().featureEntry;
        item.size = value->GetByteSize();
        item.offset = value->GetOffset();
        // A node is rebuilt from the row number alone, which is enough to ask the description for
        // the feature's attributes.
        DxdNode feature{item.featureEntry};
        const char* order = nullptr;
        if (SUCCEEDED(description->GetAttribute(&feature, &order, nullptr, kDMOrderKeyword, 0)) && order)
            item.order = order;
        items.push_back(std::move(item));
    }
    // Sorting happens in a local list because offsets count from the start of each area's own
    // block. Sorting the shared list would mix the items of different areas.
    std::stable_sort(items.begin(), items.end(),
                     [](const LiteItem& a, const LiteItem& b) { return a.offset < b.offset; });
    for (LiteItem& item : items) out->push_back(std::move(item));
}

// Names must match exactly, including case. The pointer refers into the list, so it is good until
// the list is next changed or refilled.
const LiteItem* FindItem(const std::vector<LiteItem>& items, const std::string& name)
{
    for (const LiteItem& item : items) {
        if (item.name == name) return &item;
    }
    return nullptr;
}

}  // namespace

// The storage areas whose layouts the lists come from. Only their layouts and value objects are used: they are
// never given a store, so nothing of theirs is loaded or saved.
struct CDMLiteAccess::Impl {
    std::unique_ptr<CPreservation_Devmode> devmode;
    std::unique_ptr<CPreservation> printerData;
    std::vector<std::unique_ptr<CPreservation>> userAreas;
    // The printer-data area's stored values block, read on first need.
    std::vector<BYTE> printerDataBlock;
    // Records the attempt, not its success: a block that could not be read is not tried again
    // until LoadItemTables clears this flag. Until then, later changes to the stored block are not
    // seen either.
    bool printerDataBlockRead = false;
};

CDMLiteAccess::CDMLiteAccess(HANDLE printer, CDeviceDescription_PlugIn* description, PDEVMODEW publicDevmode,
                             PVOID privateDevmode, IPrintCoreHelper* coreHelper, CoreKind core, DWORD privateSize)
    : printer_(printer),
      description_(description),
      coreHelper_(coreHelper),
      core_(core),
      impl_(std::make_unique<Impl>())
{
    SetDevmodes(publicDevmode, privateDevmode, privateSize);
}

// Defined here because Impl is an incomplete type in the header, and unique_ptr needs the full
// type to delete it.
CDMLiteAccess::~CDMLiteAccess() = default;

// Only stores the pointers and the size. Nothing is checked here, since PrivateValues examines the
// private part each time a value is wanted.
void CDMLiteAccess::SetDevmodes(PDEVMODEW publicDevmode, PVOID privateDevmode, DWORD privateSize)
{
    publicDevmode_ = publicDevmode;
    privateDevmode_ = privateDevmode;
    privateSize_ = privateSize;
}

// The same map name serves both directions: from a feature or option to the core's words when
// writing, and from the core's answer back to an option when reading.
const char* CDMLiteAccess::KeywordMapName() const
{
    return core_ == CoreKind::PostScript ? kPpdKeywordMap : kGpdKeywordMap;
}

// Gives 0 before the tables are loaded, and also after a load without a description.
DWORD CDMLiteAccess::GetDevmodeValuesSize() const { return impl_->devmode ? impl_->devmode->GetValuesSize() : 0; }

// Item tables -------------------------------------------------------------------------------------------------

bool CDMLiteAccess::LoadItemTables(bool withUserAreas)
{
    devmodeItems_.clear();
    printerDataItems_.clear();
    publicItems_.clear();
    impl_->devmode.reset();
    impl_->printerData.reset();
    impl_->userAreas.clear();
    impl_->printerDataBlock.clear();
    impl_->printerDataBlockRead = false;
    if (!description_) return true;

    // Each area reads its cached table when that is current for this description and passes the store's
    // checks, and builds the table from the description otherwise; nothing is written back.
    auto load = [&](CPreservation* area, const AreaWords& words) {
        // The core and the printer are set before LoadLayout because the core kind has a say in
        // which features the area holds.
        area->SetCoreKind(core_);
        area->SetPrinter(printer_);
        // A failed layout leaves this one area without its values marked as stored, and the
        // loading goes on with the next area.
        if (!area->LoadLayout(description_, printer_, words.dataType, words.featureType, words.featureProperty,
                              /*writeBack=*/false))
            return;
        // The values are never loaded from a store: what a value object reads is what the block holds.
        area->SetValueStates(CFeatureOnDevmode::kStateStored);
    };
    impl_->devmode = std::make_unique<CPreservation_Devmode>();
    load(impl_->devmode.get(), kDevmodeWords);
    CollectItems(impl_->devmode.get(), description_, &devmodeItems_);

    impl_->printerData = std::make_unique<CPreservation>();
    load(impl_->printerData.get(), kPrinterDataWords);
    CollectItems(impl_->printerData.get(), description_, &printerDataItems_);
    // User-area items follow those of the printer-data area, so a name present in both is found as
    // the printer-data item. GetPrinterDataValue searches the areas in the same order.
    if (withUserAreas) {
        for (const AreaWords& words : kUserAreaWords) {
            impl_->userAreas.push_back(std::make_unique<CPreservation>());
            load(impl_->userAreas.back().get(), words);
            CollectItems(impl_->userAreas.back().get(), description_, &printerDataItems_);
        }
    }

    // The features the public DEVMODE keeps, sized by the store's data-type rule.
    std::vector<DxdNode> features;
    description_->FindAllNodes(nullptr, kFeatureKeyword, &features);
    for (const DxdNode& feature : features) {
        const char* oem = nullptr;
        if (FAILED(description_->GetAttribute(&feature, &oem, nullptr, kOemDataTypeKeyword, 0)) || !oem ||
            std::strcmp(oem, "PUBDM") != 0)
            continue;
        std::string type;
        DWORD count = 0;
        // The printer-data area is borrowed here just for its data-type rule; the feature itself
        // belongs to the public DEVMODE. A feature whose type is unknown, or whose count is 0 or
        // above 65535, gets no item.
        if (!impl_->printerData->GetDataType(feature, &type, &count)) continue;
        const DataTypeInfo* info = FindDataType(type.c_str());
        if (!info || count == 0 || count > 0xFFFF) continue;
        LiteItem item;
        const char* name = description_->GetNodeValue(&feature);
        item.name = name ? name : "";
        item.featureEntry = feature.row;
        item.size = info->elementSize * count;
        const char* order = nullptr;
        if (SUCCEEDED(description_->GetAttribute(&feature, &order, nullptr, kDMOrderKeyword, 0)) && order)
            item.order = order;
        // The offset stays 0 because these items have no place in a values block. GetOptionList
        // uses this list to recognize features whose options come from the description.
        publicItems_.push_back(std::move(item));
    }
    return true;
}

// The single gate to the private bytes, used by getters and setters alike. Null means that the
// part must be neither read nor written.
BYTE* CDMLiteAccess::PrivateValues() const
{
    if (!privateDevmode_ || !impl_->devmode) return nullptr;
    // Must come before the header is read: a vouched size smaller than the header would let that
    // read run past the buffer. A privateSize of 0 skips this test.
    if (privateSize_ != 0 && privateSize_ < kOemHeaderSize) return nullptr;
    OemDevmodePart part{static_cast<BYTE*>(privateDevmode_), kOemHeaderSize};
    const OemDevmodeHeader header = part.ReadHeader();
    // Only this plug-in's part of the current layout: its values begin right after the header.
    if (header.signature != kOemSignature || header.signature2 != kOemSignature || header.size != header.size2 ||
        ValuesOffset(EffectiveVersion(header)) != kOemHeaderSize || header.size < kOemHeaderSize)
        return nullptr;
    // The size word inside the part may not claim more than the owner vouches for: a header saying
    // 500 bytes in a buffer of 400 is turned down.
    if (privateSize_ != 0 && header.size > privateSize_) return nullptr;
    // The subtraction cannot wrap, because a size below the header's was turned away above. With a
    // layout of 100 value bytes, the size word must be at least kOemHeaderSize + 100; a larger one
    // is accepted.
    if (header.size - kOemHeaderSize < impl_->devmode->GetValuesSize()) return nullptr;
    return part.Values();
}

// Customization -----------------------------------------------------------------------------------------------

bool CDMLiteAccess::IsCustomizedDriver()
{
    if (!customizedKnown_) {
        customized_ = CDriverCustomizeInfo(nullptr, this, printer_).IsCustomized();
        customizedKnown_ = true;
    }
    return customized_;
}

// True needs a customized driver, a feature marked as not to be changed, and a default that can be
// read, since a write is judged by comparing it with that default.
bool CDMLiteAccess::LockedDefault(const std::string& feature, std::string* option)
{
    if (!IsCustomizedDriver()) return false;
    CCustomizeInfo info(nullptr, this);
    return info.IsNotChange(feature) && info.GetDefaultOption(feature, option);
}

// Writing the locked value itself is not refused, so setting a locked feature to what it already
// must be goes through. The comparison is by exact text: if the locked default is "2", then "2"
// passes and "02" is refused.
bool CDMLiteAccess::IsRefusedByLock(const std::string& feature, const std::string& text)
{
    std::string fixed;
    if (!LockedDefault(feature, &fixed)) return false;
    if (feature == "InputBin") {
        // The tray is set by its number: the locked option's "*DdmMap:" number, as decimal text.
        std::vector<std::string> map;
        // With a locked tray option whose map number is 260, the text that passes is "260" and not
        // the option's name. If the option has no such number, its name stays the text to compare
        // with.
        if (SUCCEEDED(GetOptionKeywordMap(feature, fixed, kDdmMapKeyword, &map)) && !map.empty())
            fixed = std::to_string(StringToUInt(map.front()));
    }
    return text != fixed;
}

// Values -------------------------------------------------------------------------------------------------------

HRESULT CDMLiteAccess::GetFeatureValueInt(const std::string& feature, int32_t* value)
{
    if (!value) return E_INVALIDARG;
    if (IsCustomizedDriver() && CCustomizeInfo(nullptr, this).IsNotChange(feature)) {
        std::string fixed;
        if (!CCustomizeInfo(nullptr, this).GetDefaultOption(feature, &fixed)) return E_FAIL;
        *value = LeadingDecimal(fixed);
        return S_OK;
    }
    if (publicDevmode_) {
        CDeviceModel_public model(publicDevmode_);
        PCSTR option = nullptr;
        if (SUCCEEDED(model.GetOption(publicDevmode_, PublicSize(publicDevmode_), feature.c_str(), &option)) &&
            option) {
            *value = LeadingDecimal(option);
            return S_OK;
        }
    }
    // A number kept only in the private part reads as the number it holds.
    if (!FindItem(devmodeItems_, feature)) return E_FAIL;
    BYTE* block = PrivateValues();
    if (!block) return E_INVALIDARG;
    CFeatureOnDevmode* item = impl_->devmode->FindValueObject(feature.c_str());
    // A sealed slot holds protected bytes, which would make a meaningless number, so it is refused
    // here. GetFeatureValue is the way to its text.
    if (!item || IsSealedSlotItem(item->GetItem())) return E_FAIL;
    int32_t number = 0;
    uint32_t unsignedNumber = 0;
    if (item->GetSigned(block, &number)) {
        *value = number;
        return S_OK;
    }
    // Reached when the item does not answer as a signed number. The 32 bits are kept as they are,
    // so 4294967295 comes out as -1.
    if (item->GetUnsigned(block, &unsignedNumber)) {
        *value = static_cast<int32_t>(unsignedNumber);
        return S_OK;
    }
    return E_FAIL;
}

HRESULT CDMLiteAccess::GetFeatureValue(const std::string& feature, std::string* option)
{
    if (!option) return E_INVALIDARG;
    if (IsCustomizedDriver() && CCustomizeInfo(nullptr, this).IsNotChange(feature))
        return CCustomizeInfo(nullptr, this).GetDefaultOption(feature, option) ? S_OK : E_FAIL;

    // Being in a list settles the source: if the private part or printer data cannot answer, the
    // call fails and does not go on to the public DEVMODE or the core, which could hold an
    // unrelated value.
    if (FindItem(devmodeItems_, feature)) {
        BYTE* block = PrivateValues();
        if (!block) return E_INVALIDARG;
        const char* text = nullptr;
        if (FAILED(impl_->devmode->GetValue(block, feature.c_str(), &text)) || !text) return E_FAIL;
        *option = text;
        return S_OK;
    }
    if (const LiteItem* item = FindItem(printerDataItems_, feature)) return GetPrinterDataValue(*item, option);

    if (publicDevmode_) {
        CDeviceModel_public model(publicDevmode_);
        PCSTR text = nullptr;
        if (SUCCEEDED(model.GetOption(publicDevmode_, PublicSize(publicDevmode_), feature.c_str(), &text)) && text) {
            *option = text;
            return S_OK;
        }
    }

    // Last resort: ask the core under its own keyword for the feature. The answer is in the core's
    // vocabulary and has to be translated back before it is handed out.
    if (!coreHelper_) return E_FAIL;
    std::string keyword;
    if (FAILED(CoreKeyword(feature, &keyword)) || !publicDevmode_) return E_FAIL;
    PCSTR coreOption = nullptr;
    HRESULT hr = coreHelper_->GetOption(publicDevmode_, PublicSize(publicDevmode_), keyword.c_str(), &coreOption);
    if (FAILED(hr)) return hr;
    if (!coreOption) return E_FAIL;
    std::vector<std::string> options;
    if (FAILED(GetOptionList(feature, &options))) return E_FAIL;
    // Searches for the option whose keyword map equals the core's answer. If option "A3Wide" maps
    // to "A3_W" and the core says "A3_W", the result is "A3Wide". The first match wins, and an
    // answer that no option maps to is a failure.
    for (const std::string& candidate : options) {
        std::vector<std::string> map;
        if (SUCCEEDED(GetOptionKeywordMap(feature, candidate, KeywordMapName(), &map)) && !map.empty() &&
            map.front() == coreOption) {
            *option = candidate;
            return S_OK;
        }
    }
    return E_FAIL;
}

// Tries three sources in order: the scrambled block, a value stored by its own name, and the
// description's default. S_OK therefore does not prove that anything was stored.
HRESULT CDMLiteAccess::GetPrinterDataValue(const LiteItem& item, std::string* text)
{
    const std::u16string name = Utf8ToWide(item.name);
    CFeatureOnDevmode* value = impl_->printerData ? impl_->printerData->FindValueObject(item.name.c_str()) : nullptr;
    // Two pointers with different jobs: "value" is set for the printer-data area alone, whose
    // block is read here, while "any" may also come from a user area and tells whether the single
    // value is encrypted.
    CFeatureOnDevmode* any = value;
    for (size_t i = 0; !any && i < impl_->userAreas.size(); ++i)
        any = impl_->userAreas[i]->FindValueObject(item.name.c_str());

    // A printer-data setting lives in the area's values block, valid while the block was written for this
    // description's layout; secrets are never in it.
    if (value && !value->IsEncrypted()) {
        if (!impl_->printerDataBlockRead) {
            // Set before the attempt so that a missing or outdated block costs one read, not one
            // for each setting asked for.
            impl_->printerDataBlockRead = true;
            DWORD length = impl_->printerData->GetValuesSize();
            std::vector<BYTE> block(length);
            // The hash test comes before the read because offsets from this layout would pick
            // wrong bytes out of a block written for another description. The buffer is kept only
            // when the read succeeds, so an empty printerDataBlock means there is no usable block.
            if (length != 0 && CFeatureDataCache::IsIdCurrent(printer_, description_->GetHash()) &&
                impl_->printerData->ReadScrambledBinary(kDriverSettings, kPrinterDataBlock, &length, block.data()))
                impl_->printerDataBlock = std::move(block);
        }
        const char* stored = nullptr;
        if (!impl_->printerDataBlock.empty() && value->GetValue(impl_->printerDataBlock.data(), &stored) && stored) {
            *text = stored;
            return S_OK;
        }
    }
    // A value kept on its own: a preset or a sealed secret.
    std::u16string single;
    if (GetPrinterDataString(printer_, kDriverSettings, name, &single)) {
        *text = WideToUtf8(single);
        // The feature name goes into opening the secret along with the printer, so the item's own
        // name must be passed here.
        if (any && any->IsEncrypted()) *text = CPreservation::OpenSecret(printer_, item.name, *text);
        return S_OK;
    }
    // The description's default, as the store takes it.
    DxdNode feature{item.featureEntry};
    const char* fallback = nullptr;
    if (SUCCEEDED(description_->GetAttribute(&feature, &fallback, nullptr, kDefaultOptionKeyword, 0)) && fallback) {
        *text = fallback;
        return S_OK;
    }
    return E_FAIL;
}

// Offers the number as text first, because the public DEVMODE and the core take options as text,
// and falls back to the raw number in the private part.
HRESULT CDMLiteAccess::SetFeatureValueInt(const std::string& feature, int32_t value)
{
    const std::string text = std::to_string(value);
    if (IsRefusedByLock(feature, text)) return S_FALSE;
    HRESULT hr = SetFeatureValue(feature, text);
    // Only a plain S_OK ends the call. With any other code, success or failure, the private part
    // is still written if it keeps the feature; otherwise that code is returned unchanged.
    if (hr == S_OK) return S_OK;
    if (!FindItem(devmodeItems_, feature)) return hr;
    BYTE* block = PrivateValues();
    CFeatureOnDevmode* item = impl_->devmode->FindValueObject(feature.c_str());
    if (!block) return E_INVALIDARG;
    // The number goes in as its own bytes; a number the item cannot hold is refused, never cut.
    if (!item || IsSealedSlotItem(item->GetItem())) return E_FAIL;
    // Signed storage is tried first, then unsigned for values from 0 up. A value of -5 for an item
    // that takes only unsigned numbers ends in E_FAIL, where a bare cast would have stored
    // 4294967291.
    if (item->SetSigned(block, value)) return S_OK;
    if (value >= 0 && item->SetUnsigned(block, static_cast<uint32_t>(value))) return S_OK;
    return E_FAIL;
}

// Stops at the first place that accepts the option, so one call does not update several copies of
// a value. Printer data is not written: a feature kept there and taken by no one else comes back
// with a failing code.
HRESULT CDMLiteAccess::SetFeatureValue(const std::string& feature, const std::string& option)
{
    if (IsRefusedByLock(feature, option)) return S_FALSE;
    if (publicDevmode_) {
        CDeviceModel_public model(publicDevmode_);
        PRINT_FEATURE_OPTION pair{feature.c_str(), option.c_str()};
        DWORD result = 0;
        HRESULT hr = model.SetOption(publicDevmode_, PublicSize(publicDevmode_), &pair, &result);
        // Any success code from the public model ends the search, including ones other than S_OK,
        // and is passed on as it is.
        if (hr >= 0) return hr;
    }

    // Holds the outcome for a feature that no one takes: E_FAIL if the core was not asked, else
    // the core's own failing code.
    HRESULT hr = E_FAIL;
    if (coreHelper_ && publicDevmode_) {
        std::string coreFeature;
        std::vector<std::string> coreOption;
        // Both names must translate into the core's words before it is asked. An option without a
        // keyword map skips the core and leaves the private part as the last chance.
        if (SUCCEEDED(CoreKeyword(feature, &coreFeature)) &&
            SUCCEEDED(GetOptionKeywordMap(feature, option, KeywordMapName(), &coreOption)) && !coreOption.empty()) {
            PRINT_FEATURE_OPTION pair{coreFeature.c_str(), coreOption.front().c_str()};
            DWORD written = 0, result = 0;
            hr = coreHelper_->SetOptions(publicDevmode_, PublicSize(publicDevmode_), FALSE, &pair, 1, &written,
                                         &result);
            if (SUCCEEDED(hr)) return hr;
        }
    }
    // A feature the private part keeps takes its option the way the store writes it.
    if (FindItem(devmodeItems_, feature)) {
        BYTE* block = PrivateValues();
        if (!block) return E_INVALIDARG;
        return impl_->devmode->SetValue(block, feature.c_str(), option.c_str()) == S_OK ? S_OK : E_FAIL;
    }
    return hr;
}

// Description queries -------------------------------------------------------------------------------------------

HRESULT CDMLiteAccess::CoreKeyword(const std::string& feature, std::string* keyword)
{
    std::vector<std::string> values;
    HRESULT hr = GetCustomizableAttribute(feature, KeywordMapName(), &values);
    if (FAILED(hr)) return hr;
    if (values.empty() || values.front().empty()) return E_FAIL;
    *keyword = values.front();
    return S_OK;
}

HRESULT CDMLiteAccess::GetOptionList(const std::string& feature, std::vector<std::string>* options)
{
    if (!options) return E_INVALIDARG;
    options->clear();
    if (!description_) return E_FAIL;
    // The paper feature may have another name in the description, so it is found by what it maps
    // to. The "*GPDKeywordMap:" entry is used under either core, and the first feature that
    // matches supplies the options.
    if (feature == "PaperSize") {
        std::vector<DxdNode> features;
        description_->FindAllNodes(nullptr, kFeatureKeyword, &features);
        for (const DxdNode& node : features) {
            const char* map = nullptr;
            if (SUCCEEDED(description_->GetAttribute(&node, &map, nullptr, kGpdKeywordMap, 0)) && map &&
                std::strcmp(map, "PaperSize") == 0) {
                description_->EnumValueList(&node, options, kOptionKeyword, false);
                return S_OK;
            }
        }
        return E_FAIL;
    }
    if (FindItem(devmodeItems_, feature) || FindItem(printerDataItems_, feature) || FindItem(publicItems_, feature)) {
        DxdNode node;
        if (FAILED(description_->FindNode(nullptr, &node, kFeatureKeyword, feature.c_str()))) return E_FAIL;
        description_->EnumValueList(&node, options, kOptionKeyword, false);
        return S_OK;
    }
    // Features in none of the three lists are left to the public model, which needs a DEVMODE to
    // work on.
    if (!publicDevmode_) return E_FAIL;
    CDeviceModel_public model(publicDevmode_);
    PCSTR* list = nullptr;
    DWORD count = 0;
    // A null list is accepted with a count of 0, as a feature without options; with any other
    // count it would be read through below, so it is a failure.
    if (FAILED(model.EnumOptions(feature.c_str(), &list, &count)) || (!list && count)) return E_FAIL;
    // A null entry becomes an empty text instead of being skipped, so the positions still match
    // the model's list.
    for (DWORD i = 0; i < count; ++i) options->push_back(list[i] ? list[i] : "");
    return S_OK;
}

HRESULT CDMLiteAccess::GetFeatureAttribute(const std::string& feature, const std::string& keyword,
                                           std::vector<std::string>* values)
{
    if (!values) return E_INVALIDARG;
    const bool flag = keyword == kCustomizeFlagKeyword;
    // Without customization the flag is answered before the description is searched, so even an
    // entry that is present there has no effect.
    if (flag && !IsCustomizedDriver()) {
        values->push_back("None");
        return S_OK;
    }
    if (description_ && IsOneOf(keyword, kFeatureKeywords, std::size(kFeatureKeywords))) {
        DxdNode node;
        const char* value = nullptr;
        if (SUCCEEDED(description_->FindNode(nullptr, &node, kFeatureKeyword, feature.c_str()))) {
            if (FAILED(description_->GetAttribute(&node, &value, nullptr, keyword.c_str(), 0))) value = nullptr;
            // Asking the feature for "*Option:" gives its first option, which stands in when no
            // default is declared. Other keywords have no such substitute.
            if (!value && keyword == kDefaultOptionKeyword &&
                FAILED(description_->GetAttribute(&node, &value, nullptr, kOptionKeyword, 0)))
                value = nullptr;
        }
        if (value) {
            values->push_back(value);
            return S_OK;
        }
    }
    // On a customized driver, a feature without a flag entry, or one the description does not
    // know, also reads as "None", so asking for the flag does not fail.
    if (flag) {
        values->push_back("None");
        return S_OK;
    }
    return E_FAIL;
}

HRESULT CDMLiteAccess::GetCustomizableAttribute(const std::string& feature, const std::string& keyword,
                                                std::vector<std::string>* values)
{
    if (!values) return E_INVALIDARG;
    // Everything but the default option on a customized driver is passed straight through, which
    // is also the path CoreKeyword takes for its map names.
    if (keyword != kDefaultOptionKeyword || !IsCustomizedDriver())
        return GetFeatureAttribute(feature, keyword, values);

    // The customized default stands for the default only where the feature's flag gives it one, as a device
    // model answers; a protected one is read in the clear, and one that does not decode is no default.
    CCustomizeState state;
    // Bit value 2 has to be set: flags of 3 use the customized default, flags of 1 keep the
    // ordinary one.
    if (CCustomizeInfo(nullptr, this).GetCustomizeFlags(feature, &state) && (state.GetFlags() & 2) != 0) {
        std::vector<std::string> customized;
        if (SUCCEEDED(GetFeatureAttribute(feature, kCustomizedDefaultKeyword, &customized)) && !customized.empty()) {
            std::string text = customized.front();
            DxdNode node;
            const char* security = nullptr;
            // The description can be used without a null test because the lookup of
            // "*CustomizedDefault:" just above succeeds only when there is one.
            if (SUCCEEDED(description_->FindNode(nullptr, &node, kFeatureKeyword, feature.c_str())) &&
                SUCCEEDED(description_->GetAttribute(&node, &security, nullptr, kSecurityKeyword, 0)) && security &&
                std::strcmp(security, "Encrypt") == 0)
                text = DecodePrinterSecureText(printer_, text);
            // An empty text, whether stored that way or left by a failed decoding, falls through
            // to the ordinary default below.
            if (!text.empty()) {
                values->push_back(text);
                return S_OK;
            }
        }
    }
    return GetFeatureAttribute(feature, kDefaultOptionKeyword, values);
}

HRESULT CDMLiteAccess::GetOptionKeywordMap(const std::string& feature, const std::string& option,
                                           const std::string& keyword, std::vector<std::string>* values)
{
    if (!values) return E_INVALIDARG;
    if (!description_ || !IsOneOf(keyword, kOptionKeywords, std::size(kOptionKeywords))) return E_FAIL;
    DxdNode node, optionNode;
    // The option is searched for under the feature's own node, since different features can have
    // options of the same name.
    if (FAILED(description_->FindNode(nullptr, &node, kFeatureKeyword, feature.c_str())) ||
        FAILED(description_->FindNode(&node, &optionNode, kOptionKeyword, option.c_str())))
        return E_FAIL;
    const char* value = nullptr;
    if (FAILED(description_->GetAttribute(&optionNode, &value, nullptr, keyword.c_str(), 0)) || !value) return E_FAIL;
    values->push_back(value);
    return S_OK;
}

HRESULT CDMLiteAccess::GetDescriptionText(const std::string& keyword, std::string* text)
{
    if (!text) return E_INVALIDARG;
    if (keyword.empty()) return E_INVALIDARG;
    if (!description_) return E_FAIL;
    const char* value = nullptr;
    // A null node makes the description look among its top-level entries. On failure the caller's
    // text is left untouched.
    HRESULT hr = description_->GetAttribute(nullptr, &value, nullptr, keyword.c_str(), 0);
    if (FAILED(hr)) return hr;
    if (!value) return E_FAIL;
    *text = value;
    return S_OK;
}

PDEVMODEW CDMLiteAccess::GetPublicDevmode() { return publicDevmode_; }

}  // namespace Qvpf
