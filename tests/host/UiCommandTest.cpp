// "qvhost ui": a bundle's dialog template driven end to end by a script, and the test plug-in's printer sheet
// (its pages, its tree page, the DEVMODE an application takes away, its start page's golden picture), the sample
// printer's own sheets opened by its plug-in, with the command's exit statuses.
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "framework/settings/SettingsSaveLock.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "support/Golden.h"
#include "support/Psnr.h"
#include "support/SamplePdf.h"
#include "support/SamplePrinter.h"
#include "support/ScreenFont.h"
#include "support/TempRoot.h"
#include "win/metrics.h"
#include "windows.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// A bundle with one form: a label, an edit field, a check box, a combo box and a list box whose rows come from the
// strings of their ids, and OK and Cancel.
constexpr char kUiFormBundle[] = R"({
  "format": "qvresources/1",
  "strings": { "1003": "A4\nLetter\nLegal", "1004": "one\ntwo" },
  "dialogs": {
    "200": {
      "caption": "Form",
      "styles": ["DS_MODALFRAME", "WS_POPUP", "WS_CAPTION"],
      "font": { "face": "MS Shell Dlg", "size": 8 },
      "rect": [0, 0, 200, 120],
      "items": [
        { "class": "Static", "id": 1000, "text": "&Name:", "styles": ["WS_CHILD", "WS_VISIBLE"], "rect": [5, 5, 40, 10] },
        { "class": "Edit", "id": 1001, "styles": ["WS_CHILD", "WS_VISIBLE", "WS_TABSTOP", "WS_BORDER", "ES_AUTOHSCROLL"],
          "rect": [50, 5, 100, 12] },
        { "class": "Button", "id": 1002, "text": "&Duplex",
          "styles": ["WS_CHILD", "WS_VISIBLE", "WS_TABSTOP", "BS_AUTOCHECKBOX"], "rect": [5, 22, 80, 10] },
        { "class": "ComboBox", "id": 1003, "styles": ["WS_CHILD", "WS_VISIBLE", "WS_TABSTOP", "CBS_DROPDOWNLIST"],
          "rect": [90, 22, 80, 60] },
        { "class": "ListBox", "id": 1004, "styles": ["WS_CHILD", "WS_VISIBLE", "WS_TABSTOP", "WS_BORDER", "LBS_NOTIFY"],
          "rect": [5, 40, 80, 30] },
        { "class": "Button", "id": 1, "text": "OK", "styles": ["WS_CHILD", "WS_VISIBLE", "WS_TABSTOP", "BS_DEFPUSHBUTTON"],
          "rect": [90, 100, 50, 14] },
        { "class": "Button", "id": 2, "text": "Cancel", "styles": ["WS_CHILD", "WS_VISIBLE", "WS_TABSTOP"],
          "rect": [145, 100, 50, 14] }
      ]
    }
  }
})";

class UiCommandTest : public RootedTest {
protected:
    void SetUp() override
    {
        bundle_ = root_.Path() + "/form.res";
        std::ofstream(bundle_) << kUiFormBundle;
    }
    int Ui(const std::string& args, const std::string& script, std::string* out)
    {
        const std::string file = root_.Path() + "/script.txt";
        std::ofstream(file) << script;
        return RunHost(root_.Path(), "ui " + args + " --script '" + file + "'", out);
    }
    static std::size_t At(const std::string& out, const std::string& line)
    {
        const std::size_t at = out.find(line);
        EXPECT_NE(at, std::string::npos) << line << " in\n" << out;
        return at;
    }
    std::string bundle_;
};

TEST_F(UiCommandTest, AScriptDrivesATemplateToOkWithTheNotificationsInOrder)
{
    std::string out;
    const int status = Ui("--template '" + bundle_ + "' 200 --trace",
                          "type #1001 \"hello\"\n"
                          "check \"Duplex\"\n"
                          "select #1003 \"Letter\"\n"
                          "select ListBox[0] 1\n"
                          "expect #1003 selected \"Letter\"\n"
                          "dump\n"
                          "press OK\n",
                          &out);
    ASSERT_EQ(status, 0) << out;
    // The dump of the form as the script left it.
    At(out, "#32770 #0 \"Form\"");
    At(out, "  Edit #1001 \"hello\"");
    EXPECT_NE(out.find("  Button #1002 \"&Duplex\" WS_TABSTOP|BS_AUTOCHECKBOX visible enabled checked"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  ComboBox #1003 \"Letter\" WS_TABSTOP|CBS_DROPDOWNLIST visible enabled sel=1"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  ListBox #1004 \"\" WS_BORDER|WS_TABSTOP|LBS_NOTIFY visible enabled sel=1"),
              std::string::npos)
        << out;
    // The procedure's notifications in the order the verbs gave them: EN_CHANGE (0x300), BN_CLICKED,
    // CBN_SELCHANGE (1), LBN_SELCHANGE (1), then IDOK; the result last.
    const std::size_t init = At(out, "trace dialog \"Form\" WM_INITDIALOG");
    const std::size_t edit = At(out, "trace dialog \"Form\" WM_COMMAND id=1001 code=768");
    const std::size_t check = At(out, "trace dialog \"Form\" WM_COMMAND id=1002 code=0");
    const std::size_t combo = At(out, "trace dialog \"Form\" WM_COMMAND id=1003 code=1\n");
    const std::size_t list = At(out, "trace dialog \"Form\" WM_COMMAND id=1004 code=1\n");
    const std::size_t ok = At(out, "trace dialog \"Form\" WM_COMMAND id=1 code=0");
    EXPECT_LT(init, edit);
    EXPECT_LT(edit, check);
    EXPECT_LT(check, combo);
    EXPECT_LT(combo, list);
    EXPECT_LT(list, ok);
    EXPECT_LT(ok, At(out, "result OK\n"));
}

TEST_F(UiCommandTest, StatusesOfTheTemplateRun)
{
    const struct {
        std::string args;
        std::string script;
        int status;
        const char* says;
    } kCases[] = {
        {"--template '" + bundle_ + "' 200", "press Cancel\n", 1, "result CANCEL"},
        {"--template '" + bundle_ + "' 200", "check #1002\nexpect #1002 unchecked\npress OK\n", 2,
         "script:2: #1002 is checked, not unchecked"},
        {"--template '" + bundle_ + "' 200", "type #1001 \"x\"\n", 2,
         "script:1: no progress: the script ended with \"Form\" still open"},
        {"--template '" + bundle_ + "' 200", "click #1001\nfly away\n", 2, "script:2: unknown verb \"fly\""},
        {"--template '" + bundle_ + "' 999", "press OK\n", 3, "has no dialog template 999"},
        {"--template '" + root_.Path() + "/missing.res' 200", "press OK\n", 3,
         "/missing.res cannot be loaded: it was not found"},
        {"--template '" + root_.Path() + "/plain.txt' 200", "press OK\n", 3,
         "/plain.txt cannot be loaded: it is not a valid module (neither a resource bundle nor a shared object)"},
        {"--template '" + bundle_ + "'", "press OK\n", 4, "--template needs a bundle and one template ID"},
        {"--template '" + bundle_ + "' 200 --as defaults", "press OK\n", 4, "--as and --devmode-out"},
    };
    std::ofstream(root_.Path() + "/plain.txt") << "just words";
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args + " / " + c.script);
        std::string out;
        EXPECT_EQ(Ui(c.args, c.script, &out), c.status) << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        // A run that failed states no result.
        if (c.status >= 2) {
            EXPECT_EQ(out.find("result OK\n"), std::string::npos) << out;
            EXPECT_EQ(out.find("result CANCEL\n"), std::string::npos) << out;
        }
    }
    // Without a script the form is looked at and cancelled.
    std::string out;
    EXPECT_EQ(RunHost(root_.Path(), "ui --template '" + bundle_ + "' 200 --dump", &out), 1) << out;
    EXPECT_EQ(out.rfind("#32770 #0 \"Form\"", 0), 0u) << out;
    EXPECT_NE(out.find("result CANCEL\n"), std::string::npos) << out;
}

