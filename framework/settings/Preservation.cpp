/*
 * Lays out the values of a description's features as one packed block and moves single values
 * between that block and the printer data, user registry or document-property file behind it.
 * LoadLayout comes first: it takes the item table from printer data if it passes the checks, else
 * builds it from the description, and makes one value object per feature name. AttachValues then
 * lends the block, and GetValue fills an unset value from the selected store on first use. The
 * read chains end in the description's default and report that through areaState_ and
 * readDefault_, which LoadValueOnDemand and ApplyValues consult before opening a secret.
 */
#include "framework/settings/Preservation.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <list>
#include <mutex>
#include <set>
#include <typeindex>
#include <typeinfo>
#include <utility>

#include "framework/description/AttributeCache.h"
#include "framework/model/FeatureDataCache.h"
#include "framework/settings/CurrentUserRegAccess.h"
#include "framework/settings/DocPropFileName.h"
#include "framework/settings/PrinterUserKey.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/Log.h"
#include "framework/util/QvFile.h"
#include "framework/util/SecureText.h"
#include "framework/util/TextConversion.h"
#include "win/crypt.h"
#include "win/error.h"
#include "win/ini.h"
#include "win/memory.h"
#include "win/spooler.h"

namespace Qvpf {

namespace {

constexpr char kFeatureKeyword[] = "*Feature:";
constexpr char kOptionKeyword[] = "*Option:";
constexpr char kDefaultOptionKeyword[] = "*DefaultOption:";
constexpr char kDMOrderKeyword[] = "*DMOrder:";
constexpr char kDataTypeKeyword[] = "*DataType:";
constexpr char kInputTypeKeyword[] = "*InputType:";
constexpr char kSecurityKeyword[] = "*Security:";
constexpr char kOemDataTypeKeyword[] = "*OEMDataType:";
constexpr char kFeatureTypeKeyword[] = "*Featuretype:";  // written with a small t
constexpr char kFeaturePropertyKeyword[] = "*FeatureProperty:";

// Name, code and bytes per element. The element size of 0 for "BIT" makes SealedSlotElements
// answer 0 before it would divide by it. "STR" counts UTF-16 units, hence 2 bytes.
constexpr DataTypeInfo kDataTypes[] = {
    {"CHAR", DataType_Char, 1},   {"SHORT", DataType_Short, 2},   {"LONG", DataType_Long, 4},
    {"FLOAT", DataType_Float, 4}, {"DOUBLE", DataType_Double, 8}, {"BOOL", DataType_Bool, 1},
    {"BIT", DataType_Bit, 0},     {"BYTE", DataType_Byte, 1},     {"WORD", DataType_Word, 2},
    {"DWORD", DataType_Dword, 4}, {"STR", DataType_Str, 2},
};

// The item-table names: data-type word, second word (feature type or feature property), the name, the
// name of the blob.
struct CacheNameRow {
    const char* dataType;
    // Null means the data type alone decides, and a lookup that does give a second word then finds
    // nothing.
    const char* second;
    const char16_t* name;
    // Differs from name only in the rows kept as printer data, which end in "_Ex". LoadLayout
    // reads and writes under this one.
    const char16_t* nameEx;
};
constexpr CacheNameRow kCacheNames[] = {
    {"OEMDM_MUST", nullptr, u"FeatureDataCache_Devmode", u"FeatureDataCache_Devmode"},
    {"PRINTERDATA", nullptr, u"FeatureDataCache_PrinterData", u"FeatureDataCache_PrinterData_Ex"},
    {"OEMDM", nullptr, u"FeatureDataCache_NonDev", u"FeatureDataCache_NonDev"},
    {"TEMPORARY", nullptr, u"FeatureDataCache_Temp", u"FeatureDataCache_Temp"},
    {"EXTERNAL", "DOC_PROPERTY", u"FeatureDataCache_UserInfoDocProp", u"FeatureDataCache_UserInfoDocProp"},
    {"EXTERNAL", "PRINTER_PROPERTY", u"FeatureDataCache_UserInfoPrnProp", u"FeatureDataCache_UserInfoPrnProp"},
    {"EXTERNAL", "POPUP", u"FeatureDataCache_UserInfoPopUp", u"FeatureDataCache_UserInfoPopUp"},
    {"EXTERNAL_PRINTERDATA", "DEVICE_OPTIONS", u"FeatureDataCache_UserDeviceOptions",
     u"FeatureDataCache_UserDeviceOptions_Ex"},
    {"EXTERNAL_PRINTERDATA", "DEVICE_COMMUNICATION", u"FeatureDataCache_UserDeviceCommunication",
     u"FeatureDataCache_UserDeviceCommunication_Ex"},
};

// The feature type wins over the feature property when both are given. "EXTERNAL" with "POPUP"
// finds its row, while "EXTERNAL" alone finds none, since each of its rows asks for a second word.
const CacheNameRow* FindCacheNameRow(const char* dataType, const char* featureType, const char* featureProperty)
{
    if (!dataType) return nullptr;
    const char* second = featureType ? featureType : featureProperty;
    for (const CacheNameRow& row : kCacheNames) {
        if (std::strcmp(row.dataType, dataType) != 0) continue;
        // A row without a second word is the only one of its data type, so the search can end here
        // either way.
        if (!row.second) return row.second == nullptr && !second ? &row : nullptr;
        if (second && std::strcmp(row.second, second) == 0) return &row;
    }
    return nullptr;
}

// The fixed one-byte scramble of the binary values blocks: a format, so that a block is not plain at a glance.
constexpr BYTE kScrambleByte = 0x6B;

// Earlier 32-byte item records of BuildPreviousLayout.
constexpr DWORD kEarlierRecordSize = 32;

// The sealed form of a secret in a text store.
constexpr char kSealedPrefix[] = "QvSealed1:";

// Reads a little-endian value at any alignment; the caller guarantees four readable bytes. The top
// byte is widened first because shifting it as a signed int could reach the sign bit.
uint32_t Get32(const BYTE* in) { return in[0] | in[1] << 8 | in[2] << 16 | static_cast<uint32_t>(in[3]) << 24; }

// The largest document-property file read buffer (UTF-16 units): the hexadecimal form of the longest value
// an item can hold, and some.
constexpr DWORD kMaxDocPropUnits = 4 * kMaxValuesSize + 16;

// A count the type may have: at least one element, and a "CHAR" no longer than its working buffer.
bool IsCountAllowed(BYTE code, DWORD count)
{
    // The upper limit is what the 16-bit count of an item can hold; ReadDataType narrows the count
    // only after this check.
    if (count == 0 || count > 0xFFFF) return false;
    return code != DataType_Char || count <= kMaxCharElements;
}

// The bytes CryptProtectData adds to the data when no description is given: its 12-byte blob header, the
// 12-byte nonce and the 16-byte tag (AES-GCM adds no padding).
constexpr uint64_t kProtectOverhead = 12 + 12 + 16;

// Slot elements for the sealed form of the longest text of a value, without the 16-bit limit.
uint64_t SealedSlotElements(BYTE code, DWORD plainCount)
{
    // Rounds the sealed byte size up to whole elements. A "DWORD" has at most 10 digits, whose
    // sealed text takes 79 bytes, so the slot needs (79 + 3) / 4 = 20 elements. An unknown type,
    // or one without an element size, gives 0.
    const DataTypeInfo* type = FindDataTypeByCode(code);
    if (!type || type->elementSize == 0) return 0;
    const uint64_t bytes = SealedTextSize(MaxPlainTextBytes(code, plainCount));
    return (bytes + type->elementSize - 1) / type->elementSize;
}

// An item whose type, element size and count agree with the data-type table; a sealed slot may be as long as
// the one of the largest count its type allows.
bool IsItemShapeValid(const PreservationItem& item)
{
    const DataTypeInfo* type = FindDataTypeByCode(item.TypeCode());
    if (!type || type->elementSize != item.elementSize) return false;
    if (IsCountAllowed(item.TypeCode(), item.count)) return true;
    if (!IsSealedSlotItem(item) || item.count == 0) return false;
    // The slot bound is worked out from the longest plain value of the type, then capped at 16
    // bits because the item's count is no wider.
    const DWORD largest = item.TypeCode() == DataType_Char ? kMaxCharElements : 0xFFFF;
    return item.count <= std::min<uint64_t>(SealedSlotElements(item.TypeCode(), largest), 0xFFFF);
}

// Item tables read back from printer data that passed every check, per description, area class and name, with
// the stored bytes they were read from: the checks rebuild each item from the description, and the stores of
// one printer are opened many times in a process. A table is taken from here only for the same bytes, the same
// description and the same class (whose BuildItem the checks compared with), so the answer is the one the checks
// would give. Bounded in entries and bytes (the oldest go first); the tables of a description that ends go with it.
class CheckedTables {
public:
    static constexpr size_t kMaxEntries = 64;
    static constexpr size_t kMaxBytes = 1 << 20;

