/*
 * Tests the checks on text that goes into job control: which characters a feature allows, and how
 * long or blank a text may be. CCheckStringCode reads hex lists from a feature's attributes and
 * holds each character against them, in the code page's bytes or, for UTF-8 job control, in UTF-16
 * units. The free functions work on lengths in bytes and cut a text in place, taking care not to
 * split a double-byte character. Results depend on the active code page, which is 1252 unless a
 * test sets 932.
 */
#include "framework/jcl/JobString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "support/MapDeviceModelMgr.h"
#include "support/TempRoot.h"

namespace {

using namespace Qvpf;

class JobStringTest : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        manager_.AddFeature("UserName", {});
        manager_.AddFeature("pfsst_FeatureSet", {"Std"});
    }
    void Limits(const std::string& key, const std::string& value)
    {
        manager_.featureAttributes[{"UserName", key}] = value;
    }
    // Makes a new checker for each call, so limits changed between two calls take effect.
    int Valid(const std::u16string& text, bool singleByteOnly = false)
    {
        CCheckStringCode check(&manager_, "UserName");
        return check.IsValid(text, singleByteOnly);
    }

    qvtest::MapDeviceModelMgr manager_;
};

TEST_F(JobStringTest, ListsTakeTheLowByteOfEachHexItem)
{
    Limits("*MinMaxSb:", " 0x20, 17e ,junk,, 41 trailing,-1");
    CCheckStringCode check(&manager_, "UserName");
    std::vector<BYTE> list;
    check.LoadList("*MinMaxSb:", &list, false);
    // 0x20; 0x17E → 0x7E; "junk" has no digits; empty item; 0x41 with text after it; -1 → 0xFF.
    EXPECT_EQ(list, (std::vector<BYTE>{0x20, 0x7E, 0x41, 0xFF}));
    // The list still holds four bytes from the call above; a missing attribute must empty it, not
    // leave it as it was.
    check.LoadList("*MinMaxDb:", &list, false);
    EXPECT_TRUE(list.empty());
}

TEST_F(JobStringTest, SingleByteRangesAndForbiddenBytes)
{
    // The list is read in pairs of lowest and highest byte, so this is one range from 0x20 to
    // 0x7E. The forbidden list takes single bytes out of it, here the quotation mark 0x22.
    Limits("*MinMaxSb:", "20,7E");
    Limits("*InhibitCharsSb:", "22");
    EXPECT_EQ(Valid(u"plain letters"), 1);
    EXPECT_EQ(Valid(u"say \"hi\""), 0);
    EXPECT_EQ(Valid(u"del\x7F"), 0);
    EXPECT_EQ(Valid(u"tab\there"), 0);
    EXPECT_EQ(Valid(u"caf\u00E9"), 0);  // 0xE9 in 1252 lies outside 20-7E
    EXPECT_EQ(Valid(u"\u4E00"), 0);     // no form in 1252: the default character would stand in
    EXPECT_EQ(Valid(u""), 1);
}

TEST_F(JobStringTest, DoubleByteRangesUnderTheJapaneseCodePage)
{
    qvp::SetSetting("acp", "932");
    manager_.SetOptionText("pfsst_FeatureSet", "Std", "*CodePage:", "932");
    // Double-byte ranges come in groups of four: the low pair 81 40, then the high pair 9F FC. The
    // bytes 82 A0 lie between them.
    Limits("*MinMaxDb:", "81,40,9F,FC");
    // No single-byte ranges: single bytes fail, unless only single bytes are asked for.
    EXPECT_EQ(Valid(u"\u3042"), 1);  // あ is 82 A0
    EXPECT_EQ(Valid(u"a"), 0);
    EXPECT_EQ(Valid(u"\u3042", /*singleByteOnly=*/true), 1);
    Limits("*MinMaxSb:", "20,7E");
    EXPECT_EQ(Valid(u"a\u3042"), 1);
    // The same flag let the Japanese letter pass above because no single-byte list existed. Now
    // there is one, and the byte 0x82 lies outside 20-7E.
    EXPECT_EQ(Valid(u"a\u3042", /*singleByteOnly=*/true), 0);
    Limits("*InhibitCharsDb:", "82,A0");
    EXPECT_EQ(Valid(u"a\u3042"), 0);
    // A double-byte list that is not whole groups of four lets no double-byte character through.
    manager_.featureAttributes.erase({"UserName", "*InhibitCharsDb:"});
    // Six items are one and a half groups. The first group alone would have allowed the letter, so
    // the whole list is dropped, not just its odd end.
    Limits("*MinMaxDb:", "81,40,9F,FC,81,40");
    EXPECT_EQ(Valid(u"a\u3042"), 0);
}

