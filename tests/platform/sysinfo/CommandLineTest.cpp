// The process command line and its split into arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "support/TempRoot.h"
#include "win/process.h"
#include "windows.h"

namespace {

// Checks that a command line splits into the expected arguments and that a setting can replace the
// line the process reports. Split turns the API's array into owned strings, and both tests compare
// those. The second test reads the real line before it sets anything, because its first checks
// need the process's own name.
class ProcessCommandLine : public qvtest::RootedTest {};

using Args = std::vector<std::u16string>;

Args Split(const std::u16string& line)
{
    int count = -1;
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
    Args args;
    // A failed split gives an empty list, which no expected value here equals.
    if (!argv) return args;
    for (int i = 0; i < count; ++i) args.emplace_back(argv[i]);
    EXPECT_EQ(argv[count], nullptr);
    // The pointers and their text share one allocation, so one LocalFree ends them all and the
    // copies must be made first.
    LocalFree(argv);
    return args;
}

TEST_F(ProcessCommandLine, SplitsWithTheWindowsQuotingRules)
{
    // In the row with three backslashes before a quote, n is 1: one backslash stays and the quote
    // is literal, giving a\"b.
    struct Case {
        std::u16string line;
        Args args;
    } cases[] = {
        {u"C:\\Windows\\splwow64.exe 8192", {u"C:\\Windows\\splwow64.exe", u"8192"}},
        {u"\"C:\\Program Files\\a b.exe\" x", {u"C:\\Program Files\\a b.exe", u"x"}},
        {u"C:\\a\\\"b c", {u"C:\\a\\\"b", u"c"}},  // the program name knows no escapes
        {u"p \"a b\" c\td", {u"p", u"a b", u"c", u"d"}},
        {u"p a\\\\\\b", {u"p", u"a\\\\\\b"}},    // backslashes not before a quote are literal
        {u"p a\\\\\"b c\"", {u"p", u"a\\b c"}},  // 2n backslashes: n, and the quote opens
        {u"p a\\\\\\\"b", {u"p", u"a\\\"b"}},    // 2n + 1 backslashes: n and a literal quote
        {u"p \"a\"\"b\"", {u"p", u"a\"b"}},      // two quotes inside quotes: one literal
        {u"p \"\"", {u"p", u""}},
        {u"p   ", {u"p"}},
        {u"\"unclosed", {u"unclosed"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Split(c.line), c.args) << qvp::ToUtf8(c.line);

    EXPECT_EQ(CommandLineToArgvW(u"p", nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // An empty line still yields one argument, a non-empty program name.
    Args program = Split(u"");
    ASSERT_EQ(program.size(), 1u);
    EXPECT_FALSE(program[0].empty());
}

TEST_F(ProcessCommandLine, IsTheProcessOwnUnlessASettingStandsIn)
{
    Args own = Split(GetCommandLineW());
    ASSERT_FALSE(own.empty());
    EXPECT_NE(own[0].find(u"platform_tests"), std::u16string::npos) << qvp::ToUtf8(own[0]);

    qvp::SetSetting("process.command-line", "C:\\Windows\\splwow64.exe 8192");
    // Kept across the next SetSetting to show that a later answer does not overwrite this text.
    LPWSTR first = GetCommandLineW();
    EXPECT_EQ(std::u16string(first), u"C:\\Windows\\splwow64.exe 8192");
    qvp::SetSetting("process.command-line", "other.exe");
    EXPECT_EQ(std::u16string(GetCommandLineW()), u"other.exe");
    EXPECT_EQ(std::u16string(first), u"C:\\Windows\\splwow64.exe 8192") << "an earlier answer stays valid";
}

}  // namespace
