// The wall clock (fixed by a setting), the local offset, counters and the file-time conversions.
#include <gtest/gtest.h>

#include <ctime>

#include "qvplatform/Platform.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace {

// The high half is widened before the shift; shifting a 32-bit value by 32 would not give the
// upper half.
ULONGLONG Count(const FILETIME& ft) { return (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }
// The first field is the low half: DWORD(t) keeps the lower 32 bits and the shift brings down the
// upper ones.
FILETIME Make(ULONGLONG t) { return FILETIME{DWORD(t), DWORD(t >> 32)}; }

TEST(FileTime, ConvertsKnownDatesBothWays)
{
    struct Case {
        SYSTEMTIME st;  // wDayOfWeek as Windows reports it
        bool known;     // count and day of the week are known; otherwise a round trip only
        // Units of 100 ns since the start of 1601. The case of 29 February 2000 adds to 1 January
        // 31 + 28 whole days of 864000000000 units, 86399 seconds of 10000000 and 999 ms as
        // 9990000.
        ULONGLONG count;
    } const cases[] = {
        {{1601, 1, 1, 1, 0, 0, 0, 0}, true, 0},
        {{1970, 1, 4, 1, 0, 0, 0, 0}, true, 116444736000000000ULL},
        {{2000, 1, 6, 1, 0, 0, 0, 0}, true, 125911584000000000ULL},
        {{2000, 2, 2, 29, 23, 59, 59, 999},
         true,
         125911584000000000ULL + (31ULL + 28) * 864000000000ULL + 86399ULL * 10000000ULL + 9990000ULL},
        {{2024, 12, 2, 31, 12, 0, 0, 500}, false, 0},
        {{30827, 12, 0, 31, 23, 59, 59, 999}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.st.wYear);
        FILETIME ft;
        ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
        if (c.known) {
            EXPECT_EQ(Count(ft), c.count);
        }
        SYSTEMTIME back{};
        // Converting back checks the fields even where no count is given, such as for the last
        // moment of the year 30827.
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        EXPECT_EQ(back.wYear, c.st.wYear);
        EXPECT_EQ(back.wMonth, c.st.wMonth);
        EXPECT_EQ(back.wDay, c.st.wDay);
        EXPECT_EQ(back.wHour, c.st.wHour);
        EXPECT_EQ(back.wMinute, c.st.wMinute);
        EXPECT_EQ(back.wSecond, c.st.wSecond);
        EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
        if (c.known) {
            EXPECT_EQ(back.wDayOfWeek, c.st.wDayOfWeek);
        }
    }
}

TEST(FileTime, RefusesInvalidTimes)
{
    // In turn: month 13, 29 February in two years that are not leap years, a year before 1601,
    // hour 24, minute 60, 1000 milliseconds, 31 April and day 0. The third field is the day of the
    // week and plays no part.
    const SYSTEMTIME invalid[] = {
        {2023, 13, 0, 1, 0, 0, 0, 0},   {2023, 2, 0, 29, 0, 0, 0, 0}, {1900, 2, 0, 29, 0, 0, 0, 0},
        {1600, 12, 0, 31, 0, 0, 0, 0},  {2023, 1, 0, 1, 24, 0, 0, 0}, {2023, 1, 0, 1, 0, 60, 0, 0},
        {2023, 1, 0, 1, 0, 0, 0, 1000}, {2023, 4, 0, 31, 0, 0, 0, 0}, {2023, 1, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& st : invalid) {
        FILETIME ft{};
        // Cleared on each pass, so that the code left by the case before cannot satisfy the check
        // below.
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    // 2000 is divisible by 400 and so a leap year, unlike 1900 in the list above.
    SYSTEMTIME leap{2000, 2, 0, 29, 0, 0, 0, 0};
    FILETIME ft;
    EXPECT_TRUE(SystemTimeToFileTime(&leap, &ft));
    // With the top bit set the count would be negative as a signed number, and the conversion
    // refuses it.
    FILETIME tooLarge = Make(0x8000000000000000ULL);
    SYSTEMTIME st;
    EXPECT_FALSE(FileTimeToSystemTime(&tooLarge, &st));
}

TEST(FileTime, CompareUsesTheWhole64Bits)
{
    // The third and fourth pairs have low halves that order the other way round than the high
    // halves, so comparing low halves first would fail. The last pair would come out reversed if
    // the counts were compared as signed numbers.
    struct Case {
        FILETIME a, b;
        LONG expected;
    } const cases[] = {
        {Make(0), Make(1), -1},
        {Make(5), Make(5), 0},
        {{0xFFFFFFFF, 0}, {0, 1}, -1},
        {{0, 2}, {0xFFFFFFFF, 1}, 1},
        {Make(0x7FFFFFFFFFFFFFFFULL), Make(0x8000000000000000ULL), -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareFileTime(&c.a, &c.b), c.expected);
        // Swapping the arguments must turn the sign round, and equal times stay 0.
        EXPECT_EQ(CompareFileTime(&c.b, &c.a), -c.expected);
    }
}

// These tests write settings and therefore run on the rooted fixture; the FileTime and Counters
// tests change none and do without it.
class FixedClock : public qvtest::RootedTest {};

TEST_F(FixedClock, SettingFixesSystemAndLocalTime)
{
    qvp::SetSetting("clock.fixed", "2026-03-01T23:30:15.25Z");
    // The offset is in minutes, positive to the east: 540 is nine hours, which takes 23:30 UTC to
    // 08:30 on the next day.
    qvp::SetSetting("clock.tzoffset", "540");
    SYSTEMTIME st{};
    GetSystemTime(&st);
    EXPECT_EQ(st.wYear, 2026);
    EXPECT_EQ(st.wMonth, 3);
    EXPECT_EQ(st.wDay, 1);
    EXPECT_EQ(st.wDayOfWeek, 0);  // a Sunday
    EXPECT_EQ(st.wHour, 23);
    EXPECT_EQ(st.wMinute, 30);
    EXPECT_EQ(st.wSecond, 15);
    // The fraction .25 of a second becomes 250 milliseconds.
    EXPECT_EQ(st.wMilliseconds, 250);

    GetLocalTime(&st);  // nine hours east: the next day
    EXPECT_EQ(st.wDay, 2);
    EXPECT_EQ(st.wHour, 8);
    EXPECT_EQ(st.wMinute, 30);

    FILETIME now, local, back;
    GetSystemTimeAsFileTime(&now);
    ASSERT_TRUE(FileTimeToLocalFileTime(&now, &local));
    // Nine hours are 540 * 60 * 10000000 = 324000000000 units, more than 32 bits hold, so the
    // conversion must carry into the high half.
    EXPECT_EQ(Count(local) - Count(now), 540ULL * 60 * 10000000);
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    EXPECT_EQ(Count(back), Count(now));

    // A new offset takes effect at the next call: five hours west of 23:30 is 18:30 on the same
    // day.
    qvp::SetSetting("clock.tzoffset", "-300");
    GetLocalTime(&st);
    EXPECT_EQ(st.wDay, 1);
    EXPECT_EQ(st.wHour, 18);
}

// A UTC time (a job's submission time) as local time: of the clock's zone, or of a zone without daylight saving.
TEST_F(FixedClock, UtcTimeToLocalTimeOfAZone)
{
    qvp::SetSetting("clock.tzoffset", "-330");
    const SYSTEMTIME utc{2025, 3, 0, 5, 2, 10, 0, 0};
    SYSTEMTIME local{};
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));  // 5.5 hours west: the day before
    EXPECT_EQ(local.wDay, 4);
    EXPECT_EQ(local.wHour, 20);
    EXPECT_EQ(local.wMinute, 40);
    EXPECT_EQ(local.wDayOfWeek, 2);  // 4 March 2025 was a Tuesday

    // Zeroed dates mean a zone without daylight saving, the one kind of zone this conversion
    // accepts.
    TIME_ZONE_INFORMATION zone{};
    // Bias is what is added to local time to reach UTC, so its sign is opposite to that of the
    // clock.tzoffset setting: -540 takes 02:10 to 11:10.
    zone.Bias = -540;  // nine hours east
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&zone, &utc, &local));
    EXPECT_EQ(local.wDay, 5);
    EXPECT_EQ(local.wHour, 11);

    // A month in DaylightDate says that the zone has daylight saving. The call then refuses
    // instead of answering a time that could be an hour off.
    zone.DaylightDate.wMonth = 3;
    EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(&zone, &utc, &local));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    const SYSTEMTIME invalid{2025, 13, 0, 5, 2, 10, 0, 0};
    EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(nullptr, &invalid, &local));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, nullptr));
}