TEST_F(JobStringTest, UnicodeRangesForUtf8JobControl)
{
    manager_.AddFeature("pfsst_PJLUTF8", {"On", "Off"});
    // Each unit is written as two bytes, high byte first, so the eight items are the ranges
    // 0020-007E and 3000-30FF. U+3042 is in the second, U+00E9 in neither.
    Limits("*MinMaxUnicode:", "00,20,00,7E,30,00,30,FF");
    CCheckStringCode check(&manager_, "UserName");
    EXPECT_TRUE(check.IsValidUnicode(u"abc \u3042"));
    EXPECT_EQ(check.IsValid(u"abc \u3042"), 1);  // UTF-8 job control checks by UTF-16 ranges
    EXPECT_EQ(check.IsValid(u"\u00E9"), 0);
    EXPECT_FALSE(check.IsValidUnicode(u"\u00E9"));
    // Three items make no whole range, so every character is refused, while an empty text still
    // passes.
    Limits("*MinMaxUnicode:", "00,20,00");
    CCheckStringCode broken(&manager_, "UserName");
    EXPECT_FALSE(broken.IsValidUnicode(u"abc"));
    EXPECT_TRUE(broken.IsValidUnicode(u""));
}

// One call of CheckJobStringAnsi with its expected result. The limits count bytes, and "after" is
// the text as the call leaves it.
struct AnsiCase {
    const char* name;
    std::string text;
    DWORD flags;
    int minimum, maximum;
    int result;
    WORD error;
    std::string after;
};