std::string UiFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST_F(UiCommandTest, PicturesAreNumberedInTheFolderMadeForThem)
{
    const std::string folder = root_.Path() + "/pictures/of/form";
    std::string out;
    ASSERT_EQ(Ui("--template '" + bundle_ + "' 200 --png '" + folder + "'", "png first\npng\npress OK\n", &out), 0)
        << out;
    const std::string first = UiFileBytes(folder + "/001-first.png");
    ASSERT_GT(first.size(), 8u);
    EXPECT_EQ(first.substr(1, 3), "PNG");
    // The same window pictured twice gives the same bytes.
    EXPECT_EQ(UiFileBytes(folder + "/002-window.png"), first);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
    // A folder that cannot be made is a usage error before anything opens; without --png, png fails its line.
    std::ofstream(root_.Path() + "/plain") << "x";
    EXPECT_EQ(Ui("--template '" + bundle_ + "' 200 --png '" + root_.Path() + "/plain/sub'", "press OK\n", &out), 4)
        << out;
    EXPECT_NE(out.find("cannot be made"), std::string::npos) << out;
    EXPECT_EQ(Ui("--template '" + bundle_ + "' 200", "\npng\npress OK\n", &out), 2) << out;
    EXPECT_NE(out.find("script:2: pictures are not taken in this run"), std::string::npos) << out;
}

// The test plug-in ("qvuirec.dll": two template pages and a tree page of OPTITEMs) as the user-interface plug-in of a
// printer of the sample model.
class UiSheetTest : public RootedTest {
protected:
    void SetUp() override
    {
        const std::string model = root_.Path() + "/model";
        fs::copy(SourceDir() + "/models/qvsample", model, fs::copy_options::recursive);
        nlohmann::json manifest;
        std::ifstream(model + "/model.json") >> manifest;
        manifest["configFile"] = "qvuirec.dll";
        manifest["plugins"].erase("qvui.dll");
        manifest["plugins"]["qvuirec.dll"] = "libqvuirec.so";
        for (auto& file : manifest["dependentFiles"])
            if (file == "qvui.dll") file = "qvuirec.dll";
        std::ofstream(model + "/model.json") << manifest.dump();
        std::string out;
        ASSERT_EQ(RunHost(root_.Path(), "printer add 'Sheet Printer' --model '" + model + "'", &out), 0) << out;
    }
    int Ui(const std::string& args, const std::string& script, std::string* out)
    {
        const std::string file = root_.Path() + "/script.txt";
        std::ofstream(file) << script;
        return RunHost(root_.Path(), "ui 'Sheet Printer' " + args + " --script '" + file + "'", out);
    }
};

TEST_F(UiSheetTest, TheTreePageShowsTheOptionChosen)
{
    std::string out;
    ASSERT_EQ(Ui("DOCPROP --trace",
                 "tab \"Options\"\n"
                 "select SysTreeView32[0] \"Paper: A4\"\n"
                 "select ComboBox[0] \"Letter\"\n"
                 "expect SysTreeView32[0] selected \"Paper: Letter\"\n"
                 "press Cancel\n",
                 &out),
              1)
        << out;
    EXPECT_NE(out.find("result CANCEL\n"), std::string::npos) << out;
    // The trace: the sheet function's INIT (0) first, the plug-in's first page made, the option chosen on the tree
    // page reaching the OPTITEM callback (SEL_CHANGED, 0) with its new selection, and DESTROY (2) last.
    const std::size_t init = out.find("trace sheet function reason=0\n");
    const std::size_t page = out.find("trace dialog \"General\" WM_INITDIALOG\n");
    const std::size_t chosen = out.find("trace OPTITEM callback reason=0 item=Paper sel=1\n");
    const std::size_t destroy = out.find("trace sheet function reason=2\n");
    EXPECT_LT(init, page) << out;
    EXPECT_LT(page, chosen) << out;
    EXPECT_LT(chosen, destroy) << out;
    EXPECT_NE(destroy, std::string::npos) << out;
    // A tab asked for while a page's own window is not a sheet's: a verb the window does not offer.
    EXPECT_EQ(Ui("DOCPROP", "tab \"Nowhere\"\npress Cancel\n", &out), 2) << out;
    EXPECT_NE(out.find("script:1: no tab \"Nowhere\" in \"Sheet Printer Printing Preferences\""), std::string::npos)
        << out;
    // Layout names come from the printer's model: one it lacks, and one whose item the test plug-in's sheet does not
    // show as the model's own sheet would.
    EXPECT_EQ(Ui("DOCPROP", "click @Nothing\n", &out), 2) << out;
    EXPECT_NE(out.find("script:1: @Nothing: the model's layout has no element \"Nothing\""), std::string::npos)
        << out;
    EXPECT_EQ(Ui("DOCPROP", "\nclick @CMB_T013_PaperSize\n", &out), 2) << out;
    EXPECT_NE(out.find("script:2: @CMB_T013_PaperSize"), std::string::npos) << out;
}

TEST_F(UiSheetTest, AnApplicationsDevmodeIsWrittenAfterOkOnly)
{
    const std::string file = root_.Path() + "/app.devmode";
    std::string out;
    // Cancel writes nothing, and a file there stays as it was.
    std::ofstream(file) << "before";
    EXPECT_EQ(Ui("DOCPROP Copies=3 --as application --devmode-out '" + file + "'", "press Cancel\n", &out), 1) << out;
    std::stringstream kept;
    kept << std::ifstream(file).rdbuf();
    EXPECT_EQ(kept.str(), "before");
    // A script error writes nothing either.
    EXPECT_EQ(Ui("DOCPROP Copies=3 --as application --devmode-out '" + file + "'", "expect window \"No\"\n", &out), 2)
        << out;
    kept.str("");
    kept << std::ifstream(file).rdbuf();
    EXPECT_EQ(kept.str(), "before");

    ASSERT_EQ(Ui("DOCPROP Copies=3 --as application --devmode-out '" + file + "'", "press OK\n", &out), 0) << out;
    EXPECT_NE(out.find("result OK\n"), std::string::npos) << out;
    // The file is the DEVMODE: dmCopies (a short at byte 86 of DEVMODEW) is 3, and the printer reads it back.
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 88u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[86]) | (static_cast<unsigned char>(bytes[87]) << 8), 3);
    ASSERT_EQ(RunHost(root_.Path(), "devmode 'Sheet Printer' show '" + file + "'", &out), 0) << out;
    EXPECT_NE(out.find("dmCopies=3"), std::string::npos) << out;
}

