/*
 * Loads a printer's description pair into memory and reads a few settings from the model's global
 * attributes. OpenDescriptionData finds the ".ddd", and OpenDescriptionPair opens it before the
 * ".cdd", because the second record borrows the string pool that the first one creates. Each file
 * is read whole, then its header supplies the version and format level. A failure at any step of
 * the pair closes both records, so callers get a complete pair or none. The key helpers are
 * independent of the files and need just a manager.
 */
#include "render/description/DescriptionData.h"

#include <memory>
#include <mutex>
#include <new>

#include "framework/description/DXDSingleton.h"
#include "framework/model/IDeviceModelMgr.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/Log.h"
#include "framework/util/QvFile.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/Platform.h"
#include "render/description/DescriptionReader.h"
#include "render/driverfiles/DriverFiles.h"
#include "render/trace/TraceSettings.h"
#include "win/sysinfo.h"
#include "win/text.h"

namespace {

// The key helpers read their value as the render side's setting reader does: into 256 bytes.
constexpr size_t kKeyValueBytes = 256;

struct KeyValue {
    const char* text;
    BYTE value;
};

constexpr KeyValue kColorDeviceKinds[] = {{"BW", 1}, {"COLOR", 2}, {"COLORONLY", 18}};
constexpr KeyValue kDeviceModes[] = {{"PRINTER", 0}, {"DIRECTFAX", 1}, {"PRINTER_WS", 2}, {"MF_WS", 3}};

struct LibraryKey {
    int which;
    const char* key;
};
// A number without an entry here, such as 2 or 3, makes GetDescriptionDllName answer 1 without
// asking the manager.
constexpr LibraryKey kLibraryKeys[] = {{1, "*RMOkrDLL:"}, {4, "*RMOkrIFDLL:"}, {5, "*RMMMRDLL:"}};

// Accepts at most 255 characters, which leaves room for a closing zero in 256 bytes; a longer
// value counts as missing rather than being cut. The output is written only on success.
bool ReadKey(Qvpf::IDeviceModelMgr* manager, const char* key, std::string* value)
{
    if (!manager) return false;
    std::string text;
    if (FAILED(manager->GetGlobalAttribute(key, &text)) || text.size() >= kKeyValueBytes) return false;
    *value = std::move(text);
    return true;
}

// Answers 0 on a match and 1 otherwise. The output is untouched unless an entry matches, so a
// caller can preset its default.
template <size_t N>
WORD LookUpKey(Qvpf::IDeviceModelMgr* manager, const char* key, const KeyValue (&table)[N], BYTE* out)
{
    std::string text;
    if (!out || !ReadKey(manager, key, &text)) return 1;
    for (const KeyValue& entry : table) {
        if (text == entry.text) {
            *out = entry.value;
            return 0;
        }
    }
    return 1;
}

// Leaves the pool and companion pointers alone, because CloseDescriptionFile still needs them to
// decide who frees the pool.
void ClearFile(DescriptionFile* file)
{
    file->loaded = 0;
    file->data.clear();
    file->data.shrink_to_fit();
    file->size = 0;
    file->position = 0;
}

}  // namespace

UINT GetDriverCodePage(UINT codePage)
{
    CPINFO info;
    // GetCPInfo serves as the validity test: it fails for a code page that the system does not
    // have.
    if (codePage != 0 && GetCPInfo(codePage, &info)) return codePage;
    return GetACP();
}

std::u16string AnsiToWideCounted(std::string_view ansi, int* count)
{
    // Without a zero, find gives npos and substr keeps the whole view.
    const std::string_view text = ansi.substr(0, ansi.find('\0'));
    std::u16string wide = Qvpf::MultiByteToWide(std::string(text), GetDriverCodePage(0));
    if (count) *count = static_cast<int>(wide.size());
    return wide;
}

WORD BuildDriverDataKeyPath(HANDLE printer, std::u16string* path)
{
    constexpr size_t kKeyPathChars = 512;
    std::u16string root;
    // The path needs one more character for the backslash and one for a closing zero, so the
    // longest accepted root is 510 characters.
    if (!path || !Qvpf::GetUserRegistryRoot(printer, &root) || root.empty() || root.size() + 1 >= kKeyPathChars)
        return 1;
    *path = root + u"\\";
    return 0;
}

