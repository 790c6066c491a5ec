#include "render/trace/CallTrace.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <mutex>

#include "framework/ddm/DdmAdpt_Job.h"
#include "framework/ddm/DeviceModelMgrDdm.h"
#include "framework/util/Log.h"
#include "framework/util/PerThread.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/RootChange.h"
#include "render/items/DdmItems.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "render/trace/TraceSettings.h"
#include "win/debug.h"
#include "windows.h"

namespace Qvrend {
namespace {

// wvsprintfW writes at most this many characters and a terminator.
constexpr size_t kFormatChars = 1024;
// A line goes to the file in the ANSI code page, cut to this many bytes, then a line feed.
constexpr size_t kMaxLineBytes = 513;
constexpr char16_t kDashes[] = u"---------------------------------------------------------------------";
static_assert(sizeof kDashes / sizeof kDashes[0] == 70);

// The trace leaves the thread's last error as it found it: a hook's error code is the caller's answer.
class KeepLastError {
public:
    KeepLastError() : error_(GetLastError()) {}
    ~KeepLastError() { SetLastError(error_); }
    KeepLastError(const KeepLastError&) = delete;
    KeepLastError& operator=(const KeepLastError&) = delete;

private:
    DWORD error_;
};

enum Latch : int { kLatchUndecided = 0, kLatchActive = 1, kLatchInactive = 2 };

struct FileState {
    std::mutex lock;
    std::u16string path;  // built on first use
    HANDLE handle = nullptr;
    int nesting = 0;  // opens beyond the first while the handle is held
};

FileState& Files()
{
    static FileState state;
    return state;
}

std::atomic<int> g_latch{kLatchUndecided};
// The trace file lies under the platform root; a new root starts the trace afresh (tests give each test one).
const qvp::RootChangeHandler g_forgetTrace([] { ResetCallTrace(); });
std::atomic<int64_t> g_frequency{0};

// The timing of the calling thread's pending call.
struct Counts {
    int64_t start = 0;
    int64_t end = 0;
};
// Kept per thread id (Qvpf::PerThread) rather than in thread-local storage: see there.
Qvpf::PerThread<Counts>& Table()
{
    static auto* table = new Qvpf::PerThread<Counts>();  // never destroyed: threads may trace while statics go away
    return *table;
}

bool Format(std::u16string* out, const char16_t* format, va_list args)
{
    if (!format) return false;
    WCHAR buffer[kFormatChars + 1] = {};
    const int length = wvsprintfW(buffer, format, args);
    if (length < 0 || static_cast<size_t>(length) >= kMaxTraceLineChars) return false;
    out->assign(buffer, static_cast<size_t>(length));
    return true;
}

bool HookTraceActive()
{
    int latch = g_latch.load();
    if (latch == kLatchUndecided) {
        const bool on = IsTraceEnabled() && (GetTraceFlagWord() & kTraceHooks) != 0;
        // Before the first EnablePDEV records the driver's ".cfg" file nothing can be read: such calls are not
        // traced, and the decision waits for the first call that can read the settings.
        if (!on && !GetTraceSettings().read) return false;
        int expected = kLatchUndecided;
        g_latch.compare_exchange_strong(expected, on ? kLatchActive : kLatchInactive);
        latch = g_latch.load();
    }
    return latch == kLatchActive;
}

int64_t Counter()
{
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

bool MakeFolder(const std::u16string& folder)
{
    return PathIsDirectoryW(folder.c_str()) || CreateDirectoryW(folder.c_str(), nullptr) ||
           PathIsDirectoryW(folder.c_str());
}

// The trace file's path; empty when the folder cannot be had. Called with the file lock held.
const std::u16string& TracePath(FileState& files)
{
    if (files.path.empty()) {
        WCHAR folder[MAX_PATH] = {};
        if (EnsureDebugLogDirectory(folder)) files.path = std::u16string(folder) + u"\\" + kTraceFileName;
    }
    return files.path;
}

// A file that reached the limit is moved aside before it is opened again.
void RotateIfFull(const std::u16string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return;
    const int64_t size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (size < kTraceFileLimit) return;
    const std::u16string old = path.substr(0, path.rfind(u'\\') + 1) + kTraceOldFileName;
    MoveFileExW(path.c_str(), old.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// Opens the file or counts one more nested open; with the lock held. True when a handle is held afterwards.
bool OpenLocked(FileState& files)
{
    if (files.handle) {
        ++files.nesting;
        return true;
    }
    const std::u16string& path = TracePath(files);
    if (path.empty()) return false;
    RotateIfFull(path);
    // Appending (every write lands at the end, whoever else writes), never through a link.
    HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    files.handle = h;
    files.nesting = 0;
    return true;
}

void CloseLocked(FileState& files)
{
    if (!files.handle) return;
    if (files.nesting > 0) {
        --files.nesting;
        return;
    }
    CloseHandle(files.handle);
    files.handle = nullptr;
}

// Whether lines go to the file (the trace on, and not to the debugger).
bool WritesFile()
{
    const uint32_t flags = GetTraceFlagWord();
    return (flags & kTraceOn) && !(flags & kTraceToDebugger);
}

int OpenTraceFile()
{
    if (!WritesFile()) return 1;
    FileState& files = Files();
    std::lock_guard<std::mutex> guard(files.lock);
    return OpenLocked(files) ? 1 : 0;
}

int CloseTraceFile()
{
    FileState& files = Files();
    std::lock_guard<std::mutex> guard(files.lock);
    CloseLocked(files);
    return 1;
}

int WriteTraceLine(const std::u16string& line)
{
    if (GetTraceFlagWord() & kTraceToDebugger) {
        OutputDebugStringW((line + u"\n").c_str());
        return 1;
    }
    std::string bytes = Qvpf::WideToAnsi(line);
    if (bytes.size() > kMaxLineBytes) bytes.resize(kMaxLineBytes);
    bytes += '\n';
    FileState& files = Files();
    std::lock_guard<std::mutex> guard(files.lock);
    const bool held = files.handle != nullptr;
    if (!held && !OpenLocked(files)) return 0;
    DWORD written = 0;
    const BOOL ok = WriteFile(files.handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    if (!held) CloseLocked(files);
    return ok && written == bytes.size() ? 1 : 0;
}

int TraceLineV(const char16_t* format, va_list args)
{
    std::u16string line;
    if (!Format(&line, format, args)) return 0;
    if (!IsTraceEnabled()) return 1;
    return WriteTraceLine(line);
}

int TraceLineOf(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = TraceLineV(format, args);
    va_end(args);
    return result;
}

// The fields word the dmFields section shows: that of the public DEVMODE the PDEV's data manager works on.
DWORD FieldsOf(RenderPdev* pdev)
{
    if (!pdev->oemPdev) return 0;
    Qvpf::IDeviceModelMgr* manager = pdev->oemPdev->GetDataManager();
    PDEVMODEW devmode = manager ? manager->GetPublicDevmode() : nullptr;
    return devmode && devmode->dmSize >= offsetof(DEVMODEW, dmFields) + sizeof(DWORD) ? devmode->dmFields : 0;
}

// An item that only the job header may read: a password or pass code.
bool IsSecretItem(RenderPdev* pdev, uint16_t id)
{
    Qvpf::CDeviceModelMgrDdm* manager = pdev->oemPdev ? pdev->oemPdev->GetDdmManager() : nullptr;
    Qvpf::CDdmAdapter* adapter = manager ? manager->FindDdmAdapter(id) : nullptr;
    return dynamic_cast<Qvpf::CDdmAdpt_Password*>(adapter) ||
           dynamic_cast<Qvpf::CDdmAdpt_PasswordWithEncrypting*>(adapter);
}

struct FieldName {
    DWORD bit;
    const char16_t* name;
};
constexpr FieldName kDmFieldNames[] = {
    {0x1, u"dmOrientation"},
    {0x2, u"dmPaperSize"},
    {0x4, u"dmPaperLength"},
    {0x8, u"dmPaperWidth"},
    {0x10, u"dmScale"},
    {0x20, u"dmPosition"},
    {0x40, u"dmNup"},
    {0x80, u"dmDisplayOrientation"},
    {0x100, u"dmCopies"},
    {0x200, u"dmDefaultSource"},
    {0x400, u"dmPrintQuality"},
    {0x800, u"dmColor"},
    {0x1000, u"dmDuplex"},
    {0x2000, u"dmYResolution"},
    {0x4000, u"dmTTOption"},
    {0x8000, u"dmCollate"},
    {0x10000, u"dmFormName"},
    {0x20000, u"dmLogPixels"},
    {0x40000, u"dmBitsPerPel"},
    {0x80000, u"dmPelsWidth"},
    {0x100000, u"dmPelsheight"},
    {0x200000, u"dmDisplayFlags"},
    {0x400000, u"dmDisplayFrequen"},
    {0x800000, u"dmICMMetHod"},
    {0x1000000, u"dmICMintent"},
    {0x2000000, u"dmMediaType"},
    {0x4000000, u"dmDitherType"},
    {0x10000000, u"dmPanningHeight"},
    {0x20000000, u"dmDisplayFixedOutPut"},
};
static_assert(sizeof kDmFieldNames / sizeof kDmFieldNames[0] == 29);

}  // namespace

int TraceEnter(const char16_t* format, ...)
{
    KeepLastError keep;
    if (!HookTraceActive()) return 1;
    std::u16string text;
    va_list args;
    va_start(args, format);
    const bool formatted = Format(&text, format, args);
    va_end(args);
    if (!formatted) return 0;
    if (g_frequency.load() == 0) {
        LARGE_INTEGER frequency{};
        if (QueryPerformanceFrequency(&frequency)) g_frequency.store(frequency.QuadPart);
    }
    Table().With([](Counts& counts) {
        if (counts.start == 0) counts.start = Counter();
    });
    if (text.size() > kMaxTraceCallChars) return 0;
    return WriteTraceLine(u"IN <<" + text);
}

int TraceLeave(const char16_t* format, ...)
{
    KeepLastError keep;
    if (!HookTraceActive()) return 1;
    std::u16string text;
    va_list args;
    va_start(args, format);
    const bool formatted = Format(&text, format, args);
    va_end(args);
    if (!formatted) return 0;
    Table().With([](Counts& counts) { counts.end = Counter(); });
    if (text.size() > kMaxTraceCallChars) return 0;
    return WriteTraceLine(u"OUT>>" + text);
}

int TraceElapsed(const char16_t* name)
{
    KeepLastError keep;
    if (!HookTraceActive()) return 1;
    const int64_t frequency = g_frequency.load();
    if (frequency == 0 || !name) return 0;
    // Single precision, truncated toward zero: whole milliseconds.
    Counts counts;
    Table().With([&counts](Counts& mine) { counts = mine; });
    Table().Forget();
    const float elapsed = static_cast<float>(counts.end - counts.start) / static_cast<float>(frequency) * 1000.0f;
    const int milliseconds = static_cast<int>(elapsed);
    if (milliseconds == 0) return TraceLineOf(u"OUT>>%s -> Calling Time is less than 1 millisecond.\n", name);
    return TraceLineOf(u"OUT>>%s -> Calling Time is %d milliseconds.\n", name, milliseconds);
}

int TraceLine(const char16_t* format, ...)
{
    KeepLastError keep;
    va_list args;
    va_start(args, format);
    const int result = TraceLineV(format, args);
    va_end(args);
    return result;
}

int TraceDmFields(DWORD fields)
{
    KeepLastError keep;
    if (!IsTraceEnabled()) return 1;
    const int opened = OpenTraceFile();
    int result = TraceLineOf(u"\nDEVMODE(dmFields)");
    for (const FieldName& row : kDmFieldNames)
        result &= TraceLineOf(u"%s = %s", row.name, (fields & row.bit) ? u"ON" : u"OFF");
    if (opened) CloseTraceFile();
    return result & opened;
}

int TraceSettingItem(uint16_t id, RenderPdev* pdev)
{
    KeepLastError keep;
    if (id == 0 || !pdev) return 1;
    uint32_t kind = 0, size = 0;
    uint64_t value = 0;
    if (QueryDdmItem(id, pdev, &kind, &size, &value) != kDdmOk) return 1;
    if (kind == kDdmText) {
        if (IsSecretItem(pdev, id)) return TraceLineOf(u"[0x%04x] = [%s]", unsigned{id}, u"(protected)");
        const auto* text = reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(value));
        return TraceLineOf(u"[0x%04x] = [%s]", unsigned{id}, text ? text : u"");
    }
    // The value's width follows its kind (the query may report a size of 0 for a model default).
    uint32_t number = static_cast<uint32_t>(value);
    if (kind == kDdmInt16) number = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(number)));
    else if (kind == kDdmUInt16) number &= 0xFFFF;
    else if (kind == kDdmUInt8) number &= 0xFF;
    switch (kind) {
    case kDdmSwitch:
    case kDdmInt16:
    case kDdmFontInt32: return TraceLineOf(u"[0x%04x] = [%d]", unsigned{id}, static_cast<int>(number));
    case kDdmUInt16: return TraceLineOf(u"[0x%04x] = [0x%02x]", unsigned{id}, number);
    case kDdmInt32:
        return TraceLineOf(u"[0x%04x] = [%ld]", unsigned{id}, static_cast<long>(static_cast<int32_t>(number)));
    case kDdmUInt32: return TraceLineOf(u"[0x%04x] = [0x%04x]", unsigned{id}, number);
    case kDdmUInt8: return TraceLineOf(u"[0x%04x] = [0x%x]", unsigned{id}, number);
    default: return TraceLineOf(u"???");
    }
}

int TraceDumpSettings(uint32_t categoryBit, const char16_t* title, RenderPdev* pdev)
{
    KeepLastError keep;
    if (!pdev || !IsTraceEnabled()) return 1;
    const TraceSettings settings = GetTraceSettings();
    const uint32_t flags = settings.flags;
    constexpr uint32_t kDumpContent = kTraceAllItems | kTraceDmFields | kTraceLowItems | kTraceHighItems;
    if (!(flags & kDumpContent) && settings.logoutIds.empty()) return 1;
    if ((flags & kTraceDumpOccasions) && !(flags & categoryBit)) return 1;

    int result = 1;
    if (title) result &= TraceLineOf(u"%s", title);
    result &= TraceLineOf(u"%s", kDashes);
    const bool both = (flags & kTraceAllItems) || ((flags & kTraceLowItems) && (flags & kTraceHighItems));
    if (both || (flags & kTraceLowItems))
        for (uint16_t id = 1; id <= 25; ++id) result &= TraceSettingItem(id, pdev);
    if (both || (flags & kTraceHighItems))
        for (uint16_t id = 257; id <= 483; ++id) result &= TraceSettingItem(id, pdev);
    if (flags & kTraceDmFields) result &= TraceDmFields(FieldsOf(pdev));
    for (uint16_t id : settings.logoutIds) result &= TraceSettingItem(id, pdev);
    result &= TraceLineOf(u"%s", kDashes);
    return result;
}

int EnsureDebugLogDirectory(WCHAR* path)
{
    if (!path) return 0;
    path[0] = 0;
    std::u16string root = Qvpf::GetLogRoot();
    if (root.empty()) return 0;
    root.pop_back();  // its closing '\'
    const std::u16string folder = root + u"\\" + kTraceFolder;
    if (folder.size() >= MAX_PATH || !MakeFolder(root) || !MakeFolder(folder)) return 0;
    std::memcpy(path, folder.c_str(), (folder.size() + 1) * sizeof(WCHAR));
    return 1;
}

void ResetCallTrace()
{
    g_latch.store(kLatchUndecided);
    g_frequency.store(0);
    Table().Clear();
    FileState& files = Files();
    std::lock_guard<std::mutex> guard(files.lock);
    if (files.handle) CloseHandle(files.handle);
    files.handle = nullptr;
    files.nesting = 0;
    files.path.clear();
}

}  // namespace Qvrend
