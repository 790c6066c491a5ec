// Stand-in for the driver family's security-marking library. It has no dialog and no marking rules of its
// own: every answer comes from the settings file "qvswb.ini" beside the library (the folder of the product
// key's "DRVIFInstallPath"), section [Answers], and every call records what it was given in section
// [Received] of the same file, so that a test or a person can drive the driver's side and see what crossed.
//
// [Answers] (a missing key takes its default):
//   CreateHandle=1        0: QVSWB_CreateHandle answers no handle
//   IDs=0x0105,0x0121     the function ids the library asks for, in order (decimal or 0x hexadecimal)
//   NumOfIDs=N            what QVSWB_GetNumOfIDs answers; default the number of IDs
//   GetIDList=1, SetDriverSettings=1, SetSWBSettings=1   those calls' results
//   SizeOfSettings=N      what QVSWB_GetSizeOfSettings answers; default the length of DialogSettings
//   DialogResult=1        QVSWB_DisplayUI's result; with 1 the dialog writes DialogSettings (hexadecimal
//   DialogMarking=1       bytes, cut to the buffer) and DialogMarking into the marking flag
//   DialogSettings=
//   Conflict=1            QVSWB_CheckConflict's answer
//   Outputs=1             QVSWB_GetNumOfOutputs's answer
//   AddTM=1               QVSWB_AddTM's answer; AddTMFailAt=N makes output N alone fail (nothing written)
//   SetJobInfo=1          QVSWB_SetJobInfo's answer
// [Received]: Printer, Driver, Language, LanguageId, DriverValues and ConflictValues ("0xFFFF=value" pairs),
// Settings and Settings2 (hexadecimal), Owner (1 when a window was given), JobInfo (the job information
// record, hexadecimal), Output1, Output2, … (the job-monitor id text each output was marked with, "-" for none).
//
// QVSWB_AddTM "marks" by copying: the output file becomes the job file followed by the line
// "%QVSWB-MARK output=N id=TEXT" and a line feed, which a test finds in what reached the printer.
//
// Built a second time with QVSWB_MINIMAL as a library that lacks every entry point past QVSWB_GetIDList, as
// an older product would.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "win/error.h"
#include "win/ini.h"
#include "win/registry.h"
#include "win/types.h"

#define QV_OUTSIDE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct IdRecord {
    uint32_t size;
    int32_t value;
    uint16_t functionId;
    uint16_t reserved;
};
static_assert(sizeof(IdRecord) == 12);

// The most ids the settings file may list; more are ignored.
constexpr size_t kMaxIds = 4096;
// The most settings bytes the file's dialog answer may hold.
constexpr size_t kMaxSettings = 64 * 1024;

struct Handle {
    std::vector<uint16_t> ids;  // as the last QVSWB_GetNumOfIDs reported them
    int reported = 0;
};

std::mutex g_lock;
std::set<Handle*> g_handles;

bool Live(void* handle)
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_handles.count(static_cast<Handle*>(handle)) != 0;
}

// The settings file: beside the library the product key names.
std::u16string SettingsFile()
{
    qvp::ScopedKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Velquist\\Sealweave Basic", 0, KEY_READ, qvp::Out(key)) !=
        ERROR_SUCCESS)
        return {};
    char16_t path[512] = {};
    DWORD type = 0, size = sizeof path - sizeof(char16_t);
    if (RegQueryValueExW(key.get(), u"DRVIFInstallPath", nullptr, &type, reinterpret_cast<BYTE*>(path), &size) !=
        ERROR_SUCCESS)
        return {};
    std::u16string file(path);
    const size_t slash = file.rfind(u'\\');
    return slash == std::u16string::npos ? std::u16string() : file.substr(0, slash + 1) + u"qvswb.ini";
}

