// The job-setting accessors: values copied only when they fit the caller's buffer, the resource-string
// module's name kept in memory, the job identity block, the named-record lookup and the short secure text.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/description/DXDSingleton.h"
#include "framework/util/DriverInfo.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "render/output/JobSettingAccessors.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "render/support/ModuleFiles.h"
#include "support/FakeDdmManager.h"
#include "support/SamplePrinter.h"
#include "windows.h"

namespace {

// Gives each test a device whose settings come from a fake data manager, with one entry for each
// of the three lookups: global value, option choice and option attribute. manager_ is declared
// before pdev_, so it is destroyed after the device that was given its address.
class JobSettingAccessors : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        manager_.globals = {{"*RMDeviceMode:", "PRINTER"}};
        manager_.options = {{"OutputColor", "Color"}};
        // GetPJLInfoMaxLength is asked for "UserName" alone: it has to reach this attribute from
        // the short name and turn the text "12" into a number.
        manager_.optionAttributes = {{"PJLInfo/UserName/*MaxLength:", "12"}};
        pdev_.AttachDataManager(&manager_);
    }
    qvtest::FakeDdmManager manager_;
    Qvrend::COemPDEVUni pdev_{nullptr, nullptr};
};

TEST_F(JobSettingAccessors, CopyOnlyValuesThatFitTheBuffer)
{
    // One byte more than "PRINTER" needs, so the last '#' shows that a successful copy writes
    // nothing past the terminator.
    char buffer[9];
    std::memset(buffer, '#', sizeof buffer);
    // "PRINTER" and its terminator need 8 bytes.
    EXPECT_FALSE(Qvrend::GetSettingValue(&pdev_, "*RMDeviceMode:", 7, buffer));
    EXPECT_EQ(buffer[0], '#');
    ASSERT_TRUE(Qvrend::GetSettingValue(&pdev_, "*RMDeviceMode:", 8, buffer));
    EXPECT_STREQ(buffer, "PRINTER");
    EXPECT_EQ(buffer[8], '#');
    // The same rule for an option's choice: "Color" and its terminator need 6 bytes, so 5 is
    // refused.
    EXPECT_FALSE(Qvrend::GetSettingString(&pdev_, "OutputColor", 5, buffer));
    ASSERT_TRUE(Qvrend::GetSettingString(&pdev_, "OutputColor", 6, buffer));
    EXPECT_STREQ(buffer, "Color");
    EXPECT_FALSE(Qvrend::GetSettingValue(&pdev_, "*Missing:", sizeof buffer, buffer));
    int maxLength = 0;
    ASSERT_TRUE(Qvrend::GetPJLInfoMaxLength(&pdev_, "UserName", &maxLength));
    EXPECT_EQ(maxLength, 12);
    // A device without a data manager answers false, even for a key the fixture's manager has.
    Qvrend::COemPDEVUni bare(nullptr, nullptr);
    EXPECT_FALSE(Qvrend::GetSettingValue(&bare, "*RMDeviceMode:", sizeof buffer, buffer));
}

TEST_F(JobSettingAccessors, FillsTheJobIdentityFromTheJobInformation)
{
    Qvrend::JobIdentity identity;
    // Marks the field so that the last check can tell "left alone" from "cleared".
    std::fill(std::begin(identity.printerName), std::end(identity.printerName), u'#');
    // No document information is attached yet, so there is nothing to copy from and the call
    // fails.
    EXPECT_FALSE(Qvrend::CopyJobIdentityStrings(&pdev_, &identity));
    auto info = std::make_unique<Qvrend::DocumentInfoBase>();
    ASSERT_TRUE(info->jobInfo.SetString(Qvpf::kHostName, "HOST1"));
    ASSERT_TRUE(info->jobInfo.SetString(Qvpf::kDocumentName, std::string(255, 'd')));
    ASSERT_TRUE(info->jobInfo.SetString(Qvpf::kLocalAddress, "192.168.100.200x"));
    ASSERT_TRUE(info->jobInfo.SetString(Qvpf::kUserName, "alice"));
    // Ownership moves to the device and info is null afterwards, so the strings have to be set
    // before this line.
    pdev_.SetDocumentInfo(std::move(info));
    // One missing string does not fail the call: the printer name was not set, yet the result is
    // true.
    ASSERT_TRUE(Qvrend::CopyJobIdentityStrings(&pdev_, &identity));
    EXPECT_EQ(std::u16string(identity.hostName), u"HOST1");
    EXPECT_EQ(std::u16string(identity.documentName), std::u16string(255, u'd'));
    // 16 characters hold 15 and the terminator.
    EXPECT_EQ(std::u16string(identity.networkAddress), u"192.168.100.200");
    EXPECT_EQ(std::u16string(identity.userName), u"alice");
    // The printer name is not set: its field keeps what it held.
    EXPECT_EQ(identity.printerName[0], u'#');
}

