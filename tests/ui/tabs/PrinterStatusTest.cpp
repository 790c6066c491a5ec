// The status monitor as the pages start it, the printer-status button, the link picture that polls the monitor's
// "BidiLink" value on the platform clock and the maker's picture, on a dialog of the real control creator over an
// installed sample printer. Program starts are recorded (shell.record-programs), not run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/settings/PrinterUserKey.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "qvplatform/Shell.h"
#include "support/ControlFixture.h"
#include "support/PrinterAgent.h"
#include "support/SnmpAgent.h"
#include "ui/bidi/PrinterBidi.h"
#include "ui/tabs/ActionBitmap_Corporation.h"
#include "ui/tabs/Button_PrinterStatus.h"
#include "ui/tabs/StatusMonitor.h"
#include "win/spooler.h"

namespace {

using qvtest::FakeLayoutItem;

constexpr char kDialog[] = "DLG_D900_Status";
constexpr int kUpdateButton = 101;  // "InvokeBidi"
constexpr int kWebButton = 102;     // "NetworkAddress"
constexpr int kLinkPicture = 103;
constexpr int kMakerPicture = 104;

// Gives each test a freshly added sample printer and one dialog with two buttons and two pictures,
// each tied to a setting by a layout entry and a feature entry. RunDialog opens the dialog and
// drives it, SetLink stands in for the monitor program by writing its value, and the shell log
// shows what was started or opened. The base class is set up first, since the printer is installed
// below its directory.
class PrinterStatusTest : public qvtest::ControlDialogTest {
protected:
    void SetUp() override
    {
        ControlDialogTest::SetUp();
        const std::string model = root_.Path() + "/model";
        // The printer is added from this copy in the test's own directory, so the model in the
        // source tree is not the one in use.
        std::filesystem::copy(qvtest::SourceDir() + "/models/qvsample", model,
                              std::filesystem::copy_options::recursive);
        std::string out;
        ASSERT_EQ(qvtest::RunHost(root_.Path(), "printer add 'QV Sample' --model '" + model + "'", &out), 0) << out;
        PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
        // The handle stays open for the whole test. The code under test gets it through
        // data_.printer, and the tests read and write the monitor's values through the same
        // handle.
        ASSERT_TRUE(OpenPrinterW(u"QV Sample", qvp::Out(printer_), &access));
        data_.printer = printer_.get();
        // Recording has to be on before a test can start a program. Clearing the log afterwards
        // lets the tests compare its full length with the starts they caused themselves.
        qvp::SetSetting(qvp::kShellRecordProgramsSetting, "1");
        qvp::ClearShellLog();

        model_.globalAttributes = {{"*BidiEXE:", "QVBIDI.EXE"},
                                   {"*BidiDAT:", "qvbidi.dat"},
                                   {"*DeviceDLL:", "qvdevmib.dll"}};
        for (const char* name : {"CurrentDisplay", "HotKeyTable", "DecimalComma", "NetworkAddress", "CommunityName"})
            model_.AddTextFeature(name);
        model_.SetOption("NetworkAddress", std::string("192.0.2.7"));
        model_.AddFeature("Units", {"Millimeters", "Inches"});
        model_.AddFeature("InvokeBidi", {"On"});
        model_.AddFeature("BidiLinkPicture", {"On"});
        model_.AddFeature("MakerPicture", {"On"});
        model_.AddFeature("BiDirectionalCommunication", {"On", "Off"});

        // The picture library is a short JSON text that maps bitmap 500 to a file with a square of
        // 24 pixels, and the "*Bitmap:" value below names that library and number. The control
        // itself is laid out at 10 by 10 dialog units, so the picture has to change its size to
        // match the bitmap.
        std::ofstream(qvp::MapPath(u"C:\\maker.bmp"), std::ios::binary) << qvtest::SolidBmp(24, 0, 0, 255);
        std::ofstream(qvp::MapPath(u"C:\\pictures.dll"), std::ios::binary)
            << R"({"format":"qvresources/1","bitmaps":{"500":"maker.bmp"}})";
        data_.iconModule = LoadLibraryW(u"C:\\pictures.dll");
        ASSERT_NE(data_.iconModule, nullptr);
        data_.featureValues[{"MakerPicture", "*Bitmap:"}] = {"pictures.dll", "500"};
        data_.strings[Qvui::kCorporationSiteString] = u"https://www.example.invalid/";

        const std::string items =
            qvtest::ControlItem("Button", kUpdateButton, "Status", "\"WS_TABSTOP\"", 10, 10, 60, 14) + "," +
            qvtest::ControlItem("Button", kWebButton, "Web", "\"WS_TABSTOP\"", 10, 30, 60, 14) + "," +
            qvtest::ControlItem("Static", kLinkPicture, "", "\"SS_NOTIFY\"", 80, 10, 10, 10) + "," +
            qvtest::ControlItem("Static", kMakerPicture, "", "\"SS_NOTIFY\"", 80, 30, 10, 10) + "," +
            qvtest::ControlItem("Button", IDOK, "OK", "\"WS_TABSTOP\"", 10, 70, 50, 14) + "," +
            qvtest::ControlItem("Button", IDCANCEL, "Cancel", "\"WS_TABSTOP\"", 70, 70, 50, 14);
        data_.module = qvtest::LoadTemplateBundle(
            {{300,
              "{\"caption\":\"Status\",\"styles\":[\"DS_MODALFRAME\",\"WS_POPUP\",\"WS_CAPTION\"],"
              "\"font\":{\"face\":\"MS Shell Dlg\",\"size\":8},\"rect\":[0,0,200,100],\"items\":[" +
                  items + "]}"}});
        ASSERT_NE(data_.module, nullptr);
        // The second value is the template's number, 300, and has to match the bundle loaded
        // above. The names in the list are the keys under which the loop below enters the
        // controls, so a renamed control has to be changed in both places.
        data_.layout[kDialog] =
            FakeLayoutItem{2,
                           300,
                           0,
                           "",
                           {"BTN_T013_InvokeEWS", "BTN_T003_InvokeEWS", "BMP_T003_BidiLink", "BMP_T003_Corporation"}};
        const struct {
            const char* name;
            int type;
            int id;
            const char* feature;
        } kControls[] = {{"BTN_T013_InvokeEWS", 14, kUpdateButton, "InvokeBidi"},
                         {"BTN_T003_InvokeEWS", 14, kWebButton, "NetworkAddress"},
                         {"BMP_T003_BidiLink", 7, kLinkPicture, "BidiLinkPicture"},
                         {"BMP_T003_Corporation", 7, kMakerPicture, "MakerPicture"}};
        // Layout entry and feature entry share the control's name as their key. The two buttons
        // have the same type and so do the two pictures; name, id and feature tell them apart.
        for (const auto& c : kControls) {
            data_.layout[c.name] = FakeLayoutItem{c.type, static_cast<DWORD>(c.id), 0, "", {}};
            data_.features[c.name] = c.feature;
        }
    }
    void TearDown() override
    {
        // TearDown also runs when an ASSERT has ended SetUp early, so the library may not have
        // been loaded yet.
        if (data_.iconModule) FreeLibrary(data_.iconModule);
        data_.iconModule = nullptr;
        // Switched off again so that recording does not carry over into tests that run later in
        // the same process.
        qvp::SetSetting(qvp::kShellRecordProgramsSetting, "");
        ControlDialogTest::TearDown();
    }
    // Runs the dialog with the steps; the steps end it.
    void RunDialog(const std::function<void(qvp::UiDriver&, HWND)>& steps)
    {
        auto dialog = Dialog(kDialog);
        ASSERT_NE(dialog, nullptr);
        qvp::UiDriver ui;
        // Open returns after the dialog has closed, so the steps are queued before it and run
        // while the dialog is up. Cancel is clicked here once they are done. An ASSERT that fails
        // inside a step leaves that step alone, so the dialog is still closed and the test does
        // not hang.
        ui.Then([&](qvp::UiDriver& d) {
            HWND window = d.ActiveWindow();
            steps(d, window);
            d.Click(d.Find(window, IDCANCEL));
        });
        dialog->Open();
        EXPECT_TRUE(ui.Errors().empty());
    }
    void SetLink(DWORD value)
    {
        // A failed write leaves only this function; the caller goes on with the old value and the
        // test is marked as failed.
        ASSERT_TRUE(Qvpf::WritePrinterUserDword(printer_.get(), Qvui::kPrinterBidiKey, u"BidiLink", value));
    }

