#include "framework/jcl/JobMonitorClient.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/jcl/JobInfoRecord.h"
#include "framework/jcl/JobMonitorLibrary.h"
#include "qvplatform/Platform.h"
#include "support/JobMonitorFixture.h"
#include "support/MapDeviceModelMgr.h"

namespace {

using namespace Qvpf;
using qvtest::JobMonitorEntry;
using qvtest::JobMonitorProduct;
namespace R = JobMonitorRecordLayout;
namespace X = JobMonitorExtensionLayout;

// Copies a client's fixed-size buffer into a vector, so the U32 and Text readers used on stored
// entries work on it too. It is a snapshot: later fills of the client do not show in it.
std::vector<uint8_t> Bytes(const std::array<BYTE, R::kSize>& a) { return {a.begin(), a.end()}; }
std::vector<uint8_t> Bytes(const std::array<BYTE, X::kSize>& a) { return {a.begin(), a.end()}; }

class JobMonitorClientTest : public qvtest::RootedTest {
protected:
    // Gives each test an installed product and a record with known texts; tests overwrite just the
    // fields they are about.
    void SetUp() override
    {
        JobMonitorProduct::Install();
        record_.SetManager(&manager_);
        manager_.AddFeature("StapleInMenu", {"On", "Off"});
        record_.SetString(kDocumentName, "Quarterly report");
        record_.SetString(kUserName, "alice");
        record_.SetString(kPrinterName, "QV Sample");
        record_.SetString(kPortName, "10.1.2.3:9100");
        record_.SetString(kFormName, "Letterhead");
        record_.SetString(kJobType, "SecurePrint");
    }