std::string Read(const char16_t* key)
{
    const std::u16string file = SettingsFile();
    if (file.empty()) return {};
    std::u16string buffer(kMaxSettings * 2 + 16, u'\0');
    const DWORD n = GetPrivateProfileStringW(u"Answers", key, u"", buffer.data(), static_cast<DWORD>(buffer.size()),
                                             file.c_str());
    return qvp::ToUtf8(buffer.substr(0, n));
}

long Number(const std::string& text, long fallback)
{
    if (text.empty()) return fallback;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 0);
    return end && *end == '\0' ? value : fallback;
}

int Answer(const char16_t* key, int fallback) { return static_cast<int>(Number(Read(key), fallback)); }

std::vector<uint16_t> ListedIds()
{
    std::vector<uint16_t> ids;
    const std::string text = Read(u"IDs");
    size_t start = 0;
    while (start < text.size() && ids.size() < kMaxIds) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const long id = Number(text.substr(start, end - start), -1);
        if (id >= 0 && id <= 0xFFFF) ids.push_back(static_cast<uint16_t>(id));
        start = end + 1;
    }
    return ids;
}

void Record(const char16_t* key, const std::string& value)
{
    const std::u16string file = SettingsFile();
    if (!file.empty()) WritePrivateProfileStringW(u"Received", key, qvp::ToUtf16(value).c_str(), file.c_str());
}

#ifndef QVSWB_MINIMAL
std::vector<unsigned char> Bytes(const std::string& hex)
{
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i + 1 < hex.size() && bytes.size() < kMaxSettings; i += 2)
        bytes.push_back(static_cast<unsigned char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    return bytes;
}

std::string Hex(const unsigned char* bytes, size_t count)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; bytes && i < count; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0xF];
    }
    return out;
}

std::string Values(const Handle* h, const IdRecord* records)
{
    std::string out;
    for (int i = 0; records && i < h->reported; ++i) {
        char pair[32];
        std::snprintf(pair, sizeof pair, "%s0x%04X=%d", out.empty() ? "" : ",", records[i].functionId,
                      records[i].value);
        out += pair;
    }
    return out;
}
#endif

}  // namespace

QV_OUTSIDE_EXPORT void* QVSWB_CreateHandle(const char* printer, const char* driver, const char* language,
                                           int languageId)
{
    Record(u"Printer", printer ? printer : "");
    Record(u"Driver", driver ? driver : "");
    Record(u"Language", language ? language : "");
    Record(u"LanguageId", std::to_string(languageId));
    if (Answer(u"CreateHandle", 1) == 0) return nullptr;
    auto* h = new Handle;
    std::lock_guard<std::mutex> hold(g_lock);
    g_handles.insert(h);
    return h;
}

QV_OUTSIDE_EXPORT int QVSWB_ReleaseHandle(void* handle)
{
    std::lock_guard<std::mutex> hold(g_lock);
    auto* h = static_cast<Handle*>(handle);
    if (!g_handles.erase(h)) return 0;
    delete h;
    return 1;
}

QV_OUTSIDE_EXPORT int QVSWB_GetNumOfIDs(void* handle)
{
    if (!Live(handle)) return -1;
    auto* h = static_cast<Handle*>(handle);
    h->ids = ListedIds();
    h->reported = Answer(u"NumOfIDs", static_cast<int>(h->ids.size()));
    return h->reported;
}

QV_OUTSIDE_EXPORT int QVSWB_GetIDList(void* handle, void* list)
{
    auto* records = static_cast<IdRecord*>(list);
    if (!Live(handle) || !records) return 0;
    auto* h = static_cast<Handle*>(handle);
    // Only as many records as the count this handle reported, which the caller sized the array by.
    for (int i = 0; i < h->reported; ++i) records[i].functionId = i < static_cast<int>(h->ids.size()) ? h->ids[i] : 0;
    return Answer(u"GetIDList", 1);
}

#ifndef QVSWB_MINIMAL

