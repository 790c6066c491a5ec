#include "framework/settings/DmeMap.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "win/file.h"
#include "win/ini.h"

namespace Qvpf {

namespace {

constexpr char16_t kSection[] = u"DME,1";
constexpr uint16_t kFieldsId = 6;
constexpr uint16_t kCollateId = 18;

// A named item of an entry and the driver value (or dmFields bit) it stands for.
struct DmeItem {
    const char16_t* name;
    uint32_t value;
};

constexpr DmeItem kFieldItems[] = {
    {u"ORIENTATION", 0x1},     {u"PAPERSIZE", 0x2},        {u"PAPERLENGTH", 0x4},     {u"PAPERWIDTH", 0x8},
    {u"SCALE", 0x10},          {u"COPIES", 0x100},         {u"DEFAULTSOURCE", 0x200}, {u"PRINTQUALITY", 0x400},
    {u"COLOR", 0x800},         {u"DUPLEX", 0x1000},        {u"YRESOLUTION", 0x2000},  {u"TTOPTION", 0x4000},
    {u"COLLATE", 0x8000},      {u"FORMNAME", 0x10000},     {u"ICMMETHOD", 0x800000},  {u"ICMINTENT", 0x1000000},
    {u"MEDIATYPE", 0x2000000}, {u"DITHERTYPE", 0x4000000},
};

constexpr DmeItem kCollateItems[] = {{u"COLLATE_TRUE", 1}, {u"COLLATE_FALSE", 0}};

constexpr DmeItem kBinItems[] = {
    {u"AUTO", 7},
    {u"TRAY1", 1},
    {u"TRAY2", 3},
    {u"TRAY3", 2},
    {u"TRAY4", 257},
    {u"PRINTER", 259},
    {u"MANUAL", 4},
    {u"MANUAL_CONFIRM", 260},
    {u"LARGECAPACITY", 11},
    {u"LARGECAPACITY2", 268},
    {u"TRAY3_LARGE", 261},
    {u"TRAY4_LARGE", 262},
    {u"INTERPORSER", 264},
    {u"TRAY2-1", 265},
    {u"TRAY2-2", 266},
    {u"TRAY2-3", 267},
    {u"TRAY1_LCASSETTE", 269},
    {u"TRAY2_LCASSETTE", 270},
    {u"TRAY1_LARGE", 272},
    {u"TRAY2_LARGE", 271},
};

constexpr DmeItem kMediaItems[] = {
    {u"PAPER_NORMAL", 513},  {u"PAPER_THICK", 514},   {u"PAPER_SUPERTHICK", 515},
    {u"PAPER_OHP", 516},     {u"PAPER_DEFINE1", 526}, {u"PAPER_DEFINE2", 527},
    {u"PAPER_DEFINE3", 528}, {u"PAPER_DEFINE4", 529}, {u"PAPER_DEFINE5", 530},
};

// Built-in {driver value, Windows value} pairs, used when an entry's WindowsValue is 1.
constexpr DmeBinPair kBinWindowsPairs[] = {
    {7, 7},     {1, 14},    {1, 8},     {1, 9},     {3, 3},     {2, 2},     {257, 257}, {259, 259}, {4, 4},
    {4, 5},     {4, 6},     {4, 11},    {4, 10},    {260, 260}, {11, 11},   {268, 268}, {261, 261}, {262, 262},
    {264, 264}, {265, 265}, {266, 266}, {267, 267}, {269, 269}, {270, 270}, {272, 272}, {271, 271},
};
constexpr DmeBinPair kMediaWindowsPairs[] = {
    {513, 1}, {514, 3}, {515, 2}, {516, 2}, {526, 13}, {527, 14}, {528, 15}, {529, 16}, {530, 17},
};

enum DmeOption : unsigned { Opt_Merge = 1, Opt_Mode = 2, Opt_Default = 4, Opt_WindowsValue = 8 };

// How items of an entry are read from the file.
enum class ItemRule {
    None,
    SetWindowsValue,  // the last line of an item sets the Windows value of the item's mapping
    MapLines,         // every line of an item maps its Windows value to the item's driver value
};

struct DmeEntrySpec {
    uint16_t id;
    const char16_t* name;
    unsigned options;
    int16_t merge, defaultValue, mode, windowsValue;
    const DmeItem* items;
    size_t itemCount;
    ItemRule rule;
    const DmeBinPair* pairs;
    size_t pairCount;
};

// The entries in map order, with their initial values.
constexpr DmeEntrySpec kEntries[kDmeEntryCount] = {
    {6, u"fields", 0, -1, -1, -1, -1, kFieldItems, std::size(kFieldItems), ItemRule::SetWindowsValue, nullptr, 0},
    {18, u"collate", Opt_Merge | Opt_Default, 1, 0, -1, -1, kCollateItems, std::size(kCollateItems),
     ItemRule::SetWindowsValue, nullptr, 0},
    {14, u"resolution", Opt_Merge | Opt_Mode | Opt_Default, 1, 0, 0, -1, nullptr, 0, ItemRule::None, nullptr, 0},
    {13, u"bin", Opt_Merge | Opt_Default | Opt_WindowsValue, 1, 0, -1, 0, kBinItems, std::size(kBinItems),
     ItemRule::MapLines, kBinWindowsPairs, std::size(kBinWindowsPairs)},
    {24, u"media", Opt_Merge | Opt_Default | Opt_WindowsValue, 0, 0, -1, 0, kMediaItems, std::size(kMediaItems),
     ItemRule::MapLines, kMediaWindowsPairs, std::size(kMediaWindowsPairs)},
    {15, u"color", Opt_Mode, -1, -1, 0, -1, nullptr, 0, ItemRule::None, nullptr, 0},
};

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// A value as the map accepts it: decimal digits alone, or "0x"/"0X" and hexadecimal digits. Read into 32 bits,
// wrapping as the file's numbers always have.
std::optional<uint32_t> ParseValue(std::u16string_view text)
{
    uint32_t base = 10;
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    uint32_t number = 0;
    for (char16_t c : text) {
        uint32_t digit;
        if (c >= u'0' && c <= u'9') digit = c - u'0';
        else if (base == 16 && Lower(c) >= u'a' && Lower(c) <= u'f') digit = Lower(c) - u'a' + 10;
        else return std::nullopt;
        number = number * base + digit;
    }
    return number;
}

// The section's lines, as GetPrivateProfileSectionW lists them.
class SectionLines {
public:
    explicit SectionLines(std::vector<std::u16string_view> lines) : lines_(std::move(lines)) {}

