// The debug log: its modes and where it writes, the hostile folders a log-enabler file may name, timing
// of the trace, and the DEVMODE and settings dumps.
#include "framework/util/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "qvplatform/Platform.h"
#include "support/FakeDeviceModel.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace Qvpf {
namespace {

namespace fs = std::filesystem;

// Drives the debug log on a temporary drive with a fixed clock, and the dump functions on string
// streams. A file test plants a ".cfg" or enabler file with WriteFile, hands the settings over
// through SetLogSettings and SetLogConfigPath, writes through CLog, and reads the result back with
// ReadFile. The settings must be in place before the first line is written, since they decide the
// mode and the folder. The LogDump tests need no files: they compare the dumped text, with Line
// building the expected rows.
constexpr int32_t kNow = 1772353800;  // 2026-03-01T08:30:00Z, the platform clock of these tests
constexpr char16_t kConfig[] = u"C:\\drv\\model.cfg";
constexpr char16_t kEnabler[] = u"C:\\Users\\u\\enabler.cfg";
constexpr char16_t kDebugLog[] = u"C:\\DEBUG_LOG\\DEBUG_LOG.txt";
// Where a CLog made with kTraceLogFileName writes; one made without a name writes to kDebugLog.
constexpr char16_t kTraceLog[] = u"C:\\DEBUG_LOG\\WIN2000\\DDI_UM_TRACE_LOG.txt";

// Creates the missing parent folders and replaces an existing file. Binary mode keeps the "\r\n"
// of the text as given.
void WriteFile(const std::u16string& windowsPath, const std::string& text)
{
    std::string host = qvp::MapPath(windowsPath);
    fs::create_directories(fs::path(host).parent_path());
    std::ofstream(host, std::ios::binary | std::ios::trunc) << text;
}

// The file's bytes, or "<none>".
std::string ReadFile(const std::u16string& windowsPath)
{
    std::ifstream in(qvp::MapPath(windowsPath), std::ios::binary);
    if (!in) return "<none>";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The log object is gone when this returns, so a test can read the file straight afterwards.
void WriteHello()
{
    CLog log;
    log << "hello" << std::endl;
}

class LogTest : public qvtest::RootedTest {
protected:
    void SetUp() override { FixClock(); }
    // Static and separate from SetUp because tests that make a TempRoot of their own set the clock
    // again after it.
    static void FixClock() { qvp::SetSetting("clock.fixed", "2026-03-01T08:30:00Z"); }
};

// Who decides: if the enabler file exists, its folder, flag and expiry must all be good or the log
// is off, whatever the ".cfg" says. If it doesn't exist, the ".cfg" number decides, and zero or no
// entry means off.
TEST_F(LogTest, ModesAndFiles)
{
    // The rows append the number. 0x10000000 and 268435456 are the same value, so both spellings
    // must give the same flag word.
    const std::string config = "[Log]\r\nLog=";
    struct {
        const char* name;
        bool enablerFile;
        std::u16string destination;
        DWORD flag;
        // 64 bits wide for the 2065 row: 3000000000 is above 2147483647 and would turn negative,
        // and so long expired, in a signed 32-bit number.
        int64_t expiry;
        std::string cfg;  // "-" for no ".cfg" file
        LogMode mode;
        // An enabler's flag is kept even when the log is off: the expired row ends with 1, neither
        // 0 nor the 0x20 of the ".cfg".
        uint32_t flagAfter;
        // The log adds its own DEBUG_LOG folder to the enabler's one, so "C:\\" leads to the usual
        // file and c:\debug_log\Mine to a nested one. That second row also shows that the log root
        // is matched without regard to case.
        std::u16string file;  // where "hello" goes; empty for nowhere
    } cases[] = {
        {"nothing set", false, u"", 0, 0, "-", LogMode::Off, 0, u""},
        {"no Log section", false, u"", 0, 0, "[Other]\r\nLog=1\r\n", LogMode::Off, 0, u""},
        {"configured, hexadecimal", false, u"", 0, 0, config + "0x10000000\r\n", LogMode::Configured, 0x10000000,
         kDebugLog},
        {"configured, decimal", false, u"", 0, 0, config + "268435456\r\n", LogMode::Configured, 0x10000000,
         kDebugLog},
        {"configured zero", false, u"", 0, 0, config + "0\r\n", LogMode::Off, 0, u""},
        // An enabler file that is there decides alone: the ".cfg" entry is not read.
        {"enabler without expiry", true, u"C:\\", 1, 0, config + "0x20\r\n", LogMode::Off, 1, u""},
        {"enabler expired", true, u"C:\\", 1, kNow - 1, config + "0x20\r\n", LogMode::Off, 1, u""},
        {"enabler without folder", true, u"", 1, kNow + 60, config + "0x20\r\n", LogMode::Off, 1, u""},
        {"enabler without flag", true, u"C:\\", 0, kNow + 60, config + "0x20\r\n", LogMode::Off, 0, u""},
        {"enabler until 2065", true, u"C:\\", 1, 3000000000, "-", LogMode::Enabler, 1, kDebugLog},
        {"enabler at the drive root", true, u"C:\\", 1, kNow + 60, "-", LogMode::Enabler, 1, kDebugLog},
        {"enabler below the log root", true, u"c:\\debug_log\\Mine", 1, kNow + 60, "-", LogMode::Enabler, 1,
         u"C:\\DEBUG_LOG\\Mine\\DEBUG_LOG\\DEBUG_LOG.txt"},
        {"enabler named but absent", false, u"C:\\", 1, kNow + 60, config + "0x20\r\n", LogMode::Configured, 0x20,
         kDebugLog},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh drive for each case; a DEBUG_LOG folder left by an earlier row would defeat the
        // check that none was made.
        qvtest::TempRoot root;
        FixClock();
        if (c.enablerFile) WriteFile(kEnabler, "[LOG_ENABLER]\r\n");
        if (c.cfg != "-") WriteFile(kConfig, c.cfg);
        // Rows without an enabler file still pass its path, except the first, so the file's
        // existence is what counts and not its name. Wrapping the literal in std::string compares
        // the text rather than two pointers.
        SetLogSettings(c.destination, c.flag, c.expiry, c.name == std::string("nothing set") ? u"" : kEnabler);
        SetLogConfigPath(kConfig);
        WriteHello();
        EXPECT_EQ(GetLogMode(), c.mode);
        EXPECT_EQ(GetLogFlagWord(), c.flagAfter);
        if (c.file.empty()) {
            EXPECT_FALSE(fs::exists(qvp::MapPath(u"C:\\DEBUG_LOG"))) << "a log folder was made";
        } else {
            EXPECT_EQ(ReadFile(c.file), "hello\r\n");
        }
    }
}

// Each destination leaves the log root in its own way: dot-dot steps, a sibling that merely starts
// with the same letters, another drive, a relative or driveless path, a network share, a stream
// name, or a host path.
TEST_F(LogTest, EnablerFolderOutsideTheLogRootIsIgnored)
{
    // Marks the row whose real value is known only in the loop, once that case's root exists.
    constexpr char16_t kHostRoot[] = u"<the test's root>";
    struct {
        std::u16string destination;
        // Empty where the row has no folder to look for; the check on the root itself still runs.
        std::u16string forbidden;  // a folder the log must not make
    } cases[] = {
        {u"C:\\Windows\\", u"C:\\Windows\\DEBUG_LOG"},
        {u"C:\\DEBUG_LOG\\..\\Windows", u"C:\\Windows\\DEBUG_LOG"},
        {u"C:\\DEBUG_LOG\\.\\..\\..\\Windows", u"C:\\Windows\\DEBUG_LOG"},
        {u"C:\\DEBUG_LOGx", u"C:\\DEBUG_LOGx"},
        {u"D:\\", u"D:\\DEBUG_LOG"},
        {u"logs", u"C:\\Windows\\System32\\logs"},
        {u"\\Windows", u"C:\\Windows\\DEBUG_LOG"},
        {u"\\\\server\\share\\", u""},
        {u"C:\\DEBUG_LOG\\a:stream", u""},
        // A host folder the host imported (here the test's root) is reachable by its host path.
        {kHostRoot, u""},
    };
    for (const auto& c : cases) {
        qvtest::TempRoot inner;
        FixClock();
        std::u16string destination = c.destination == kHostRoot ? qvp::ToUtf16(inner.Path()) : c.destination;
        SCOPED_TRACE(qvp::ToUtf8(destination));
        WriteFile(kEnabler, "[LOG_ENABLER]\r\n");
        SetLogSettings(destination, 1, kNow + 60, kEnabler);
        // Written twice to show that the notice comes once, ahead of both lines.
        WriteHello();
        WriteHello();
        // Only the folder is refused. The enabler's flag and expiry still hold, so the mode stays.
        EXPECT_EQ(GetLogMode(), LogMode::Enabler);
        // The files go where the configured mode puts them, and the log says why, once.
        std::string text = ReadFile(kDebugLog);
        EXPECT_EQ(text.rfind("log-enabler DEST_DIR \"", 0), 0u) << text;
        EXPECT_NE(text.find("is outside the log root C:\\DEBUG_LOG\\"), std::string::npos) << text;
        // Skips the notice, which ends at the first "\r\n", and compares all that follows.
        EXPECT_EQ(text.substr(text.find("\r\n") + 2), "hello\r\nhello\r\n");
        if (!c.forbidden.empty()) {
            EXPECT_FALSE(PathFileExistsW(c.forbidden.c_str()));
        }
        // Catches the host path row, which would have put the folder directly in the root.
        EXPECT_FALSE(fs::exists(inner.Path() + "/DEBUG_LOG"));
    }
}

TEST_F(LogTest, EnablerStopsWhenItExpires)
{
    WriteFile(kEnabler, "[LOG_ENABLER]\r\n");
    SetLogSettings(u"C:\\", 1, kNow + 10, kEnabler);
    WriteHello();
    // Ten seconds on is exactly the expiry time, so the log must already be off in that second,
    // not one later.
    qvp::SetSetting("clock.fixed", "2026-03-01T08:30:10Z");
    WriteHello();
    EXPECT_EQ(GetLogMode(), LogMode::Off);
    EXPECT_EQ(ReadFile(kDebugLog), "hello\r\n");
}

// The second constructor argument picks the prefix: false gives "IN <<", true gives "OUT>>". It is
// written once per object, so "still here" has none.
TEST_F(LogTest, TraceNestingAndTiming)
{
    WriteFile(kConfig, "[Log]\r\nLog=0x10000000\r\n");
    SetLogConfigPath(kConfig);
    {
        CLog trace(kTraceLogFileName, false);
        trace << "Outer" << std::endl;
        {
            CLog inner;
            // The padding goes after the text, giving "ab    |"; a standard stream would by
            // default put the blanks in front.
            inner << std::setw(6) << "ab"
                  << "|" << std::endl;
        }
        // The inner log closed its own file only.
        trace << "still here" << std::endl;
    }
    // Falls between the two IN lines: time counted from the first is at least 0.2 seconds, from
    // the second close to nothing. The clock setting stays fixed throughout, so the measurement
    // can't depend on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    {
        // The temporary lives to the end of the statement, so the whole line goes through one
        // object.
        CLog(kTraceLogFileName, false) << "Second" << std::endl;
    }
    {
        CLog(kTraceLogFileName, true) << "Done " << 1.5 << std::endl;
    }
    float seconds = GetElapsedSeconds();
    EXPECT_GE(seconds, 0.2f) << "the second IN line restarted the clock";
    // Reading the elapsed time uses it up, so a second call gives zero.
    EXPECT_EQ(GetElapsedSeconds(), 0.0f);

    EXPECT_EQ(ReadFile(kTraceLog), "IN <<Outer\r\nstill here\r\nIN <<Second\r\nOUT>>Done 1.500000\r\n");
    EXPECT_EQ(ReadFile(kDebugLog), "ab    |\r\n");
}

// Each line is put together from several pieces, such as "a-0-" and forty letters, while another
// thread writes to the same file. Lines of the two threads may alternate freely, but no line may
// be split.
TEST_F(LogTest, TwoThreadsNeverMixInsideALine)
{
    WriteFile(kConfig, "[Log]\r\nLog=1\r\n");
    SetLogConfigPath(kConfig);
    auto writer = [](char name) {
        for (int i = 0; i < 200; ++i) {
            CLog log;
            log << name << "-" << i << "-" << std::string(40, name) << std::endl;
        }
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    std::istringstream lines(ReadFile(kDebugLog));
    // The number expected next from each thread. It rises with every line read, so a lost,
    // repeated or reordered line shows up as a mismatch.
    std::map<char, int> next;
    std::string line;
    while (std::getline(lines, line)) {
        ASSERT_GE(line.size(), 2u);
        char name = line[0];
        // getline splits at the "\n" and leaves the "\r", hence the one at the end of the expected
        // line.
        EXPECT_EQ(line,
                  std::string(1, name) + "-" + std::to_string(next[name]++) + "-" + std::string(40, name) + "\r");
    }
    EXPECT_EQ(next['a'], 200);
    EXPECT_EQ(next['b'], 200);
}

// A link stands where the log file belongs. The write must be dropped rather than follow it, and
// the mode stays Configured all the same.
TEST_F(LogTest, LogFileIsNotReachedThroughALink)
{
    WriteFile(kConfig, "[Log]\r\nLog=1\r\n");
    SetLogConfigPath(kConfig);
    WriteFile(u"C:\\keep.txt", "keep");
    fs::create_directories(qvp::MapPath(u"C:\\DEBUG_LOG"));
    fs::create_symlink(qvp::MapPath(u"C:\\keep.txt"), qvp::MapPath(u"C:\\DEBUG_LOG") + "/DEBUG_LOG.txt");
    WriteHello();
    EXPECT_EQ(GetLogMode(), LogMode::Configured);
    EXPECT_EQ(ReadFile(u"C:\\keep.txt"), "keep");
}

// Dumps -------------------------------------------------------------------------------------------------------

std::string Line(const std::string& name, const std::string& value)
{
    // Pads the name to 25 columns, so "dmOrientation" with 13 letters gets 12 blanks. A name
    // longer than 25 would wrap the unsigned subtraction, so keep new names within that.
    return name + std::string(25 - name.size(), ' ') + "=  " + value + "\n";
}

// The values probe how each field is printed: -5 must stay negative, while 65535, 4000000000 and
// 0x80000003 (2147483651) must not become so. dmDriverExtra claims 16 private bytes that don't
// follow the structure, so a dump must not go looking for them.
DEVMODEW SampleDevmode()
{
    DEVMODEW dm{};
    std::u16string name = u"Printer X", form = u"A4";
    std::copy(name.begin(), name.end(), dm.dmDeviceName);
    std::copy(form.begin(), form.end(), dm.dmFormName);
    dm.dmSpecVersion = 0x401;
    dm.dmDriverVersion = 0x600;
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmDriverExtra = 16;
    dm.dmFields = 0x80000003;
    dm.dmOrientation = 1;
    dm.dmPaperSize = 9;
    dm.dmPaperLength = -5;
    dm.dmCopies = 2;
    dm.dmCollate = 1;
    dm.dmLogPixels = 65535;
    dm.dmPanningHeight = 4000000000u;
    return dm;
}

TEST(LogDump, PublicDevmode)
{
    DEVMODEW dm = SampleDevmode();
    std::ostringstream out;
    DumpPublicDevmode(out, &dm);
    // In the order of the dump, since the whole text is compared at once.
    std::vector<std::pair<std::string, std::string>> fields = {
        {"dmDeviceName", "Printer X"},
        {"dmSpecVersion", "1025"},
        {"dmDriverVersion", "1536"},
        {"dmSize", "220"},
        {"dmDriverExtra", "16"},
        {"dmFields", "2147483651"},
        {"dmOrientation", "1"},
        {"dmPaperSize", "9"},
        {"dmPaperLength", "-5"},
        {"dmPaperWidth", "0"},
        {"dmScale", "0"},
        {"dmCopies", "2"},
        {"dmDefaultSource", "0"},
        {"dmPrintQuality", "0"},
        {"dmColor", "0"},
        {"dmDuplex", "0"},
        {"dmYResolution", "0"},
        {"dmTTOption", "0"},
        {"dmCollate", "1"},
        {"dmFormName", "A4"},
        {"dmLogPixels", "65535"},
        {"dmBitsPerPel", "0"},
        {"dmPelsWidth", "0"},
        {"dmPelsHeight", "0"},
        {"dmDisplayFlags", "0"},
        {"dmDisplayFrequency", "0"},
        {"dmICMMethod", "0"},
        {"dmICMIntent", "0"},
        {"dmMediaType", "0"},
        {"dmDitherType", "0"},
        {"dmReserved1", "0"},
        {"dmReserved2", "0"},
        {"dmPanningWidth", "0"},
        {"dmPanningHeight", "4000000000"},
    };
    std::string expected = "<PublicDevmode>\n";
    for (const auto& [name, value] : fields) expected += Line(name, value);
    EXPECT_EQ(out.str(), expected);
    // Spelled out by hand, so that the column layout is checked without the help of Line.
    EXPECT_NE(out.str().find("\ndmOrientation            =  1\n"), std::string::npos);

    // A name that fills its field ends there.
    std::fill(std::begin(dm.dmDeviceName), std::end(dm.dmDeviceName), u'n');
    // Empties the stream, which would otherwise still hold the first dump.
    out.str("");
    DumpPublicDevmode(out, &dm);
    // The 32 characters leave no room for a terminator. A dump that searched for one would run on
    // into dmSpecVersion.
    EXPECT_NE(out.str().find(Line("dmDeviceName", std::string(32, 'n'))), std::string::npos);
}

TEST(LogDump, TruncatedDevmodeIsReadOnlyWithinItsSize)
{
    constexpr size_t kShort = offsetof(DEVMODEW, dmFormName);  // ends after dmCollate
    DEVMODEW full = SampleDevmode();
    full.dmSize = kShort;
    full.dmDriverExtra = 0;
    // Exactly the bytes the DEVMODE says it has: a read beyond them is caught by the address sanitizer.
    std::vector<BYTE> bytes(reinterpret_cast<BYTE*>(&full), reinterpret_cast<BYTE*>(&full) + kShort);
    const auto* dm = reinterpret_cast<const DEVMODEW*>(bytes.data());

    std::ostringstream out;
    DumpPublicDevmode(out, dm);
    std::string text = out.str();
    EXPECT_NE(text.find(Line("dmCollate", "1")), std::string::npos);
    EXPECT_NE(text.find(Line("dmFormName", "(not in this DEVMODE)")), std::string::npos);
    EXPECT_NE(text.find(Line("dmPanningHeight", "(not in this DEVMODE)")), std::string::npos);
    // The heading and 34 fields: a field beyond the end still gets its row, with a note in place
    // of the value.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 35);

    // A DEVMODE whose dmSize claims more than the caller can vouch for is read only as far as that.
    DEVMODEW claims = SampleDevmode();
    // Here dmSize still says 220, but the buffer ends before dmFormName.
    std::vector<BYTE> cut(reinterpret_cast<BYTE*>(&claims), reinterpret_cast<BYTE*>(&claims) + kShort);
    out.str("");
    // The third argument is the number of bytes really there; the smaller of it and dmSize limits
    // the reading.
    DumpPublicDevmode(out, reinterpret_cast<const DEVMODEW*>(cut.data()), cut.size());
    text = out.str();
    EXPECT_NE(text.find(Line("dmSize", "220")), std::string::npos);
    EXPECT_NE(text.find(Line("dmCollate", "1")), std::string::npos);
    EXPECT_NE(text.find(Line("dmFormName", "(not in this DEVMODE)")), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 35);
    out.str("");
    DumpDmFields(out, reinterpret_cast<const DEVMODEW*>(cut.data()), cut.size());
    EXPECT_NE(out.str().find(Line("dmOrientation", "ON")), std::string::npos);

    // Two ways to fall short of the header. In the first the header is complete but dmSize states
    // 10; in the second 40 bytes end before dmSize itself, so the message gives the byte count and
    // not the 220 of the row.
    struct {
        size_t bytes;
        WORD dmSize;
        std::string expected;
    } malformed[] = {
        {offsetof(DEVMODEW, dmFields), 10, "<PublicDevmode>\nnot a DEVMODE: dmSize 10\n"},
        {40, 220, "<PublicDevmode>\nnot a DEVMODE: 40 bytes\n"},
    };
    for (const auto& m : malformed) {
        DEVMODEW source = SampleDevmode();
        source.dmSize = m.dmSize;
        std::vector<BYTE> head(reinterpret_cast<BYTE*>(&source), reinterpret_cast<BYTE*>(&source) + m.bytes);
        out.str("");
        DumpPublicDevmode(out, reinterpret_cast<const DEVMODEW*>(head.data()), head.size());
        EXPECT_EQ(out.str(), m.expected);
    }
    // dmFields itself lies beyond a DEVMODE of the bare header.
    DEVMODEW header = SampleDevmode();
    // This size passes as a DEVMODE, but it ends just where dmFields would begin.
    header.dmSize = offsetof(DEVMODEW, dmFields);
    out.str("");
    DumpDmFields(out, &header);
    EXPECT_EQ(out.str(), "<dmFields>\ndmFields is not in this DEVMODE\n");
    out.str("");
    DumpPublicDevmode(out, nullptr);
    EXPECT_EQ(out.str(), "<PublicDevmode>\nno DEVMODE\n");
}

TEST(LogDump, DmFields)
{
    DEVMODEW dm = SampleDevmode();
    dm.dmFields = 0x3;
    std::ostringstream out;
    DumpDmFields(out, &dm);
    // Spelled and ordered exactly as the dump writes them, capitals included; tidying a name here
    // breaks the comparison.
    const char* names[] = {"dmOrientation",
                           "dmPaperSize",
                           "dmPaperLength",
                           "dmPaperWidth",
                           "dmScale",
                           "dmPosition",
                           "dmNup",
                           "dmDisplayOrientation",
                           "dmCopies",
                           "dmDefaultSource",
                           "dmPrintQuality",
                           "dmColor",
                           "dmDuplex",
                           "dmYResolution",
                           "dmTTOption",
                           "dmCollate",
                           "dmFormName",
                           "dmLogPixels",
                           "dmBitsPerPel",
                           "dmPelsWidth",
                           "dmPelsheight",
                           "dmDisplayFlags",
                           "dmDisplayFrequen",
                           "dmICMMetHod",
                           "dmICMintent",
                           "dmMediaType",
                           "dmDitherType",
                           "dmPanningWidth",
                           "dmPanningHeight",
                           "dmDisplayFixedOutPut"};
    std::string expected = "<dmFields>\n";
    // The value 0x3 sets the two lowest bits, which belong to the first two names.
    for (size_t i = 0; i < std::size(names); ++i) expected += Line(names[i], i < 2 ? "ON" : "OFF");
    EXPECT_EQ(out.str(), expected);

    dm.dmFields = 0x20000000;
    out.str("");
    DumpDmFields(out, &dm);
    EXPECT_NE(out.str().find(Line("dmDisplayFixedOutPut", "ON")), std::string::npos);
    // The first and last "ON" being the same one proves that no other field was reported as set.
    EXPECT_EQ(out.str().find("ON\n"), out.str().rfind("ON\n"));
}

// The dump keeps its own order of settings and goes on after one it can't get, writing a line
// about the failure instead.
TEST(LogDump, PrivateSettings)
{
    qvtest::FakeDeviceModel model;
    model.current = {{"OutputBin", "Tray1"}, {"OutputMethod", "Secure"}, {"BypassPaperType", "Plain"}};
    model.featureAttributes[{"PDLKind", "DefaultOption"}] = "RKQ";
    // With this attribute the value "Secure" must not reach the log; "(protected)" takes its
    // place.
    model.featureAttributes[{"OutputMethod", "*Security:"}] = "Encrypt";
    std::ostringstream out;
    DumpPrivateDevmode(out, &model);
    EXPECT_EQ(out.str(), "<PrivateDevmode>\n" + Line("OutputBin", "Tray1") + Line("OutputMethod", "(protected)") +
                             "Failed to get the setting of OutputColor\n" + Line("BypassPaperType", "Plain"));

    // BypassPaperType is still in the model but no longer dumped, so its row depends on the
    // PDLKind default and not on the setting being there.
    model.featureAttributes[{"PDLKind", "DefaultOption"}] = "PS";
    model.current["OutputColor"] = "Mono";
    out.str("");
    DumpPrivateDevmode(out, &model);
    EXPECT_EQ(out.str(), "<PrivateDevmode>\n" + Line("OutputBin", "Tray1") + Line("OutputMethod", "(protected)") +
                             Line("OutputColor", "Mono"));
}

}  // namespace
}  // namespace Qvpf