// The tick counts stand still under a fixed clock, so elapsed times read 0, and run again when it is cleared.
TEST_F(FixedClock, TickCountsStandStillUnderAFixedClock)
{
    qvp::SetSetting("clock.fixed", "2026-03-01T23:30:15.25Z");
    ULONGLONG ticks64 = GetTickCount64();
    DWORD ticks = GetTickCount();
    Sleep(20);
    EXPECT_EQ(GetTickCount64(), ticks64);
    EXPECT_EQ(GetTickCount(), ticks);
    // The 32-bit count is the lower half of the 64-bit one, so both must stand at the same moment.
    EXPECT_EQ(GetTickCount(), static_cast<DWORD>(ticks64));

    qvp::SetSetting("clock.fixed", "");
    // A new starting value is read because ticks taken under the fixed clock need not relate to
    // the running ones.
    ULONGLONG running = GetTickCount64();
    Sleep(20);
    EXPECT_GE(GetTickCount64() - running, 20u);
}

TEST_F(FixedClock, AnInvalidSettingLeavesTheClockRunning)
{
    qvp::SetSetting("clock.fixed", "yesterday");
    SYSTEMTIME st{};
    GetSystemTime(&st);
    time_t now = time(nullptr);
    tm utc;
    gmtime_r(&now, &utc);
    // Only year and month are compared, since the two clocks are read one after the other. The tm
    // fields count years from 1900 and months from 0, hence the additions.
    EXPECT_EQ(st.wYear, utc.tm_year + 1900);
    EXPECT_EQ(st.wMonth, utc.tm_mon + 1);
}

TEST(Counters, RunForwardAtTheirFrequency)
{
    LARGE_INTEGER frequency, before, after;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 10000000);
    // Read before the first counter value and again after the last, so this interval also spans
    // the whole sleep.
    ULONGLONG ticks = GetTickCount64();
    ASSERT_TRUE(QueryPerformanceCounter(&before));
    Sleep(20);
    ASSERT_TRUE(QueryPerformanceCounter(&after));
    // A fiftieth of the frequency is 200000 ticks, which is 20 ms. Only a lower bound is checked
    // because a sleep may last longer.
    EXPECT_GE(after.QuadPart - before.QuadPart, frequency.QuadPart / 50);
    EXPECT_GE(GetTickCount64() - ticks, 20u);
}

}  // namespace