    qvp::ScopedPrinter printer_;
};

TEST_F(PrinterStatusTest, APageStartWritesTheHandOverValuesAndStartsTheProgramWithoutTheUpdateSwitch)
{
    // No dialog is needed: the call itself writes the values under the printer's key and starts
    // the program.
    Qvui::StartStatusMonitor(&data_);
    DWORD interval = 0;
    ASSERT_TRUE(Qvpf::ReadPrinterUserDword(printer_.get(), Qvui::kPrinterBidiKey, u"PollingInterval", &interval));
    EXPECT_EQ(interval, 10u);
    std::u16string address;
    ASSERT_TRUE(Qvpf::ReadPrinterUserString(printer_.get(), Qvui::kPrinterBidiKey, u"DeviceAddress", &address));
    EXPECT_EQ(address, u"192.0.2.7");
    const auto log = qvp::ShellLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, qvp::ShellRecord::Kind::Program);
    // The printer's name contains a blank and still has to arrive as one argument.
    EXPECT_EQ(log[0].arguments, (std::vector<std::u16string>{u"QV Sample"}));
}

// The "InvokeBidi" button starts the program with " -u" and keeps the focus; the other button opens nothing
// when the device query fails (this model names no device-configuration library).
TEST_F(PrinterStatusTest, TheStatusButtonsStartTheProgramOrOpenOnlyWhatTheDeviceGave)
{
    RunDialog([&](qvp::UiDriver& d, HWND window) {
        d.Click(d.Find(window, kUpdateButton));
        // Asked before the second click, which goes to another button and could move the focus.
        EXPECT_EQ(GetFocus(), d.Find(window, kUpdateButton));
        d.Click(d.Find(window, kWebButton));
    });
    const auto log = qvp::ShellLog();
    // One record after two clicks: the web button has added nothing.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, qvp::ShellRecord::Kind::Program);
    EXPECT_EQ(log[0].arguments, (std::vector<std::u16string>{u"QV Sample", u"-u"}));
}

