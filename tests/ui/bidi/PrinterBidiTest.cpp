// The status-monitor hand-over on installed sample printers: the sheet counter and the values in the printer's
// per-user key "Printer Bidi", the program path the description names, and the stand-in program started with
// the printer's name.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "framework/settings/PrinterUserKey.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "qvplatform/Shell.h"
#include "support/ForwardingDataMgr.h"
#include "support/SamplePrinter.h"
#include "ui/bidi/PrinterBidi.h"
#include "win/spooler.h"

namespace {

// The settings and attributes the hand-over reads, answered from tables; the printer is the test's.
class BidiDataMgr : public qvtest::ForwardingDataMgr {
public:
    explicit BidiDataMgr(HANDLE printer) : ForwardingDataMgr(nullptr), printer_(printer) {}
    HRESULT GetOption(const std::string& feature, std::string* option) override
    {
        auto found = options.find(feature);
        if (found == options.end()) return E_FAIL;
        *option = found->second;
        return S_OK;
    }
    HRESULT GetGlobalAttribute(const std::string& key, std::string* value) override
    {
        auto found = attributes.find(key);
        if (found == attributes.end()) return E_FAIL;
        *value = found->second;
        return S_OK;
    }
    HANDLE GetPrinter() override { return printer_; }

    std::map<std::string, std::string> options = {{"NetworkAddress", "192.0.2.7"}, {"CommunityName", "pub lic"}};
    std::map<std::string, std::string> attributes = {{"*BidiDAT:", "qvbidi.dat"},
                                                     {"*DeviceDLL:", "qvdevmib.dll"},
                                                     {"*BidiEXE:", "QVBIDI.EXE"}};

private:
    HANDLE printer_;
};

// The printer's identity, which names its per-user key, is made by the first user of that key and needs a
// handle that may change the printer (the printer's set-up makes it before any sheet opens).
bool OpenBidiPrinter(const char16_t* name, qvp::ScopedPrinter* printer)
{
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    return OpenPrinterW(name, qvp::Out(*printer), &access);
}

class PrinterBidiTest : public qvtest::SamplePrinterTest {
protected:
    void SetUp() override
    {
        qvtest::SamplePrinterTest::SetUp();
        ASSERT_TRUE(OpenBidiPrinter(u"QV Sample", &printer_));
    }

    std::u16string Text(const char16_t* name)
    {
        std::u16string value;
        return Qvpf::ReadPrinterUserString(printer_.get(), Qvui::kPrinterBidiKey, name, &value) ? value : u"(none)";
    }
    DWORD Number(const char16_t* name)
    {
        DWORD value = 0;
        return Qvpf::ReadPrinterUserDword(printer_.get(), Qvui::kPrinterBidiKey, name, &value) ? value : 0xFFFFFFFF;
    }

    // Installs the sample once more under another name, from a copy of its model changed by edit.
    void AddModel(const std::string& printer, const std::string& from, const std::string& to)
    {
        const std::string model = root_.Path() + "/model-" + std::to_string(++models_);
        std::filesystem::copy(qvtest::SourceDir() + "/models/qvsample", model,
                              std::filesystem::copy_options::recursive);
        if (!from.empty()) {
            std::ifstream in(model + "/model.json");
            std::stringstream text;
            text << in.rdbuf();
            std::string manifest = text.str();
            const size_t at = manifest.find(from);
            ASSERT_NE(at, std::string::npos);
            manifest.replace(at, from.size(), to);
            std::ofstream(model + "/model.json") << manifest;
        }
        std::string out;
        ASSERT_EQ(qvtest::RunHost(root_.Path(), "printer add '" + printer + "' --model '" + model + "'", &out), 0)
            << out;
    }

