// The edit combo box and the hot keys of its edit field on a modal dialog of the display framework.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "qvplatform/Platform.h"
#include "qvplatform/Shell.h"
#include "qvplatform/UiDriver.h"
#include "support/ControlFixture.h"
#include "support/HandleLeakCheck.h"
#include "support/ScreenFont.h"
#include "support/TempRoot.h"
#include "ui/controls/HotKeyEvent.h"
#include "ui/display/DspCreator.h"
#include "ui/display/DspDlg.h"
#include "ui/sheet/SystemUIInfo.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/message.h"
#include "win/window.h"

namespace {

using qvtest::FakeLayoutItem;
using qvtest::TestFavoriteBox;

constexpr int kBoxId = 6001;

// Text beyond 127 characters is cut, as the buffer keeps one place for the terminator. The buffer
// starts zeroed, so a window without text, or a failed read, gives an empty string.
std::u16string EditText(HWND window)
{
    char16_t text[128] = {};
    GetWindowTextW(window, text, 128);
    return text;
}

// Each test builds the same page over a map model: an edit combo box bound to "FavName", three
// edit fields whose names carry mnemonics, and the OK and Cancel buttons. The tests steer the box
// through the static state of TestFavoriteBox and read the results back as options of data_, which
// is where the key handling leaves its marks.
class HotKeyTest : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        qvtest::InstallTestScreenFont();
        // The help log and the box's state outlive a single test. Both start empty here because
        // the tests compare absolute counts, such as two revalidations or exactly one help entry.
        qvp::ClearHelpLog();
        TestFavoriteBox::State() = {};
        for (const char* name :
             {"CurrentDisplay", "HotKeyTable", "IsHelpHotKeyDown", "IsDefultCancelBtnDown", "Alpha", "Beta", "First"})
            model_.AddTextFeature(name);
        model_.AddFeature("Units", {"Millimeters", "Inches"});
        // Nothing here selects an option, so the tests start with "One" as the current one.
        model_.AddFeature("FavName", {"One", "Two"});
        model_.AddFeature("pfsst_PJLUTF8", {"Off", "On"});
        model_.AddFeature("pfsst_FeatureSet", {"JP"});
        // Gives "JP" its code page. The name length test depends on it as soon as "pfsst_PJLUTF8"
        // is "Off".
        model_.SetOptionText("pfsst_FeatureSet", "JP", "*CodePage:", "932");
        data_.featureValues[{"FavName", "*MaxLength:"}] = {"20"};
        // The character after each ampersand is the field's mnemonic: a, b and 1. Read in the
        // page's order they make the table "ab1" that the first test expects.
        data_.displayNames = {{"Alpha", u"&alpha"}, {"Beta", u"&beta"}, {"First", u"&1st"}};
        const std::string items = qvtest::ControlItem("ComboBox", kBoxId, "",
                                                      "\"CBS_DROPDOWN\",\"CBS_HASSTRINGS\",\"WS_TABSTOP\"", 10, 10,
                                                      120, 80) +
                                  "," + qvtest::ControlItem("Edit", 6002, "", "\"WS_BORDER\"", 10, 40, 60, 12) + "," +
                                  qvtest::ControlItem("Edit", 6003, "", "\"WS_BORDER\"", 10, 60, 60, 12) + "," +
                                  qvtest::ControlItem("Edit", 6004, "", "\"WS_BORDER\"", 10, 80, 60, 12) + "," +
                                  qvtest::ControlItem("Button", 1, "OK", "\"WS_TABSTOP\"", 60, 130, 50, 14) + "," +
                                  qvtest::ControlItem("Button", 2, "Cancel", "\"WS_TABSTOP\"", 120, 130, 50, 14);
        data_.module = qvtest::LoadTemplateBundle({{204, qvtest::ControlDialogTemplate(items)}});
        ASSERT_NE(data_.module, nullptr);
        // The box has to stay first in this list, since tests fetch it as the front of the
        // dialog's controls. The 204 matches the template's id in the bundle above.
        data_.layout["DLG_D904_Name"] = FakeLayoutItem{2, 204, 0, "", {"ECB_Name", "EDT_A", "EDT_B", "EDT_1"}};
        data_.layout["ECB_Name"] = FakeLayoutItem{13, kBoxId, 0, "", {}};
        data_.features["ECB_Name"] = "FavName";
        // Counts up with the loop, so EDT_A gets 6002, EDT_B 6003 and EDT_1 6004, the ids of the
        // edit items in the template.
        int id = 6002;
        for (auto [element, feature] : {std::pair{"EDT_A", "Alpha"}, {"EDT_B", "Beta"}, {"EDT_1", "First"}}) {
            data_.layout[element] = FakeLayoutItem{12, static_cast<DWORD>(id++), 0, "", {}};
            data_.features[element] = feature;
        }
        ui_.SetPermission(true);
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp stopped at its assertion, so the module can still be null
        // here.
        if (data_.module) FreeLibrary(data_.module);
    }
    std::string Setting(const char* name)
    {
        std::string value;
        data_.GetOption(name, &value);
        return value;
    }
    // A CBS_DROPDOWN combo box holds its edit field as a child window, and keys typed by the user
    // go to that child. The result is null if the dialog has no such box.
    HWND EditChild(HWND dialog) { return GetWindow(GetDlgItem(dialog, kBoxId), GW_CHILD); }

    qvtest::MapDeviceModelMgr model_;
    // Takes the address of model_, so it is declared after it and destroyed before it.
    qvtest::ControlDataMgr data_{&model_};
    Qvui::CSystemUIInfo ui_{nullptr, nullptr, nullptr, Qvui::kDocumentSheet};
};

