#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

#include "qvplatform/Spooler.h"
#include "support/FileSizeLimit.h"
#include "support/SpoolerFixture.h"
#include "support/TcpListener.h"

namespace qvtest {
namespace {

std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

class JobsTest : public SpoolerTest {
protected:
    // Writes a document in chunks over two pages; answers false at the first failing call.
    static bool PrintDocument(HANDLE h, const std::string& data, DWORD* jobId)
    {
        DOC_INFO_1W doc{const_cast<LPWSTR>(u"Test document"), nullptr, const_cast<LPWSTR>(u"RAW")};
        *jobId = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
        if (!*jobId) return false;
        size_t half = data.size() / 2;
        for (auto [from, to] : {std::pair<size_t, size_t>{0, half}, {half, data.size()}}) {
            if (!StartPagePrinter(h)) return false;
            for (size_t at = from; at < to; at += 4096) {
                DWORD n = static_cast<DWORD>(std::min<size_t>(4096, to - at)), written = 0;
                if (!WritePrinter(h, const_cast<char*>(data.data() + at), n, &written) || written != n) return false;
            }
            if (!EndPagePrinter(h)) return false;
        }
        return EndDocPrinter(h);
    }
    std::string OutputFile() const { return qvp::MapPath(u"C:\\out.prn"); }
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(JobsTest, JobArrivesWholeAtAFilePort)
{
    HANDLE h = Open(PRINTER_ACCESS_USE);
    std::string data = Pattern(100000);
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Report"), nullptr, nullptr};
    DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(id, 0u) << GetLastError();
    DWORD written = 0;
    ASSERT_TRUE(StartPagePrinter(h));
    ASSERT_TRUE(WritePrinter(h, data.data(), static_cast<DWORD>(data.size()), &written));
    EXPECT_EQ(written, data.size());
    ASSERT_TRUE(EndPagePrinter(h));
    // While the job runs it is in the queue, and nothing is at the port yet.
    auto info = SizeQuery([&](BYTE* b, DWORD cb, DWORD* n) { return GetJobW(h, id, 1, b, cb, n); });
    const auto* job = reinterpret_cast<const JOB_INFO_1W*>(info.data());
    EXPECT_EQ(job->JobId, id);
    EXPECT_EQ(std::u16string(job->pDocument), u"Report");
    EXPECT_EQ(std::u16string(job->pPrinterName), kPrinter);
    EXPECT_EQ(std::u16string(job->pDatatype), u"RAW");
    EXPECT_EQ(job->TotalPages, 1u);
    EXPECT_EQ(job->Position, 1u);
    EXPECT_FALSE(std::filesystem::exists(OutputFile()));
    ASSERT_TRUE(EndDocPrinter(h));
    EXPECT_EQ(ReadAll(OutputFile()), data);
    // A job may carry pass codes: only its owner reads the file.
    struct stat st {};
    ASSERT_EQ(stat(OutputFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    DWORD needed = 0;
    EXPECT_FALSE(GetJobW(h, id, 1, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    ClosePrinter(h);
}

// Blocks of every size reach the file whole and in order, however the port gathers them: one byte, the
// 65,280 bytes of an image escape behind a short header, a block larger than a megabyte on top of waiting
// bytes and ones that find nothing waiting, blocks that end the bytes at a multiple of 64 KiB and of a
// megabyte, and a block of several megabytes that starts there.
TEST_F(JobsTest, BlocksOfAnySizeArriveInOrder)
{
    const size_t mega = size_t{1} << 20;
    const std::vector<std::vector<size_t>> documents = {
        {1, 65280, 65280, 3 * mega + 7, 4096, mega - 65280 - 4096 - 8, mega, 2, 17},
        {112, 65280, 65280, 65280, 65280, mega - 112 - 4 * 65280, 3 * mega, 65536, 1, 65535, 40960},
        {4 * mega, 65536, 1, mega - 1, 2 * mega + 5},
    };
    for (const std::vector<size_t>& sizes : documents) {
        size_t total = 0;
        for (size_t n : sizes) total += n;
        const std::string data = Pattern(total);
        HANDLE h = Open(PRINTER_ACCESS_USE);
        DOC_INFO_1W doc{const_cast<LPWSTR>(u"Blocks"), nullptr, nullptr};
        ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
        size_t at = 0;
        for (size_t n : sizes) {
            DWORD written = 0;
            ASSERT_TRUE(WritePrinter(h, const_cast<char*>(data.data() + at), static_cast<DWORD>(n), &written)) << at;
            EXPECT_EQ(written, n);
            at += n;
        }
        ASSERT_TRUE(EndDocPrinter(h));
        EXPECT_TRUE(ReadAll(OutputFile()) == data) << sizes.size();
        ClosePrinter(h);
    }
}

// Two jobs at once, each at a printer handle of its own, and a job after one that was aborted with bytes
// waiting: each file holds its own job's bytes, in order, and nothing else, whichever gathering buffer its
// bytes went through.
TEST_F(JobsTest, JobsSideBySideAndAfterAnAbortKeepTheirOwnBytes)
{
    std::string ours = Pattern(600000), theirs = Pattern(600100);
    std::reverse(theirs.begin(), theirs.end());
    std::u16string oursFile = u"C:\\ours.prn", theirsFile = u"C:\\theirs.prn";
    HANDLE a = Open(PRINTER_ACCESS_USE), b = Open(PRINTER_ACCESS_USE);
    DOC_INFO_1W docA{const_cast<LPWSTR>(u"Ours"), oursFile.data(), nullptr};
    DOC_INFO_1W docB{const_cast<LPWSTR>(u"Theirs"), theirsFile.data(), nullptr};
    ASSERT_NE(StartDocPrinterW(a, 1, reinterpret_cast<LPBYTE>(&docA)), 0u);
    ASSERT_NE(StartDocPrinterW(b, 1, reinterpret_cast<LPBYTE>(&docB)), 0u);
    DWORD written = 0;
    for (size_t at = 0; at < ours.size(); at += 1000) {
        ASSERT_TRUE(WritePrinter(a, ours.data() + at, 1000, &written));
        ASSERT_TRUE(WritePrinter(b, theirs.data() + at, 1000, &written));
    }
    ASSERT_TRUE(WritePrinter(b, theirs.data() + ours.size(), 100, &written));
    ASSERT_TRUE(AbortPrinter(b));  // with 100 bytes waiting
    ASSERT_TRUE(EndDocPrinter(a));
    EXPECT_TRUE(ReadAll(qvp::MapPath(oursFile)) == ours);
    EXPECT_FALSE(std::filesystem::exists(qvp::MapPath(theirsFile)));

    const std::string next = Pattern(5000).substr(17);
    ASSERT_NE(StartDocPrinterW(b, 1, reinterpret_cast<LPBYTE>(&docB)), 0u);
    ASSERT_TRUE(WritePrinter(b, const_cast<char*>(next.data()), static_cast<DWORD>(next.size()), &written));
    ASSERT_TRUE(EndDocPrinter(b));
    EXPECT_TRUE(ReadAll(qvp::MapPath(theirsFile)) == next);
    ClosePrinter(a);
    ClosePrinter(b);
}

// A document of several hundred megabytes in the blocks of an image escape behind a short header arrives whole
// and in order, also past the size from which the port stops gathering its blocks; at a durable port, whose
// rounds of making the file durable go on beside the writes.
TEST_F(JobsTest, ALargeDocumentArrivesWholeAndInOrder)
{
    qvp::SetSetting("spooler.file.durable", "1");
    const uint64_t total = (uint64_t{260} << 20) + 12345;
    const std::string pattern = Pattern(1000003);  // a period that no block or piece size divides
    auto fill = [&](uint64_t at, std::string* block) {
        for (size_t i = 0; i < block->size();) {
            const size_t from = static_cast<size_t>((at + i) % pattern.size());
            const size_t n = std::min(block->size() - i, pattern.size() - from);
            block->replace(i, n, pattern, from, n);
            i += n;
        }
    };
    HANDLE h = Open(PRINTER_ACCESS_USE);
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Large"), nullptr, nullptr};
    ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
    std::string block;
    for (uint64_t at = 0; at < total; at += block.size()) {
        block.resize(static_cast<size_t>(std::min<uint64_t>(at == 0 ? 112 : 65280, total - at)));
        fill(at, &block);
        DWORD written = 0;
        ASSERT_TRUE(WritePrinter(h, block.data(), static_cast<DWORD>(block.size()), &written)) << at;
    }
    ASSERT_TRUE(EndDocPrinter(h));
    ClosePrinter(h);
    std::ifstream in(OutputFile(), std::ios::binary);
    std::string got(size_t{1} << 20, '\0'), want;
    uint64_t at = 0;
    while (in.read(got.data(), static_cast<std::streamsize>(got.size())) || in.gcount() > 0) {
        got.resize(static_cast<size_t>(in.gcount()));
        want.resize(got.size());
        fill(at, &want);
        ASSERT_TRUE(got == want) << at;
        at += got.size();
    }
    EXPECT_EQ(at, total);
}

// A full disk fails the job, whether the write that finds it is a WritePrinter call or the end of the
// document, which writes the bytes still waiting, and also, at a durable port, once the port has begun making
// the file durable while the job goes on (every few megabytes): the target keeps what it held, and no
// temporary file is left.
TEST_F(JobsTest, FullDiskFailsTheJobAndKeepsTheTarget)
{
    std::ofstream(OutputFile(), std::ios::binary) << "before";
    // The limit holds for every file of the process: it stays above the spooler's own small files.
    const std::string data = Pattern((11 << 20) + 1000);
    for (const char* durable : {"0", "1"})
        for (size_t limit : {(size_t{1} << 20) + 10, (size_t{11} << 20) + 500, (size_t{9} << 20) + 3}) {
            SCOPED_TRACE(std::string("durable ") + durable);
            qvp::SetSetting("spooler.file.durable", durable);
            HANDLE h = Open(PRINTER_ACCESS_USE);
            DOC_INFO_1W doc{const_cast<LPWSTR>(u"Too big"), nullptr, nullptr};
            ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
            bool failed = false;
            {
                FileSizeLimit full(limit);
                for (size_t at = 0; at < data.size() && !failed; at += 65280) {
                    DWORD n = static_cast<DWORD>(std::min<size_t>(65280, data.size() - at)), written = 0;
                    failed = !WritePrinter(h, const_cast<char*>(data.data() + at), n, &written);
                }
                if (!failed) failed = !EndDocPrinter(h);
            }
            EXPECT_TRUE(failed) << limit;
            ClosePrinter(h);
            EXPECT_EQ(ReadAll(OutputFile()), "before") << limit;
            for (const auto& e : std::filesystem::directory_iterator(Root() + "/drive_c"))
                EXPECT_EQ(e.path().filename().string().find(".qvjob"), std::string::npos) << e.path();
        }
}

// Also a job aborted after some megabytes, at a durable port while it is making the file durable.
TEST_F(JobsTest, AbortedJobLeavesNoFile)
{
    const std::string small = "partial", large = Pattern((9 << 20) + 17);
    for (int round = 0; round < 6; ++round) {
        const bool byClose = round % 2 == 1;
        const std::string& part = round < 2 ? small : large;
        qvp::SetSetting("spooler.file.durable", round >= 4 ? "1" : "0");
        HANDLE h = Open(PRINTER_ACCESS_USE);
        DOC_INFO_1W doc{const_cast<LPWSTR>(u"Aborted"), nullptr, nullptr};
        ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
        DWORD written = 0;
        for (size_t at = 0; at < part.size(); at += 65280) {
            const auto n = static_cast<DWORD>(std::min<size_t>(65280, part.size() - at));
            ASSERT_TRUE(WritePrinter(h, const_cast<char*>(part.data() + at), n, &written));
        }
        if (byClose) {
            ClosePrinter(h);
        } else {
            ASSERT_TRUE(AbortPrinter(h));
            EXPECT_FALSE(WritePrinter(h, const_cast<char*>("x"), 1, &written));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));
            ClosePrinter(h);
        }
        EXPECT_FALSE(std::filesystem::exists(OutputFile()));
        for (const auto& e : std::filesystem::directory_iterator(Root() + "/drive_c"))
            EXPECT_EQ(e.path().filename().string().find(".qvjob"), std::string::npos) << e.path();
    }
}

// A host that prints learns what became of each job it started: delivered with its size, or aborted (by
// AbortPrinter or by closing the handle in the middle of the job), with where its bytes went.
TEST_F(JobsTest, TheJobEndListenerHearsOfEveryEnd)
{
    std::vector<qvp::EndedJob> ended;
    qvp::SetJobEndListener([&](const qvp::EndedJob& job) { ended.push_back(job); });
    HANDLE h = Open(PRINTER_ACCESS_USE);
    const std::string data = Pattern(5000);
    DWORD delivered = 0;
    ASSERT_TRUE(PrintDocument(h, data, &delivered)) << GetLastError();
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Aborted"), nullptr, nullptr};
    const DWORD aborted = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(aborted, 0u);
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(h, const_cast<char*>("partial"), 7, &written));
    ASSERT_TRUE(AbortPrinter(h));
    const DWORD closed = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(closed, 0u);
    ClosePrinter(h);
    qvp::SetJobEndListener({});
    ASSERT_EQ(ended.size(), 3u);
    EXPECT_EQ(ended[0].id, delivered);
    EXPECT_TRUE(ended[0].delivered);
    EXPECT_EQ(ended[0].bytes, 5000u);
    EXPECT_EQ(qvp::MapPath(ended[0].destination), OutputFile());
    EXPECT_EQ(ended[1].id, aborted);
    EXPECT_FALSE(ended[1].delivered);
    EXPECT_EQ(ended[1].bytes, 7u);
    EXPECT_EQ(ended[2].id, closed);
    EXPECT_FALSE(ended[2].delivered);
}

TEST_F(JobsTest, JobArrivesWholeAtALoopbackTcpPort)
{
    Listener listener;
    AddPrinter(u"Network", "127.0.0.1:" + std::to_string(listener.Port()));
    HANDLE h = Open(PRINTER_ACCESS_USE, u"Network");
    std::string data = Pattern(1 << 20);
    DWORD id = 0;
    ASSERT_TRUE(PrintDocument(h, data, &id)) << GetLastError();
    EXPECT_TRUE(listener.Received() == data);
    EXPECT_FALSE(listener.EndedByReset());
    ClosePrinter(h);
}

// The bytes of an aborted job that already left cannot be taken back: the printer sees the connection reset,
// not an orderly end that would make the part it got look like a whole job.
TEST_F(JobsTest, AbortedJobResetsItsTcpConnection)
{
    Listener listener;
    AddPrinter(u"Network", "127.0.0.1:" + std::to_string(listener.Port()));
    HANDLE h = Open(PRINTER_ACCESS_USE, u"Network");
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Aborted"), nullptr, nullptr};
    ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(h, const_cast<char*>("partial"), 7, &written));
    ASSERT_TRUE(AbortPrinter(h));
    EXPECT_TRUE(listener.EndedByReset());
    ClosePrinter(h);
}

TEST_F(JobsTest, UnreachablePortFailsTheJob)
{
    AddPrinter(u"Nobody", "127.0.0.1:" + std::to_string(qvtest::UnusedLoopbackPort()));
    HANDLE h = Open(PRINTER_ACCESS_USE, u"Nobody");
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Lost"), nullptr, nullptr};
    ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
    DWORD written = 99;
    EXPECT_FALSE(WritePrinter(h, const_cast<char*>("data"), 4, &written));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CONNECTION_REFUSED));
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(EndDocPrinter(h));
    // An empty document must reach the printer too, and fails the same way.
    ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
    EXPECT_FALSE(EndDocPrinter(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CONNECTION_REFUSED));
    ClosePrinter(h);
}

// What a printer at a TCP port does with the job decides whether the job is delivered: only one that takes
// every byte and then ends the connection in order has the job. Any other ending fails the job, which stays
// queued as failed, saying how much the printer acknowledged, until its handle is closed.
TEST_F(JobsTest, TcpJobIsDeliveredOnlyWhenThePrinterTookItWhole)
{
    using End = PrinterEndListener;
    qvp::SetSetting("spooler.tcp.timeout", "1");
    struct Case {
        const char* name;
        std::optional<End::Behaviour> behaviour;  // none: nobody listens
        DWORD error;                              // 0: delivered
        std::vector<std::string> status;          // parts of the failed job's status text
    };
    const Case cases[] = {
        {"reads all and closes", End::kReadAllAndClose, 0, {}},
        {"accepts and closes",
         End::kAcceptAndClose,
         ERROR_NETNAME_DELETED,
         {"the printer closed the connection after 0 bytes (of the 490 bytes sent to 127.0.0.1:"}},
        {"reads 100 bytes and closes",
         End::kReadPartAndClose,
         ERROR_NETNAME_DELETED,
         {"the printer closed the connection after ", " bytes (of the 490 bytes sent to 127.0.0.1:"}},
        {"never reads",
         End::kNeverRead,
         ERROR_TIMEOUT,
         {"the printer at 127.0.0.1:", " did not answer within 1 s; it acknowledged 490 of the 490 bytes sent"}},
        {"refuses",
         std::nullopt,
         ERROR_CONNECTION_REFUSED,
         {"the printer at 127.0.0.1:", " refused the connection; nothing was sent"}},
    };
    const std::string data = Pattern(490);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<End> listener;
        if (c.behaviour) listener.emplace(*c.behaviour);
        const std::u16string printer = u"Net" + qvp::ToUtf16(std::to_string(++n));
        AddPrinter(printer, "127.0.0.1:" + std::to_string(listener ? listener->Port() : UnusedLoopbackPort()));
        HANDLE h = Open(PRINTER_ACCESS_USE, printer.c_str());
        DOC_INFO_1W doc{const_cast<LPWSTR>(u"Form"), nullptr, nullptr};
        const DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
        ASSERT_NE(id, 0u);
        // An empty write connects; a printer that closes at once has done so before the job's bytes come.
        DWORD written = 0;
        WritePrinter(h, const_cast<char*>(data.data()), 0, &written);
        if (c.behaviour == End::kAcceptAndClose) listener->Received();
        WritePrinter(h, const_cast<char*>(data.data()), static_cast<DWORD>(data.size()), &written);
        EXPECT_EQ(EndDocPrinter(h) != FALSE, c.error == 0);
        DWORD needed = 0;
        if (c.error == 0) {
            EXPECT_EQ(listener->Received(), data);
            EXPECT_FALSE(GetJobW(h, id, 1, nullptr, 0, &needed));  // printed: off the queue
            ClosePrinter(h);
            continue;
        }
        EXPECT_EQ(GetLastError(), c.error);
        auto info = SizeQuery([&](BYTE* b, DWORD cb, DWORD* size) { return GetJobW(h, id, 1, b, cb, size); });
        ASSERT_FALSE(info.empty());
        const auto* job = reinterpret_cast<const JOB_INFO_1W*>(info.data());
        EXPECT_EQ(job->Status & JOB_STATUS_ERROR, static_cast<DWORD>(JOB_STATUS_ERROR));
        const std::string status = job->pStatus ? qvp::ToUtf8(job->pStatus) : "";
        size_t at = 0;
        for (const auto& part : c.status) {
            at = status.find(part, at);
            EXPECT_NE(at, std::string::npos) << part << " in: " << status;
        }
        // The handle starts the next job while the failed one waits; closing the handle takes it away.
        const DWORD next = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
        EXPECT_NE(next, 0u);
        ClosePrinter(h);
        HANDLE again = Open(PRINTER_ACCESS_USE, printer.c_str());
        EXPECT_FALSE(GetJobW(again, id, 1, nullptr, 0, &needed));
        EXPECT_FALSE(GetJobW(again, next, 1, nullptr, 0, &needed));
        ClosePrinter(again);
    }
}