    // gone_ is static and not part of the object, so it can still be read after the lock and the
    // list are destroyed. Each public method tests it before touching either.
    ~CheckedTables() { gone_ = true; }

    static CheckedTables& Instance()
    {
        // Built on first use, so a description that ends during start-up finds a working object
        // whatever the order of static initialization.
        static CheckedTables tables;
        return tables;
    }

    // Copies the table out under the lock, so the caller's copy stays valid when the entry is
    // dropped later. The outputs are written only on a hit.
    bool Find(const CDeviceDescription_PlugIn* description, std::type_index kind, const std::u16string& name,
              const std::vector<BYTE>& blob, std::vector<PreservationItem>* items, DWORD* valuesSize)
    {
        if (gone_) return false;
        std::lock_guard<std::mutex> hold(lock_);
        for (const Entry& entry : entries_) {
            if (entry.description != description || entry.kind != kind || entry.name != name) continue;
            // Keep leaves at most one entry per description, class and name, so other bytes under
            // the same key mean that no entry can match.
            if (entry.blob != blob) return false;
            *items = entry.items;
            *valuesSize = entry.valuesSize;
            return true;
        }
        return false;
    }

    // Replaces the entry of the same key, then drops entries from the back of the list until the
    // new one fits both limits. Find does not move entries, so age counts from the time of keeping
    // and not from the last use.
    void Keep(const CDeviceDescription_PlugIn* description, std::type_index kind, const std::u16string& name,
              const std::vector<BYTE>& blob, const std::vector<PreservationItem>& items, DWORD valuesSize)
    {
        const size_t bytes = blob.size() + items.size() * sizeof(PreservationItem);
        // One table may take at most a quarter of the byte limit, 262144 bytes. This keeps a
        // single large table from pushing out all the others, and means the eviction loop below
        // ends with room for it.
        if (gone_ || bytes > kMaxBytes / 4) return;
        std::lock_guard<std::mutex> hold(lock_);
        // The old entry goes before the limits are tested, so its bytes are not counted against
        // its replacement.
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->description == description && it->kind == kind && it->name == name) {
                Drop(it);
                break;
            }
        }
        while (!entries_.empty() && (entries_.size() >= kMaxEntries || bytes_ + bytes > kMaxBytes))
            Drop(std::prev(entries_.end()));
        // New entries go to the front, which is why the eviction above takes them from the end.
        entries_.push_front(Entry{description, kind, name, blob, items, valuesSize, bytes});
        bytes_ += bytes;
    }

    void Forget(const CDeviceDescription_PlugIn* description)
    {
        if (gone_) return;
        std::lock_guard<std::mutex> hold(lock_);
        for (auto it = entries_.begin(); it != entries_.end();) {
            // Erasing a list element invalidates its own iterator only, so the successor is
            // fetched before Drop.
            auto next = std::next(it);
            if (it->description == description) Drop(it);
            it = next;
        }
    }

private:
    struct Entry {
        // Serves as an identity to compare and is not dereferenced here.
        const CDeviceDescription_PlugIn* description;
        // The dynamic class of the CPreservation object that checked the table.
        std::type_index kind;
        std::u16string name;
        std::vector<BYTE> blob;
        std::vector<PreservationItem> items;
        DWORD valuesSize;
        // The amount charged to bytes_ when the entry was kept, stored so that Drop gives back the
        // same amount.
        size_t bytes;
    };

    // The caller holds lock_. The byte count is taken off before the erase, which destroys the
    // entry it is read from.
    void Drop(std::list<Entry>::iterator it)
    {
        bytes_ -= it->bytes;
        entries_.erase(it);
    }

    // Set once the tables went at the process's exit: descriptions that end later find nothing to drop.
    static inline std::atomic<bool> gone_{false};
    // Guards entries_ and bytes_; gone_ is atomic and is read without it.
    std::mutex lock_;
    std::list<Entry> entries_;
    size_t bytes_ = 0;
};

// A description that ends takes its checked tables with it: a later one may be given the same address.
const bool g_checkedTablesFollowDescriptions =
    (CDeviceDescription_PlugIn::OnDescriptionGone(
         [](const CDeviceDescription_PlugIn* description) { CheckedTables::Instance().Forget(description); }),
     true);

}  // namespace

// Free helpers ------------------------------------------------------------------------------------

const DataTypeInfo* FindDataType(const char* name)
{
    // Compares case and all, so "dword" finds nothing. The result points into the constant table
    // and needs no release.
    if (!name) return nullptr;
    for (const DataTypeInfo& type : kDataTypes) {
        if (std::strcmp(type.name, name) == 0) return &type;
    }
    return nullptr;
}

const DataTypeInfo* FindDataTypeByCode(BYTE code)
{
    for (const DataTypeInfo& type : kDataTypes) {
        if (type.code == code) return &type;
    }
    return nullptr;
}

// Bytes a sealed text needs: prefix, Base64 of the protected data, and the closing null. For 8
// plain bytes the protected data is 48 bytes, its Base64 form 64 characters, and the result 10 +
// 64 + 1 = 75.
DWORD SealedTextSize(DWORD plainBytes)
{
    // The overhead constant is 64 bits wide, so the sum cannot wrap for a large plainBytes; the
    // result is clamped to the DWORD range at the end.
    const uint64_t sealed = plainBytes + kProtectOverhead;
    const uint64_t size = (sizeof(kSealedPrefix) - 1) + 4 * ((sealed + 2) / 3) + 1;
    return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(size);
}

// Upper bound for a value's text, without the closing null. An "STR" of 64 units holds 63 before
// its null, so at most 189 bytes. Numbers other than "BYTE" ignore the count, and a type without a
// text form gives 0.
DWORD MaxPlainTextBytes(BYTE typeCode, DWORD count)
{
    switch (typeCode) {
    case DataType_Char: return count ? count - 1 : 0;       // a null ends the text
    case DataType_Str: return count ? 3 * (count - 1) : 0;  // UTF-16 units, at most 3 UTF-8 bytes each
    case DataType_Bool: return 5;                           // "False"
    case DataType_Short:
    case DataType_Long: return 11;                          // "-2147483648"
    case DataType_Byte: return count > 1 ? 2 * count : 10;  // hexadecimal bytes, or a number
    case DataType_Word:
    case DataType_Dword: return 10;    // "4294967295"
    case DataType_Float: return 48;    // "%lf" of the largest float
    // A sign, 309 digits, the point and the six decimals of "%lf" make 317.
    case DataType_Double: return 318;  // "%lf" of the largest double
    default: return 0;
    }
}

// 0 means that no slot is possible, either because the type has no element size or because the
// count passes 16 bits. An "STR" of 65535 units would need 131102 elements and so gives 0, while a
// "DWORD" gives 20.
DWORD SealedSlotCount(BYTE typeCode, DWORD plainCount)
{
    const uint64_t count = SealedSlotElements(typeCode, plainCount);
    return count > 0xFFFF ? 0 : static_cast<DWORD>(count);
}

