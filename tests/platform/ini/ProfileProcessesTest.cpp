// Private-profile files written by several processes at once: each write waits for the others and none
// is lost; a temporary file left by a killed writer does not outlive the next write.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qvplatform/Platform.h"
#include "support/ChildProcess.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace qvtest {
namespace {

constexpr const char16_t* kFolder = u"C:\\Data";
constexpr const char16_t* kFile = u"C:\\Data\\shared.ini";

class ProfileProcessesTest : public RootedTest {
protected:
    void SetUp() override { ASSERT_EQ(SHCreateDirectoryExW(nullptr, kFolder, nullptr), ERROR_SUCCESS); }

    static std::u16string Read(const std::string& key)
    {
        WCHAR buf[64] = {};
        GetPrivateProfileStringW(u"Shared", qvp::ToUtf16(key).c_str(), u"<missing>", buf, 64, kFile);
        return buf;
    }

    // The names in the file's folder, to see what a write left beside the file.
    static std::vector<std::string> FolderNames()
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(qvp::MapPath(kFolder)))
            names.push_back(e.path().filename().string());
        return names;
    }
};

TEST_F(ProfileProcessesTest, EveryProcessWritesEveryKey)
{
    constexpr long kWrites = 50;
    for (int processes : {2, 4}) {
        SCOPED_TRACE(processes);
        std::filesystem::remove(qvp::MapPath(kFile));
        std::vector<pid_t> children;
        for (int p = 0; p < processes; ++p) {
            std::string prefix = "n" + std::to_string(processes) + "p" + std::to_string(p) + "k";
            pid_t pid = StartPlatformChild(root_.Path(),
                                           {"ini", qvp::ToUtf8(kFile), "Shared", prefix, std::to_string(kWrites)});
            ASSERT_GT(pid, 0);
            children.push_back(pid);
        }
        for (pid_t pid : children) EXPECT_EQ(WaitChild(pid), 0);
        for (int p = 0; p < processes; ++p)
            for (long i = 0; i < kWrites; ++i) {
                std::string key = "n" + std::to_string(processes) + "p" + std::to_string(p) + "k" + std::to_string(i);
                ASSERT_EQ(Read(key), qvp::ToUtf16("v" + std::to_string(i))) << key;
            }
        // The section holds exactly those keys: "key=value\0" each, and the list's final zero.
        std::vector<WCHAR> section(65536);
        DWORD n = GetPrivateProfileSectionW(u"Shared", section.data(), static_cast<DWORD>(section.size()), kFile);
        size_t lines = 0;
        for (DWORD i = 0; i < n; ++i) lines += section[i] == 0;
        EXPECT_EQ(lines, static_cast<size_t>(processes * kWrites));
        EXPECT_EQ(FolderNames(), std::vector<std::string>{"shared.ini"});
    }
}

// Whether the process waits for a lock held by another: the kernel lists such a wait in /proc/locks as
// "N: -> FLOCK ADVISORY WRITE <pid> …".
bool WaitsForLock(pid_t pid)
{
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, arrow, kind, mode, access, owner;
        if (fields >> number >> arrow >> kind >> mode >> access >> owner && arrow == "->" &&
            owner == std::to_string(pid))
            return true;
    }
    return false;
}

TEST_F(ProfileProcessesTest, WriterWaitsForTheOneWriting)
{
    // Another writer holds the lock of the file's folder, as during its rewrite: a write waits for it
    // (however long), then succeeds.
    int dir = open(qvp::MapPath(kFolder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    ASSERT_EQ(flock(dir, LOCK_EX), 0);
    pid_t pid = StartPlatformChild(root_.Path(), {"ini", qvp::ToUtf8(kFile), "Shared", "waited", "1"});
    ASSERT_GT(pid, 0);
    bool waited = false, ended = false;
    for (int i = 0; i < 600 && !waited && !ended; ++i) {
        int status = 0;
        ended = waitpid(pid, &status, WNOHANG) == pid;  // without waiting for the lock
        waited = !ended && WaitsForLock(pid);
        if (!waited) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(waited);
    EXPECT_EQ(Read("waited0"), u"<missing>");
    close(dir);
    if (!ended) {
        EXPECT_EQ(WaitChild(pid), 0);
    }
    EXPECT_EQ(Read("waited0"), u"v0");
}

TEST_F(ProfileProcessesTest, ReadSeesEveryChangeSinceTheLast)
{
    ASSERT_TRUE(WritePrivateProfileStringW(u"Shared", u"seen0", u"old", kFile));
    EXPECT_EQ(Read("seen0"), u"old");
    EXPECT_EQ(Read("seen0"), u"old");

    // Another process's write.
    pid_t pid = StartPlatformChild(root_.Path(), {"ini", qvp::ToUtf8(kFile), "Shared", "seen", "1"});
    ASSERT_GT(pid, 0);
    ASSERT_EQ(WaitChild(pid), 0);
    EXPECT_EQ(Read("seen0"), u"v0");

    // Rewrites in place, each of the same length and within moments of the last, that leave the file's size
    // and perhaps its time stamps as they were.
    for (char digit : std::string("9876543210")) {
        {
            std::ofstream out(qvp::MapPath(kFile), std::ios::binary | std::ios::trunc);
            out << "[Shared]\r\nseen0=v" << digit << "\r\n";
        }
        EXPECT_EQ(Read("seen0"), qvp::ToUtf16(std::string("v") + digit));
    }
}

TEST_F(ProfileProcessesTest, LeftoverOfKilledWriterIsSwept)
{
    ASSERT_TRUE(WritePrivateProfileStringW(u"Shared", u"a", u"1", kFile));
    // What a writer killed between writing its new contents and renaming them leaves behind.
    std::string leftover = qvp::MapPath(kFolder) + "/.shared.ini.qvini-new";
    std::ofstream(leftover) << "[Shared]\r\na=stale\r\n";
    ASSERT_TRUE(std::filesystem::exists(leftover));

    ASSERT_TRUE(WritePrivateProfileStringW(u"Shared", u"b", u"2", kFile));
    EXPECT_EQ(Read("a"), u"1");
    EXPECT_EQ(Read("b"), u"2");
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"shared.ini"});

    // A write that changes nothing sweeps it too.
    std::ofstream(leftover) << "x";
    ASSERT_TRUE(WritePrivateProfileStringW(u"Shared", u"b", u"2", kFile));
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"shared.ini"});
}

}  // namespace
}  // namespace qvtest
