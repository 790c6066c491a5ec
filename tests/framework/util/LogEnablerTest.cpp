// The log-enabler file: its name derived from the driver's name, and its values read from the user's
// temporary folder.
#include "framework/util/LogEnabler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "framework/util/DriverInfo.h"
#include "support/DescriptionFixture.h"

namespace Qvpf {
namespace {

TEST(LogEnablerText, Rot47AndMd5)
{
    struct {
        std::u16string plain, rotated;
    } cases[] = {
        {u"Some Driver", u"$@>6 sC:G6C"},
        {u"Hello, World! ~", u"w6==@[ (@C=5P O"},
        {u"\u00e9 \u4e2d\t", u"\u00e9 \u4e2d\t"},  // blanks, tabs and non-ASCII stay
        {u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Rot47Text(c.plain), c.rotated);
        EXPECT_EQ(Rot47Text(c.rotated), c.plain);
    }

    std::string hex;
    std::string text = "abc";
    EXPECT_TRUE(Md5HexString(std::move(text), &hex));
    EXPECT_EQ(hex, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(Md5HexString("", &hex));
    EXPECT_EQ(hex, "d41d8cd98f00b204e9800998ecf8427e");
}

class LogEnablerTest : public qvtest::DescriptionTest {
protected:
    void SetUp() override
    {
        DescriptionTest::SetUp();
        WriteDriverFile("model.cfg", "");
        printer_ = AddPrinter("P", "Some Driver", {"model.cfg"});
        ASSERT_TRUE(GetTempFolder(&temp_));
    }

    // Writes the printer's enabler file (its name as the digest of "Some Driver" gives it).
    void WriteEnabler(const std::string& text)
    {
        std::ofstream(qvp::MapPath(temp_ + kName + u".cfg"), std::ios::binary | std::ios::trunc) << text;
    }

    static constexpr char16_t kName[] = u"aa3d96e8571b731ad51322a00cf12d82";
    HANDLE printer_ = nullptr;
    std::u16string temp_;
};

TEST_F(LogEnablerTest, NameIsDerivedOnceAndKept)
{
    EXPECT_EQ(temp_, u"C:\\Users\\" + qvp::ToUtf16(qvp::UserName()) + u"\\AppData\\Local\\Temp\\");
    EXPECT_EQ(GetLogEnablerBaseName(printer_), kName);
    std::u16string stored;
    ASSERT_TRUE(GetPrinterDataString(printer_, u"", kLogEnablerValueName, &stored));
    EXPECT_EQ(stored, kName);

    // A stored name is used as it is, without a digest.
    ASSERT_TRUE(SetPrinterDataString(printer_, u"", kLogEnablerValueName, u"0123456789ABCDEF0123456789abcdef"));
    EXPECT_EQ(GetLogEnablerBaseName(printer_), u"0123456789ABCDEF0123456789abcdef");

    // One that is no digest could name a file anywhere: the name is derived again.
    for (const char16_t* hostile : {u"..\\..\\Windows\\win", u"C:\\x", u"0123456789abcdef0123456789abcdeg", u""}) {
        ASSERT_TRUE(SetPrinterDataString(printer_, u"", kLogEnablerValueName, hostile));
        EXPECT_EQ(GetLogEnablerBaseName(printer_), kName);
    }
    EXPECT_EQ(GetLogEnablerBaseName(nullptr), u"");
}

TEST_F(LogEnablerTest, ValuesOfTheFile)
{
    struct {
        const char* name;
        std::string text;  // "-" for no file
        std::u16string destination;
        DWORD flag, expiry;
    } cases[] = {
        {"no file", "-", u"", 0, 0},
        {"all keys", "[LOG_ENABLER]\r\nDEST_DIR=C:\\logs\r\nFLAG=0x40000\r\nEXPIRE_DATE=1772353800\r\n", u"C:\\logs",
         0x40000, 1772353800},
        {"no expiry", "[LOG_ENABLER]\r\nDEST_DIR=C:\\\r\nFLAG=16\r\n", u"C:\\", 16, 0},
        {"hexadecimal expiry", "[LOG_ENABLER]\nEXPIRE_DATE=0x10\n", u"", 0, 16},
        {"other section", "[LOG]\nFLAG=1\n", u"", 0, 0},
        {"junk numbers", "[LOG_ENABLER]\nFLAG=zz\nEXPIRE_DATE=99999999999\n", u"", 0, 4294967295u},
        // A folder cut at the buffer's end names another folder: it is not taken.
        {"overlong folder", "[LOG_ENABLER]\nFLAG=1\nDEST_DIR=C:\\" + std::string(300, 'd') + "\n", u"", 1, 0},
        // Three short lines make a real file; a huge one is not read at all.
        {"huge file", "[LOG_ENABLER]\nFLAG=1\n;" + std::string(kMaxLogEnablerFileSize, 'x') + "\n", u"", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(qvp::MapPath(temp_ + kName + u".cfg"));
        if (c.text != "-") WriteEnabler(c.text);
        std::u16string destination = u"old", path;
        DWORD flag = 7, expiry = 7;
        EXPECT_TRUE(ReadLogEnabler(printer_, &destination, &flag, &expiry, &path));
        EXPECT_EQ(destination, c.destination);
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(expiry, c.expiry);
        EXPECT_EQ(path, temp_ + kName + u".cfg");
    }
}

TEST_F(LogEnablerTest, NoNameNoFile)
{
    std::u16string destination = u"old", path = u"old";
    DWORD flag = 7, expiry = 7;
    EXPECT_TRUE(ReadLogEnabler(nullptr, &destination, &flag, &expiry, &path));
    EXPECT_EQ(destination, u"");
    EXPECT_EQ(path, u"");
    EXPECT_EQ(flag, 0u);
    EXPECT_EQ(expiry, 0u);
}

}  // namespace
}  // namespace Qvpf
