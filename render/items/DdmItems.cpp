#include "render/items/DdmItems.h"

#include <cstring>
#include <iterator>

#include "framework/ddm/DeviceModelMgrDdm.h"
#include "framework/util/TextConversion.h"
#include "render/description/DescriptionData.h"
#include "render/output/JobSettingAccessors.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"

namespace Qvrend {
namespace {

// The value of a text item that cannot be read at all.
constexpr const char16_t* kEmptyText = u"";

// The cache's default list, copied in at every reset: {valid, id, kind, value}, ended by id 0. The kind of
// an entry is the one the cache answers with, even where the table gives the item another kind.
constexpr DdmCacheEntry kDefaultCache[kDdmCacheEntries] = {
    {0, 455, kDdmUInt8, 3},
    {0, 270, kDdmUInt8, 0},
    {0, 454, kDdmUInt8, 0},
    {0, 1335, kDdmSwitch, 0},
    {0, 346, kDdmUInt8, 11},
    {0, 20, kDdmInt16, 600},
    {0, 21, kDdmInt16, 600},
    {0, 292, kDdmUInt8, 2},
    {0, 17, kDdmInt16, 3},
    {0, 1307, kDdmSwitch, 0},
    {0, 467, kDdmUInt8, 0},
    {0, 291, kDdmUInt8, 0},
    {0, 0, 0, 0},
};

// Availability rules: an item of the ids applies only when its condition on the controlling items holds.
enum class Condition {
    DuplexLayout,       // item 293 is 2 or 4
    ColorDuplexLayout,  // item 270 is not 1 and item 293 is 2 or 4
    NotMonochrome,      // item 270 is not 1
    Monochrome,         // item 270 is 1
    LowByteOf271Is8,    // the low byte of item 271 is 8
};

struct AvailabilityRule {
    DdmId first;
    DdmId last;
    Condition condition;
};

constexpr AvailabilityRule kAvailabilityRules[] = {
    {273, 277, Condition::DuplexLayout},      {282, 288, Condition::DuplexLayout},
    {1303, 1304, Condition::DuplexLayout},    {1832, 1833, Condition::DuplexLayout},
    {278, 281, Condition::ColorDuplexLayout}, {291, 291, Condition::ColorDuplexLayout},
    {392, 400, Condition::NotMonochrome},     {1317, 1317, Condition::NotMonochrome},
    {454, 454, Condition::Monochrome},        {1308, 1308, Condition::Monochrome},
    {1311, 1311, Condition::Monochrome},      {1318, 1318, Condition::Monochrome},
    {1307, 1307, Condition::LowByteOf271Is8},
};

// Ids without a model default: the print quality, the ids 392-403 and the four switch ranges, whose items
// read as zero when the data manager cannot answer them.
struct IdSpan {
    DdmId first;
    DdmId last;
};
constexpr IdSpan kNoDefault[] = {{14, 14}, {392, 403}, {1281, 1376}, {2305, 2560}, {4097, 4160}, {4609, 4640}};

// Values used in place of zero when an item cannot be read at all.
struct Fallback {
    DdmId id;
    uint32_t value;
};
constexpr Fallback kFallbacks[] = {{270, 1}, {29244, 10000}, {29245, 10000}};

// Which render description record describes an item's values; the first matching row answers.
enum class RecordNumber { Id, Fixed, Value };
struct RecordMapping {
    DdmId first;
    DdmId last;
    uint16_t type;
    RecordNumber number;
    uint32_t fixed;
};
constexpr RecordMapping kRecordMappings[] = {
    {4363, 4365, 4, RecordNumber::Id, 0},
    {4097, 4371, 3, RecordNumber::Id, 0},
    {1, 1, 1, RecordNumber::Id, 0},
    {259, 259, 1, RecordNumber::Id, 0},
    {274, 277, 4, RecordNumber::Fixed, 274},
    {278, 281, 4, RecordNumber::Fixed, 278},
    {282, 285, 4, RecordNumber::Fixed, 282},
    {32769, 32769, 10, RecordNumber::Value, 0},
    {32770, 32770, 5, RecordNumber::Value, 0},
    {32771, 32771, 6, RecordNumber::Value, 0},
    {32779, 32779, 19, RecordNumber::Value, 0},
};

// Capability codes answered by a description key.
struct CapabilityKey {
    uint32_t code;
    const char* key;
};
constexpr CapabilityKey kCapabilityKeys[] = {
    {0x400, "*CapSupport_BOOKLET_ORDER_FACEUP:"},
    {0x800, "*CapSupport_RYOBI_FONT:"},
    {0x1000, "*CapSupport_HEISEI_FONT:"},
    {0x2000000, "*CapSupport_JBA:"},
    {0x4000000, "*CapSupport_VJCL_BKTP:"},
    {0x20000000, "*CapSupport_FONTHDR_WO_METRICS:"},
    {0xFFFF0024, "*CapSupport_ENABLE_SWB_INTERACTION:"},
    {0xFFFF0026, "*CapSupport_INTERPOSER_BY_PDL:"},
    {0xFFFF002A, "*CapSupport_CONST_BOXPRINT:"},
    {0xFFFF002D, "*CapSupport_COMBO_BKLT_FINISHING:"},
    {0xFFFF0035, "*CapSupport_SWITCH_BOOKLET_HEADERFOOTER:"},
    {0xFFFF003C, "*CapSupport_PCL_NEWSECTION_COMMAND:"},
};
constexpr uint32_t kAlwaysSupported[] = {0x10000, 0x20000, 0x40000};
constexpr uint32_t kNeverSupported = 0x2000;

constexpr DdmId kSpecialHalftone = 346;
constexpr DdmId kSpecialSpecVersion = 8205;

// Bytes of a value of the kind: 2 for kinds 2 and 3, 1 for 8, 8 for 6 and 9, 4 for the others.
uint32_t KindSize(uint16_t kind)
{
    switch (kind) {
    case kDdmInt16:
    case kDdmUInt16: return 2;
    case kDdmUInt8: return 1;
    case kDdmText:
    case kDdmStruct: return 8;
    default: return 4;
    }
}

// Bytes of a value of the id's kind in the table; 4 for an id the table does not list.
uint32_t TableKindSize(DdmId id)
{
    const DdmItemRun* run = FindDdmItemRun(id);
    return KindSize(run ? run->kind : 0);
}

// Bytes of the zero of the kind; 0 for kinds without one (texts, structures, unknown kinds).
uint32_t ZeroSize(uint16_t kind)
{
    switch (kind) {
    case kDdmSwitch:
    case kDdmInt32:
    case kDdmUInt32:
    case 7:
    case kDdmFontInt32: return 4;
    case kDdmInt16:
    case kDdmUInt16: return 2;
    case kDdmUInt8: return 1;
    default: return 0;
    }
}

// The low bytes of the number (the platform is little-endian, as the record's values are).
void WriteNumber(void* value, uint32_t bytes, uint32_t number) { std::memcpy(value, &number, bytes > 4 ? 4 : bytes); }

Qvpf::CDeviceModelMgrDdm* ManagerOf(RenderPdev* pdev)
{
    return pdev && pdev->oemPdev ? pdev->oemPdev->GetDdmManager() : nullptr;
}

bool InSpans(DdmId id, const IdSpan* spans, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (id >= spans[i].first && id <= spans[i].last) return true;
    return false;
}

const Fallback* FindFallback(DdmId id)
{
    for (const Fallback& fallback : kFallbacks)
        if (fallback.id == id) return &fallback;
    return nullptr;
}

const AvailabilityRule* FindRule(DdmId id)
{
    // Every rule lies within 273 to 1833: most ids are told at once that none applies.
    if (id < 273 || id > 1833) return nullptr;
    for (const AvailabilityRule& rule : kAvailabilityRules)
        if (id >= rule.first && id <= rule.last) return &rule;
    return nullptr;
}

uint32_t ReadDefaultNumber(const void* location, uint16_t kind)
{
    uint32_t number = 0;
    std::memcpy(&number, location, KindSize(kind) > 4 ? 4 : KindSize(kind));
    return number;
}

// The model default of a listed item, or null when it has none.
const void* GetModelDefault(const RenderPdev* pdev, DdmId id, const DdmItemInfo& info)
{
    if (!info.known || !info.defaultLocation) return nullptr;
    if (InSpans(id, kNoDefault, std::size(kNoDefault))) return nullptr;
    if (id == 311) {
        // Item 311 follows 309 and 310 only while the two agree.
        DdmItemInfo a = ResolveDdmItem(pdev, 309);
        DdmItemInfo b = ResolveDdmItem(pdev, 310);
        if (!a.defaultLocation || !b.defaultLocation ||
            ReadDefaultNumber(a.defaultLocation, a.kind) != ReadDefaultNumber(b.defaultLocation, b.kind))
            return nullptr;
    }
    return info.defaultLocation;
}

// The fixed fallback of the id, else the zero of its kind, written with the size used (4 bytes for a
// fallback read without a size).
void WriteFallbackOrZero(DdmId id, uint16_t kind, uint32_t size, void* value)
{
    if (const Fallback* fallback = FindFallback(id)) {
        WriteNumber(value, size == 0 ? 4 : size, fallback->value);
        return;
    }
    if (uint32_t bytes = ZeroSize(kind)) WriteNumber(value, bytes, 0);
}

// The slot of the id in the cache's default list; kDdmCacheEntries for an id the list does not hold. Every
// reset copies the whole list in, so an id is always found in its default slot, and the drawing calls' reads
// need not walk the list.
constexpr size_t DefaultCacheSlot(DdmId id)
{
    switch (id) {
    case 455: return 0;
    case 270: return 1;
    case 454: return 2;
    case 1335: return 3;
    case 346: return 4;
    case 20: return 5;
    case 21: return 6;
    case 292: return 7;
    case 17: return 8;
    case 1307: return 9;
    case 467: return 10;
    case 291: return 11;
    default: return kDdmCacheEntries;
    }
}

constexpr bool SlotsFollowTheDefaultList()
{
    size_t listed = 0;
    for (size_t i = 0; kDefaultCache[i].id != 0; ++i, ++listed)
        if (DefaultCacheSlot(kDefaultCache[i].id) != i) return false;
    return listed == kDdmCacheEntries - 1;
}
static_assert(SlotsFollowTheDefaultList());

// The valid cache entry of the id, or null when the id is not cached or its entry was not filled (a record
// that was never reset holds no ids at all).
const DdmCacheEntry* FindCachedEntry(const RenderPdev* pdev, DdmId id)
{
    const size_t slot = DefaultCacheSlot(id);
    if (!pdev || slot >= kDdmCacheEntries) return nullptr;
    const DdmCacheEntry& entry = pdev->ddmCache[slot];
    return entry.id == id && entry.valid ? &entry : nullptr;
}

// Bytes of a cached value as a read answers it: the caller's size of 1 to 4, else those of the entry's kind
// (2 for kinds 2 and 3, 1 for 8, else 4).
uint32_t CachedValueBytes(const DdmCacheEntry& entry, uint32_t size)
{
    if (size >= 1 && size <= 4) return size;
    return entry.kind == kDdmInt16 || entry.kind == kDdmUInt16 ? 2 : entry.kind == kDdmUInt8 ? 1 : 4;
}

// The cached value zero-extended from those bytes (the record's values are little-endian). Masked rather
// than copied byte by byte: the drawing calls read cached items often, and a wide read of bytes just stored
// one at a time stalls.
uint64_t CachedNumber(const DdmCacheEntry& entry, uint32_t size)
{
    const uint32_t bytes = CachedValueBytes(entry, size);
    return bytes >= 4 ? entry.value : entry.value & ((1u << (bytes * 8)) - 1);
}

// A controlling item read as an unsigned 16-bit value; false when it cannot be read.
bool ReadControl(RenderPdev* pdev, DdmId id, uint16_t* out)
{
    // A cached controlling item answers as QueryDdmItem would from the cache, without the rest of a read.
    if (const DdmCacheEntry* entry = FindCachedEntry(pdev, id)) {
        *out = static_cast<uint16_t>(entry->value);
        return true;
    }
    uint32_t kind = kDdmUInt16;
    uint32_t size = 2;
    uint64_t buffer = 0;
    if (QueryDdmItem(id, pdev, &kind, &size, &buffer) != kDdmOk) return false;
    *out = static_cast<uint16_t>(buffer);
    return true;
}

// Whether the item applies under its availability rule; false when a controlling item cannot be read.
bool EvaluateAvailability(RenderPdev* pdev, DdmId id, bool* applies)
{
    const AvailabilityRule* rule = FindRule(id);
    *applies = true;
    if (!rule) return true;
    uint16_t colorMode = 0;
    uint16_t layout = 0;
    switch (rule->condition) {
    case Condition::DuplexLayout:
        if (!ReadControl(pdev, 293, &layout)) return false;
        *applies = layout == 2 || layout == 4;
        return true;
    case Condition::ColorDuplexLayout:
        if (!ReadControl(pdev, 270, &colorMode) || !ReadControl(pdev, 293, &layout)) return false;
        *applies = colorMode != 1 && (layout == 2 || layout == 4);
        return true;
    case Condition::NotMonochrome:
        if (!ReadControl(pdev, 270, &colorMode)) return false;
        *applies = colorMode != 1;
        return true;
    case Condition::Monochrome:
        if (!ReadControl(pdev, 270, &colorMode)) return false;
        *applies = colorMode == 1;
        return true;
    case Condition::LowByteOf271Is8: {
        uint16_t mode = 0;
        if (!ReadControl(pdev, 271, &mode)) return false;
        *applies = (mode & 0xFF) == 8;
        return true;
    }
    }
    return true;
}

// Items 346 and 8205 follow other items: 346 is 0 unless item 20 reads 600; 8205 is 0x01010802 whenever
// item 336 reads 1. A controlling item that cannot be read leaves the value as it is.
void ApplySpecialRule(RenderPdev* pdev, DdmId id, uint32_t size, void* value)
{
    // The controlling item read with the table's kind and size, as QueryDdmItem reads it.
    auto readControl = [pdev](DdmId control, uint16_t* out) {
        uint64_t buffer = 0;
        if (const DdmCacheEntry* entry = FindCachedEntry(pdev, control)) {
            buffer = CachedNumber(*entry, 0);
        } else {
            uint32_t kind = 0;
            uint32_t size = 0;
            if (QueryDdmItem(control, pdev, &kind, &size, &buffer) != kDdmOk) return false;
        }
        *out = static_cast<uint16_t>(buffer);
        return true;
    };
    uint16_t control = 0;
    if (id == kSpecialHalftone) {
        if (!readControl(20, &control)) return;
        if (control != 600) WriteNumber(value, size, 0);
    } else if (id == kSpecialSpecVersion) {
        if (!readControl(336, &control)) return;
        if (control == 1) WriteNumber(value, size, 0x01010802);
    }
}

}  // namespace

DdmVariant GetDdmVariant(const RenderPdev* pdev)
{
    return pdev && pdev->colorDeviceKind == 1 ? DdmVariant::Monochrome : DdmVariant::Color;
}

void SetDdmVariantFromDescription(RenderPdev* pdev)
{
    BYTE kind = 0;
    if (pdev && pdev->oemPdev && GetColorDeviceKind(pdev->oemPdev->GetDataManager(), &kind) == 0)
        pdev->colorDeviceKind = kind;
}

DdmItemInfo ResolveDdmItem(const RenderPdev* pdev, DdmId id)
{
    DdmItemInfo info;
    const DdmItemRun* run = FindDdmItemRun(id);
    if (!run) return info;
    info.known = true;
    info.kind = run->kind;
    info.size = KindSize(run->kind);
    info.length = run->length;
    // Structures keep no default: their value is always read as zero bytes.
    if (run->kind != kDdmStruct) info.defaultLocation = GetDdmDefaultLocation(id, run->kind, GetDdmVariant(pdev));
    return info;
}

int QueryDdmItem(DdmId id, RenderPdev* pdev, uint32_t* kind, uint32_t* size, void* value)
{
    if (!pdev || !kind || !size || !value) return kDdmUnavailable;

    // 1. A cached item answers at once.
    if (const DdmCacheEntry* entry = FindCachedEntry(pdev, id)) {
        const uint32_t bytes = CachedValueBytes(*entry, *size);
        WriteNumber(value, bytes, entry->value);
        if (*size < 1 || *size > 4) {
            *kind = entry->kind;
            *size = bytes;
        }
        return kDdmOk;
    }

    // 2. The table's kind and size, unless the caller gives a size.
    const DdmItemInfo info = ResolveDdmItem(pdev, id);
    uint16_t usedKind = info.known ? info.kind : static_cast<uint16_t>(kDdmUInt16);
    uint32_t usedSize = info.known ? info.size : 0;
    if (*size != 0) {
        usedKind = static_cast<uint16_t>(*kind);
        usedSize = *size;
    }
    uint32_t reportedSize = usedSize;
    Qvpf::CDeviceModelMgrDdm* manager = ManagerOf(pdev);

    if (usedKind == kDdmText) {
        // 3. Texts come from the manager, else the model default of a listed text item, else the empty text.
        PCWSTR text = nullptr;
        if (!manager || FAILED(manager->GetDdmStringPtr(nullptr, 0, id, &text)) || !text) {
            text = kEmptyText;
            if (info.kind == kDdmText) {
                if (const void* location = GetModelDefault(pdev, id, info)) {
                    std::memcpy(&text, location, sizeof text);
                    reportedSize = static_cast<uint32_t>((std::char_traits<char16_t>::length(text) + 1) * 2);
                }
            }
        }
        std::memcpy(value, &text, sizeof text);
    } else if (usedKind == kDdmStruct) {
        // 4. Structures are not asked of the manager: zero bytes of the size.
        std::memset(value, 0, usedSize);
    } else {
        // 5. Numbers from the manager, else the model default, else the fallback or the kind's zero.
        int number = 0;
        if (manager && SUCCEEDED(manager->GetDdmValue(nullptr, 0, id, &number))) {
            WriteNumber(value, usedSize, static_cast<uint32_t>(number));
        } else if (const void* location = GetModelDefault(pdev, id, info); location && info.kind != kDdmText) {
            WriteNumber(value, KindSize(info.kind), ReadDefaultNumber(location, info.kind));
            reportedSize = 0;
        } else {
            WriteFallbackOrZero(id, usedKind, usedSize, value);
        }
    }

    // 7. The special rules, or the availability rule.
    if (id == kSpecialHalftone || id == kSpecialSpecVersion) {
        ApplySpecialRule(pdev, id, usedSize == 0 ? KindSize(usedKind) : usedSize, value);
    } else {
        bool applies = true;
        if (!EvaluateAvailability(pdev, id, &applies) || !applies) {
            WriteFallbackOrZero(id, usedKind, usedSize, value);
            if (ZeroSize(usedKind) == 0 && !FindFallback(id)) return kDdmUnavailable;
        }
    }

    // 8. What was used.
    *kind = usedKind;
    *size = reportedSize;
    return kDdmOk;
}

uint64_t GetDdmValue(RenderPdev* pdev, DdmId id, uint32_t kind, uint32_t size)
{
    // The answer is at most 8 bytes wide; a larger value would not fit the buffer below.
    if (size > 8) return kDdmNotSet;
    uint64_t buffer = 0;
    const bool special = id == kSpecialHalftone || id == kSpecialSpecVersion;
    // A cached item is read as QueryDdmItem reads it from the cache, but without the call: the drawing calls
    // read these items often. The answer of its availability rule is kept beside the entry as well: the
    // controlling items change only through SetDdmValue or with a cache reset, and both drop the kept answers.
    if (const DdmCacheEntry* entry = FindCachedEntry(pdev, id)) {
        buffer = CachedNumber(*entry, size);
        if (!special) {
            uint8_t& answer = pdev->ddmRuleAnswers[entry - pdev->ddmCache];
            if (answer == kDdmRuleUnknown) {
                bool applies = true;
                answer = !EvaluateAvailability(pdev, id, &applies) ? kDdmRuleUnreadable
                         : applies                                 ? kDdmRuleApplies
                                                                   : kDdmRuleOff;
            }
            return answer == kDdmRuleApplies ? buffer : answer == kDdmRuleOff ? 0 : kDdmNotSet;
        }
    } else {
        uint32_t usedKind = kind;
        uint32_t usedSize = size;
        if (QueryDdmItem(id, pdev, &usedKind, &usedSize, &buffer) != kDdmOk) return kDdmNotSet;
    }
    if (special) {
        ApplySpecialRule(pdev, id, size != 0 ? size : TableKindSize(id), &buffer);
        return buffer;
    }
    bool applies = true;
    if (!EvaluateAvailability(pdev, id, &applies)) return kDdmNotSet;
    return applies ? buffer : 0;
}

int SetDdmValue(DdmId id, RenderPdev* pdev, const int32_t* value)
{
    // A write may change a controlling item, directly or through a setting that an adapter shares: the kept
    // rule answers are worked out again. The cached values stay.
    if (pdev) std::memset(pdev->ddmRuleAnswers, kDdmRuleUnknown, sizeof pdev->ddmRuleAnswers);
    DdmItemInfo info = ResolveDdmItem(pdev, id);
    if (!info.known || !value) return kDdmUnavailable;
    if (info.kind == kDdmText || info.kind == kDdmStruct) return kDdmOk;
    Qvpf::CDeviceModelMgrDdm* manager = ManagerOf(pdev);
    if (!manager || FAILED(manager->SetDdmValue(nullptr, 0, id, *value))) return kDdmUnavailable;
    return kDdmOk;
}

void ResetDdmCache(RenderPdev* pdev, bool fill)
{
    if (!pdev) return;
    std::memcpy(pdev->ddmCache, kDefaultCache, sizeof kDefaultCache);
    std::memset(pdev->ddmRuleAnswers, kDdmRuleUnknown, sizeof pdev->ddmRuleAnswers);
    pdev->stateFlags &= ~kStateDdmCacheValid;
    if (!fill) return;
    // In list order, so that an entry's availability rule can use the entries before it.
    for (DdmCacheEntry& entry : pdev->ddmCache) {
        if (entry.id == 0) break;
        uint32_t kind = 0;
        uint32_t size = 0;
        uint64_t value = 0;
        if (QueryDdmItem(entry.id, pdev, &kind, &size, &value) != kDdmOk) continue;
        entry.value = static_cast<uint32_t>(value);
        entry.valid = 1;
    }
    pdev->stateFlags |= kStateDdmCacheValid;
}

DescriptionRecordRef MapItemToDescriptionRecord(DdmId id, const uint32_t* value)
{
    uint32_t given = value ? *value : 0;
    for (const RecordMapping& row : kRecordMappings) {
        if (id < row.first || id > row.last) continue;
        switch (row.number) {
        case RecordNumber::Id: return {row.type, id};
        case RecordNumber::Fixed: return {row.type, row.fixed};
        case RecordNumber::Value: return {row.type, given};
        }
    }
    return {4, id};
}

bool IsCapabilitySupported(RenderPdev* pdev, uint32_t code)
{
    for (uint32_t always : kAlwaysSupported)
        if (code == always) return true;
    if (code == kNeverSupported || !pdev || !pdev->oemPdev) return false;
    for (const CapabilityKey& entry : kCapabilityKeys) {
        if (entry.code != code) continue;
        char value[32] = {};
        return GetSettingValue(pdev->oemPdev, entry.key, sizeof value, value) && std::strcmp(value, "True") == 0;
    }
    return false;
}

bool GetSettingMinMax(COemPDEVUni* pdev, const char* setting, int32_t* minimum, int32_t* maximum)
{
    if (!pdev || !setting || !minimum || !maximum) return false;
    char low[64] = {};
    char high[64] = {};
    int32_t a = 0;
    int32_t b = 0;
    if (!GetOptionAttribute(pdev, setting, "*MinValue:", sizeof low, low) ||
        !GetOptionAttribute(pdev, setting, "*MaxValue:", sizeof high, high) || !Qvpf::ParseSigned(low, &a) ||
        !Qvpf::ParseSigned(high, &b))
        return false;
    *minimum = a;
    *maximum = b;
    return true;
}

namespace {
uint32_t ReadItem16(RenderPdev* pdev, DdmId id, uint16_t kind)
{
    uint32_t usedKind = kind;
    uint32_t size = 2;
    uint64_t value = 0;
    int status = QueryDdmItem(id, pdev, &usedKind, &size, &value);
    if (status != kDdmOk) return static_cast<uint32_t>(status) << 16;
    return static_cast<uint16_t>(value);
}
}  // namespace

uint32_t GetSettingItem16(RenderPdev* pdev, DdmId id) { return ReadItem16(pdev, id, kDdmInt16); }

uint32_t GetSettingItemU16(RenderPdev* pdev, DdmId id) { return ReadItem16(pdev, id, kDdmUInt16); }

uint32_t GetSettingNumber(RenderPdev* pdev, DdmId id, uint32_t kind, uint32_t size)
{
    const uint64_t value = GetDdmValue(pdev, id, kind, size);
    return value == kDdmNotSet ? 0 : static_cast<uint32_t>(value);
}

uint32_t GetSettingFlags(RenderPdev* pdev)
{
    uint32_t kind = kDdmUInt32;
    uint32_t size = 4;
    uint64_t value = 0;
    if (QueryDdmItem(6, pdev, &kind, &size, &value) != kDdmOk) return 0;
    return static_cast<uint32_t>(value);
}

uint32_t GetRenderDeviceMode(RenderPdev* pdev)
{
    BYTE mode = 0;
    if (!pdev || !pdev->oemPdev || GetDeviceModeKey(pdev->oemPdev->GetDataManager(), &mode) != 0) return 0;
    return mode + 1u;
}

}  // namespace Qvrend