std::optional<std::u16string> CacheNameFor(const char* dataType, const char* featureType, const char* featureProperty)
{
    const CacheNameRow* row = FindCacheNameRow(dataType, featureType, featureProperty);
    if (!row) return std::nullopt;
    return std::u16string(row->name);
}

std::optional<std::u16string> CacheNameExFor(const char* dataType, const char* featureType,
                                             const char* featureProperty)
{
    const CacheNameRow* row = FindCacheNameRow(dataType, featureType, featureProperty);
    if (!row) return std::nullopt;
    return std::u16string(row->nameEx);
}

// Expects four zero bytes, a two-byte little-endian version, the header length in byte 6, and then
// whole items to the end. A blob of nothing but a header is a valid empty table. The items vector
// is left alone when the header is refused.
bool ParseItemBlob(const BYTE* data, DWORD size, std::vector<PreservationItem>* items)
{
    if (!data || !items || size < CFeatureDataCache::kHeaderSize) return false;
    if (Get32(data) != 0 || (data[4] | data[5] << 8) != CFeatureDataCache::kVersion) return false;
    const DWORD header = data[6];
    // Items start after the length the header states, so a header longer than kHeaderSize is
    // stepped over and not read as items.
    if (header < CFeatureDataCache::kHeaderSize || header > size || (size - header) % kItemSize != 0) return false;
    items->clear();
    for (DWORD at = header; at < size; at += kItemSize) items->push_back(DecodeItem(data + at));
    return true;
}

// Accepts only a table whose values lie one after the other from 0: after items of 4 and 2 bytes
// the next offset must be 6. This rules out gaps and values that share bytes. The size is handed
// out only when every item passed.
bool CheckStoredItems(CDeviceDescription_PlugIn* description, const std::vector<PreservationItem>& items,
                      DWORD* valuesSize)
{
    if (!description || !valuesSize) return false;
    DWORD end = 0;
    for (const PreservationItem& item : items) {
        if (!IsItemShapeValid(item) || item.offset != end) return false;
        end += item.ByteSize();
        // Tested after each item, so the running total stays far from overflow however many items
        // the blob holds.
        if (end > kMaxValuesSize) return false;
        // The entry must be the "*Feature:" entry of its own name in this description.
        const char* name = description->GetValueByIndex(item.featureEntry);
        DxdNode found;
        if (!name || !*name || FAILED(description->FindNode(nullptr, &found, kFeatureKeyword, name)) ||
            found.row != item.featureEntry) {
            return false;
        }
    }
    *valuesSize = end;
    return true;
}

// The pick-one flag alone chooses the class. The object keeps working with this description, so it
// must not outlive it; Clear and LoadLayout drop the objects when the description changes.
std::unique_ptr<CFeatureOnDevmode> MakeValueObject(const PreservationItem& item,
                                                   CDeviceDescription_PlugIn* description)
{
    if (item.flags & kItemPickOne) return std::make_unique<CFeatureOnDevmode_pickOne>(item, description);
    return std::make_unique<CFeatureOnDevmode_any>(item, description);
}

// CPreservation -----------------------------------------------------------------------------------

CPreservation::CPreservation() = default;

// Calls this class's Clear by its full name, since the derived part of the object no longer exists
// here.
CPreservation::~CPreservation() { CPreservation::Clear(); }

// The handle is borrowed; this class does not close it here or in Clear.
void CPreservation::SetPrinter(HANDLE printer) { printer_ = printer; }

// Prefers the stored table and falls back to building one, which is written back only if asked and
// if the area has a name. False means no description, or values that do not fit the block limit;
// features_ is then empty. Call AttachValues afterwards, as the new size may have detached the
// block.
bool CPreservation::LoadLayout(CDeviceDescription_PlugIn* description, HANDLE printer, const char* dataType,
                               const char* featureType, const char* featureProperty, bool writeBack)
{
    if (!description) return false;
    // The value objects were made for the other description, so they go before its pointer is
    // replaced.
    if (description_ && description_ != description) Clear();
    if (!description_) {
        description_ = description;
        valuesSize_ = 0;
    }
    SetPrinter(printer);
    // Value objects of an earlier table would keep its offsets: the new table makes its own.
    features_.clear();

    std::optional<std::u16string> name = GetCacheNameEx(dataType, featureType, featureProperty);
    std::vector<PreservationItem> items;
    DWORD size = 0;
    // ReadStoredItems works with description_ and printer_, so both are set before this point.
    if (name && ReadStoredItems(*name, &items, &size)) {
        CreateValueObjects(items.data(), items.size());
        SetValuesSize(size);
        return true;
    }

    // A refused stored table may have left items behind, and BuildItems only appends.
    items.clear();
    if (!BuildItems(description, dataType, featureType, featureProperty, &items)) return false;
    // The answer is not looked at: the layout in memory is complete without the stored copy, and a
    // later load can build it again.
    if (writeBack && name) CFeatureDataCache::Write(printer_, *name, items.data(), items.size());
    CreateValueObjects(items.data(), items.size());
    WriteKeywordCache(printer_, items.data(), items.size());
    // The items are packed in order, so the end of the last one is the size of the whole block: a
    // last item at offset 4 with 2 bytes gives 6.
    SetValuesSize(items.empty() ? 0 : items.back().offset + items.back().ByteSize());
    return true;
}

// A block that is still large enough stays attached. Once it is detached, calls that pass no block
// of their own fail until AttachValues runs again.
void CPreservation::SetValuesSize(DWORD size)
{
    valuesSize_ = size;
    // A block attached for a smaller layout cannot hold this one's values.
    if (values_ && valuesBlockSize_ < size) {
        values_ = nullptr;
        valuesBlockSize_ = 0;
    }
}

// Runs the cheap test first: the same bytes that passed before are answered from CheckedTables.
// Otherwise the blob is parsed, checked for shape and packing, and compared item by item with what
// BuildItem makes now. Any difference gives false, and LoadLayout builds the table anew.
bool CPreservation::ReadStoredItems(const std::u16string& name, std::vector<PreservationItem>* items,
                                    DWORD* valuesSize)
{
    std::vector<BYTE> blob;
    if (!CFeatureDataCache::Read(printer_, name, description_->GetHash(), &blob)) return false;
    // Names the derived class, since a stored table is judged by that class's own BuildItem.
    const std::type_index kind(typeid(*this));
    if (CheckedTables::Instance().Find(description_, kind, name, blob, items, valuesSize)) return true;
    if (!ParseItemBlob(blob.data(), static_cast<DWORD>(blob.size()), items) ||
        !CheckStoredItems(description_, *items, valuesSize)) {
        return false;
    }
    // Each item must also be what this description makes of its feature, once: a table written for another
    // description of the same identity, or changed since, is built again.
    std::set<uint32_t> seen;
    for (const PreservationItem& stored : *items) {
        PreservationItem built;
        // The insert fails for an entry seen before, so a table that lists a feature twice is
        // refused.
        if (!seen.insert(stored.featureEntry).second || !BuildItem(DxdNode{stored.featureEntry}, &built)) {
            return false;
        }
        // BuildItem leaves the offset open. CheckStoredItems has already proved the stored one, so
        // it is copied to let the comparison below cover the rest of the item.
        built.offset = stored.offset;
        if (std::memcmp(&built, &stored, sizeof(built)) != 0) return false;
    }
    CheckedTables::Instance().Keep(description_, kind, name, blob, *items, *valuesSize);
    return true;
}

// An empty table may come as a null pointer and then creates nothing. Items whose entry has no
// name are passed over.
void CPreservation::CreateValueObjects(const PreservationItem* items, size_t count)
{
    if (!items || !description_) return;
    for (size_t i = 0; i < count; ++i) {
        const char* name = description_->GetValueByIndex(items[i].featureEntry);
        if (!name || !*name || features_.count(name)) continue;  // the first item of a name wins
        features_.emplace(name, MakeValueObject(items[i], description_));
    }
}

