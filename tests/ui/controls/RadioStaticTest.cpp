// Radio groups and static texts on a modal dialog of the display framework.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "qvplatform/MessageBoxes.h"
#include "qvplatform/Platform.h"
#include "qvplatform/UiDriver.h"
#include "support/ControlFixture.h"
#include "support/HandleLeakCheck.h"
#include "support/ScreenFont.h"
#include "support/TempRoot.h"
#include "ui/commands/UICmd_OpenDlg.h"
#include "ui/display/DspCreator.h"
#include "ui/display/DspDlg.h"
#include "ui/sheet/SystemUIInfo.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/window.h"

namespace {

using qvtest::FakeLayoutItem;

// These tests open a modal dialog built from a template in memory and check how radio groups and
// static texts follow the settings behind them. The fixture fills a map model, a data manager and
// a layout whose names lead to control IDs, and the display creator turns that layout into a
// dialog. Opening blocks until the dialog closes, so each test queues its clicks and checks on a
// UI driver first and opens the dialog afterwards. Results are read from three places: the
// windows, the stored settings, and the lists of applied options, message boxes and help calls.
std::u16string TextOf(HWND window)
{
    char16_t text[128] = {};
    GetWindowTextW(window, text, 128);
    return text;
}

// Only the ID and the vertical position vary. The auto style makes Windows move the check on a
// click by itself, before any setting is accepted, which is why a refusal has a check to put back.
std::string Radio(int id, int y)
{
    return qvtest::ControlItem("Button", id, "radio", "\"BS_AUTORADIOBUTTON\",\"WS_TABSTOP\"", 10, y, 80, 12);
}

class RadioStaticTest : public qvtest::RootedTest {
protected:
    // The numbers must agree across three places: control IDs in the template, the same IDs in the
    // layout entries, and template number 203 in both the bundle and the dialog's entry.
    void SetUp() override
    {
        qvtest::InstallTestScreenFont();
        qvtest::ResetMessageBoxes();
        model_.AddTextFeature("CurrentDisplay");
        model_.AddFeature("Units", {"Millimeter", "Inches", "Point"});
        model_.AddFeature("Pick3", {"X", "Y", "Z"});
        // A value other than the one the group resets to, so that both the reset on opening and
        // its undoing on cancel can be seen.
        data_.SetOption("Units", std::string("Inches"));
        data_.descriptions = {{13093, u"mm"}, {13094, u"in"}, {35235, u"pt"}};
        // The bytes C3 A8 are UTF-8 for U+00E8, so the test that compares the static's text with a
        // UTF-16 literal also covers the conversion.
        data_.optionValues[{"Pick3", "X", "*Description:"}] = {"Premi\xC3\xA8re"};
        // This level hides option Y, and with it the second button of the group.
        data_.cst.optionLevels[{"Pick3", "Y"}] = 10;
        // IDs 5001 to 5004 serve the Pick3 group, 5201 to 5203 the units group, 5100 and 5300 the
        // two texts. Buttons 1 and 2 are IDOK and IDCANCEL, which the tests look up to close the
        // dialog.
        const std::string items = Radio(5001, 10) + "," + Radio(5002, 24) + "," + Radio(5003, 38) + "," +
                                  Radio(5004, 52) + "," + Radio(5201, 70) + "," + Radio(5202, 84) + "," +
                                  Radio(5203, 98) + "," +
                                  qvtest::ControlItem("Static", 5100, "", "", 120, 10, 60, 10) + "," +
                                  qvtest::ControlItem("Static", 5300, "", "", 120, 30, 100, 10) + "," +
                                  qvtest::ControlItem("Button", 1, "OK", "\"WS_TABSTOP\"", 60, 130, 50, 14) + "," +
                                  qvtest::ControlItem("Button", 2, "Cancel", "\"WS_TABSTOP\"", 120, 130, 50, 14);
        data_.module = qvtest::LoadTemplateBundle({{203, qvtest::ControlDialogTemplate(items)}});
        // A fatal failure here skips the test body, but TearDown still runs and therefore has to
        // cope with a null module.
        ASSERT_NE(data_.module, nullptr);
        data_.layout["DLG_D903_Radio"] =
            FakeLayoutItem{2, 203, 0, "", {"RDO_Pick", "RDO_Units", "TXT_Units", "TXT_Desc"}};
        // Four buttons stand against the three options of Pick3, so RB_4 has no option to show.
        // Buttons pair with options by position, hidden ones included: RB_3 stands for Z although
        // Y is hidden.
        data_.layout["RDO_Pick"] = FakeLayoutItem{15, 0, 0, "", {"RB_1", "RB_2", "RB_3", "RB_4"}};
        data_.features["RDO_Pick"] = "Pick3";
        // The counter hands out IDs in the order of the names, RB_1 getting 5001 and RB_4 getting
        // 5004; a reordered list would tie the buttons to other windows.
        int id = 5001;
        for (const char* name : {"RB_1", "RB_2", "RB_3", "RB_4"})
            data_.layout[name] = FakeLayoutItem{0, static_cast<DWORD>(id++), 0, "", {}};
        data_.layout["RDO_Units"] = FakeLayoutItem{15, 0, 0, "", {"RU_1", "RU_2", "RU_3"}};
        data_.features["RDO_Units"] = "Units";
        id = 5201;
        for (const char* name : {"RU_1", "RU_2", "RU_3"})
            data_.layout[name] = FakeLayoutItem{0, static_cast<DWORD>(id++), 0, "", {}};
        data_.layout["TXT_Units"] = FakeLayoutItem{5, 5100, 0, "", {}};
        data_.features["TXT_Units"] = "Units";
        data_.layout["TXT_Desc"] = FakeLayoutItem{8, 5300, 0, "", {}};
        data_.features["TXT_Desc"] = "Pick3";
        // Choosing X will be turned down, although X is the option checked when the dialog opens.
        data_.refused.insert({"Pick3", "X"});
        ui_.SetPermission(true);
    }
    void TearDown() override
    {
        if (data_.module) FreeLibrary(data_.module);
        qvtest::ResetMessageBoxes();
    }
    // The result of GetOption is not looked at; the string starts empty, so a comparison with a
    // real option name fails if nothing was read.
    std::string Setting(const char* name)
    {
        std::string value;
        data_.GetOption(name, &value);
        return value;
    }