TEST(JobSettingRecords, FindNamedRecordsByTheirKeyWithinTheTable)
{
    // The zero fill matters: put copies a key without its terminator, and the zeros after it end
    // the string. Rows that were never filled would read as empty keys.
    unsigned char table[4][Qvrend::kNamedRecordSize] = {};
    auto put = [&](int row, const std::u16string& key) {
        std::memcpy(table[row] + Qvrend::kNamedRecordKeyOffset, key.c_str(), key.size() * 2);
    };
    put(0, u"Courier");
    put(1, u"\u660E\u671D");  // given as code page 932 bytes below
    put(2, u"Helvetica");
    put(3, u"Beyond");
    EXPECT_EQ(Qvrend::FindNamedRecord(table[0], 4, "Helvetica"), table[2]);
    EXPECT_EQ(Qvrend::FindNamedRecord(table[0], 4, "\x96\xBE\x92\xA9"), table[1]);
    // Keys are compared with case, so "courier" does not match "Courier" in row 0.
    EXPECT_EQ(Qvrend::FindNamedRecord(table[0], 4, "courier"), nullptr);
    // The walk stops at the count.
    EXPECT_EQ(Qvrend::FindNamedRecord(table[0], 3, "Beyond"), nullptr);
    // An empty key ends the table.
    std::memset(table[1] + Qvrend::kNamedRecordKeyOffset, 0, 64);
    // Row 2 was found before and the count is still 4, so it is the cleared key in row 1 that
    // stops the walk.
    EXPECT_EQ(Qvrend::FindNamedRecord(table[0], 4, "Helvetica"), nullptr);
}

TEST(JobSettingRecords, ShortSecureTextNeverExceedsSixteenCharacters)
{
    // 16 characters and a terminator fill indexes 0 to 16; index 17 is a guard that has to keep
    // its '#'.
    char out[18];
    std::memset(out, '#', sizeof out);
    ASSERT_TRUE(Qvrend::EncodeSecureTextShort(nullptr, "123456789012", out));
    EXPECT_EQ(std::strlen(out), 16u);
    EXPECT_EQ(out[17], '#');
    std::memset(out, '#', sizeof out);
    // 30 characters of input still give 16 of output, the same as the 12 above, so the result
    // length does not grow with the text and a 17-byte buffer is enough.
    ASSERT_TRUE(Qvrend::EncodeSecureTextShort(nullptr, "a longer pass code than twelve", out));
    EXPECT_EQ(std::strlen(out), 16u);
    EXPECT_EQ(out[17], '#');
    ASSERT_TRUE(Qvrend::EncodeSecureTextShort(nullptr, "", out));
    EXPECT_STREQ(out, "");
}

class JobSettingPrinter : public qvtest::SamplePrinterTest {
protected:
    // Opens with full access because the tests write and delete printer data, which the spooler
    // refuses on a handle with use rights only. On failure the result is empty, so each caller
    // asserts it before going on.
    static qvp::ScopedPrinter OpenSample()
    {
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE raw = nullptr;
        if (!OpenPrinterW(u"QV Sample", &raw, &defaults)) return nullptr;
        return qvp::ScopedPrinter(raw);
    }
};