    qvp::ScopedPrinter printer_;
    int models_ = 0;
};

TEST_F(PrinterBidiTest, TwoSheetsOpenedAndClosedLeaveTheCountAsItWas)
{
    Qvui::CPrinterBidi first(printer_.get()), second(printer_.get());
    // No count yet: a release changes nothing.
    EXPECT_FALSE(first.Release());
    EXPECT_EQ(Number(u"ReferenceCounter"), 0xFFFFFFFFu);
    ASSERT_TRUE(Qvpf::WritePrinterUserDword(printer_.get(), Qvui::kPrinterBidiKey, u"ReferenceCounter", 5));
    EXPECT_TRUE(first.Acquire());
    EXPECT_TRUE(second.Acquire());
    EXPECT_EQ(Number(u"ReferenceCounter"), 7u);
    EXPECT_TRUE(second.Release());
    EXPECT_TRUE(first.Release());
    EXPECT_EQ(Number(u"ReferenceCounter"), 5u);
    ASSERT_TRUE(Qvpf::WritePrinterUserDword(printer_.get(), Qvui::kPrinterBidiKey, u"ReferenceCounter", 0));
    EXPECT_FALSE(first.Release());
    EXPECT_EQ(Number(u"ReferenceCounter"), 0u);
}

TEST_F(PrinterBidiTest, SheetsCountedAtTheSameTimeAreAllCounted)
{
    constexpr int kEach = 40;
    auto count = [&] {
        Qvui::CPrinterBidi bidi(printer_.get());
        for (int i = 0; i < kEach; ++i) EXPECT_TRUE(bidi.Acquire());
    };
    std::thread a(count), b(count);
    a.join();
    b.join();
    EXPECT_EQ(Number(u"ReferenceCounter"), DWORD(2 * kEach));
}

TEST_F(PrinterBidiTest, WithoutAHelpFileTheFirstFourValuesAreWrittenAndTheCallFails)
{
    // The sample model without its help file.
    AddModel("Unhelped", "\"qvsample.chm\",", "");
    ASSERT_TRUE(OpenBidiPrinter(u"Unhelped", &printer_));
    BidiDataMgr data(printer_.get());
    Qvui::CBidiExe exe(printer_.get());
    EXPECT_FALSE(exe.WriteDeviceKeys(Qvui::kPrinterBidiKey, &data, 10));
    EXPECT_EQ(Text(u"DeviceAddress"), u"192.0.2.7");
    EXPECT_EQ(Text(u"SNMPCNString"), u"pub lic");
    EXPECT_EQ(Text(u"DataFileName"), u"qvbidi.dat");
    EXPECT_EQ(Text(u"BrevantFileName"), u"qvdevmib.dll");
    EXPECT_EQ(Text(u"HelpFileID"), u"(none)");
    EXPECT_EQ(Number(u"PollingInterval"), 0xFFFFFFFFu);

    // The first read that fails ends the call before anything after it.
    BidiDataMgr without(printer_.get());
    without.options.erase("CommunityName");
    without.options["NetworkAddress"] = "198.51.100.1";
    ASSERT_TRUE(Qvpf::WritePrinterUserString(printer_.get(), Qvui::kPrinterBidiKey, u"DataFileName", u"old"));
    EXPECT_FALSE(exe.WriteDeviceKeys(Qvui::kPrinterBidiKey, &without, 10));
    EXPECT_EQ(Text(u"DeviceAddress"), u"198.51.100.1");
    EXPECT_EQ(Text(u"DataFileName"), u"old");
}

TEST_F(PrinterBidiTest, WithAHelpFileEveryValueIsWritten)
{
    // The sample model has one.
    BidiDataMgr data(printer_.get());
    Qvui::CBidiExe exe(printer_.get());
    ASSERT_TRUE(exe.WriteDeviceKeys(Qvui::kPrinterBidiKey, &data, 10));
    EXPECT_EQ(Text(u"HelpFileID"), u"qvsample.chm,11250");
    EXPECT_EQ(Number(u"PollingInterval"), 10u);
}

TEST_F(PrinterBidiTest, TheProgramIsAFileOfTheDescriptionsFolderAndNothingElse)
{
    BidiDataMgr data(printer_.get());
    Qvui::CBidiExe exe(printer_.get());
    ASSERT_TRUE(exe.GetProgramPath(&data));
    EXPECT_EQ(exe.PrinterName(), u"QV Sample");
    const std::u16string path = exe.ProgramPath();
    ASSERT_GT(path.size(), 11u);
    EXPECT_EQ(path.substr(path.size() - 11), u"\\QVBIDI.EXE");
    // The stand-in is installed there, as the model names it.
    EXPECT_TRUE(std::filesystem::is_regular_file(qvp::MapPath(path)));

    // Files outside the folder that the names below would reach: each is refused all the same.
    const std::string folder = qvp::MapPath(path.substr(0, path.size() - 10));
    for (const std::string& file :
         {folder + "/../evil.exe", folder + "/sub/evil.exe", qvp::MapPath(u"C:\\evil.exe")}) {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file) << "x";
    }
    for (const char* name : {"..\\evil.exe", "C:\\evil.exe", "\\evil.exe", "C:evil.exe", "sub\\evil.exe",
                             "sub/evil.exe", "missing.exe", "sub", "", "."}) {
        data.attributes["*BidiEXE:"] = name;
        Qvui::CBidiExe refused(printer_.get());
        EXPECT_FALSE(refused.GetProgramPath(&data)) << name;
        EXPECT_TRUE(refused.ProgramPath().empty()) << name;
        EXPECT_FALSE(refused.Launch(false)) << name;
    }
    data.attributes.erase("*BidiEXE:");
    EXPECT_FALSE(Qvui::CBidiExe(printer_.get()).GetProgramPath(&data));
    BidiDataMgr none(nullptr);
    EXPECT_FALSE(Qvui::CBidiExe(printer_.get()).GetProgramPath(&none));
}

