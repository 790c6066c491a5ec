// Private-profile files: values, defaults, lists, truncation and counts, writing, structures, encodings.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "qvplatform/Platform.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace {

// The text each test finds in a.ini. The cases below depend on its irregular parts: blanks around
// Key2 and its value, a line with no '=', a quoted value, an empty value and numbers in several
// forms. WritingKeepsTheRest compares the whole file byte by byte, so a change here also changes
// the counts and texts expected there and in the list tests.
const char kIni[] =
    "; settings\r\n"
    "[Sec]\r\n"
    "k1=v1\r\n"
    "  Key2 =  value2  \r\n"
    ";comment\r\n"
    "noequals\r\n"
    "k3=\"quoted\"\r\n"
    "\r\n"
    "[Other]\r\n"
    "n=0x1F\r\n"
    "m= 42abc\r\n"
    "e=\r\n"
    "neg=-5\r\n";

// Writes a.ini anew before each test, so a test may change it freely. Tests act through the
// profile calls and check through them too, or through ReadBytes where the exact bytes on disk
// matter.
class ProfileTest : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        // The folder has to come first, because an output stream creates a file but not its
        // folder. ERROR_SUCCESS also means the folder was not there yet; an existing one would
        // give another code and end the test here.
        ASSERT_EQ(SHCreateDirectoryExW(nullptr, u"C:\\Data", nullptr), ERROR_SUCCESS);
        WriteBytes(u"C:\\Data\\a.ini", kIni);
    }
    static void WriteBytes(const char16_t* path, const std::string& bytes)
    {
        // Binary mode keeps line ends and encoded bytes as given. The stream is a temporary,
        // closed at the end of this statement, so the bytes are in the file before the next
        // profile call reads it.
        std::ofstream(qvp::MapPath(path), std::ios::binary) << bytes;
    }
    static std::string ReadBytes(const char16_t* path)
    {
        std::ifstream in(qvp::MapPath(path), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static constexpr const char16_t* kFile = u"C:\\Data\\a.ini";
};

// A zero-separated list as one text with '|' for each zero, for comparing.
std::u16string List(const WCHAR* buf, DWORD count)
{
    // The count leaves out the list's final zero, so one more unit is taken: a count of 10 for
    // "Sec|Other||" reads 11 units. The buffer must hold at least count + 1.
    std::u16string s(buf, count + 1);
    for (auto& c : s)
        if (c == 0) c = u'|';
    return s;
}

TEST_F(ProfileTest, ValuesAndDefaults)
{
    // The size includes the terminating zero and the count does not: size 4 cuts "value2" to "val"
    // with count 3. Quotes go before the cut, so "quoted" fits in 7 units and becomes "quote" in
    // 6.
    struct {
        const char* name;
        const char16_t* section;
        const char16_t* key;
        const char16_t* def;
        DWORD size;
        std::u16string expected;
        DWORD count;
    } cases[] = {
        {"plain", u"Sec", u"k1", u"d", 64, u"v1", 2},
        {"case and blanks", u"  sec ", u"KEY2", u"d", 64, u"value2", 6},
        {"quotes removed", u"Sec", u"k3", u"d", 64, u"quoted", 6},
        {"missing key", u"Sec", u"nokey", u"dflt", 64, u"dflt", 4},
        {"missing section", u"None", u"k1", u"dflt", 64, u"dflt", 4},
        {"line without '='", u"Sec", u"noequals", u"dflt", 64, u"dflt", 4},
        {"comment is no key", u"Sec", u";comment", u"dflt", 64, u"dflt", 4},
        {"empty key name", u"Sec", u"", u"dflt", 64, u"dflt", 4},
        {"default loses trailing blanks", u"Sec", u"nokey", u"d f  ", 64, u"d f", 3},
        {"null default", u"Sec", u"nokey", nullptr, 64, u"", 0},
        {"value cut", u"Sec", u"Key2", u"d", 4, u"val", 3},
        {"quoted value fits without its quotes", u"Sec", u"k3", u"d", 7, u"quoted", 6},
        {"quoted value cut", u"Sec", u"k3", u"d", 6, u"quote", 5},
        {"default cut", u"Sec", u"nokey", u"default", 4, u"def", 3},
        {"one-unit buffer", u"Sec", u"k1", u"d", 1, u"", 0},
        {"empty value", u"Other", u"e", u"dflt", 64, u"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Left unfilled, so the comparison as a zero-terminated text relies on the call ending it,
        // even when the size is 1.
        WCHAR buf[64];
        DWORD n = GetPrivateProfileStringW(c.section, c.key, c.def, buf, c.size, kFile);
        EXPECT_EQ(n, c.count);
        EXPECT_EQ(std::u16string(buf), c.expected);
    }
    WCHAR buf[16];
    // The file is missing, so the default itself comes back: "missing file" has 12 units. The last
    // error still tells this apart from a value that was found.
    EXPECT_EQ(GetPrivateProfileStringW(u"Sec", u"k1", u"missing file", buf, 16, u"C:\\Data\\none.ini"), 12u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetPrivateProfileStringW(u"Sec", u"k1", u"x", nullptr, 16, kFile), 0u);
}

TEST_F(ProfileTest, KeyAndSectionLists)
{
    // A list that fits counts all but its final zero: "Sec|Other||" is 11 units, count 10. A cut
    // list ends in two zeros and counts size - 2: size 8 gives "Sec|Ot||" with count 6. The
    // default for a missing section is a plain text with a single zero.
    struct {
        const char* name;
        const char16_t* section;
        DWORD size;
        std::u16string expected;  // '|' for each zero, through the final one
        DWORD count;
    } cases[] = {
        {"keys", u"Sec", 64, u"k1|Key2|k3||", 11},
        {"keys cut", u"Sec", 8, u"k1|Key||", 6},
        {"keys of a missing section give the default", u"None", 64, u"dflt|", 4},
        {"sections", nullptr, 64, u"Sec|Other||", 10},
        {"sections cut", nullptr, 6, u"Sec|||", 4},
        {"sections cut inside a name", nullptr, 8, u"Sec|Ot||", 6},
        {"sections that fit exactly", nullptr, 11, u"Sec|Other||", 10},
        {"keys that fit exactly", u"Sec", 12, u"k1|Key2|k3||", 11},
        {"two units hold only the zeros", nullptr, 2, u"||", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WCHAR buf[64];
        // A zero the call fails to write shows up as '#' in the comparison instead of passing by
        // chance.
        std::fill(std::begin(buf), std::end(buf), u'#');
        DWORD n = GetPrivateProfileStringW(c.section, nullptr, u"dflt", buf, c.size, kFile);
        EXPECT_EQ(n, c.count);
        // The length comes from the expected text, not from n, because the count of a cut list
        // stops before both zeros: for "k1|Key||" n is 6, which would compare only 7 of the 8
        // units.
        EXPECT_EQ(List(buf, static_cast<DWORD>(c.expected.size() - 1)), c.expected);
    }
    WCHAR names[64];
    EXPECT_EQ(GetPrivateProfileSectionNamesW(names, 64, kFile), 10u);
    EXPECT_EQ(List(names, 10), u"Sec|Other||");
    WCHAR sec[64];
    // The section comes back with blanks around names and values dropped and the comment and empty
    // line left out, but unlike the single value, k3 keeps its quotes, and the line without '='
    // stays.
    DWORD n = GetPrivateProfileSectionW(u"SEC", sec, 64, kFile);
    EXPECT_EQ(List(sec, n), u"k1=v1|Key2=value2|noequals|k3=\"quoted\"||");
    // Cut as above: 10 units hold "k1=v1", a zero, "Ke" and two zeros, so the count is 8.
    EXPECT_EQ(GetPrivateProfileSectionW(u"Sec", sec, 10, kFile), 8u);
    EXPECT_EQ(List(sec, 9), u"k1=v1|Ke||");
    EXPECT_EQ(GetPrivateProfileSectionW(u"None", sec, 64, kFile), 0u);
    EXPECT_EQ(GetPrivateProfileSectionW(nullptr, sec, 64, kFile), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(ProfileTest, Numbers)
{
    // The result is unsigned, so -5 is expected as its wrapped value. An empty value gives the
    // default, as a missing key does, while "42abc" gives the digits before the first other
    // character.
    struct {
        const char16_t* key;
        INT def;
        UINT expected;
    } cases[] = {
        {u"n", 7, 31}, {u"m", 7, 42}, {u"e", 7, 7}, {u"missing", 7, 7}, {u"neg", 7, static_cast<UINT>(-5)},
    };
    for (const auto& c : cases) EXPECT_EQ(GetPrivateProfileIntW(u"Other", c.key, c.def, kFile), c.expected);

    WriteBytes(u"C:\\Data\\n.ini",
               "[N]\r\nhex=\t 0XfFz\r\nplus=+12\r\noct=0o17\r\nbin=0b1012\r\nnodigits=0x\r\nword=abc\r\n"
               "wrap=4294967297\r\nquoted=\"77\"\r\nminushex=-0x10\r\n");
    // The default passed is 9, so the zeros for "0x" and "abc" show that text without digits
    // counts as 0, not as missing. "0b1012" stops at the 2 and gives 101 binary, 5; 4294967297 is
    // 2^32 + 1 and wraps to 1.
    struct {
        const char16_t* key;
        UINT expected;
    } more[] = {
        {u"hex", 255}, {u"plus", 12},    {u"oct", 15},
        {u"bin", 5},   {u"nodigits", 0}, {u"word", 0},
        {u"wrap", 1},  {u"quoted", 77},  {u"minushex", static_cast<UINT>(-16)},
    };
    for (const auto& c : more) {
        SCOPED_TRACE(qvp::ToUtf8(c.key));
        EXPECT_EQ(GetPrivateProfileIntW(u"N", c.key, 9, u"C:\\Data\\n.ini"), c.expected);
    }
}

TEST_F(ProfileTest, WritingKeepsTheRest)
{
    // Names match without regard to case, and the line keeps its own spelling: the file still says
    // "k1".
    EXPECT_TRUE(WritePrivateProfileStringW(u"sec", u"K1", u"changed", kFile));
    // The new key goes after the section's last filled line, before the empty line that parts it
    // from [Other], and loses its leading blanks.
    EXPECT_TRUE(WritePrivateProfileStringW(u"Sec", u"added", u"  new", kFile));
    EXPECT_TRUE(WritePrivateProfileStringW(u"Other", u"neg", nullptr, kFile));
    EXPECT_TRUE(WritePrivateProfileStringW(u"Third", u"x", u"1", kFile));
    EXPECT_EQ(ReadBytes(kFile),
              "; settings\r\n"
              "[Sec]\r\n"
              "k1=changed\r\n"
              "  Key2 =  value2  \r\n"
              ";comment\r\n"
              "noequals\r\n"
              "k3=\"quoted\"\r\n"
              "added=new\r\n"
              "\r\n"
              "[Other]\r\n"
              "n=0x1F\r\n"
              "m= 42abc\r\n"
              "e=\r\n"
              "[Third]\r\n"
              "x=1\r\n");
    // A null key deletes the whole section, where a null value above deleted one line.
    EXPECT_TRUE(WritePrivateProfileStringW(u"Other", nullptr, nullptr, kFile));
    WCHAR names[64];
    DWORD n = GetPrivateProfileSectionNamesW(names, 64, kFile);
    EXPECT_EQ(List(names, n), u"Sec|Third||");
    // The literal's own terminator supplies the second zero that ends the list. The section's
    // former keys are replaced, and "junk", having no '=', does not come back.
    EXPECT_TRUE(WritePrivateProfileSectionW(u"Sec", u"a=1\0b = 2\0junk\0", kFile));
    WCHAR sec[64];
    n = GetPrivateProfileSectionW(u"Sec", sec, 64, kFile);
    EXPECT_EQ(List(sec, n), u"a=1|b=2||");
    EXPECT_FALSE(WritePrivateProfileStringW(nullptr, nullptr, nullptr, kFile));
    EXPECT_FALSE(WritePrivateProfileStringW(nullptr, u"k", u"v", kFile));
}

TEST_F(ProfileTest, NameWithoutPathIsInTheWindowsFolder)
{
    EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"v", u"qvtest.ini"));
    EXPECT_EQ(ReadBytes(u"C:\\Windows\\qvtest.ini"), "[S]\r\nk=v\r\n");
    WCHAR buf[8];
    // The name in capitals has to reach the file created in lower case.
    EXPECT_EQ(GetPrivateProfileStringW(u"S", u"k", u"", buf, 8, u"QVTEST.INI"), 1u);
    EXPECT_EQ(std::u16string(buf), u"v");
    // Deleting from a missing file creates nothing.
    EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"k", nullptr, u"C:\\Data\\nothing.ini"));
    EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\nothing.ini"), INVALID_FILE_ATTRIBUTES);
    // A write creates a missing file but not a missing folder.
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"v", u"C:\\NoFolder\\x.ini"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(ProfileTest, Structures)
{
    const BYTE block[5] = {0x01, 0xFF, 0x10, 0x00, 0x80};  // sum 0x190 -> checksum 0x90
    EXPECT_TRUE(WritePrivateProfileStructW(u"SWBInfo", u"blk", const_cast<BYTE*>(block), 5, kFile));
    WCHAR text[32];
    // Read as plain text to pin the stored form: two digits for each of the 5 bytes, then two for
    // the checksum, 12 in all.
    GetPrivateProfileStringW(u"SWBInfo", u"blk", u"", text, 32, kFile);
    EXPECT_EQ(std::u16string(text), u"01FF10008090");
    BYTE out[5] = {};
    EXPECT_TRUE(GetPrivateProfileStructW(u"swbinfo", u"BLK", out, 5, kFile));
    EXPECT_EQ(std::memcmp(out, block, 5), 0);

    // Length and content fail with different errors. Five bytes need 12 digits, so 13 is a bad
    // length, and so are 12 digits when 4 bytes are asked for, which need 10.
    struct {
        const char* name;
        const char16_t* value;
        UINT size;
        DWORD error;
    } bad[] = {
        {"wrong checksum", u"01FF10008091", 5, ERROR_INVALID_DATA},
        {"wrong size", u"01FF10008090", 4, ERROR_BAD_LENGTH},
        {"not hexadecimal", u"01FG10008090", 5, ERROR_INVALID_DATA},
        {"odd length", u"01FF100080901", 5, ERROR_BAD_LENGTH},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        WritePrivateProfileStringW(u"SWBInfo", u"bad", c.value, kFile);
        BYTE b[8];
        std::memset(b, 0xAA, sizeof b);
        // Cleared so that an error left by an earlier case cannot pass for this one's.
        SetLastError(0);
        EXPECT_FALSE(GetPrivateProfileStructW(u"SWBInfo", u"bad", b, c.size, kFile));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(b[0], 0xAA);  // untouched
    }
    BYTE b[5];
    EXPECT_FALSE(GetPrivateProfileStructW(u"SWBInfo", u"missing", b, 5, kFile));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A null structure deletes the key, so the read after it fails.
    EXPECT_TRUE(WritePrivateProfileStructW(u"SWBInfo", u"blk", nullptr, 0, kFile));
    EXPECT_FALSE(GetPrivateProfileStructW(u"SWBInfo", u"blk", b, 5, kFile));
}

TEST_F(ProfileTest, Encodings)
{
    // UTF-16LE with its mark is read as such and written back as such.
    std::u16string text = u"\xFEFF[Sec]\r\nname=\u65E5\u672C\r\n";
    // Copies the UTF-16 units as raw bytes, two for each; this gives UTF-16LE only on a
    // little-endian host.
    std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    WriteBytes(u"C:\\Data\\u.ini", bytes);
    WCHAR buf[16];
    EXPECT_EQ(GetPrivateProfileStringW(u"Sec", u"name", u"", buf, 16, u"C:\\Data\\u.ini"), 2u);
    EXPECT_EQ(std::u16string(buf), u"\u65E5\u672C");
    EXPECT_TRUE(WritePrivateProfileStringW(u"Sec", u"more", u"\u00E9", u"C:\\Data\\u.ini"));
    std::u16string back = u"\xFEFF[Sec]\r\nname=\u65E5\u672C\r\nmore=\u00E9\r\n";
    EXPECT_EQ(ReadBytes(u"C:\\Data\\u.ini"), std::string(reinterpret_cast<const char*>(back.data()), back.size() * 2));

    // Without a mark the file is in the ANSI code page: 932 here.
    qvp::SetSetting("acp", "932");
    WriteBytes(u"C:\\Data\\j.ini", "[\x90\xDD\x92\xE8]\r\nk=\x93\xFA\x96\x7B\r\n");
    // The section is found only if its name, too, is decoded from code page 932 before it is
    // compared.
    EXPECT_EQ(GetPrivateProfileStringW(u"\u8A2D\u5B9A", u"k", u"", buf, 16, u"C:\\Data\\j.ini"), 2u);
    EXPECT_EQ(std::u16string(buf), u"\u65E5\u672C");
    EXPECT_TRUE(WritePrivateProfileStringW(u"\u8A2D\u5B9A", u"k2", u"\u30A2", u"C:\\Data\\j.ini"));
    EXPECT_EQ(ReadBytes(u"C:\\Data\\j.ini"), "[\x90\xDD\x92\xE8]\r\nk=\x93\xFA\x96\x7B\r\nk2=\x83\x41\r\n");

    // UTF-8 with its mark.
    WriteBytes(u"C:\\Data\\8.ini", "\xEF\xBB\xBF[S]\nk=\xC3\xA9\n");
    // Code page 932 is still set here, so reading C3 A9 as one character shows that the mark takes
    // precedence over it.
    EXPECT_EQ(GetPrivateProfileStringW(u"S", u"k", u"", buf, 16, u"C:\\Data\\8.ini"), 1u);
    EXPECT_EQ(buf[0], u'\u00E9');
    EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"\u20AC", u"C:\\Data\\8.ini"));
    // The rewrite keeps the mark and the file's bare line feeds, rather than turning them into
    // "\r\n".
    EXPECT_EQ(ReadBytes(u"C:\\Data\\8.ini"), "\xEF\xBB\xBF[S]\nk=\xE2\x82\xAC\n");
}

}  // namespace
