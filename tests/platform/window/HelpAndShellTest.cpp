#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "qvplatform/Shell.h"
#include "support/DialogText.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace qvtest {
namespace {

std::string MakeShellFile(const std::u16string& windowsPath, const std::string& content, bool executable = false)
{
    const std::string host = qvp::MapPath(windowsPath);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream(host) << content;
    if (executable) chmod(host.c_str(), 0755);
    return host;
}

INT_PTR Shell(LPCWSTR verb, LPCWSTR file, LPCWSTR parameters = nullptr, LPCWSTR folder = nullptr)
{
    return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, verb, file, parameters, folder, SW_SHOW));
}

class HelpAndShellTest : public RootedTest {
protected:
    void SetUp() override
    {
        qvp::ClearHelpLog();
        qvp::ClearShellLog();
    }
};

// A help file that is not on the platform's paths answers NULL and records nothing; one that is records file and
// topic and answers the thread's one "HH Parent" window, titled with the topic, which HH_CLOSE_ALL destroys. The
// built-in module "hhctrl.ocx" hands out the same entry point.
TEST_F(HelpAndShellTest, HelpRecordsAnExistingFileAndTopic)
{
    SetLastError(0);
    EXPECT_EQ(HtmlHelpW(GetDesktopWindow(), u"C:\\Drivers\\missing.chm::/layout.htm", HH_DISPLAY_TOPIC, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(qvp::HelpLog().empty());

    MakeShellFile(u"C:\\Drivers\\qvui.chm", "not read");
    MakeShellFile(u"C:\\Windows\\Help\\general.chm", "not read");
    qvp::ScopedModule module(LoadLibraryW(u"hhctrl.ocx"));
    ASSERT_NE(module.get(), nullptr);
    using HtmlHelpProc = HWND (*)(HWND, LPCWSTR, UINT, DWORD_PTR);
    auto help = reinterpret_cast<HtmlHelpProc>(reinterpret_cast<void*>(GetProcAddress(module.get(), "HtmlHelpW")));
    ASSERT_NE(help, nullptr);

    HWND first = help(GetDesktopWindow(), u"C:\\drivers\\QVUI.chm::/layout.htm", HH_DISPLAY_TOPIC, 0);
    ASSERT_NE(first, nullptr);
    WCHAR cls[32] = {};
    GetClassNameW(first, cls, 32);
    EXPECT_EQ(std::u16string(cls), u"HH Parent");
    EXPECT_EQ(GetParent(first), nullptr);
    EXPECT_EQ(WindowTextOf(first), u"/layout.htm");
    EXPECT_EQ(WindowTextOf(GetWindow(first, GW_CHILD)), u"File: C:\\Drivers\\qvui.chm\r\nTopic: /layout.htm");
    // A bare name is found in the help folder; the window is reused and retitled.
    HWND second = HtmlHelpW(nullptr, u"general.chm>main::/intro.htm", HH_DISPLAY_TOPIC, 0);
    EXPECT_EQ(second, first);
    EXPECT_EQ(WindowTextOf(first), u"/intro.htm");
    EXPECT_EQ(HtmlHelpW(nullptr, u"general.chm", HH_DISPLAY_TOC, 0), nullptr);

    const auto log = qvp::HelpLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].file, u"C:\\Drivers\\qvui.chm");
    EXPECT_EQ(log[0].topic, u"/layout.htm");
    EXPECT_EQ(log[1].file, u"C:\\Windows\\Help\\general.chm");
    EXPECT_EQ(log[1].topic, u"/intro.htm");

    EXPECT_EQ(HtmlHelpW(nullptr, nullptr, HH_CLOSE_ALL, 0), nullptr);
    EXPECT_FALSE(IsWindow(first));
}

// Help asked for on a worker thread that then ends leaves no window behind, as a thread's windows end with it on
// Windows; the topic is recorded all the same.
TEST_F(HelpAndShellTest, HelpOfAWorkerThreadEndsWithTheThread)
{
    MakeShellFile(u"C:\\Drivers\\qvui.chm", "not read");
    const std::size_t windows = qvp::OpenHandleCount(qvp::HandleKind::Window);
    HWND shown = nullptr;
    std::thread worker(
        [&] { shown = HtmlHelpW(GetDesktopWindow(), u"C:\\Drivers\\qvui.chm::/tray.htm", HH_DISPLAY_TOPIC, 0); });
    worker.join();
    EXPECT_NE(shown, nullptr);
    EXPECT_FALSE(IsWindow(shown));
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::Window), windows);
    ASSERT_EQ(qvp::HelpLog().size(), 1u);
    EXPECT_EQ(qvp::HelpLog()[0].topic, u"/tray.htm");
}