// The order of steps carries the test: delete the stored name, let one PDEV find it unaided, check
// that nothing was written back, then store a different name and ask both a new PDEV and the first
// one.
TEST_F(JobSettingPrinter, ResourceModuleNameIsKeptInMemoryNotInPrinterData)
{
    qvp::ScopedPrinter printer = OpenSample();
    ASSERT_TRUE(printer);
    // The user-interface plug-in stored the name when the printer was installed; the render side, asked without
    // it, finds the name itself and stores nothing.
    ASSERT_TRUE(Qvpf::DeletePrinterDataValue(printer.get(), u"", u"ResourseStringdll"));
    Qvpf::CDeviceDescription_PlugIn* description = Qvpf::CDXDSingleton::GetInstance()->GetDescription(printer.get());
    ASSERT_NE(description, nullptr);
    Qvrend::COemPDEVUni pdev(printer.get(), description);
    std::u16string name;
    ASSERT_TRUE(Qvrend::GetResourceStringDllName(&pdev, &name));
    EXPECT_EQ(name, u"qvsample_res.dll");
    std::u16string stored;
    EXPECT_FALSE(Qvpf::GetPrinterDataString(printer.get(), u"", u"ResourseStringdll", &stored));
    // A name in printer data comes first; the PDEV that found its name keeps it.
    ASSERT_TRUE(Qvpf::SetPrinterDataString(printer.get(), u"", u"ResourseStringdll", u"other_res.dll"));
    // A new PDEV has no name kept from an earlier call, so it shows what a fresh lookup prefers:
    // the stored name over the one found through the description.
    Qvrend::COemPDEVUni later(printer.get(), description);
    ASSERT_TRUE(Qvrend::GetResourceStringDllName(&later, &name));
    EXPECT_EQ(name, u"other_res.dll");
    // The first PDEV answers from memory, so a change in printer data does not reach a PDEV that
    // has already found its name.
    ASSERT_TRUE(Qvrend::GetResourceStringDllName(&pdev, &name));
    EXPECT_EQ(name, u"qvsample_res.dll");
}

TEST_F(JobSettingPrinter, OutsideLibrariesArePlainNamesInTheDriverFolder)
{
    qvp::ScopedPrinter printer = OpenSample();
    ASSERT_TRUE(printer);
    qvtest::FakeDdmManager manager;
    // One plain file name and one with a folder part; the third library asked for below has no
    // entry at all.
    manager.globals = {{"*RMOkrDLL:", "qvokr.dll"}, {"*RMMMRDLL:", "..\\evil.dll"}};
    Qvrend::COemPDEVUni pdev(printer.get(), nullptr);
    pdev.AttachDataManager(&manager);
    Qvrend::RenderPdev* record = Qvrend::CreateRenderPdev(printer.get(), &pdev);
    ASSERT_NE(record, nullptr);
    pdev.SetRenderPdev(record);
    std::u16string folder = Qvrend::GetDriverDirectory(printer.get());
    ASSERT_FALSE(folder.empty());
    // Names are appended directly to the folder, so it has to end in a backslash.
    EXPECT_EQ(folder.back(), u'\\');
    EXPECT_EQ(Qvrend::BuildDriverDllPath(record, printer.get(), Qvrend::DescriptionDll::ColorConversion),
              folder + u"qvokr.dll");
    // A name that is not a plain file name is not joined to the folder, and a missing one does not
    // yield the bare folder: both give an empty path.
    EXPECT_EQ(Qvrend::BuildDriverDllPath(record, printer.get(), Qvrend::DescriptionDll::Compression), u"");
    EXPECT_EQ(Qvrend::BuildDriverDllPath(record, printer.get(), Qvrend::DescriptionDll::ColorInterface), u"");
}

TEST_F(JobSettingPrinter, PreConfiguredColourIsSeenInTheDriversConfiguration)
{
    qvp::ScopedPrinter printer = OpenSample();
    ASSERT_TRUE(printer);
    // Asked once before the edit as a baseline. The same question is answered differently after
    // it, so the answer must not be remembered from this call.
    EXPECT_FALSE(Qvrend::GetPreConfigOutputColor(printer.get()));
    const std::string config = qvp::MapPath(Qvpf::FindDependentFile(printer.get(), u".cfg"));
    std::ifstream in(config);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::string section = "[QV_Sample_Printer]\n";
    // Has to stop the test here: with npos the insert position below would wrap round to a wrong
    // place in the text.
    ASSERT_NE(text.find(section), std::string::npos);
    // Inserting straight after the header puts the key in this printer's section, whatever
    // sections follow.
    text.insert(text.find(section) + section.size(), "ColorMode.enforced=gray\n");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the next call reads it.
    std::ofstream(config) << text;
    EXPECT_TRUE(Qvrend::GetPreConfigOutputColor(printer.get()));
}

}  // namespace