TEST_F(HotKeyTest, AltMnemonicsOfThePageRevalidateTheFieldAndAreConsumed)
{
    Qvui::CDspCreator creator;
    std::unique_ptr<Qvui::CDspDlg> dialog(creator.CreateDialog(&ui_, &data_, true, "DLG_D904_Name"));
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    // The step only runs once Open() below pumps messages. Its last action clicks Cancel, which
    // ends the modal loop and lets Open() return.
    ui.Then([&](qvp::UiDriver& d) {
        HWND window = d.ActiveWindow();
        HWND edit = EditChild(window);
        ASSERT_NE(edit, nullptr);
        // The field shows the binding's text: the current option.
        EXPECT_EQ(EditText(edit), u"One");
        auto& state = TestFavoriteBox::State();
        // B and 1 are in the table, C is not. All three are consumed, but only the first two
        // revalidate, hence the count of 2 below.
        for (WORD key : {WORD('B'), WORD('1'), WORD('C')})
            EXPECT_EQ(SendMessageW(edit, WM_SYSKEYDOWN, key, 0), 1) << key;
        EXPECT_EQ(Setting("HotKeyTable"), "ab1");
        EXPECT_EQ(state.revalidations, 2);
        // An invalid field keeps the focus when a mnemonic would take it away.
        state.valid = false;
        // Moves the focus away first, so that finding it on the edit field afterwards proves it
        // was taken back.
        SetFocus(GetDlgItem(window, 6003));
        SendMessageW(edit, WM_SYSKEYDOWN, 'A', 0);
        EXPECT_EQ(GetFocus(), edit);
        // Alt+D down and up.
        SendMessageW(edit, WM_SYSKEYDOWN, 'D', 0);
        // The field is still invalid at this point: here Alt+D marks the key regardless, unlike in
        // the delete variant tested further down.
        EXPECT_EQ(Setting("IsDefultCancelBtnDown"), "True");
        EXPECT_EQ(SendMessageW(edit, WM_SYSKEYUP, 'D', 0), 1);
        EXPECT_EQ(Setting("IsDefultCancelBtnDown"), "False");
        // Alt+H and F1 on an invalid field mark the help key and show nothing.
        EXPECT_EQ(SendMessageW(edit, WM_SYSKEYDOWN, 'H', 0), 1);
        EXPECT_EQ(Setting("IsHelpHotKeyDown"), "True");
        // Reset by hand, so that the next "False" shows that Alt+H on a valid field leaves the
        // mark alone.
        data_.SetOption("IsHelpHotKeyDown", std::string("False"));
        state.valid = true;
        SendMessageW(edit, WM_SYSKEYDOWN, 'H', 0);
        EXPECT_EQ(Setting("IsHelpHotKeyDown"), "False");
        state.valid = false;
        EXPECT_EQ(SendMessageW(edit, WM_KEYDOWN, VK_F1, 0), 1);
        EXPECT_EQ(Setting("IsHelpHotKeyDown"), "True");
        // Other keys reach the field.
        EXPECT_EQ(SendMessageW(edit, WM_SYSKEYDOWN, VK_F4, 0), 0);
        d.Click(d.Find(window, IDCANCEL));
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty());
    EXPECT_TRUE(qvp::HelpLog().empty());
}

TEST_F(HotKeyTest, NameLengthsCountInTheJobControlsUnit)
{
    Qvui::CDspCreator creator;
    std::unique_ptr<Qvui::CDspDlg> dialog(creator.CreateDialog(&ui_, &data_, true, "DLG_D904_Name"));
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND window = d.ActiveWindow();
        auto* box = dynamic_cast<TestFavoriteBox*>(dialog->Controls().front().get());
        ASSERT_NE(box, nullptr);
        // Twenty characters of three UTF-8 bytes each (two in code page 932).
        const std::u16string name(20, u'\u3042');
        data_.SetOption("pfsst_PJLUTF8", std::string("On"));
        EXPECT_TRUE(box->IsNameAcceptable(name, true));
        // A copy, because TrimToLimit changes its argument while the full name is needed again for
        // the "Off" case.
        std::u16string trimmed = name;
        // False means nothing was cut: all twenty characters pass the limit of 20, although they
        // take 60 bytes in UTF-8.
        EXPECT_FALSE(box->TrimToLimit(&trimmed));
        data_.SetOption("pfsst_PJLUTF8", std::string("Off"));
        EXPECT_FALSE(box->IsNameAcceptable(name, true));
        EXPECT_TRUE(box->TrimToLimit(&trimmed));
        // At two bytes per character in code page 932 the name needs 40 bytes, and a limit of 20
        // leaves 10 characters.
        EXPECT_EQ(trimmed.size(), 10u);
        EXPECT_FALSE(box->IsNameAcceptable(u"   ", true));
        // Three blanks are well within the limit, so only the second argument decides whether a
        // blank name is refused.
        EXPECT_TRUE(box->IsNameAcceptable(u"   ", false));
        d.Click(d.Find(window, IDCANCEL));
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty());
}