// URLs and existing documents with "open" are recorded, not opened; everything else is answered with its error.
TEST_F(HelpAndShellTest, UrlsAndDocumentsAreRecordedAndBadPathsAnswerTheirErrors)
{
    MakeShellFile(u"C:\\Docs\\readme.txt", "text");
    const struct {
        LPCWSTR verb;
        LPCWSTR file;
        LPCWSTR folder;
        INT_PTR result;  // 0: success (above 32)
    } cases[] = {
        {u"open", u"https://billing.example.invalid/?qvid=Jo+Lee", nullptr, 0},
        {nullptr, u"readme.txt", u"C:\\Docs", 0},
        {u"OPEN", u"C:\\Docs\\readme.txt", nullptr, 0},
        {u"print", u"C:\\Docs\\readme.txt", nullptr, SE_ERR_NOASSOC},
        {u"open", u"C:\\Docs\\missing.txt", nullptr, SE_ERR_FNF},
        {u"open", u"C:\\Nowhere\\readme.txt", nullptr, SE_ERR_PNF},
        {u"open", u"readme.txt", u"C:\\Nowhere", SE_ERR_PNF},
        {u"open", u"\\\\server\\share\\readme.txt", nullptr, SE_ERR_ACCESSDENIED},
        {u"open", u"", nullptr, SE_ERR_FNF},
    };
    for (const auto& c : cases) {
        const INT_PTR result = Shell(c.verb, c.file, nullptr, c.folder);
        if (c.result == 0) EXPECT_GT(result, 32) << qvp::ToUtf8(c.file);
        else EXPECT_EQ(result, c.result) << qvp::ToUtf8(c.file);
    }
    const auto log = qvp::ShellLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].kind, qvp::ShellRecord::Kind::Url);
    EXPECT_EQ(log[0].file, u"https://billing.example.invalid/?qvid=Jo+Lee");
    EXPECT_EQ(log[0].verb, u"open");
    EXPECT_EQ(log[1].kind, qvp::ShellRecord::Kind::Document);
    EXPECT_EQ(log[1].file, u"C:\\Docs\\readme.txt");
    EXPECT_EQ(log[1].verb, u"");
    EXPECT_EQ(log[2].file, u"C:\\Docs\\readme.txt");
}

// Under the setting a program start is recorded with its arguments split as a command line is; a program in an
// imported host folder is not this system's to run.
TEST_F(HelpAndShellTest, ProgramStartsAreRecordedUnderTheSetting)
{
    qvp::SetSetting(qvp::kShellRecordProgramsSetting, "1");
    MakeShellFile(u"C:\\Program Files\\Qv\\monitor.exe", "");
    EXPECT_GT(Shell(nullptr, u"C:\\Program Files\\Qv\\monitor.exe", u"\"Printer One\" -u"), 32);
    EXPECT_EQ(Shell(nullptr, u"C:\\Program Files\\Qv\\gone.exe", u"-u"), SE_ERR_FNF);
    const std::string hostFolder = root_.Path() + "/host-tools";
    std::filesystem::create_directories(hostFolder);
    std::ofstream(hostFolder + "/tool.exe") << "";
    const std::u16string imported = qvp::ImportHostPath(hostFolder + "/tool.exe");
    ASSERT_FALSE(imported.empty());
    EXPECT_EQ(Shell(nullptr, imported.c_str()), SE_ERR_ACCESSDENIED);
    const auto log = qvp::ShellLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, qvp::ShellRecord::Kind::Program);
    EXPECT_EQ(log[0].file, u"C:\\Program Files\\Qv\\monitor.exe");
    EXPECT_EQ(log[0].arguments, (std::vector<std::u16string>{u"Printer One", u"-u"}));
    EXPECT_FALSE(log[0].started);
}

// Without the setting the program runs, in the folder given, with its arguments and this root.
TEST_F(HelpAndShellTest, AProgramUnderTheRootIsStarted)
{
    MakeShellFile(u"C:\\Tools\\write.exe",
                  "#!/bin/sh\nprintf '%s\\n' \"$QVPLATFORM_ROOT\" \"$@\" > out.tmp && mv out.tmp out.txt\n", true);
    MakeShellFile(u"C:\\Tools\\plain.exe", "#!/bin/sh\n");
    std::filesystem::create_directories(qvp::MapPath(u"C:\\Work"));
    EXPECT_EQ(Shell(nullptr, u"C:\\Tools\\plain.exe"), SE_ERR_ACCESSDENIED);  // not executable
    ASSERT_GT(Shell(u"open", u"C:\\Tools\\write.exe", u"a \"b c\" d\\\"e", u"C:\\Work"), 32);
    const std::string out = qvp::MapPath(u"C:\\Work\\out.txt");
    for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::stringstream content;
    content << std::ifstream(out).rdbuf();
    EXPECT_EQ(content.str(), qvp::Root() + "\na\nb c\nd\"e\n");
    const auto log = qvp::ShellLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].started);
    EXPECT_EQ(log[0].directory, u"C:\\Work");
}

}  // namespace
}  // namespace qvtest