// Does nothing in this class. LoadLayout calls it only for a table it has just built, not for one
// read back.
void CPreservation::WriteKeywordCache(HANDLE, const PreservationItem*, size_t) {}

// Rebuilds the layout that an older values block was written with, so its values can be read
// through FindPreviousValueObject. The data is either an item blob or a run of 32-byte records,
// and names[i] belongs to record i. A feature that the present description lacks is skipped
// without failing the call.
bool CPreservation::BuildPreviousLayout(CDeviceDescription_PlugIn* description,
                                        const std::vector<std::u16string>& names, const BYTE* data, DWORD length)
{
    if (!description || !data || names.empty()) return false;
    std::vector<PreservationItem> items;  // from a blob
    // Six bytes are enough to tell the two forms apart: a blob starts with four zero bytes and the
    // version. ParseItemBlob then checks the full header.
    const bool isBlob = length >= 6 && Get32(data) == 0 && (data[4] | data[5] << 8) == CFeatureDataCache::kVersion;
    DWORD count = 0, size = 0;
    if (isBlob) {
        if (!ParseItemBlob(data, length, &items) || items.empty()) return false;
        count = static_cast<DWORD>(items.size());
        size = items.back().offset + items.back().ByteSize();
    } else {
        if (length == 0 || length % kEarlierRecordSize != 0) return false;
        count = length / kEarlierRecordSize;
        const BYTE* last = data + (count - 1) * kEarlierRecordSize;
        // End of the last record's value: count times element size plus offset. A count of 10,
        // elements of 2 bytes and an offset of 100 give 120.
        size = (Get32(last + 20) & 0xFFFF) * (Get32(last + 16) & 0xFF) + (Get32(last + 24) & 0xFFFF);
    }
    // Names and records are paired by position alone, so differing counts would attach names to
    // the wrong values.
    if (count != names.size() || size > kMaxValuesSize) return false;

    ClearPreviousLayout();
    previousValuesSize_ = size;
    // Stays in scope for the whole loop because FillItemFromRecord reads the description through
    // Source().
    BuildingFrom building(this, description);
    for (DWORD i = 0; i < count; ++i) {
        std::string name = DecodePrinterSecureText(printer_, WideToUtf8(names[i]));
        DxdNode feature;
        if (name.empty() || FAILED(description->FindNode(nullptr, &feature, kFeatureKeyword, name.c_str()))) continue;
        BYTE record[kEarlierRecordSize];
        if (isBlob) {
            // Goes back to the byte form because FillItemFromRecord takes raw records of both
            // kinds.
            EncodeItem(items[i], record);
        } else {
            std::memcpy(record, data + i * kEarlierRecordSize, kEarlierRecordSize);
        }
        PreservationItem item;
        if (!FillItemFromRecord(feature, record, &item, !isBlob)) continue;
        // Each value must lie inside the previous values block it is read from.
        if (!IsItemShapeValid(item) || DWORD{item.offset} + item.ByteSize() > size) continue;
        if (!previous_.count(name)) previous_.emplace(name, MakeValueObject(item, description));
    }
    return true;
}

// Joins two sources. The default and order positions come from the present description, while
// type, element size, count and offset come from the record, because the old bytes were written in
// that shape. The item is assigned only on success.
bool CPreservation::FillItemFromRecord(const DxdNode& feature, const BYTE* record, PreservationItem* item,
                                       bool earlierRecord)
{
    if (!record || !item) return false;
    PreservationItem built;
    built.featureEntry = feature.row;
    if (!ReadDefaultOption(feature, &built) || !ReadDMOrder(feature, &built)) return false;
    if (earlierRecord) {
        // The earlier record keeps type, element size, count and offset in the 32-bit fields at
        // 12, 16, 20 and 24, of which only the low bits count, and the two flags in bytes 28 and
        // 29.
        built.flags = static_cast<BYTE>(Get32(record + 12) & kItemTypeMask);
        built.elementSize = static_cast<uint8_t>(Get32(record + 16) & 0xFF);
        built.count = static_cast<uint16_t>(Get32(record + 20) & 0xFFFF);
        built.offset = static_cast<uint16_t>(Get32(record + 24) & 0xFFFF);
        if (record[28]) built.flags |= kItemPickOne;
        if (record[29]) built.flags |= kItemEncrypt;
    } else {
        PreservationItem stored = DecodeItem(record);
        built.count = stored.count;
        built.offset = stored.offset;
        built.elementSize = stored.elementSize;
        built.flags = stored.flags;
    }
    *item = built;
    return true;
}

// Appends the features whose "*OEMDataType:" is the given word. A null feature type or property
// means no filter on it. Since it appends, the caller passes an empty list.
bool CPreservation::CollectAreaFeatures(CDeviceDescription_PlugIn* description, const char* dataType,
                                        const char* featureType, const char* featureProperty,
                                        std::vector<DxdNode>* features)
{
    if (!description || !dataType || !features) return false;
    std::vector<DxdNode> all;
    description->FindAllNodes(nullptr, kFeatureKeyword, &all);
    const bool temporary = std::strcmp(dataType, "TEMPORARY") == 0;
    // The attribute that marks a feature as mapped to the core differs between the two kinds of
    // description.
    const char* keywordMap = coreKind_ == CoreKind::Unidrv ? "*GPDKeywordMap:" : "*PPDKeywordMap:";
    for (const DxdNode& feature : all) {
        const char* oem = GetFeatureAttribute(feature, kOemDataTypeKeyword);
        if (!oem || std::strcmp(oem, dataType) != 0) continue;
        if (featureType) {
            const char* type = GetFeatureAttribute(feature, kFeatureTypeKeyword);
            // A feature that states no type counts as "DOC_PROPERTY", so it is found by that
            // filter and left out by "POPUP".
            if (std::strcmp(type ? type : "DOC_PROPERTY", featureType) != 0) continue;
        }
        if (featureProperty) {
            const char* property = GetFeatureAttribute(feature, kFeaturePropertyKeyword);
            // Likewise, a feature that states no property belongs to "DEVICE_OPTIONS".
            if (std::strcmp(property ? property : "DEVICE_OPTIONS", featureProperty) != 0) continue;
        }
        if (!temporary && GetFeatureAttribute(feature, keywordMap)) continue;  // kept in the core's own part
        features->push_back(feature);
    }
    return true;
}

// Each reader fills its own fields, and the first failure ends the chain. The offset is not set
// here, because it depends on the items before this one; AssignOffsets does that.
bool CPreservation::BuildItem(const DxdNode& feature, PreservationItem* item)
{
    if (!item) return false;
    item->featureEntry = feature.row;
    return ReadDataType(feature, item) && ReadInputType(feature, item) && ReadSecurity(feature, item) &&
           ReadDefaultOption(feature, item) && ReadDMOrder(feature, item);
}

// Gives the type word and the element count without checking either against the type table. No
// attribute at all means one "DWORD", and a type without a count means one element.
bool CPreservation::GetDataType(const DxdNode& feature, std::string* type, DWORD* count)
{
    if (!type || !count) return false;
    const char* text = GetFeatureAttribute(feature, kDataTypeKeyword);
    if (!text) {
        *type = "DWORD";
        *count = 1;
        return true;
    }
    std::vector<std::string> parts;
    if (!Source() || !Source()->SplitValueList(text, &parts) || parts.empty()) return false;
    // "STR(64)" splits into its name and count; "STR 64" stays one part, name and count apart by a blank.
    if (parts.size() == 1) {
        // A copy, because clearing parts below destroys the string it came from.
        std::string whole = parts[0];
        size_t blank = whole.find_first_of(" \t");
        parts.clear();
        parts.push_back(whole.substr(0, blank));
        if (blank != std::string::npos) {
            size_t start = whole.find_first_not_of(" \t", blank);
            // Blanks with nothing after them add no second part, so the count stays 1.
            if (start != std::string::npos) parts.push_back(whole.substr(start));
        }
    }
    *type = parts[0];
    *count = 1;
    if (parts.size() > 1) {
        uint32_t n = 0;
        // A count that is present but not a number refuses the feature instead of falling back to
        // 1.
        if (parts[1].empty() || !ParseUnsigned(parts[1].c_str(), &n)) return false;
        *count = n;
    }
    return true;
}

