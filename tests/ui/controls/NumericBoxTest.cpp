// The numeric, decimal and spin boxes: the decimal texts, then the boxes on a modal dialog of the display
// framework driven as a user drives them, in millimetres, inches and points.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qvplatform/MessageBoxes.h"
#include "qvplatform/UiDriver.h"
#include "support/ControlFixture.h"
#include "support/ScreenFont.h"
#include "support/TempRoot.h"
#include "ui/controls/EditBox_Decimal.h"
#include "ui/display/DspCreator.h"
#include "ui/display/DspDlg.h"
#include "ui/display/MsgInfo.h"
#include "ui/sheet/SystemUIInfo.h"
#include "win/ccbars.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/message.h"
#include "win/window.h"

namespace {

using qvtest::FakeLayoutItem;

// Checks the text conversions by direct calls, then the boxes through a real modal dialog. The
// fixture fills the model and the maps in data_, a test may still change them, and the dialog made
// afterwards works from them. Steps are queued on a UiDriver before Open, since Open returns when
// the dialog closes; a refused text opens a message box, which a step queued further back answers
// with Enter. The tests compare the field's text, the stored setting and the arrows' position.
// Margins are stored in tenths of a millimetre, whatever units the field shows.
TEST(DecimalTexts, ParseFormatAndRound)
{
    // The value counts for accepted texts; the 0 in the refused rows is a filler that is not
    // compared.
    struct Parse {
        const char16_t* text;
        bool ok;
        int value;
    };
    // With scale 10 and one decimal, 12.5 becomes 125 and a bare trailing point is accepted, but a
    // point needs a digit before it. 300000000 fits an int by itself and is refused because ten
    // times it does not.
    for (const Parse& c :
         {Parse{u"12.5", true, 125}, Parse{u"12.", true, 120}, Parse{u"-0.5", true, -5}, Parse{u"7", true, 70},
          Parse{u".5", false, 0}, Parse{u"1.2.3", false, 0}, Parse{u"12.34", false, 0},
          Parse{u"99999999999", false, 0}, Parse{u"300000000", false, 0}}) {
        int value = 0;
        // A failure prints the length of the text: 9 means 300000000, while 5 can be 1.2.3 or
        // 12.34.
        EXPECT_EQ(Qvui::ParseDecimalText(c.text, &value, 10, 1, u".", false), c.ok) << std::u16string(c.text).size();
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
    int value = 0;
    // The last argument is the one difference from the refused 12.34 in the table above.
    EXPECT_TRUE(Qvui::ParseDecimalText(u"12.34", &value, 10, 1, u".", true));  // more decimals are cut
    EXPECT_EQ(value, 123);
    EXPECT_EQ(Qvui::FormatDecimal(125, 10, 1, u",", false), u"12,5");
    // The whole part of -5 / 10 is 0 and carries no sign, so the minus has to be written
    // separately.
    EXPECT_EQ(Qvui::FormatDecimal(-5, 10, 1, u",", false), u"-0,5");
    EXPECT_EQ(Qvui::FormatDecimal(120, 10, 1, u",", false), u"12,0");
    // The last argument drops a fraction that is all zeros.
    EXPECT_EQ(Qvui::FormatDecimal(120, 10, 1, u",", true), u"12");
    // The remainder 1 must be padded to two digits, or 1.01 would read 1.1.
    EXPECT_EQ(Qvui::FormatDecimal(101, 100, 2, u".", false), u"1.01");
    // The smallest int has no positive counterpart, so a plain negation before formatting would
    // overflow.
    EXPECT_EQ(Qvui::FormatDecimal(-2147483647 - 1, 10, 1, u".", false), u"-214748364.8");
    // Display scale 100, one decimal: half a unit of the last digit is added first.
    EXPECT_EQ(Qvui::FormatDecimal(Qvui::RoundDecimalForDisplay(1234, 5000, 0, 100, 1), 100, 1, u".", false), u"12.3");
    // 1235 + 5 is 1240 and shows 12.4, while 1234 + 5 is 1239, whose second decimal is cut to
    // leave 12.3.
    EXPECT_EQ(Qvui::FormatDecimal(Qvui::RoundDecimalForDisplay(1235, 5000, 0, 100, 1), 100, 1, u".", false), u"12.4");
    // Not past the maximum.
    EXPECT_EQ(Qvui::RoundDecimalForDisplay(1236, 1240, 0, 100, 1), 1236);
}

// Filling replaces %s from left to right and leaves other percent sequences as they stand, even a
// doubled percent sign. A %s without an argument becomes empty, so the space before it stays at
// the end.
TEST(DecimalTexts, DescriptionTextsAreNeverFormats)
{
    EXPECT_EQ(Qvui::FillTextArguments(u"%n %s", {u"(1-2)"}), u"%n (1-2)");
    EXPECT_EQ(Qvui::FillTextArguments(u"%s to %s %d%%", {u"1", u"2"}), u"1 to 2 %d%%");
    EXPECT_EQ(Qvui::FillTextArguments(u"%s %s", {u"only"}), u"only ");
}

// The template and the layout map both use these ids. They must agree, because the layout names a
// control's window by its id.
constexpr int kNumberLabelId = 3000;
constexpr int kNumberValueId = 5101;
constexpr int kNumberCopiesId = 5102;
constexpr int kNumberCopiesArrowsId = 5103;
constexpr int kNumberMarginId = 5104;
constexpr int kNumberMarginArrowsId = 5105;

class NumericBoxTest : public qvtest::ControlDialogTest {
protected:
    void SetUp() override
    {
        ControlDialogTest::SetUp();
        model_.AddTextFeature("CurrentDisplay");
        model_.AddTextFeature("IsDefultCancelBtnDown");
        // The dialog comes up in millimetres without a test setting this; later changes go through
        // SetOption and a refresh.
        model_.AddFeature("Units", {"Millimeters", "Inches", "Point"});
        // The point is the one separator offered, so the boxes show 12.3 and not 12,3.
        model_.AddFeature("DecimalComma", {"."});
        for (const char* name : {"Count", "Copies", "Margin"}) model_.AddTextFeature(name);
        Limits("Count", "1", "999");
        Limits("Copies", "1", "9999");
        // Limits are in stored units: 4317 is 431.7 mm, or 16.996 inches, which shows as 17.00.
        Limits("Margin", "0", "4317");
        data_.SetOption("Count", 5);
        data_.SetOption("Copies", 1);
        data_.SetOption("Margin", 123);
        // The refusal message takes its limits from %2 and %3; the integer test looks for [1..999]
        // in it.
        data_.strings[4031] = u"%1 [%2..%3]";
        // UDS_SETBUDDYINT lets the up-down control write its own position into the field after a
        // step. The page has to refuse the control's step to prevent that, which the spin test
        // checks with a notification of its own.
        const std::string spin = "\"UDS_ALIGNRIGHT\",\"UDS_ARROWKEYS\",\"UDS_SETBUDDYINT\"";
        // Template order is also the tab order. The arrows have no WS_TABSTOP, so Tab goes from
        // one edit field to the next and makes the box that is left check its text.
        const std::string items =
            qvtest::ControlItem("Static", kNumberLabelId, "", "", 5, 5, 200, 10) + "," +
            qvtest::ControlItem("Edit", kNumberValueId, "", "\"WS_TABSTOP\",\"WS_BORDER\"", 5, 20, 60, 14) + "," +
            qvtest::ControlItem("Edit", kNumberCopiesId, "", "\"WS_TABSTOP\",\"WS_BORDER\"", 5, 40, 60, 14) + "," +
            qvtest::ControlItem("msctls_updown32", kNumberCopiesArrowsId, "", spin, 65, 40, 10, 14) + "," +
            qvtest::ControlItem("Edit", kNumberMarginId, "", "\"WS_TABSTOP\",\"WS_BORDER\"", 5, 60, 60, 14) + "," +
            qvtest::ControlItem("msctls_updown32", kNumberMarginArrowsId, "", spin, 65, 60, 10, 14) + "," +
            qvtest::ControlItem("Button", 1, "OK", "\"WS_TABSTOP\"", 60, 130, 50, 14) + "," +
            qvtest::ControlItem("Button", 2, "Cancel", "\"WS_TABSTOP\"", 120, 130, 50, 14);
        data_.module = qvtest::LoadTemplateBundle({{211, qvtest::ControlDialogTemplate(items)}});
        // A fatal failure in SetUp keeps the test body from running, so no dialog is made without
        // its template.
        ASSERT_NE(data_.module, nullptr);
        // The first number is the kind of item: 2 for the dialog, 12 for the plain number box, 19
        // for a box with arrows. The second is its resource id, here template 211.
        data_.layout["DLG_D911_Numbers"] = FakeLayoutItem{2, 211, 0, "", {"EDT_Value", "SPN_Copies", "SPN_Decimal"}};
        data_.layout["EDT_Value"] = FakeLayoutItem{12, kNumberValueId, 0, "", {}};
        data_.features["EDT_Value"] = "Count";
        data_.layout["SPN_Copies"] = FakeLayoutItem{19, kNumberCopiesId, 0, "", {}};
        data_.features["SPN_Copies"] = "Copies";
        // Ties the arrows to their edit field. A layout item has room for one id, so the second
        // comes from this map.
        data_.subResources["SPN_Copies"] = kNumberCopiesArrowsId;
        data_.layout["SPN_Decimal"] = FakeLayoutItem{19, kNumberMarginId, 0, "", {}};
        data_.features["SPN_Decimal"] = "Margin";
        data_.subResources["SPN_Decimal"] = kNumberMarginArrowsId;
        // Makes the static text the label of the margin box, which writes its name and range into
        // it.
        data_.titles["SPN_Decimal"] = kNumberLabelId;
        data_.displayNames["Margin"] = u"Margin %s";
        // Takes the minimum, the maximum and the unit. The result fills the %s of the feature's
        // name, giving "Margin (0.0-431.7 mm)".
        data_.displayNames["InputRange"] = u"(%s-%s %s)";
        // These keys are not the option names with a prefix: the option Millimeters uses
        // Units_Millimeter, and Point uses Units_Points.
        data_.displayNames["Units_Millimeter"] = u"mm";
        data_.displayNames["Units_Inches"] = u"in";
        data_.displayNames["Units_Points"] = u"pt";
    }
    // Sets the range of a feature as texts in stored units. Call it before the dialog is made, as
    // SetUp does.
    void Limits(const char* feature, const char* minimum, const char* maximum)
    {
        data_.featureValues[{feature, "*MinValue:"}] = {minimum};
        data_.featureValues[{feature, "*MaxValue:"}] = {maximum};
    }
    // Changes the units as another control would: the setting, then one refresh of the page.
    void SwitchUnits(qvp::UiDriver& d, const char* units)
    {
        data_.SetOption("Units", std::string(units));
        // The message is posted, so the fields keep their old texts until RunUntilIdle has handled
        // it. Other settings changed beforehand are picked up by the same refresh.
        PostMessageW(d.ActiveWindow(), Qvui::WM_APP_SETTINGS_CHANGED, 0, 0);
        d.RunUntilIdle();
    }
};

TEST_F(NumericBoxTest, AnIntegerBoxStoresOnlyWholeNumbersWithinItsRange)
{
    auto dialog = Dialog("DLG_D911_Numbers");
    ASSERT_NE(dialog, nullptr);
    // 0 and 1000 lie just outside 1 to 999, two texts have no digit, one overflows an int, and 1a
    // has a digit followed by a letter.
    const std::u16string refused[] = {u"0", u"1000", u"-", u"", u"99999999999", u"-0", u"1a"};
    qvp::UiDriver ui;
    // Queued now and run inside Open, whose modal loop keeps this thread until the dialog is
    // cancelled.
    ui.Then([&](qvp::UiDriver& d) {
        HWND window = d.ActiveWindow();
        HWND box = GetDlgItem(window, kNumberValueId);
        for (const auto& text : refused) {
            d.Click(box);
            // Replaces the text without key strokes, so the check made on leaving the field is
            // what has to refuse it.
            SetWindowTextW(box, text.c_str());
            d.Key("Tab");
            d.RunUntilIdle();
            EXPECT_EQ(qvtest::WindowText(box), u"5");
            // The focus comes back after a refusal, so the user can correct the field at once.
            EXPECT_EQ(GetFocus(), box);
        }
        EXPECT_EQ(Stored("Count"), 5);
        // One message for each refused text; the assertion also guards the access to entry 0
        // below.
        ASSERT_EQ(qvp::MessageBoxLog().size(), std::size(refused));
        EXPECT_NE(qvp::MessageBoxLog()[0].text.find(u"[1..999]"), std::u16string::npos);
        // No click is needed, as the last refusal left the focus here. The accepted 007 is stored
        // as 7 and the field is rewritten without the zeros.
        SetWindowTextW(box, u"007");
        d.Key("Tab");
        d.RunUntilIdle();
        EXPECT_EQ(Stored("Count"), 7);
        EXPECT_EQ(qvtest::WindowText(box), u"7");
        // A checked feature's text is checked before the dialog closes, as a normal one's.
        data_.cst.featureLevels["Count"] = 8;
        PostMessageW(window, Qvui::WM_APP_SETTINGS_CHANGED, 0, 0);
        d.RunUntilIdle();
        d.Click(box);
        d.RunUntilIdle();
        SetWindowTextW(box, u"2000");
        // Enter stands for OK. The refused 2000 must stop the closing, put 7 back and add one
        // message.
        d.Key("Enter");
        EXPECT_EQ(GetFocus(), box);
        EXPECT_EQ(qvtest::WindowText(box), u"7");
        EXPECT_EQ(Stored("Count"), 7);
        EXPECT_EQ(qvp::MessageBoxLog().size(), std::size(refused) + 1);
        d.Click(d.Find(window, IDCANCEL));
    });
    // The bound is inclusive: seven refused texts and the 2000 make eight messages, and each of
    // these steps closes one. With a step too few, a message box would stay open and hold up the
    // test.
    for (size_t i = 0; i <= std::size(refused); ++i) ui.Then([](qvp::UiDriver& d) { d.Key("Enter"); });
    // Had Enter closed the dialog with 2000 in the field, this would be IDOK.
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty());
}

TEST_F(NumericBoxTest, AnIntegerSpinBoxStepsWithinItsLimitsAndDropsThousandsSeparators)
{
    // Starts at the maximum, so the first step up has nowhere to go.
    data_.SetOption("Copies", 9999);
    auto dialog = Dialog("DLG_D911_Numbers");
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND window = d.ActiveWindow();
        HWND box = GetDlgItem(window, kNumberCopiesId);
        HWND arrows = GetDlgItem(window, kNumberCopiesArrowsId);
        // Without the focus on the pair the arrows do nothing.
        d.Click(GetDlgItem(window, kNumberValueId));
        d.Spin(arrows, -1);
        EXPECT_EQ(Stored("Copies"), 9999);
        d.Click(box);
        d.Spin(arrows, 1);
        d.RunUntilIdle();
        EXPECT_EQ(Stored("Copies"), 9999);
        EXPECT_EQ(qvtest::WindowText(box), u"9999");
        d.Spin(arrows, -2);
        d.RunUntilIdle();
        EXPECT_EQ(Stored("Copies"), 9997);
        // A refused text steps from the stored value.
        SetWindowTextW(box, u"0");
        // 0 is below the minimum of 1, so the step starts from the stored 9997 and gives 9996. No
        // message appears, as the empty log at the end confirms.
        d.Spin(arrows, -1);
        d.RunUntilIdle();
        EXPECT_EQ(Stored("Copies"), 9996);
        EXPECT_EQ(qvtest::WindowText(box), u"9996");
        // The page answers a handled step as refused, so the up-down control writes no number of its own.
        NMUPDOWN step{};
        step.hdr.hwndFrom = arrows;
        step.hdr.idFrom = kNumberCopiesArrowsId;
        step.hdr.code = UDN_DELTAPOS;
        step.iDelta = 1;
        // A dialog answers WM_NOTIFY with its message result, and for UDN_DELTAPOS a nonzero
        // answer cancels the control's own change.
        EXPECT_EQ(SendMessageW(window, WM_NOTIFY, kNumberCopiesArrowsId, reinterpret_cast<LPARAM>(&step)), 1);
        // iPos went in as 0, so the handler filled in the value held before the step; 9997 is
        // stored afterwards.
        EXPECT_EQ(step.iPos, 9996);
        d.RunUntilIdle();
        EXPECT_EQ(Stored("Copies"), 9997);
        d.Spin(arrows, -1);
        d.RunUntilIdle();
        // Typing: the comma goes, and a deletion that would empty the field is undone.
        d.Key("End");
        // Three strokes cut 9996 down to 9; the fourth would empty the field and is undone.
        for (int i = 0; i < 4; ++i) d.Key("Backspace");
        EXPECT_EQ(qvtest::WindowText(box), u"9");
        d.Key("Backspace");
        EXPECT_EQ(qvtest::WindowText(box), u"9");
        d.Key("Backspace");
        EXPECT_EQ(qvtest::WindowText(box), u"9");
        // An empty text set from outside is not put back, so the typing below starts from nothing.
        SetWindowTextW(box, u"");
        d.Type(u"1,000");
        EXPECT_EQ(qvtest::WindowText(box), u"1000");
        d.Key("Tab");
        d.RunUntilIdle();
        EXPECT_EQ(Stored("Copies"), 1000);
        d.Click(d.Find(window, IDCANCEL));
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty());
    // Limits reached by steps and the refused 0 are handled without a message.
    EXPECT_TRUE(qvp::MessageBoxLog().empty());
}

