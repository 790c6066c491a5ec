// Buttons on a modal dialog of the display framework: permission, help, menus and the deferred validation of
// an edit box while Cancel or Defaults is pressed.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "qvplatform/MessageBoxes.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Shell.h"
#include "qvplatform/UiDriver.h"
#include "support/ControlFixture.h"
#include "support/HandleLeakCheck.h"
#include "support/ScreenFont.h"
#include "support/TempRoot.h"
#include "ui/controls/Button.h"
#include "ui/display/DspCreator.h"
#include "ui/display/DspDlg.h"
#include "ui/sheet/SystemUIInfo.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/message.h"
#include "win/sync.h"
#include "win/window.h"

namespace {

using qvtest::FakeLayoutItem;
using qvtest::RecordingEdit;

// These ids tie three places together: the template items, the matching FakeLayoutItem entries and
// the GetDlgItem calls in the tests. They must stay distinct from each other and from 1 and 2,
// which the template gives to OK and Cancel.
constexpr int kDefaultsId = 4001;
constexpr int kHelpId = 4002;
constexpr int kMenuId = 4003;
constexpr int kEditId = 4004;

// A sheet whose help file is known.
class HelpUIInfo : public Qvui::CSystemUIInfo {
public:
    HelpUIInfo() : CSystemUIInfo(nullptr, nullptr, nullptr, Qvui::kDocumentSheet) {}
    // The path returned here has to match the one SetUp writes through MapPath and the one the
    // help test expects in the log.
    bool GetHelpFile(std::u16string* path) override
    {
        *path = u"C:\\file.chm";
        return true;
    }
};

// Each test gets a fresh fixture: SetUp describes one dialog through a fake model, layout entries
// and a dialog template, Dialog() creates it, and the test then drives it with queued steps while
// Open() runs.
class ButtonTest : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        qvtest::InstallTestScreenFont();
        qvtest::ResetMessageBoxes();
        qvp::ClearHelpLog();
        std::ofstream(qvp::MapPath(u"C:\\file.chm"), std::ios::binary) << "help";
        // The notification list is static and outlives a single test, so it is emptied here to
        // make KillFocusCount() start from zero.
        RecordingEdit::Notifications().clear();
        for (const char* name : {"CurrentDisplay", "IsDefultCancelBtnDown", "IsHelpHotKeyDown", "Edit1"})
            model_.AddTextFeature(name);
        model_.AddFeature("Units", {"Millimeters", "Inches"});
        for (const char* name : {"Defaults", "Help", "MenuButton", "MenuOwner"}) model_.AddFeature(name, {"On"});
        model_.AddFeature("Duplex", {"Off", "Long"});
        // The value lists are keyed by feature and "*Action:". The first string selects the
        // action; for OpenMenu the second names the layout entry of the menu, so MN_Button must
        // match the key used further down.
        data_.featureValues[{"Defaults", "*Action:"}] = {"Default"};
        data_.featureValues[{"MenuButton", "*Action:"}] = {"OpenMenu", "MN_Button"};
        const std::string items =
            qvtest::ControlItem("Button", kDefaultsId, "Defaults", "\"WS_TABSTOP\"", 5, 100, 50, 14) + "," +
            qvtest::ControlItem("Button", kHelpId, "Help", "\"WS_TABSTOP\"", 60, 100, 50, 14) + "," +
            qvtest::ControlItem("Button", kMenuId, "Menu", "\"WS_TABSTOP\"", 115, 100, 80, 14) + "," +
            qvtest::ControlItem("Edit", kEditId, "", "\"WS_TABSTOP\",\"WS_BORDER\"", 5, 10, 100, 14) + "," +
            qvtest::ControlItem("Button", 1, "OK", "\"WS_TABSTOP\"", 60, 130, 50, 14) + "," +
            qvtest::ControlItem("Button", 2, "Cancel", "\"WS_TABSTOP\"", 120, 130, 50, 14);
        // Resource 202 must equal the second number in the DLG_D902_Buttons entry, which is how
        // the layout finds this template.
        data_.module = qvtest::LoadTemplateBundle({{202, qvtest::ControlDialogTemplate(items)}});
        // A fatal failure here skips the test body but TearDown still runs, which is why it checks
        // the module for null.
        ASSERT_NE(data_.module, nullptr);
        data_.layout["DLG_D902_Buttons"] =
            FakeLayoutItem{2, 202, 0, "topic.htm", {"BTN_Defaults", "BTN_Help", "BTN_Menu", "EDT_1"}};
        data_.layout["BTN_Defaults"] = FakeLayoutItem{14, kDefaultsId, 0, "", {}};
        data_.features["BTN_Defaults"] = "Defaults";
        data_.layout["BTN_Help"] = FakeLayoutItem{14, kHelpId, 0, "", {}};
        data_.features["BTN_Help"] = "Help";
        data_.layout["BTN_Menu"] = FakeLayoutItem{14, kMenuId, 0, "", {}};
        data_.features["BTN_Menu"] = "MenuButton";
        data_.layout["EDT_1"] = FakeLayoutItem{12, kEditId, 0, "", {}};
        data_.features["EDT_1"] = "Edit1";
        // The menu is reached in steps: the MenuButton action names MN_Button, its child MI_Duplex
        // is bound to the Duplex feature, and choosing an entry there changes that setting.
        data_.layout["MN_Button"] = FakeLayoutItem{26, 0, 0, "", {"MI_Duplex"}};
        data_.features["MN_Button"] = "MenuOwner";
        data_.layout["MI_Duplex"] = FakeLayoutItem{27, 0, 0, "", {}};
        data_.features["MI_Duplex"] = "Duplex";
    }
    void TearDown() override
    {
        // The dialogs are locals of the test bodies, so they are already destroyed when the module
        // holding their template is released.
        if (data_.module) FreeLibrary(data_.module);
        qvtest::ResetMessageBoxes();
    }
    // The caller owns the dialog. It is created from the addresses of ui_ and data_, so it must
    // not outlive the fixture. The permission goes both to the UI info and to the creator, which
    // keeps the two in agreement.
    std::unique_ptr<Qvui::CDspDlg> Dialog(bool permission)
    {
        ui_.SetPermission(permission);
        Qvui::CDspCreator creator;
        return std::unique_ptr<Qvui::CDspDlg>(creator.CreateDialog(&ui_, &data_, permission, "DLG_D902_Buttons"));
    }
    std::string Setting(const char* name)
    {
        std::string value;
        data_.GetOption(name, &value);
        return value;
    }
    static int KillFocusCount()
    {
        const auto& notes = RecordingEdit::Notifications();
        return static_cast<int>(std::count(notes.begin(), notes.end(), static_cast<WORD>(EN_KILLFOCUS)));
    }

    // Declared before data_, whose initializer takes its address; members are built in declaration
    // order and destroyed in reverse.
    qvtest::MapDeviceModelMgr model_;
    qvtest::ControlDataMgr data_{&model_};
    HelpUIInfo ui_;
};

