// Code pages and conversions: valid, invalid and unmappable text in both directions, size queries,
// short buffers, flags and the default character.
#include <gtest/gtest.h>

#include <string>

#include "qvplatform/Platform.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace {

// Checks text conversion between code pages and UTF-16, and the code page queries around it. The
// two large tables run each row the way callers do: a size query, then a conversion into a buffer
// of exactly that size. Later tests take up what a table row cannot show, such as default
// characters, terminators, short buffers and bad arguments. Tests that use CP_ACP depend on the
// "acp" setting, which yields 1252 until a test changes it.
class TextTest : public qvtest::RootedTest {};

// One narrow-to-wide case. A row with an error expects both a result of 0 and that last error, and
// its expected text is not looked at.
struct MbCase {
    const char* name;
    UINT cp;
    DWORD flags;
    std::string in;  // converted with its explicit length (no terminator)
    std::u16string expected;
    DWORD error;  // 0: success
};

TEST_F(TextTest, MultiByteToWideCharTable)
{
    // Each invalid UTF-8 part becomes one U+FFFD. E2 82 is a valid start cut short, so it gives
    // one; C0 can start nothing and AF cannot stand alone, so they give two; ED may not be
    // followed by A0, so ED A0 80 gives three. "a\xFF" "b" is split because a hex escape takes
    // every hex digit after it and would swallow the b.
    const MbCase cases[] = {
        {"ascii utf8", CP_UTF8, 0, "abc", u"abc", 0},
        {"two-byte utf8", CP_UTF8, 0, "\xC3\xA9", u"\u00E9", 0},
        {"astral utf8", CP_UTF8, 0, "\xF0\x9F\x98\x80", u"\xD83D\xDE00", 0},
        {"invalid byte replaced", CP_UTF8, 0, "a\xFF" "b", u"a\uFFFDb", 0},
        {"truncated sequence replaced once", CP_UTF8, 0, "\xE2\x82", u"\uFFFD", 0},
        {"overlong replaced", CP_UTF8, 0, "\xC0\xAF", u"\uFFFD\uFFFD", 0},
        {"encoded surrogate replaced", CP_UTF8, 0, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", 0},
        {"invalid utf8 strict", CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", u"", ERROR_NO_UNICODE_TRANSLATION},
        {"utf8 bad flag", CP_UTF8, MB_PRECOMPOSED, "a", u"", ERROR_INVALID_FLAGS},
        {"1252 euro", 1252, 0, "\x80", u"\u20AC", 0},
        {"1252 undefined 0x81 is C1", 1252, MB_ERR_INVALID_CHARS, "\x81", u"\u0081", 0},
        {"1251 cyrillic", 1251, 0, "\xC0", u"\u0410", 0},
        {"437 box drawing", 437, 0, "\xC9", u"\u2554", 0},
        {"850", 850, 0, "\x82", u"\u00E9", 0},
        {"932 kanji", 932, 0, "\x93\xFA\x96\x7B", u"\u65E5\u672C", 0},
        {"932 half-width katakana", 932, 0, "\xB1", u"\uFF71", 0},
        {"932 lead byte at end", 932, 0, "a\x93", u"a\u30FB", 0},
        {"932 lead byte at end strict", 932, MB_ERR_INVALID_CHARS, "a\x93", u"", ERROR_NO_UNICODE_TRANSLATION},
        {"932 lead then ascii", 932, 0, "\x93" "1", u"\u30FB1", 0},
        {"936", 936, 0, "\xD6\xD0", u"\u4E2D", 0},
        {"949", 949, 0, "\xB0\xA1", u"\uAC00", 0},
        {"950", 950, 0, "\xA4\xA4", u"\u4E2D", 0},
        {"precomposed and composite", 1252, MB_PRECOMPOSED | MB_COMPOSITE, "a", u"", ERROR_INVALID_FLAGS},
        {"unknown flag", 1252, 0x100, "a", u"", ERROR_INVALID_FLAGS},
        {"unknown code page", 12345, 0, "a", u"", ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that an error left by an earlier row cannot pass for this one's.
        SetLastError(0);
        int need = MultiByteToWideChar(c.cp, c.flags, c.in.data(), static_cast<int>(c.in.size()), nullptr, 0);
        if (c.error) {
            EXPECT_EQ(need, 0);
            EXPECT_EQ(GetLastError(), c.error);
            continue;
        }
        // Stops the test on a wrong size, before that size is used to allocate the buffer.
        ASSERT_EQ(need, static_cast<int>(c.expected.size()));
        std::u16string out(need, u'\0');
        EXPECT_EQ(MultiByteToWideChar(c.cp, c.flags, c.in.data(), static_cast<int>(c.in.size()), out.data(), need),
                  need);
        EXPECT_EQ(out, c.expected);
    }
}

// One wide-to-narrow case. usedDefault tells whether the default character had to stand in for
// something; it is not compared in UTF-8 rows.
struct WcCase {
    const char* name;
    UINT cp;
    DWORD flags;
    std::u16string in;
    std::string expected;
    bool usedDefault;
    DWORD error;
};

TEST_F(TextTest, WideCharToMultiByteTable)
{
    const WcCase cases[] = {
        {"ascii 1252", 1252, 0, u"abc", "abc", false, 0},
        {"euro 1252", 1252, 0, u"\u20AC", "\x80", false, 0},
        {"unmappable 1252", 1252, 0, u"a\u65E5", "a?", true, 0},
        {"best fit 1252", 1252, 0, u"\u0100\uFF21", "AA", false, 0},
        {"no best fit 1252", 1252, WC_NO_BEST_FIT_CHARS, u"\u0100\uFF21", "??", true, 0},
        {"unpaired surrogate 1252", 1252, 0, u"\xD800x", "?x", true, 0},
        {"surrogate pair is one default", 1252, 0, u"\xD83D\xDE00", "?", true, 0},
        {"932 kanji", 932, 0, u"\u65E5\u672C", "\x93\xFA\x96\x7B", false, 0},
        {"932 unmappable", 932, 0, u"\u20AC", "?", true, 0},
        {"437", 437, 0, u"\u2554", "\xC9", false, 0},
        {"1251", 1251, 0, u"\u0410", "\xC0", false, 0},
        {"utf8 pair", CP_UTF8, 0, u"\xD83D\xDE00", "\xF0\x9F\x98\x80", false, 0},
        {"utf8 lone surrogate", CP_UTF8, 0, u"\xDC00", "\xEF\xBF\xBD", false, 0},
        {"utf8 lone surrogate strict", CP_UTF8, WC_ERR_INVALID_CHARS, u"\xDC00", "", false,
         ERROR_NO_UNICODE_TRANSLATION},
        {"strict flag outside utf8", 1252, WC_ERR_INVALID_CHARS, u"a", "", false, ERROR_INVALID_FLAGS},
        {"two composite modifiers", 1252, WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS, u"a", "", false,
         ERROR_INVALID_FLAGS},
        {"unknown code page", 4242, 0, u"a", "", false, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        BOOL used = 7;
        // UTF-8 refuses a used-default pointer, so those rows must pass null or they would fail
        // for the wrong reason.
        bool utf = c.cp == CP_UTF8;
        int need = WideCharToMultiByte(c.cp, c.flags, c.in.data(), static_cast<int>(c.in.size()), nullptr, 0, nullptr,
                                       utf ? nullptr : &used);
        if (c.error) {
            EXPECT_EQ(need, 0);
            EXPECT_EQ(GetLastError(), c.error);
            continue;
        }
        ASSERT_EQ(need, static_cast<int>(c.expected.size()));
        std::string out(need, '\0');
        // 7 is neither TRUE nor FALSE, so the comparison below also proves that the call wrote the
        // flag.
        used = 7;
        EXPECT_EQ(WideCharToMultiByte(c.cp, c.flags, c.in.data(), static_cast<int>(c.in.size()), out.data(), need,
                                      nullptr, utf ? nullptr : &used),
                  need);
        EXPECT_EQ(out, c.expected);
        if (!utf) {
            EXPECT_EQ(used, c.usedDefault ? TRUE : FALSE);
        }
    }
}

TEST_F(TextTest, OwnDefaultCharacter)
{
    BOOL used = FALSE;
    // Zeroed because an explicit source length writes no terminator, and EXPECT_STREQ needs one.
    char out[8] = {};
    EXPECT_EQ(WideCharToMultiByte(1252, 0, u"x\u4E00", 2, out, sizeof out, "#", &used), 2);
    EXPECT_STREQ(out, "x#");
    EXPECT_TRUE(used);
    // A double-byte default character of 932.
    std::memset(out, 0, sizeof out);
    // One unmappable unit becomes two bytes here, as the default character is itself double-byte.
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"\u20AC", 1, out, sizeof out, "\x81\x45", &used), 2);
    EXPECT_STREQ(out, "\x81\x45");
}

// Either argument alone is enough for the refusal: first the flag pointer without a character,
// then a character without the pointer.
TEST_F(TextTest, Utf8RefusesDefaultCharArguments)
{
    BOOL used = FALSE;
    char out[8];
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, out, 8, nullptr, &used), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, out, 8, "?", nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Runs of ASCII before, between and after other characters, a bad byte and a lone surrogate, both ways.
TEST_F(TextTest, Utf8AsciiRunsAroundOtherCharacters)
{
    const std::string narrow = "ab\xC3\xA9xy\xFFzz";
    WCHAR wide[16] = {};
    // Two letters, one for C3 A9, two letters, one replacement for FF and two letters make 8.
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, narrow.data(), int(narrow.size()), wide, 16), 8);
    EXPECT_EQ(std::u16string(wide, 8), u"ab\u00E9xy\uFFFDzz");

    const std::u16string text = u"ab\u00E9xy\xD800zz";
    char out[16] = {};
    // The same shape the other way: 2 + 2 + 2 + 3 + 2 = 11 bytes, the lone surrogate taking the
    // three bytes of U+FFFD.
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out, 16, nullptr, nullptr), 11);
    EXPECT_EQ(std::string(out, 11), "ab\xC3\xA9xy\xEF\xBF\xBDzz");
}