TEST_F(JobStringTest, CheckJobStringAnsiUnderTheJapaneseCodePage)
{
    qvp::SetSetting("acp", "932");
    // A result of 0 does not always come with an error: an empty text, or one cut down to nothing,
    // gives 0 with kJobStringOk. kJobStringMaxOnly overrides both the minimum and the cut, so four
    // bytes pass a minimum of 8 and five are refused, not shortened. Cutting 41 82 A0 to two bytes
    // leaves the lone lead byte 82, which goes only with kJobStringDropLeadByte. Blanks are
    // refused only when bit 1 is set as well.
    const AnsiCase cases[] = {
        {"empty", "", 0, 0, 10, 0, kJobStringOk, ""},
        {"too long", "abcdef", 0, 0, 4, 0, kJobStringTooLong, "abcdef"},
        {"cut", "abcdef", kJobStringCut, 0, 4, 1, kJobStringOk, "abcd"},
        {"max only fits", "abcd", kJobStringMaxOnly | kJobStringCut, 8, 4, 1, kJobStringOk, "abcd"},
        {"max only long", "abcde", kJobStringMaxOnly | kJobStringCut, 0, 4, 0, kJobStringTooLong, "abcde"},
        {"pair kept", "\x41\x82\xA0", kJobStringCut | kJobStringDropLeadByte, 0, 3, 1, kJobStringOk, "\x41\x82\xA0"},
        {"lead dropped", "\x41\x82\xA0", kJobStringCut | kJobStringDropLeadByte, 0, 2, 1, kJobStringOk, "\x41"},
        {"lead kept without 8", "\x41\x82\xA0", kJobStringCut, 0, 2, 1, kJobStringOk, "\x41\x82"},
        {"cut to nothing", "\x82\xA0", kJobStringCut | kJobStringDropLeadByte, 0, 1, 0, kJobStringOk, ""},
        {"blank allowed", "   ", kJobStringNoBlank, 0, 10, 1, kJobStringOk, "   "},
        {"blank refused", "   ", kJobStringNoBlank | 1, 0, 10, 0, kJobStringInvalid, "   "},
        {"wide blank refused", "\x81\x40 ", kJobStringNoBlank | 1, 0, 10, 0, kJobStringInvalid, "\x81\x40 "},
        {"too short", "ab", 0, 3, 10, 0, kJobStringTooShort, "ab"},
        {"no limits", "ab", 0, 0, 0, 1, kJobStringOk, "ab"},
        {"up to zero", std::string("ab\0cdef", 7), 0, 0, 4, 1, kJobStringOk, "ab"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        // No expected error is 99, so a call that left the variable unwritten would show.
        WORD error = 99;
        EXPECT_EQ(CheckJobStringAnsi(&text, c.flags, c.minimum, c.maximum, &error), c.result) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(text, c.after) << c.name;
    }
}

TEST_F(JobStringTest, AccentedLettersAreWholeCharactersUnder1252)
{
    // Under 1252 0xE9 is é, not half of a Japanese character: a cut keeps it, and 0x81 0x40 is no blank.
    std::string text = "caf\xE9s";
    // The error pointer may be null when the caller needs just the result.
    EXPECT_EQ(CheckJobStringAnsi(&text, kJobStringCut | kJobStringDropLeadByte, 0, 4, nullptr), 1);
    EXPECT_EQ(text, "caf\xE9");
    EXPECT_EQ(IsBlankJobString("\x81\x40", 0), 0u);
    std::string cut = "\xE9\xE9\xE9";
    EXPECT_EQ(TruncateMbcsString(2, &cut), 1);
    EXPECT_EQ(cut, "\xE9\xE9");
}

TEST_F(JobStringTest, BlankTestAndTruncation)
{
    qvp::SetSetting("acp", "932");
    // A blank text is reported by the value of kJobStringMaxOnly, not by 1. Under 932 the bytes 81
    // 40 are the wide space; read as single bytes they are not blank, and neither is a lead byte
    // without its second half.
    EXPECT_EQ(IsBlankJobString("\x81\x40\x20", 0), kJobStringMaxOnly);
    EXPECT_EQ(IsBlankJobString("\x81\x40\x20", kJobStringSingleBytes), 0u);
    EXPECT_EQ(IsBlankJobString(" \x81", 0), 0u);
    EXPECT_EQ(IsBlankJobString("", 0), 0u);
    // Three double-byte characters, at most three bytes: the first character alone.
    std::string text = "\x82\xA0\x82\xA2\x82\xA4";
    // Three bytes would hold 82 A0 and the first half of the next character, so the cut goes back
    // to two.
    EXPECT_EQ(TruncateMbcsString(3, &text), 1);
    EXPECT_EQ(text, "\x82\xA0");
    EXPECT_EQ(TruncateMbcsString(3, nullptr), 0);
}

TEST_F(JobStringTest, CheckJobStringWWritesTheCutTextBack)
{
    std::u16string text = u"abcdef";
    WORD error = 99;
    EXPECT_EQ(CheckJobStringW(&text, kJobStringCut, 0, 4, &error), 1);
    EXPECT_EQ(text, u"abcd");
    EXPECT_EQ(error, kJobStringOk);
    std::u16string foreign = u"\u4E00x";
    EXPECT_EQ(CheckJobStringW(&foreign, 0, 0, 10, &error), 0);
    EXPECT_EQ(error, kJobStringInvalid);
    // A character without a form in the code page is an error, and the caller's text must come
    // back unchanged.
    EXPECT_EQ(foreign, u"\u4E00x");
    qvp::SetSetting("acp", "932");
    std::u16string japanese = u"a\u3042\u3044";  // 61 82 A0 82 A2
    // The maximum counts code page bytes, not UTF-16 units: these three units take five bytes.
    // Cutting to four leaves 61 82 A0 82, the lone 82 is dropped, and the remaining three bytes
    // are converted back.
    EXPECT_EQ(CheckJobStringW(&japanese, kJobStringCut | kJobStringDropLeadByte, 0, 4, &error), 1);
    EXPECT_EQ(japanese, u"a\u3042");
}

}  // namespace