    // Declared before data_, which takes its address: members are built in this order and
    // destroyed in reverse, so the model outlives its user.
    qvtest::MapDeviceModelMgr model_;
    qvtest::ControlDataMgr data_{&model_};
    Qvui::CSystemUIInfo ui_{nullptr, nullptr, nullptr, Qvui::kDocumentSheet};
};

TEST_F(RadioStaticTest, ButtonsFollowTheVisibleOptionsAndARefusalRestoresTheCheck)
{
    Qvui::CDspCreator creator;
    std::unique_ptr<Qvui::CDspDlg> dialog(creator.CreateDialog(&ui_, &data_, true, "DLG_D903_Radio"));
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    // Queued now, run once Open is pumping messages. The reference captures hold because Open
    // returns before these locals go.
    ui.Then([&](qvp::UiDriver& d) {
        HWND window = d.ActiveWindow();
        // The units group reset "Units" to its default when the dialog opened; the unit text follows it.
        EXPECT_EQ(Setting("Units"), "Millimeter");
        EXPECT_EQ(IsDlgButtonChecked(window, 5201), static_cast<UINT>(BST_CHECKED));
        EXPECT_EQ(TextOf(GetDlgItem(window, 5100)), u"mm");
        // The hidden option's button and the button past the options are hidden; the others carry their texts.
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, 5002)));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, 5004)));
        EXPECT_EQ(TextOf(GetDlgItem(window, 5003)), u"Z");
        EXPECT_EQ(IsDlgButtonChecked(window, 5001), static_cast<UINT>(BST_CHECKED));
        EXPECT_EQ(TextOf(GetDlgItem(window, 5300)), u"Premi\u00E8re");
        // The third button selects the third option.
        d.Click(GetDlgItem(window, 5003));
        EXPECT_EQ(Setting("Pick3"), "Z");
        EXPECT_EQ(IsDlgButtonChecked(window, 5003), static_cast<UINT>(BST_CHECKED));
        // Only X was given a description, so with Z selected the text becomes empty instead of
        // keeping the old one.
        EXPECT_EQ(TextOf(GetDlgItem(window, 5300)), u"");
        // A refused option: the message, then the check goes back.
        d.Click(GetDlgItem(window, 5001));
        EXPECT_EQ(qvp::MessageBoxLog().size(), 1u);
        EXPECT_EQ(Setting("Pick3"), "Z");
        EXPECT_EQ(IsDlgButtonChecked(window, 5003), static_cast<UINT>(BST_CHECKED));
        EXPECT_EQ(IsDlgButtonChecked(window, 5001), static_cast<UINT>(BST_UNCHECKED));
        // Another unit: the unit text changes at the refresh.
        d.Click(GetDlgItem(window, 5202));
        EXPECT_EQ(Setting("Units"), "Inches");
        EXPECT_EQ(TextOf(GetDlgItem(window, 5100)), u"in");
        d.Click(d.Find(window, IDCANCEL));
    });
    // It has to be queued before Open as well, since the box appears in the middle of the first
    // step and nothing else here would dismiss it.
    ui.Then([&](qvp::UiDriver& d) { d.Key("Enter"); });  // the refusal's message
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty()) << ::testing::PrintToString(ui.Errors());
    // The refused Pick3=X is listed too, because the list records attempts and not successes. The
    // reset of Units on opening does not appear in it.
    EXPECT_EQ(data_.applied, (std::vector<std::string>{"Pick3=Z", "Pick3=X", "Units=Inches"}));
}

