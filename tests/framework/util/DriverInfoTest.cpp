// Driver information and printer data helpers over a printer of the platform's spooler.
#include "framework/util/DriverInfo.h"

#include <gtest/gtest.h>

#include "support/DescriptionFixture.h"
#include "win/registry.h"

namespace Qvpf {
namespace {

// Gives each test a printer whose driver lists two empty dependent files, which is enough for
// lookups by extension.
class DriverInfoTest : public qvtest::DescriptionTest {
protected:
    void SetUp() override
    {
        DescriptionTest::SetUp();
        // Both files are written before AddPrinter names them as dependents of the driver.
        WriteDriverFile("model.dxd", "");
        WriteDriverFile("model.cfg", "");
        printer_ = AddPrinter("P", "Some Driver", {"model.dxd", "model.cfg"});
    }
    HANDLE printer_ = nullptr;
};

TEST_F(DriverInfoTest, DriverNameAndDependentFiles)
{
    EXPECT_EQ(GetDriverName(printer_), u"Some Driver");
    // The extension is matched without regard to case, and the search goes on past model.dxd. The
    // result is the full path, or an empty text when nothing matches.
    EXPECT_EQ(FindDependentFile(printer_, u".CFG"), WindowsPath("model.cfg"));
    EXPECT_EQ(FindDependentFile(printer_, u".gpd"), u"");
    EXPECT_TRUE(HasFileExtension(u"a\\model.cfg", u".CFG"));
    EXPECT_FALSE(HasFileExtension(u"model", u".cfg"));
    // The extension must end the name; finding it inside a longer one is not enough.
    EXPECT_FALSE(HasFileExtension(u"model.cfgx", u".cfg"));
    EXPECT_EQ(GetDriverName(nullptr), u"");
}

TEST_F(DriverInfoTest, PrinterDataRoundTrips)
{
    std::u16string text(3000, u'x');  // longer than the stack buffer
    ASSERT_TRUE(SetPrinterDataString(printer_, u"", u"Long", text));
    std::u16string back;
    ASSERT_TRUE(GetPrinterDataString(printer_, u"", u"Long", &back));
    EXPECT_EQ(back, text);
    ASSERT_TRUE(SetPrinterDataString(printer_, u"Sub", u"Short", u"abc"));
    EXPECT_TRUE(GetPrinterDataString(printer_, u"Sub", u"Short", &back));
    EXPECT_EQ(back, u"abc");
    // "Short" was stored under "Sub", so looking under the empty key must not find it.
    EXPECT_FALSE(GetPrinterDataString(printer_, u"", u"Short", &back));

    std::vector<std::u16string> list;
    ASSERT_TRUE(SetPrinterDataMultiSz(printer_, u"", u"Multi", {u"a", u"bc"}));
    ASSERT_TRUE(GetPrinterDataMultiSz(printer_, u"", u"Multi", &list));
    EXPECT_EQ(list, (std::vector<std::u16string>{u"a", u"bc"}));
    ASSERT_TRUE(SetPrinterDataMultiSz(printer_, u"", u"Empty", {}));
    DWORD needed = 0;
    BYTE* raw = GetPrinterDataAlloc(printer_, u"Empty", &needed);
    ASSERT_NE(raw, nullptr);
    // An empty list is still stored as its closing terminator, one UTF-16 null of two bytes.
    EXPECT_EQ(needed, 2u);
    // The caller owns the array that GetPrinterDataAlloc returns and must free it with delete[].
    delete[] raw;

    std::vector<BYTE> four = {1, 0, 0, 0};
    ASSERT_TRUE(SetPrinterDataBinary(printer_, u"", u"Bin", &four));
    // The setter empties the caller's vector, so its bytes cannot be used again afterwards.
    EXPECT_TRUE(four.empty());
    DWORD number = 0;
    // Four binary bytes are accepted as a number, lowest byte first: 1, 0, 0, 0 reads as 1.
    EXPECT_TRUE(GetPrinterDataDword(printer_, u"", u"Bin", &number));
    EXPECT_EQ(number, 1u);
    DWORD size = 0;
    BYTE buffer[4] = {};
    // With a size of 0 the call fails but reports the 4 bytes needed, and the second call, using
    // that size, succeeds.
    EXPECT_FALSE(GetPrinterDataBuffer(printer_, u"", u"Bin", &size, buffer));
    EXPECT_EQ(size, 4u);
    EXPECT_TRUE(GetPrinterDataBuffer(printer_, u"", u"Bin", &size, buffer));
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_FALSE(GetPrinterDataString(printer_, u"", u"Bin", &back));  // another type counts as absent

    // A value without a name is refused.
    EXPECT_FALSE(SetPrinterDataBuffer(printer_, u"", u"", buffer, 4));
    EXPECT_TRUE(DeletePrinterDataValue(printer_, u"", u"Bin"));
    EXPECT_FALSE(GetPrinterDataDword(printer_, u"", u"Bin", &number));
}

TEST_F(DriverInfoTest, PrinterIdIsMadeOnceAndKept)
{
    std::u16string first, second;
    ASSERT_TRUE(GetPrinterId(printer_, &first));
    ASSERT_TRUE(GetPrinterId(printer_, &second));
    EXPECT_EQ(first, second);
    // The id is the driver name and a colon, 12 characters here, followed by 36 more. The first
    // call stores it under PRNID, which is why the second returns the same text.
    ASSERT_EQ(first.size(), std::u16string(u"Some Driver:").size() + 36);
    EXPECT_EQ(first.substr(0, 12), u"Some Driver:");
    std::u16string stored;
    EXPECT_TRUE(GetPrinterDataString(printer_, u"", u"PRNID", &stored));
    EXPECT_EQ(stored, first);
}

}  // namespace
}  // namespace Qvpf
