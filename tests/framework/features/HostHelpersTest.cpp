/*
 * Checks the small host-side helpers against a simulated platform: reading the process name and
 * the Winlogon user name, limiting text by bytes or by characters, stripping application prefixes
 * from document names, and scaling by screen resolution. The platform's answers come from
 * settings, registry values and a paper model manager that a test fills before it calls the
 * helper. Much of the checking is table driven, one row per rule, with the row's input in the
 * failure message. Failing calls matter as much as working ones, because several helpers must
 * leave the caller's value as it was.
 */
#include "framework/features/HostHelpers.h"

#include <gtest/gtest.h>

#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "support/PaperModelMgr.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace {

// Adds nothing to its base; it gives the tests that change settings or the registry a common
// fixture name.
class HostHelpers : public qvtest::RootedTest {};

TEST_F(HostHelpers, ProcessNameRecognisesTheBridgeProcess)
{
    // The same string is reused for every case below, so a successful call has to replace the old
    // name rather than add to it.
    std::u16string name;
    ASSERT_TRUE(Qvpf::GetProcessExeName(&name));
    EXPECT_FALSE(Qvpf::IsSplwow64Process()) << qvp::ToUtf8(name);

    // The name is the last path component of the program part of the command line, without quotes
    // or arguments. The bridge test ignores case and accepts a missing extension, but needs the
    // whole name: splwow64x.exe fails, and so does a directory called splwow64.exe.
    struct Case {
        const char* line;
        const char16_t* name;
        bool bridge;
    } cases[] = {
        {"C:\\Windows\\SplWow64.EXE 8192", u"SplWow64.EXE", true},
        {"\"C:\\Program Files\\x\\splwow64\" -e", u"splwow64", true},
        {"splwow64.exe", u"splwow64.exe", true},
        {"C:\\Windows\\splwow64x.exe", u"splwow64x.exe", false},
        {"C:\\splwow64.exe\\spoolsv.exe", u"spoolsv.exe", false},
    };
    for (const Case& c : cases) {
        // Must come before both calls, since each of them answers from the command line in force
        // at that moment.
        qvp::SetSetting("process.command-line", c.line);
        ASSERT_TRUE(Qvpf::GetProcessExeName(&name)) << c.line;
        EXPECT_EQ(name, c.name) << c.line;
        EXPECT_EQ(Qvpf::IsSplwow64Process(), c.bridge) << c.line;
    }
}

TEST_F(HostHelpers, WinlogonUserNameIsBoundedText)
{
    std::u16string name = u"unchanged";
    EXPECT_FALSE(Qvpf::GetWinlogonDefaultUserName(&name)) << "no key";
    qvp::ScopedKey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, qvp::Out(key), nullptr),
              ERROR_SUCCESS);
    // The key now exists but holds no value, a different failure from the missing key above.
    EXPECT_FALSE(Qvpf::GetWinlogonDefaultUserName(&name)) << "no value";

    // The byte count is separate from the text so that a case can store a value with its
    // terminator, without it, or with no data at all.
    auto put = [&](DWORD type, const std::u16string& text, DWORD bytes) {
        RegSetValueExW(key.get(), u"DefaultUserName", 0, type, reinterpret_cast<const BYTE*>(text.c_str()), bytes);
    };
    // Five characters and the terminator at two bytes each: (5 + 1) * 2 = 12.
    put(REG_SZ, u"alice", 12);
    ASSERT_TRUE(Qvpf::GetWinlogonDefaultUserName(&name));
    EXPECT_EQ(name, u"alice");
    put(REG_SZ, u"bob", 6);  // stored without its terminator
    ASSERT_TRUE(Qvpf::GetWinlogonDefaultUserName(&name));
    EXPECT_EQ(name, u"bob");
    // The longest name accepted: 127 characters and a terminator fill 128 units, or 256 bytes. One
    // character more makes 258 bytes, which is refused below instead of being cut.
    std::u16string longest(127, u'x');
    put(REG_SZ, longest, 256);
    ASSERT_TRUE(Qvpf::GetWinlogonDefaultUserName(&name));
    EXPECT_EQ(name, longest);

    // Set once for the three refusals that follow; the last check then shows that none of them
    // wrote to the output.
    name = u"unchanged";
    std::u16string tooLong(128, u'x');
    put(REG_SZ, tooLong, 258);
    EXPECT_FALSE(Qvpf::GetWinlogonDefaultUserName(&name));
    // A value of zero bytes is a failure, not an empty user name.
    put(REG_SZ, u"", 0);
    EXPECT_FALSE(Qvpf::GetWinlogonDefaultUserName(&name));
    // The size would suit a five-letter name, so the type alone causes the refusal.
    put(REG_BINARY, u"carol", 12);
    EXPECT_FALSE(Qvpf::GetWinlogonDefaultUserName(&name));
    EXPECT_EQ(name, u"unchanged");
}

