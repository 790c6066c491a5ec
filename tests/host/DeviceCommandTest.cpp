// "qvhost device" against a printer served by Debian's snmpd: the host loads the device plug-in and
// drives it through its exports only.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/PrinterAgent.h"
#include "support/TempRoot.h"

namespace {

class DeviceCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qvtest::SnmpAgent::Installed()) GTEST_SKIP() << "snmpd is not installed (scripts/setup)";
        lmxtest::ServePrinter(agent_);
        ASSERT_TRUE(agent_.Start()) << agent_.Why();
    }
    int Run(const std::string& args, std::string* out) { return qvtest::RunHost(root_.Path(), args, out); }
    std::string Host() const { return "127.0.0.1:" + std::to_string(agent_.Port()); }

    qvtest::TempRoot root_;
    qvtest::SnmpAgent agent_;
};

}  // namespace

TEST_F(DeviceCommandTest, OptionsPrintsEveryKeyWithItsValue)
{
    std::string out;
    ASSERT_EQ(Run("device options " + Host(), &out), 0) << out;
    for (const char* line : {"HardDisk = true\n", "Scanner = false\n", "MemorySizeInMByte = 1023\n",
                             "InputTrayMediaSize[0] = 25\n", "InputTrayCurrentLevelInPercent[0] = 49\n",
                             "InputTrayName[1] = MP tray\n", "OutputTrayName[0] = Face down\n",
                             "PrinterRomVersionMinor = 20\n", "SysName = printer-one\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

TEST_F(DeviceCommandTest, TablesJobsAndCancel)
{
    std::string out;
    ASSERT_EQ(Run("device toners " + Host(), &out), 0) << out;
    EXPECT_NE(out.find("toners: 2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\"Cyan toner\" level=77/100"), std::string::npos) << out;
    ASSERT_EQ(Run("device jobs " + Host(), &out), 0) << out;
    EXPECT_NE(out.find("id=\"JOB00001\""), std::string::npos) << out;
    EXPECT_NE(out.find("2018-03-13 00:05:30"), std::string::npos) << out;
    ASSERT_EQ(Run("device cancel-job " + Host() + " JOB00001", &out), 0) << out;
    EXPECT_EQ(out, "job JOB00001 cancelled\n");
    // The agent refuses a job it does not have; the command fails with the reason.
    EXPECT_EQ(Run("device cancel-job " + Host() + " NOSUCH", &out), 1);
    EXPECT_NE(out.find("not available"), std::string::npos) << out;
}

TEST_F(DeviceCommandTest, FindListsSupportedPrintersOnly)
{
    qvtest::SnmpAgent other;
    other.SysObjectId("1.3.6.1.4.1.32473.1.1.11.93.1.37.22.41");
    ASSERT_TRUE(other.Start()) << other.Why();
    // An agent that answers the model's identifier as a text, not as an OID.
    qvtest::SnmpAgent text;
    text.Override("1.3.6.1.2.1.1.2.0", "octet_str", std::string("\"") + lmxtest::kModelOid + "\"");
    ASSERT_TRUE(text.Start()) << text.Why();
    std::string out;
    ASSERT_EQ(Run("device find " + Host() + " 127.0.0.1:" + std::to_string(other.Port()) +
                      " 127.0.0.1:" + std::to_string(text.Port()),
                  &out),
              0)
        << out;
    EXPECT_EQ(out, std::string("127.0.0.1 Corvane-IX Q5310 ") + lmxtest::kModelOid + "\n");
    EXPECT_EQ(Run("device options", &out), 2);
    EXPECT_EQ(Run("device options -v 4 " + Host(), &out), 2);
}

// The trays of the printer read as an SNMPv3 user whose pass phrases come from files.
TEST_F(DeviceCommandTest, TraysWithPassPhrasesFromFiles)
{
    const std::string authFile = root_.Path() + "/auth";
    const std::string privFile = root_.Path() + "/priv";
    std::ofstream(authFile) << qvtest::SnmpAgent::kAuthPassphrase << "\n";
    std::ofstream(privFile) << qvtest::SnmpAgent::kPrivPassphrase << "\n";
    std::string out;
    ASSERT_EQ(Run(std::string("device trays -v 3 -u ") + qvtest::SnmpAgent::kShaUser +
                      " -l authPriv -a SHA --auth-pass-file " + authFile + " -x AES --priv-pass-file " + privFile +
                      " " + Host(),
                  &out),
              0)
        << out;
    EXPECT_NE(out.find("input trays: 2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("media=\"Letter\""), std::string::npos) << out;
}

// A printer of the model without an input tray: the user reads that in words, and the output trays
// are still listed.
TEST(DeviceCommandNoTrayTest, APrinterWithoutInputTraysSaysSo)
{
    if (!qvtest::SnmpAgent::Installed()) GTEST_SKIP() << "snmpd is not installed (scripts/setup)";
    qvtest::TempRoot root;
    qvtest::SnmpAgent agent;
    agent.SysObjectId(lmxtest::kModelOid);
    agent.Override("1.3.6.1.2.1.43.9.2.1.2.1.1", "integer", "3");
    agent.Override("1.3.6.1.2.1.43.9.2.1.6.1.1", "integer", "0");
    agent.Override("1.3.6.1.2.1.43.9.2.1.7.1.1", "octet_str", "\"Face down\"");
    agent.Override("1.3.6.1.2.1.43.9.2.1.12.1.1", "octet_str", "\"Main output\"");
    ASSERT_TRUE(agent.Start()) << agent.Why();
    std::string out;
    ASSERT_EQ(qvtest::RunHost(root.Path(), "device trays 127.0.0.1:" + std::to_string(agent.Port()), &out), 0) << out;
    EXPECT_EQ(out.rfind("input trays: none (the printer reports no input trays)\noutput trays: 1\n", 0), 0u) << out;
}

// A printer whose tables have gaps: a job without an owner or a state, a job without a name, a tray
// without a paper name or a level, a tray without a name. Every row keeps its own values, the missing
// ones empty (texts) or -1 (numbers), over SNMPv1 and SNMPv3 alike.
TEST(DeviceCommandGapsTest, RowsWithMissingCellsKeepTheirOwnValues)
{
    if (!qvtest::SnmpAgent::Installed()) GTEST_SKIP() << "snmpd is not installed (scripts/setup)";
    const std::string job1 = std::string(".") + lmxtest::kJobIndex;
    const std::string job2 = std::string(".") + lmxtest::kLongJobIndex;
    const std::string jobs = "1.3.6.1.4.1.32473.2.8.59.6.1.1.";
    const std::string trays = "1.3.6.1.2.1.43.8.2.1.";
    lmxtest::PrinterParts parts;
    parts.missing = {jobs + "6" + job1, jobs + "9" + job1, jobs + "3" + job2,
                     trays + "12.1.1",  trays + "10.1.1",  trays + "13.1.2"};
    qvtest::TempRoot root;
    qvtest::SnmpAgent agent;
    lmxtest::ServePrinter(agent, lmxtest::kModelOid, "Printer Controller v1.20.3 - Processor", parts);
    ASSERT_TRUE(agent.Start()) << agent.Why();
    const std::string host = " 127.0.0.1:" + std::to_string(agent.Port());
    const std::string v3 = std::string(" -v 3 -u ") + qvtest::SnmpAgent::kShaUser + " -l authPriv -a SHA -A " +
                           qvtest::SnmpAgent::kAuthPassphrase + " -x AES -X " + qvtest::SnmpAgent::kPrivPassphrase;
    for (const std::string& version : {std::string(" -v 1"), v3}) {
        SCOPED_TRACE(version);
        std::string out;
        ASSERT_EQ(qvtest::RunHost(root.Path(), "device jobs" + version + host, &out), 0) << out;
        const std::string text8 = "\"" + std::string(255, 'x') + "\"";
        EXPECT_NE(out.find("0: id=\"JOB00001\" class=3 state=-1 \"Report.pdf\" \"\" " + text8 + " \"job nine\" "),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("1: id=\"JOBLONG001\" class=3 state=17 \"Report.pdf\" \"alice\" " + text8 + " \"\" "),
                  std::string::npos)
            << out;
        ASSERT_EQ(qvtest::RunHost(root.Path(), "device trays" + version + host, &out), 0) << out;
        EXPECT_NE(out.find("0: name=\"Tray 1\" type=4 size=297000x210000 unit=4 level=-1/500 media=\"\" "),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("1: name=\"\" type=5 size=110000x85000 unit=3 level=-3/100 media=\"Letter\" "),
                  std::string::npos)
            << out;
    }
}
