// Wall clock, tick counts, the performance counter and the conversions between SYSTEMTIME and FILETIME.
#include "sync/Clock.h"

#include <time.h>

#include <cstdio>
#include <optional>

#include "core/SettingsCache.h"
#include "win/sync.h"

namespace qvp::clock {
namespace {

constexpr int64_t kTicksPerSecond = 10'000'000;  // FILETIME counts 100-ns units
constexpr int64_t kTicksPerDay = kTicksPerSecond * 86'400;
constexpr int64_t kUnixEpochTicks = 116'444'736'000'000'000;  // 1970-01-01 as a FILETIME count
constexpr int64_t kMaxFileTime = 0x7FFFFFFFFFFFFFFF;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

constexpr void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

constexpr unsigned DaysInMonth(int64_t y, unsigned m)
{
    constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

std::optional<int64_t> ParseFixed(const std::string& text)
{
    int y, mo, d, h, mi, s, consumed = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &consumed) != 6)
        return std::nullopt;
    SYSTEMTIME st{static_cast<WORD>(y),  static_cast<WORD>(mo), 0, static_cast<WORD>(d), static_cast<WORD>(h),
                  static_cast<WORD>(mi), static_cast<WORD>(s),  0};
    std::string rest = text.substr(static_cast<size_t>(consumed));
    if (!rest.empty() && rest[0] == '.') {
        int ms = 0, digits = 0;
        size_t i = 1;
        for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i, ++digits)
            if (digits < 3) ms = ms * 10 + (rest[i] - '0');
        if (digits == 0) return std::nullopt;
        for (; digits < 3; ++digits) ms *= 10;
        st.wMilliseconds = static_cast<WORD>(ms);
        rest = rest.substr(i);
    }
    if (rest != "Z" && !rest.empty()) return std::nullopt;
    FILETIME ft;
    if (!SystemTimeToFileTime(&st, &ft)) return std::nullopt;
    return (static_cast<int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// "clock.fixed": a time the clock stands at; one that is not a valid time is ignored.
std::optional<int64_t> FixedSetting(const settings::Snapshot& now)
{
    const std::string* text = now.Find("clock.fixed");
    if (!text || text->empty()) return std::nullopt;
    return ParseFixed(*text);
}

// "clock.tzoffset": minutes east of UTC, within a day either way.
std::optional<int64_t> OffsetSetting(const settings::Snapshot& now)
{
    const std::string* text = now.Find("clock.tzoffset");
    if (!text || text->empty()) return std::nullopt;
    try {
        size_t used = 0;
        long minutes = std::stol(*text, &used);
        if (used == text->size() && minutes >= -24 * 60 && minutes <= 24 * 60) return minutes;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// A clock setting as of now; none when the state cannot be read, so the clock keeps running.
std::optional<int64_t> ClockSetting(settings::Derived<std::optional<int64_t>>& derived)
{
    try {
        return derived.Get(settings::Current());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<int64_t> FixedFileTime()
{
    thread_local settings::Derived<std::optional<int64_t>> fixed(&FixedSetting);
    return ClockSetting(fixed);
}

int64_t NowFileTime()
{
    if (auto t = FixedFileTime()) return *t;
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return kUnixEpochTicks + ts.tv_sec * kTicksPerSecond + ts.tv_nsec / 100;
}

int64_t LocalOffsetMinutes()
{
    thread_local settings::Derived<std::optional<int64_t>> offset(&OffsetSetting);
    if (auto minutes = ClockSetting(offset)) return *minutes;
    time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    return local.tm_gmtoff / 60;
}

}  // namespace qvp::clock

namespace {

void ToFileTime(int64_t t, LPFILETIME ft)
{
    ft->dwLowDateTime = static_cast<DWORD>(t);
    ft->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(t) >> 32);
}

int64_t FromFileTime(const FILETIME* ft)
{
    return static_cast<int64_t>((static_cast<uint64_t>(ft->dwHighDateTime) << 32) | ft->dwLowDateTime);
}

int64_t Monotonic(clockid_t id)
{
    timespec ts;
    clock_gettime(id, &ts);
    return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
}

}  // namespace

using namespace qvp::clock;

// GetSystemTime: UTC now, or the fixed time of "clock.fixed".
void GetSystemTime(LPSYSTEMTIME lpSystemTime)
{
    FILETIME ft;
    ToFileTime(NowFileTime(), &ft);
    FileTimeToSystemTime(&ft, lpSystemTime);
}

// GetLocalTime: GetSystemTime shifted by the local offset ("clock.tzoffset" or the host's).
void GetLocalTime(LPSYSTEMTIME lpSystemTime)
{
    FILETIME utc, local;
    ToFileTime(NowFileTime(), &utc);
    FileTimeToLocalFileTime(&utc, &local);
    FileTimeToSystemTime(&local, lpSystemTime);
}

// GetSystemTimeAsFileTime: as on Windows, with the fixed clock honoured.
void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime)
{
    if (lpSystemTimeAsFileTime) ToFileTime(NowFileTime(), lpSystemTimeAsFileTime);
}

// GetTickCount64: milliseconds since the host booted, counting suspended time as Windows does. A fixed clock
// stands still here too, so that what a run measures between two readings is 0: the count is then the fixed
// time's milliseconds since 1601, the same for every reading under the same setting.
ULONGLONG GetTickCount64()
{
    if (auto t = FixedFileTime()) return static_cast<ULONGLONG>(*t / 10'000);
    return static_cast<ULONGLONG>(Monotonic(CLOCK_BOOTTIME) / 1'000'000);
}

// GetTickCount: the low 32 bits of GetTickCount64; wraps after 49.7 days as on Windows.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

// QueryPerformanceCounter: a monotonic count at QueryPerformanceFrequency (10 MHz, as on most Windows 10 hosts).
BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount)
{
    if (!lpPerformanceCount) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    lpPerformanceCount->QuadPart = Monotonic(CLOCK_MONOTONIC) / 100;
    return TRUE;
}

// QueryPerformanceFrequency: 10,000,000 counts per second.
BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency)
{
    if (!lpFrequency) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    lpFrequency->QuadPart = 10'000'000;
    return TRUE;
}

// SystemTimeToFileTime: years 1601 to 30827 with valid fields; wDayOfWeek is ignored; otherwise FALSE with
// ERROR_INVALID_PARAMETER.
BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME lpFileTime)
{
    using namespace qvp::clock;
    if (!st || !lpFileTime || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 ||
        st->wDay < 1 || st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 ||
        st->wSecond > 59 || st->wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) - DaysFromCivil(1601, 1, 1);
    int64_t t = days * kTicksPerDay + ((st->wHour * 60LL + st->wMinute) * 60 + st->wSecond) * kTicksPerSecond +
                st->wMilliseconds * 10'000LL;
    ToFileTime(t, lpFileTime);
    return TRUE;
}

// FileTimeToSystemTime: values from 0x8000000000000000 on fail with ERROR_INVALID_PARAMETER, as on Windows.
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime)
{
    using namespace qvp::clock;
    if (!lpFileTime || !lpSystemTime || (lpFileTime->dwHighDateTime & 0x80000000)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t t = FromFileTime(lpFileTime);
    int64_t days = t / kTicksPerDay;
    int64_t rest = t % kTicksPerDay;
    int64_t y;
    unsigned m, d;
    CivilFromDays(days + DaysFromCivil(1601, 1, 1), &y, &m, &d);
    lpSystemTime->wYear = static_cast<WORD>(y);
    lpSystemTime->wMonth = static_cast<WORD>(m);
    lpSystemTime->wDay = static_cast<WORD>(d);
    lpSystemTime->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
    lpSystemTime->wHour = static_cast<WORD>(rest / (3600 * kTicksPerSecond));
    lpSystemTime->wMinute = static_cast<WORD>(rest / (60 * kTicksPerSecond) % 60);
    lpSystemTime->wSecond = static_cast<WORD>(rest / kTicksPerSecond % 60);
    lpSystemTime->wMilliseconds = static_cast<WORD>(rest / 10'000 % 1000);
    return TRUE;
}

namespace {
BOOL Shift(const FILETIME* in, LPFILETIME out, int64_t minutes)
{
    if (!in || !out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t t = FromFileTime(in) + minutes * 60 * 10'000'000LL;
    if (t < 0 || t > kMaxFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ToFileTime(t, out);
    return TRUE;
}
}  // namespace

// FileTimeToLocalFileTime: adds the current local offset to any time, as Windows does (it, too, uses
// today's daylight-saving state for every date).
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime)
{
    return Shift(lpFileTime, lpLocalFileTime, LocalOffsetMinutes());
}

// LocalFileTimeToFileTime: the reverse of FileTimeToLocalFileTime.
BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime)
{
    return Shift(lpLocalFileTime, lpFileTime, -LocalOffsetMinutes());
}

// CompareFileTime: -1, 0 or 1, comparing the unsigned 64-bit counts.
LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2)
{
    uint64_t a = static_cast<uint64_t>(FromFileTime(lpFileTime1));
    uint64_t b = static_cast<uint64_t>(FromFileTime(lpFileTime2));
    return a < b ? -1 : a > b ? 1 : 0;
}

// SystemTimeToTzSpecificLocalTime: the UTC time shifted by the zone's standard bias, or by the clock's local
// offset for the current zone.
BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* lpTimeZoneInformation,
                                     const SYSTEMTIME* lpUniversalTime, LPSYSTEMTIME lpLocalTime)
{
    if (!lpUniversalTime || !lpLocalTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t minutes = 0;
    if (!lpTimeZoneInformation) {
        minutes = LocalOffsetMinutes();
    } else if (lpTimeZoneInformation->DaylightDate.wMonth != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    } else {
        minutes = -(static_cast<int64_t>(lpTimeZoneInformation->Bias) + lpTimeZoneInformation->StandardBias);
    }
    FILETIME utc, local;
    if (!SystemTimeToFileTime(lpUniversalTime, &utc) || !Shift(&utc, &local, minutes)) return FALSE;
    return FileTimeToSystemTime(&local, lpLocalTime);
}

// GetTimeZoneInformation: the zone of the clock's local offset (the one GetLocalTime uses) with no daylight saving
// time, so TIME_ZONE_ID_UNKNOWN. Differs: the zone has no names and no daylight rules, whatever the host's zone has.
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION lpTimeZoneInformation)
{
    if (!lpTimeZoneInformation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return TIME_ZONE_ID_INVALID;
    }
    *lpTimeZoneInformation = TIME_ZONE_INFORMATION{};
    lpTimeZoneInformation->Bias = static_cast<LONG>(-LocalOffsetMinutes());
    return TIME_ZONE_ID_UNKNOWN;
}
