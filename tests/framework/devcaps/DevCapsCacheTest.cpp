#include "framework/devcaps/DevCapsCache.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "support/DescriptionFixture.h"
#include "support/TempRoot.h"
#include "windows.h"

extern char** environ;

namespace {

SYSTEMTIME At(WORD day, WORD hour, WORD minute, WORD second)
{
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    return t;
}

TEST(RecentStampTest, FreshForTenSecondsWithinTheSameHour)
{
    struct Case {
        SYSTEMTIME stored, now;
        bool fresh;
    };
    const Case cases[] = {
        {At(14, 10, 30, 0), At(14, 10, 30, 10), true}, {At(14, 10, 30, 0), At(14, 10, 30, 11), false},
        {At(14, 10, 59, 58), At(14, 11, 0, 1), false},  // the previous hour never counts
        {At(14, 10, 30, 5), At(14, 10, 30, 0), false},  // a stamp from the future is not fresh
        {At(13, 10, 30, 0), At(14, 10, 30, 1), false}, {At(14, 10, 29, 55), At(14, 10, 30, 4), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Qvpf::IsRecentStampFresh(c.stored, c.now), c.fresh)
            << c.stored.wHour << ":" << c.stored.wMinute << ":" << c.stored.wSecond << " at " << c.now.wHour << ":"
            << c.now.wMinute << ":" << c.now.wSecond;
}

class DevCapsCacheTest : public qvtest::DescriptionTest {
protected:
    void SetUp() override
    {
        DescriptionTest::SetUp();
        printer_ = AddPrinter("Caps", "Caps Driver", {"render.dll"});
    }
    std::u16string Sub(const std::u16string& name)
    {
        return u"PrinterDriverData\\DriverSettings\\Capabilities\\" + name;
    }
    void SetRaw(const std::u16string& name, const std::u16string& value, DWORD type, const void* data, DWORD size)
    {
        ASSERT_EQ(SetPrinterDataExW(printer_, Sub(name).c_str(), value.c_str(), type, static_cast<const BYTE*>(data),
                                    size),
                  DWORD(ERROR_SUCCESS));
    }
    HANDLE printer_ = nullptr;
};

// "Data" and "Result" are used only as they were written together: a count-only store or another writer's
// "Result" alone leaves a "Data" that no data question takes.
TEST_F(DevCapsCacheTest, PrinterEntryIsUsedOnlyWhenDataAndResultBelongTogether)
{
    Qvpf::CDevCapsCache cache(printer_, true);
    const WORD list[3] = {9, 1, 8};
    ASSERT_TRUE(cache.StorePrinterEntry(u"DC_PAPERS_LONGTIME", reinterpret_cast<const BYTE*>(list), 6, 3));
    std::vector<BYTE> data;
    DWORD result = 0;
    ASSERT_TRUE(cache.LoadPrinterEntry(u"DC_PAPERS_LONGTIME", &data, &result));
    EXPECT_EQ(result, 3u);
    ASSERT_EQ(data.size(), 6u);
    EXPECT_EQ(0, std::memcmp(data.data(), list, 6));

    // A count-only answer: the count reads, the old list does not.
    ASSERT_TRUE(cache.StorePrinterEntry(u"DC_PAPERS_LONGTIME", nullptr, 0, 5));
    EXPECT_FALSE(cache.LoadPrinterEntry(u"DC_PAPERS_LONGTIME", &data, &result));
    ASSERT_TRUE(cache.LoadPrinterEntry(u"DC_PAPERS_LONGTIME", nullptr, &result));
    EXPECT_EQ(result, 5u);

    // Another writer's "Result" without its check: neither question takes the entry.
    ASSERT_TRUE(cache.StorePrinterEntry(u"DC_PAPERS_LONGTIME", reinterpret_cast<const BYTE*>(list), 6, 3));
    const DWORD other = 40;
    SetRaw(u"DC_PAPERS_LONGTIME", u"Result", REG_DWORD, &other, sizeof other);
    EXPECT_FALSE(cache.LoadPrinterEntry(u"DC_PAPERS_LONGTIME", &data, &result));
    EXPECT_FALSE(cache.LoadPrinterEntry(u"DC_PAPERS_LONGTIME", nullptr, &result));
}

TEST_F(DevCapsCacheTest, StampsAndFormTimes)
{
    Qvpf::CDevCapsCache stamping(printer_, true), silent(printer_, false);
    ASSERT_TRUE(stamping.StampPrinterEntry(u"DC_DUPLEX_LONGTIME"));
    FILETIME stored{};
    DWORD type = 0, needed = 0;
    ASSERT_EQ(GetPrinterDataExW(printer_, Sub(u"DC_DUPLEX_LONGTIME").c_str(), u"UpdateTime", &type,
                                reinterpret_cast<BYTE*>(&stored), sizeof stored, &needed),
              DWORD(ERROR_SUCCESS));
    EXPECT_EQ(CompareFileTime(&stored, &stamping.CreationTime()), 0);
    // A cache that does not stamp leaves the stamp as it was.
    EXPECT_TRUE(silent.StampPrinterEntry(u"DC_DUPLEX_LONGTIME"));
    ASSERT_EQ(GetPrinterDataExW(printer_, Sub(u"DC_DUPLEX_LONGTIME").c_str(), u"UpdateTime", &type,
                                reinterpret_cast<BYTE*>(&stored), sizeof stored, &needed),
              DWORD(ERROR_SUCCESS));
    EXPECT_EQ(CompareFileTime(&stored, &stamping.CreationTime()), 0);

    // Without a forms database the paper entries cannot be trusted; after a form was added and the time
    // recorded they can, until the forms change again.
    EXPECT_FALSE(stamping.StampPrinterFormTime());
    EXPECT_FALSE(stamping.IsPrinterFormTimeCurrent());
    FORM_INFO_1W form{FORM_USER, const_cast<LPWSTR>(u"Caps Form"), {100000, 150000}, {0, 0, 100000, 150000}};
    ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&form))) << GetLastError();
    ASSERT_TRUE(stamping.StampPrinterFormTime());
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_TRUE(stamping.IsPrinterFormTimeCurrent());
    EXPECT_FALSE(stamping.IsFormTimeUnverified());
    ASSERT_TRUE(DeleteFormW(printer_, const_cast<LPWSTR>(u"Caps Form")));
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_FALSE(stamping.IsPrinterFormTimeCurrent());
}

