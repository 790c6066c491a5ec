// User and computer names, locale information, version checks, the processor, and debug output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "support/TempRoot.h"
#include "win/debug.h"
#include "windows.h"

namespace {

// Checks the system queries against settings: each test sets a value, calls the Windows function
// and compares the result, the returned count and the last error. Counts are in-out, so they are
// set again before a call that depends on them. Info and AtLeast wrap the longer locale and
// version calls so that cases fit on one line. The debug output and processor tests use no
// settings and run without the fixture.
class SystemInfo : public qvtest::RootedTest {};

// A debugger sees each text whole while it listens, and nothing once it stops; the listener it replaced is
// handed back so that it can be put back.
TEST(DebugOutput, ReachesTheListenerWhileSet)
{
    std::vector<std::u16string> first, second;
    // Whatever listener was installed before is kept here and put back at the end, because the
    // lambdas refer to local vectors that die with the test.
    const qvp::DebugOutputListener before =
        qvp::SetDebugOutputListener([&](std::u16string_view text) { first.emplace_back(text); });
    OutputDebugStringW(u"one\n");
    // Installing the second listener returns the first one, which is moved back in below and then
    // hears "three".
    qvp::DebugOutputListener replaced =
        qvp::SetDebugOutputListener([&](std::u16string_view text) { second.emplace_back(text); });
    ASSERT_TRUE(replaced);
    OutputDebugStringW(u"two");
    // A null text adds no entry: second ends up holding "two" alone.
    OutputDebugStringW(nullptr);
    qvp::SetDebugOutputListener(std::move(replaced));
    OutputDebugStringW(u"three");
    qvp::SetDebugOutputListener(before);
    OutputDebugStringW(u"unheard");
    EXPECT_EQ(first, (std::vector<std::u16string>{u"one\n", u"three"}));
    EXPECT_EQ(second, std::vector<std::u16string>{u"two"});
}

// "printuser" has 9 characters, so 10 is the size needed with the terminator. Both failure and
// success report 10.
TEST_F(SystemInfo, UserNameCountsTheTerminator)
{
    qvp::SetSetting("user.name", "printuser");
    WCHAR name[16];
    DWORD count = 0;
    EXPECT_FALSE(GetUserNameW(nullptr, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(count, 10u);
    // Nine would hold the letters but not the terminator, so the call fails and writes the needed
    // size back.
    count = 9;
    EXPECT_FALSE(GetUserNameW(name, &count));
    EXPECT_EQ(count, 10u);
    count = 10;
    ASSERT_TRUE(GetUserNameW(name, &count));
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(std::u16string(name), u"printuser");
    char narrow[16];
    count = sizeof narrow;
    ASSERT_TRUE(GetUserNameA(narrow, &count));
    EXPECT_EQ(std::string(narrow), "printuser");
}

// Unlike the user name, a successful call here reports the length without the terminator, while a
// failed one reports the size with it.
TEST_F(SystemInfo, ComputerNameIsANetBiosName)
{
    WCHAR name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD count = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(GetComputerNameW(name, &count));
    // Built from the returned count, so a count that included the terminator would add a null to
    // the string.
    std::u16string host(name, count);
    EXPECT_FALSE(host.empty());
    EXPECT_LE(host.size(), 15u);
    for (char16_t c : host) {
        EXPECT_FALSE(c >= u'a' && c <= u'z');
        EXPECT_NE(c, u'.');
    }

    qvp::SetSetting("computer.name", "PRINTSERVER01");
    // The name has 13 letters, so a buffer of 13 lacks room for the terminator: the call asks for
    // 14, and the later success reports 13.
    count = 13;
    EXPECT_FALSE(GetComputerNameW(name, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
    EXPECT_EQ(count, 14u);
    count = 16;
    ASSERT_TRUE(GetComputerNameW(name, &count));
    EXPECT_EQ(count, 13u);
    EXPECT_EQ(std::u16string(name), u"PRINTSERVER01");

    // The 21 letters are cut to the 15 a NetBIOS name may have; the call succeeds rather than
    // reporting an error.
    qvp::SetSetting("computer.name", "AVERYLONGCOMPUTERNAME");
    count = 16;
    ASSERT_TRUE(GetComputerNameW(name, &count));
    EXPECT_EQ(std::u16string(name), u"AVERYLONGCOMPUT");
}

// A process that stands for another computer (a client printing to a shared printer) names it in its
// environment; the setting stays the machine's own.
TEST_F(SystemInfo, AProcessMayStandForAnotherComputer)
{
    qvp::SetSetting("computer.name", "PRINTSERVER01");
    // The environment variable wins over the setting made just above.
    setenv("QVPLATFORM_COMPUTER", "CLIENT7", 1);
    WCHAR name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD count = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(GetComputerNameW(name, &count));
    EXPECT_EQ(std::u16string(name), u"CLIENT7");
    // The environment belongs to the whole process, so the variable must go before other tests ask
    // for the name. The setting then shows through again.
    unsetenv("QVPLATFORM_COMPUTER");
    count = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(GetComputerNameW(name, &count));
    EXPECT_EQ(std::u16string(name), u"PRINTSERVER01");
}

// Returns the locale text, or "<failed>" when the call returns 0, a value that matches no expected
// text. The API's count includes the terminator, hence n - 1.
std::u16string Info(LCID lcid, LCTYPE type)
{
    WCHAR text[32] = {};
    int n = GetLocaleInfoW(lcid, type, text, 32);
    return n > 0 ? std::u16string(text, static_cast<size_t>(n - 1)) : u"<failed>";
}

TEST_F(SystemInfo, LocaleTableAnswers)
{
    // An LCID holds the primary language in its low ten bits and the sub-language above them.
    // 0x0409 is language 9 with sub-language 1; 0x0009 has sub-language 0 and is expected to give
    // the same country code, 1.
    struct Case {
        LCID lcid;
        LCTYPE type;
        const char16_t* expected;
    } const cases[] = {
        {0x0409, LOCALE_ICOUNTRY, u"1"},
        {0x0409, LOCALE_IMEASURE, u"1"},
        {0x0409, LOCALE_IPAPERSIZE, u"1"},
        {0x0809, LOCALE_ICOUNTRY, u"44"},
        {0x0809, LOCALE_IPAPERSIZE, u"9"},
        {0x0407, LOCALE_SDECIMAL, u","},
        {0x0407, LOCALE_STHOUSAND, u"."},
        {0x0407, LOCALE_IMEASURE, u"0"},
        {0x040c, LOCALE_SISO639LANGNAME, u"fr"},
        {0x0411, LOCALE_IDEFAULTANSICODEPAGE, u"932"},
        {0x0411, LOCALE_IDATE, u"2"},
        {0x0804, LOCALE_SISO3166CTRYNAME, u"CN"},
        {0x0419, LOCALE_ICOUNTRY, u"7"},
        {0x0408, LOCALE_ICOUNTRY, u"30"},
        {0x0402, LOCALE_ICOUNTRY, u"359"},
        {0x0407, LOCALE_ILANGUAGE, u"0407"},
        {0x0009, LOCALE_ICOUNTRY, u"1"},  // English, no sub-language
    };
    for (const auto& c : cases)
        EXPECT_EQ(Info(c.lcid, c.type), c.expected) << std::hex << c.lcid << " " << c.type;
}

TEST_F(SystemInfo, UserLocaleComesFromTheSettingsWithOverrides)
{
    EXPECT_EQ(GetUserDefaultLCID(), 0x0409u);
    qvp::SetSetting("locale.lcid", "0x0407");
    EXPECT_EQ(GetUserDefaultLCID(), 0x0407u);
    EXPECT_EQ(GetUserDefaultLangID(), 0x0407);
    EXPECT_EQ(GetThreadLocale(), 0x0407u);

    // With LOCALE_RETURN_NUMBER the buffer receives a DWORD instead of text. Its size is still
    // counted in WCHARs, so the four bytes are passed, and returned, as 2.
    DWORD number = 0;
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_RETURN_NUMBER | LOCALE_ICOUNTRY,
                             reinterpret_cast<LPWSTR>(&number), sizeof number / sizeof(WCHAR)),
              2);
    EXPECT_EQ(number, 49u);

    // These override single values of the user's locale, 0x0407 by now, whose table answers are
    // "49" and ",".
    qvp::SetSetting("locale.icountry", "41");
    qvp::SetSetting("locale.sdecimal", ".");
    EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY), u"41");
    // Naming the user's locale by its number gets the override too, not just LOCALE_USER_DEFAULT.
    EXPECT_EQ(Info(0x0407, LOCALE_SDECIMAL), u".");
    EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY | LOCALE_NOUSEROVERRIDE), u"49");
    EXPECT_EQ(Info(0x0409, LOCALE_ICOUNTRY), u"1") << "overrides belong to the user's locale only";
}

