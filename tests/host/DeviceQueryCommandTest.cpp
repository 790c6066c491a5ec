// "qvhost device-query" on the sample printer against a printer served by Debian's snmpd: what the device
// reports is saved as the printer properties save it, and a later run of "qvhost settings" reads it back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/FakeAgent.h"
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

// What an SNMPv1 agent that refuses every request answers: the request itself as a response (PDU tag 0xA2) with
// error status genErr (5) at index 1. A request's error status and index are one-byte zeros, so only bytes change.
std::vector<uint8_t> GenErrAnswer(std::vector<uint8_t> m)
{
    // Where the contents of the element at `at` begin; *length gets their size.
    auto contents = [&m](size_t at, size_t* length) {
        size_t start = at + 2;
        *length = m.at(at + 1);
        if (*length & 0x80) {
            const size_t bytes = *length & 0x7f;
            *length = 0;
            for (size_t i = 0; i < bytes; ++i) *length = *length << 8 | m.at(start + i);
            start += bytes;
        }
        return start;
    };
    size_t length = 0;
    size_t at = contents(0, &length);     // the message
    at = contents(at, &length) + length;  // version
    at = contents(at, &length) + length;  // community
    m.at(at) = 0xA2;
    at = contents(at, &length);           // the PDU
    at = contents(at, &length) + length;  // request id
    m.at(at + 2) = 5;
    m.at(at + 5) = 1;
    return m;
}

TEST_F(DeviceQueryCommandTest, AnAgentThatRefusesIsReportedWithItsErrorStatus)
{
    snmptest::FakeAgent agent([](const std::vector<uint8_t>& request, int from, snmptest::FakeAgent& self) {
        self.Socket().SendTo(GenErrAnswer(request), from);
    });
    std::string before, out;
    ASSERT_EQ(Run("settings 'QV Sample'", &before), 0) << before;
    const std::string host = "127.0.0.1:" + std::to_string(agent.Port());
    EXPECT_EQ(Run("device-query 'QV Sample' " + host + " -v 1 -c public -t 500 -r 0", &out), 1);
    EXPECT_NE(out.find("the printer at " + host +
                       " refused the query with SNMP error status 5 (genErr); no setting is changed"),
              std::string::npos)
        << out;
    EXPECT_GT(agent.Requests(), 0);
    ASSERT_EQ(Run("settings 'QV Sample'", &out), 0) << out;
    EXPECT_EQ(out, before);
}

}  // namespace
}  // namespace qvtest