TEST_F(UiSheetTest, ThePreferencesOpenUnderTheirTitleAndAreCancelledWithoutAScript)
{
    std::string out;
    const std::string folder = root_.Path() + "/start";
    EXPECT_EQ(RunHost(root_.Path(), "ui 'Sheet Printer' DOCPROP --png '" + folder + "'", &out), 1) << out;
    EXPECT_EQ(UiFileBytes(folder + "/001-start.png").substr(1, 3), "PNG");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    EXPECT_EQ(RunHost(root_.Path(), "ui 'Sheet Printer' DOCPROP --dump", &out), 1) << out;
    EXPECT_EQ(out.rfind("#32770 #0 \"Sheet Printer Printing Preferences\"", 0), 0u) << out;
    EXPECT_NE(out.find("SysTabControl32"), std::string::npos) << out;
    EXPECT_NE(out.find("result CANCEL\n"), std::string::npos) << out;
    // Usage errors come before anything opens.
    const struct {
        const char* args;
        const char* says;
    } kUsage[] = {
        {"DOCPROP --devmode-out x.devmode", "--devmode-out needs --as application"},
        {"DOCPROP --as application --devmode-out /nowhere/at/all/x.devmode", "does not exist"},
        {"DEVPROP --as defaults", "--as is for the document sheet"},
        {"SHEET", "is not a sheet"},
    };
    for (const auto& c : kUsage) {
        EXPECT_EQ(RunHost(root_.Path(), std::string("ui 'Sheet Printer' ") + c.args, &out), 4) << c.args;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
    }
    EXPECT_EQ(RunHost(root_.Path(), "ui 'No Such Printer' DOCPROP", &out), 3) << out;
}

// The start page of the test plug-in's printing preferences as the command pictures it, fonts pinned (the tests'
// DejaVu Sans alone), compared with its golden picture: the sheet's caption, its tabs and the plug-in's first page.
// "qvhost print" prints through a device context, so the plug-in's document events can refuse the job: exit 1,
// the refusal with the plug-in's last error in words, and no file. A hand-over file needs a job the events do not
// announce.
TEST_F(UiSheetTest, PrintTellsWhyTheDocumentEventsRefusedTheJob)
{
    const std::string pdf = root_.Path() + "/blank.pdf", file = root_.Path() + "/out.rkq";
    std::ofstream(pdf, std::ios::binary) << MakePdf({""}, 595, 842);
    const struct {
        const char* mode;
        const char* why;
    } kCases[] = {{"refusestart", "cancelled by the user"}, {"refusepost", "Access is denied"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mode);
        std::string out;
        ASSERT_EQ(RunHost(root_.Path(), std::string("reg add 'HKCU\\Software\\QV\\UiRecorder' Mode REG_SZ ") + c.mode,
                          &out),
                  0)
            << out;
        EXPECT_EQ(RunHost(root_.Path(), "print 'Sheet Printer' '" + pdf + "' -o '" + file + "'", &out), 1);
        EXPECT_EQ(out, "qvhost print: " + pdf + ": the document events refused the job: " + c.why + "\n");
        EXPECT_FALSE(fs::exists(file));
    }
    std::string out;
    EXPECT_EQ(RunHost(root_.Path(), "print 'Sheet Printer' '" + pdf + "' -o '" + file + "' --handover '" + pdf + "'",
                      &out),
              2)
        << out;
}

TEST_F(UiSheetTest, TheStartPageLooksAsItsGoldenPicture)
{
    InstallTestScreenFont();
    const std::string folder = root_.Path() + "/pictures";
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "ui 'Sheet Printer' DOCPROP --png '" + folder + "'", &out), 1) << out;
    ExpectLikeGolden(folder + "/001-start.png", SourceDir() + "/tests/host/golden/sheet-printer-start.png");
}

// The sample printer with its own user-interface plug-in: the sheet is the plug-in's, its pages the sample's
// templates.
class UiSampleTest : public SamplePrinterTest {
protected:
    int Ui(const std::string& args, const std::string& script, std::string* out)
    {
        const std::string file = root_.Path() + "/script.txt";
        std::ofstream(file) << script;
        return RunHost(root_.Path(), "ui 'QV Sample' " + args + " --script '" + file + "'", out);
    }
    // The status monitor stand-in's record of its starts once one is complete: the shell does not wait for it.
    static std::string MonitorRecord()
    {
        const std::string path = qvp::MapPath(u"C:\\ProgramData\\Velquist\\StatusMonitor\\launches.txt");
        std::string record;
        for (int tries = 0; tries < 200; ++tries) {
            std::ifstream file(path);
            record.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            if (record.find("end\n") != std::string::npos) break;
            usleep(50 * 1000);
        }
        return record;
    }
    std::string Settings()
    {
        std::string out;
        EXPECT_EQ(RunHost(root_.Path(), "settings 'QV Sample' 2>/dev/null", &out), 0) << out;
        return out;
    }
    // How often the printer's settings were saved while run ran, by any process: every save opens the printer's
    // save lock file once, and nothing else these sheets do opens it. The opens are watched in its folder.
    template <typename Run>
    int SavesDuring(Run run)
    {
        const fs::path lock = qvp::MapPath(Qvpf::CSettingsSaveLock::LockPath(u"QV Sample"));
        fs::create_directories(lock.parent_path());
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(watch, 0);
        EXPECT_GE(inotify_add_watch(watch, lock.parent_path().c_str(), IN_OPEN), 0);
        run();
        int saves = 0;
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t got; (got = read(watch, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len && lock.filename() == event->name) ++saves;
                at += sizeof(inotify_event) + event->len;
            }
        }
        close(watch);
        return saves;
    }
};

// The sample's defaults (feature set "WS", bidirectional communication "On") start the status monitor when the
// basic tab opens: its stand-in records the printer's name without the update switch and the hand-over values,
// polling every 10 seconds. The start does not wait for the program, so its record is awaited.
TEST_F(UiSampleTest, OpeningTheBasicTabStartsTheStatusMonitorWithItsHandOverValues)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "platform unset shell.record-programs", &out), 0) << out;
    EXPECT_EQ(Ui("DOCPROP", "press \"Cancel\"\n", &out), 1) << out;
    const std::string record = MonitorRecord();
    EXPECT_NE(record.find("command: \"QV Sample\"\n"), std::string::npos) << record;
    EXPECT_EQ(record.find("-u"), std::string::npos) << record;
    EXPECT_NE(record.find("PollingInterval=10\n"), std::string::npos) << record;
    EXPECT_EQ(record.find("command:", record.find("command:") + 1), std::string::npos) << "one start: " << record;
}

// With the "QV" feature set the Basic tab starts nothing as it opens, even with that set's bidirectional switch
// ("GetTrayInfomation") on; its status button still starts the monitor, with the update switch: the stand-in
// records that one start alone.
TEST_F(UiSampleTest, WithTheQvFeatureSetOnlyTheStatusButtonStartsTheMonitor)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "platform unset shell.record-programs", &out), 0) << out;
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample' --scope printer pfsst_FeatureSet=QV GetTrayInfomation=On",
                      &out),
              0)
        << out;
    EXPECT_EQ(Ui("DOCPROP", "click @BTN_T013_InvokeEWS\npress \"Cancel\"\n", &out), 1) << out;
    // A start by the page would have come first; a late one is given the time to show.
    MonitorRecord();
    usleep(300 * 1000);
    const std::string record = MonitorRecord();
    EXPECT_EQ(record.rfind("command: \"QV Sample\" -u\n", 0), 0u) << record;
    EXPECT_EQ(record.find("command:", 1), std::string::npos) << "one start: " << record;
}