    qvtest::MapDeviceModelMgr manager_;
    CJobInfoRecord record_;
};

TEST_F(JobMonitorClientTest, AReportedJobIsStoredWithItsFieldsAtTheirOffsets)
{
    // The clock is fixed so that the time stored at extension offset 956 can be compared with an
    // exact number.
    qvp::SetSetting("clock.fixed", "2024-03-05T09:07:02Z");
    CJobMonitorClient client;
    client.Init();
    ASSERT_TRUE(client.Open(&record_, &manager_));
    // Client and job ids draw on one shared counter: the client takes 1, so its first job gets 2.
    // The record receives both, joined by a dot.
    EXPECT_EQ(client.GetClientId(), "ZC000001");
    EXPECT_EQ(record_.GetString(kJobMonitorId), "ZC000001.ZJ000002");
    client.SetJobInfo();
    client.SetJobInfo();  // handed over again: still one job
    // The sent flag is already set once the library has accepted the records; the Send call comes
    // after it and moves the stored entry to state 2.
    EXPECT_TRUE(client.IsSent());
    EXPECT_EQ(ZorLibLoader_Send(client.GetHandle()), 1);
    EXPECT_EQ(client.Close(), 1);
    EXPECT_EQ(client.GetHandle(), nullptr);

    const auto entries = JobMonitorProduct::Entries();
    ASSERT_EQ(entries.size(), 1u);
    const JobMonitorEntry& e = entries[0];
    EXPECT_EQ(e.job, 2u);
    EXPECT_EQ(e.client, 1u);
    EXPECT_EQ(e.state, 2u);
    // The first four bytes hold the record's own size. The text offsets follow from the field
    // lengths in 16-bit units: 4 + 2 * 257 = 518, then 518 + 2 * 261 = 1040. The user name ends at
    // 1040 + 2 * 65 = 1170, and the next number starts at 1172, a multiple of four.
    EXPECT_EQ(JobMonitorEntry::U32(e.record, 0), 1192u);
    EXPECT_EQ(JobMonitorEntry::Text(e.record, 4, 257), u"QV Sample");
    EXPECT_EQ(JobMonitorEntry::Text(e.record, 518, 261), u"10.1.2.3:9100");
    EXPECT_EQ(JobMonitorEntry::Text(e.record, 1040, 65), u"alice");
    EXPECT_EQ(JobMonitorEntry::U32(e.record, 1172), 2u);
    EXPECT_EQ(JobMonitorEntry::U32(e.record, 1176), 1u);
    EXPECT_EQ(JobMonitorEntry::U32(e.record, 1180), 1u);
    // The extension has its own size tag and is packed the same way: 4 + 130 = 134, 134 + 522 =
    // 656, 656 + 162 = 818. The job id here is the bare one, without the client id in front.
    EXPECT_EQ(JobMonitorEntry::U32(e.extension, 0), 1620u);
    EXPECT_EQ(JobMonitorEntry::Text(e.extension, 4, 65), u"ZJ000002");
    EXPECT_EQ(JobMonitorEntry::Text(e.extension, 134, 261), u"Quarterly report");
    EXPECT_EQ(JobMonitorEntry::Text(e.extension, 656, 81), u"Letterhead");
    EXPECT_EQ(JobMonitorEntry::Text(e.extension, 818, 33), u"");
    EXPECT_EQ(JobMonitorEntry::U32(e.extension, 952), 2u);           // secure print
    EXPECT_EQ(JobMonitorEntry::U32(e.extension, 956), 1709629622u);  // 2024-03-05 09:07:02 UTC
    EXPECT_EQ(JobMonitorEntry::U32(e.extension, 960), 0u);
    EXPECT_EQ(JobMonitorEntry::U32(e.extension, 964), 1u);
    EXPECT_EQ(JobMonitorEntry::Text(e.extension, 968, 261), u"10.1.2.3:9100");
    // Bytes between and after the fields stay zero.
    for (size_t i = 2 * 65 + 4; i < 134; ++i) EXPECT_EQ(e.extension[i], 0) << i;
    // The last text field ends at 968 + 522 = 1490, so this covers the 130 bytes up to the end of
    // the extension.
    for (size_t i = 968 + 2 * 261; i < 1620; ++i) EXPECT_EQ(e.extension[i], 0) << i;
}

TEST_F(JobMonitorClientTest, TextsLongerThanTheirFieldsAreCutAndStayTerminated)
{
    // 300 characters for a field of 257: 256 are kept. A pair of surrogates across the cut is dropped whole.
    record_.SetUtf8(true);
    record_.SetString(kPrinterName, std::string(300, 'p'));
    // The field holds 64 units and a zero. The 63 letters leave room for one unit, which would be
    // the first half of the emoji, so the text must end after 63.
    record_.SetStringW(kUserName, std::u16string(63, u'u') + u"\U0001F600" + u"tail");
    record_.SetStringW(kDocumentName, u"\u00C9t\u00E9 \u65E5\u672C");  // kept whole, not through ANSI
    CJobMonitorClient client;
    // Filling needs no open connection, so the buffers can be checked without the library handing
    // out any id.
    client.FillDocumentInfo(&record_);
    const auto rec = Bytes(client.GetRecord());
    const auto ext = Bytes(client.GetExtension());
    EXPECT_EQ(JobMonitorEntry::Text(rec, 4, 257), std::u16string(256, u'p'));
    EXPECT_EQ(JobMonitorEntry::Text(rec, 1040, 65), std::u16string(63, u'u'));
    EXPECT_EQ(JobMonitorEntry::Text(ext, 134, 261), u"\u00C9t\u00E9 \u65E5\u672C");
    // The fields after the cut ones are untouched.
    EXPECT_EQ(JobMonitorEntry::Text(rec, 518, 261), u"10.1.2.3:9100");
}

TEST_F(JobMonitorClientTest, TheJobKindFollowsTheJobTypeAndTheFaxText)
{
    // Type names are matched with their case: "securePrint" falls back to 0 like "Normal". A fax
    // is kind 1, and becomes 5 in the cases where the JOBATTR command begins a line of the fax
    // text, be it the first line or a later one. Where a space or another command stands before it
    // on the line, the kind stays 1.
    const struct {
        const char* type;
        const char* faxText;
        uint32_t kind;
    } cases[] = {
        {"SecurePrint", "", 2},
        {"SamplePrint", "", 3},
        {"DelayedPrint", "", 4},
        {"SaveToMailBox", "", 8},
        {"Form", "", 7},
        {"Normal", "", 0},
        {"securePrint", "", 0},
        {"Fax", "", 1},
        {"Fax", "@PJL SET FAXNUMBER=1\n@PJL SET JOBATTR=\"@DESE=0123\"\n", 5},
        {"Fax", "@PJL SET JOBATTR=\"@DESE=0123\"", 5},
        {"Fax", "@PJL SET FAXNUMBER=1 @PJL SET JOBATTR=\"@DESE\n", 1},
        {"Fax", " @PJL SET JOBATTR=\"@DESE\n", 1},
    };
    for (const auto& c : cases) {
        record_.SetString(kJobType, c.type);
        record_.SetString(kFaxJobText, c.faxText);
        record_.SetString(kFaxLine1, "To: office");
        // A new client for each case keeps the bytes of the previous job out of the comparison.
        CJobMonitorClient client;
        client.FillDocumentInfo(&record_);
        // This second fill has to run before the extension is copied below, since the copy would
        // miss the fax line expected at offset 818.
        if (std::string(c.type) == "Fax") client.FillMonitorInfo(&record_);
        const auto ext = Bytes(client.GetExtension());
        EXPECT_EQ(JobMonitorEntry::U32(ext, 952), c.kind) << c.type << " " << c.faxText;
        if (std::string(c.type) == "Fax") {
            EXPECT_EQ(JobMonitorEntry::Text(ext, 818, 33), u"To: office");
        }
    }
}

TEST_F(JobMonitorClientTest, ADelayedPrintWaitsForItsNextStartTime)
{
    // Setting: hour in the high byte, minute in the low byte.
    const struct {
        // A setting of 0x081E means hour 8, minute 30. The offset is in minutes east of UTC, so
        // 540 turns 23:00 UTC into 08:00 on the following day. Hour 24 (0x1800) and minute 60
        // (0x083C) are no times of day and give no delay.
        const char* now;
        const char* offset;
        WORD setting;
        uint32_t delay;
    } cases[] = {
        {"2024-03-05T09:00:00Z", "0", 0x081E, 84600},   // 08:30 has passed: tomorrow, 23.5 hours
        {"2024-03-05T08:00:00Z", "0", 0x081E, 1800},    // 30 minutes
        {"2024-03-05T08:30:00Z", "0", 0x081E, 0},       // the very moment
        {"2024-03-05T08:30:45Z", "0", 0x081E, 0},       // same minute: today, already reached
        {"2024-12-31T23:59:00Z", "0", 0x0000, 60},      // over the year's end
        {"2024-03-05T23:00:00Z", "540", 0x0800, 0},     // local 08:00 the next day, the very moment
        {"2024-03-05T22:00:00Z", "540", 0x081E, 5400},  // local 07:00: 1.5 hours
        {"2024-03-05T08:00:00Z", "0", 0x1800, 0},       // no time of day
        {"2024-03-05T08:00:00Z", "0", 0x083C, 0},
    };
    for (const auto& c : cases) {
        qvp::SetSetting("clock.fixed", c.now);
        qvp::SetSetting("clock.tzoffset", c.offset);
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        // FILETIME counts 100-nanosecond steps from 1601. Dividing by 10000000 gives seconds, and
        // subtracting 11644473600 moves the start to 1970, which is the scale DelaySeconds is
        // given here.
        const int64_t seconds =
            static_cast<int64_t>(((uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime) / 10000000) - 11644473600;
        // The offset is not an argument, so it must already be set when DelaySeconds runs.
        EXPECT_EQ(CJobMonitorClient::DelaySeconds(seconds, c.setting), c.delay) << c.now << " " << c.offset;
    }

    // Back to 09:00 without an offset, so the full path through Open and SetJobInfo must give the
    // same 84600 seconds as the first case above.
    qvp::SetSetting("clock.fixed", "2024-03-05T09:00:00Z");
    qvp::SetSetting("clock.tzoffset", "0");
    manager_.AddFeature("DelayedPrintTime", {"2078"});  // 0x081E
    record_.SetString(kJobType, "DelayedPrint");
    CJobMonitorClient client;
    ASSERT_TRUE(client.Open(&record_, &manager_));
    EXPECT_EQ(client.GetDelayedPrintTime(), 0x081E);
    client.SetJobInfo();
    client.Close();
    const auto entries = JobMonitorProduct::Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(JobMonitorEntry::U32(entries[0].extension, 952), 4u);
    EXPECT_EQ(JobMonitorEntry::U32(entries[0].extension, 960), 84600u);
    EXPECT_EQ(entries[0].state, 1u);  // handed over, never sent
}

TEST_F(JobMonitorClientTest, TheMonitorIdIsGivenOnlyWhole)
{
    const struct {
        // The id is written whole or not at all, because a shortened one would name no job. The
        // limit is 128 bytes, with the dot and the closing zero counted in.
        std::string clientId;
        std::string jobId;
        const char* expected;  // member 10 afterwards
    } cases[] = {
        {std::string(63, 'c'), std::string(63, 'j'), nullptr},  // 63 + 1 + 63 + 1 = 128: fits
        {std::string(63, 'c'), std::string(64, 'j'), "kept"},   // 129 bytes
        {std::string(64, 'c'), "J1", "kept"},                   // the client id itself does not fit
    };
    for (const auto& c : cases) {
        JobMonitorProduct::Answers("ClientIdText=" + c.clientId + "\nJobIdText=" + c.jobId + "\n");
        // A marker text shows whether Open wrote the member or left it alone.
        record_.SetString(kJobMonitorId, "kept");
        CJobMonitorClient client;
        // An id that is too long does not make Open fail; just the record's member is left as it
        // was.
        ASSERT_TRUE(client.Open(&record_, &manager_));
        const std::string whole = c.clientId + "." + c.jobId;
        EXPECT_EQ(record_.GetString(kJobMonitorId), c.expected ? std::string(c.expected) : whole);
        // The extension still gets the job id in every case: even 64 characters fit its field of
        // 65 with the zero.
        EXPECT_EQ(JobMonitorEntry::Text(Bytes(client.GetExtension()), 4, 65), qvp::ToUtf16(c.jobId));
        client.Close();
    }
}

TEST_F(JobMonitorClientTest, OpenFailsAndClosesWhenALibraryStepFails)
{
    // Each answer breaks one step of Open, in the order it takes them: connecting, the client id,
    // the job id, and a job id without a closing zero.
    const char* answers[] = {"Init=0\n", "ClientId=0\n", "JobId=0\n", "JobIdUnterminated=1\n"};
    for (const char* a : answers) {
        JobMonitorProduct::Answers(a);
        record_.SetString(kJobMonitorId, "kept");
        CJobMonitorClient client;
        EXPECT_FALSE(client.Open(&record_, &manager_)) << a;
        // After a failure Open has already let go of the handle, so the caller needs no Close.
        EXPECT_EQ(client.GetHandle(), nullptr) << a;
        EXPECT_EQ(record_.GetString(kJobMonitorId), "kept") << a;
        // Handing over after a failed Open must do no harm and must not claim success.
        client.SetJobInfo();
        EXPECT_FALSE(client.IsSent());
    }
    // Records the library refuses leave the sent flag clear.
    JobMonitorProduct::Answers("Set=0\n");
    CJobMonitorClient client;
    ASSERT_TRUE(client.Open(&record_, &manager_));
    client.SetJobInfo();
    EXPECT_FALSE(client.IsSent());
    client.Close();
    // The connection was fine here, but a refused record leaves no entry behind.
    EXPECT_TRUE(JobMonitorProduct::Entries().empty());
}

// Reports one job after another; the number of jobs reported.
int ReportJobs(int count)
{
    CJobInfoRecord record;
    record.SetString(kPrinterName, "QV Sample");
    int reported = 0;
    for (int i = 0; i < count; ++i) {
        CJobMonitorClient client;
        // A failed Open is skipped rather than ending the loop, so the caller sees it as a count
        // below the one it asked for.
        if (!client.Open(&record, nullptr)) continue;
        client.SetJobInfo();
        if (client.IsSent() && ZorLibLoader_Send(client.GetHandle())) ++reported;
        // Closing for each job means that each one opens a new connection and so uses up two
        // numbers, one for the client and one for the job.
        client.Close();
    }
    return reported;
}

TEST_F(JobMonitorClientTest, ReportsFromSeveralProcessesAndThreadsGetTheirOwnNumbers)
{
    constexpr int kPerReporter = 15;
    // Loaded once before the second process starts, so both processes run the same library code.
    ZorLibDll* held = ZorLibLoader_Init();
    ASSERT_NE(held, nullptr);
    // The fork comes before the thread is started, because a forked child gets a copy of the
    // calling thread alone, and locks held by other threads would stay locked in it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves with _exit, so it runs neither the remaining tests nor the exit handlers it
    // inherited. Its exit status is the one result the parent gets.
    if (child == 0) _exit(ReportJobs(kPerReporter) == kPerReporter ? 0 : 1);
    int threadReported = 0;
    std::thread other([&] { threadReported = ReportJobs(kPerReporter); });
    const int reported = ReportJobs(kPerReporter);
    // The join must come before threadReported is read, as the thread writes it without a lock.
    other.join();
    int status = 0;
    // Waiting for the child also makes sure that all its entries are stored before they are
    // counted.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(reported, kPerReporter);
    EXPECT_EQ(threadReported, kPerReporter);
    EXPECT_EQ(ZorLibLoader_Uninit(held), 1);

    uint32_t counter = 0;
    const auto entries = JobMonitorProduct::Entries(&counter);
    ASSERT_EQ(entries.size(), 3u * kPerReporter);
    std::set<uint32_t> numbers = {1};  // the held connection's client number
    for (const JobMonitorEntry& e : entries) {
        // One set serves both kinds of number, so a job number equal to some client number is
        // caught as well.
        EXPECT_TRUE(numbers.insert(e.job).second) << e.job;
        EXPECT_TRUE(numbers.insert(e.client).second) << e.client;
        EXPECT_EQ(e.state, 2u);
    }
    // Three reporters with 15 jobs use 3 * 15 * 2 = 90 numbers, and the held connection one more,
    // which makes 91. A higher counter would mean that a number was drawn and lost.
    EXPECT_EQ(counter, numbers.size());
}

}  // namespace