// A length of -1 means the source ends at its null, which is converted and counted, so "abc" gives
// 4 in both directions.
TEST_F(TextTest, MinusOneLengthsIncludeTheTerminator)
{
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
    WCHAR w[4];
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, w, 4), 4);
    EXPECT_EQ(std::u16string(w), u"abc");
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", -1, nullptr, 0, nullptr, nullptr), 4);
    char n[4];
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", -1, n, 4, nullptr, nullptr), 4);
    EXPECT_STREQ(n, "abc");
}

TEST_F(TextTest, ShortBufferFailsAfterFillingWhatFits)
{
    // Filled with a marker so that units the call wrote can be told from those it left alone.
    WCHAR w[3] = {u'x', u'x', u'x'};
    SetLastError(0);
    // Five units are needed with the terminator. The result is 0, yet the first three are already
    // in the buffer, so a failed call does not leave it untouched.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcd", -1, w, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(w[0], u'a');
    EXPECT_EQ(w[2], u'c');
    // A double-byte character is not split.
    char n[3] = {'x', 'x', 'x'};
    // Only two bytes are offered. "a" takes one and the next character needs two, so the second
    // byte keeps its marker.
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"a\u65E5\u672C", 3, n, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(n[0], 'a');
    EXPECT_EQ(n[1], 'x');
}