TEST_F(UiSampleTest, ThePreferencesOpenAtTheirTabsAndCloseWithOk)
{
    const std::string before = Settings();
    std::string out;
    EXPECT_EQ(SavesDuring([&] { EXPECT_EQ(Ui("DOCPROP --trace", "tab \"Finishing\"\npress OK\n", &out), 0) << out; }),
              1);
    EXPECT_NE(out.find("result OK\n"), std::string::npos) << out;
    // The sheet function saw the result of OK (SET_RESULT, 3) before its DESTROY (2).
    const std::size_t result = out.find("trace sheet function reason=3\n");
    EXPECT_NE(result, std::string::npos) << out;
    EXPECT_LT(result, out.find("trace sheet function reason=2\n")) << out;
    // Nothing was changed: no setting is reported or kept changed. The sheet sets the paper again when it hands
    // its settings back, which remembers no form for the paper the DEVMODE already shows.
    EXPECT_EQ(out.find("changed "), std::string::npos) << out;
    std::string after = Settings();
    EXPECT_EQ(ListedOption(after, "SelectedFormName"), ListedOption(before, "SelectedFormName"));
    for (const char* feature : {"PaperSize", "Copies", "Duplex", "Staple", "OutputBin", "JobComment", "ColorMode"})
        EXPECT_EQ(ListedOption(after, feature), ListedOption(before, feature)) << feature;
    // The printer sheet opens at its configuration tab; Cancel saves nothing.
    EXPECT_EQ(SavesDuring([&] { EXPECT_EQ(Ui("DEVPROP", "tab \"Configuration\"\npress Cancel\n", &out), 1) << out; }),
              0);
}

TEST_F(UiSampleTest, AnApplicationsCopiesComeBackInItsDevmodeAndTheUsersSettingsStay)
{
    const std::string before = Settings();
    const std::string file = root_.Path() + "/app.devmode";
    std::string out;
    ASSERT_EQ(Ui("DOCPROP --as application Copies=2 --devmode-out '" + file + "'", "press OK\n", &out), 0) << out;
    EXPECT_NE(out.find("result OK\n"), std::string::npos) << out;
    ASSERT_EQ(RunHost(root_.Path(), "devmode 'QV Sample' show '" + file + "'", &out), 0) << out;
    EXPECT_NE(out.find("dmCopies=2\n"), std::string::npos) << out;
    EXPECT_EQ(Settings(), before);
}

// The fields of a DEVMODE as "qvhost devmode … show" lists them: "dmCopies" → "7"; dmFields as a number.
std::map<std::string, std::string> PublicFields(const std::string& listing)
{
    std::map<std::string, std::string> fields;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line) && line.rfind("private part", 0) != 0;) {
        if (line.rfind("  dm", 0) != 0) continue;
        // The names are texts of their own; the other lines hold numbers, a few of them to a line.
        if (line.rfind("  dmDeviceName=", 0) == 0 || line.rfind("  dmFormName=", 0) == 0) {
            fields[line.substr(2, line.find('=') - 2)] = line.substr(line.find('=') + 1);
            continue;
        }
        for (std::istringstream words(line.substr(2)); words >> line;) {
            const std::size_t at = line.find('=');
            if (at != std::string::npos) fields[line.substr(0, at)] = line.substr(at + 1);
        }
    }
    if (fields.count("dmFields")) fields["dmFields"] = std::to_string(std::stoul(fields["dmFields"], nullptr, 16));
    return fields;
}

// What an application gets back after OK says what the sheet showed: each public field a setting maps to is
// written from the settings and marked valid in dmFields, whether the setting was changed on the sheet or given
// when it opened, and its device name is the printer's. Each case also names the setting as the "changed" line
// reports it from the DEVMODE written.
TEST_F(UiSampleTest, TheApplicationsPublicFieldsAgreeWithTheSettingsAfterOk)
{
    const struct {
        const char* name;
        const char* pairs;
        const char* script;
        const char* changed;
        std::map<std::string, std::string> fields;
        DWORD bits;
    } kCases[] = {
        {"copies typed", "", "type @SPN_T013_Copies \"7\"\n", "Copies=7", {{"dmCopies", "7"}}, DM_COPIES},
        {"copies spun", "", "spin @SPN_T013_Copies up 2\n", "Copies=3", {{"dmCopies", "3"}}, DM_COPIES},
        {"copies given", "Copies=3", "", "Copies=3", {{"dmCopies", "3"}}, DM_COPIES},
        {"black and white chosen",
         "",
         "select @CMB_T013_ColorMode \"Black and White\"\n",
         "ColorMode=Mono",
         {{"dmColor", "1"}},
         DM_COLOR},
        {"black and white given", "ColorMode=Mono", "", "ColorMode=Mono", {{"dmColor", "1"}}, DM_COLOR},
        {"long edge",
         "",
         "tab \"Finishing\"\ncheck \"Long Edge\"\n",
         "Duplex=DuplexLongEdge",
         {{"dmDuplex", "2"}},
         DM_DUPLEX},
        {"landscape", "Orientation=Landscape", "", "Orientation=Landscape", {{"dmOrientation", "2"}}, DM_ORIENTATION},
        {"A4 chosen",
         "",
         "select @CMB_T013_PaperSize \"A4 (210 x 297 mm)\"\n",
         "PaperSize=A4",
         {{"dmPaperSize", "9"}, {"dmPaperWidth", "2100"}, {"dmPaperLength", "2970"}, {"dmFormName", "A4"}},
         DM_PAPERSIZE | DM_FORMNAME},
        {"1200 dpi",
         "Resolution=1200dpi",
         "",
         "Resolution=1200dpi",
         {{"dmPrintQuality", "1200"}, {"dmYResolution", "1200"}},
         DM_PRINTQUALITY | DM_YRESOLUTION},
        {"thick paper",
         "",
         "tab \"Paper\"\nselect @CMB_T003_PaperType \"Thick\"\n",
         "MediaType=Thick",
         {{"dmMediaType", "257"}},
         DM_MEDIATYPE},
        {"tray 2", "InputBin=Tray2", "", "InputBin=Tray2", {{"dmDefaultSource", "258"}}, DM_DEFAULTSOURCE},
        {"collated", "Collate=On", "", "Collate=On", {{"dmCollate", "1"}}, DM_COLLATE},
    };
    const std::string file = root_.Path() + "/app.devmode";
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string out;
        ASSERT_EQ(Ui(std::string("DOCPROP --as application --devmode-out '") + file + "' " + c.pairs,
                     std::string(c.script) + "press \"OK\"\n", &out),
                  0)
            << out;
        EXPECT_NE(out.find(std::string("\nchanged ") + c.changed + "\n"), std::string::npos) << out;
        ASSERT_EQ(RunHost(root_.Path(), "devmode 'QV Sample' show '" + file + "'", &out), 0) << out;
        const auto fields = PublicFields(out);
        for (const auto& [field, value] : c.fields) {
            ASSERT_TRUE(fields.count(field)) << field << " in\n" << out;
            EXPECT_EQ(fields.at(field), value) << field;
        }
        EXPECT_EQ(std::stoul(fields.at("dmFields")) & c.bits, c.bits) << out;
        EXPECT_EQ(fields.at("dmDeviceName"), "QV Sample");
    }
}