TEST_F(ButtonTest, WithoutPermissionDefaultsIsDimmedAndHelpShowsTheOwnersTopic)
{
    // Counted before the dialog exists, so the wait at the end has a baseline without any window
    // of this test.
    const size_t windows = qvp::OpenHandleCount(qvp::HandleKind::Window);
    auto dialog = Dialog(false);
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    // The step is queued before Open(), because Open() returns only once the dialog is closed. The
    // step must therefore end by clicking Cancel.
    ui.Then([&](qvp::UiDriver& d) {
        HWND window = d.ActiveWindow();
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, kDefaultsId)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, kHelpId)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, kMenuId)));  // it opens something
        d.Click(GetDlgItem(window, kHelpId));
        // After F1 or Alt+H the next help request only focuses.
        data_.SetOption("IsHelpHotKeyDown", std::string("True"));
        // This click uses up the flag, setting it back to False, and adds no log entry. Together
        // with the first click that leaves exactly one entry in the log.
        d.Click(GetDlgItem(window, kHelpId));
        EXPECT_EQ(Setting("IsHelpHotKeyDown"), "False");
        d.Click(d.Find(window, IDCANCEL));
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty());
    const auto log = qvp::HelpLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].file, u"C:\\file.chm");
    // The topic comes from the dialog's layout entry, the only one that is given topic.htm.
    EXPECT_EQ(log[0].topic, u"topic.htm");
    // The help window belongs to the help's worker thread and goes with it, a moment after.
    qvtest::WaitForHelpWindowsToGo(windows);
}

