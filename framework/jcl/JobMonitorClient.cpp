#include "framework/jcl/JobMonitorClient.h"

#include <cstring>
#include <string_view>

#include "framework/jcl/JobInfoRecord.h"
#include "framework/jcl/JobMonitorLibrary.h"
#include "framework/model/IDeviceModelMgr.h"
#include "framework/util/TextConversion.h"
#include "win/sync.h"

namespace Qvpf {

namespace {

namespace R = JobMonitorRecordLayout;
namespace X = JobMonitorExtensionLayout;

constexpr int64_t kSecondsPerDay = 86400;
// FILETIME ticks (100 ns) per second, and the seconds from 1601 to 1970.
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kEpochSeconds = 11644473600;

// The job kinds by job type (member 17); any other type is a normal print.
struct KindByType {
    std::string_view type;
    uint32_t kind;
};
constexpr KindByType kKinds[] = {
    {"SecurePrint", kJobMonitorSecurePrint},
    {"SamplePrint", kJobMonitorSamplePrint},
    {"DelayedPrint", kJobMonitorDelayedPrint},
    {"SaveToMailBox", kJobMonitorSaveToMailBox},
    {"Form", kJobMonitorForm},
    {"Fax", kJobMonitorFaxWithDestination},
};

// The line start of a fax text that names a destination.
constexpr std::string_view kDestinationAttribute = "@PJL SET JOBATTR=\"@DESE";

void PutU32(BYTE* bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<BYTE>(value >> (8 * i));
}

void PutU64(BYTE* bytes, size_t offset, uint64_t value)
{
    for (int i = 0; i < 8; ++i) bytes[offset + i] = static_cast<BYTE>(value >> (8 * i));
}

uint32_t GetU32(const BYTE* bytes, size_t offset)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
    return value;
}

// Writes the text into a field of width characters: at most width - 1 of them, never half a surrogate
// pair, then zeros to the field's end.
void PutText(BYTE* bytes, size_t offset, size_t width, std::u16string_view text)
{
    size_t count = std::min(text.size(), width - 1);
    if (count > 0 && count < text.size() && text[count - 1] >= 0xD800 && text[count - 1] <= 0xDBFF) --count;
    for (size_t i = 0; i < width; ++i) {
        const char16_t c = i < count ? text[i] : u'\0';
        bytes[offset + 2 * i] = static_cast<BYTE>(c & 0xFF);
        bytes[offset + 2 * i + 1] = static_cast<BYTE>(c >> 8);
    }
}

// The text of a field, up to its first zero.
std::u16string GetText(const BYTE* bytes, size_t offset, size_t width)
{
    std::u16string text;
    for (size_t i = 0; i < width; ++i) {
        const char16_t c = static_cast<char16_t>(bytes[offset + 2 * i] | (bytes[offset + 2 * i + 1] << 8));
        if (c == u'\0') break;
        text += c;
    }
    return text;
}

// A member's text as UTF-16: a UTF-8 record's text converts directly, so no character is lost on the way
// through the ANSI code page.
std::u16string MemberText(const CJobInfoRecord& record, DWORD member)
{
    const std::string text = record.GetString(member);
    return record.IsUtf8() ? Utf8ToWide(text) : AnsiToWide(text);
}

int64_t Seconds(const FILETIME& time)
{
    const int64_t ticks =
        static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    return ticks / kTicksPerSecond - kEpochSeconds;
}

FILETIME FileTime(int64_t seconds)
{
    const uint64_t ticks = static_cast<uint64_t>((seconds + kEpochSeconds) * kTicksPerSecond);
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

int64_t Now()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return Seconds(now);
}

}  // namespace

CJobMonitorClient::CJobMonitorClient() { Reset(); }

CJobMonitorClient::~CJobMonitorClient()
{
    // A client dropped with its connection open still ends it, so the library keeps no stale connection.
    if (handle_) ZorLibLoader_Uninit(handle_);
}

void CJobMonitorClient::Reset()
{
    handle_ = nullptr;
    record_.fill(0);
    extension_.fill(0);
    PutU32(record_.data(), R::kRecordSize, R::kSize);
    PutU32(record_.data(), R::kFixed1, 2);
    PutU32(record_.data(), R::kFixed2, 1);
    PutU32(record_.data(), R::kFixed3, 1);
    PutU32(extension_.data(), X::kRecordSize, X::kSize);
    clientId_.clear();
    clientIdKept_ = false;
    sent_ = false;
    delayedPrintTime_ = 0;
}

void CJobMonitorClient::Init()
{
    if (handle_) ZorLibLoader_Uninit(handle_);
    Reset();
}

int CJobMonitorClient::Close()
{
    if (handle_) ZorLibLoader_Uninit(handle_);
    Reset();
    return 1;
}

bool CJobMonitorClient::Open(CJobInfoRecord* record, IDeviceModelMgr* manager)
{
    if (handle_) Close();
    handle_ = ZorLibLoader_Init();
    if (!handle_) return false;

    LPCWSTR id = ZorLibLoader_GetClientId(handle_);
    if (!id) {
        Close();
        return false;
    }
    // The id is kept only whole: a cut id would name another client in the job's monitor id. An id longer
    // than the kept bytes can hold is never read past that length.
    std::u16string wide;
    while (wide.size() <= kJobMonitorClientIdBytes && id[wide.size()]) wide += id[wide.size()];
    const std::string ansi = wide.size() <= kJobMonitorClientIdBytes ? WideToAnsi(wide) : std::string();
    clientIdKept_ = wide.size() <= kJobMonitorClientIdBytes && (wide.empty() || !ansi.empty()) &&
                    ansi.size() <= kJobMonitorClientIdBytes;
    clientId_ = clientIdKept_ ? ansi : std::string();
    sent_ = false;

    WCHAR jobId[kZorLibJobIdChars] = {};
    if (!ZorLibLoader_GetJobId(handle_, jobId)) {
        Close();
        return false;
    }
    PutText(extension_.data(), X::kJobId, X::kJobIdChars, jobId);

    FillDocumentInfo(record);
    FillFinishingInfo(manager);
    if (record && record->GetString(kJobType) == "Fax") FillMonitorInfo(record);
    return true;
}

