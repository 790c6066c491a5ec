// Wide string helpers and formatting.
#include <gtest/gtest.h>

#include <string>

#include "support/TempRoot.h"
#include "windows.h"

namespace {

// Checks wide string calls against literal expected results: comparison, case mapping, bounded
// copies, wsprintfW and the StringCch/StringCb family. The test bodies use local buffers, so they
// do not depend on each other's order. Where a text is cut, the checks pin both the returned value
// and what is left in the buffer.
class StringsTest : public qvtest::RootedTest {};

TEST_F(StringsTest, CompareAndCase)
{
    struct {
        const char16_t* a;
        const char16_t* b;
        int cmp;
        int cmpi;
    } cases[] = {
        {u"abc", u"abc", 0, 0},      {u"abc", u"ABC", 1, 0},        {u".DDD", u".ddd", -1, 0},
        {u"ab", u"abc", -1, -1},     {u"\u00E9t\u00E9", u"\u00C9T\u00C9", 1, 0},
        {u"b", u"A", 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lstrcmpW(c.a, c.b), c.cmp);
        EXPECT_EQ(lstrcmpiW(c.a, c.b), c.cmpi);
        EXPECT_EQ(_wcsicmp(c.a, c.b) == 0, c.cmpi == 0);
    }
    EXPECT_EQ(lstrcmpiW(nullptr, u"a"), -1);
    EXPECT_EQ(lstrlenW(nullptr), 0);
    EXPECT_EQ(lstrlenW(u"abc"), 3);
    EXPECT_EQ(StrCmpNIW(u"abcX", u"ABCy", 3), 0);
    EXPECT_NE(StrCmpNIW(u"abcX", u"ABCy", 4), 0);
    WCHAR buf[16] = u"Stra\u00DFe \u00E9";
    CharUpperW(buf);
    EXPECT_EQ(std::u16string(buf), u"STRA\u00DFE \u00C9");
    // With the high word zero, CharUpperW takes the argument as one character, not an address, and
    // returns its upper case the same way.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(CharUpperW(reinterpret_cast<LPWSTR>(uintptr_t{u'q'}))), uintptr_t{u'Q'});
    WCHAR small[4];
    // The count includes the terminator, so 4 leaves room for three characters.
    lstrcpynW(small, u"abcdef", 4);
    EXPECT_EQ(std::u16string(small), u"abc");
}

TEST_F(StringsTest, Wsprintf)
{
    WCHAR out[1100];
    // The initializer's call fills out before the loop reads it. A second row would overwrite that
    // text and break the first row's check.
    struct {
        int n;
        std::u16string expected;
    } cases[] = {
        {wsprintfW(out, u"%d|%5d|%-4d|%05d", -12, 42, 7, 42), u"-12|   42|7   |00042"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::u16string(out), c.expected);
        EXPECT_EQ(c.n, static_cast<int>(c.expected.size()));
    }
    wsprintfW(out, u"%s-%S-%c-%x-%X-%lu-%ld-%%", u"wide", "narrow", u'Z', 255, 255, 4000000000u, -5);
    EXPECT_EQ(std::u16string(out), u"wide-narrow-Z-ff-FF-4000000000--5-%");
    wsprintfW(out, u"%c:\\", u'D');
    EXPECT_EQ(std::u16string(out), u"D:\\");
    // wsprintf has no floating point and cuts at 1023 characters.
    std::u16string longText(2000, u'x');
    EXPECT_EQ(wsprintfW(out, u"%s", longText.c_str()), 1023);
}

TEST_F(StringsTest, StrSafe)
{
    WCHAR out[10];
    EXPECT_EQ(StringCchPrintfW(out, 10, u"%.1f", 12.25), S_OK);
    EXPECT_EQ(std::u16string(out), u"12.2");
    // Cb counts bytes: 20 bytes are the ten WCHARs of out.
    EXPECT_EQ(StringCbPrintfW(out, 20, u"%.0f", 3.6), S_OK);
    EXPECT_EQ(std::u16string(out), u"4");
    EXPECT_EQ(StringCchPrintfW(out, 4, u"%s", u"abcdef"), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(out), u"abc");
    EXPECT_EQ(StringCchCopyW(out, 10, u"abc"), S_OK);
    EXPECT_EQ(StringCchCatW(out, 10, u"defghijk"), STRSAFE_E_INSUFFICIENT_BUFFER);
    // Nine characters and the terminator fill out: "abc" plus the first six of "defghijk".
    EXPECT_EQ(std::u16string(out), u"abcdefghi");
    size_t len = 0;
    EXPECT_EQ(StringCchLengthW(out, 10, &len), S_OK);
    EXPECT_EQ(len, 9u);
    // Nine characters are searched and none is the terminator, so the length is an error.
    EXPECT_EQ(StringCchLengthW(out, 9, &len), STRSAFE_E_INVALID_PARAMETER);
    EXPECT_EQ(StringCchCopyW(out, 0, u"x"), STRSAFE_E_INVALID_PARAMETER);
}

}  // namespace