QV_OUTSIDE_EXPORT int QVSWB_SetDriverSettings(void* handle, void* records)
{
    if (!Live(handle)) return 0;
    Record(u"DriverValues", Values(static_cast<Handle*>(handle), static_cast<const IdRecord*>(records)));
    return Answer(u"SetDriverSettings", 1);
}

QV_OUTSIDE_EXPORT int QVSWB_SetSWBSettings(void* handle, const unsigned char* block, DWORD size,
                                           const unsigned char* second, int secondSize)
{
    if (!Live(handle)) return 0;
    Record(u"Settings", Hex(block, size));
    Record(u"Settings2", Hex(second, secondSize > 0 ? static_cast<size_t>(secondSize) : 0));
    return Answer(u"SetSWBSettings", 1);
}

QV_OUTSIDE_EXPORT int QVSWB_GetSizeOfSettings(void* handle)
{
    if (!Live(handle)) return -1;
    return Answer(u"SizeOfSettings", static_cast<int>(Bytes(Read(u"DialogSettings")).size()));
}

QV_OUTSIDE_EXPORT int QVSWB_DisplayUI(void* handle, HWND owner, unsigned char* buffer, DWORD size, int* markingOn)
{
    if (!Live(handle)) return -1;
    Record(u"Owner", owner ? "1" : "0");
    const int result = Answer(u"DialogResult", 1);
    if (result == 1) {
        const std::vector<unsigned char> bytes = Bytes(Read(u"DialogSettings"));
        for (size_t i = 0; buffer && i < bytes.size() && i < size; ++i) buffer[i] = bytes[i];
        if (markingOn) *markingOn = Answer(u"DialogMarking", 1);
    }
    return result;
}

QV_OUTSIDE_EXPORT int QVSWB_CheckConflict(void* handle, void* records, const unsigned char* block, DWORD size,
                                          HWND owner)
{
    if (!Live(handle)) return -1;
    Record(u"ConflictValues", Values(static_cast<Handle*>(handle), static_cast<const IdRecord*>(records)));
    Record(u"Settings", Hex(block, size));
    Record(u"Owner", owner ? "1" : "0");
    return Answer(u"Conflict", 1);
}

QV_OUTSIDE_EXPORT int QVSWB_GetNumOfOutputs(void* handle)
{
    if (!Live(handle)) return -1;
    return Answer(u"Outputs", 1);
}

QV_OUTSIDE_EXPORT int QVSWB_AddTM(void* handle, const char* jobFile, const char* outputFile, const char* jobId,
                                  int outputNumber)
{
    if (!Live(handle) || !jobFile || !outputFile) return 0;
    Record((u"Output" + qvp::ToUtf16(std::to_string(outputNumber))).c_str(), jobId && *jobId ? jobId : "-");
    const int answer = Answer(u"AddTM", 1);
    if (answer != 1 || Answer(u"AddTMFailAt", 0) == outputNumber) return answer == 1 ? 0 : answer;
    // The job is copied whole by the system (no pass through a stream buffer), then the marker appended.
    const std::string output = qvp::MapPath(qvp::ToUtf16(outputFile));
    std::error_code ec;
    if (!std::filesystem::copy_file(qvp::MapPath(qvp::ToUtf16(jobFile)), output,
                                    std::filesystem::copy_options::overwrite_existing, ec) ||
        ec)
        return 0;
    std::ofstream out(output, std::ios::binary | std::ios::app);
    if (!out) return 0;
    out << "%QVSWB-MARK output=" << outputNumber << " id=" << (jobId ? jobId : "") << "\n";
    return out.good() ? 1 : 0;
}

QV_OUTSIDE_EXPORT int QVSWB_SetJobInfo(void* handle, const void* record)
{
    if (!Live(handle) || !record) return 0;
    Record(u"JobInfo", Hex(static_cast<const unsigned char*>(record), 808));
    return Answer(u"SetJobInfo", 1);
}

#endif