TEST_F(PrinterBidiTest, TheStandInReceivesTheQuotedNameAndFindsTheValues)
{
    qvp::SetSetting(qvp::kShellRecordProgramsSetting, "");  // the stand-in really runs
    AddModel("My Printer", "", "");
    qvp::ScopedPrinter mine;
    ASSERT_TRUE(OpenBidiPrinter(u"My Printer", &mine));
    BidiDataMgr data(mine.get());
    Qvui::CBidiExe exe(mine.get());
    exe.WriteDeviceKeys(Qvui::kPrinterBidiKey, &data, 10);
    ASSERT_TRUE(exe.GetProgramPath(&data));
    ASSERT_TRUE(exe.Launch(true));

    // The program runs on its own; its record is complete once "end" is there.
    const std::string record = qvp::MapPath(u"C:\\ProgramData\\Velquist\\StatusMonitor\\launches.txt");
    std::string text;
    for (int i = 0; i < 200 && text.find("end\n") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(record);
        std::stringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    EXPECT_EQ(text,
              "command: \"My Printer\" -u\n"
              "DeviceAddress=192.0.2.7\n"
              "SNMPCNString=pub lic\n"
              "DataFileName=qvbidi.dat\n"
              "BrevantFileName=qvdevmib.dll\n"
              "HelpFileID=qvsample.chm,11250\n"
              "PollingInterval=10\n"
              "end\n");
}

TEST_F(PrinterBidiTest, ANameWithADoubleQuoteIsNotHandedOver)
{
    qvp::SetSetting(qvp::kShellRecordProgramsSetting, "");  // the stand-in really runs
    // Quoted as it is, the name would end its parameter early and hand the program options of its own choosing.
    AddModel("Say \"x\" -u", "", "");
    qvp::ScopedPrinter quoted;
    ASSERT_TRUE(OpenBidiPrinter(u"Say \"x\" -u", &quoted));
    BidiDataMgr data(quoted.get());
    Qvui::CBidiExe exe(quoted.get());
    ASSERT_TRUE(exe.GetProgramPath(&data));
    EXPECT_EQ(exe.PrinterName(), u"Say \"x\" -u");
    EXPECT_FALSE(exe.Launch(false));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(qvp::MapPath(u"C:\\ProgramData\\Velquist\\StatusMonitor\\launches.txt")));
}

}  // namespace
