// The render side's text conversions: double-byte counting in both directions and buffers that are never
// written beyond.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qvplatform/Platform.h"
#include "render/support/RenderText.h"
#include "support/TempRoot.h"

namespace {

class RenderText : public qvtest::RootedTest {};

TEST_F(RenderText, CountsDoubleByteCharactersAsOneTowardsUtf16)
{
    // "日本a" in code page 932: two double-byte characters and one single byte.
    const char text[] =
        "\x93\xFA\x96\x7B"
        "a";
    EXPECT_EQ(Qvrend::AnsiToWideDbcs(932, nullptr, text, 0), 3);
    WCHAR buffer[4];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(Qvrend::AnsiToWideDbcs(932, buffer, text, 4), 3);
    EXPECT_EQ(std::u16string(buffer), u"\u65E5\u672Ca");
    // Three characters and the terminator do not fit three: nothing is written.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(Qvrend::AnsiToWideDbcs(932, buffer, text, 3), 0);
    EXPECT_EQ(buffer[0], u'#');
    // A lead byte at the very end counts alone and is not read past.
    EXPECT_EQ(Qvrend::AnsiToWideDbcs(932, nullptr, "a\x93", 0), 2);
}

TEST_F(RenderText, CountsDoubleByteCharactersAsTwoTowardsTheCodePage)
{
    // Three double-byte characters and two ASCII letters: 8 bytes, 9 with the terminator.
    const std::u16string text = u"\u65E5\u672C\u8A9Eab";
    EXPECT_EQ(Qvrend::WideToAnsiDbcs(932, text.c_str(), nullptr, 0), 9);
    char buffer[12];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(Qvrend::WideToAnsiDbcs(932, text.c_str(), buffer, 9), 8);
    EXPECT_EQ(std::string(buffer),
              "\x93\xFA\x96\x7B\x8C\xEA"
              "ab");
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(Qvrend::WideToAnsiDbcs(932, text.c_str(), buffer, 8), 0);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(Qvrend::WideToAnsiDbcs(932, text.c_str(), buffer, -1), 0);
    EXPECT_EQ(Qvrend::WideToAnsiDbcs(932, text.c_str(), nullptr, 9), 0);
    // Code page 0 is the ANSI code page.
    qvp::SetSetting("acp", "932");
    std::string converted;
    ASSERT_TRUE(Qvrend::WideToAnsiDbcsAlloc(text.c_str(), &converted));
    EXPECT_EQ(converted,
              "\x93\xFA\x96\x7B\x8C\xEA"
              "ab");
}

TEST_F(RenderText, WholeTextConversionsStayWithinTheirBuffers)
{
    std::string ansi;
    ASSERT_TRUE(Qvrend::WideToAnsiAlloc(u"caf\u00E9", &ansi));
    EXPECT_EQ(ansi, "caf\xE9");
    std::u16string wide;
    ASSERT_TRUE(Qvrend::AnsiToWideAlloc("caf\xE9", &wide));
    EXPECT_EQ(wide, u"caf\u00E9");
    WCHAR buffer[4] = {u'#', u'#', u'#', u'#'};
    Qvrend::AnsiToWide(buffer, "abcdef", 3);
    EXPECT_EQ(std::u16string(buffer), u"ab");
    EXPECT_EQ(buffer[3], u'#');
    // Without a size there is no bound: nothing is written.
    Qvrend::AnsiToWide(buffer, "xyz", 0);
    EXPECT_EQ(buffer[0], u'a');
}

}  // namespace