TEST_F(NumericBoxTest, ADecimalSpinBoxShowsAndStepsInTheUnitsOfTheSettings)
{
    auto dialog = Dialog("DLG_D911_Numbers");
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND window = d.ActiveWindow();
        HWND box = GetDlgItem(window, kNumberMarginId);
        HWND arrows = GetDlgItem(window, kNumberMarginArrowsId);
        HWND label = GetDlgItem(window, kNumberLabelId);
        EXPECT_EQ(qvtest::WindowText(box), u"12.3");
        EXPECT_EQ(qvtest::WindowText(label), u"Margin (0.0-431.7 mm)");
        // Millimetres: too many decimals are refused; a step is 0.1 mm.
        d.Click(box);
        // In millimetres the box has one decimal, so 12.34 is refused and not cut to 12.3. Its
        // message is the one the queued Enter closes.
        SetWindowTextW(box, u"12.34");
        d.Key("Tab");
        d.RunUntilIdle();
        EXPECT_EQ(Stored("Margin"), 123);
        EXPECT_EQ(qvtest::WindowText(box), u"12.3");
        SetWindowTextW(box, u"12.5");
        // The typed 12.5 has not been stored yet. The step takes it first, as 125, and then adds
        // 1.
        d.Spin(arrows, 1);
        d.RunUntilIdle();
        EXPECT_EQ(Stored("Margin"), 126);
        EXPECT_EQ(qvtest::WindowText(box), u"12.6");
        // Inches: 254 is 1.00; a step is 0.01 inch; the label's range is in inches.
        data_.SetOption("Margin", 254);
        SwitchUnits(d, "Inches");
        EXPECT_EQ(qvtest::WindowText(box), u"1.00");
        // 4317 / 254 is 16.996, which rounds to 17.00.
        EXPECT_EQ(qvtest::WindowText(label), u"Margin (0.00-17.00 in)");
        d.Click(box);
        d.Spin(arrows, 1);
        d.RunUntilIdle();
        // 1.01 inches are 256.54 tenths of a millimetre, stored as 257; 257 / 254 shows as 1.01
        // again.
        EXPECT_EQ(Stored("Margin"), 257);
        EXPECT_EQ(qvtest::WindowText(box), u"1.01");
        // The shown maximum 17.00 converts back to 4318: what is stored stays at the feature's 4317.
        StoreAndRefresh(d, "Margin", 4300);
        EXPECT_EQ(qvtest::WindowText(box), u"16.93");
        // Ten steps from 16.93 would reach 17.03, so the shown maximum stops them.
        d.Spin(arrows, 10);
        d.RunUntilIdle();
        EXPECT_EQ(Stored("Margin"), 4317);
        EXPECT_EQ(qvtest::WindowText(box), u"17.00");
        // Points: 254 is 72; a step is one point.
        data_.SetOption("Margin", 254);
        SwitchUnits(d, "Point");
        EXPECT_EQ(qvtest::WindowText(box), u"72");
        d.Click(box);
        d.Spin(arrows, 1);
        d.RunUntilIdle();
        EXPECT_EQ(qvtest::WindowText(box), u"73");
        // 73 points are about 257.5 tenths of a millimetre. The stored 257 is 72.85 points and
        // shows as 73.
        EXPECT_EQ(Stored("Margin"), 257);
        d.Click(d.Find(window, IDCANCEL));
    });
    ui.Then([&](qvp::UiDriver& d) { d.Key("Enter"); });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty());
    EXPECT_EQ(qvp::MessageBoxLog().size(), 1u);
}