TEST_F(TextTest, BadParameters)
{
    WCHAR w[4];
    char n[4];
    // The calls run while the array is being built, so the loop sees only their results. By then
    // the last error belongs to whichever call set it last, which is why one case is repeated
    // below with the error cleared first.
    struct {
        const char* name;
        int result;
    } cases[] = {
        {"null source", MultiByteToWideChar(CP_ACP, 0, nullptr, 3, w, 4)},
        {"zero length", MultiByteToWideChar(CP_ACP, 0, "abc", 0, w, 4)},
        {"length below -1", MultiByteToWideChar(CP_ACP, 0, "abc", -2, w, 4)},
        {"negative output size", MultiByteToWideChar(CP_ACP, 0, "abc", 3, w, -1)},
        {"null output with size", MultiByteToWideChar(CP_ACP, 0, "abc", 3, nullptr, 4)},
        {"wide null source", WideCharToMultiByte(CP_ACP, 0, nullptr, 3, n, 4, nullptr, nullptr)},
        {"wide zero length", WideCharToMultiByte(CP_ACP, 0, u"abc", 0, n, 4, nullptr, nullptr)},
        {"wide null output with size", WideCharToMultiByte(CP_ACP, 0, u"abc", 3, nullptr, 4, nullptr, nullptr)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, 0);
    }
    SetLastError(0);
    MultiByteToWideChar(CP_ACP, 0, "abc", 0, w, 4);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(TextTest, AnsiCodePageFollowsTheSetting)
{
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_EQ(GetOEMCP(), 437u);
    // The same byte is an ordinary character under 1252 and a lead byte once the setting is 932.
    EXPECT_FALSE(IsDBCSLeadByte(0x93));
    qvp::SetSetting("acp", "932");
    qvp::SetSetting("oemcp", "850");
    EXPECT_EQ(GetACP(), 932u);
    EXPECT_EQ(GetOEMCP(), 850u);
    EXPECT_TRUE(IsDBCSLeadByte(0x93));
    WCHAR w[3] = {};
    // The two bytes are one character, and the terminator makes 2.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\x93\xFA", -1, w, 3), 2);
    EXPECT_EQ(w[0], u'\x65E5');
    EXPECT_EQ(MultiByteToWideChar(CP_THREAD_ACP, 0, "\x93\xFA", -1, w, 3), 2);
    // The OEM code page has a setting of its own. The explicit length of 1 leaves the terminator
    // out of the count.
    EXPECT_EQ(MultiByteToWideChar(CP_OEMCP, 0, "\x82", 1, w, 3), 1);
    EXPECT_EQ(w[0], u'\x00E9');
    // A value that is no number falls back to the default instead of making every CP_ACP
    // conversion fail.
    qvp::SetSetting("acp", "nonsense");
    EXPECT_EQ(GetACP(), 1252u);
}

TEST_F(TextTest, LeadBytes)
{
    // The rows for 932 sit on the edges of its two ranges, 81 to 9F and E0 to FC. The gap between
    // them holds single-byte characters such as the half-width katakana B1.
    struct {
        UINT cp;
        BYTE b;
        BOOL lead;
    } cases[] = {
        {932, 0x81, TRUE},  {932, 0x9F, TRUE},  {932, 0xA0, FALSE}, {932, 0xB1, FALSE}, {932, 0xE0, TRUE},
        {932, 0xFC, TRUE},  {932, 0xFD, FALSE}, {932, 0x41, FALSE}, {936, 0x81, TRUE},  {936, 0xFE, TRUE},
        {949, 0xB0, TRUE},  {950, 0xA4, TRUE},  {950, 0x80, FALSE}, {1252, 0x93, FALSE}, {CP_UTF8, 0xE3, FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cp << " " << int(c.b));
        EXPECT_EQ(IsDBCSLeadByteEx(c.cp, c.b), c.lead);
    }
    SetLastError(0);
    // FALSE is also the answer for an ordinary byte, so only the last error shows that the code
    // page is unknown.
    EXPECT_FALSE(IsDBCSLeadByteEx(777, 0x81));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    CPINFO info;
    ASSERT_TRUE(GetCPInfo(932, &info));
    EXPECT_EQ(info.MaxCharSize, 2u);
    // Lead bytes come as first and last of each range, and a zero pair ends the list.
    EXPECT_EQ(info.LeadByte[0], 0x81);
    EXPECT_EQ(info.LeadByte[1], 0x9F);
    EXPECT_EQ(info.LeadByte[2], 0xE0);
    EXPECT_EQ(info.LeadByte[3], 0xFC);
    EXPECT_EQ(info.LeadByte[4], 0);
    EXPECT_EQ(info.DefaultChar[0], '?');
    EXPECT_TRUE(IsValidCodePage(1258));
    EXPECT_FALSE(IsValidCodePage(1));
}

// Converts a mix of full-width, ASCII and half-width text to 932 and back. It uses the strict
// flags in both directions, so a substitution would show up as a set flag or a failed call.
TEST_F(TextTest, DoubleByteRoundTripUnder932)
{
    qvp::SetSetting("acp", "932");
    const std::u16string text = u"\u30D7\u30EA\u30F3\u30BF A4 \uFF71";
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(n, '\0');
    // Starts TRUE so that the call has to clear it.
    BOOL used = TRUE;
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, narrow.data(), n, nullptr, &used), n);
    EXPECT_FALSE(used);
    // Four kana of two bytes each, the four characters of " A4 ", one half-width kana and the
    // terminator: 14 bytes.
    EXPECT_EQ(narrow.size(), 4 * 2 + 4 + 1 + 1u);
    // One more than the text, for the terminator that -1 converts as well; it is dropped before
    // the comparison.
    std::u16string back(text.size() + 1, u'\0');
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, narrow.c_str(), -1, back.data(),
                                  static_cast<int>(back.size())),
              static_cast<int>(back.size()));
    back.pop_back();
    EXPECT_EQ(back, text);
}

}  // namespace