bool IsWindowsXpOrLater()
{
    static std::once_flag once;
    static bool answer = false;
    std::call_once(once, [] {
        OSVERSIONINFOEXW version{};
        version.dwOSVersionInfoSize = sizeof version;
        version.dwMajorVersion = 5;
        version.dwMinorVersion = 1;
        // Windows compares the minor version only when the major ones are equal, so 6.0 passes
        // although its minor 0 is below 1.
        ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
        mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
        answer = VerifyVersionInfoW(&version, VER_MAJORVERSION | VER_MINORVERSION, mask) != FALSE;
    });
    return answer;
}

// Expects a fresh or closed record, since the pool pointer is overwritten without freeing an
// earlier one. An empty file loads successfully with size 0; a short read is an error.
WORD OpenDescriptionFile(const std::u16string& path, DescriptionFile* file, DescriptionFile* companion)
{
    if (path.empty() || !file) return kDescriptionBad;
    try {
        if (companion) {
            file->stringPool = companion->stringPool;
        } else {
            file->stringPool = new (std::nothrow) StringPool;
            if (!file->stringPool) return kDescriptionNoMemory;
        }
        // Set before the steps that can fail: CloseDescriptionFile frees the pool when companion
        // is null, so a failing ".cdd" would otherwise destroy the pool the ".ddd" still uses.
        file->companion = companion;
        Qvpf::CQvFile reader;
        WORD status = kDescriptionBad;
        if (reader.Open(path, Qvpf::CQvFile::kRead)) {
            const DWORD size = reader.GetSize();
            if (size <= kMaxDescriptionFileSize) {
                file->data.assign(size, 0);
                if (size == 0 || reader.Read(file->data.data(), size) == size) status = kDescriptionOk;
            }
        }
        if (status) {
            Qvpf::CLog() << "render description: cannot read " << qvp::ToUtf8(path) << "\n";
            CloseDescriptionFile(file);
            return status;
        }
        file->size = static_cast<DWORD>(file->data.size());
        file->position = 0;
        file->loaded = 1;
        return kDescriptionOk;
    } catch (const std::bad_alloc&) {
        CloseDescriptionFile(file);
        return kDescriptionNoMemory;
    }
}

int CloseDescriptionFile(DescriptionFile* file)
{
    if (!file) return 1;
    // Taken first, because ClearFile resets the loaded flag.
    const int result = file->loaded ? 0 : 1;
    ClearFile(file);
    // A record with a companion merely borrowed its pool and just drops the pointer below.
    if (!file->companion && file->stringPool) {
        if (file->stringPool->resourceLibrary) FreeLibrary(file->stringPool->resourceLibrary);
        delete file->stringPool;
    }
    file->stringPool = nullptr;
    file->companion = nullptr;
    file->baseName.clear();
    return result;
}

WORD LoadDescriptionVersion(DescriptionFile* file)
{
    DescriptionHeaderRecord* header = nullptr;
    if (WORD s = ReadDescriptionHeader(file, &header)) return s;
    // Version 1.2 build 3 gives (1 * 256 + 2) * 65536 + 3 = 0x01020003.
    file->fileVersion = static_cast<DWORD>(header->major * 256 + header->minor) * 65536 + header->build;
    file->formatLevel = header->formatLevel;
    // The header record is released here, so both values must be copied out before this point.
    DescriptionRecord* record = header;
    FreeDescriptionRecord(&record, -1);
    return kDescriptionOk;
}