// A spin box and its up-down control hold one value: whatever the box writes into its field (the setting shown,
// a typed value taken, a step, a refused text put back) is the arrows' position too, in the field's units.
TEST_F(NumericBoxTest, ASpinBoxsArrowsHoldTheValueItsFieldShows)
{
    auto dialog = Dialog("DLG_D911_Numbers");
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND window = d.ActiveWindow();
        HWND copies = GetDlgItem(window, kNumberCopiesId);
        HWND margin = GetDlgItem(window, kNumberMarginId);
        // Asks the up-down control itself, so a box that updated just its text would be caught.
        auto position = [&](int arrowsId) {
            return static_cast<int>(SendMessageW(GetDlgItem(window, arrowsId), UDM_GETPOS32, 0, 0));
        };
        EXPECT_EQ(qvtest::WindowText(copies), u"1");
        EXPECT_EQ(position(kNumberCopiesArrowsId), 1);
        EXPECT_EQ(qvtest::WindowText(margin), u"12.3");
        // The position is the shown number without its point: 12.3 is 123.
        EXPECT_EQ(position(kNumberMarginArrowsId), 123);
        d.Click(copies);
        SetWindowTextW(copies, u"250");
        d.Key("Tab");
        d.RunUntilIdle();
        EXPECT_EQ(Stored("Copies"), 250);
        EXPECT_EQ(position(kNumberCopiesArrowsId), 250);
        d.Click(margin);
        d.Spin(GetDlgItem(window, kNumberMarginArrowsId), 1);
        d.RunUntilIdle();
        EXPECT_EQ(qvtest::WindowText(margin), u"12.4");
        EXPECT_EQ(position(kNumberMarginArrowsId), 124);
        d.Click(copies);
        SetWindowTextW(copies, u"0");
        d.Key("Tab");
        d.RunUntilIdle();
        EXPECT_EQ(qvtest::WindowText(copies), u"250");
        // The refused 0 must not stay in the arrows, or the next step would start from the wrong
        // number.
        EXPECT_EQ(position(kNumberCopiesArrowsId), 250);
        d.Click(d.Find(window, IDCANCEL));
    });
    ui.Then([&](qvp::UiDriver& d) { d.Key("Enter"); });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty());
}