// The printing defaults keep what they change for every user of the printer: the public fields of the printer's
// default DEVMODE follow the copies typed and the colour chosen, applied before OK.
TEST_F(UiSampleTest, ThePrintingDefaultsKeepThePublicFieldsForEveryUser)
{
    std::string out;
    ASSERT_EQ(Ui("DOCPROP --as defaults",
                 "type @SPN_T013_Copies \"4\"\nselect @CMB_T013_ColorMode \"Black and White\"\npress \"Apply\"\n"
                 "press \"OK\"\n",
                 &out),
              0)
        << out;
    EXPECT_NE(out.find("changed Copies=4\n"), std::string::npos) << out;
    qvp::ScopedPrinter printer;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"QV Sample"), qvp::Out(printer), nullptr));
    DWORD needed = 0;
    GetPrinterW(printer.get(), 8, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    ASSERT_TRUE(GetPrinterW(printer.get(), 8, info.data(), needed, &needed));
    const DEVMODEW* devmode = reinterpret_cast<const PRINTER_INFO_8W*>(info.data())->pDevMode;
    ASSERT_NE(devmode, nullptr);
    EXPECT_EQ(devmode->dmCopies, 4);
    EXPECT_EQ(devmode->dmColor, DMCOLOR_MONOCHROME);
    EXPECT_EQ(devmode->dmFields & (DM_COPIES | DM_COLOR), DWORD{DM_COPIES | DM_COLOR});
    EXPECT_EQ(std::u16string(devmode->dmDeviceName), u"QV Sample");
}

// The line of a dump that shows the item, or an empty text.
std::string DumpLine(const std::string& dump, const std::string& item)
{
    const size_t at = dump.find(item);
    if (at == std::string::npos) return {};
    const size_t start = dump.rfind('\n', at) + 1;
    return dump.substr(start, dump.find('\n', at) - start);
}

