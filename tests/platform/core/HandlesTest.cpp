// Open handles counted by kind, the test programs' leak check over those counts, and closes that
// arrive at process exit after the handle table is gone.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "qvplatform/Modules.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "support/HandleLeakCheck.h"
#include "support/SpoolerFixture.h"
#include "windows.h"

namespace qvtest {
namespace {

using qvp::HandleKind;
using Counts = std::array<std::size_t, std::size(qvp::kHandleKinds)>;

// Counts are stored by position in kHandleKinds, while the test below picks an entry by the
// enumerator's value. The two agree only as long as kHandleKinds lists the kinds in the order of
// their values, from zero.
Counts CountsNow()
{
    Counts counts{};
    for (std::size_t i = 0; i < counts.size(); ++i) counts[i] = qvp::OpenHandleCount(qvp::kHandleKinds[i]);
    return counts;
}

// What a case opened; dropping it closes everything through the holders inside.
using Opened = std::shared_ptr<void>;

// Moves the holders into one shared tuple and hides its type. The shared pointer remembers how to
// destroy the tuple, so dropping an Opened runs each holder's destructor although the pointer is
// to void.
template <typename... Holders>
Opened Keep(Holders... holders)
{
    return std::make_shared<std::tuple<Holders...>>(std::move(holders)...);
}

// A platform root with a printer (the spooler fixture's) and a resource module in the driver folder.
class HandleCountTest : public SpoolerTest {
protected:
    void SetUp() override
    {
        SpoolerTest::SetUp();
        // The stream is a temporary, closed at the end of the statement, so the whole module is on
        // disk before a test loads it.
        std::ofstream(driverFolder_ + "/counted.dll") << R"({"strings": {"1": "one"}})";
    }
    // Joins without adding a separator, so the result is right only if DriverFolder() ends in one.
    static std::u16string InDriverFolder(const std::u16string& name) { return qvp::DriverFolder() + name; }
};

TEST_F(HandleCountTest, EachKindCountsItsOpenHandlesUntilTheirHoldersClose)
{
    struct Case {
        const char* what;
        HandleKind kind;
        std::size_t more;  // handles of the kind open while the case holds what it opened
        std::function<Opened()> open;
    };
    const Case cases[] = {
        {"event", HandleKind::Kernel, 1,
         [] { return Keep(qvp::ScopedHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr))); }},
        {"file", HandleKind::Kernel, 1,
         [] {
             return Keep(qvp::ScopedHandle(CreateFileW(InDriverFolder(u"model.gpd").c_str(), GENERIC_READ,
                                                       FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)));
         }},
        {"one named event opened twice: two handles", HandleKind::Kernel, 2,
         [] {
             // The second call opens the event the first one made but returns a handle of its own,
             // and each needs its own close. That is why this case expects 2 where the module
             // loaded twice expects 1.
             return Keep(qvp::ScopedHandle(CreateEventW(nullptr, TRUE, FALSE, u"counted")),
                         qvp::ScopedHandle(CreateEventW(nullptr, TRUE, FALSE, u"counted")));
         }},
        {"registry key", HandleKind::RegistryKey, 1,
         [] {
             qvp::ScopedKey key;
             // The result is not checked in the openers: a failed open leaves the holder empty,
             // and the case then fails because the count is too low.
             RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Counted", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                             qvp::Out(key), nullptr);
             return Keep(std::move(key));
         }},
        {"printer", HandleKind::Printer, 1,
         [] {
             qvp::ScopedPrinter printer;
             OpenPrinterW(kPrinter, qvp::Out(printer), nullptr);
             return Keep(std::move(printer));
         }},
        {"search", HandleKind::Find, 1,
         [] {
             WIN32_FIND_DATAW data{};
             return Keep(qvp::ScopedFind(FindFirstFileW(InDriverFolder(u"*.dll").c_str(), &data)));
         }},
        {"module", HandleKind::Module, 1,
         [] { return Keep(qvp::ScopedModule(LoadLibraryW(InDriverFolder(u"counted.dll").c_str()))); }},
        {"one module loaded twice: loaded once", HandleKind::Module, 1,
         [] {
             return Keep(qvp::ScopedModule(LoadLibraryW(InDriverFolder(u"counted.dll").c_str())),
                         qvp::ScopedModule(LoadLibraryW(InDriverFolder(u"counted.dll").c_str())));
         }},
        {"built-in module: always loaded", HandleKind::Module, 0,
         [] { return Keep(qvp::ScopedModule(LoadLibraryA("Ws2_32"))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Counts before = CountsNow();
        const std::size_t total = qvp::OpenHandleCount();
        Opened opened = c.open();
        Counts expected = before;
        expected[static_cast<std::size_t>(c.kind)] += c.more;
        // Compares every kind, not just the case's own, so a printer or search that also left a
        // file or key open behind the scenes would fail here.
        EXPECT_EQ(CountsNow(), expected);
        EXPECT_EQ(qvp::OpenHandleCount(), total + c.more);
        opened.reset();
        EXPECT_EQ(CountsNow(), before);
    }
}

TEST_F(HandleCountTest, AModuleCountsUntilItsLastReferenceIsFreed)
{
    const std::size_t before = qvp::OpenHandleCount(HandleKind::Module);
    const std::size_t referencesBefore = qvp::ModuleReferenceCount();
    const std::u16string path = InDriverFolder(u"counted.dll");
    qvp::ScopedModule first(LoadLibraryW(path.c_str()));
    qvp::ScopedModule second(LoadLibraryW(path.c_str()));
    // Both loads give the same handle value, so handles alone can't tell one reference from two;
    // the two counters below are what differ.
    ASSERT_EQ(first.get(), second.get());
    EXPECT_EQ(qvp::OpenHandleCount(HandleKind::Module), before + 1) << "one module";
    EXPECT_EQ(qvp::ModuleReferenceCount(), referencesBefore + 2) << "two references";
    first.reset();
    EXPECT_EQ(qvp::OpenHandleCount(HandleKind::Module), before + 1) << "one reference still holds it";
    EXPECT_EQ(qvp::ModuleReferenceCount(), referencesBefore + 1);
    second.reset();
    EXPECT_EQ(qvp::OpenHandleCount(HandleKind::Module), before);
    EXPECT_EQ(qvp::ModuleReferenceCount(), referencesBefore);
}

// The listener's check, with the failures it reports caught here instead of failing this test.
std::vector<std::string> FailuresOf(const HandleLeakListener& listener)
{
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        // Failures are diverted only while the reporter lives and only on this thread. The block
        // ends it before the expectations below, so those reach the running test again.
        listener.Check();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < results.size(); ++i) {
        EXPECT_TRUE(results.GetTestPartResult(i).nonfatally_failed());
        messages.push_back(results.GetTestPartResult(i).message());
    }
    return messages;
}

TEST_F(HandleCountTest, TheLeakCheckFailsATestThatEndsWithMoreHandlesOfAKind)
{
    // A listener of the test's own, driven by hand through Record and Check, so the counts it
    // starts from are chosen here.
    HandleLeakListener listener;
    const std::size_t keys = qvp::OpenHandleCount(HandleKind::RegistryKey);
    listener.Record();
    qvp::ScopedKey leaked;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Leaked", 0, nullptr, 0, KEY_READ, nullptr,
                              qvp::Out(leaked), nullptr),
              ERROR_SUCCESS);
    // Passes only if the check reports exactly one nonfatal failure containing this text. The
    // baseline stays as recorded, so the call after it reports the same leak again.
    EXPECT_NONFATAL_FAILURE(listener.Check(), "registry key");
    auto failures = FailuresOf(listener);
    ASSERT_EQ(failures.size(), 1u);
    // With no keys open at Record, the text reads "1 registry key handle(s) open: 0 open when it
    // started, 1 when it ended".
    EXPECT_NE(failures[0].find("1 registry key handle(s) open: " + std::to_string(keys) + " open when it started, " +
                               std::to_string(keys + 1) + " when it ended"),
              std::string::npos)
        << failures[0];