bool CPreservation::ReadDataType(const DxdNode& feature, PreservationItem* item)
{
    std::string name;
    DWORD count = 0;
    if (!GetDataType(feature, &name, &count)) return false;
    const DataTypeInfo* type = FindDataType(name.c_str());
    // Turns down unknown type words and counts outside the type's range, 0 among them, so the
    // narrowing below loses nothing.
    if (!type || !IsCountAllowed(type->code, count)) return false;
    item->count = static_cast<uint16_t>(count);
    item->elementSize = type->elementSize;
    // Replaces only the type bits, so flags set by the other readers survive whatever the order of
    // the calls.
    item->flags = static_cast<BYTE>((item->flags & ~kItemTypeMask) | type->code);
    return true;
}

// Any text other than "PickOne", or none, leaves the flag clear and is no error.
bool CPreservation::ReadInputType(const DxdNode& feature, PreservationItem* item)
{
    const char* text = GetFeatureAttribute(feature, kInputTypeKeyword);
    if (text && std::strcmp(text, "PickOne") == 0) item->flags |= kItemPickOne;
    return true;
}

bool CPreservation::ReadSecurity(const DxdNode& feature, PreservationItem* item)
{
    const char* text = GetFeatureAttribute(feature, kSecurityKeyword);
    // Only this exact word marks a secret. The flag makes SaveToStore seal the value and
    // LoadValueOnDemand open it.
    if (text && std::strcmp(text, "Encrypt") == 0) item->flags |= kItemEncrypt;
    return true;
}

namespace {

// The position of the first child entry with the keyword, counted from the feature's first child; -1 when
// there is none, -2 when it lies too far to be kept in a byte.
int ChildPosition(CDeviceDescription_PlugIn* description, const DxdNode& feature, const char* keyword)
{
    // Used as the row of the feature's first child, with 0 for a feature that has none.
    DWORD first = description->IsValidNode(&feature);
    DxdNode child;
    if (first == 0 || FAILED(description->GetChildNode(&feature, &child, keyword, 0))) return -1;
    // Positions are kept relative so that they fit a byte: with the first child at row 120, an
    // entry at row 123 gives 3. The first test keeps the unsigned subtraction from wrapping.
    if (child.row < first || child.row - first > 0xFF) return -2;
    return static_cast<int>(child.row - first);
}

}  // namespace

// Without a default entry the first option serves as the default. A feature with neither cannot be
// kept.
bool CPreservation::ReadDefaultOption(const DxdNode& feature, PreservationItem* item)
{
    if (!Source()) return false;
    int position = ChildPosition(Source(), feature, kDefaultOptionKeyword);
    // Only -1 leads to the option. A default that exists but lies too far (-2) refuses the
    // feature, so that no other option is taken for it unnoticed.
    if (position == -1) position = ChildPosition(Source(), feature, kOptionKeyword);
    if (position < 0) return false;
    item->defaultEntry = static_cast<uint8_t>(position);
    return true;
}

// The order entry is optional: a missing one is kept as 0, and only one too far for a byte fails.
bool CPreservation::ReadDMOrder(const DxdNode& feature, PreservationItem* item)
{
    if (!Source()) return false;
    int position = ChildPosition(Source(), feature, kDMOrderKeyword);
    if (position == -2) return false;
    item->orderEntry = static_cast<uint8_t>(position < 0 ? 0 : position);
    return true;
}

std::optional<std::u16string> CPreservation::GetCacheName(const char* dataType, const char* featureType,
                                                          const char* featureProperty)
{
    return CacheNameFor(dataType, featureType, featureProperty);
}

std::optional<std::u16string> CPreservation::GetCacheNameEx(const char* dataType, const char* featureType,
                                                            const char* featureProperty)
{
    return CacheNameExFor(dataType, featureType, featureProperty);
}

// Builds one item per feature of the area and leaves out, with a log line, those it cannot
// describe. False therefore means that the area could not be collected or that the values exceed
// the block limit.
bool CPreservation::BuildItems(CDeviceDescription_PlugIn* description, const char* dataType, const char* featureType,
                               const char* featureProperty, std::vector<PreservationItem>* items)
{
    if (!items) return false;
    BuildingFrom building(this, description);
    std::vector<DxdNode> features;
    if (!CollectAreaFeatures(description, dataType, featureType, featureProperty, &features)) return false;
    for (const DxdNode& feature : features) {
        PreservationItem item;
        if (BuildItem(feature, &item)) {
            items->push_back(item);
            continue;
        }
        // The description declares the feature for this area but does not say enough to keep it (no default or
        // option, a data type or order entry the area cannot read): the area goes on without it, and says so.
        const char* name = Source()->GetValueByIndex(feature.row);
        CLog() << "settings area " << dataType << ": feature \"" << (name ? name : "?")
               << "\" cannot be kept (its data type, input type, security, default option or order cannot be "
                  "read)\n";
    }
    // Must come before the offsets, which follow the final order of the items.
    SortItems(items);
    DWORD size = 0;
    return AssignOffsets(&size, items);
}

// Keeps the order in which the features were collected.
void CPreservation::SortItems(std::vector<PreservationItem>*) {}

// Sorts by the text of the "*DMOrder:" attribute and not by its number, so "10" comes before "9".
// A feature without the attribute has an empty key and goes first.
void CPreservation::SortItemsByOrder(std::vector<PreservationItem>* items)
{
    if (!items || !Source()) return;
    std::vector<std::pair<std::string, PreservationItem>> keyed;
    keyed.reserve(items->size());
    for (const PreservationItem& item : *items) {
        DxdNode feature{item.featureEntry};
        const char* order = nullptr;
        if (FAILED(Source()->GetAttribute(&feature, &order, nullptr, kDMOrderKeyword, 0)) || !order) order = "";
        keyed.emplace_back(order, item);
    }
    // Stable, so features with equal keys keep their order and the same description always gives
    // the same offsets.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return std::strcmp(a.first.c_str(), b.first.c_str()) < 0;  // strcmp compares as unsigned bytes
    });
    for (size_t i = 0; i < keyed.size(); ++i) (*items)[i] = keyed[i].second;
}

// Packs the values without padding, starting from the size passed in, and leaves the new total
// there. Starting at 0, values of 4, 128 and 1 bytes get the offsets 0, 4 and 132, for a total of
// 133.
bool CPreservation::AssignOffsets(DWORD* size, std::vector<PreservationItem>* items)
{
    if (!size || !items) return false;
    for (PreservationItem& item : *items) {
        // Tested before the offset is narrowed to 16 bits.
        if (*size + item.ByteSize() > kMaxValuesSize) return false;
        item.offset = static_cast<uint16_t>(*size);
        *size += item.ByteSize();
    }
    return true;
}

void CPreservation::SelectStoreKind(int kind)
{
    if (kind == StoreKind_Keep) return;
    // Values read from another store must not answer for this one. Choosing the favorite store
    // resets them even when it was already selected, so its values are read again.
    if (kind != storeKind_ || kind == StoreKind_Favorite) ResetValues();
    storeKind_ = kind;
}

// Returns whether a layout was loaded. Pointers handed out by the Find methods are invalid
// afterwards.
bool CPreservation::Clear()
{
    const bool had = description_ != nullptr;
    description_ = nullptr;
    features_.clear();
    ClearPreviousLayout();
    return had;
}

bool CPreservation::ClearPreviousLayout()
{
    previous_.clear();
    return true;
}

DWORD CPreservation::GetValuesSize() { return valuesSize_; }

DWORD CPreservation::GetPreviousValuesSize() { return previousValuesSize_; }