TEST_F(SystemInfo, LocaleInfoSizesAndErrors)
{
    // "en" and its terminator make 3, so the buffer of 2 below is one short.
    EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_SISO639LANGNAME, nullptr, 0), 3);
    WCHAR two[2];
    EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_SISO639LANGNAME, two, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_RETURN_NUMBER | LOCALE_ICOUNTRY, nullptr, 0), 2);
    // The decimal separator is text and has no numeric form, so the flag is refused.
    EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_RETURN_NUMBER | LOCALE_SDECIMAL, two, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
    EXPECT_EQ(GetLocaleInfoW(0x0409, 0x7777, two, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
    // An unknown locale is an invalid parameter, whereas an unknown type, as above, counts as
    // invalid flags.
    EXPECT_EQ(GetLocaleInfoW(0x2a2a, LOCALE_ICOUNTRY, two, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    char narrow[8];
    EXPECT_EQ(GetLocaleInfoA(0x0407, LOCALE_STHOUSAND, narrow, sizeof narrow), 2);
    EXPECT_EQ(std::string(narrow), ".");
    // The narrow call counts bytes, so the same DWORD is 4 here and 2 in the wide call.
    EXPECT_EQ(GetLocaleInfoA(0x0407, LOCALE_RETURN_NUMBER | LOCALE_ICOUNTRY, narrow, sizeof narrow), 4);
}

TEST_F(SystemInfo, VersionFollowsTheSetting)
{
    // The size field tells the call which structure it was given, so it must be set before the
    // cast pointer is passed.
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&info)));
    EXPECT_EQ(info.dwMajorVersion, 10u);
    EXPECT_EQ(info.dwMinorVersion, 0u);
    EXPECT_EQ(info.dwBuildNumber, 19045u);
    EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    EXPECT_EQ(info.wProductType, VER_NT_WORKSTATION);

    qvp::SetSetting("os.version", "6.1.7601");
    qvp::SetSetting("os.servicepack", "1");
    OSVERSIONINFOA narrow{};
    // 148 is the full OSVERSIONINFOA: five DWORDs (20 bytes) and 128 characters of service pack
    // text.
    narrow.dwOSVersionInfoSize = 148;
    ASSERT_TRUE(GetVersionExA(&narrow));
    EXPECT_EQ(narrow.dwMajorVersion, 6u);
    EXPECT_EQ(narrow.dwMinorVersion, 1u);
    EXPECT_EQ(std::string(narrow.szCSDVersion), "Service Pack 1");

    narrow.dwOSVersionInfoSize = 100;
    EXPECT_FALSE(GetVersionExA(&narrow));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

// Asks whether the system version meets the given one. The same condition goes into the mask for
// major, minor and service pack, so VER_EQUAL demands that all three match.
bool AtLeast(DWORD major, DWORD minor, WORD servicePack = 0, BYTE condition = VER_GREATER_EQUAL)
{
    OSVERSIONINFOEXW want{};
    want.dwOSVersionInfoSize = sizeof want;
    want.dwMajorVersion = major;
    want.dwMinorVersion = minor;
    want.wServicePackMajor = servicePack;
    // Each call adds one field's condition to the mask it is given, so the result must be passed
    // on to the next call.
    ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, condition);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, condition);
    mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, condition);
    return VerifyVersionInfoW(&want, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask);
}

