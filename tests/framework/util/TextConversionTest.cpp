// Text and number conversions: the readers' strict and lenient rules, hex and URL texts, display
// clean-up and the code-page conversions.
#include <gtest/gtest.h>

#include <optional>

#include "framework/util/TextConversion.h"
#include "qvplatform/Platform.h"
#include "support/TempRoot.h"
#include "win/text.h"

namespace {

using namespace Qvpf;

// Tables pair each input with its expected results, and a loop runs every row. The first table
// gives the same text to four strict readers, which either accept all of it or fail and leave the
// caller's variable alone; StringToUInt instead always returns some number. The hex, URL and
// display functions follow, and the tests of code pages and the user name use a rooted fixture,
// since they depend on emulated settings.
TEST(TextConversion, ParseUnsignedSignedHexNumber)
{
    struct Case {
        const char* text;
        // An empty optional in this and the next three columns means the reader must return false.
        std::optional<uint32_t> unsignedValue;
        // A lone "-" reads as 0. The limits are exact: -2147483648 is accepted and -2147483649
        // refused.
        std::optional<int32_t> signedValue;
        // Bare hex digits only: "12" is 0x12, but the prefix in "0x10" is refused, and so are the
        // nine digits of "fFfFfFfF0".
        std::optional<uint32_t> hexValue;
        // Decimal, or hex after "0x" or "0X". A leading zero does not mean octal: "010" is 10. The
        // prefix alone is refused.
        std::optional<uint32_t> numberValue;
    } cases[] = {
        {"", 0u, 0, 0u, 0u},
        {"12", 12u, 12, 0x12u, 12u},
        {"12a", std::nullopt, std::nullopt, 0x12Au, std::nullopt},
        {"-1", std::nullopt, -1, std::nullopt, std::nullopt},
        {"4294967295", 4294967295u, std::nullopt, std::nullopt, 4294967295u},
        {"4294967296", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"2147483647", 2147483647u, 2147483647, std::nullopt, 2147483647u},
        {"2147483648", 2147483648u, std::nullopt, std::nullopt, 2147483648u},
        {"-", std::nullopt, 0, std::nullopt, std::nullopt},
        {"-2147483648", std::nullopt, INT32_MIN, std::nullopt, std::nullopt},
        {"-2147483649", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"-0012", std::nullopt, -12, std::nullopt, std::nullopt},
        {"-000", std::nullopt, 0, std::nullopt, std::nullopt},
        {"-1x", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {" 1", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"FFFFFFFF", std::nullopt, std::nullopt, 0xFFFFFFFFu, std::nullopt},
        {"fFfFfFfF0", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt, std::nullopt, 16u},
        {"0x1F", std::nullopt, std::nullopt, std::nullopt, 31u},
        {"0X1f", std::nullopt, std::nullopt, std::nullopt, 31u},
        {"0x", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"010", 10u, 10, 0x10u, 10u},
        {"0x123456789", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // 777 is no row's expected value, so finding it afterwards proves that a failed call wrote
        // nothing.
        uint32_t u = 777;
        EXPECT_EQ(ParseUnsigned(c.text, &u), c.unsignedValue.has_value());
        EXPECT_EQ(u, c.unsignedValue.value_or(777));
        int32_t s = 777;
        EXPECT_EQ(ParseSigned(c.text, &s), c.signedValue.has_value());
        EXPECT_EQ(s, c.signedValue.value_or(777));
        uint32_t h = 777;
        EXPECT_EQ(ParseHex(c.text, &h), c.hexValue.has_value());
        EXPECT_EQ(h, c.hexValue.value_or(777));
        uint32_t n = 777;
        EXPECT_EQ(ParseNumber(c.text, &n), c.numberValue.has_value());
        EXPECT_EQ(n, c.numberValue.value_or(777));
    }
}

TEST(TextConversion, NullTextsAndNullOutPointers)
{
    // Starts at a value other than 0, so the zero below must come from the call. A null text is
    // read like an empty one: success with 0.
    uint32_t u = 5;
    int32_t s = 5;
    EXPECT_TRUE(ParseUnsigned(nullptr, &u));
    EXPECT_EQ(u, 0u);
    EXPECT_TRUE(ParseSigned(nullptr, &s));
    EXPECT_EQ(s, 0);
    EXPECT_FALSE(ParseNumber("12", nullptr));
    EXPECT_FALSE(ParseUnsigned("12", nullptr));
    EXPECT_FALSE(ParseHex("12", nullptr));
    EXPECT_FALSE(ParseSigned("12", nullptr));
}

// Reads as far as the digits go and ignores the rest, so "12abc" is 12 and "abc" is 0. A minus
// sign wraps around, "-2" giving 4294967296 - 2 = 4294967294, while values too large stop at
// 4294967295. That result can therefore come from "-1", from an overflow or from the number
// itself.
TEST(TextConversion, StringToUIntIsLenient)
{
    struct Case {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"0X10", 16},
        {"0x10", 16},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"  42", 42},
        {"+7", 7},
        {"-1", 4294967295u},
        {"-2", 4294967294u},
        {"99999999999", 4294967295u},
        {"0xFFFFFFFFF", 4294967295u},
        {"0x", 0},
        {"0xzz", 0},
        {"4294967295", 4294967295u},
    };
    for (const auto& c : cases) EXPECT_EQ(StringToUInt(c.text), c.value) << c.text;
}

TEST(TextConversion, IntToStringAndUpperCase)
{
    EXPECT_EQ(IntToString(0), "0");
    // Written as a subtraction because 2147483648 does not fit an int, so the minimum has no
    // direct int literal.
    EXPECT_EQ(IntToString(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(IntToString(2147483647), "2147483647");
    // Only a to z change; the byte 0xE9 stays, whatever character it is in the current code page.
    EXPECT_EQ(ToUpperAscii(std::string("a-z\xe9q", 5)), std::string("A-Z\xe9Q", 5));
}

// HexTextToBytes takes the text in pairs and reads each as a small number of its own. So "-1"
// gives 0xFF, " 7" gives 0x07 and "3z" gives 0x03, because a digit comes before the bad character,
// while "zz" and "G1" start with none and fail.
TEST(TextConversion, HexTextOfBytes)
{
    const BYTE bytes[] = {0x00, 0x0a, 0xff, 0x10};
    EXPECT_EQ(BytesToHexText(bytes, 4), "000aff10");
    EXPECT_EQ(BytesToHexText(bytes, 0), "");

    struct Case {
        const char* text;
        DWORD capacity;
        HRESULT result;
        std::vector<BYTE> bytes;  // copied bytes on S_OK
        // The count is the buffer's room on the way in. Only E_OUTOFMEMORY changes it, to the
        // bytes needed: "0a1" with room for 1 returns 2. Success leaves it alone, so it does not
        // tell how many bytes were copied.
        DWORD countAfter;
    } cases[] = {
        {"0a1", 4, S_OK, {0x0A, 0x01}, 4},
        {"0a1", 1, E_OUTOFMEMORY, {}, 2},
        {"zz", 4, E_FAIL, {}, 4},
        {"3z", 4, S_OK, {0x03}, 4},
        {"", 0, S_OK, {}, 0},
        {"FF00", 2, S_OK, {0xFF, 0x00}, 2},
        {"-1", 1, S_OK, {0xFF}, 1},
        {" 7", 1, S_OK, {0x07}, 1},
        {"0aq", 4, E_FAIL, {}, 4},
        {"aBc", 2, S_OK, {0xAB, 0x0C}, 2},  // digits only, a last single digit a byte of its own
        {"0A1b", 1, E_OUTOFMEMORY, {}, 2},
        {"1", 1, S_OK, {0x01}, 1},
        {"0aG1", 4, E_FAIL, {}, 4},
        {"0a:1", 1, E_FAIL, {}, 1},  // a bad group fails before the size is compared
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        BYTE buffer[8];
        // A known fill, so that a write made before a failure would show.
        std::memset(buffer, 0xEE, sizeof(buffer));
        DWORD count = c.capacity;
        EXPECT_EQ(HexTextToBytes(c.text, buffer, &count), c.result);
        EXPECT_EQ(count, c.countAfter);
        if (c.result == S_OK) {
            EXPECT_EQ(std::vector<BYTE>(buffer, buffer + c.bytes.size()), c.bytes);
        } else {
            EXPECT_EQ(buffer[0], 0xEE);  // nothing copied
        }
    }
    EXPECT_EQ(HexTextToBytes("00", nullptr, nullptr), E_FAIL);
}

TEST(TextConversion, HexTextOfWideText)
{
    EXPECT_EQ(WideToHexText(u"A"), u"0041");
    // Each UTF-16 unit takes four digits, so the emoji, a surrogate pair, takes eight: d83d and
    // de00.
    EXPECT_EQ(WideToHexText(u"\u00e9\U0001F600"), u"00e9d83dde00");
    EXPECT_EQ(HexTextToWide(u"00410042"), u"AB");
    // Conversion ends at the first group that is not four hex digits and keeps what came before;
    // "004" is too short to give anything.
    EXPECT_EQ(HexTextToWide(u"0041XY42"), u"A");
    EXPECT_EQ(HexTextToWide(u"004"), u"");
    EXPECT_EQ(HexTextToWide(u"00E9"), u"\u00e9");
    const std::u16string round = u"Fax \u65e5\u672c \U0001F600";
    EXPECT_EQ(HexTextToWide(WideToHexText(round)), round);
}

TEST(TextConversion, UrlEncode)
{
    EXPECT_EQ(UrlEncode("a b&c"), "a+b%26c");
    // Only ASCII letters and digits pass unchanged, besides the space that becomes "+"; even "-",
    // "_", "." and "~" are escaped.
    EXPECT_EQ(UrlEncode("AZaz09-_.~"), "AZaz09%2D%5F%2E%7E");
    EXPECT_EQ(UrlEncode("\xc3\xa9"), "%C3%A9");
}

TEST(TextConversion, DisplayTextCleanUp)
{
    struct Case {
        const char16_t* text;
        // A bracketed "(&P)" goes as a whole, "&&" becomes one "&", and any other "&" is dropped.
        // Without the closing bracket only the "&" goes: "(&x" becomes "(x".
        const char16_t* mnemonicsRemoved;
        // The text is cut at a "%" or a line feed and then loses its trailing blanks: "Copies: %s
        // pages" becomes "Copies: " and then "Copies:". A text of blanks alone stays as it is.
        const char16_t* trimmed;
    } cases[] = {
        {u"&Print(&P)...", u"Print...", u"&Print(&P)..."},
        {u"Fish && Chips", u"Fish & Chips", u"Fish && Chips"},
        {u"Copies: %s pages", u"Copies: %s pages", u"Copies:"},
        {u"First line\nsecond", u"First line\nsecond", u"First line"},
        {u"A(&B)(&C)", u"A", u"A(&B)(&C)"},
        {u"(&x", u"(x", u"(&x"},
        {u"   ", u"   ", u"   "},
        {u"Name  \n", u"Name  \n", u"Name"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemoveMnemonics(c.text), c.mnemonicsRemoved) << qvp::ToUtf8(c.text);
        EXPECT_EQ(TrimFormatTail(c.text), c.trimmed) << qvp::ToUtf8(c.text);
    }
    // Only line feeds are removed; the carriage return of "\r\n" stays.
    EXPECT_EQ(RemoveNewlines(u"a\nb\r\nc\n"), u"ab\rc");
}

class TextConversionCodePages : public qvtest::RootedTest {};

TEST_F(TextConversionCodePages, Utf8AndAnsiRoundTrips)
{
    const std::string utf8 = "Caf\xc3\xa9 \xe2\x82\xac";  // "Café €"
    const std::u16string wide = u"Caf\u00e9 \u20ac";
    EXPECT_EQ(Utf8ToWide(utf8), wide);
    EXPECT_EQ(WideToUtf8(wide), utf8);
    // The default ANSI code page is 1252: é is 0xE9 and € is 0x80.
    EXPECT_EQ(WideToAnsi(wide), "Caf\xe9 \x80");
    EXPECT_EQ(AnsiToWide("Caf\xe9 \x80"), wide);
    EXPECT_EQ(Utf8ToAnsi(utf8), "Caf\xe9 \x80");
    EXPECT_EQ(AnsiToUtf8("Caf\xe9 \x80"), utf8);
    EXPECT_EQ(Utf8ToWide(""), u"");

    WCHAR* buffer = nullptr;
    // Six characters plus the terminating zero; the count is not the text's length.
    EXPECT_EQ(MultiByteToWideAlloc(utf8.c_str(), &buffer, CP_UTF8), 7);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::u16string(buffer), wide);
    // The buffer belongs to the caller and was allocated as an array, hence delete[].
    delete[] buffer;
    EXPECT_EQ(MultiByteToWideAlloc(nullptr, &buffer, CP_UTF8), 0);
    // The pointer still held the freed address before the call, so a null source must reset it.
    EXPECT_EQ(buffer, nullptr);
}

TEST_F(TextConversionCodePages, AnsiFollowsTheEmulatedCodePage)
{
    // Must come before the conversions: code page 1252 has neither of these characters.
    qvp::SetSetting("acp", "932");
    const std::u16string wide = u"\u65e5\u672c";  // two kanji, two bytes each in Shift-JIS
    std::string ansi = WideToAnsi(wide);
    // The last byte, 0x7B, is also ASCII "{", so ANSI text in this code page cannot be searched
    // byte by byte.
    EXPECT_EQ(ansi, "\x93\xfa\x96\x7b");
    EXPECT_EQ(AnsiToWide(ansi), wide);
}

TEST_F(TextConversionCodePages, CurrentUserName)
{
    // Fixes the name, so the result does not depend on the account that runs the tests.
    qvp::SetSetting("user.name", "printuser");
    std::u16string name;
    ASSERT_TRUE(GetCurrentUserName(&name));
    EXPECT_EQ(name, u"printuser");
    EXPECT_FALSE(GetCurrentUserName(nullptr));
}

}  // namespace