// What a person does on the preferences, each session from the sample's defaults: the status, the lines the
// command prints in their order, and the options kept afterwards.
TEST_F(UiSampleTest, SessionsOnThePreferencesEndAndKeepAsAPersonExpects)
{
    const struct {
        const char* name;
        std::vector<std::string> pairs;
        const char* script;
        int status;
        std::vector<std::string> lines;     // in this order
        std::vector<std::string> notLines;  // nowhere in the output
        std::vector<std::pair<std::string, std::string>> kept;
    } kCases[] = {
        // The zoom text under the paper: the paper's name without its size, then the RKQ zoom text of 100 %.
        {"zoom text",
         {},
         "select @CMB_T013_PaperSize \"A4 (210 x 297 mm)\"\n"
         "expect @TXT_T013_PaperSizeZoomInfo text \"A4 (100%)\"\n"
         "press \"OK\"\n",
         0,
         {"result OK\n", "changed PaperSize=A4\n"},
         {},
         {{"PaperSize", "A4"}}},
        {"basic tab",
         {},
         "select @CMB_T013_ColorMode \"Black and White\"\n"
         "type @EDT_T013_JobComment \"Quarterly report\"\n"
         "spin @SPN_T013_Copies up 2\n"
         "expect @SPN_T013_Copies text \"3\"\n"
         "expect @EDT_T013_JobComment text \"Quarterly report\"\n"
         "press \"OK\"\n",
         0,
         {"result OK\n", "changed ColorMode=Mono\n", "changed Copies=3\n", "changed JobComment=Quarterly report\n"},
         {},
         // Black and white prints grey without halftoning, which is what the colour mode is worked out from.
         {{"ColorMode", "Mono"},
          {"Copies", "3"},
          {"JobComment", "Quarterly report"},
          {"OutputColor", "Gray"},
          {"HalftonePrint", "Off"}}},
        {"refused staple",
         {},
         "select @CMB_T013_PaperSize \"A5 (148 x 210 mm)\"\n"
         "tab \"Finishing\"\n"
         "select @CMB_T002_Staple \"Top Left\"\n"
         "expect window \"Setting conflict\"\n"
         "dump\n"
         "press \"OK\"\n"
         "expect @CMB_T002_Staple selected \"Off\"\n"
         "press \"Cancel\"\n",
         1,
         {"\"Staple cannot be set to Top Left with the current settings:\\n    Paper Size: A5 (148 x 210 mm)\"",
          "result CANCEL\n"},
         {"changed "},
         {{"PaperSize", "Letter"}, {"Staple", "None"}}},
        {"staple moves the tray back",
         {},
         "tab \"Finishing\"\n"
         "select @CMB_T002_OutputBin \"Face Up\"\n"
         "select @CMB_T002_Staple \"Top Left\"\n"
         "expect @CMB_T002_OutputBin selected \"Face Down\"\n"
         "press \"OK\"\n",
         0,
         {"result OK\n", "changed Staple=Corner\n"},
         {"changed OutputBin="},
         {{"Staple", "Corner"}, {"OutputBin", "Standard"}}},
        {"radio button",
         {},
         "tab \"Finishing\"\ncheck \"Short Edge\"\nexpect \"Long Edge\" unchecked\npress \"OK\"\n",
         0,
         {"result OK\n", "changed Duplex=DuplexShortEdge\n"},
         {},
         {{"Duplex", "DuplexShortEdge"}}},
        {"password",
         {},
         "tab \"Finishing\"\ntype @EDT_T002_UserPassword \"abc\"\npress \"OK\"\n",
         0,
         {"result OK\n", "changed UserPassword=(protected)\n"},
         {"abc"},
         {{"UserPassword", "(protected)"}}},
        {"envelope dims the staple",
         {"PaperSize=Envelope"},
         "tab \"Finishing\"\nexpect @CMB_T002_Staple disabled\npress \"Cancel\"\n",
         1,
         {"result CANCEL\n"},
         {"changed "},
         {{"PaperSize", "Letter"}}},
        // A job type that needs an entry: its dialog opens as it is chosen, and while the user ID is missing the
        // sheet names it (message 07) and opens the dialog again on the field. The sample asks for a pass code of
        // at least four digits, so the finished entry has one.
        {"secure print",
         {},
         "select @CMB_T013_JobType \"Secure Print\"\n"
         "expect window \"Secure Print\"\n"
         "press \"OK\"\n"
         "press \"OK\"\n"
         "expect window \"Setting conflict\"\n"
         "expect message \"Job Type cannot be set to Secure Print with the current settings:\\n"
         "    User ID: (no user ID entered)\"\n"
         "press \"OK\"\n"
         "expect window \"Secure Print\"\n"
         "expect @EDT_D002_SecurePrintUserID focused\n"
         "type @EDT_D002_SecurePrintUserID \"alice\"\n"
         "type @EDT_D002_SecurePrintPasscode \"2468\"\n"
         "press \"OK\"\n"
         "press \"OK\"\n",
         0,
         {"result OK\n", "changed JobType=SecurePrint\n", "changed SecurePrintUserID=alice\n"},
         {"2468"},
         {{"JobType", "SecurePrint"}, {"SecurePrintUserID", "alice"}}},
        {"secure print left without a user ID",
         {},
         "select @CMB_T013_JobType \"Secure Print\"\n"
         "press \"OK\"\n"
         "press \"OK\"\n"
         "expect message \"Job Type cannot be set to Secure Print with the current settings:\\n"
         "    User ID: (no user ID entered)\"\n"
         "press \"OK\"\n"
         "expect window \"Secure Print\"\n"
         "press \"Cancel\"\n"
         "expect window \"QV Sample Printing Preferences\"\n"
         "press \"Cancel\"\n",
         1,
         {"result CANCEL\n"},
         {"changed "},
         {{"JobType", "NormalPrint"}, {"SecurePrintUserID", ""}}},
        // The link picture asks the printer's status monitor every 5 seconds; with no link, and none coming, the
        // polls change nothing the sheet shows, so Apply stays off.
        {"link picture polls quietly",
         {},
         "tab \"Paper\"\n"
         "wait 20000\n"
         "expect @BMP_T003_BidiLink hidden\n"
         "expect \"Apply\" disabled\n"
         "press \"Cancel\"\n",
         1,
         {"result CANCEL\n"},
         {"changed "},
         {}},
        {"unknown verb",
         {},
         "type @EDT_T013_JobComment \"Lost\"\nfly away\npress \"OK\"\n",
         2,
         {"script:2: unknown verb \"fly\""},
         {"result "},
         {{"JobComment", "Sample"}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempRoot root;
        std::string out;
        fs::copy(SourceDir() + "/models/qvsample", root.Path() + "/model", fs::copy_options::recursive);
        ASSERT_EQ(RunHost(root.Path(), "printer add 'QV Sample' --model '" + root.Path() + "/model'", &out), 0)
            << out;
        ASSERT_EQ(RunHost(root.Path(), "platform set shell.record-programs 1", &out), 0) << out;
        const std::string file = root.Path() + "/script.txt";
        std::ofstream(file) << c.script;
        std::string pairs;
        for (const auto& pair : c.pairs) pairs += " " + pair;
        EXPECT_EQ(RunHost(root.Path(), "ui 'QV Sample' DOCPROP" + pairs + " --script '" + file + "'", &out), c.status)
            << out;
        size_t from = 0;
        for (const auto& line : c.lines) {
            const size_t at = out.find(line, from);
            EXPECT_NE(at, std::string::npos) << line << " after " << from << " in\n" << out;
            if (at != std::string::npos) from = at + line.size();
        }
        for (const auto& absent : c.notLines)
            EXPECT_EQ(out.find(absent), std::string::npos) << absent << " in\n" << out;
        std::string listing;
        ASSERT_EQ(RunHost(root.Path(), "settings 'QV Sample' 2>/dev/null", &listing), 0) << listing;
        for (const auto& [feature, option] : c.kept) EXPECT_EQ(ListedOption(listing, feature), option) << feature;
        // What the user typed as a password is kept nowhere in the clear.
        if (std::string(c.name) == "password") {
            for (const auto& entry : fs::recursive_directory_iterator(root.Path())) {
                if (!entry.is_regular_file() || entry.path() == file ||
                    entry.path().string().find("/spool/drivers/") != std::string::npos)
                    continue;
                EXPECT_EQ(UiFileBytes(entry.path().string()).find("abc"), std::string::npos) << entry.path();
            }
        }
    }
}

// The colour mode is worked out again from the output colour whenever the sheet's settings are applied: the mode
// the user picks holds across sessions, both ways, because the output colour follows it.
TEST_F(UiSampleTest, TheColorModeChosenHoldsInTheNextSession)
{
    std::string out;
    ASSERT_EQ(Ui("DOCPROP", "select @CMB_T013_ColorMode \"Black and White\"\npress \"OK\"\n", &out), 0) << out;
    EXPECT_NE(out.find("changed ColorMode=Mono\n"), std::string::npos) << out;
    std::string listing = Settings();
    EXPECT_EQ(ListedOption(listing, "ColorMode"), "Mono");
    EXPECT_EQ(ListedOption(listing, "OutputColor"), "Gray");

    ASSERT_EQ(Ui("DOCPROP",
                 "expect @CMB_T013_ColorMode selected \"Black and White\"\n"
                 "select @CMB_T013_ColorMode \"Color\"\n"
                 "press \"OK\"\n",
                 &out),
              0)
        << out;
    EXPECT_NE(out.find("changed ColorMode=Color\n"), std::string::npos) << out;
    listing = Settings();
    EXPECT_EQ(ListedOption(listing, "ColorMode"), "Color");
    EXPECT_EQ(ListedOption(listing, "OutputColor"), "Auto");
}

// With the printer's tooltips turned off, the Basic page still explains its controls and the Paper page does not;
// with the standard rule both do. The tip shown is the one of the control under the mouse.
TEST_F(UiSampleTest, TheBasicPageKeepsItsTooltipsWhenThePrinterTurnsThemOff)
{
    const char* script =
        "hover @BTN_T013_InvokeEWS\n"
        "dump\n"
        "tab \"Paper\"\n"
        "hover @BTN_T003_CustomPaperSize\n"
        "dump\n"
        "press \"Cancel\"\n";
    const struct {
        const char* setting;
        bool paperTip;
    } kCases[] = {{"Standard", true}, {"Off", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.setting);
        std::string out;
        ASSERT_EQ(RunHost(root_.Path(),
                          std::string("settings 'QV Sample' pfsst_UseToolTip=") + c.setting + " --scope printer",
                          &out),
                  0)
            << out;
        ASSERT_EQ(Ui("DOCPROP", script, &out), 1) << out;
        EXPECT_NE(out.find("tooltips_class32 #0 \"Printer Status\" "), std::string::npos) << out;
        EXPECT_EQ(out.find("tooltips_class32 #0 \"Custom Paper Size...\" ") != std::string::npos, c.paperTip) << out;
    }
}

// Numbers and a text typed into the Basic page's fields are kept however the page is left, each field in turn the
// one that still holds the focus then (typed last): by another tab, by the sheet's page keys, by Enter (the default
// button, OK) and by Apply. Each leave types values of its own, so a value lost in one of them cannot be one an
// earlier leave kept.
TEST_F(UiSampleTest, TypedValuesAreKeptHoweverThePageIsLeft)
{
    const struct {
        const char* leave;
        const char* focused;                                     // the field typed last
        std::vector<std::pair<std::string, std::string>> typed;  // field, then text, in the order of the page
        const char* after;
        bool applyFollowsTyping = false;  // Apply is disabled before the first field is typed, enabled right after
    } kLeaves[] = {
        {"another tab",
         "@SPN_T013_Copies",
         {{"CustomPageWidth", "2000"}, {"CustomPageLength", "2500"}, {"Copies", "12"}, {"JobComment", "By a tab"}},
         "tab \"Finishing\"\ntab \"Basic\"\nexpect @SPN_T013_Copies text \"12\"\npress \"OK\"\n"},
        {"page keys",
         "@SPN_T013_CustomPageWidth",
         {{"CustomPageWidth", "2001"}, {"CustomPageLength", "2501"}, {"Copies", "13"}, {"JobComment", "By the keys"}},
         "key Ctrl+PageDown\nexpect @CMB_T002_Staple visible\nkey Ctrl+Shift+Tab\n"
         "expect @SPN_T013_CustomPageWidth text \"2001\"\npress \"OK\"\n"},
        {"Enter",
         "@SPN_T013_CustomPageLength",
         {{"CustomPageWidth", "2002"}, {"CustomPageLength", "2502"}, {"Copies", "14"}, {"JobComment", "By Enter"}},
         "key Enter\n"},
        // The sheet stays open and Cancel then keeps what Apply kept.
        {"Apply",
         "@EDT_T013_JobComment",
         {{"CustomPageWidth", "2003"}, {"CustomPageLength", "2503"}, {"Copies", "15"}, {"JobComment", "By Apply"}},
         "press \"Apply\"\nexpect \"Apply\" disabled\npress \"Cancel\"\n",
         true},
    };
    const std::map<std::string, std::string> kFields = {{"CustomPageWidth", "@SPN_T013_CustomPageWidth"},
                                                        {"CustomPageLength", "@SPN_T013_CustomPageLength"},
                                                        {"Copies", "@SPN_T013_Copies"},
                                                        {"JobComment", "@EDT_T013_JobComment"}};
    for (const auto& c : kLeaves) {
        SCOPED_TRACE(c.leave);
        std::string others, last;
        for (const auto& [feature, text] : c.typed) {
            std::string line = "type " + kFields.at(feature) + " \"" + text + "\"\n";
            if (c.applyFollowsTyping && others.empty() && kFields.at(feature) != c.focused)
                line = "expect \"Apply\" disabled\n" + line + "expect \"Apply\" enabled\n";
            (kFields.at(feature) == c.focused ? last : others) += line;
        }
        std::string out;
        EXPECT_EQ(Ui("DOCPROP PaperSize=SpecifySize", others + last + c.after, &out), 0) << out;
        const std::string listing = Settings();
        for (const auto& [feature, text] : c.typed) EXPECT_EQ(ListedOption(listing, feature), text) << feature;
    }
}

// A number out of its field's range is refused however the page is left: the field's range message, the page
// stays with the field showing the kept value, and nothing is kept. Passing through a field changes nothing, so
// Apply stays disabled; typing enables it.
TEST_F(UiSampleTest, ANumberOutOfRangeIsRefusedWithItsMessageAndThePageStays)
{
    const struct {
        const char* field;
        const char* typed;
        const char* leave;
        const char* message;
        const char* shown;
    } kCases[] = {
        {"@SPN_T013_Copies", "0", "tab \"Finishing\"", "Copies takes a value from 1 to 999.", "1"},
        {"@SPN_T013_CustomPageWidth", "100", "key Ctrl+Tab", "Custom Width takes a value from 889 to 2970.", "2100"},
        {"@SPN_T013_CustomPageLength", "9999", "key Enter", "Custom Length takes a value from 1270 to 4572.", "2970"},
        {"@SPN_T013_Copies", "00", "key Ctrl+PageUp", "Copies takes a value from 1 to 999.", "1"},
    };
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample' PaperSize=SpecifySize", &out), 0) << out;
    const std::string before = Settings();
    std::string script = "expect \"Apply\" disabled\nclick @SPN_T013_Copies\nkey Tab\nexpect \"Apply\" disabled\n";
    for (const auto& c : kCases) {
        script += std::string("type ") + c.field + " \"" + c.typed + "\"\nexpect \"Apply\" enabled\n" + c.leave +
                  "\nexpect message \"" + c.message + "\"\npress \"OK\"\n" + "expect " + c.field +
                  " visible\nexpect " + c.field + " text \"" + c.shown + "\"\n";
    }
    script += "press \"Cancel\"\n";
    EXPECT_EQ(Ui("DOCPROP", script, &out), 1) << out;
    EXPECT_NE(out.find("result CANCEL\n"), std::string::npos) << out;
    EXPECT_EQ(Settings(), before);
}

// The device settings open from the printer sheet's configuration tab at their paper lists: an administrator's
// choice is kept in the printer's data; without the right to administer the printer the field is dimmed.
TEST_F(UiSampleTest, TheDeviceSettingsKeepAnAdministratorsChoice)
{
    std::string out;
    ASSERT_EQ(Ui("DEVPROP",
                 "click @BTN_T001_DeviceSettings\n"
                 "expect window \"Device Settings\"\n"
                 "uncheck @CHK_C001_DisplayOversizedPaper\n"
                 "press \"OK\"\n"
                 "press \"OK\"\n",
                 &out),
              0)
        << out;
    EXPECT_NE(out.find("result OK\n"), std::string::npos) << out;
    EXPECT_NE(out.find("changed DisplayOversizedPaper=Off\n"), std::string::npos) << out;
    EXPECT_EQ(ListedOption(Settings(), "DisplayOversizedPaper"), "Off");
    // Without the right: the field cannot be changed, and cancelling keeps what the administrator chose.
    ASSERT_EQ(RunHost(root_.Path(), "platform set user.admin 0", &out), 0) << out;
    EXPECT_EQ(Ui("DEVPROP",
                 "click @BTN_T001_DeviceSettings\n"
                 "expect @CHK_C001_DisplayOversizedPaper disabled\n"
                 "press \"Cancel\"\n"
                 "press \"Cancel\"\n",
                 &out),
              1)
        << out;
    EXPECT_EQ(ListedOption(Settings(), "DisplayOversizedPaper"), "Off");
}

// The printer's own values, kept by an administrator, stay through OK on the printer sheet when nothing was
// changed, also when that sheet is the first to open and builds the printer's default DEVMODE: the first margin
// entry keeps its paper (A4, where the locale's default paper is Letter) and its margin, the device settings
// their choice.
TEST_F(UiSampleTest, OkOnThePrinterSheetKeepsThePrintersValues)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(),
                      "settings 'QV Sample' MarginsEntry1_Left=600 DisplayOversizedPaper=Off --scope printer", &out),
              0)
        << out;
    ASSERT_EQ(Ui("DEVPROP", "press \"OK\"\n", &out), 0) << out;
    EXPECT_NE(out.find("result OK\n"), std::string::npos) << out;
    for (const char* feature : {"MarginsEntry1_", "DisplayOversizedPaper"})
        EXPECT_EQ(out.find(std::string("changed ") + feature), std::string::npos) << out;
    const std::string after = Settings();
    EXPECT_EQ(ListedOption(after, "MarginsEntry1_PaperSize"), "A4");
    EXPECT_EQ(ListedOption(after, "MarginsEntry1_Left"), "600");
    EXPECT_EQ(ListedOption(after, "DisplayOversizedPaper"), "Off");
}