namespace {

// One characteristic character of every named code page, both ways.
TEST_F(TextTest, EveryNamedCodePage)
{
    // ch is a single UTF-16 unit, so a row can only use a character that needs no surrogate pair.
    // A UTF-8 row would not work here, because the loop passes a used-default pointer.
    struct {
        UINT cp;
        std::string bytes;
        char16_t ch;
    } cases[] = {
        {437, "\xE1", u'\x00DF'},   {850, "\x9D", u'\x00D8'},   {874, "\xA1", u'\x0E01'},
        {932, "\x82\xA0", u'\x3042'}, {936, "\xB0\xA1", u'\x554A'}, {949, "\xB0\xA1", u'\xAC00'},
        {950, "\xA4\x40", u'\x4E00'}, {1250, "\x8A", u'\x0160'},  {1251, "\xE0", u'\x0430'},
        {1252, "\x9C", u'\x0153'},  {1253, "\xC1", u'\x0391'},  {1254, "\xD0", u'\x011E'},
        {1255, "\xE0", u'\x05D0'},  {1256, "\xC7", u'\x0627'},  {1257, "\xC0", u'\x0104'},
        {1258, "\xA3", u'\x00A3'},  {10000, "\x80", u'\x00C4'}, {20127, "A", u'A'},
        {28591, "\xE9", u'\x00E9'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cp);
        EXPECT_TRUE(IsValidCodePage(c.cp));
        WCHAR w[4] = {};
        // Strict, so bytes without a mapping fail rather than turn into a replacement.
        ASSERT_EQ(MultiByteToWideChar(c.cp, MB_ERR_INVALID_CHARS, c.bytes.data(), static_cast<int>(c.bytes.size()), w, 4),
                  1);
        EXPECT_EQ(w[0], c.ch);
        char n[4] = {};
        BOOL used = TRUE;
        // Without best fit a mere lookalike cannot pass: the character must map back to exactly
        // the bytes it came from.
        ASSERT_EQ(WideCharToMultiByte(c.cp, WC_NO_BEST_FIT_CHARS, &c.ch, 1, n, 4, nullptr, &used),
                  static_cast<int>(c.bytes.size()));
        EXPECT_EQ(std::string(n, c.bytes.size()), c.bytes);
        EXPECT_FALSE(used);
    }
}

}  // namespace
