// The process token's integrity level and the user's display languages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "support/TempRoot.h"
#include "win/muilang.h"
#include "win/security.h"
#include "windows.h"

namespace {

// Checks what the process token says about integrity and which display languages the user prefers,
// both driven by settings. IntegrityRid does the full token query, and its test calls it again
// after each change of setting. The other tests cover the refusals: thread tokens, foreign
// handles, other information classes and conflicting language flags. Sizes are asked for first and
// buffers made to fit.
class TokenAndLanguage : public qvtest::RootedTest {
protected:
    // The integrity RID the token reports, read as a caller must: size first, then the label's last SID part.
    static DWORD IntegrityRid()
    {
        qvp::ScopedHandle token;
        // EXPECT is used throughout because gtest's ASSERT macros return without a value and
        // cannot stand in a function that returns one.
        EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, qvp::Out(token)));
        DWORD size = 0;
        EXPECT_FALSE(GetTokenInformation(token.get(), TokenIntegrityLevel, nullptr, 0, &size));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        // One byte less than needed must fail too. That call also writes size, and the block below
        // relies on it giving the full size again.
        std::vector<unsigned char> short_(size - 1);
        EXPECT_FALSE(GetTokenInformation(token.get(), TokenIntegrityLevel, short_.data(), size - 1, &size));
        std::vector<unsigned char> block(size);
        EXPECT_TRUE(GetTokenInformation(token.get(), TokenIntegrityLevel, block.data(), size, &size));
        // The label holds a pointer to the SID, so block has to stay alive until the last read.
        PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(block.data())->Label.Sid;
        EXPECT_EQ(*GetSidSubAuthorityCount(sid), 1);
        const BYTE label[6] = {0, 0, 0, 0, 0, 16};
        EXPECT_EQ(0, std::memcmp(static_cast<SID*>(sid)->IdentifierAuthority.Value, label, 6));
        return *GetSidSubAuthority(sid, 0);
    }
};

TEST_F(TokenAndLanguage, TheTokenReportsTheConfiguredIntegrity)
{
    EXPECT_EQ(IntegrityRid(), 0x2000u);
    qvp::SetSetting("token.integrity", "0x1000");
    EXPECT_EQ(IntegrityRid(), 0x1000u);
    // Decimal is accepted as well as hexadecimal: 12288 is 0x3000.
    qvp::SetSetting("token.integrity", "12288");
    EXPECT_EQ(IntegrityRid(), 0x3000u);
    qvp::SetSetting("token.integrity", "low");  // not a number: the medium default
    EXPECT_EQ(IntegrityRid(), 0x2000u);
}

TEST_F(TokenAndLanguage, OnlyTheOwnProcessHasATokenAndOnlyItsIntegrityIsAnswered)
{
    // Starts non-null so that the check below proves the failed call cleared it.
    HANDLE h = reinterpret_cast<HANDLE>(1);
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));
    EXPECT_EQ(h, nullptr);
    EXPECT_FALSE(OpenProcessToken(reinterpret_cast<HANDLE>(0x1234), TOKEN_QUERY, &h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    qvp::ScopedHandle token;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, qvp::Out(token)));
    DWORD size = 0;
    // Even a size query is refused for an information class other than the integrity level, and
    // with a different error from the short buffer.
    EXPECT_FALSE(GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // An event is a kernel object too, but no token.
    qvp::ScopedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    EXPECT_FALSE(GetTokenInformation(event.get(), TokenIntegrityLevel, nullptr, 0, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(TokenAndLanguage, PreferredLanguagesAreTheLocalesInADoubleTerminatedList)
{
    using Fn = BOOL (*)(DWORD, PULONG, PZZWSTR, PULONG);
    // Reached by name, as callers that also run where it is missing reach it.
    qvp::ScopedModule kernel(LoadLibraryW(u"Kernel32.dll"));
    ASSERT_TRUE(kernel);
    // The step through void (*)() keeps GCC's -Wcast-function-type quiet. The compiler cannot
    // check the signature, so Fn must match the exported function.
    auto fn = reinterpret_cast<Fn>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel.get(), "GetUserPreferredUILanguages")));
    ASSERT_NE(fn, nullptr);

    ULONG count = 0, chars = 0;
    ASSERT_TRUE(fn(MUI_LANGUAGE_NAME, &count, nullptr, &chars));
    EXPECT_EQ(chars, 7u);  // "en-US", two terminators
    WCHAR buffer[16];
    // Six holds "en-US" and its own terminator but not the second one that ends the list.
    ULONG small = 6;
    EXPECT_FALSE(fn(MUI_LANGUAGE_NAME, &count, buffer, &small));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    chars = 16;
    ASSERT_TRUE(fn(MUI_LANGUAGE_NAME, &count, buffer, &chars));
    EXPECT_EQ(count, 1u);
    // Compared by count, since a comparison that stops at the first null would miss the second
    // terminator.
    EXPECT_EQ(std::u16string(buffer, chars), std::u16string(u"en-US\0\0", 7));

    qvp::SetSetting("locale.lcid", "0x0411");
    // The earlier call left the used length here, so the capacity is set again.
    chars = 16;
    ASSERT_TRUE(fn(MUI_LANGUAGE_ID, &count, buffer, &chars));
    // As an identifier the language is four hex digits, which with two terminators makes 6.
    EXPECT_EQ(std::u16string(buffer, chars), std::u16string(u"0411\0\0", 6));
    chars = 16;
    EXPECT_FALSE(fn(MUI_LANGUAGE_ID | MUI_LANGUAGE_NAME, &count, buffer, &chars));
}

}  // namespace