TEST_F(JobsTest, JobInfoLevelTwoAndSetJob)
{
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    dm.dmCopies = 4;
    PRINTER_DEFAULTSW defaults{nullptr, &dm, PRINTER_ACCESS_USE};
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(kPrinter, &h, &defaults));
    HANDLE other = Open(PRINTER_ACCESS_USE);
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"First"), nullptr, nullptr};
    DWORD first = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    DWORD second = StartDocPrinterW(other, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_TRUE(first && second && first != second);
    EXPECT_EQ(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);  // one document per handle

    auto info = SizeQuery([&](BYTE* b, DWORD cb, DWORD* n) { return GetJobW(other, first, 2, b, cb, n); });
    const auto* job = reinterpret_cast<const JOB_INFO_2W*>(info.data());
    ASSERT_NE(job->pDevMode, nullptr);
    EXPECT_EQ(job->pDevMode->dmCopies, 4);
    EXPECT_EQ(std::u16string(job->pDriverName), kDriver);
    EXPECT_EQ(job->Priority, static_cast<DWORD>(DEF_PRIORITY));

    // Moving the second job to the front, with the highest priority.
    JOB_INFO_1W change{};
    change.Priority = 99;
    change.Position = 1;
    ASSERT_TRUE(SetJobW(h, second, 1, reinterpret_cast<LPBYTE>(&change), 0)) << GetLastError();
    auto moved = SizeQuery([&](BYTE* b, DWORD cb, DWORD* n) { return GetJobW(h, second, 1, b, cb, n); });
    EXPECT_EQ(reinterpret_cast<const JOB_INFO_1W*>(moved.data())->Priority, 99u);
    EXPECT_EQ(reinterpret_cast<const JOB_INFO_1W*>(moved.data())->Position, 1u);
    auto pushed = SizeQuery([&](BYTE* b, DWORD cb, DWORD* n) { return GetJobW(h, first, 1, b, cb, n); });
    EXPECT_EQ(reinterpret_cast<const JOB_INFO_1W*>(pushed.data())->Position, 2u);
    change.Priority = 100;
    EXPECT_FALSE(SetJobW(h, second, 1, reinterpret_cast<LPBYTE>(&change), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRIORITY));
    ClosePrinter(h);
    ClosePrinter(other);
}

