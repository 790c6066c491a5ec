/*
 * Fetches driver settings and spooler records, mostly by asking for a size, allocating and asking
 * again, and hands back copies. The description queries bracket their use of the header record
 * with ReadHeader and FreeHeader. The font substitution table has two sources: the one in printer
 * data is checked for whole pairs before it is used, and one built from the description's font
 * records takes its place when it is absent or damaged. The form calls build on each other:
 * GetFormRect chooses the lookup by name or by index, and the lookup by index enumerates the
 * forms. No state is kept between calls.
 */
#include "render/driverfiles/DriverFiles.h"

#include <cstring>
#include <new>

#include "framework/util/DriverInfo.h"
#include "framework/util/Log.h"
#include "framework/util/QvFile.h"
#include "qvplatform/PaperUnits.h"
#include "render/description/DescriptionData.h"
#include "render/description/DescriptionReader.h"
#include "win/error.h"
#include "win/ini.h"

namespace {

constexpr char16_t kDriverDataKey[] = u"PrinterDriverData";
constexpr char16_t kFontSubTableName[] = u"FontSubTable";
constexpr char16_t kFontSubTableSizeName[] = u"FontSubTableSize";
// FormRect::name and the block that GetFormByIndex builds both have room for 32 units, so 31
// characters leave one for the final zero.
constexpr size_t kFormNameChars = 31;

// The ".ddd"'s header record, or null with the reader's status.
DescriptionHeaderRecord* ReadHeader(DescriptionData* data, WORD* status)
{
    // The status is written on every path, and null data or a null ddd counts as kDescriptionBad.
    // A header that comes back belongs to the caller, who releases it with FreeHeader.
    DescriptionHeaderRecord* header = nullptr;
    *status = data && data->ddd ? ReadDescriptionHeader(data->ddd, &header) : kDescriptionBad;
    return header;
}

void FreeHeader(DescriptionHeaderRecord* header)
{
    // FreeDescriptionRecord takes the address of a base pointer, and the address of a header
    // pointer does not convert to that, so the pointer goes through a local.
    DescriptionRecord* record = header;
    FreeDescriptionRecord(&record, -1);
}

}  // namespace

std::optional<FontSubstitutionTable> ReadStoredFontSubstitutionTable(HANDLE printer)
{
    DWORD size = 0;
    // A missing or zero size means that no table is stored, so it ends without a log line, unlike
    // the refusals below.
    if (!Qvpf::GetPrinterDataDword(printer, std::u16string(), kFontSubTableSizeName, &size) || size == 0)
        return std::nullopt;
    // The size is bounded before it sizes an allocation, and an odd byte count cannot be whole
    // UTF-16 units.
    if (size > kMaxFontSubTableBytes || size % 2 != 0) {
        Qvpf::CLog() << "render: printer data \"FontSubTableSize\" " << size << " is refused\n";
        return std::nullopt;
    }
    // The value must be exactly the size the printer data declares.
    std::vector<BYTE> bytes(size);
    DWORD type = 0, needed = 0;
    if (GetPrinterDataExW(printer, kDriverDataKey, kFontSubTableName, &type, bytes.data(), size, &needed) !=
            ERROR_SUCCESS ||
        type != REG_BINARY || needed != size) {
        Qvpf::CLog() << "render: printer data \"FontSubTable\" does not hold the declared size\n";
        return std::nullopt;
    }
    FontSubstitutionTable table(size / 2, u'\0');
    std::memcpy(table.data(), bytes.data(), size);
    size_t used = 0;
    if (!IsWholeFontSubstitutionTable(table.data(), table.size(), &used)) {
        Qvpf::CLog() << "render: printer data \"FontSubTable\" is not a whole table; it is built afresh\n";
        return std::nullopt;
    }
    // Units behind the final zero are dropped, so the string ends with the table's own terminator.
    table.resize(used);
    return table;
}

std::u16string ReadIniSection(const std::u16string& iniPath, const std::u16string& section)
{
    if (iniPath.empty() || section.empty()) return {};
    const DWORD fileSize = Qvpf::GetFileSizeByName(iniPath);
    if (fileSize == 0) return {};
    std::u16string buffer;
    try {
        // A section cannot hold more characters than its file has bytes; the extra unit leaves
        // room for a terminating zero.
        buffer.assign(static_cast<size_t>(fileSize) + 1, u'\0');
    } catch (const std::bad_alloc&) {
        return {};
    }
    const DWORD n =
        GetPrivateProfileSectionW(section.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()), iniPath.c_str());
    if (n == 0) return {};
    // The string keeps its allocated length, so size() says nothing about the section; a reader
    // has to stop at the empty line.
    return buffer;
}

std::u16string GetDescriptionModelName(DescriptionData* data, WORD* status)
{
    WORD read = kDescriptionOk;
    DescriptionHeaderRecord* header = ReadHeader(data, &read);
    // Null data reaches this mapping as kDescriptionBad and so is reported as 1.
    WORD result = read == kDescriptionOk         ? 0
                  : read == kDescriptionNotFound ? 2
                  : read == kDescriptionNoMemory ? 3
                                                 : 1;
    std::u16string name;
    if (header) {
        name = header->modelName;
        FreeHeader(header);
    }
    if (status) *status = result;
    return name;
}