TEST(TextLimits, BlankText)
{
    // Empty text counts as blank. So do the space and the ideographic space U+3000, but a tab does
    // not.
    EXPECT_TRUE(Qvpf::IsBlankText(u""));
    EXPECT_TRUE(Qvpf::IsBlankText(u" \u3000 "));
    EXPECT_FALSE(Qvpf::IsBlankText(u" \t"));
    EXPECT_FALSE(Qvpf::IsBlankText(u"  a"));
}

TEST(TextLimits, ByteLengthCutsWholeCharacters)
{
    qvtest::TempRoot root;
    // The limit counts bytes in the given code page, while the cut is made in UTF-16 text. In
    // UTF-8 the emoji takes four bytes, so "a" plus the emoji needs 5 and a limit of 4 leaves "a".
    // In code page 932 the kana take two bytes each, so 5 bytes hold two of them. A limit of 0
    // empties the text.
    struct Case {
        std::u16string text;
        UINT codePage;
        size_t limit;
        std::u16string result;
    } cases[] = {
        {u"\u00e9\u00e9\u00e9", CP_UTF8, 5, u"\u00e9\u00e9"},  // three two-byte characters
        {u"\u00e9\u00e9\u00e9", CP_UTF8, 6, u"\u00e9\u00e9\u00e9"},
        {u"a\U0001F600", CP_UTF8, 4, u"a"},  // never half a pair
        {u"a\U0001F600b", CP_UTF8, 5, u"a\U0001F600"},
        {u"\u3042\u3044\u3046", 932, 5, u"\u3042\u3044"},
        {u"abc", 1252, 0, u""},
        {u"abc", 1252, 3, u"abc"},
    };
    for (const Case& c : cases) {
        std::u16string text = c.text;
        // The call first: its answer is compared with what it did to the text.
        const bool cut = Qvpf::TruncateToByteLength(&text, c.codePage, c.limit);
        EXPECT_EQ(cut, c.result != c.text) << qvp::ToUtf8(c.text) << " " << c.limit;
        EXPECT_EQ(text, c.result) << qvp::ToUtf8(c.text) << " " << c.limit;
    }
    // A long text cut to a short limit.
    std::u16string longText(200000, u'\u00e9');
    // Five characters take 10 bytes and a sixth would need 12, so one byte of the limit stays
    // unused.
    EXPECT_TRUE(Qvpf::TruncateToByteLength(&longText, CP_UTF8, 11));
    EXPECT_EQ(longText, std::u16string(5, u'\u00e9'));
}

TEST(TextLimits, CharacterLimitNeverSplitsAPair)
{
    // H and L together form one emoji. Tag is the high half shared by the tag characters around
    // U+E0000, and TagLow completes it.
    const char16_t H = 0xD83D, L = 0xDE00, Tag = 0xDB40, TagLow = 0xDC01;
    // The limit counts UTF-16 units, and 0 means no limit, unlike the byte version above. The
    // check flag also drops lone high halves. In the row X, H, L, Tag with limit 4 the text fits,
    // yet the unfinished tag goes and takes the pair H, L before it, leaving "X".
    struct Case {
        std::u16string text;
        size_t limit;
        bool check;
        std::u16string result;
    } cases[] = {
        {{u'a', u'b', H, L}, 3, false, u"ab"},               // the cut halves the pair
        {{u'a', u'b', H, L}, 4, false, {u'a', u'b', H, L}},  // fits
        {{u'a', u'b', H, L}, 9, true, {u'a', u'b', H, L}},
        {{u'a', L, u'b'}, 9, false, u"ab"},            // a lone low half goes even when it fits
        {{u'a', H, u'b'}, 9, false, {u'a', H, u'b'}},  // a lone high half stays without the check
        {{u'a', H, u'b'}, 9, true, u"ab"},
        {{u'X', H, L, Tag}, 4, false, u"X"},  // a tag lead without its tag takes its base along
        {{u'X', u'Y', Tag}, 3, false, u"X"},
        {{Tag}, 1, false, u""},
        {{u'X', H, L, Tag, TagLow}, 5, false, {u'X', H, L, Tag, TagLow}},
        {{u'X', H, L, Tag, TagLow}, 4, false, u"X"},
        {u"abc", 0, true, u"abc"},
        {u"", 5, true, u""},
        {u"abcdef", 2, false, u"ab"},
    };
    for (const Case& c : cases) {
        std::u16string text = c.text;
        bool shortened = Qvpf::TruncateAtCharBoundary(&text, c.limit, c.check);
        EXPECT_EQ(text, c.result) << "case with limit " << c.limit;
        // The flag reports any loss of length, so it is also true when a stray half was dropped
        // from a text within the limit.
        EXPECT_EQ(shortened, c.result.size() != c.text.size()) << "case with limit " << c.limit;
    }
}