// A job is stamped by the platform's clock, as every time the platform hands out: a fixed clock fixes it.
TEST_F(JobsTest, SubmissionTimeComesFromThePlatformClock)
{
    qvp::SetSetting("clock.fixed", "2026-03-01T08:30:15.250Z");
    HANDLE h = Open(PRINTER_ACCESS_USE);
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Stamped"), nullptr, nullptr};
    DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(id, 0u);
    auto info = SizeQuery([&](BYTE* b, DWORD cb, DWORD* n) { return GetJobW(h, id, 1, b, cb, n); });
    const SYSTEMTIME& t = reinterpret_cast<const JOB_INFO_1W*>(info.data())->Submitted;
    // 1 March 2026 was a Sunday (wDayOfWeek 0).
    EXPECT_EQ(std::vector<int>(
                  {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds}),
              std::vector<int>({2026, 3, 0, 1, 8, 30, 15, 250}));
    ClosePrinter(h);
}

TEST_F(JobsTest, OutputFileOfTheDocumentTakesThePortsPlace)
{
    HANDLE h = Open(PRINTER_ACCESS_USE);
    std::u16string target = u"C:\\other.prn";
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Elsewhere"), target.data(), nullptr};
    ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(h, const_cast<char*>("abc"), 3, &written));
    ASSERT_TRUE(EndDocPrinter(h));
    EXPECT_EQ(ReadAll(qvp::MapPath(u"C:\\other.prn")), "abc");
    EXPECT_FALSE(std::filesystem::exists(OutputFile()));
    ClosePrinter(h);
}

TEST_F(JobsTest, OnlyRawDataIsPrinted)
{
    HANDLE h = Open(PRINTER_ACCESS_USE);
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"EMF"), nullptr, const_cast<LPWSTR>(u"NT EMF 1.008")};
    EXPECT_EQ(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATATYPE));
    ClosePrinter(h);
}

}  // namespace
}  // namespace qvtest
