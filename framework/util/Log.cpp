/*
 * Decides whether debug output is on, picks and opens the log file for it, and prints DEVMODE and
 * settings dumps into a given output stream. Constructing a CLog runs Attach, which resolves the
 * mode, the folder and a shared LogFile under the lock of the single LogState; a CLog that gets no
 * buffer discards its text. Otherwise the text gathers in the CLog's LineBuffer and goes to the
 * LogFile at each flush, where a second lock keeps it whole. Settings have to be handed over
 * before the first CLog, because the enabler and the configuration are examined once, until a
 * change of platform root resets the state.
 */
#include "framework/util/Log.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <iomanip>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "framework/model/DeviceModel.h"
#include "framework/model/IDeviceModelMgr.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/LogEnabler.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/RootChange.h"
#include "qvplatform/Scoped.h"
#include "win/file.h"
#include "win/ini.h"
#include "win/sync.h"

namespace Qvpf {

namespace {

constexpr char16_t kLogFolderName[] = u"DEBUG_LOG";
// Subfolder for log files other than DEBUG_LOG.txt; GetLogFolder compares that name exactly, case
// included.
constexpr char16_t kTraceFolderName[] = u"WIN2000";
// A minimum width: shorter names are padded with blanks, longer ones would not be cut.
constexpr int kNameWidth = 25;
// Counts the closing zero, so a value of at most MAX_PATH characters fits.
constexpr DWORD kConfigChars = MAX_PATH + 1;
// A CLog that is written without a flush hands its text to the file in pieces of about this size.
constexpr size_t kPendingLimit = 64 * 1024;
constexpr DWORD kTypeText = 5;  // narrow text with its zero (EATTRIBUTE_DATATYPE)

// One open log file, shared by the CLogs that write into it; closed when the last of them goes.
class LogFile {
public:
    // Takes over the handle, which OpenLogFile has already found to be open. The path is kept
    // because later opens are matched against it.
    LogFile(std::u16string path, HANDLE handle) : path_(std::move(path)), handle_(handle) {}
    const std::u16string& Path() const { return path_; }

    // Writes the text with each line feed stored as CR LF; what cannot be written is lost.
    void Write(const std::string& text)
    {
        // The conversion is done before the lock is taken, so other writers wait only for the
        // disk. "a\nb" grows from 3 to 4 bytes; the reserve is only a guess at the number of line
        // feeds.
        std::string out;
        out.reserve(text.size() + text.size() / 16);
        for (char c : text) {
            if (c == '\n') out += '\r';
            out += c;
        }
        // Held over the whole loop, so that the pieces of one flush are not interleaved with those
        // of another CLog sharing this object.
        std::lock_guard<std::mutex> guard(lock_);
        size_t done = 0;
        // WriteFile may take less than it was offered, so the loop goes on from what was really
        // written. The cap of 1 MiB keeps each piece within a DWORD: 2,500,000 bytes go out as
        // 1,048,576, 1,048,576 and 402,848. A successful write of 0 bytes ends the loop, which
        // would otherwise spin.
        while (done < out.size()) {
            DWORD written = 0;
            DWORD piece = static_cast<DWORD>(std::min<size_t>(out.size() - done, 1u << 20));
            if (!WriteFile(handle_.get(), out.data() + done, piece, &written, nullptr) || written == 0) return;
            done += written;
        }
    }

private:
    std::u16string path_;
    qvp::ScopedHandle handle_;
    std::mutex lock_;
};

// Read and changed only with lock held. The helpers that take a LogState& expect their caller to
// hold it already and must not lock it again, as std::mutex is not recursive.
struct LogState {
    std::mutex lock;
    std::u16string destination;  // DEST_DIR as handed over; a separator is added when it is found valid
    std::u16string enablerPath;
    std::u16string configPath;
    std::u16string driveRoot;  // "C:\", cached once known
    // Zero keeps logging off in both modes.
    uint32_t flagWord = 0;
    int64_t expiry = 0;
    bool enablerValid = false;
    // Also true when no enabler path was given or the file cannot be opened. Only then is the
    // ".cfg" file considered.
    bool enablerMissing = false;
    bool enablerExamined = false;
    bool configRead = false;
    bool enablerRead = false;       // StartPrinterLog read a log-enabler file
    bool destinationNoted = false;  // the log said once that DEST_DIR is ignored
    // Set by GetLogFolder and cleared by Attach once a file is open to carry the note, so a failed
    // open leaves it due for the next CLog.
    bool destinationNoteDue = false;
    LogMode mode = LogMode::Off;
    // Performance counter values; 0 means not taken yet, for the frequency as for the two times.
    int64_t frequency = 0;
    int64_t start = 0;
    int64_t end = 0;
    // Weak, so that this list never keeps a file open by itself.
    std::vector<std::weak_ptr<LogFile>> files;