WORD OpenDescriptionPair(const std::u16string& path, DescriptionFile* ddd, DescriptionFile* cdd)
{
    if (!ddd || !cdd) return kDescriptionBad;
    const size_t dot = path.rfind(u'.');
    if (dot == std::u16string::npos || !Qvpf::HasFileExtension(path, u".ddd")) return kDescriptionBad;
    const std::u16string cddPath = path.substr(0, dot) + u".cdd";
    // Each later step runs only while the status is still 0, so the first failure is the one
    // returned.
    WORD s = OpenDescriptionFile(path, ddd, nullptr);
    if (!s) s = LoadDescriptionVersion(ddd);
    if (!s) s = OpenDescriptionFile(cddPath, cdd, ddd);
    if (!s) s = LoadDescriptionVersion(cdd);
    if (s) {
        // Closing the ".cdd" first keeps its record from holding a pointer to a freed pool. A
        // fresh record that was never opened can be closed too.
        CloseDescriptionFile(cdd);
        CloseDescriptionFile(ddd);
        return s;
    }
    try {
        // For "C:\drv\m.ddd" the base name becomes "m.cdd" and the library folder "C:\drv\". A
        // path without a folder leaves the library folder empty.
        const size_t slash = cddPath.find_last_of(u"\\/");
        ddd->baseName = cdd->baseName = slash == std::u16string::npos ? cddPath : cddPath.substr(slash + 1);
        ddd->stringPool->libraryFolder = slash == std::u16string::npos ? std::u16string()
                                                                       : cddPath.substr(0, slash + 1);
    } catch (const std::bad_alloc&) {
        CloseDescriptionFile(cdd);
        CloseDescriptionFile(ddd);
        return kDescriptionNoMemory;
    }
    return kDescriptionOk;
}

std::u16string FindDriverDescriptionFile(HANDLE printer) { return Qvpf::FindDependentFile(printer, u".ddd"); }

DescriptionData* OpenDescriptionData(HANDLE printer)
{
    auto data = std::unique_ptr<DescriptionData>(new (std::nothrow) DescriptionData);
    auto ddd = std::unique_ptr<DescriptionFile>(new (std::nothrow) DescriptionFile);
    auto cdd = std::unique_ptr<DescriptionFile>(new (std::nothrow) DescriptionFile);
    if (!data || !ddd || !cdd) return nullptr;
    const std::u16string path = FindDriverDescriptionFile(printer);
    if (path.empty()) {
        Qvpf::CLog() << "render description: the driver has no \".ddd\" file\n";
        return nullptr;
    }
    if (OpenDescriptionPair(path, ddd.get(), cdd.get())) return nullptr;
    // From here the bundle holds plain pointers, and deleting it alone would not free the records;
    // CloseDescriptionData does that.
    data->ddd = ddd.release();
    data->cdd = cdd.release();
    // The driver's ".cfg" beside the pair switches the debug log and the call trace; without it the bundle
    // opens all the same.
    const std::u16string config = GetDriverConfigPath(data.get());
    if (!config.empty() && Qvpf::FileExists(config, nullptr)) {
        Qvpf::SetLogConfigPath(config);
        Qvrend::ReloadTraceLogSwitch();
    }
    return data.release();
}

int CloseDescriptionData(DescriptionData* data)
{
    if (!data) return 0;
    int closedCdd = CloseDescriptionFile(data->cdd);
    int closedDdd = CloseDescriptionFile(data->ddd);
    delete data->cdd;
    delete data->ddd;
    delete data;
    // The convention flips here: the file calls answer 0 for success, this one 1.
    return closedCdd == 0 && closedDdd == 0 ? 1 : 0;
}

DWORD GetDescriptionFormatLevel(const DescriptionData* data)
{
    return data && data->ddd ? data->ddd->formatLevel : 0;
}

WORD GetDescriptionDllName(Qvpf::IDeviceModelMgr* manager, int which, std::u16string* name)
{
    for (const LibraryKey& entry : kLibraryKeys) {
        if (entry.which != which) continue;
        std::string text;
        if (!name || !ReadKey(manager, entry.key, &text)) return 1;
        int count = 0;
        *name = AnsiToWideCounted(text, &count);
        return 0;
    }
    return 1;
}

WORD GetColorDeviceKind(Qvpf::IDeviceModelMgr* manager, BYTE* kind)
{
    return LookUpKey(manager, "*RMColorDevice:", kColorDeviceKinds, kind);
}

WORD GetDeviceModeKey(Qvpf::IDeviceModelMgr* manager, BYTE* mode)
{
    return LookUpKey(manager, "*RMDeviceMode:", kDeviceModes, mode);
}

WORD GetFontStreamSetting(Qvpf::IDeviceModelMgr* manager, int32_t* value)
{
    std::string text;
    int32_t number = 0;
    // Parsing goes into a local number, so the caller's value survives an empty or malformed text.
    if (!value || !ReadKey(manager, "*RMFontStream:", &text) || text.empty() ||
        !Qvpf::ParseSigned(text.c_str(), &number))
        return 1;
    *value = number;
    return 0;
}
