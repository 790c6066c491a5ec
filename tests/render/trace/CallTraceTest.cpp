// The call trace: its switches from section "LOG" of the driver's ".cfg" file, the hook lines, the settings dumps
// and the trace file itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/ddm/DdmAdpt_Job.h"
#include "qvplatform/Platform.h"
#include "render/entry/DdiHooks.h"
#include "render/items/DdmItems.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "render/trace/CallTrace.h"
#include "render/trace/TraceSettings.h"
#include "support/DescriptionFixture.h"
#include "support/FakeDdmManager.h"

namespace {

// Settings and the hook decision are kept outside the fixture and would pass from one test to the
// next, so they are reset both before and after each test.
class CallTrace : public qvtest::DescriptionTest {
protected:
    void SetUp() override
    {
        DescriptionTest::SetUp();
        Qvrend::ResetTraceSettings();
        Qvrend::ResetCallTrace();
        pdev_.AttachDataManager(&manager_);
        record_ = Qvrend::CreateRenderPdev(nullptr, &pdev_);
        // A failed ASSERT in SetUp keeps the test body from running, so the tests may use record_
        // unchecked.
        ASSERT_NE(record_, nullptr);
        pdev_.SetRenderPdev(record_);
        // The cache is reset without being filled, so values that a test gives manager_ afterwards
        // still show up in its dumps.
        Qvrend::ResetDdmCache(record_, /*fill=*/false);
    }
    void TearDown() override
    {
        Qvrend::ResetCallTrace();
        Qvrend::ResetTraceSettings();
        DescriptionTest::TearDown();
    }

    // A printer whose driver's ".cfg" has this "LOG" section; its settings are loaded as EnablePDEV loads them.
    void LoadSection(const std::string& lines)
    {
        // The Log=0x3 under [Other] is a decoy: if the section were ignored, the cases that expect
        // flags 0 would get 3.
        WriteDriverFile("trace.cfg", "[Other]\nLog=0x3\n[LOG]\n" + lines);
        // A test may load several sections, so each call adds a printer and a driver under fresh
        // names, such as "Traced 2" with "Traced Driver 2". The file name stays the same and its
        // content is replaced.
        const std::string number = std::to_string(++printers_);
        HANDLE printer = AddPrinter("Traced " + number, "Traced Driver " + number, {"trace.cfg"});
        ASSERT_EQ(Qvrend::LoadTraceSettings(printer), 1);
    }