    // Closed again, nothing is reported; nor when a test ends with fewer than it started with.
    leaked.reset();
    EXPECT_TRUE(FailuresOf(listener).empty());
    qvp::ScopedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // Takes a new baseline that includes the open event, so closing it leaves one handle fewer
    // than recorded.
    listener.Record();
    event.reset();
    EXPECT_TRUE(FailuresOf(listener).empty());
}

// Closes a handle from a static destructor that runs after the handle table's, as a process-wide object
// of the host or a plug-in may. It is made before main, so it is destroyed after the table, which is
// made on first use.
constexpr int kLateCloseRefused = 23;
// The handle stays null in an ordinary run and the destructor then does nothing. Only the death
// test's child process sets it.
struct LateCloser {
    HANDLE handle = nullptr;
    ~LateCloser()
    {
        if (!handle) return;
        // Clears the last error first, so that ERROR_INVALID_HANDLE below can only have been set
        // by this close.
        SetLastError(ERROR_SUCCESS);
        const bool refused = !CloseHandle(handle) && GetLastError() == ERROR_INVALID_HANDLE;
        // With the table gone the count must read zero, and a new event must be refused too, which
        // leaves the holder empty.
        const bool noneOpen = qvp::OpenHandleCount(HandleKind::Kernel) == 0 && !qvp::ScopedHandle(
                                  CreateEventW(nullptr, TRUE, FALSE, nullptr));
        // Ends the process at once with the verdict as its exit code, replacing the 0 given to
        // std::exit. An exit code of 0 would thus mean that this check never ran.
        _exit(refused && noneOpen ? kLateCloseRefused : 1);
    }
} g_lateCloser;

// The statement runs in a child process, so the parent's g_lateCloser keeps its null handle. It
// must leave through std::exit, which runs static destructors; _exit would skip the very close
// under test.
TEST(HandleTableAtExitDeathTest, ClosesAfterTheTableIsGoneFindNothingOpen)
{
    EXPECT_EXIT(
        {
            g_lateCloser.handle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(kLateCloseRefused), "");
}

}  // namespace
}  // namespace qvtest