TEST(DocumentNames, ApplicationPrefixesAreRemovedOnce)
{
    qvtest::PaperModelMgr m;
    // "Bare" gets no description below and must add no entry, while "Empty" has an empty one and
    // does add an entry. The list can therefore be shorter than the feature's options.
    m.AddFeature("ExePrefixInfo", {"Writer", "Sheet", "Bare", "Empty"});
    m.SetText("ExePrefixInfo", "Writer", "*Description:", "Writer - ");
    m.SetText("ExePrefixInfo", "Sheet", "*Description:", "Sheet \xE2\x80\x94 ");  // an em dash, UTF-8
    m.SetText("ExePrefixInfo", "Empty", "*Description:", "");
    std::vector<std::u16string> prefixes;
    Qvpf::LoadExePrefixInfo(&m, &prefixes);
    EXPECT_EQ(prefixes, (std::vector<std::u16string>{u"Writer - ", u"Sheet \u2014 ", u""}));

    // A prefix must match exactly, including case, and stand at the start of the name. The empty
    // prefix loaded from "Empty" must leave a name such as "Notes" alone.
    struct Case {
        const char16_t* name;
        const char16_t* result;
    } cases[] = {
        {u"Writer - Letter.doc", u"Letter.doc"},
        {u"Sheet \u2014 Budget", u"Budget"},
        {u"Writer - Sheet \u2014 x", u"Sheet \u2014 x"},  // one prefix only
        {u"Notes", u"Notes"},
        {u"writer - Letter", u"writer - Letter"},
    };
    m.Set("RemoveAppNamefromDocName", "On");
    for (const Case& c : cases) {
        std::u16string name = c.name;
        Qvpf::RemoveAppNameFromDocName(&m, &name);
        EXPECT_EQ(name, c.result) << qvp::ToUtf8(c.name);
    }
    std::u16string name = u"Writer - Letter.doc";
    // The prefixes are still in the model, so the name survives because of this setting alone.
    m.Set("RemoveAppNamefromDocName", "Off");
    Qvpf::RemoveAppNameFromDocName(&m, &name);
    EXPECT_EQ(name, u"Writer - Letter.doc");
    Qvpf::RemoveAppNameFromDocName(nullptr, &name);
    EXPECT_EQ(name, u"Writer - Letter.doc");
}

TEST_F(HostHelpers, ScaleFor96DpiFollowsTheContextsResolution)
{
    // The result is value * dpi / 96 with the fraction dropped: 7 * 144 / 96 = 10.5 gives 10.
    struct Case {
        const char* dpiX;
        const char* dpiY;
        int value;
        int axis;
        int expected;
    } cases[] = {
        {"96", "96", 100, LOGPIXELSX, 100},
        {"96", "96", 7, LOGPIXELSY, 7},
        {"120", "120", 100, LOGPIXELSX, 125},
        {"120", "120", 7, LOGPIXELSY, 8},    // 8.75
        {"120", "120", -7, LOGPIXELSX, -8},  // -8.75: truncated towards zero
        {"144", "144", 7, LOGPIXELSX, 10},   // 10.5
        {"144", "144", 100, LOGPIXELSY, 150},
        // Axes of different resolutions: LOGPIXELSX alone reads across; any other axis reads down.
        {"120", "144", 100, LOGPIXELSX, 125},
        {"120", "144", 100, LOGPIXELSY, 150},
        {"120", "144", 100, 0, 150},
        {"144", "120", 100, BITSPIXEL, 125},
        // A result beyond int is held at its limit.
        {"144", "144", 2147483647, LOGPIXELSX, 2147483647},
        {"144", "144", -2147483647 - 1, LOGPIXELSY, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        // Both axes are set before the context is created, so that the context and the null case
        // below have to agree.
        qvp::SetSetting("screen.dpi.x", c.dpiX);
        qvp::SetSetting("screen.dpi.y", c.dpiY);
        HDC dc = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(Qvpf::ScaleFor96Dpi(dc, c.value, c.axis), c.expected)
            << c.dpiX << "x" << c.dpiY << " " << c.value << " axis " << c.axis;
        // Without a context the screen's own answers.
        EXPECT_EQ(Qvpf::ScaleFor96Dpi(nullptr, c.value, c.axis), c.expected)
            << c.dpiX << "x" << c.dpiY << " " << c.value << " axis " << c.axis;
        // The variable keeps its old handle, so the last call passes a deleted context and not
        // null, which would scale by the screen again.
        DeleteDC(dc);
        // A context that is gone cannot tell a resolution: the value stays.
        EXPECT_EQ(Qvpf::ScaleFor96Dpi(dc, c.value, c.axis), c.value);
    }
}

}  // namespace