    // The values of the lines that begin with key + "=" (without regard to case) and are longer than that,
    // in file order; only those that parse.
    template <typename Visit>
    void ForEachValue(std::u16string_view entry, std::u16string_view name, Visit visit) const
    {
        const size_t keyLength = entry.size() + 1 + name.size() + 1;
        for (std::u16string_view line : lines_) {
            if (line.size() <= keyLength || !KeyMatches(line, entry, name)) continue;
            if (auto value = ParseValue(line.substr(keyLength))) visit(*value);
        }
    }
    // The last parsable value of a single-valued key.
    std::optional<uint32_t> Last(std::u16string_view entry, std::u16string_view name) const
    {
        std::optional<uint32_t> last;
        ForEachValue(entry, name, [&](uint32_t v) { last = v; });
        return last;
    }

private:
    static bool StartsWith(std::u16string_view line, size_t at, std::u16string_view part)
    {
        for (size_t i = 0; i < part.size(); ++i)
            if (Lower(line[at + i]) != Lower(part[i])) return false;
        return true;
    }
    // "<entry>.<name>=" at the start of the line; the caller made sure the line is long enough.
    static bool KeyMatches(std::u16string_view line, std::u16string_view entry, std::u16string_view name)
    {
        if (!StartsWith(line, 0, entry) || line[entry.size()] != u'.') return false;
        if (!StartsWith(line, entry.size() + 1, name)) return false;
        return line[entry.size() + 1 + name.size()] == u'=';
    }