// The colour of the text of a dimmed field as the sheet draws it: the system's grey text.
TEST_F(UiSampleTest, ADimmedFieldShowsItsTextInGrey)
{
    const std::string folder = root_.Path() + "/pictures";
    std::string out;
    ASSERT_EQ(Ui("DOCPROP PaperSize=Envelope --png '" + folder + "'",
                 "tab \"Finishing\"\nexpect @CMB_T002_Staple disabled\ndump\npng finishing\npress \"Cancel\"\n",
                 &out),
              1)
        << out;
    // The field's rectangle in the window's client coordinates; the client area starts in the picture below the
    // window's 1-pixel frame and 23-pixel caption.
    const int left = -1, top = -24;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    const std::string field = DumpLine(out, "ComboBox #1204 ");
    ASSERT_EQ(std::sscanf(field.substr(field.rfind(' ') + 1).c_str(), "%d,%d,%d,%d", &x1, &y1, &x2, &y2), 4) << field;
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadPngRgb(folder + "/001-finishing.png", &rgb, &width, &height));
    const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
    const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    int greyPixels = 0, textPixels = 0;
    // The field's text part, inside its border and left of its arrow button.
    for (int y = y1 + 3; y < y2 - 3; ++y) {
        for (int x = x1 + 3; x < x2 - (y2 - y1); ++x) {
            const int px = x - left, py = y - top;
            ASSERT_TRUE(px >= 0 && py >= 0 && px < width && py < height);
            const uint8_t* p = &rgb[(static_cast<size_t>(py) * width + px) * 3];
            const COLORREF c = RGB(p[0], p[1], p[2]);
            greyPixels += c == grey;
            textPixels += c == text;
        }
    }
    EXPECT_GT(greyPixels, 10);
    EXPECT_EQ(textPixels, 0);
}

