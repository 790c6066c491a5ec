// Registry reads kept in memory: they follow every change, whether this process or another one made it, and while a
// change is under way (or was left half counted by a writer that died) they go to the database.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "support/ChildProcess.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace qvtest {
namespace {

constexpr char16_t kKey[] = u"SOFTWARE\\Shared";

// A value of kKey as its text, "<missing>" without the value and "<no key>" without the key.
std::u16string Text(const char16_t* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return u"<no key>";
    WCHAR data[64] = {};
    DWORD size = sizeof(data) - sizeof(WCHAR), type = 0;
    LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && type == REG_SZ ? std::u16string(data) : u"<missing>";
}

LSTATUS SetText(const char16_t* name, const std::u16string& text)
{
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return status;
    status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            DWORD((text.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
    return status;
}

class RegistryReads : public RootedTest {
protected:
    // Runs the helper program on this root: another process.
    int Other(const std::vector<std::string>& args) { return WaitChild(StartPlatformChild(root_.Path(), args)); }
};

TEST_F(RegistryReads, FollowWhatAnotherProcessChanges)
{
    ASSERT_EQ(SetText(u"Kept", u"first"), ERROR_SUCCESS);
    HKEY open = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &open), ERROR_SUCCESS);
    // Each read twice: the second one comes from memory.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Text(u"Kept"), u"first");
        EXPECT_EQ(Text(u"Later"), u"<missing>");
    }

    ASSERT_EQ(Other({"regset", "SOFTWARE\\Shared", "Kept", "second"}), 0);
    ASSERT_EQ(Other({"regset", "SOFTWARE\\Shared", "Later", "added"}), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Text(u"Kept"), u"second");
        EXPECT_EQ(Text(u"Later"), u"added");
    }

    ASSERT_EQ(Other({"regdelete", "SOFTWARE\\Shared"}), 0);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(open, u"Kept", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(Text(u"Kept"), u"<no key>");
    RegCloseKey(open);

    // Made again (a key of another row) by the other process, then changed by this one.
    ASSERT_EQ(Other({"regset", "SOFTWARE\\Shared", "Kept", "third"}), 0);
    EXPECT_EQ(Text(u"Kept"), u"third");
    ASSERT_EQ(SetText(u"Kept", u"fourth"), ERROR_SUCCESS);
    EXPECT_EQ(Text(u"Kept"), u"fourth");
    EXPECT_EQ(Text(u"Later"), u"<missing>");
}

// Another process's writer, played by this test: it holds the counts file shared and counts its change as begun while
// it commits through a connection of its own; then it dies without counting its end.
TEST_F(RegistryReads, AChangeUnderWayIsReadFromTheDatabase)
{
    ASSERT_EQ(SetText(u"Kept", u"first"), ERROR_SUCCESS);
    EXPECT_EQ(Text(u"Kept"), u"first");
    EXPECT_EQ(Text(u"Kept"), u"first");

    // Mapped through one opening of the file and locked through another: a mapping keeps its opening, and with it a
    // lock taken through it, until it is unmapped.
    const std::string counts = root_.Path() + "/registry.seq";
    int mapping = open(counts.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(mapping, 0);
    void* mapped = mmap(nullptr, 2 * sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, mapping, 0);
    close(mapping);
    ASSERT_NE(mapped, MAP_FAILED);
    int fd = open(counts.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    auto* begun = static_cast<std::atomic<uint64_t>*>(mapped);
    std::atomic<uint64_t>* ended = begun + 1;
    EXPECT_EQ(begun->load(), ended->load());
    ASSERT_EQ(flock(fd, LOCK_SH), 0);
    begun->fetch_add(1);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((root_.Path() + "/state.db").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE reg_values SET data = ? WHERE folded = 'KEPT'", -1, &st, nullptr),
              SQLITE_OK);
    const char16_t second[] = u"second";
    sqlite3_bind_blob(st, 1, second, sizeof second, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    EXPECT_EQ(sqlite3_changes(db), 1);
    sqlite3_close(db);

    EXPECT_EQ(Text(u"Kept"), u"second");
    EXPECT_EQ(Text(u"Kept"), u"second");
    EXPECT_EQ(begun->load(), ended->load() + 1);  // a live writer's change stays open

    close(fd);  // the writer is gone, its lock with it
    EXPECT_EQ(Text(u"Kept"), u"second");
    EXPECT_EQ(begun->load(), ended->load());  // settled by the read
    ASSERT_EQ(Other({"regset", "SOFTWARE\\Shared", "Kept", "third"}), 0);
    EXPECT_EQ(Text(u"Kept"), u"third");
    EXPECT_EQ(Text(u"Kept"), u"third");
    munmap(mapped, 2 * sizeof(uint64_t));
}

}  // namespace
}  // namespace qvtest