    std::vector<std::u16string_view> lines_;
};

void InitEntry(DmeEntry* entry, const DmeEntrySpec& spec)
{
    entry->id = spec.id;
    entry->changed = 0;
    entry->merge = spec.merge;
    entry->defaultValue = spec.defaultValue;
    entry->mode = spec.mode;
    entry->windowsValue = spec.windowsValue;
    entry->mappings.clear();
    // The resolution and colour entries start without a list. The fields entry has one mapping per dmFields
    // bit with no Windows value yet; collate maps 0 to 0 and 1 to 1; bin and media map each of their driver
    // values to itself.
    entry->hasMappings = spec.itemCount > 0;
    if (spec.id == kCollateId) {
        entry->mappings = {{0, 0, 0}, {1, 1, 0}};
        return;
    }
    for (size_t i = 0; i < spec.itemCount; ++i) {
        const uint32_t v = spec.items[i].value;
        entry->mappings.push_back({v, spec.id == kFieldsId ? 0u : v, 0});
    }
}

void ReadHeaderOptions(DmeEntry* entry, const DmeEntrySpec& spec, const SectionLines& lines)
{
    struct Option {
        unsigned flag;
        const char16_t* key;
        int16_t DmeEntry::*field;
    };
    // In the order the file's keys are read.
    static constexpr Option kOptions[] = {
        {Opt_Merge, u"merge", &DmeEntry::merge},
        {Opt_Mode, u"mode", &DmeEntry::mode},
        {Opt_Default, u"default", &DmeEntry::defaultValue},
        {Opt_WindowsValue, u"WindowsValue", &DmeEntry::windowsValue},
    };
    for (const Option& option : kOptions) {
        if (!(spec.options & option.flag)) continue;
        if (auto value = lines.Last(spec.name, option.key)) {
            entry->*option.field = static_cast<int16_t>(static_cast<uint16_t>(*value));
            entry->changed = 1;
        }
    }
}

// Maps each bin or media line's Windows value to its item's driver value: the first mapping with that Windows
// value takes the item's value, or a new mapping is appended while the entry has room for it.
void ReadMappedLines(DmeEntry* entry, const DmeEntrySpec& spec, const SectionLines& lines)
{
    // The first mapping for each Windows value; driver values change below, Windows values never do.
    std::unordered_map<uint32_t, size_t> first;
    for (size_t i = 0; i < entry->mappings.size(); ++i) first.emplace(entry->mappings[i].windowsValue, i);
    for (size_t i = 0; i < spec.itemCount; ++i) {
        const uint32_t driver = spec.items[i].value;
        lines.ForEachValue(spec.name, spec.items[i].name, [&](uint32_t windows) {
            entry->changed = 1;
            const uint8_t differs = driver != windows ? 1 : 0;
            if (auto at = first.find(windows); at != first.end()) {
                entry->mappings[at->second].driverValue = driver;
                entry->mappings[at->second].differs = differs;
                return;
            }
            if (entry->mappings.size() >= kDmeMaxMappings) return;
            first.emplace(windows, entry->mappings.size());
            entry->mappings.push_back({driver, windows, differs});
        });
    }
}

void ReadEntry(DmeEntry* entry, const DmeEntrySpec& spec, const SectionLines& lines)
{
    ReadHeaderOptions(entry, spec, lines);
    if (entry->windowsValue == 1 && spec.pairs) {
        entry->mappings.clear();
        for (size_t i = 0; i < spec.pairCount; ++i) {
            const DmeBinPair& p = spec.pairs[i];
            entry->mappings.push_back(
                {p.driverValue, p.windowsValue, p.driverValue != p.windowsValue ? uint8_t{1} : uint8_t{0}});
        }
        entry->hasMappings = true;
    }
    switch (spec.rule) {
    case ItemRule::None: break;
    case ItemRule::SetWindowsValue:
        for (size_t i = 0; i < spec.itemCount; ++i) {
            auto value = lines.Last(spec.name, spec.items[i].name);
            if (!value) continue;
            for (DmeMapping& m : entry->mappings)
                if (m.driverValue == spec.items[i].value) {
                    m.windowsValue = *value;
                    break;
                }
            entry->changed = 1;
        }
        break;
    case ItemRule::MapLines: ReadMappedLines(entry, spec, lines); break;
    }
}

// The file's size in bytes, or nothing when it does not exist or is a folder.
std::optional<uint64_t> FileSize(PCWSTR path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return std::nullopt;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The zero-separated list split into its strings.
std::vector<std::u16string_view> SplitList(const std::vector<WCHAR>& buffer, DWORD count)
{
    std::vector<std::u16string_view> items;
    for (DWORD at = 0; at < count && buffer[at];) {
        std::u16string_view item(&buffer[at]);
        items.push_back(item);
        at += static_cast<DWORD>(item.size()) + 1;
    }
    return items;
}

bool SameName(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return Lower(x) == Lower(y); });
}

const DmeEntry* Entry(const DmeMap* map, int index) { return &map->entries[static_cast<size_t>(index)]; }

}  // namespace