// The feature is swapped before the dialog is created. The units group keeps its own feature, so
// its first button staying visible shows that only the affected group is hidden.
TEST_F(RadioStaticTest, AGroupOfAFeatureTheModelLacksHidesAllItsButtons)
{
    data_.features["RDO_Pick"] = "Gone";
    Qvui::CDspCreator creator;
    std::unique_ptr<Qvui::CDspDlg> dialog(creator.CreateDialog(&ui_, &data_, true, "DLG_D903_Radio"));
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND window = d.ActiveWindow();
        for (int id : {5001, 5002, 5003, 5004}) EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, id))) << id;
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(window, 5201)));
        d.Click(d.Find(window, IDCANCEL));
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty());
}


TEST_F(RadioStaticTest, HelpAboutAButtonShowsItsOwnTopicOrTheGroups)
{
    // Counted before any dialog or help window exists, as the baseline that the wait at the end of
    // the test returns to.
    const size_t windows = qvp::OpenHandleCount(qvp::HandleKind::Window);
    // The temporary stream closes at the end of the statement, so the help file is complete on
    // disk before the dialog can ask for it.
    std::ofstream(qvp::MapPath(u"C:\\file.chm"), std::ios::binary) << "help";
    qvp::ClearHelpLog();
    // RB_3 gets a topic of its own while RB_1 gets none, so help on 5003 should open pick_z.htm
    // and help on 5001 should fall back to the group's pick.htm.
    data_.layout["RDO_Pick"].helpTopic = "pick.htm";
    data_.layout["RB_3"].helpTopic = "pick_z.htm";
    qvtest::HelpFileUIInfo context;
    Qvui::CDspCreator creator;
    std::unique_ptr<Qvui::CDspDlg> dialog(creator.CreateDialog(&context, &data_, true, "DLG_D903_Radio"));
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND window = d.ActiveWindow();
        // The order matters to the log checks below: 5003 first gives entry 0, 5001 then gives
        // entry 1. SendMessageW returns only after the dialog has handled the message.
        for (int id : {5003, 5001}) {
            HELPINFO help{};
            help.cbSize = sizeof help;
            help.iContextType = HELPINFO_WINDOW;
            help.iCtrlId = id;
            help.hItemHandle = GetDlgItem(window, id);
            SendMessageW(window, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
        }
        d.Click(d.Find(window, IDCANCEL));
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty());
    const auto log = qvp::HelpLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].topic, u"pick_z.htm");
    EXPECT_EQ(log[1].topic, u"pick.htm");
    EXPECT_EQ(log[1].file, u"C:\\file.chm");
    qvtest::WaitForHelpWindowsToGo(windows);
}

// Here the dialog runs through the open command, not through a direct Open call, and the setting
// is compared after the command has finished.
TEST_F(RadioStaticTest, CancellingTheDialogUndoesTheUnitsGroupsReset)
{
    Qvui::CDspCreator creator;
    std::unique_ptr<Qvui::CDspDlg> dialog(creator.CreateDialog(&ui_, &data_, true, "DLG_D903_Radio"));
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        // Open, the group shows its default; cancelled, the unit the user had before comes back.
        EXPECT_EQ(Setting("Units"), "Millimeter");
        d.Click(d.Find(d.ActiveWindow(), IDCANCEL));
    });
    EXPECT_EQ(Qvpf::CUICmd_OpenDlg(dialog.get(), &data_).Execute(), INT64{IDCANCEL});
    EXPECT_TRUE(ui.Errors().empty());
    EXPECT_EQ(Setting("Units"), "Inches");
    // Confirmed, the reset stays.
    dialog.reset(creator.CreateDialog(&ui_, &data_, true, "DLG_D903_Radio"));
    // The cancelled run left Units at Inches, so a Millimeter after this one can only come from
    // the second opening.
    ui.Then([&](qvp::UiDriver& d) { d.Click(d.Find(d.ActiveWindow(), IDOK)); });
    EXPECT_EQ(Qvpf::CUICmd_OpenDlg(dialog.get(), &data_).Execute(), INT64{IDOK});
    EXPECT_EQ(Setting("Units"), "Millimeter");
}

}  // namespace