    std::string TraceFile() const { return root_.Path() + "/drive_c/DEBUG_LOG/WIN2000/DDI_UM_TRACE_LOG.txt"; }
    std::string Trace() const
    {
        // A file that does not exist reads as empty text, so callers need not check for it first.
        std::ifstream in(TraceFile(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::stringstream in(text);
        // getline drops the line end but keeps empty lines: "a\n\n" gives "a" and "". The line
        // counts below rely on that.
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    int printers_ = 0;
    // Declared before pdev_, so it is destroyed after the object that was given its address.
    qvtest::FakeDdmManager manager_;
    Qvrend::COemPDEVUni pdev_{nullptr, nullptr};
    Qvrend::RenderPdev* record_ = nullptr;
};

TEST_F(CallTrace, TheLogValueIsAFlagWordOfAtMostEightDigitsAfterItsPrefix)
{
    // Two characters are set aside for the prefix and at most eight may follow, whether or not a
    // prefix is there. 0x80000003 just fits with 2 + 8, while 0x123456789 has nine left and is
    // refused. A refused value counts as 0, not as its readable part: 12a does not become 12.
    struct Case {
        const char* line;
        uint32_t flags;
        bool on;
    } cases[] = {
        {"Log=0x3", 0x3, true},
        {"Log=1", 0x1, true},
        {"Log=0x80000003", 0x80000003, true},
        {"Log=0X1f", 0x1F, true},
        {"Log=4294967295", 0xFFFFFFFF, true},  // ten characters: eight after the first two
        {"Log=4294967296", 0, false},          // beyond 32 bits
        {"Log=0x123456789", 0, false},         // nine hexadecimal digits
        {"Log=12a", 0, false},
        {"Log=0x", 0, false},
        {"Log=", 0, false},
        {"Other=3", 0, false},  // no "Log" key: the default "0"
    };
    for (const Case& c : cases) {
        // Without this the flags of the case before could stand in for a value that was not read.
        Qvrend::ResetTraceSettings();
        LoadSection(std::string(c.line) + "\n");
        Qvrend::TraceSettings settings = Qvrend::GetTraceSettings();
        // A refused value still counts as read: the section was found, and its flags are 0.
        EXPECT_TRUE(settings.read) << c.line;
        EXPECT_EQ(settings.flags, c.flags) << c.line;
        EXPECT_EQ(Qvrend::IsTraceEnabled(), c.on) << c.line;
    }
}

TEST_F(CallTrace, SettingsWaitForAConfigurationPath)
{
    // Without a path the call returns 0 and leaves the settings unread, so a later load can still
    // succeed.
    EXPECT_EQ(Qvrend::ReadLogSettings(), 0);
    EXPECT_FALSE(Qvrend::IsTraceEnabled());
    EXPECT_FALSE(Qvrend::GetTraceSettings().read);
    // The first EnablePDEV's path is read then, and a reopened description reads the switch again.
    LoadSection("Log=0x1\n");
    EXPECT_TRUE(Qvrend::IsTraceEnabled());
    // Written over the file already in use, so the reload finds the new value under the path it
    // knows.
    WriteDriverFile("trace.cfg", "[LOG]\nLog=0\n");
    Qvrend::ReloadTraceLogSwitch();
    EXPECT_FALSE(Qvrend::IsTraceEnabled());
}

TEST_F(CallTrace, LogoutIdsAreDistinctLowSixteenBitsInFileOrder)
{
    // The second 0x0105 adds nothing, 300 is taken as decimal, and 0x10101 loses its upper half
    // and becomes 0x101. A value without digits is skipped, and DDMIDX is a different key although
    // it begins alike.
    LoadSection(
        "Log=0x1\nLOGOUT.DDMID=0x0105\nlogout.ddmid=0x0105\nLOGOUT.DDMID=300\nLOGOUT.DDMID=0x10101\n"
        "LOGOUT.DDMID=x\nLOGOUT.DDMID=\nLOGOUT.DDMIDX=7\n");
    EXPECT_EQ(Qvrend::GetTraceSettings().logoutIds, (std::vector<uint16_t>{0x105, 300, 0x101}));
}

TEST_F(CallTrace, OnlyTheFirst256LogoutEntriesCount)
{
    std::string lines = "Log=0x1\n";
    for (int i = 1; i <= 300; ++i) lines += "LOGOUT.DDMID=" + std::to_string(i) + "\n";
    LoadSection(lines);
    std::vector<uint16_t> ids = Qvrend::GetTraceSettings().logoutIds;
    // ASSERT, because back() on an empty vector is undefined. A last id of 256 shows that the
    // surplus is cut from the end of the file's order.
    ASSERT_EQ(ids.size(), 256u);
    EXPECT_EQ(ids.back(), 256);
}

TEST_F(CallTrace, HookCallsGiveEntryExitAndTimeLines)
{
    LoadSection("Log=0x3\n");
    // Cleared first, so the error checked below must come from the hook. It also has to survive
    // the writing of the OUT lines.
    SetLastError(0);
    EXPECT_FALSE(Qvrend::DrvBitBlt(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, 0xCCCC));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The time line names its unit; a call of less than a millisecond says so.
    EXPECT_TRUE(std::regex_match(Trace(), std::regex("IN <<DrvBitBlt\nOUT>>DrvBitBlt RetValue = 0\n"
                                                     "OUT>>DrvBitBlt -> Calling Time is (less than 1 millisecond|"
                                                     "[1-9][0-9]* milliseconds)\\.\n\n")))
        << Trace();
}

TEST_F(CallTrace, TheTraceSwitchAloneWritesNoHookLines)
{
    // Flag 0x1 turns the trace on, but the hook lines also need 0x2, which the 0x3 of the other
    // tests contains.
    LoadSection("Log=1\n");
    Qvrend::DrvFillPath(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
    EXPECT_FALSE(std::filesystem::exists(TraceFile()));
    // Free lines of the render code are written.
    EXPECT_EQ(Qvrend::TraceLine(u"Escape = %s", u"QUERYESCSUPPORT"), 1);
    EXPECT_EQ(Trace(), "Escape = QUERYESCSUPPORT\n");
}

TEST_F(CallTrace, TheDebuggerFlagSendsTheLinesThereAndMakesNoFile)
{
    std::u16string heard;
    // The listener holds a reference to heard, so it has to be taken off before that string goes
    // out of scope.
    qvp::SetDebugOutputListener([&](std::u16string_view text) { heard += text; });
    // The 0x3 that gives hook lines, with the top bit added to send them to the debugger.
    LoadSection("Log=0x80000003\n");
    Qvrend::DrvStrokePath(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    qvp::SetDebugOutputListener({});
    EXPECT_NE(heard.find(u"IN <<DrvStrokePath\n"), std::u16string::npos);
    EXPECT_NE(heard.find(u"OUT>>DrvStrokePath RetValue = 0\n"), std::u16string::npos);
    // The time line (its figure depends on the machine's load) and the empty line after it.
    const size_t time = heard.find(u"OUT>>DrvStrokePath -> Calling Time is ");
    ASSERT_NE(time, std::u16string::npos);
    EXPECT_NE(heard.find(u" millisecond", time), std::u16string::npos);
    // The line found above guarantees the three characters, so the subtraction cannot wrap below
    // zero.
    EXPECT_EQ(heard.substr(heard.size() - 3), u".\n\n");
    EXPECT_FALSE(std::filesystem::exists(TraceFile()));
}

TEST_F(CallTrace, TheHookTraceIsDecidedAtTheFirstCallThatFindsTheSettings)
{
    // Before the configuration is known (a GetPDEVAdjustment before the first EnablePDEV) nothing is traced and
    // nothing decided.
    Qvrend::DrvStartPage(nullptr);
    LoadSection("Log=0x3\n");
    Qvrend::DrvStartPage(nullptr);
    EXPECT_NE(Trace().find("IN <<DrvStartPage\n"), std::string::npos);
    // Once decided, a changed value takes effect in the next process only.
    WriteDriverFile("trace.cfg", "[LOG]\nLog=0\n");
    Qvrend::ReloadTraceLogSwitch();
    // Dropping and reloading the settings is not enough to undo the decision. Only ResetCallTrace,
    // which the fixture calls between tests, makes the next hook decide again.
    Qvrend::ResetTraceSettings();
    // The trace itself stays on but the hook flag is gone, so the lines found below can only stem
    // from the earlier decision.
    LoadSection("Log=0x1\n");
    // The old file already holds the same line and would satisfy the check by itself.
    std::filesystem::remove(TraceFile());
    Qvrend::DrvStartPage(nullptr);
    EXPECT_NE(Trace().find("IN <<DrvStartPage\n"), std::string::npos);
}

TEST_F(CallTrace, DumpsWriteTheSelectedItemsForTheirOccasionOnly)
{
    manager_.values[2] = 7;
    manager_.values[261] = 0x2A;
    LoadSection("Log=0x10031\nLOGOUT.DDMID=0x0105\n");
    // An occasion that the flags do not select still returns 1, so the result does not tell
    // whether a dump was written. The missing file does.
    EXPECT_EQ(Qvrend::TraceDumpSettings(Qvrend::kTraceDumpResetPdev, u"<OLD DEVMODE>", record_), 1);
    EXPECT_FALSE(std::filesystem::exists(TraceFile()));
    EXPECT_EQ(Qvrend::TraceDumpSettings(Qvrend::kTraceDumpEnablePdev, u"<OUTPUT DEVMODE>", record_), 1);
    std::vector<std::string> lines = Lines(Trace());
    const std::string dashes(69, '-');
    // Guards the accesses by index below, including the one to the last line but one.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "<OUTPUT DEVMODE>");
    EXPECT_EQ(lines[1], dashes);
    EXPECT_EQ(lines.back(), dashes);
    // Compares the start of each line only, so an item can be looked for without knowing its
    // value.
    auto has = [&](const std::string& prefix) {
        for (const std::string& line : lines)
            if (line.rfind(prefix, 0) == 0) return true;
        return false;
    };
    // The flags select two ranges, 0x0001 to 0x0019 and 0x0101 to 0x01e3. Each is checked at both
    // ends and just outside, where an off-by-one would show.
    EXPECT_TRUE(has("[0x0001] = ["));
    EXPECT_TRUE(has("[0x0002] = [0x07]"));
    EXPECT_TRUE(has("[0x0019] = ["));
    EXPECT_FALSE(has("[0x001a]"));
    EXPECT_FALSE(has("[0x0100]"));
    EXPECT_TRUE(has("[0x0101] = ["));
    EXPECT_TRUE(has("[0x01e3] = ["));
    EXPECT_FALSE(has("[0x01e4]"));
    // The LOGOUT item comes again after the range, just before the closing line.
    EXPECT_EQ(lines[lines.size() - 2], "[0x0105] = [0x002a]");
    EXPECT_FALSE(has("DEVMODE(dmFields)"));
}

TEST_F(CallTrace, TheSwitchAloneDumpsOnlyTheLogoutItemsWithTheirFieldsAndNoSecret)
{
    DEVMODEW devmode{};
    devmode.dmSize = sizeof devmode;
    devmode.dmFields = DM_ORIENTATION | DM_COLLATE;
    manager_.SetPublicDevmode(&devmode);
    manager_.AddDdmAdapter(std::make_unique<Qvpf::CDdmAdpt_Password>(&manager_));
    // A recognisable text, so that a search of the whole trace shows whether it leaked anywhere.
    // Item 1858 is 0x0742, and its line appears with a placeholder for the value.
    manager_.texts[1858] = u"hunter2";
    manager_.values[274] = -3;
    LoadSection("Log=0x9\nLOGOUT.DDMID=1858\nLOGOUT.DDMID=274\n");
    // Flags 0x9 leave out the ranges, so item 0x0001 must be absent although the LOGOUT items are
    // written.
    EXPECT_EQ(Qvrend::TraceDumpSettings(Qvrend::kTraceDumpStartDoc, nullptr, record_), 1);
    const std::string trace = Trace();
    EXPECT_EQ(trace.find("hunter2"), std::string::npos);
    EXPECT_NE(trace.find("\n[0x0742] = [(protected)]\n"), std::string::npos);
    // Item 274 is a signed 16-bit number.
    EXPECT_NE(trace.find("\n[0x0112] = [-3]\n"), std::string::npos);
    // Fields that are not set are listed too, as OFF, so the block names them whatever the DEVMODE
    // holds.
    EXPECT_NE(trace.find("\n\nDEVMODE(dmFields)\ndmOrientation = ON\ndmPaperSize = OFF\n"), std::string::npos);
    EXPECT_NE(trace.find("\ndmCollate = ON\n"), std::string::npos);
    EXPECT_NE(trace.find("\ndmDisplayFixedOutPut = OFF\n"), std::string::npos);
    EXPECT_EQ(trace.find("[0x0001]"), std::string::npos);
}

TEST_F(CallTrace, AFullFileIsMovedAsideBeforeTheNextLine)
{
    LoadSection("Log=1\n");
    WCHAR folder[MAX_PATH];
    // The folder has to exist before the stream below can create a file in it.
    ASSERT_EQ(Qvrend::EnsureDebugLogDirectory(folder), 1);
    {
        // The inner block closes the stream, so every byte is on disk before TraceLine looks at
        // the size.
        std::ofstream big(TraceFile(), std::ios::binary);
        // Exactly the limit, not one byte more: a file that has reached it already counts as full.
        big << std::string(static_cast<size_t>(Qvrend::kTraceFileLimit), 'x');
    }
    EXPECT_EQ(Qvrend::TraceLine(u"fresh"), 1);
    EXPECT_EQ(Trace(), "fresh\n");
    const std::string old = root_.Path() + "/drive_c/DEBUG_LOG/WIN2000/DDI_UM_TRACE_LOG.old.txt";
    EXPECT_EQ(std::filesystem::file_size(old), static_cast<uintmax_t>(Qvrend::kTraceFileLimit));
}

TEST_F(CallTrace, ALinkInPlaceOfTheFileIsNotFollowed)
{
    LoadSection("Log=1\n");
    WCHAR folder[MAX_PATH];
    ASSERT_EQ(Qvrend::EnsureDebugLogDirectory(folder), 1);
    const std::string target = root_.Path() + "/elsewhere.txt";
    std::ofstream(target) << "kept\n";
    // Made after the folder and before the first line, so the link is what TraceLine finds in the
    // file's place.
    std::filesystem::create_symlink(target, TraceFile());
    // The line is given up and 0 returned, rather than written to the target.
    EXPECT_EQ(Qvrend::TraceLine(u"line"), 0);
    std::ifstream in(target);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "kept\n");
}

TEST_F(CallTrace, HooksOnTwoThreadsWriteWholeLines)
{
    LoadSection("Log=0x3\n");
    // The settings are loaded before either thread starts, but the first hook call, which decides
    // on the trace, may come from both at once.
    auto run = [] {
        for (int i = 0; i < 200; ++i) Qvrend::DrvSendPage(nullptr);
    };
    std::thread a(run), b(run);
    a.join();
    b.join();
    size_t count = 0;
    for (const std::string& line : Lines(Trace())) {
        ++count;
        // A line broken up by the other thread would match none of these forms. The empty one is
        // the blank line that closes each call.
        EXPECT_TRUE(line.empty() || line == "IN <<DrvSendPage" || line == "OUT>>DrvSendPage RetValue = 0" ||
                    line.rfind("OUT>>DrvSendPage -> Calling Time is ", 0) == 0)
            << line;
    }
    // Two threads with 200 calls of four lines each, the blank one included, make 1600. This
    // catches lost lines, which the check of their form cannot.
    EXPECT_EQ(count, 2u * 200u * 4u);
}

}  // namespace