    // The caller holds the lock. Clearing files does not close a file that a living CLog still
    // uses, since its buffer owns a share; a later CLog on the same path opens a new handle.
    void Reset()
    {
        destination.clear();
        enablerPath.clear();
        configPath.clear();
        driveRoot.clear();
        flagWord = 0;
        expiry = 0;
        enablerValid = enablerMissing = enablerExamined = configRead = enablerRead = false;
        destinationNoted = destinationNoteDue = false;
        mode = LogMode::Off;
        frequency = start = end = 0;
        files.clear();
    }
};

// Built on first use, so it is ready even for code that runs during static initialization.
LogState& State()
{
    static LogState state;
    return state;
}

// The log state belongs to the platform root it was read under: a new root starts it afresh, as a new
// process would.
const qvp::RootChangeHandler g_resetLogState([] {
    LogState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.Reset();
});

// FILETIME counts steps of 100 ns from 1601. The constant moves the origin to 1970 and the
// division drops the fraction: 116444736025000000 ticks give 2 seconds.
int64_t NowSeconds()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const int64_t ticks = (static_cast<int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    constexpr int64_t kTicksTo1970 = 116444736000000000LL;
    return (ticks - kTicksTo1970) / 10000000LL;
}

// "C:\" from the Windows folder; computed again while it cannot be had.
std::u16string DriveRoot(LogState& state)
{
    if (!state.driveRoot.empty()) return state.driveRoot;
    std::array<WCHAR, MAX_PATH> buffer{};
    UINT length = GetWindowsDirectoryW(buffer.data(), MAX_PATH);
    // 0 reports a failure, and a length of MAX_PATH or more is the size that would be needed, with
    // no usable path in the buffer.
    if (length == 0 || length >= MAX_PATH) return {};
    std::u16string windows(buffer.data(), length);
    size_t slash = windows.find(u'\\');
    if (slash == std::u16string::npos) return {};
    // The separator is kept: "C:\Windows" has it at index 2, so the first 3 characters, "C:\", are
    // stored.
    state.driveRoot = windows.substr(0, slash + 1);
    return state.driveRoot;
}

char16_t FoldAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// Ignores case for the letters a to z only; other characters have to match exactly.
bool SameName(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

// The components of a full path "X:\a\b" ("X:" first), or nothing for any other form: relative, UNC,
// device or host paths, "." and ".." (and other names of dots and blanks only, which Windows trims),
// stream names, wildcards and control characters. Doubled separators count once.
std::optional<std::vector<std::u16string>> FullPathComponents(const std::u16string& path)
{
    // The separator after the colon is required because "C:" and "C:logs" depend on the current
    // folder of the drive. "\\server\share" fails at the first character.
    if (path.size() < 3 || !((FoldAscii(path[0]) >= u'A' && FoldAscii(path[0]) <= u'Z') && path[1] == u':') ||
        (path[2] != u'\\' && path[2] != u'/')) {
        return std::nullopt;
    }
    std::vector<std::u16string> parts{std::u16string{FoldAscii(path[0]), u':'}};
    std::u16string part;
    // Closes the component collected so far. An empty one is accepted without being stored, which
    // is how doubled and trailing separators vanish; false makes the whole path invalid.
    auto finish = [&]() -> bool {
        if (part.empty()) return true;
        // If ".." were let through, "C:\DEBUG_LOG\..\x" would match the log root by its first
        // components and yet name a folder outside it.
        if (part.find_first_not_of(u". ") == std::u16string::npos) return false;
        parts.push_back(part);
        part.clear();
        return true;
    };
    // Starts behind the drive prefix. "c:/temp//x\" ends up as "C:", "temp", "x".
    for (size_t i = 3; i < path.size(); ++i) {
        char16_t c = path[i];
        if (c == u'\\' || c == u'/') {
            if (!finish()) return std::nullopt;
            continue;
        }
        if (c < 0x20 || std::u16string_view(u":*?\"<>|").find(c) != std::u16string_view::npos) return std::nullopt;
        part += c;
    }
    // The last component may have no separator behind it, so it is closed here.
    if (!finish()) return std::nullopt;
    return parts;
}

// Puts '\' after each component, so the result ends in one and forward slashes of the input are
// gone: "C:", "a" gives "C:\a\".
std::u16string JoinFolder(const std::vector<std::u16string>& parts)
{
    std::u16string out;
    for (const auto& p : parts) out += p + u"\\";
    return out;
}

// The base folder of the enabler mode, "X:\…\" as checked, when DEST_DIR puts the "DEBUG_LOG" folder in
// the log root; else nothing.
std::optional<std::u16string> AllowedDestination(LogState& state)
{
    // Without a drive root this text is the bare "DEBUG_LOG", which is no full path, so nothing is
    // allowed then.
    auto root = FullPathComponents(DriveRoot(state) + kLogFolderName);
    auto dest = FullPathComponents(state.destination);
    if (!root || !dest) return std::nullopt;
    std::vector<std::u16string> folder = *dest;
    folder.push_back(kLogFolderName);
    if (folder.size() < root->size()) return std::nullopt;
    // The log root has to be a prefix, compared by whole components. With root "C:", "DEBUG_LOG",
    // the DEST_DIR "C:\" becomes "C:", "DEBUG_LOG" and passes; "C:\DEBUG_LOG\a" passes too;
    // "C:\temp" becomes "C:", "temp", "DEBUG_LOG" and differs at index 1, while "D:\" differs at
    // index 0.
    for (size_t i = 0; i < root->size(); ++i)
        if (!SameName(folder[i], (*root)[i])) return std::nullopt;
    // Returned without the added "DEBUG_LOG", because GetLogFolder appends that name itself.
    return JoinFolder(*dest);
}

// Decides the mode for this CLog (the enabler is examined and the ".cfg" file read once).
LogMode ResolveLogMode(LogState& state)
{
    if (!state.enablerExamined) {
        state.enablerExamined = true;
        qvp::ScopedHandle file;
        if (!state.enablerPath.empty()) {
            // Opened only to learn whether the file is there and readable. Its contents arrived
            // earlier through SetLogSettings.
            HANDLE h = CreateFileW(state.enablerPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (qvp::IsOpen(h)) file.reset(h);
        }
        state.enablerMissing = !file;
        if (file) {
            // A file that is present but gives incomplete settings leaves both flags false, so
            // logging stays off and the ".cfg" file is not consulted.
            state.enablerValid = state.flagWord != 0 && state.expiry > 0 && !state.destination.empty();
            if (state.enablerValid && state.destination.back() != u'\\') state.destination += u'\\';
        }
    }
    // The clock is compared for every CLog, so the enabler mode ends inside a running process:
    // with an expiry of 1000 it is on at 999 and off at 1000. It then falls to Off and not to the
    // configured mode, since the enabler is not missing.
    LogMode mode = state.enablerValid && NowSeconds() < state.expiry ? LogMode::Enabler : LogMode::Off;
    if (state.enablerMissing) {
        if (!state.configRead) {
            // Set even when no configuration path is known, so a path or an edited entry that
            // comes later has no effect until the state is reset.
            state.configRead = true;
            if (!state.configPath.empty()) {
                // The present flag word serves as the default text, so a ".cfg" file without the
                // entry leaves it unchanged: 4 goes in as "4" and comes back as 4.
                std::u16string fallback = Utf8ToWide(std::to_string(state.flagWord));
                std::array<WCHAR, kConfigChars> buffer{};
                DWORD length = GetPrivateProfileStringW(u"Log", u"Log", fallback.c_str(), buffer.data(), kConfigChars,
                                                        state.configPath.c_str());
                state.flagWord = StringToUInt(WideToUtf8(std::u16string(buffer.data(), length)));
            }
        }
        // Outside the one-time block, because later CLogs have to reach the same mode from the
        // stored flag word.
        if (state.flagWord != 0) mode = LogMode::Configured;
    }
    state.mode = mode;
    return mode;
}

// The folder of the named log file in this mode, with its trailing '\', created when missing; empty when
// it cannot be had, and nothing is logged then.
std::u16string GetLogFolder(LogState& state, LogMode mode, const std::u16string& fileName)
{
    // Needed in the enabler mode as well, since the allowed destinations are measured against this
    // drive.
    std::u16string base = DriveRoot(state);
    if (base.empty()) return {};
    if (mode == LogMode::Enabler) {
        if (auto allowed = AllowedDestination(state)) {
            // Ends in '\' like the drive root, so the names can simply be appended. For DEST_DIR
            // "C:\DEBUG_LOG\a" a trace file goes to "C:\DEBUG_LOG\a\DEBUG_LOG\WIN2000\".
            base = *allowed;
        } else if (!state.destinationNoted) {
            state.destinationNoted = state.destinationNoteDue = true;
        }
    }
    std::u16string folder = base + kLogFolderName;
    if (fileName != u"DEBUG_LOG.txt") folder += std::u16string(u"\\") + kTraceFolderName;
    // Creates missing parent folders too. Its result is not looked at: the check that follows
    // decides, which also accepts a folder that another process made in the meantime.
    if (!PathIsDirectoryW(folder.c_str())) SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    if (!PathIsDirectoryW(folder.c_str())) return {};
    return folder + u"\\";
}

// Attach appends the name to the log folder, so anything that could lead out of it is refused:
// separators, a drive or stream colon, "." and "..".
bool IsBareFileName(const char* name)
{
    if (!name || !*name) return false;
    std::string text(name);
    if (text == "." || text == "..") return false;
    return text.find_first_of("\\/:") == std::string::npos;
}

std::shared_ptr<LogFile> OpenLogFile(LogState& state, const std::u16string& path)
{
    // CLogs on the same path have to share one LogFile, because its lock is what keeps their
    // flushes apart.
    for (const auto& weak : state.files)
        if (auto file = weak.lock(); file && file->Path() == path) return file;
    // Dead entries are swept only when a file is about to be opened, which keeps the list from
    // growing with each reopening.
    state.files.erase(std::remove_if(state.files.begin(), state.files.end(),
                                     [](const auto& w) { return w.expired(); }),
                      state.files.end());
    // Appending, shared with other writers; a link in place of the file is never followed.
    HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (!qvp::IsOpen(h)) return nullptr;
    auto file = std::make_shared<LogFile>(path, h);
    // Stored as a weak reference; the returned pointer is the owner that keeps the file open.
    state.files.push_back(file);
    return file;
}

// Attribute answers -------------------------------------------------------------------------------------

template <typename Source>
bool AttributeText(Source* source, PCSTR feature, PCSTR key, std::string* text)
{
    DWORD type = 0, size = 0;
    PBYTE data = nullptr;
    // On failure *text keeps its former value, so callers test the result before they compare the
    // text.
    if (FAILED(source->GetFeatureAttribute(feature, key, &type, &data, &size)) || type != kTypeText || !data)
        return false;
    // The scan is bounded by the reported size, so a value without a closing zero is not read past
    // its end. "PS" with its zero and size 3 gives "PS".
    const char* chars = reinterpret_cast<const char*>(data);
    *text = std::string(chars, strnlen(chars, size));
    return true;
}

// The width applies to the name alone and is gone afterwards, while left adjustment stays set on
// the stream. "dmScale" gets 18 blanks before the "=".
void NameLine(std::ostream& log, const char* name) { log << std::left << std::setw(kNameWidth) << name << "=  "; }

constexpr const char* kPrivateDumpFeatures[] = {"OutputBin", "OutputMethod", "OutputColor", "BypassPaperType"};

// One body for both overloads of DumpPrivateDevmode; it relies on both source types answering
// GetOption and GetFeatureAttribute in the same way. A null source yields the heading alone.
template <typename Source>
void DumpPrivate(std::ostream& log, Source* source)
{
    log << "<PrivateDevmode>" << std::endl;
    if (!source) return;
    for (const char* feature : kPrivateDumpFeatures) {
        if (std::strcmp(feature, "BypassPaperType") == 0) {
            std::string pdl;
            // If the attribute cannot be read, the feature is dumped like the others.
            if (AttributeText(source, "PDLKind", "DefaultOption", &pdl) && pdl == "PS") continue;
        }
        PCSTR option = nullptr;
        if (FAILED(source->GetOption(feature, &option)) || !option) {
            log << "Failed to get the setting of " << feature << std::endl;
            continue;
        }
        std::string security;
        bool hidden = AttributeText(source, feature, "*Security:", &security) && security == "Encrypt";
        NameLine(log, feature);
        log << (hidden ? "(protected)" : option) << std::endl;
    }
}

// DEVMODE fields --------------------------------------------------------------------------------------------

enum class FieldKind { Name, U16, S16, U32 };

// Describes a field by position and kind, so that the dump can check it against the readable bytes
// before it touches them.
struct PublicField {
    const char* name;
    size_t offset;
    FieldKind kind;
};

// Name covers both dmDeviceName and dmFormName, which are 32 characters long each, or 64 bytes.
constexpr size_t FieldSize(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Name: return CCHDEVICENAME * sizeof(WCHAR);
    case FieldKind::U16:
    case FieldKind::S16: return 2;
    case FieldKind::U32: return 4;
    }
    return 0;
}

// The rows are printed in this order. Some members share their bytes with others in the unions of
// DEVMODEW, as dmDisplayFlags does with dmNup, and appear under the one name listed here.
constexpr PublicField kPublicFields[] = {
    {"dmDeviceName", offsetof(DEVMODEW, dmDeviceName), FieldKind::Name},
    {"dmSpecVersion", offsetof(DEVMODEW, dmSpecVersion), FieldKind::U16},
    {"dmDriverVersion", offsetof(DEVMODEW, dmDriverVersion), FieldKind::U16},
    {"dmSize", offsetof(DEVMODEW, dmSize), FieldKind::U16},
    {"dmDriverExtra", offsetof(DEVMODEW, dmDriverExtra), FieldKind::U16},
    {"dmFields", offsetof(DEVMODEW, dmFields), FieldKind::U32},
    {"dmOrientation", offsetof(DEVMODEW, dmOrientation), FieldKind::S16},
    {"dmPaperSize", offsetof(DEVMODEW, dmPaperSize), FieldKind::S16},
    {"dmPaperLength", offsetof(DEVMODEW, dmPaperLength), FieldKind::S16},
    {"dmPaperWidth", offsetof(DEVMODEW, dmPaperWidth), FieldKind::S16},
    {"dmScale", offsetof(DEVMODEW, dmScale), FieldKind::S16},
    {"dmCopies", offsetof(DEVMODEW, dmCopies), FieldKind::S16},
    {"dmDefaultSource", offsetof(DEVMODEW, dmDefaultSource), FieldKind::S16},
    {"dmPrintQuality", offsetof(DEVMODEW, dmPrintQuality), FieldKind::S16},
    {"dmColor", offsetof(DEVMODEW, dmColor), FieldKind::S16},
    {"dmDuplex", offsetof(DEVMODEW, dmDuplex), FieldKind::S16},
    {"dmYResolution", offsetof(DEVMODEW, dmYResolution), FieldKind::S16},
    {"dmTTOption", offsetof(DEVMODEW, dmTTOption), FieldKind::S16},
    {"dmCollate", offsetof(DEVMODEW, dmCollate), FieldKind::S16},
    {"dmFormName", offsetof(DEVMODEW, dmFormName), FieldKind::Name},
    {"dmLogPixels", offsetof(DEVMODEW, dmLogPixels), FieldKind::U16},
    {"dmBitsPerPel", offsetof(DEVMODEW, dmBitsPerPel), FieldKind::U32},
    {"dmPelsWidth", offsetof(DEVMODEW, dmPelsWidth), FieldKind::U32},
    {"dmPelsHeight", offsetof(DEVMODEW, dmPelsHeight), FieldKind::U32},
    {"dmDisplayFlags", offsetof(DEVMODEW, dmDisplayFlags), FieldKind::U32},
    {"dmDisplayFrequency", offsetof(DEVMODEW, dmDisplayFrequency), FieldKind::U32},
    {"dmICMMethod", offsetof(DEVMODEW, dmICMMethod), FieldKind::U32},
    {"dmICMIntent", offsetof(DEVMODEW, dmICMIntent), FieldKind::U32},
    {"dmMediaType", offsetof(DEVMODEW, dmMediaType), FieldKind::U32},
    {"dmDitherType", offsetof(DEVMODEW, dmDitherType), FieldKind::U32},
    {"dmReserved1", offsetof(DEVMODEW, dmReserved1), FieldKind::U32},
    {"dmReserved2", offsetof(DEVMODEW, dmReserved2), FieldKind::U32},
    {"dmPanningWidth", offsetof(DEVMODEW, dmPanningWidth), FieldKind::U32},
    {"dmPanningHeight", offsetof(DEVMODEW, dmPanningHeight), FieldKind::U32},
};

struct DmFieldName {
    DWORD bit;
    const char* name;
};

// The names are printed as they are spelled here.
constexpr DmFieldName kDmFieldNameTable[] = {
    {0x1, "dmOrientation"},
    {0x2, "dmPaperSize"},
    {0x4, "dmPaperLength"},
    {0x8, "dmPaperWidth"},
    {0x10, "dmScale"},
    {0x20, "dmPosition"},
    {0x40, "dmNup"},
    {0x80, "dmDisplayOrientation"},
    {0x100, "dmCopies"},
    {0x200, "dmDefaultSource"},
    {0x400, "dmPrintQuality"},
    {0x800, "dmColor"},
    {0x1000, "dmDuplex"},
    {0x2000, "dmYResolution"},
    {0x4000, "dmTTOption"},
    {0x8000, "dmCollate"},
    {0x10000, "dmFormName"},
    {0x20000, "dmLogPixels"},
    {0x40000, "dmBitsPerPel"},
    {0x80000, "dmPelsWidth"},
    {0x100000, "dmPelsheight"},
    {0x200000, "dmDisplayFlags"},
    {0x400000, "dmDisplayFrequen"},
    {0x800000, "dmICMMetHod"},
    {0x1000000, "dmICMintent"},
    {0x2000000, "dmMediaType"},
    {0x4000000, "dmDitherType"},
    {0x8000000, "dmPanningWidth"},
    {0x10000000, "dmPanningHeight"},
    {0x20000000, "dmDisplayFixedOutPut"},
};
// The header promises 30 lines, so adding or dropping a row stops the build until both are
// changed.
static_assert(std::size(kDmFieldNameTable) == 30);

// 72 bytes: the 64 of dmDeviceName and four 16-bit members, dmSize among them at offset 68.
constexpr size_t kHeaderSize = offsetof(DEVMODEW, dmFields);  // up to and with dmDriverExtra
// The largest size_t, which passes the header check in PublicExtent and never wins its minimum.
constexpr size_t kUnknownSize = static_cast<size_t>(-1);

// The bytes of the public part that may be read: within dmSize, the structure and what the caller can
// vouch for; 0 when not even the header holding dmSize can be read or dmSize does not cover it.
size_t PublicExtent(const DEVMODEW* devmode, size_t available, std::ostream& log)
{
    // Has to come before dmSize is read, as that member lies within these bytes.
    if (available < kHeaderSize) {
        log << "not a DEVMODE: " << available << " bytes" << std::endl;
        return 0;
    }
    WORD size = 0;
    // Copied bytewise, so the block need not be aligned for a DEVMODEW.
    std::memcpy(&size, reinterpret_cast<const BYTE*>(devmode) + offsetof(DEVMODEW, dmSize), sizeof size);
    if (size < kHeaderSize) {
        log << "not a DEVMODE: dmSize " << size << std::endl;
        return 0;
    }
    // dmSize comes from the data and may claim more than the structure or the buffer holds. A
    // dmSize of 220 with 100 bytes available gives 100.
    return std::min({static_cast<size_t>(size), sizeof(DEVMODEW), available});
}

// The caller has already checked that the whole field lies within the extent; nothing is checked
// here. Values are copied out bytewise because the address may be unaligned.
void FieldValue(std::ostream& log, const BYTE* bytes, const PublicField& field)
{
    const BYTE* at = bytes + field.offset;
    switch (field.kind) {
    case FieldKind::Name: {
        // The name need not end with a zero: it ends at the field's end then.
        std::u16string name(CCHDEVICENAME, u'\0');
        std::memcpy(name.data(), at, FieldSize(field.kind));
        log << WideToUtf8(name.substr(0, name.find(u'\0')));
        break;
    }
    case FieldKind::U16: {
        uint16_t v = 0;
        std::memcpy(&v, at, sizeof v);
        log << v;
        break;
    }
    case FieldKind::S16: {
        int16_t v = 0;
        std::memcpy(&v, at, sizeof v);
        log << v;
        break;
    }
    case FieldKind::U32: {
        uint32_t v = 0;
        std::memcpy(&v, at, sizeof v);
        log << v;
        break;
    }
    }
}

}  // namespace

std::string Printable(const std::u16string& text)
{
    std::string out = WideToUtf8(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    return out;
}

// Settings ----------------------------------------------------------------------------------------------------

void SetLogSettings(const std::u16string& destination, DWORD flagWord, int64_t expiry,
                    const std::u16string& enablerPath)
{
    // Only stores the values; ResolveLogMode judges them when the first CLog comes.
    LogState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.destination = destination;
    state.flagWord = flagWord;
    state.expiry = expiry;
    state.enablerPath = enablerPath;
}

void SetLogConfigPath(const std::u16string& path)
{
    LogState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.configPath.empty()) state.configPath = path;
}

void StartPrinterLog(HANDLE printer)
{
    std::u16string config = FindDependentFile(printer, u".cfg");
    if (!config.empty()) SetLogConfigPath(config);
    LogState& state = State();
    {
        // The flag is claimed under the lock, so only one call reads the enabler. The lock is
        // released before the reading, which keeps file access out of it, and SetLogSettings takes
        // it again itself.
        std::lock_guard<std::mutex> guard(state.lock);
        if (state.enablerRead) return;
        state.enablerRead = true;
    }
    std::u16string destination, path;
    DWORD flagWord = 0, expiry = 0;
    // The values start out empty or 0, and those left so make ResolveLogMode refuse the enabler
    // mode.
    ReadLogEnabler(printer, &destination, &flagWord, &expiry, &path);
    SetLogSettings(destination, flagWord, expiry, path);
}

uint32_t GetLogFlagWord()
{
    LogState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.flagWord;
}

LogMode GetLogMode()
{
    LogState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.mode;
}

std::u16string GetLogRoot()
{
    LogState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    std::u16string drive = DriveRoot(state);
    return drive.empty() ? drive : drive + kLogFolderName + u"\\";
}

// CLog ----------------------------------------------------------------------------------------------------------

// The CLog's own buffer: collects what is written and hands it to the shared file at each flush.
class CLog::LineBuffer : public std::streambuf {
public:
    explicit LineBuffer(std::shared_ptr<LogFile> file) : file_(std::move(file)) {}
    ~LineBuffer() override { sync(); }

protected:
    // No put area is set up, so single characters arrive here and longer runs in xsputn. Only the
    // thread using the CLog touches pending_, which therefore has no lock.
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        pending_ += traits_type::to_char_type(c);
        if (pending_.size() >= kPendingLimit) sync();
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        pending_.append(s, static_cast<size_t>(n));
        // Checked after appending, so a write is never split here: 60,000 pending bytes and 10,000
        // new ones go out together as 70,000.
        if (pending_.size() >= kPendingLimit) sync();
        return n;
    }
    // Reports success even if the file took nothing, so a failed write does not put the stream
    // into an error state. The text is dropped either way and never written twice.
    int sync() override
    {
        if (!pending_.empty()) file_->Write(pending_);
        pending_.clear();
        return 0;
    }

private:
    std::shared_ptr<LogFile> file_;
    std::string pending_;
};

// The base starts without a buffer because buffer_ is constructed after it. That leaves the stream
// in the bad state, in which output is ignored, until Attach sets a buffer.
CLog::CLog() : std::ostream(nullptr)
{
    Attach(kDebugLogFileName);
    setf(std::ios_base::left, std::ios_base::adjustfield);
}

CLog::CLog(const char* fileName, bool out) : std::ostream(nullptr)
{
    setf(std::ios_base::fixed, std::ios_base::floatfield);
    precision(6);
    Attach(fileName);
    *this << (out ? "OUT>>" : "IN <<");
    LogState& state = State();
    {
        std::lock_guard<std::mutex> guard(state.lock);
        LARGE_INTEGER value{};
        if (state.frequency == 0 && QueryPerformanceFrequency(&value)) state.frequency = value.QuadPart;
        // Each "OUT>>" overwrites the end, so the outermost call wins. "IN <<" at 100 and 150,
        // then "OUT>>" at 180 and 200, leave start 100 and end 200. The times are taken even when
        // logging is off.
        if (out) {
            if (QueryPerformanceCounter(&value)) state.end = value.QuadPart;
        } else if (state.start == 0 && QueryPerformanceCounter(&value)) {
            state.start = value.QuadPart;
        }
    }
    setf(std::ios_base::left, std::ios_base::adjustfield);
}

CLog::~CLog()
{
    // Flushed and detached here, because buffer_ is destroyed before the ostream base, which would
    // otherwise keep a dangling pointer.
    if (buffer_) buffer_->pubsync();
    rdbuf(nullptr);
}

void CLog::Attach(const char* fileName)
{
    // This and each later early return leave the CLog without a buffer, so it discards its text.
    if (!IsBareFileName(fileName)) return;
    const std::u16string name = Utf8ToWide(fileName);
    LogState& state = State();
    std::shared_ptr<LogFile> file;
    std::string note;
    {
        // Mode, folder and file are settled in one locked step, so two CLogs starting together on
        // one path find the same LogFile.
        std::lock_guard<std::mutex> guard(state.lock);
        LogMode mode = ResolveLogMode(state);
        if (mode == LogMode::Off) return;
        std::u16string folder = GetLogFolder(state, mode, name);
        if (folder.empty()) return;
        file = OpenLogFile(state, folder + name);
        if (!file) return;
        if (state.destinationNoteDue) {
            state.destinationNoteDue = false;
            note = "log-enabler DEST_DIR \"" + Printable(state.destination) + "\" is outside the log root " +
                   Printable(DriveRoot(state)) + "DEBUG_LOG\\ and is ignored\n";
        }
    }
    // Written straight to the file, ahead of this CLog's own text, and after the state lock is
    // released; that lock and the file's lock are never held together.
    if (!note.empty()) file->Write(note);
    buffer_ = std::make_unique<LineBuffer>(std::move(file));
    // Setting a buffer also clears the bad state left by the null one, which turns the output on.
    rdbuf(buffer_.get());
}

float GetElapsedSeconds()
{
    LogState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    float seconds = 0;
    // The ticks are subtracted as integers first, so large counter values lose no precision. A
    // difference of 100 at frequency 1000 gives 0.1.
    if (state.frequency != 0)
        seconds =
            static_cast<float>(static_cast<double>(state.end - state.start) / static_cast<double>(state.frequency));
    // Clearing the start lets the next "IN <<" take a new time; the frequency is kept.
    state.start = state.end = 0;
    return seconds;
}

// Dumps ----------------------------------------------------------------------------------------------------------

void DumpPublicDevmode(std::ostream& log, const DEVMODEW* devmode) { DumpPublicDevmode(log, devmode, kUnknownSize); }

void DumpPublicDevmode(std::ostream& log, const DEVMODEW* devmode, size_t available)
{
    log << "<PublicDevmode>" << std::endl;
    if (!devmode) {
        log << "no DEVMODE" << std::endl;
        return;
    }
    size_t extent = PublicExtent(devmode, available, log);
    // PublicExtent has already logged the reason.
    if (extent == 0) return;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(devmode);
    for (const PublicField& field : kPublicFields) {
        NameLine(log, field.name);
        // The field has to fit completely. With an extent of 100, dmTTOption at offset 98 ends
        // exactly there and is printed, while dmCollate at 100 is not.
        if (field.offset + FieldSize(field.kind) <= extent) FieldValue(log, bytes, field);
        else log << "(not in this DEVMODE)";
        log << std::endl;
    }
}

void DumpDmFields(std::ostream& log, const DEVMODEW* devmode) { DumpDmFields(log, devmode, kUnknownSize); }

void DumpDmFields(std::ostream& log, const DEVMODEW* devmode, size_t available)
{
    log << "<dmFields>" << std::endl;
    if (!devmode) {
        log << "no DEVMODE" << std::endl;
        return;
    }
    size_t extent = PublicExtent(devmode, available, log);
    if (extent == 0) return;
    // The header check alone is not enough: a dmSize of 72 passes it, but dmFields ends at byte
    // 76.
    if (offsetof(DEVMODEW, dmFields) + sizeof(DWORD) > extent) {
        log << "dmFields is not in this DEVMODE" << std::endl;
        return;
    }
    DWORD fields = 0;
    std::memcpy(&fields, reinterpret_cast<const BYTE*>(devmode) + offsetof(DEVMODEW, dmFields), sizeof fields);
    // Bits without a row are not shown. A value of 0x103 prints ON for dmOrientation, dmPaperSize
    // and dmCopies, and OFF for the rest.
    for (const DmFieldName& row : kDmFieldNameTable) {
        NameLine(log, row.name);
        log << ((fields & row.bit) ? "ON" : "OFF") << std::endl;
    }
}

void DumpPrivateDevmode(std::ostream& log, CDeviceModel* model) { DumpPrivate(log, model); }

void DumpPrivateDevmode(std::ostream& log, IDeviceModelMgr* manager) { DumpPrivate(log, manager); }

}  // namespace Qvpf
