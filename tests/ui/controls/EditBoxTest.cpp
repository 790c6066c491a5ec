// The text edit boxes on a modal dialog of the display framework, driven as a user drives them: typing and
// storing, a refused text, the check deferred while Defaults is held or the focus moves to the related field,
// and the read-only summary box.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qvplatform/MessageBoxes.h"
#include "qvplatform/UiDriver.h"
#include "support/ControlFixture.h"
#include "support/ScreenFont.h"
#include "support/TempRoot.h"
#include "ui/controls/EditBox.h"
#include "ui/display/DspCreator.h"
#include "ui/display/DspDlg.h"
#include "ui/sheet/SystemUIInfo.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/message.h"
#include "win/window.h"

namespace {

using qvtest::FakeLayoutItem;

// Each number appears in both the dialog template and the layout entry, and the tests find the
// windows by it. The two places have to agree.
constexpr int kEditPlainId = 5001;
constexpr int kEditSbcsId = 5002;
constexpr int kEditSummaryId = 5003;
constexpr int kEditDefaultsId = 3110;

class EditBoxTest : public qvtest::ControlDialogTest {
protected:
    // Each control needs three matching parts: an item in the template, a layout entry with the
    // same id, and the feature it edits. "EDT_SBCS", for example, has id 5002 and edits "Mail".
    void SetUp() override
    {
        ControlDialogTest::SetUp();
        // The spelling "IsDefultCancelBtnDown" is a key that the Defaults test reads back, so it
        // must stay the same in both places.
        for (const char* name : {"CurrentDisplay", "IsDefultCancelBtnDown", "Name", "Mail", "Summary"})
            model_.AddTextFeature(name);
        model_.AddFeature("Units", {"Millimeters", "Inches"});
        model_.AddFeature("Defaults", {"On"});
        model_.AddFeature("MenuOwner", {"On"});
        model_.AddFeature("Duplex", {"Off", "Long"});
        data_.featureValues[{"Name", "*MaxLength:"}] = {"2000"};
        data_.featureValues[{"Name", "*MinLength:"}] = {"1"};
        data_.featureValues[{"Mail", "*MaxLength:"}] = {"10"};
        data_.featureValues[{"Mail", "*MinLength:"}] = {"3"};
        data_.featureValues[{"Summary", "*MaxLength:"}] = {"100"};
        data_.featureValues[{"Defaults", "*Action:"}] = {"Default"};
        // A starting value within the limits lets a test tell "left alone" from "never set".
        data_.SetOption("Mail", std::u16string(u"a@b.c"));
        // Buttons 1 and 2 are IDOK and IDCANCEL; each dialog test ends by clicking the second. The
        // summary box is read-only in the template already.
        const std::string items =
            qvtest::ControlItem("Edit", kEditPlainId, "", "\"WS_TABSTOP\",\"WS_BORDER\"", 5, 10, 100, 14) + "," +
            qvtest::ControlItem("Edit", kEditSbcsId, "", "\"WS_TABSTOP\",\"WS_BORDER\"", 5, 30, 100, 14) + "," +
            qvtest::ControlItem("Edit", kEditSummaryId, "", "\"WS_TABSTOP\",\"WS_BORDER\",\"ES_READONLY\"", 5, 50,
                                100, 14) +
            "," + qvtest::ControlItem("Button", kEditDefaultsId, "Defaults", "\"WS_TABSTOP\"", 5, 100, 50, 14) + "," +
            qvtest::ControlItem("Button", 1, "OK", "\"WS_TABSTOP\"", 60, 130, 50, 14) + "," +
            qvtest::ControlItem("Button", 2, "Cancel", "\"WS_TABSTOP\"", 120, 130, 50, 14);
        data_.module = qvtest::LoadTemplateBundle({{210, qvtest::ControlDialogTemplate(items)}});
        ASSERT_NE(data_.module, nullptr);
        // The 210 here is the number under which the template was put into the bundle above.
        data_.layout["DLG_D910_Edits"] =
            FakeLayoutItem{2, 210, 0, "", {"EDT_Plain", "EDT_SBCS", "EDT_Summary", "BTN_Defaults"}};
        data_.layout["EDT_Plain"] = FakeLayoutItem{12, kEditPlainId, 0, "", {}};
        data_.features["EDT_Plain"] = "Name";
        data_.layout["EDT_SBCS"] = FakeLayoutItem{12, kEditSbcsId, 0, "", {}};
        data_.features["EDT_SBCS"] = "Mail";
        // The help topic matters to the right-click check: with it, the box would have a help menu
        // to offer.
        data_.layout["EDT_Summary"] = FakeLayoutItem{12, kEditSummaryId, 0, "summary.htm", {}};
        data_.features["EDT_Summary"] = "Summary";
        data_.layout["BTN_Defaults"] = FakeLayoutItem{14, kEditDefaultsId, 0, "", {}};
        data_.features["BTN_Defaults"] = "Defaults";
        // The menu that the summary box opens. Its one entry stands for "Duplex", whose options
        // "Off" and "Long" are what the user picks from.
        data_.layout["MN_Summary"] = FakeLayoutItem{26, 0, 0, "", {"MI_Duplex"}};
        data_.features["MN_Summary"] = "MenuOwner";
        data_.layout["MI_Duplex"] = FakeLayoutItem{27, 0, 0, "", {}};
        data_.features["MI_Duplex"] = "Duplex";
    }
};

TEST_F(EditBoxTest, TypingStoresOnlyWhenLeavingAndARefusedTextGivesTheLastGoodOneBack)
{
    auto dialog = Dialog("DLG_D910_Edits");
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    // The step runs inside Open(), which returns only when the dialog closes. Locals captured by
    // reference are therefore still alive, and the click on Cancel has to come last.
    ui.Then([&](qvp::UiDriver& d) {
        HWND window = d.ActiveWindow();
        HWND plain = GetDlgItem(window, kEditPlainId);
        d.Click(plain);
        d.Type(u"abc");
        EXPECT_EQ(WideSetting("Name"), u"");
        // Read just before Tab, so the difference counts only what leaving the field causes.
        int refreshes = data_.refreshes;
        d.Key("Tab");
        d.RunUntilIdle();
        EXPECT_EQ(WideSetting("Name"), u"abc");
        EXPECT_EQ(data_.refreshes - refreshes, 1);
        // Typed on, then emptied (under the minimum length): the last stored text comes back, not the state
        // before the last keystroke.
        d.Click(plain);
        // End puts the caret behind "abc", so typing gives "abcxy". The five Backspaces then
        // remove exactly those five characters.
        d.Key("End");
        d.Type(u"xy");
        for (int i = 0; i < 5; ++i) d.Key("Backspace");
        EXPECT_EQ(qvtest::WindowText(plain), u"");
        d.Key("Tab");
        d.RunUntilIdle();
        EXPECT_EQ(qvtest::WindowText(plain), u"abc");
        EXPECT_EQ(WideSetting("Name"), u"abc");
        // A text longer than 1023 characters that the limits allow is stored whole.
        d.Click(plain);
        const std::u16string longText(1500, u'n');
        SetWindowTextW(plain, longText.c_str());
        d.Key("Tab");
        d.RunUntilIdle();
        EXPECT_EQ(WideSetting("Name"), longText);
        // The log covers the whole step, so the emptied text was also put back without a message.
        EXPECT_TRUE(qvp::MessageBoxLog().empty());
        d.Click(d.Find(window, IDCANCEL));
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty());
}

TEST_F(EditBoxTest, TheCheckWaitsWhileDefaultsIsHeldAndForTheRelatedField)
{
    // Set for this test alone and before the dialog is made. In the other tests "EDT_SBCS" has no
    // related field.
    data_.layoutAttributes[{"*RelatedCtrlID:", "EDT_SBCS"}] = "EDT_Plain";
    auto dialog = Dialog("DLG_D910_Edits");
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    HWND sbcs = nullptr;
    ui.Then([&](qvp::UiDriver& d) {
        HWND window = d.ActiveWindow();
        sbcs = GetDlgItem(window, kEditSbcsId);
        HWND defaults = GetDlgItem(window, kEditDefaultsId);
        // Too short; the focus moves to the related field: no check, and the text waits for it.
        d.Click(sbcs);
        // Two characters, one below the minimum of 3 for "Mail".
        SetWindowTextW(sbcs, u"ab");
        d.Click(GetDlgItem(window, kEditPlainId));
        d.RunUntilIdle();
        EXPECT_TRUE(qvp::MessageBoxLog().empty());
        EXPECT_EQ(qvtest::WindowText(sbcs), u"ab");
        EXPECT_EQ(WideSetting("Mail"), u"a@b.c");
        // A good text is stored also when the focus moves to the related field.
        d.Click(sbcs);
        SetWindowTextW(sbcs, u"x@y.z");
        d.Click(GetDlgItem(window, kEditPlainId));
        d.RunUntilIdle();
        EXPECT_EQ(WideSetting("Mail"), u"x@y.z");
        d.Click(sbcs);
        SetWindowTextW(sbcs, u"ab");
        // Pressed on Defaults: no message while it is held.
        SendMessageW(defaults, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        // The focus has left the field at the press already, which is when the check would
        // otherwise run. The stored "True" marks the button as held.
        EXPECT_EQ(GetFocus(), defaults);
        EXPECT_EQ(WideSetting("IsDefultCancelBtnDown"), u"True");
        d.RunUntilIdle();
        EXPECT_TRUE(qvp::MessageBoxLog().empty());
        // Released outside: the check runs, shows its message and keeps the focus on the field.
        SendMessageW(defaults, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(-20), 5));
        // The message box opens during this call and is closed by the second step, which presses
        // Enter. Only then do the checks below run.
        d.RunUntilIdle();
        EXPECT_EQ(qvp::MessageBoxLog().size(), 1u);
        EXPECT_EQ(GetFocus(), sbcs);
        EXPECT_EQ(qvtest::WindowText(sbcs), u"x@y.z");
        EXPECT_EQ(WideSetting("Mail"), u"x@y.z");
        d.Click(d.Find(window, IDCANCEL));
    });
    // Takes its turn while the first step is still waiting in RunUntilIdle. Without it nothing
    // would answer the message box.
    ui.Then([&](qvp::UiDriver& d) { d.Key("Enter"); });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty());
}

TEST_F(EditBoxTest, ASummaryBoxPassesTheFocusOnAndOpensItsMenuBelowItself)
{
    auto dialog = Dialog("DLG_D910_Edits");
    ASSERT_NE(dialog, nullptr);
    RECT box{}, menu{};
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND window = d.ActiveWindow();
        HWND summary = GetDlgItem(window, kEditSummaryId);
        // Measured while the dialog is open, because the comparison is made after Open() has
        // returned and the window is gone.
        GetWindowRect(summary, &box);
        // The menu opens during this click and the second step chooses "Long" from it, so the new
        // setting can be read right afterwards.
        d.Click(summary);
        EXPECT_NE(GetFocus(), summary);
        EXPECT_EQ(WideSetting("Duplex"), u"Long");
        // A right click opens neither the menu nor the help menu of its topic (no step would answer either).
        d.RightClick(summary);
        d.RunUntilIdle();
        EXPECT_EQ(d.ShownMenu(), nullptr);
        d.Click(d.Find(window, IDCANCEL));
    });
    ui.Then([&](qvp::UiDriver& d) {
        // The menu's rectangle has to be taken before the choice, which closes the menu.
        GetWindowRect(d.ShownMenu(), &menu);
        EXPECT_TRUE(d.Select(d.ShownMenu(), u"Long"));
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty());
    // Both rectangles are in screen coordinates: the left edges line up and the menu starts where
    // the box ends.
    EXPECT_EQ(menu.left, box.left);
    EXPECT_EQ(menu.top, box.bottom);
}

TEST(EditBoxTexts, MultilineAndBlankTexts)
{
    // Each line feed gets a carriage return in front, the last one included, because a multiline
    // edit control breaks lines at that pair.
    EXPECT_EQ(Qvui::ToMultilineText(u"a\nb\n"), u"a\r\nb\r\n");
    EXPECT_EQ(Qvui::ToMultilineText(u"plain"), u"plain");
    EXPECT_TRUE(Qvui::IsAllBlank(u" \t"));
    // An empty text does not count as blank; at least one character is needed, and all of them
    // must be blanks or tabs. Callers have to test for empty separately.
    EXPECT_FALSE(Qvui::IsAllBlank(u""));
    EXPECT_FALSE(Qvui::IsAllBlank(u" a "));
}

}  // namespace