// The block stays the caller's and must live as long as it is attached. It has to hold the whole
// layout, so LoadLayout must have set the size before.
bool CPreservation::AttachValues(BYTE* block, DWORD size)
{
    if (!block || size < valuesSize_) return false;
    values_ = block;
    valuesBlockSize_ = size;
    return true;
}

// A null block means the attached one. An unknown name, or a text the value refuses, fails and
// leaves the state as it was.
HRESULT CPreservation::SetValue(BYTE* block, const char* name, const char* text)
{
    CFeatureOnDevmode* value = FindValueObject(name);
    if (!value) return E_FAIL;
    if (FAILED(WriteValue(block, value, text))) return E_FAIL;
    // Marks the value as no longer unset, which keeps GetValue from reading the store over it.
    value->SetState(CFeatureOnDevmode::kStateSet);
    return S_OK;
}

// Loads an unset value from the selected store first, then reads the text from the given block or,
// without one, from the attached one.
HRESULT CPreservation::GetValue(BYTE* block, const char* name, const char** text)
{
    if (!name || !text || (!block && !values_)) return E_FAIL;
    CFeatureOnDevmode* value = FindValueObject(name);
    if (!value) return E_FAIL;
    // The answer is not needed: if the store yields nothing, the value is read from the block as
    // it stands.
    if (value->GetState() == CFeatureOnDevmode::kStateUnset) LoadValueOnDemand(storeKind_, name, value);
    return value->GetValue(block ? block : values_, text) ? S_OK : E_FAIL;
}

// Writes every readable value to the given store. GetValue fills unset values from the store
// selected earlier, which may be another one, so this also copies from store to store. Failed
// writes do not stop the loop.
void CPreservation::SaveToStore(HANDLE printer, int storeKind)
{
    SetPrinter(printer);
    // Only a store that exists gets sealed secrets; kinds without one store nothing.
    const bool realStore = storeKind == StoreKind_PrinterData || storeKind == StoreKind_CurrentUser ||
                           storeKind == StoreKind_Favorite || storeKind == StoreKind_DocPropFile ||
                           storeKind == StoreKind_DeviceSettings;
    for (auto& [name, value] : features_) {
        const char* text = nullptr;
        if (FAILED(GetValue(nullptr, name.c_str(), &text)) || !text) continue;
        if (value->IsEncrypted()) {
            // A kind without a store never receives a secret in any form.
            if (!realStore) continue;
            // An empty value holds no secret: stored empty, it reads back empty without the cipher.
            if (!*text) {
                StoreValue(storeKind, name.c_str(), "");
                continue;
            }
            std::string sealed = SealSecret(storeKind, name, text);
            if (sealed.empty()) continue;  // never fall back to writing the plain text
            StoreValue(storeKind, name.c_str(), sealed.c_str());
            continue;
        }
        StoreValue(storeKind, name.c_str(), text);
    }
}

// Reads nothing yet: it selects the store, and each value is fetched by its first GetValue. With
// settings kind 8 the values are reset even if the store stays the same.
void CPreservation::LoadFromStore(HANDLE printer, int storeKind, int settingsKind)
{
    if (settingsKind == 8) {
        ResetValues();
        areaState_ = kAreaStateEmpty;
    }
    SetPrinter(printer);
    SelectStoreKind(storeKind);
}

void CPreservation::SetSettingsKind(int kind) { settingsKind_ = kind; }

int CPreservation::GetSettingsKind() { return settingsKind_; }

// An unknown name gives the same answer as a value that has not been loaded.
int CPreservation::GetFeatureState(const char* name)
{
    CFeatureOnDevmode* value = FindValueObject(name);
    return value ? value->GetState() : CFeatureOnDevmode::kStateUnset;
}

int CPreservation::GetAreaState() { return areaState_; }

void CPreservation::ApplyCarriedValues() {}

// Reads through Source(), so it also serves while a layout is being built from a description. Null
// means that the feature does not state the attribute.
const char* CPreservation::GetFeatureAttribute(const DxdNode& feature, const char* keyword)
{
    return CAttributeCache_Singleton::ReadAttribute(Source(), &feature, keyword);
}

// Common way into the block for set, loaded and default values. It leaves setting the state to its
// callers, who know where the text came from.
HRESULT CPreservation::WriteValue(BYTE* block, CFeatureOnDevmode* value, const char* text)
{
    if (!value || !text) return E_FAIL;
    BYTE* target = block ? block : values_;
    if (!target) return E_FAIL;
    return value->SetValue(target, text) ? S_OK : E_FAIL;
}

void CPreservation::ResetValues()
{
    for (auto& entry : features_) entry.second->Reset();
}

// Changes the states only; the bytes in the block stay.
void CPreservation::SetValueStates(int state)
{
    for (auto& entry : features_) entry.second->SetState(state);
}

bool CPreservation::StoreValue(int, const char*, const char*) { return false; }

// Finds nothing in this class, so LoadValueOnDemand then leaves the value untouched.
bool CPreservation::LoadValue(int, const char*, std::string*) { return false; }

// Fetches one text through LoadValue, opens it if it is a secret, and writes it to the attached
// block. False means only that no text was found; a text that could not be written still gives
// true.
bool CPreservation::LoadValueOnDemand(int storeKind, const char* name, CFeatureOnDevmode* value)
{
    if (!name || !value) return false;
    std::string text;
    // Cleared before each read, because ReadDefaultValue sets it at the end of a chain and a
    // leftover would make a stored secret pass for plain text.
    readDefault_ = false;
    if (!LoadValue(storeKind, name, &text)) return false;
    // Once a value has come from the description, the area keeps the default state while further
    // values load.
    if (areaState_ != kAreaStateDefault) areaState_ = kAreaStateStored;
    // A default comes from the description in the clear; only what a store held is sealed or scrambled.
    if (value->IsEncrypted() && !readDefault_) text = OpenSecret(printer_, name, text);
    if (FAILED(WriteValue(nullptr, value, text.c_str()))) {
        // A stored text the value does not take (outside its limits, or not of its type) gives way to the
        // description's default, as a value the store does not hold would.
        if (readDefault_ || !WriteDefault(value)) return true;
        value->SetState(CFeatureOnDevmode::kStateDefault);
        return true;
    }
    value->SetState(areaState_);
    return true;
}

// Writes the description's default to the attached block and leaves the states to the caller.
bool CPreservation::WriteDefault(CFeatureOnDevmode* value)
{
    std::string text;
    value->GetDefaultText(&text);
    return SUCCEEDED(WriteValue(nullptr, value, text.c_str()));
}

// Takes each feature's text from the map or, if it is not there, from the description. The map is
// used up: it is empty afterwards, including names that have no feature here.
void CPreservation::ApplyValues(std::map<std::u16string, std::u16string>* values)
{
    if (!values) return;
    for (auto& [name, value] : features_) {
        std::u16string wide;
        readDefault_ = false;
        auto found = values->find(Utf8ToWide(name));
        if (found != values->end()) {
            wide = found->second;
        } else if (!ReadDefaultValue(Utf8ToWide(name), &wide)) {
            continue;
        }
        std::string text = WideToUtf8(wide);
        if (value->IsEncrypted() && !readDefault_) text = OpenSecret(printer_, name, text);
        // Only a text from the map is replaced by the default; a default that was itself refused
        // is not tried again.
        if (FAILED(WriteValue(nullptr, value.get(), text.c_str())) && !readDefault_) WriteDefault(value.get());
    }
    values->clear();
}

bool CPreservation::DeleteOldCaches(HANDLE, int) { return false; }

// Read chains -------------------------------------------------------------------------------------

std::u16string CPreservation::DocPropFilePath()
{
    // Without the property the path is empty. Reading then moves on to the registry, while
    // WriteDocPropValue counts as a failed write.
    std::u16string setting;
    return GetProperty(u"DocPropFileName", &setting) ? ResolveDocPropFile(setting) : std::u16string();
}

