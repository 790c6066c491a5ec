// "qvhost device-query" on the sample printer against a printer served by Debian's snmpd: what the device
// reports is saved as the printer properties save it, and a later run of "qvhost settings" reads it back.
#include <gtest/gtest.h>

#include <string>

#include "support/PrinterAgent.h"
#include "support/SamplePrinter.h"

namespace qvtest {
namespace {

class DeviceQueryCommandTest : public SamplePrinterTest {
protected:
    void SetUp() override
    {
        if (!SnmpAgent::Installed()) GTEST_SKIP() << "snmpd is not installed (scripts/setup)";
        SamplePrinterTest::SetUp();
    }
    int Run(const std::string& args, std::string* out) { return RunHost(root_.Path(), args, out); }
    bool Has(const std::string& out, const std::string& line) { return out.find(line + "\n") != std::string::npos; }
};

TEST_F(DeviceQueryCommandTest, OptionsAndTrayPapersLandInThePrinterSettings)
{
    SnmpAgent agent;
    lmxtest::ServePrinter(agent);
    ASSERT_TRUE(agent.Start()) << agent.Why();
    const std::string host = "127.0.0.1:" + std::to_string(agent.Port());
    std::string out;
    ASSERT_EQ(Run("device-query 'QV Sample' " + host + " -v 2c -c public", &out), 0) << out;
    EXPECT_TRUE(Has(out, "printer address: " + host)) << out;
    for (const char* line : {"HardDisk=True", "ROMVersion=ROM1_2", "PaperSize_Tray1=A4", "PaperType_Tray1=Plain",
                             "PaperSize_Tray2=*Size:215900,279400"})
        EXPECT_TRUE(Has(out, line)) << line << "\n" << out;
    ASSERT_EQ(Run("settings 'QV Sample'", &out), 0) << out;
    for (const char* line : {"HardDisk=True", "FaxModule=True", "CapsPapersChanged=On", "PaperSize_Tray1=A4",
                             "PaperWidth_Tray1=297000", "PaperColor_Tray1=White"})
        EXPECT_TRUE(Has(out, line)) << line << "\n" << out;
}

TEST_F(DeviceQueryCommandTest, UnreachablePrinterChangesNothing)
{
    std::string before, out;
    ASSERT_EQ(Run("settings 'QV Sample'", &before), 0) << before;
    EXPECT_EQ(Run("device-query 'QV Sample' 127.0.0.1:" + std::to_string(FreeUdpPort()) + " -t 200 -r 0", &out), 1);
    EXPECT_NE(out.find("does not answer; no setting is changed"), std::string::npos) << out;
    ASSERT_EQ(Run("settings 'QV Sample'", &out), 0) << out;
    EXPECT_EQ(out, before);
    for (const char* args : {"device-query 'QV Sample'", "device-query 'QV Sample' http://printer/",
                             "device-query 'QV Sample' printer.example"})
        EXPECT_EQ(Run(args, &out), 2) << args << "\n" << out;
}

}  // namespace
}  // namespace qvtest