void FreeDmeMap(DmeMap* map) { delete map; }

ScopedDmeMap LoadDmeMap(PCWSTR path)
{
    if (!path || !*path) return nullptr;
    const auto size = FileSize(path);
    if (!size) return nullptr;

    ScopedDmeMap map(new (std::nothrow) DmeMap);
    if (!map) return nullptr;
    try {
        for (int i = 0; i < kDmeEntryCount; ++i) InitEntry(&map->entries[static_cast<size_t>(i)], kEntries[i]);

        // One character per byte of the file (and the list's two closing zeros) holds any list the file can
        // give; the bound keeps a huge file from making a huge buffer. A list that fills the buffer was cut.
        const DWORD capacity = static_cast<DWORD>(std::min<uint64_t>(*size, kDmeMaxSectionChars)) + 2;
        std::vector<WCHAR> buffer(capacity);
        const DWORD cut = capacity - 2;

        DWORD count = GetPrivateProfileSectionNamesW(buffer.data(), capacity, path);
        for (std::u16string_view name : SplitList(buffer, count))
            if (SameName(name, kSection)) map->sectionFound = 1;

        count = GetPrivateProfileSectionW(kSection, buffer.data(), capacity, path);
        if (count > 0) map->sectionFound = 1;
        if (!map->sectionFound || count == 0 || count >= cut) return map;

        const SectionLines lines(SplitList(buffer, count));
        for (int i = 0; i < kDmeEntryCount; ++i) ReadEntry(&map->entries[static_cast<size_t>(i)], kEntries[i], lines);
        if (auto mode = lines.Last(u"formdb", u"mode")) map->emulationSwitch = static_cast<uint8_t>(*mode & 0xFF);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return map;
}

int DmeGetMerge(const DmeMap* map, int index, int16_t* merge)
{
    if (!map || !merge) return DME_E_ARGUMENT;
    if (index < DmeEntry_Collate || index > DmeEntry_Media) return DME_E_INDEX;
    *merge = Entry(map, index)->merge;
    return DME_OK;
}

int DmeMapValue(const DmeEntry* entry, uint32_t value, uint32_t* mapped)
{
    if (!entry || !mapped || !entry->hasMappings) return DME_E_ARGUMENT;
    const DmeMapping* plain = nullptr;
    for (const DmeMapping& m : entry->mappings) {
        if (m.windowsValue != value) continue;
        if (m.differs == 1) {
            *mapped = m.driverValue;
            return DME_OK;
        }
        if (!plain) plain = &m;
    }
    if (plain) *mapped = plain->driverValue;
    else if (entry->defaultValue != 0) *mapped = static_cast<uint32_t>(static_cast<int32_t>(entry->defaultValue));
    else *mapped = value;
    return DME_OK;
}

int DmeComputeFields(const DmeMap* map, DWORD fields, uint16_t collate, DWORD* newFields)
{
    if (!map || !newFields) return DME_E_ARGUMENT;
    DWORD f = fields;
    for (const DmeMapping& m : Entry(map, DmeEntry_Fields)->mappings) {
        if (m.windowsValue == 1) f &= ~m.driverValue;
        else if (m.windowsValue == 2) f |= m.driverValue;
    }

    int16_t merge = 0;
    if (int r = DmeGetMerge(map, DmeEntry_Collate, &merge); r != DME_OK) return r;
    uint32_t mappedCollate = 0;
    if (int r = DmeMapValue(Entry(map, DmeEntry_Collate), collate, &mappedCollate); r != DME_OK) return r;
    switch (merge) {
    case 2: f = mappedCollate == 0 ? (f | DM_COLLATE) : (f & ~DWORD{DM_COLLATE}); break;
    case 1: f |= DM_COLLATE; break;
    case 0: f &= ~DWORD{DM_COLLATE}; break;
    default: break;
    }

    struct MergeBits {
        int index;
        DWORD bits;
    };
    static constexpr MergeBits kMergeBits[] = {
        {DmeEntry_Resolution, DM_PRINTQUALITY | DM_YRESOLUTION},
        {DmeEntry_Bin, DM_DEFAULTSOURCE},
        {DmeEntry_Media, DM_MEDIATYPE},
    };
    for (const MergeBits& m : kMergeBits) {
        if (int r = DmeGetMerge(map, m.index, &merge); r != DME_OK) return r;
        f = merge == 1 ? (f | m.bits) : (f & ~m.bits);
    }
    *newFields = f;
    return DME_OK;
}

int DmeMapDevmodeFields(const DmeMap* map, DEVMODEW* devmode)
{
    if (!map || !devmode) return DME_E_ARGUMENT;
    const size_t size = devmode->dmSize;
    auto inside = [size](size_t offset, size_t width) { return offset + width <= size; };

    if (inside(offsetof(DEVMODEW, dmCollate), sizeof devmode->dmCollate)) {
        uint32_t v = 0;
        int r = DmeMapValue(Entry(map, DmeEntry_Collate),
                            static_cast<uint32_t>(static_cast<int32_t>(devmode->dmCollate)), &v);
        if (r != DME_OK) return r;
        devmode->dmCollate = static_cast<SHORT>(v);
    }
    if (inside(offsetof(DEVMODEW, dmDefaultSource), sizeof devmode->dmDefaultSource)) {
        uint32_t v = 0;
        int r = DmeMapValue(Entry(map, DmeEntry_Bin),
                            static_cast<uint32_t>(static_cast<int32_t>(devmode->dmDefaultSource)), &v);
        if (r != DME_OK) return r;
        devmode->dmDefaultSource = static_cast<SHORT>(v);
    }
    if (inside(offsetof(DEVMODEW, dmMediaType), sizeof devmode->dmMediaType)) {
        uint32_t v = 0;
        int r = DmeMapValue(Entry(map, DmeEntry_Media), devmode->dmMediaType, &v);
        if (r != DME_OK) return r;
        devmode->dmMediaType = v;
    }
    return DME_OK;
}

int DmeGetChangedBinMappings(const DmeMap* map, std::vector<DmeBinPair>* pairs)
{
    if (!map || !pairs) return DME_E_ARGUMENT;
    try {
        pairs->clear();
        for (const DmeMapping& m : Entry(map, DmeEntry_Bin)->mappings)
            if (m.differs == 1) pairs->push_back({m.driverValue, m.windowsValue});
    } catch (const std::bad_alloc&) {
        return DME_E_MEMORY;
    }
    return DME_OK;
}

}  // namespace Qvpf