TEST_F(HotKeyTest, AltDOfADeletingFieldKeepsAnInvalidEntryFocused)
{
    Qvui::CDspCreator creator;
    std::unique_ptr<Qvui::CDspDlg> dialog(creator.CreateDialog(&ui_, &data_, true, "DLG_D904_Name"));
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND window = d.ActiveWindow();
        HWND edit = EditChild(window);
        auto* box = dynamic_cast<TestFavoriteBox*>(dialog->Controls().front().get());
        ASSERT_NE(box, nullptr);
        auto& state = TestFavoriteBox::State();
        // Calls the handler directly instead of sending the key to the window. Every press builds
        // a new handler, so what links a key's down to its up is the option in data_, not the
        // object.
        auto press = [&](UINT message, WPARAM key) {
            Qvui::CMsgInfo msg(message, key, 0, window);
            return Qvui::CHotKeyEvent_DeleteAction(msg, &data_, box, edit, window).HandleKey();
        };
        // Invalid: the field takes the focus back and the Defaults key is not marked down.
        state.valid = false;
        SetFocus(GetDlgItem(window, 6003));
        EXPECT_EQ(press(WM_SYSKEYDOWN, 'D'), 1);
        EXPECT_EQ(GetFocus(), edit);
        // Compared with "True" rather than "False", since the option has not been set yet in this
        // test.
        EXPECT_NE(Setting("IsDefultCancelBtnDown"), "True");
        // Valid: Alt+D as in any field, down and up.
        state.valid = true;
        SetFocus(GetDlgItem(window, 6003));
        EXPECT_EQ(press(WM_SYSKEYDOWN, 'D'), 1);
        EXPECT_EQ(Setting("IsDefultCancelBtnDown"), "True");
        // A valid entry leaves the focus where it was, in the other field.
        EXPECT_EQ(GetFocus(), GetDlgItem(window, 6003));
        EXPECT_EQ(press(WM_SYSKEYUP, 'D'), 1);
        EXPECT_EQ(Setting("IsDefultCancelBtnDown"), "False");
        // Other keys behave as in any field: Alt+H on an invalid entry marks the help key; F4 is not taken.
        state.valid = false;
        EXPECT_EQ(press(WM_SYSKEYDOWN, 'H'), 1);
        EXPECT_EQ(Setting("IsHelpHotKeyDown"), "True");
        EXPECT_EQ(press(WM_SYSKEYDOWN, VK_F4), 0);
        state.valid = true;
        d.Click(d.Find(window, IDCANCEL));
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty());
}

TEST_F(HotKeyTest, HelpAboutTheEditFieldShowsTheBoxsTopic)
{
    // Counted before the dialog and the help window exist, as the level the wait at the end
    // returns to.
    const size_t windows = qvp::OpenHandleCount(qvp::HandleKind::Window);
    // Has to be set before the dialog is created below. The topic belongs to the box's layout
    // entry; the edit child has none of its own.
    data_.layout["ECB_Name"].helpTopic = "name.htm";
    std::ofstream(qvp::MapPath(u"C:\\file.chm"), std::ios::binary) << "help";
    qvtest::HelpFileUIInfo context;
    Qvui::CDspCreator creator;
    std::unique_ptr<Qvui::CDspDlg> dialog(creator.CreateDialog(&context, &data_, true, "DLG_D904_Name"));
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND window = d.ActiveWindow();
        HWND edit = EditChild(window);
        ASSERT_NE(edit, nullptr);
        // Help about the field the user types in (the help cursor or the system's help request names the edit
        // child, not the combo box) is help about the box.
        HELPINFO help{};
        help.cbSize = sizeof help;
        help.iContextType = HELPINFO_WINDOW;
        help.iCtrlId = GetDlgCtrlID(edit);
        help.hItemHandle = edit;
        SendMessageW(window, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
        d.Click(d.Find(window, IDCANCEL));
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty());
    const auto log = qvp::HelpLog();
    // Stops the test unless there is exactly one entry, which also guards the indexing below.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].file, u"C:\\file.chm");
    EXPECT_EQ(log[0].topic, u"name.htm");
    qvtest::WaitForHelpWindowsToGo(windows);
}

}  // namespace
