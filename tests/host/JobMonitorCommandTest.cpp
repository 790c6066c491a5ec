// "qvhost jobmonitor" on the sample printer: a print job reported to the job-monitor stand-in through the
// driver's client, read back from the stand-in's store, and the command's failures.
#include <gtest/gtest.h>

#include <string>

#include "support/JobMonitorFixture.h"
#include "support/SamplePrinter.h"

namespace qvtest {
namespace {

class JobMonitorCommandTest : public SamplePrinterTest {
protected:
    int Host(const std::string& args, std::string* out) { return RunHost(root_.Path(), args, out); }
};

TEST_F(JobMonitorCommandTest, AReportedPrintJobReachesTheStore)
{
    std::string out;
    // Not installed yet: the job is not reported, and the command says so.
    EXPECT_EQ(Host("jobmonitor 'QV Sample'", &out), 1);
    EXPECT_NE(out.find("not reported"), std::string::npos) << out;
    ASSERT_EQ(Host("jobmonitor install", &out), 0) << out;
    ASSERT_EQ(Host("platform set clock.fixed 2027-03-14T09:26:53", &out), 0) << out;

    ASSERT_EQ(Host("jobmonitor 'QV Sample' --doc Plan.pdf --user bob JobType=SecurePrint", &out), 0) << out;
    for (const char* line : {"monitor id: ZC000001.ZJ000002\n", "printer: QV Sample\n", "user: bob\n",
                             "document: Plan.pdf\n", "job kind: 2\n", "time stamp: 1805016413\n", "reported: yes\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;

    const auto entries = JobMonitorProduct::Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].state, 2u);
    EXPECT_EQ(JobMonitorEntry::Text(entries[0].record, 4, 257), u"QV Sample");
    EXPECT_EQ(JobMonitorEntry::Text(entries[0].record, 1040, 65), u"bob");
    EXPECT_EQ(JobMonitorEntry::Text(entries[0].extension, 134, 261), u"Plan.pdf");
    EXPECT_EQ(JobMonitorEntry::U32(entries[0].extension, 952), 2u);

    ASSERT_EQ(Host("jobmonitor list", &out), 0) << out;
    EXPECT_NE(out.find("job 2 of client 1: sent\n"), std::string::npos) << out;

    // A library that refuses the records: nothing is kept, and the command fails.
    JobMonitorProduct::Answers("Set=0\n");
    EXPECT_EQ(Host("jobmonitor 'QV Sample'", &out), 1);
    EXPECT_NE(out.find("reported: no"), std::string::npos) << out;
    EXPECT_EQ(JobMonitorProduct::Entries().size(), 1u);
    EXPECT_EQ(Host("jobmonitor list extra", &out), 2) << out;
}

}  // namespace
}  // namespace qvtest