TEST_F(ButtonTest, ADeferredEditIsValidatedOnlyWhenThePressIsAbandoned)
{
    auto dialog = Dialog(true);
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND window = d.ActiveWindow();
        HWND button = GetDlgItem(window, kDefaultsId);
        const LPARAM inside = MAKELPARAM(5, 5);
        // The cast keeps the low 16 bits: -20 becomes 0xFFEC, which reads back as -20 when taken
        // as a signed coordinate, a point left of the button.
        const LPARAM outside = MAKELPARAM(static_cast<WORD>(-20), 5);
        // Pressed; the edit box defers; released outside: its focus loss is replayed.
        SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, inside);
        EXPECT_EQ(Setting("IsDefultCancelBtnDown"), "True");
        // The edit box's id travels in lParam, and the result 1 tells the sender that the button
        // has taken the request.
        EXPECT_EQ(SendMessageW(button, Qvui::WM_APP_PENDING_COMMAND, 0, kEditId), 1);
        SendMessageW(button, WM_LBUTTONUP, 0, outside);
        d.RunUntilIdle();
        EXPECT_EQ(Setting("IsDefultCancelBtnDown"), "False");
        EXPECT_EQ(KillFocusCount(), 1);
        // Released inside: the click runs, the edit box is not validated, and nothing waits for a later press.
        SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, inside);
        SendMessageW(button, Qvui::WM_APP_PENDING_COMMAND, 0, kEditId);
        SendMessageW(button, WM_LBUTTONUP, 0, inside);
        d.RunUntilIdle();
        // This press has no pending request of its own. If the completed click had left the edit
        // box's id behind, releasing outside would replay it and raise the count to 2.
        SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, inside);
        SendMessageW(button, WM_LBUTTONUP, 0, outside);
        d.RunUntilIdle();
        EXPECT_EQ(KillFocusCount(), 1);
        // A made-up id names no item: nothing is replayed.
        SendMessageW(button, Qvui::WM_APP_PENDING_COMMAND, 0, static_cast<LPARAM>(0x7FFF1234));
        // Here the request came before the press, unlike in the rounds above. Even the low word of
        // its id, 0x1234 or 4660, matches no control in the template.
        SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, inside);
        SendMessageW(button, WM_LBUTTONUP, 0, outside);
        d.RunUntilIdle();
        EXPECT_EQ(KillFocusCount(), 1);
        d.Click(d.Find(window, IDCANCEL));
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty());
}

TEST_F(ButtonTest, AMenuButtonRefreshesOnceAlsoWhenTheMenuIsDismissed)
{
    auto dialog = Dialog(true);
    ASSERT_NE(dialog, nullptr);
    int refreshesBefore = 0;
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND window = d.ActiveWindow();
        refreshesBefore = data_.refreshes;
        // The click returns only after the menu has closed, so the next queued step runs inside
        // it: Esc during this first click, the choice of Long during the second. Reordering the
        // steps would swap the expected Duplex values.
        d.Click(GetDlgItem(window, kMenuId));
        EXPECT_EQ(data_.refreshes - refreshesBefore, 1);
        EXPECT_EQ(Setting("Duplex"), "Off");
        refreshesBefore = data_.refreshes;
        d.Click(GetDlgItem(window, kMenuId));
        EXPECT_EQ(data_.refreshes - refreshesBefore, 1);
        EXPECT_EQ(Setting("Duplex"), "Long");
        // A click on a button without a readable action asks for nothing.
        data_.featureValues.erase({"MenuButton", "*Action:"});
        refreshesBefore = data_.refreshes;
        // No queued step is left at this point, so a menu opening here would have nothing to close
        // it.
        d.Click(GetDlgItem(window, kMenuId));
        EXPECT_EQ(data_.refreshes, refreshesBefore);
        d.Click(d.Find(window, IDCANCEL));
    });
    ui.Then([&](qvp::UiDriver& d) { d.Key("Esc"); });
    ui.Then([&](qvp::UiDriver& d) { EXPECT_TRUE(d.Select(d.ShownMenu(), u"Long")); });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty());
}

}  // namespace