TEST_F(SystemInfo, VersionChecksCompareTheWholeVersion)
{
    EXPECT_TRUE(AtLeast(5, 1));
    EXPECT_TRUE(AtLeast(6, 1)) << "10.0 is later than 6.1 although its minor number is smaller";
    EXPECT_TRUE(AtLeast(10, 0));
    // The major numbers tie at 10, so the minor decides, and 0 is less than 1.
    EXPECT_FALSE(AtLeast(10, 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OLD_WIN_VERSION));
    EXPECT_FALSE(AtLeast(11, 0));
    EXPECT_TRUE(AtLeast(10, 0, 0, VER_EQUAL));
    EXPECT_FALSE(AtLeast(6, 1, 0, VER_EQUAL));

    qvp::SetSetting("os.version", "6.1.7601");
    qvp::SetSetting("os.servicepack", "1");
    EXPECT_TRUE(AtLeast(6, 1, 1));
    EXPECT_FALSE(AtLeast(6, 1, 2));
    EXPECT_FALSE(AtLeast(6, 2));
    // 6.1 against 6.0: the majors tie and the minor is greater, which satisfies VER_GREATER
    // although the majors are equal.
    EXPECT_TRUE(AtLeast(6, 0, 0, VER_GREATER));

    OSVERSIONINFOEXW want{};
    // A type mask of 0 names no field to compare and is an error, not a match.
    EXPECT_FALSE(VerifyVersionInfoW(&want, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_ARGUMENTS));
}

TEST(SystemInfoHost, ProcessorIsNative)
{
    SYSTEM_INFO native{}, plain{};
    GetNativeSystemInfo(&native);
    GetSystemInfo(&plain);
#if defined(__x86_64__)
    EXPECT_EQ(native.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
#endif
    EXPECT_EQ(native.wProcessorArchitecture, plain.wProcessorArchitecture);
    EXPECT_GE(native.dwNumberOfProcessors, 1u);
    // The page size depends on the host, so it only has to be positive, while the allocation
    // granularity is fixed at 64 KB.
    EXPECT_GT(native.dwPageSize, 0u);
    EXPECT_EQ(native.dwAllocationGranularity, 65536u);
}

}  // namespace