bool CPreservation::ReadDocPropValue(const std::u16string& section, const std::u16string& name, std::u16string* text)
{
    return ReadDocPropFileValue(section, name, text);
}

// First link of the longest chain: file, user's registry key, printer data, description default.
// Each step is taken only when the one before has no value.
bool CPreservation::ReadDocPropFileValue(const std::u16string& section, const std::u16string& name,
                                         std::u16string* text)
{
    const std::u16string path = DocPropFilePath();
    if (text && !path.empty()) {
        const DWORD fileSize = GetFileSizeByName(path);
        if (fileSize != 0) {
            // As many units as the file has bytes, bounded by the longest value an item can hold.
            std::vector<char16_t> buffer(std::min(fileSize, kMaxDocPropUnits) + 1, u'\0');
            // Names are kept as hexadecimal text, so a feature name with "=" or "]" cannot disturb
            // the file's syntax.
            const std::u16string key = WideToHexText(name);
            DWORD got = GetPrivateProfileStringW(section.c_str(), key.c_str(), u"NoData", buffer.data(),
                                                 static_cast<DWORD>(buffer.size()), path.c_str());
            std::u16string found(buffer.data(), std::min<size_t>(got, buffer.size()));
            // Stored values are hexadecimal text, so none can be equal to this marker for a
            // missing key.
            if (found != u"NoData") {
                // The text of a byte array is hexadecimal already and is written as it is, so
                // decoding it here would change it.
                CFeatureOnDevmode* value = FindValueObject(WideToUtf8(name).c_str());
                *text = value && value->IsByteArray() ? found : HexTextToWide(found);
                return true;
            }
        }
    }
    return ReadUserOrPrinterValue(section, name, text);
}

// The user's own value wins over the printer's. A null text passes through to ReadDefaultValue,
// which refuses it.
bool CPreservation::ReadUserOrPrinterValue(const std::u16string& subKey, const std::u16string& name,
                                           std::u16string* text)
{
    if (text && ReadPrinterUserString(printer_, subKey, name, text)) return true;
    return ReadPrinterDataValue(subKey, name, text);
}

// Goes from the user's key straight to the default and leaves out the printer data, unlike
// ReadUserOrPrinterValue.
bool CPreservation::ReadUserValue(const std::u16string& subKey, const std::u16string& name, std::u16string* text)
{
    if (text && ReadPrinterUserString(printer_, subKey, name, text)) return true;
    return ReadDefaultValue(name, text);
}

bool CPreservation::ReadPrinterDataValue(const std::u16string& subKey, const std::u16string& name,
                                         std::u16string* text)
{
    if (text && GetPrinterDataString(printer_, subKey, name, text)) return true;
    return ReadDefaultValue(name, text);
}

// End of each read chain. It fails only for an unknown feature or a null text, and otherwise
// records that the text came from the description, so that callers do not try to open it as a
// secret.
bool CPreservation::ReadDefaultValue(const std::u16string& name, std::u16string* text)
{
    CFeatureOnDevmode* value = FindValueObject(WideToUtf8(name).c_str());
    if (!value || !text) return false;
    std::string fallback;
    value->GetDefaultText(&fallback);
    *text = Utf8ToWide(fallback);
    areaState_ = kAreaStateDefault;
    readDefault_ = true;
    return true;
}

bool CPreservation::ReadReserved() { return false; }

// Mirror of ReadDocPropFileValue: both must agree on the hexadecimal names and on leaving byte
// arrays as they are, or written values are not found again.
bool CPreservation::WriteDocPropValue(const std::u16string& section, const std::u16string& name,
                                      const std::u16string& value)
{
    const std::u16string path = DocPropFilePath();
    if (path.empty()) return NoteWrite(false);
    CFeatureOnDevmode* object = FindValueObject(WideToUtf8(name).c_str());
    const std::u16string text = object && object->IsByteArray() ? value : WideToHexText(value);
    return NoteWrite(
        WritePrivateProfileStringW(section.c_str(), WideToHexText(name).c_str(), text.c_str(), path.c_str()));
}

bool CPreservation::WriteUserValue(const std::u16string& subKey, const std::u16string& name,
                                   const std::u16string& value)
{
    return NoteWrite(WritePrinterUserString(printer_, subKey, name, value));
}

// XOR undoes itself, so the same call scrambles and restores: 0x41 becomes 0x2A, and 0x2A becomes
// 0x41 again.
void CPreservation::ScrambleBlock(BYTE* bytes, DWORD length)
{
    for (DWORD i = 0; bytes && i < length; ++i) bytes[i] ^= kScrambleByte;
}

bool CPreservation::WriteScrambledBinary(const std::u16string& subKey, const std::u16string& name, const BYTE* bytes,
                                         DWORD length)
{
    if (!bytes || length == 0) return false;
    // Works on a copy, so the caller's block stays readable.
    std::vector<BYTE> scrambled(bytes, bytes + length);
    ScrambleBlock(scrambled.data(), length);
    return NoteWrite(SetPrinterDataBuffer(printer_, subKey, name, scrambled.data(), length));
}

// On entry the length is the size the caller expects, and a stored block of any other size is
// refused, since it belongs to another layout.
bool CPreservation::ReadScrambledBinary(const std::u16string& subKey, const std::u16string& name, DWORD* length,
                                        BYTE* buffer)
{
    if (!length || !buffer || *length == 0) return false;
    DWORD size = 0;
    // Only the size matters here: it stays 0 when there is no such value, and the next line
    // refuses that.
    GetPrinterDataBuffer(printer_, subKey, name, &size, nullptr);  // size query
    if (size == 0 || size != *length) return false;
    if (!GetPrinterDataBuffer(printer_, subKey, name, &size, buffer)) return false;
    ScrambleBlock(buffer, size);
    *length = size;
    return true;
}

bool CPreservation::WritePrinterDataValue(const std::u16string& subKey, const std::u16string& name,
                                          const std::u16string& value)
{
    return NoteWrite(SetPrinterDataString(printer_, subKey, name, value));
}

// Properties and lookups --------------------------------------------------------------------------

void CPreservation::SetProperty(const std::u16string& name, const std::u16string& text) { properties_[name] = text; }

// Leaves the text untouched when the property was never set, so a caller can fill in its own
// fallback before.
bool CPreservation::GetProperty(const std::u16string& name, std::u16string* text) const
{
    auto found = properties_.find(name);
    if (found == properties_.end() || !text) return false;
    *text = found->second;
    return true;
}

std::vector<StoredLocation> CPreservation::GetWholeValueLocations(int) const { return {}; }

// Keeps what was set through SetValue and lets everything else be read from the store again at its
// next use.
void CPreservation::RereadUnchanged()
{
    // Copies of the texts, taken before the reset, since the reset drops the states that tell
    // which values were set.
    std::vector<std::pair<std::string, std::string>> set;
    for (auto& [name, value] : features_) {
        const char* text = nullptr;
        if (value->GetState() != CFeatureOnDevmode::kStateSet || !values_) continue;
        if (value->GetValue(values_, &text) && text) set.emplace_back(name, text);
    }
    ResetValues();
    // SetValue also marks them as set again, so the coming reads leave them alone.
    for (const auto& [name, text] : set) SetValue(nullptr, name.c_str(), text.c_str());
}