// This item has the kind, ids and feature of SPN_Decimal; what differs is its name and the missing
// label. It shows and steps in whole millimetres, though the setting stays in tenths.
TEST_F(NumericBoxTest, ABoxOfWholeMillimetresStepsByOneAndShowsWholePoints)
{
    // Replaces the dialog's controls, so the two margin items never share one field.
    data_.layout["DLG_D911_Numbers"].children = {"SPN_Whole"};
    data_.layout["SPN_Whole"] = FakeLayoutItem{19, kNumberMarginId, 0, "", {}};
    data_.features["SPN_Whole"] = "Margin";
    data_.subResources["SPN_Whole"] = kNumberMarginArrowsId;
    auto dialog = Dialog("DLG_D911_Numbers");
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND window = d.ActiveWindow();
        HWND box = GetDlgItem(window, kNumberMarginId);
        HWND arrows = GetDlgItem(window, kNumberMarginArrowsId);
        // 12.3 mm shows as 12 (rounded); a step is 1 mm from the shown value.
        EXPECT_EQ(qvtest::WindowText(box), u"12");
        d.Click(box);
        d.Spin(arrows, 1);
        d.RunUntilIdle();
        // The step goes from the shown 12 to 13 and stores 130; from the stored 123 it would have
        // been 133.
        EXPECT_EQ(Stored("Margin"), 130);
        EXPECT_EQ(qvtest::WindowText(box), u"13");
        // No refresh is sent here, as StoreAndRefresh shows the new units and the new value
        // together.
        data_.SetOption("Units", std::string("Point"));
        StoreAndRefresh(d, "Margin", 254);
        EXPECT_EQ(qvtest::WindowText(box), u"72");
        d.Click(box);
        d.Spin(arrows, 1);
        d.RunUntilIdle();
        EXPECT_EQ(Stored("Margin"), 257);
        EXPECT_EQ(qvtest::WindowText(box), u"73");
        d.Click(d.Find(window, IDCANCEL));
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty());
}

// A printf-style call would treat %n as a conversion. Here it must reach the label unchanged while
// %s still receives the range.
TEST_F(NumericBoxTest, ALabelIsATextNeverAFormat)
{
    data_.displayNames["Margin"] = u"%n Margin %s";
    auto dialog = Dialog("DLG_D911_Numbers");
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND window = d.ActiveWindow();
        EXPECT_EQ(qvtest::WindowText(GetDlgItem(window, kNumberLabelId)), u"%n Margin (0.0-431.7 mm)");
        d.Click(d.Find(window, IDCANCEL));
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty());
}

}  // namespace
