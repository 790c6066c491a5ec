// The platform root and its settings.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <vector>

#include "qvplatform/Platform.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace {

TEST(PlatformState, SettingsAreKeptPerRoot)
{
    qvtest::TempRoot a;
    qvp::SetSetting("acp", "932");
    EXPECT_EQ(qvp::GetSetting("acp").value_or(""), "932");
    EXPECT_TRUE(std::filesystem::exists(a.Path() + "/state.db"));
    {
        qvtest::TempRoot b;
        EXPECT_FALSE(qvp::GetSetting("acp").has_value());
    }
    qvp::SetRoot(a.Path());
    EXPECT_EQ(qvp::GetSetting("acp").value_or(""), "932");
    qvp::DeleteSetting("acp");
    EXPECT_FALSE(qvp::GetSetting("acp").has_value());
}

// Settings are read from memory; a change another process commits must show at this process's next read.
TEST(PlatformState, ChangesOfAnotherProcessShowAtTheNextRead)
{
    qvtest::TempRoot root;
    std::string out;
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_FALSE(IsDBCSLeadByte(0x81));
    ASSERT_EQ(qvtest::RunHost(root.Path(), "platform set acp 932", &out), 0) << out;
    EXPECT_EQ(GetACP(), 932u);
    EXPECT_TRUE(IsDBCSLeadByte(0x81));
    EXPECT_EQ(qvp::GetSetting("acp").value_or(""), "932");

    ASSERT_EQ(qvtest::RunHost(root.Path(), "platform set clock.fixed 2024-02-29T12:34:56Z", &out), 0) << out;
    SYSTEMTIME st{};
    GetSystemTime(&st);
    EXPECT_EQ(st.wYear, 2024);
    EXPECT_EQ(st.wDay, 29);
    EXPECT_EQ(st.wSecond, 56);

    ASSERT_EQ(qvtest::RunHost(root.Path(), "platform unset acp", &out), 0) << out;
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_FALSE(qvp::GetSetting("acp").has_value());

    // And the other way: what this process writes, the next process reads.
    qvp::SetSetting("user.name", "carol");
    ASSERT_EQ(qvtest::RunHost(root.Path(), "platform get user.name", &out), 0) << out;
    EXPECT_EQ(out, "carol\n");
}

// The shared change counter beside the database, as a writer leaves it.
uint64_t ReadCounter(const std::string& root)
{
    uint64_t value = 0;
    int fd = open((root + "/settings.seq").c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(pread(fd, &value, sizeof value, 0), static_cast<ssize_t>(sizeof value));
    close(fd);
    return value;
}

void WriteCounter(const std::string& root, uint64_t value)
{
    int fd = open((root + "/settings.seq").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(pwrite(fd, &value, sizeof value, 0), static_cast<ssize_t>(sizeof value));
    close(fd);
}

// A writer killed between its commit and its announcement leaves the counter odd: readers must not
// keep their copy, and once no writer holds the counter's lock the mark is cleared.
TEST(PlatformState, AWriterThatDiedMidChangeLeavesNoStaleRead)
{
    qvtest::TempRoot root;
    std::string out;
    EXPECT_FALSE(qvp::GetSetting("locale.lcid").has_value());
    uint64_t before = ReadCounter(root.Path());
    ASSERT_EQ(before % 2, 0u);
    ASSERT_EQ(qvtest::RunHost(root.Path(), "platform set locale.lcid 1041", &out), 0) << out;
    EXPECT_EQ(ReadCounter(root.Path()), before + 2);
    WriteCounter(root.Path(), before + 1);  // as if the writer died after its commit

    // A live writer holds the lock: reads go to the database and leave its mark alone.
    int lock = open((root.Path() + "/settings.seq").c_str(), O_RDWR);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    EXPECT_EQ(qvp::GetSetting("locale.lcid").value_or(""), "1041");
    EXPECT_EQ(ReadCounter(root.Path()), before + 1);
    close(lock);

    // The writer is gone: the next read clears the mark and keeps its copy again.
    EXPECT_EQ(qvp::GetSetting("locale.lcid").value_or(""), "1041");
    EXPECT_EQ(ReadCounter(root.Path()), before + 2);
    qvp::SetSetting("locale.lcid", "1033");
    EXPECT_EQ(ReadCounter(root.Path()), before + 4);
    EXPECT_EQ(qvp::GetSetting("locale.lcid").value_or(""), "1033");
}

// Threads read the settings without waiting for each other or for a writer, and each sees a change
// once the write returned.
TEST(PlatformState, ThreadsReadSettingsWhileTheyChange)
{
    qvtest::TempRoot root;
    std::atomic<bool> stop{false};
    std::atomic<int> odd{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!stop) {
                UINT acp = GetACP();
                if (acp != 1252 && acp != 932) ++odd;
            }
        });
    for (int i = 0; i < 20; ++i) qvp::SetSetting("acp", i % 2 ? "1252" : "932");
    qvp::SetSetting("acp", "932");
    UINT seen = 0;
    std::thread([&] { seen = GetACP(); }).join();
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(odd, 0);
    EXPECT_EQ(seen, 932u);
    EXPECT_EQ(GetACP(), 932u);
}

TEST(PlatformState, LastErrorIsPerThread)
{
    SetLastError(ERROR_MORE_DATA);
    DWORD other = 12345;
    std::thread([&] { other = GetLastError(); }).join();
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
}

}  // namespace