// Takes a raw copy of one stored value, with its registry type, for RestoreStored to put back. An
// image that is not present has no data.
StoredImage CaptureStored(HANDLE printer, const StoredLocation& where)
{
    StoredImage image;
    image.where = where;
    if (where.userKey) {
        std::u16string key;
        if (!GetPrinterUserKey(printer, &key)) return image;
        if (!where.subKey.empty()) key += u"\\" + where.subKey;
        image.present = CCurrentUserRegAccess(key).Read(where.name, &image.type, &image.data, kMaxStoredImage);
        if (!image.present) image.data.clear();
        return image;
    }
    const std::u16string key = where.subKey.empty() ? std::u16string(u"PrinterDriverData")
                                                    : u"PrinterDriverData\\" + where.subKey;
    DWORD type = 0, needed = 0;
    DWORD status = GetPrinterDataExW(printer, key.c_str(), where.name.c_str(), &type, nullptr, 0, &needed);
    // A size query answers "more data" for a value with content and success for an empty one, so
    // both mean that it exists.
    if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) return image;
    if (needed > kMaxStoredImage) return image;
    image.data.resize(needed);
    status = GetPrinterDataExW(printer, key.c_str(), where.name.c_str(), &type, image.data.data(), needed, &needed);
    // A value that changed its size between the two calls is not taken as captured.
    image.present = status == ERROR_SUCCESS && needed == image.data.size();
    image.type = type;
    if (!image.present) image.data.clear();
    return image;
}

// Puts the value back as it was captured, which for an absent one means deleting whatever has been
// written since.
bool RestoreStored(HANDLE printer, const StoredImage& image)
{
    const StoredLocation& where = image.where;
    if (where.userKey) {
        std::u16string key;
        if (!GetPrinterUserKey(printer, &key)) return false;
        if (!where.subKey.empty()) key += u"\\" + where.subKey;
        CCurrentUserRegAccess access(key);
        if (!image.present) {
            std::vector<BYTE> now;
            DWORD type = 0;
            // With nothing there to delete the state is already the wanted one, so this counts as
            // success.
            return !access.Read(where.name, &type, &now, kMaxStoredImage) || access.DeleteValue(where.name);
        }
        return access.Write(where.name, image.type, image.data.data(), static_cast<DWORD>(image.data.size()));
    }
    const std::u16string key = where.subKey.empty() ? std::u16string(u"PrinterDriverData")
                                                    : u"PrinterDriverData\\" + where.subKey;
    if (!image.present) {
        const DWORD status = DeletePrinterDataExW(printer, key.c_str(), where.name.c_str());
        // Here too, a value that is already missing is what was asked for.
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    }
    return SetPrinterDataExW(printer, key.c_str(), where.name.c_str(), image.type, image.data.data(),
                             static_cast<DWORD>(image.data.size())) == ERROR_SUCCESS;
}

// Lists the current layout only, not the previous one. ComputeValuesLayoutStamp hashes the names
// in this order.
std::vector<std::string> CPreservation::GetFeatureNames() const
{
    std::vector<std::string> names;
    names.reserve(features_.size());
    for (const auto& entry : features_) names.push_back(entry.first);
    return names;
}

// Reports and clears in one step, so each call covers the writes since the last one. StoreValue's
// answer is not checked in SaveToStore, so ask here after saving.
bool CPreservation::TakeWriteFailure()
{
    const bool failed = writeFailed_;
    writeFailed_ = false;
    return failed;
}

// The object belongs to features_ and is gone after the next LoadLayout or Clear, so do not keep
// the pointer.
CFeatureOnDevmode* CPreservation::FindValueObject(const char* name)
{
    if (!name) return nullptr;
    auto found = features_.find(name);
    return found == features_.end() ? nullptr : found->second.get();
}

// Same rule for the previous layout: valid until the next BuildPreviousLayout, ClearPreviousLayout
// or Clear.
CFeatureOnDevmode* CPreservation::FindPreviousValueObject(const char* name)
{
    if (!name) return nullptr;
    auto found = previous_.find(name);
    return found == previous_.end() ? nullptr : found->second.get();
}

// Secrets -----------------------------------------------------------------------------------------

bool CPreservation::IsSealed(const std::string& stored) { return stored.rfind(kSealedPrefix, 0) == 0; }

// Encrypts with the Windows data protection calls and returns prefix plus Base64. An empty result
// means failure, on which SaveToStore writes nothing.
std::string CPreservation::SealSecret(int storeKind, const std::string& name, const std::string& text)
{
    DATA_BLOB in{static_cast<DWORD>(text.size()), reinterpret_cast<BYTE*>(const_cast<char*>(text.data()))};
    // The feature's name goes in as extra entropy, so a sealed text copied to another feature does
    // not open there.
    DATA_BLOB entropy{static_cast<DWORD>(name.size()), reinterpret_cast<BYTE*>(const_cast<char*>(name.data()))};
    DATA_BLOB out{};
    // Printer data is read by every user of the printer: the machine's key. Every other store is the user's.
    DWORD flags = CRYPTPROTECT_UI_FORBIDDEN;
    if (storeKind == StoreKind_PrinterData) flags |= CRYPTPROTECT_LOCAL_MACHINE;
    if (!CryptProtectData(&in, nullptr, name.empty() ? nullptr : &entropy, nullptr, nullptr, flags, &out)) return {};
    std::string encoded(4 * ((out.cbData + 2) / 3), '\0');
    int written = 0;
    int rc = EncodeBase64(out.pbData, static_cast<int>(out.cbData), encoded.data(), &written,
                          static_cast<int>(encoded.size()));
    // Freed before the result is looked at, so the early return leaks nothing.
    LocalFree(out.pbData);
    if (rc != kCodecOk) return {};
    encoded.resize(static_cast<size_t>(written));
    return kSealedPrefix + encoded;
}

// Opens both stored forms, told apart by the prefix. An empty result stands for an empty value as
// well as for one that cannot be opened.
std::string CPreservation::OpenSecret(HANDLE printer, const std::string& name, const std::string& stored)
{
    if (stored.empty()) return {};
    if (!IsSealed(stored)) return DecodePrinterSecureText(printer, stored);  // written by an earlier version
    const std::string encoded = stored.substr(sizeof(kSealedPrefix) - 1);
    // Three bytes per four characters and three to spare: 64 characters hold 48 bytes and get 51.
    std::vector<BYTE> sealed(encoded.size() / 4 * 3 + 3);
    int length = 0;
    if (DecodeBase64(encoded.data(), static_cast<int>(encoded.size()), sealed.data(), &length,
                     static_cast<int>(sealed.size())) != kCodecOk) {
        return {};
    }
    DATA_BLOB in{static_cast<DWORD>(length), sealed.data()};
    // Must be the name given to SealSecret, so secrets sealed under a feature's former name no
    // longer open.
    DATA_BLOB entropy{static_cast<DWORD>(name.size()), reinterpret_cast<BYTE*>(const_cast<char*>(name.data()))};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, name.empty() ? nullptr : &entropy, nullptr, nullptr,
                            CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        return {};  // changed, or sealed under another user's key: the value reads as empty
    }
    // Takes the length from the blob, as the decrypted bytes carry no closing null.
    std::string plain(reinterpret_cast<const char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return plain;
}

// Hashes names, offsets and shapes with 32-bit FNV-1a to tell whether a values block was written
// for the same layout. The rows and the default and order positions are left out, since they do
// not change where a value lies.
WORD ComputeValuesLayoutStamp(CPreservation& layout)
{
    uint32_t hash = 2166136261u;
    auto mix = [&hash](const void* data, size_t size) {
        const BYTE* p = static_cast<const BYTE*>(data);
        for (size_t i = 0; i < size; ++i) {
            hash ^= p[i];
            hash *= 16777619u;
        }
    };
    for (const std::string& name : layout.GetFeatureNames()) {
        CFeatureOnDevmode* value = layout.FindValueObject(name.c_str());
        if (!value) continue;
        const PreservationItem& item = value->GetItem();
        // The closing null is hashed too and separates the name from the numbers after it.
        mix(name.data(), name.size() + 1);
        const uint32_t fields[] = {item.offset, item.count, item.elementSize, item.flags};
        mix(fields, sizeof(fields));
    }
    // Folds both halves together so that all bits count: 0x12345678 gives 0x1234 ^ 0x5678 =
    // 0x444C.
    const WORD stamp = static_cast<WORD>((hash >> 16) ^ (hash & 0xFFFF));
    // A hash that folds to 0 becomes 1, so a computed stamp is never 0.
    return stamp ? stamp : 1;
}

}  // namespace Qvpf