TEST_F(PrinterStatusTest, OnlyAPlainDeviceAddressBecomesAWebAddress)
{
    // A bare IPv6 address gains brackets, because its colons could otherwise be taken for the
    // start of a port; one that already has brackets and a port stays as it is. Text with a blank,
    // a slash, a question mark or quotes is refused as a whole and gives an empty result, not a
    // shortened address.
    const struct {
        const char* address;
        const char16_t* url;
    } kCases[] = {
        {"192.0.2.7", u"http://192.0.2.7/"},
        {"printer.example", u"http://printer.example/"},
        {"192.0.2.7:8080", u"http://192.0.2.7:8080/"},
        {"fe80::1", u"http://[fe80::1]/"},
        {"[fe80::1]:631", u"http://[fe80::1]:631/"},
        {"", u""},
        {"a b", u""},
        {"evil/path?x", u""},
        {"\"quoted\"", u""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(Qvui::DeviceWebAddress(c.address), c.url);
    }
    const struct {
        std::u16string text;
        bool opened;
    } kAddresses[] = {
        {u"https://www.example.invalid/", true},
        {u"HTTP://www.example.invalid/a?b=c", true},
        {u"http://", false},
        {u"C:\\x.exe", false},
        {u"file:///C:/x.exe", false},
        {u"https://www.example.invalid/a b", false},
        {u"https://" + std::u16string(2040, u'a'), true},
        {u"https://" + std::u16string(2041, u'a'), false},
    };
    for (const auto& c : kAddresses) {
        SCOPED_TRACE(c.text.size());
        EXPECT_EQ(Qvui::IsWebAddress(c.text), c.opened);
    }
}

// The link picture shows at the poll after "BidiLink" became 1 and hides at the poll after it went away; polls
// that find the link as it was ask the dialog for no refresh.
TEST_F(PrinterStatusTest, TheLinkPictureFollowsTheMonitorsValueAndRefreshesOnlyOnAChange)
{
    RunDialog([&](qvp::UiDriver& d, HWND window) {
        HWND picture = d.Find(window, kLinkPicture);
        // No "BidiLink" value has been written yet, so the picture starts hidden.
        EXPECT_FALSE(IsWindowVisible(picture));
        SetLink(1);
        // Refreshes are counted from here, so those asked for while the dialog opened do not
        // matter.
        const int before = data_.refreshes;
        // Moving the clock by 5000 ms makes the next poll due, and RunUntilIdle lets the dialog
        // handle it before the window is looked at.
        d.AdvanceClock(5000);
        d.RunUntilIdle();
        EXPECT_TRUE(IsWindowVisible(picture));
        EXPECT_TRUE(IsWindowEnabled(picture));
        EXPECT_EQ(data_.refreshes, before + 1);
        // Four more polls, 20000 ms in all, find the value still at 1, so the count has to stay at
        // one refresh.
        for (int poll = 0; poll < 4; ++poll) {
            d.AdvanceClock(5000);
            d.RunUntilIdle();
        }
        EXPECT_EQ(data_.refreshes, before + 1);
        EXPECT_TRUE(IsWindowVisible(picture));
        // A removed value reads as no link.
        ASSERT_TRUE(Qvpf::DeletePrinterUserValue(printer_.get(), Qvui::kPrinterBidiKey, u"BidiLink"));
        d.AdvanceClock(5000);
        d.RunUntilIdle();
        EXPECT_FALSE(IsWindowVisible(picture));
        EXPECT_FALSE(IsWindowEnabled(picture));
    });
}

// "BidiLink" is written by an outside program: only a DWORD of 1 is a link; the text "1" or eight bytes holding 1
// are none.
TEST_F(PrinterStatusTest, OnlyADwordOfOneShowsTheLinkPicture)
{
    RunDialog([&](qvp::UiDriver& d, HWND window) {
        HWND picture = d.Find(window, kLinkPicture);
        // Lets one poll happen and reports whether the picture is visible after it.
        auto poll = [&] {
            d.AdvanceClock(5000);
            d.RunUntilIdle();
            return IsWindowVisible(picture) != FALSE;
        };
        ASSERT_TRUE(Qvpf::WritePrinterUserString(printer_.get(), Qvui::kPrinterBidiKey, u"BidiLink", u"1"));
        EXPECT_FALSE(poll());
        // This has the right type but the wrong number, so a test for "not zero" would not be
        // enough.
        SetLink(2);
        EXPECT_FALSE(poll());
        SetLink(1);
        EXPECT_TRUE(poll());
        // The picture is visible at this point, so its hiding shows that the new value was read
        // and refused. The first four bytes are the same as those of a DWORD of 1, which means
        // that the type or the size has to be checked as well.
        ASSERT_TRUE(Qvpf::WritePrinterUserBinary(printer_.get(), Qvui::kPrinterBidiKey, u"BidiLink",
                                                 std::vector<BYTE>{1, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_FALSE(poll());
    });
}

// The web-page button asks the device at the printer's address and opens the page at that address: IPv4, and an
// IPv6 address in its brackets; an address where no agent answers opens nothing.
TEST_F(PrinterStatusTest, TheWebButtonOpensThePageOfTheDeviceThatAnswers)
{
    qvtest::SnmpAgent agent;
    lmxtest::ServePrinter(agent);
    QV_START_SNMP_AGENT(agent);
    // Together with the community name below, these entries make the device query possible that
    // fails in the test of the status buttons.
    model_.globalAttributes["*DriverKVRDLL:"] = "qvkvr.dll";
    model_.globalAttributes["*SysObjectID:"] = lmxtest::kModelOid;
    model_.SetOption("CommunityName", std::string(qvtest::SnmpAgent::kCommunity));
    const std::string port = std::to_string(agent.Port());
    // The expected page address carries the agent's port, because it is built from the
    // NetworkAddress text including its port. The second row names a free port, where nothing
    // answers.
    std::vector<std::pair<std::string, std::u16string>> cases = {
        {"127.0.0.1:" + port, u"http://127.0.0.1:" + Qvpf::Utf8ToWide(port) + u"/"},
        {"127.0.0.1:" + std::to_string(qvtest::FreeUdpPort()), u""},
    };
    // Added only when the agent can be reached over IPv6; elsewhere the row would fail for lack of
    // an answer.
    if (agent.Ipv6()) cases.push_back({"[::1]:" + port, u"http://[::1]:" + Qvpf::Utf8ToWide(port) + u"/"});
    for (const auto& [address, url] : cases) {
        SCOPED_TRACE(address);
        model_.SetOption("NetworkAddress", address);
        // Each row opens a dialog of its own, so the log is emptied to keep the record of one row
        // out of the next.
        qvp::ClearShellLog();
        RunDialog([&](qvp::UiDriver& d, HWND window) { d.Click(d.Find(window, kWebButton)); });
        const auto log = qvp::ShellLog();
        if (url.empty()) {
            EXPECT_TRUE(log.empty());
            continue;
        }
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].kind, qvp::ShellRecord::Kind::Url);
        EXPECT_EQ(log[0].file, url);
        EXPECT_EQ(log[0].verb, u"open");
    }
}

TEST_F(PrinterStatusTest, WithoutBidirectionalCommunicationTheLinkPictureNeverPolls)
{
    model_.SetOption("BiDirectionalCommunication", std::string("Off"));
    // The link is reported before the dialog opens, and the 20000 ms below cover four poll
    // periods, so a picture that polled would have become visible.
    SetLink(1);
    RunDialog([&](qvp::UiDriver& d, HWND window) {
        d.AdvanceClock(20000);
        d.RunUntilIdle();
        EXPECT_FALSE(IsWindowVisible(d.Find(window, kLinkPicture)));
    });
}

// The maker's picture takes its bitmap's size and opens the web address of string 8311, and nothing else.
TEST_F(PrinterStatusTest, TheMakersPictureTakesItsBitmapsSizeAndOpensOnlyAWebAddress)
{
    RunDialog([&](qvp::UiDriver& d, HWND window) {
        HWND picture = d.Find(window, kMakerPicture);
        RECT rect{};
        GetWindowRect(picture, &rect);
        EXPECT_EQ(rect.right - rect.left, 24);
        EXPECT_EQ(rect.bottom - rect.top, 24);
        d.Click(picture);
        // The string is exchanged between the two clicks. A single record at the end shows that
        // the text is read at the click, not kept from the opening, and that a program path is not
        // opened.
        data_.strings[Qvui::kCorporationSiteString] = u"C:\\x.exe";
        d.Click(picture);
    });
    const auto log = qvp::ShellLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, qvp::ShellRecord::Kind::Url);
    EXPECT_EQ(log[0].file, u"https://www.example.invalid/");
    EXPECT_EQ(log[0].verb, u"open");
}

}  // namespace