std::u16string GetDriverConfigPath(DescriptionData* data)
{
    WORD status = kDescriptionOk;
    DescriptionHeaderRecord* header = ReadHeader(data, &status);
    // Null data gives a null header, so this test also protects the use of data->ddd below.
    if (!header) return {};
    std::u16string base = header->baseName;
    FreeHeader(header);
    const std::u16string folder = data->ddd->stringPool ? data->ddd->stringPool->libraryFolder : std::u16string();
    const size_t dot = base.rfind(u'.');
    if (folder.empty() || dot == std::u16string::npos) return {};
    // No separator is inserted, so libraryFolder has to end with one. A base name "model.ddd" is
    // cut to "model." and becomes "model.cfg".
    return folder + base.substr(0, dot + 1) + u"cfg";
}

bool IsWholeFontSubstitutionTable(const char16_t* units, size_t count, size_t* used)
{
    // Each round starts at a face name or at the final zero. The units {A, 0, B, 0, 0} pass with
    // *used 5; with a count of 4 the walk runs out after B's zero and the table is refused.
    size_t i = 0;
    for (;;) {
        if (i >= count) return false;
        if (units[i] == 0) {
            if (used) *used = i + 1;
            return true;
        }
        // A face name and then its device font, each terminated inside the table.
        for (int part = 0; part < 2; ++part) {
            while (i < count && units[i] != 0) ++i;
            if (i >= count) return false;
            ++i;
        }
    }
}

std::optional<FontSubstitutionTable> GetFontSubstitutionTable(HANDLE printer)
{
    if (auto stored = ReadStoredFontSubstitutionTable(printer)) return stored;
    DescriptionData* data = OpenDescriptionData(printer);
    if (!data) return std::nullopt;
    auto table = BuildFontSubstitutionTable(data);
    // Reached after a failed build as well, since BuildFontSubstitutionTable turns a failed
    // allocation into nullopt.
    CloseDescriptionData(data);
    return table;
}

