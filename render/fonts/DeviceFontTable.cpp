// The PDEV's device font tables: which font records are published, one entry and one name entry per record,
// and the default font of DEVINFO.

#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "framework/util/Log.h"
#include "render/description/DescriptionReader.h"
#include "render/fonts/DeviceFonts.h"
#include "render/items/DdmItems.h"
#include "render/pdev/RenderPdev.h"
#include "windows.h"

namespace Qvrend {

namespace {

// Setting items of the default font.
constexpr DdmId kDefaultFontNumberItem = 0x180;
constexpr DdmId kDefaultFontSizeItem = 0x181;  // tenths of a point
constexpr DdmId kHorizontalResolutionItem = 20;
// What a resolution of 0 counts as.
constexpr int kFallbackResolution = 600;
// The grouping name is compared over at most this many bytes.
constexpr size_t kGroupNameBytes = 80;

// One font record as the classification read it.
struct FontRecord {
    uint32_t number = 0;  // record number, 1-based
    bool published = false;
    std::vector<BYTE> body;
    std::u16string name;
    std::u16string fileName;  // the record's second text
};

// Reads font record n with its body; kDescriptionNotFound past the last one.
WORD ReadFontRecord(RenderPdev* pdev, uint32_t n, FontRecord* out)
{
    DescriptionRecord* record = nullptr;
    const WORD s = ReadDescriptionRecord(TRUE, pdev->dddFile, pdev->cddFile, kDescriptionFontType,
                                         static_cast<WORD>(n), &record);
    if (s != kDescriptionOk) {
        FreeDescriptionRecord(&record, -1);
        return s;
    }
    if (!record || record->type != kDescriptionFontType) {
        FreeDescriptionRecord(&record, -1);
        return kDescriptionBad;
    }
    auto* font = static_cast<DescriptionFontRecord*>(record);
    out->number = n;
    out->body = std::move(font->fontData);
    out->name = std::move(font->name);
    out->fileName = std::move(font->secondText);
    return FreeDescriptionRecord(&record, -1);
}

// Reads every record and decides which are published: a record whose grouping name equals the one before it
// is a further style of that family; one whose name the host has as a TrueType face is left to the
// substitution. A record whose body names cannot be read is left out with a log line.
bool ClassifyDeviceFontRecords(RenderPdev* pdev, std::vector<FontRecord>* records)
{
    const std::optional<std::u16string> host = EnumHostTrueTypeFonts();
    std::string previous;
    bool havePrevious = false;
    for (uint32_t n = 1; n <= 0xFFFF; ++n) {
        FontRecord record;
        const WORD s = ReadFontRecord(pdev, n, &record);
        if (s == kDescriptionNotFound) return true;
        if (s != kDescriptionOk) return false;
        std::string group;
        if (!ReadDeviceFontNames(record.body.data(), static_cast<uint32_t>(record.body.size()), nullptr, &group)) {
            Qvpf::CLog() << "device fonts: font record " << n << " is left out: its names lie outside its body\n";
            continue;
        }
        if (group.size() > kGroupNameBytes) group.resize(kGroupNameBytes);
        if (!havePrevious || group != previous) {
            previous = group;
            havePrevious = true;
            bool onHost = false;
            if (host) {
                for (size_t i = 0; i < host->size();) {
                    const size_t end = host->find(u'\0', i);
                    if (end == i || end == std::u16string::npos) break;
                    if (host->compare(i, end - i, record.name) == 0) {
                        onHost = true;
                        break;
                    }
                    i = end + 1;
                }
            }
            record.published = host.has_value() && !onHost;
        }
        records->push_back(std::move(record));
    }
    return true;
}

void FillNameEntry(DeviceFontNameEntry* entry, const FontRecord& record)
{
    const std::vector<BYTE>& body = record.body;
    std::string key;
    ReadDeviceFontNames(body.data(), static_cast<uint32_t>(body.size()), &key, nullptr);
    std::u16string name = DeviceFontKeyText(key);
    if (name.size() > kDeviceFontNameChars) name.resize(kDeviceFontNameChars);
    std::memcpy(entry->name, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    // A file name cut short could equal another font's: one that does not fit is kept as none.
    const size_t fileChars = record.fileName.size() <= kDeviceFontNameChars ? record.fileName.size() : 0;
    std::memcpy(entry->fileName, record.fileName.c_str(), fileChars * sizeof(WCHAR));
    entry->fileName[fileChars] = 0;
    entry->pitchAndFamily = body[kFontBodyPitchFamily];
    entry->charSet = body[kFontBodyCharSet];
    entry->weight = static_cast<uint16_t>(body[kFontBodyWeight] | body[kFontBodyWeight + 1] << 8);
    entry->italic = body[kFontBodyItalic];
}

template <typename T>
T* AllocArray(RenderPdev* pdev, size_t count)
{
    return static_cast<T*>(AllocFromRenderPdev(pdev, sizeof(T) * (count ? count : 1)));
}

}  // namespace

int LoadDeviceFonts(RenderPdev* pdev)
{
    if (!IsValidRenderPdev(pdev)) return 0;
    FreeDeviceFonts(pdev);
    std::vector<FontRecord> records;
    try {
        if (!ClassifyDeviceFontRecords(pdev, &records)) {
            Qvpf::CLog() << "device fonts: the font records cannot be read; the printer has no device fonts\n";
            return 0;
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (records.empty()) return 0;
    const size_t count = records.size();
    auto fail = [&]() {
        FreeDeviceFonts(pdev);
        return 0;
    };
    pdev->fontEntries = AllocArray<DeviceFontEntry*>(pdev, count);
    pdev->fontNames = AllocArray<DeviceFontNameEntry>(pdev, count);
    pdev->fontEntryRecords = AllocArray<uint32_t>(pdev, count);
    pdev->fontRecordNumbers = AllocArray<uint32_t>(pdev, count + 1);
    if (!pdev->fontEntries || !pdev->fontNames || !pdev->fontEntryRecords || !pdev->fontRecordNumbers) return fail();
    pdev->fontNameTable = GetDeviceFontNameTable();

    // The published fonts first, in record order, then the others; a body the builder refuses leaves its
    // record out of every table, so that the tables stay parallel.
    std::vector<size_t> order;
    for (size_t i = 0; i < count; ++i)
        if (records[i].published) order.push_back(i);
    const size_t published = order.size();
    for (size_t i = 0; i < count; ++i)
        if (!records[i].published) order.push_back(i);
    std::vector<DeviceFontEntry*> built(count, nullptr);
    for (size_t i : order) {
        FontRecord& r = records[i];
        built[i] = BuildDeviceFontEntry(pdev, r.body.data(), static_cast<uint32_t>(r.body.size()));
        if (!built[i]) Qvpf::CLog() << "device fonts: font record " << r.number << " is left out\n";
    }
    // Record indexes after the refused records are left out.
    std::vector<uint32_t> recordIndex(count, 0);
    uint32_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!built[i]) continue;
        recordIndex[i] = kept;
        FillNameEntry(&pdev->fontNames[kept], records[i]);
        pdev->fontRecordNumbers[kept] = records[i].number;
        ++kept;
    }
    if (kept == 0) return fail();
    uint32_t entries = 0, publishedKept = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        const size_t i = order[k];
        if (!built[i]) continue;
        pdev->fontEntries[entries] = built[i];
        pdev->fontEntryRecords[entries] = recordIndex[i];
        ++entries;
        if (k < published) ++publishedKept;
    }
    pdev->fontRecordNumbers[kept] = 0;
    pdev->fontRecordCount = kept;
    pdev->publishedFontCount = publishedKept;
    return 1;
}

void FreeDeviceFonts(RenderPdev* pdev)
{
    if (!IsValidRenderPdev(pdev)) return;
    for (uint32_t i = 0; pdev->fontEntries && i < pdev->fontRecordCount; ++i)
        FreeFromRenderPdev(pdev, pdev->fontEntries[i]);
    FreeFromRenderPdev(pdev, pdev->fontEntries);
    FreeFromRenderPdev(pdev, pdev->fontNames);
    FreeFromRenderPdev(pdev, pdev->fontEntryRecords);
    FreeFromRenderPdev(pdev, pdev->fontRecordNumbers);
    pdev->fontEntries = nullptr;
    pdev->fontNames = nullptr;
    pdev->fontEntryRecords = nullptr;
    pdev->fontRecordNumbers = nullptr;
    pdev->fontRecordCount = 0;
    pdev->publishedFontCount = 0;
    pdev->fontNameTable = nullptr;
}

DeviceFontEntry* GetPublishedDeviceFont(RenderPdev* pdev, ULONG face)
{
    if (!pdev || !pdev->fontEntries) return nullptr;
    if (face < 1 || face > pdev->publishedFontCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return pdev->fontEntries[face - 1];
}

const DeviceFontNameEntry* GetDeviceFontNameOfEntry(const RenderPdev* pdev, const DeviceFontEntry* entry)
{
    if (!pdev || !pdev->fontEntries || !pdev->fontNames || !entry) return nullptr;
    for (uint32_t i = 0; i < pdev->fontRecordCount; ++i)
        if (pdev->fontEntries[i] == entry) return &pdev->fontNames[pdev->fontEntryRecords[i]];
    return nullptr;
}

int FillDefaultDeviceLogfont(RenderPdev* pdev, LOGFONTW* out)
{
    if (!pdev || !out || !pdev->fontEntries) return 0;
    const uint32_t number = GetSettingItemU16(pdev, kDefaultFontNumberItem) & 0xFFFF;
    for (uint32_t i = 0; i < pdev->publishedFontCount; ++i) {
        if (pdev->fontEntries[i]->fontNumber != number) continue;
        // The name entry of the same record: the entry array lists the published fonts first, the name
        // entries follow record order, so the same position may be another font.
        const DeviceFontNameEntry& name = pdev->fontNames[pdev->fontEntryRecords[i]];
        int resolution = static_cast<int16_t>(GetSettingItem16(pdev, kHorizontalResolutionItem) & 0xFFFF);
        if (resolution == 0) resolution = kFallbackResolution;
        const int size = static_cast<int>(GetSettingItemU16(pdev, kDefaultFontSizeItem) & 0xFFFF);
        LOGFONTW font{};
        font.lfHeight = -(resolution * size / 720);
        font.lfWeight = 400;
        font.lfCharSet = name.charSet;
        font.lfPitchAndFamily = name.pitchAndFamily;
        const size_t length = std::min<size_t>(std::char_traits<char16_t>::length(name.name), LF_FACESIZE - 1);
        std::memcpy(font.lfFaceName, name.name, length * sizeof(WCHAR));
        *out = font;
        return 1;
    }
    return 0;
}

}  // namespace Qvrend