// Another process rewrites the entry again and again, as lists of 2 and of 40 elements; whatever this process
// reads in between is a list written as a whole, never 40 elements under a count of 2 or the other way round.
TEST_F(DevCapsCacheTest, ReaderNeverMixesTheWritesOfAnotherProcess)
{
    const std::string program = qvtest::BinDir() + "/qvtest_devcaps_child";
    std::vector<std::string> words{program, qvp::Root(), "Caps", "DC_PAPERS_LONGTIME", "400"};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);

    Qvpf::CDevCapsCache cache(printer_, false);
    int whole = 0, status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0) {
        std::vector<BYTE> data;
        DWORD result = 0;
        if (!cache.LoadPrinterEntry(u"DC_PAPERS_LONGTIME", &data, &result)) continue;
        ASSERT_TRUE(result == 2 || result == 40) << result;
        ASSERT_EQ(data.size(), 2 * result);
        for (size_t k = 0; k < result; ++k) {
            WORD w = 0;
            std::memcpy(&w, data.data() + 2 * k, 2);
            ASSERT_EQ(w, result) << "element " << k;
        }
        ++whole;
    }
    ASSERT_EQ(ended, pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<BYTE> data;
    DWORD result = 0;
    ASSERT_TRUE(cache.LoadPrinterEntry(u"DC_PAPERS_LONGTIME", &data, &result));
    EXPECT_EQ(result, 40u);  // the last write, whole
    EXPECT_GT(whole, 0);
}

}  // namespace