std::optional<FontSubstitutionTable> BuildFontSubstitutionTable(DescriptionData* data)
{
    if (!data) return std::nullopt;
    try {
        FontSubstitutionTable table;
        // The counter is wider than the WORD it is passed as: a WORD could never exceed 0xFFFF,
        // and the loop would not end on a full directory.
        for (DWORD position = 1; position <= 0xFFFF; ++position) {
            DescriptionRecord* record = nullptr;
            const WORD s = ReadDescriptionRecord(TRUE, data->ddd, data->cdd, kDescriptionFontType,
                                                 static_cast<WORD>(position), &record);
            if (s == kDescriptionNotFound) break;
            // The type is checked before the downcast below. One bad record gives up the whole
            // table, so a caller never gets a partial one.
            if (s || !record || record->type != kDescriptionFontType) {
                FreeDescriptionRecord(&record, -1);
                return std::nullopt;
            }
            const auto* font = static_cast<const DescriptionFontRecord*>(record);
            // A font F with the faces A and B adds A, 0, F, 0, B, 0, F, 0. With no font records at
            // all, the final zero alone remains, which is a valid table.
            for (const std::u16string& face : font->faceNames) {
                table.append(face).push_back(u'\0');
                table.append(font->name).push_back(u'\0');
            }
            FreeDescriptionRecord(&record, -1);
        }
        table.push_back(u'\0');
        return table;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// The search is linear and the first pair with the face wins. The result points into the table's
// storage, so it is valid only while the table lives unchanged.
const char16_t* FindFontSubstitute(const FontSubstitutionTable& table, const std::u16string& face)
{
    size_t i = 0;
    while (i < table.size() && table[i] != 0) {
        const size_t faceEnd = table.find(u'\0', i);
        if (faceEnd == std::u16string::npos) return nullptr;
        const size_t fontEnd = table.find(u'\0', faceEnd + 1);
        if (fontEnd == std::u16string::npos) return nullptr;
        if (table.compare(i, faceEnd - i, face) == 0) return table.data() + faceEnd + 1;
        // Skips the device font too, so that a device font name is never compared as a face.
        i = fontEnd + 1;
    }
    return nullptr;
}

std::vector<BYTE> GetPrinterInfo5Alloc(HANDLE printer)
{
    Qvpf::PrinterInfoBuffer info;
    info.printer = printer;
    info.level = 5;
    if (!Qvpf::LoadPrinterInfo(&info)) return {};
    // A member of a local is not moved implicitly on return; without std::move the block would be
    // copied.
    return std::move(info.buffer);
}

std::vector<BYTE> GetPrinterDriverInfoAlloc(HANDLE printer, DWORD level)
{
    DWORD needed = 0;
    // The probe with no buffer is expected to fail with ERROR_INSUFFICIENT_BUFFER; success or
    // another error leaves no size to allocate.
    if (GetPrinterDriverW(printer, nullptr, level, nullptr, 0, &needed) || needed == 0 ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return {};
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterDriverW(printer, nullptr, level, buffer.data(), needed, &needed)) return {};
    return buffer;
}

int EnumFormsAlloc(HANDLE printer, std::vector<BYTE>* forms, DWORD* bytes, DWORD* count)
{
    if (!forms || !bytes || !count) return kFormBadArgument;
    DWORD needed = 0, returned = 0;
    // A probe that succeeds with no buffer means there are no forms to return.
    if (EnumFormsW(printer, 1, nullptr, 0, &needed, &returned) || GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
        needed == 0)
        return kFormNothing;
    try {
        forms->assign(needed, 0);
    } catch (const std::bad_alloc&) {
        return kFormBadArgument;
    }
    if (!EnumFormsW(printer, 1, forms->data(), needed, &needed, &returned)) {
        forms->clear();
        return kFormNothing;
    }
    *bytes = needed;
    *count = returned;
    return kFormOk;
}

int GetFormByName(HANDLE printer, const WCHAR* name, FormCopy* form)
{
    if (!name || !form) return kFormBadArgument;
    DWORD needed = 0;
    if (GetFormW(printer, name, 1, nullptr, 0, &needed)) return kFormNothing;
    // Here a probe error is told apart from an empty answer, whereas EnumFormsAlloc reports both
    // as kFormNothing.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return kFormSpoolerError;
    if (needed == 0) return kFormNothing;
    try {
        form->block.assign(needed, 0);
    } catch (const std::bad_alloc&) {
        return kFormBadArgument;
    }
    if (!GetFormW(printer, name, 1, form->block.data(), needed, &needed)) {
        form->block.clear();
        return kFormNothing;
    }
    return kFormOk;
}

int GetFormByIndex(HANDLE printer, DWORD index, FormCopy* form)
{
    if (index == 0 || !form) return kFormBadArgument;
    std::vector<BYTE> forms;
    DWORD bytes = 0, count = 0;
    if (int s = EnumFormsAlloc(printer, &forms, &bytes, &count); s != kFormOk) return s;
    if (count == 0) return kFormNothing;
    if (index > count) return kFormSpoolerError;
    // The index is 1-based: index 1 reads element 0, and index == count reads the last one.
    const FORM_INFO_1W& source = reinterpret_cast<const FORM_INFO_1W*>(forms.data())[index - 1];
    std::u16string name = source.pName ? std::u16string(source.pName) : std::u16string();
    if (name.size() > kFormNameChars) name.resize(kFormNameChars);
    try {
        form->block.assign(sizeof(FORM_INFO_1W) + (kFormNameChars + 1) * sizeof(WCHAR), 0);
    } catch (const std::bad_alloc&) {
        return kFormBadArgument;
    }
    auto* copy = reinterpret_cast<FORM_INFO_1W*>(form->block.data());
    *copy = source;
    auto* copiedName = reinterpret_cast<WCHAR*>(form->block.data() + sizeof(FORM_INFO_1W));
    std::memcpy(copiedName, name.data(), name.size() * sizeof(WCHAR));
    // The structure copy above brought a pName that points into forms, which is freed on return;
    // it must be redirected to the name in this block. The zero-filled block terminates that name.
    copy->pName = copiedName;
    return kFormOk;
}

int GetFormRect(HANDLE printer, const WCHAR* name, DWORD index, FormRect* rect)
{
    if (!rect) return kFormBadArgument;
    FormCopy form;
    // A name takes precedence, and index is then ignored; with neither, the call is refused.
    int s = name    ? GetFormByName(printer, name, &form)
            : index ? GetFormByIndex(printer, index, &form)
                    : kFormBadArgument;
    if (s != kFormOk) return s;
    const FORM_INFO_1W* f = form.Get();
    if (!f) return kFormNothing;
    // A width of 210000 thousandths becomes 2100. A SHORT holds up to 32767 tenths, which is
    // 3276.7 mm.
    rect->width = static_cast<SHORT>(qvp::MicronsToTenths(f->Size.cx));
    rect->height = static_cast<SHORT>(qvp::MicronsToTenths(f->Size.cy));
    rect->left = static_cast<SHORT>(qvp::MicronsToTenths(f->ImageableArea.left));
    rect->top = static_cast<SHORT>(qvp::MicronsToTenths(f->ImageableArea.top));
    rect->right = static_cast<SHORT>(qvp::MicronsToTenths(f->ImageableArea.right));
    rect->bottom = static_cast<SHORT>(qvp::MicronsToTenths(f->ImageableArea.bottom));
    std::memset(rect->name, 0, sizeof rect->name);
    if (f->pName) {
        size_t n = 0;
        while (n < kFormNameChars && f->pName[n]) ++n;
        std::memcpy(rect->name, f->pName, n * sizeof(WCHAR));
    }
    return kFormOk;
}
