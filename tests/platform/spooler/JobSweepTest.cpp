// Jobs whose process is gone: opening the spooler's state removes them and their temporary files; the
// jobs of running processes stay.
#include <filesystem>
#include <string>
#include <vector>

#include "core/State.h"
#include "support/ChildProcess.h"
#include "support/SpoolerFixture.h"

namespace qvtest {
namespace {

class JobSweepTest : public SpoolerTest {
protected:
    void SetUp() override
    {
        SpoolerTest::SetUp();
        outFolder_ = qvp::MapPath(u"C:\\Out");
        std::filesystem::create_directories(outFolder_);
    }

    // The jobs queued on the test printer, as GetPrinterW counts them.
    DWORD QueuedJobs()
    {
        HANDLE h = Open(PRINTER_ACCESS_USE);
        auto info = SizeQuery([&](BYTE* b, DWORD n, DWORD* needed) { return GetPrinterW(h, 2, b, n, needed); });
        ClosePrinter(h);
        return reinterpret_cast<const PRINTER_INFO_2W*>(info.data())->cJobs;
    }

    // What lies in the output folder: the delivered files and the temporary files of open jobs.
    std::vector<std::string> OutFiles() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(outFolder_))
            names.push_back(e.path().filename().string());
        return names;
    }

    // Closes and opens the platform's state again, as the next process to use it does.
    void Reopen() { qvp::SetRoot(Root()); }

    std::string outFolder_;
};

TEST_F(JobSweepTest, JobOfADeadProcessGoesWithItsTempFile)
{
    pid_t pid = StartPlatformChild(Root(), {"job", qvp::ToUtf8(kPrinter), "C:\\Out\\left.prn"});
    ASSERT_GT(pid, 0);
    ASSERT_EQ(WaitChild(pid), 0);
    // This process opened the state before the child queued its job: the job is there, unfinished.
    ASSERT_EQ(QueuedJobs(), 1u);
    auto files = OutFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].rfind("left.prn.qvjob-", 0), 0u) << files[0];

    Reopen();
    EXPECT_EQ(QueuedJobs(), 0u);
    EXPECT_EQ(OutFiles(), std::vector<std::string>{}) << "the temporary file goes and nothing is delivered";
}

TEST_F(JobSweepTest, OwnerDecidesWhetherAJobStays)
{
    // The job of this (running) process, with its record of its owner as the case leaves it.
    struct {
        const char* name;
        const char* change;  // SQL run on the job's row; null leaves it alone
        bool stays;
    } const cases[] = {
        {"running owner", nullptr, true},
        {"owner's id now names a process that started later", "UPDATE spl_jobs SET owner_mark = owner_mark || '0'",
         false},
        {"owner's id names no process", "UPDATE spl_jobs SET owner_pid = 0x7ffffff0", false},
        {"no owner recorded (queued by an older platform)", "UPDATE spl_jobs SET owner_pid = NULL, owner_mark = NULL",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE h = Open(PRINTER_ACCESS_USE);
        DOC_INFO_1W doc{const_cast<LPWSTR>(u"Mine"), const_cast<LPWSTR>(u"C:\\Out\\mine.prn"), nullptr};
        DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
        ASSERT_NE(id, 0u) << GetLastError();
        if (c.change) qvp::state::Db().Exec(c.change);
        Reopen();
        EXPECT_EQ(QueuedJobs(), c.stays ? 1u : 0u);
        EXPECT_EQ(OutFiles().size(), c.stays ? 1u : 0u);
        AbortPrinter(h);
        ClosePrinter(h);
        EXPECT_EQ(QueuedJobs(), 0u);
    }
}

TEST_F(JobSweepTest, StateOfAnOlderPlatformGetsOwnerColumns)
{
    // A queue as a platform that recorded no owners left it: the jobs table without the owner's columns.
    auto& db = qvp::state::Db();
    db.Exec("DROP TABLE spl_jobs");
    db.Exec(
        "CREATE TABLE spl_jobs(id INTEGER PRIMARY KEY AUTOINCREMENT, printer TEXT NOT NULL COLLATE NOCASE, "
        "document TEXT NOT NULL, datatype TEXT NOT NULL, user_name TEXT NOT NULL, machine TEXT NOT NULL, "
        "status_text TEXT NOT NULL, status INTEGER NOT NULL, priority INTEGER NOT NULL, queue_order REAL NOT NULL, "
        "total_pages INTEGER NOT NULL, pages_printed INTEGER NOT NULL, size INTEGER NOT NULL, "
        "submitted INTEGER NOT NULL, devmode BLOB)");
    db.Exec(
        "INSERT INTO spl_jobs(printer, document, datatype, user_name, machine, status_text, status, priority, "
        "queue_order, total_pages, pages_printed, size, submitted) "
        "VALUES('Test Printer', 'old', 'RAW', 'u', 'm', '', 8, 1, 1, 0, 0, 0, 0)");
    ASSERT_EQ(QueuedJobs(), 1u);

    Reopen();
    EXPECT_EQ(QueuedJobs(), 0u);
    // Jobs are queued as before, now with their owner.
    HANDLE h = Open(PRINTER_ACCESS_USE);
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"New"), const_cast<LPWSTR>(u"C:\\Out\\new.prn"), nullptr};
    ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u) << GetLastError();
    Reopen();
    EXPECT_EQ(QueuedJobs(), 1u);
    EXPECT_TRUE(EndDocPrinter(h)) << GetLastError();
    ClosePrinter(h);
    EXPECT_TRUE(std::filesystem::exists(outFolder_ + "/new.prn"));
}

}  // namespace
}  // namespace qvtest