void CJobMonitorClient::FillDocumentInfo(CJobInfoRecord* record)
{
    if (!record) return;
    BYTE* rec = record_.data();
    BYTE* ext = extension_.data();
    PutText(ext, X::kDocumentName, X::kDocumentNameChars, MemberText(*record, kDocumentName));
    PutText(rec, R::kPrinterName, R::kPrinterNameChars, MemberText(*record, kPrinterName));
    PutText(rec, R::kUserName, R::kUserNameChars, MemberText(*record, kUserName));
    const std::u16string port = MemberText(*record, kPortName);
    PutText(rec, R::kPortName, R::kPortNameChars, port);
    PutText(ext, X::kPortName, X::kPortNameChars, port);
    PutText(ext, X::kFormName, X::kFormNameChars, MemberText(*record, kFormName));

    const std::string type = record->GetString(kJobType);
    uint32_t kind = kJobMonitorNormal;
    for (const KindByType& entry : kKinds)
        if (type == entry.type) kind = entry.kind;
    PutU32(ext, X::kJobKind, kind);

    // Member 10 names the job to the printer as "CLIENT.JOB"; an id that cannot be given whole is not given.
    const std::u16string jobId = GetText(ext, X::kJobId, X::kJobIdChars);
    const std::string jobAnsi = WideToAnsi(jobId);
    if (!clientIdKept_ || (jobAnsi.empty() && !jobId.empty()) || jobAnsi.size() >= X::kJobIdChars) return;
    if (clientId_.empty() && jobAnsi.empty()) return;
    if (clientId_.size() + 1 + jobAnsi.size() + 1 > kJobMonitorIdBytes) return;
    record->SetString(kJobMonitorId, clientId_ + "." + jobAnsi);
}

void CJobMonitorClient::FillFinishingInfo(IDeviceModelMgr* manager)
{
    std::string staple;
    const bool offered = manager && SUCCEEDED(manager->GetOption(std::string("StapleInMenu"), &staple)) &&
                         staple != "Off";
    PutU32(extension_.data(), X::kStapleOffered, offered ? 1 : 0);
    int time = 0;
    if (!manager || FAILED(manager->GetOption(std::string("DelayedPrintTime"), &time))) time = 0;
    delayedPrintTime_ = static_cast<WORD>(time);
}

void CJobMonitorClient::FillMonitorInfo(CJobInfoRecord* record)
{
    if (!record) return;
    BYTE* ext = extension_.data();
    PutText(ext, X::kFaxLine1, X::kFaxLineChars, MemberText(*record, kFaxLine1));
    PutText(ext, X::kFaxLine2, X::kFaxLineChars, MemberText(*record, kFaxLine2));
    const std::string text = record->GetString(kFaxJobText);
    uint32_t kind = kJobMonitorFax;
    size_t start = 0;
    while (start < text.size()) {
        if (std::string_view(text).substr(start, kDestinationAttribute.size()) == kDestinationAttribute) {
            kind = kJobMonitorFaxWithDestination;
            break;
        }
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    PutU32(ext, X::kJobKind, kind);
}

uint32_t CJobMonitorClient::DelaySeconds(int64_t now, WORD setting)
{
    const int hour = setting >> 8;
    const int minute = setting & 0xFF;
    if (hour > 23 || minute > 59) return 0;
    const FILETIME utc = FileTime(now);
    FILETIME local{};
    SYSTEMTIME today{};
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &today)) return 0;
    // The start is worked out on the local calendar: tomorrow when the time of day has passed (an equal
    // hour and minute stay today).
    SYSTEMTIME start{};
    start.wYear = today.wYear;
    start.wMonth = today.wMonth;
    start.wDay = today.wDay;
    start.wHour = static_cast<WORD>(hour);
    start.wMinute = static_cast<WORD>(minute);
    FILETIME startLocal{}, startUtc{};
    if (!SystemTimeToFileTime(&start, &startLocal) || !LocalFileTimeToFileTime(&startLocal, &startUtc)) return 0;
    int64_t at = Seconds(startUtc);
    if (hour * 60 + minute < today.wHour * 60 + today.wMinute) at += kSecondsPerDay;
    // A start within the current minute has been reached already: no delay rather than a wrapped one.
    return at > now ? static_cast<uint32_t>(at - now) : 0;
}

void CJobMonitorClient::SetJobInfo()
{
    sent_ = false;
    if (!handle_) return;
    const int64_t now = Now();
    BYTE* ext = extension_.data();
    PutU32(ext, X::kTimeStamp, static_cast<uint32_t>(now));
    const uint32_t delay = GetU32(ext, X::kJobKind) == kJobMonitorDelayedPrint ? DelaySeconds(now, delayedPrintTime_)
                                                                               : 0;
    PutU32(ext, X::kDelay, delay);
    PutU64(record_.data(), R::kExtension, reinterpret_cast<uintptr_t>(extension_.data()));
    sent_ = ZorLibLoader_Set(handle_, record_.data()) == 1;
}

}  // namespace Qvpf