// The finishing preview of the Finishing tab: two-sided printing on the short edge adds the folded corner (row 8 of
// the one-page duplex table, at 151, 101) and the binding bar over the sheet's upper edge (row 4 of the binding-side
// table, at 95, 11), which the one-sided picture lacks; resting the mouse on the rotation icon shows its tooltip.
TEST_F(UiSampleTest, TheFinishingPreviewFollowsTheDuplexAndNamesTheOrientation)
{
    const std::string folder = root_.Path() + "/pictures";
    std::string out;
    ASSERT_EQ(Ui("DOCPROP --png '" + folder + "'",
                 "tab \"Finishing\"\ncheck @RBN_T002_DuplexNone\npng preview-simplex\n"
                 "check @RBN_T002_DuplexShortEdge\npng preview-duplex\n"
                 "hover @BMP_T016_FinishingBitmap 18 16\nwait 1000\npng preview-tip\ndump\npress \"Cancel\"\n",
                 &out),
              1)
        << out;
    EXPECT_NE(DumpLine(out, "tooltips_class32 ").find("\"Orientation: Portrait\""), std::string::npos) << out;
    // The picture's client area starts inside its 2-pixel sunken edge; the window's own client area below its
    // 1-pixel frame and 23-pixel caption.
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    const std::string picture = DumpLine(out, "Static #1209 ");
    ASSERT_EQ(std::sscanf(picture.substr(picture.rfind(' ') + 1).c_str(), "%d,%d,%d,%d", &x1, &y1, &x2, &y2), 4)
        << picture;
    const auto pixel = [&](const char* file, int x, int y) {
        std::vector<uint8_t> rgb;
        int width = 0, height = 0;
        EXPECT_TRUE(ReadPngRgb(folder + "/" + file, &rgb, &width, &height));
        const int px = x1 + 2 + x + 1, py = y1 + 2 + y + 24;
        if (px < 0 || py < 0 || px >= width || py >= height) return COLORREF(0xFFFFFFFF);
        const uint8_t* p = &rgb[(static_cast<size_t>(py) * width + px) * 3];
        return RGB(p[0], p[1], p[2]);
    };
    // The sheet's lower right corner: white paper, then the corner's fill.
    EXPECT_EQ(pixel("001-preview-simplex.png", 165, 115), RGB(255, 255, 255));
    EXPECT_EQ(pixel("002-preview-duplex.png", 165, 115), RGB(250, 215, 170));
    // Above the sheet: the texture, then the binding bar.
    EXPECT_NE(pixel("001-preview-simplex.png", 100, 12), RGB(30, 60, 160));
    EXPECT_EQ(pixel("002-preview-duplex.png", 100, 12), RGB(30, 60, 160));
    EXPECT_EQ(UiFileBytes(folder + "/003-preview-tip.png").substr(1, 3), "PNG");
}

// The start page: every control of the Basic tab shows its setting, visible and enabled.
TEST_F(UiSampleTest, TheStartPageShowsEveryControlWithItsSetting)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "ui 'QV Sample' DOCPROP --dump", &out), 1) << out;
    const struct {
        const char* item;
        const char* shows;
    } kFields[] = {
        {"Static #2010 ", "\"Paper Size:\""},
        {"ComboBox #1101 ", "\"Letter (8.5 x 11 in)\""},
        {"Edit #1102 ", "\"2100\""},
        {"msctls_updown32 #1103 ", "range=889..2970"},
        {"Edit #1104 ", "\"2970\""},
        {"msctls_updown32 #1105 ", "range=1270..4572"},
        {"Static #2040 ", "\"Copies:\""},
        {"Edit #1106 ", "\"1\""},
        {"msctls_updown32 #1107 ", "range=1..999"},
        {"Static #2030 ", "\"Color Mode:\""},
        {"ComboBox #1108 ", "\"Color\""},
        {"Static #2090 ", "\"Job Comment:\""},
        {"Edit #1109 ", "\"Sample\""},
    };
    for (const auto& f : kFields) {
        SCOPED_TRACE(f.item);
        const std::string line = DumpLine(out, f.item);
        EXPECT_NE(line.find(f.shows), std::string::npos) << line;
        EXPECT_NE(line.find(" visible enabled"), std::string::npos) << line;
    }
    EXPECT_NE(out.find("result CANCEL\n"), std::string::npos) << out;
}

// The core titles the sample's sheets: the plug-in answers a header of its own ("OEM UI Page"), which is not shown.
TEST_F(UiSampleTest, TheSheetsAreTitledByTheCore)
{
    for (const auto& [kind, caption] :
         {std::pair{"DOCPROP", "QV Sample Printing Preferences"}, std::pair{"DEVPROP", "QV Sample Properties"}}) {
        std::string out;
        ASSERT_EQ(RunHost(root_.Path(), std::string("ui 'QV Sample' ") + kind + " --dump", &out), 1) << out;
        EXPECT_EQ(out.rfind(std::string("#32770 #0 \"") + caption + "\"", 0), 0u) << out;
    }
}

// The first page of the sample's printing preferences, fonts pinned, against its golden picture.
TEST_F(UiSampleTest, TheSamplesFirstPageLooksAsItsGoldenPicture)
{
    InstallTestScreenFont();
    const std::string folder = root_.Path() + "/pictures";
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "ui 'QV Sample' DOCPROP --png '" + folder + "'", &out), 1) << out;
    ExpectLikeGolden(folder + "/001-start.png", SourceDir() + "/tests/host/golden/sample-preferences-start.png");
}

// The poster check on the sample with the application's zoom on at 400 % and the 2 x 2 poster, set as the sheet opens:
// the opening names the five watched settings but the layout (message 34), and the custom paper size dialog's OK
// names them but the paper it changed (message 25).
TEST(UiPosterCheckTest, TheOpeningAndTheCustomPaperDialogWarnOfAPosterTooLarge)
{
    TempRoot root;
    std::string out;
    fs::copy(SourceDir() + "/models/qvsample", root.Path() + "/model", fs::copy_options::recursive);
    ASSERT_EQ(RunHost(root.Path(), "printer add 'QV Sample' --model '" + root.Path() + "/model'", &out), 0) << out;
    const auto ui = [&](const std::string& script) {
        const std::string file = root.Path() + "/script.txt";
        std::ofstream(file) << script;
        return RunHost(root.Path(),
                       "ui 'QV Sample' DOCPROP PageLayout=Poster ApplicationZoom=On SpecifyZoomValue=400 --script '" +
                           file + "'",
                       &out);
    };
    // The first sheet opened after the installation warns too: building the default DEVMODE on the way must not
    // count as the sheet's own first load.
    ASSERT_EQ(ui("dump\npress \"OK\"\npress \"Cancel\"\n"), 1) << out;
    EXPECT_NE(out.find("\"Settings changed\""), std::string::npos) << out;
    EXPECT_NE(
        out.find(
            "The following settings were reset:\\n    Paper Size: Letter (8.5 x 11 in)\\n    Output Paper "
            "Size: Same as Paper Size\\n    Application Zoom: On\\n    Zoom (%): 400\\n    Poster Sheets: 2 x 2\""),
        std::string::npos)
        << out;

    ASSERT_EQ(ui("press \"OK\"\ntab \"Paper\"\nclick @BTN_T003_CustomPaperSize\n"
                 "type @EDT_D052_CustomFormName \"Short\"\ntype @SPN_D052_CustomFormWidth \"2000\"\n"
                 "type @SPN_D052_CustomFormLength \"2500\"\npress \"Save\"\npress \"OK\"\ndump\npress \"OK\"\n"
                 "press \"Cancel\"\n"),
              1)
        << out;
    EXPECT_NE(
        out.find(
            "\"Setting Paper Size to Short (7.9 x 9.8 in) changes the following settings:\\n    Output "
            "Paper Size: Same as Paper Size\\n    Application Zoom: On\\n    Zoom (%): 400\\n    Poster Sheets: 2 x 2\""),
        std::string::npos)
        << out;
}

}  // namespace
}  // namespace qvtest
