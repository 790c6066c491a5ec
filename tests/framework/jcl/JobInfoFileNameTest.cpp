/*
 * Checks how a print job's submission time, user and machine become a fixed-length key and then a
 * file name. BuildKey packs the three into 83 bytes: 9 of time, 42 of user, 32 of machine.
 * MakeName writes a byte as two hexadecimal digits, which gives 166 characters before ".qif".
 * BuildKey has to run first, because MakeName works from the key that the object keeps.
 */
#include "framework/jcl/JobInfoFileName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Qvpf::CJobInfoFileName;

JOB_INFO_1W HandOverJob(char16_t* user, char16_t* machine, WORD milliseconds)
{
    // The job points into the caller's arrays, so they must outlive it. In the SYSTEMTIME, 2 is
    // the day of the week, which the key leaves out.
    JOB_INFO_1W job{};
    job.pUserName = user;
    job.pMachineName = machine;
    job.Submitted = SYSTEMTIME{2026, 12, 2, 15, 8, 35, 7, milliseconds};
    return job;
}

TEST(JobInfoFileName, KeyTakesTheEndOfTheUserAndTheStartOfTheMachine)
{
    char16_t user[] = u"ABCDEFGHIJKLMNOPQRSTUVWXY";  // 25 units
    char16_t machine[] = u"machine-name-1234567";    // 20 units
    CJobInfoFileName name;
    std::u16string text = u"kept";
    // Without a key the call fails and leaves the caller's text as it was.
    EXPECT_EQ(name.MakeName(&text), E_FAIL);
    EXPECT_EQ(text, u"kept");
    ASSERT_EQ(name.BuildKey(HandOverJob(user, machine, 250)), 0);
    const auto& key = name.Key();
    const BYTE time[] = {0xEA, 0x07, 12, 15, 8, 35, 7, 0xFA, 0x00};
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(key[i], time[i]) << i;
    // 25 units less the first 5 leave 20, and the 21st stays zero as terminator.
    const std::u16string userPart = u"FGHIJKLMNOPQRSTUVWXY";
    for (size_t i = 0; i < 21; ++i) {
        const char16_t unit = i < userPart.size() ? userPart[i] : 0;
        EXPECT_EQ(key[9 + 2 * i] | (key[10 + 2 * i] << 8), unit) << i;
    }
    const std::u16string machinePart = u"machine-name-12";
    for (size_t i = 0; i < 16; ++i) {
        const char16_t unit = i < machinePart.size() ? machinePart[i] : 0;
        EXPECT_EQ(key[51 + 2 * i] | (key[52 + 2 * i] << 8), unit) << i;
    }
    ASSERT_EQ(name.MakeName(&text), 0);
    EXPECT_EQ(text.size(), 166u + 4u);
    // Year 0x07EA, month 12, day 15, 08:35:07 and 250 ms, then the user's "F" (0x0046).
    EXPECT_EQ(text.substr(0, 22), u"EA070C0F082307FA004600");
    EXPECT_EQ(text.substr(166), u".qif");
}

TEST(JobInfoFileName, TheYear2024AndOctoberHaveDigitsOfTheirOwn)
{
    char16_t user[] = u"u";
    char16_t machine[] = u"m";
    JOB_INFO_1W job = HandOverJob(user, machine, 0);
    job.Submitted.wYear = 2024;  // bytes E8 07
    job.Submitted.wMonth = 10;   // byte 0A
    CJobInfoFileName name;
    ASSERT_EQ(name.BuildKey(job), 0);
    std::u16string text;
    ASSERT_EQ(name.MakeName(&text), 0);
    EXPECT_EQ(text.substr(0, 6), u"E8070A");
}

TEST(JobInfoFileName, EveryFourBitValueHasItsOwnDigit)
{
    char16_t user[] = u"u";
    char16_t machine[] = u"m";
    // Milliseconds 0x10AF are stored 0xAF, 0x10; 0x0A0A and 0x0000 differ only in the digit of ten.
    CJobInfoFileName a, b, zero;
    zero.BuildKey(HandOverJob(user, machine, 0));
    // The value is no real millisecond count; BuildKey stores the field without a range check.
    a.BuildKey(HandOverJob(user, machine, 0x10AF));
    b.BuildKey(HandOverJob(user, machine, 0x0A0A));
    std::u16string nameA, nameB;
    ASSERT_EQ(a.MakeName(&nameA), 0);
    ASSERT_EQ(b.MakeName(&nameB), 0);
    EXPECT_EQ(nameA.substr(14, 4), u"AF10");
    EXPECT_EQ(nameB.substr(14, 4), u"0A0A");
    std::u16string nameZero;
    ASSERT_EQ(zero.MakeName(&nameZero), 0);
    EXPECT_NE(nameB, nameZero);
    // A job without names still has a key.
    JOB_INFO_1W none{};
    // Null name pointers leave their parts of the key zero.
    CJobInfoFileName c;
    EXPECT_EQ(c.BuildKey(none), 0);
    std::u16string nameC;
    EXPECT_EQ(c.MakeName(&nameC), 0);
    EXPECT_EQ(nameC, std::u16string(166, u'0') + u".qif");
}

}  // namespace
