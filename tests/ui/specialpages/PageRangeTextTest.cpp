// Page lists: the parser, the check and its results, and the page-list box with its dialog's OK button driven
// as a user drives them.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "qvplatform/MessageBoxes.h"
#include "qvplatform/UiDriver.h"
#include "support/ControlFixture.h"
#include "ui/specialpages/PageList.h"
#include "ui/specialpages/SPDisplayInfoRegistry.h"
#include "ui/specialpages/SP_ExceptionElement.h"
#include "ui/specialpages/SP_ListViewDisplayInfo.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/window.h"

namespace {

using Qvui::SPPageRange;
// INT_MAX is also the value a page number too large for an int is cut to, so "99999999999" parses
// to {kEnd, kEnd}.
constexpr int kOpen = INT_MIN, kEnd = INT_MAX;  // open start and end

// Turns the parser's ranges into pairs, which gtest can compare and print. The ranges come back
// even when *error is set, so a case can also pin what the parser leaves behind for a bad list.
std::vector<std::pair<int, int>> ParsedRanges(const std::string& text, bool* error)
{
    std::vector<SPPageRange> ranges;
    *error = Qvui::ParsePageList(text, &ranges);
    std::vector<std::pair<int, int>> pairs;
    for (const SPPageRange& r : ranges) pairs.emplace_back(r.first, r.last);
    return pairs;
}

// The parser judges form only at a coarse level: limits and order are left to CheckPageList. A
// second "-" in an item starts a new range with an open start, so "1-2-3" gives 1-2 and then
// open-3 with an error, while "4--" gives two ranges and none.
TEST(PageList, Parses)
{
    const struct {
        const char* text;
        std::vector<std::pair<int, int>> ranges;
        bool error;
    } cases[] = {
        {"1,3-5,7-", {{1, 1}, {3, 5}, {7, kEnd}}, false},
        {" , 1 ,  3-5 ,7- ,", {{1, 1}, {3, 5}, {7, kEnd}}, false},
        {"2 - 4", {{2, 4}}, false},
        {"2  -   4", {{2, 4}}, false},
        {"2 4", {{2, 2}, {4, 4}}, false},
        {"-3", {{kOpen, 3}}, false},
        {"-", {{kOpen, kEnd}}, false},
        {"1-2-3", {{1, 2}, {kOpen, 3}}, true},
        {"4--", {{4, kEnd}, {kOpen, kEnd}}, false},
        {"1a", {{1, 1}, {0, 0}}, true},
        {"99999999999", {{kEnd, kEnd}}, false},
        {"", {}, false},
    };
    for (const auto& c : cases) {
        bool error = false;
        // This call fills error, so it has to stay ahead of the comparison below.
        EXPECT_EQ(ParsedRanges(c.text, &error), c.ranges) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// Result codes as the table shows them: 0 accepted, 1 malformed, 2 no digit at all, 3 a page
// outside the limits, 4 a reversed range, 5 an open start together with an open end, even when
// they stand in different items as in "-3 5-".
TEST(PageList, Checks)
{
    const struct {
        const char* text;
        int maximum;
        int result;
    } cases[] = {
        {"", 999, 0},
        {"1,3-5,7-", 999, 0},
        {"1-, 5-", 999, 0},  // one open end per item
        {"-3 5-", 999, 5},
        {"1- 5-", 999, 1},  // the blank after "-" goes: 1-5-
        {"-3-", 999, 5},
        {"-", 999, 2},  // no digit: the steps check digits before open ends
        {",,,", 999, 2},
        {"5-3", 999, 4},
        {"1-2-3", 999, 1},
        {"1a", 999, 1},
        {"0", 999, 3},
        {"1000", 999, 3},
        {"999", 999, 0},
        {"99999999999", 999, 3},  // saturates, never wraps to a small page
        {"4294967297", INT_MAX, 3},
        {"1", 0, 3},  // no "*MaxValue:": the maximum is 0
    };
    // The minimum is 1 throughout, which is why "0" gives 3. Wrapped to 32 bits, 4294967297 would
    // become 1 and pass; it must give 3 even with INT_MAX as the maximum.
    for (const auto& c : cases) EXPECT_EQ(Qvui::CheckPageList(c.text, 1, c.maximum), c.result) << c.text;
}

// The dialog template and the layout entry both use this id; they must agree for the box to be
// bound to its feature.
constexpr int kPagesId = 5101;

// Builds a small add-inserts dialog from a template, a layout and a fake model, with a stored list
// of "2" and limits of 1 to 999.
class PageRangeBoxTest : public qvtest::ControlDialogTest {
protected:
    void SetUp() override
    {
        ControlDialogTest::SetUp();
        model_.AddTextFeature("InsertPages");
        model_.AddFeature("InsertOptions", {"After", "Before"});
        model_.AddFeature("IsOpenAddInsertsDialog", {"False", "True"});
        model_.AddFeature("IsOpenAddExceptionsDialog", {"False", "True"});
        model_.AddFeature("OK", {"On"});
        data_.featureValues[{"InsertPages", "*MaxLength:"}] = {"255"};
        data_.featureValues[{"InsertPages", "*MaxValue:"}] = {"999"};
        data_.featureValues[{"InsertPages", "*MinValue:"}] = {"1"};
        data_.displayNames["InsertPages"] = u"Insert after pages";
        // Only 4052 gets a text. Captions 4051 and 4053 have none here, so they show as "[4051]"
        // and "[4053]", which tells the tests which message came up.
        data_.strings[4052] = u"Check %1.";
        data_.SetOption("IsOpenAddInsertsDialog", std::string("True"));
        data_.SetOption("InsertPages", std::u16string(u"2"));
        // Buttons 1 and 2 are IDOK and IDCANCEL, the ids the steps look up.
        const std::string items =
            qvtest::ControlItem("Edit", kPagesId, "", "\"WS_TABSTOP\",\"WS_BORDER\"", 5, 10, 100, 14) + "," +
            qvtest::ControlItem("Button", 1, "OK", "\"WS_TABSTOP\"", 60, 130, 50, 14) + "," +
            qvtest::ControlItem("Button", 2, "Cancel", "\"WS_TABSTOP\"", 120, 130, 50, 14);
        data_.module = qvtest::LoadTemplateBundle({{220, qvtest::ControlDialogTemplate(items)}});
        ASSERT_NE(data_.module, nullptr);
        // 220 is the template's id in the bundle above.
        data_.layout["DLG_D036_AddInserts"] =
            qvtest::FakeLayoutItem{2, 220, 0, "", {"EDT_D036_InsertPages", "BTN_D036_OK"}};
        data_.layout["EDT_D036_InsertPages"] = qvtest::FakeLayoutItem{12, kPagesId, 0, "", {}};
        data_.features["EDT_D036_InsertPages"] = "InsertPages";
        data_.layout["BTN_D036_OK"] = qvtest::FakeLayoutItem{14, 1, 0, "", {}};
        data_.features["BTN_D036_OK"] = "OK";
    }
    void TearDown() override
    {
        // The registry is shared by the whole process: without this, the exceptions and the edit
        // mode set in one test would still be there in the next.
        Qvui::DestroySPDisplayInfoRegistry();
        ControlDialogTest::TearDown();
    }
};

// The caption of the window the driver is in: a message box is a modal window that the next step answers.
std::u16string ActiveCaption(qvp::UiDriver& d) { return qvtest::WindowText(d.ActiveWindow()); }

// The steps are only queued here and run inside Open() at the end. A new step begins wherever Tab
// brings up a message box or Enter closes one.
TEST_F(PageRangeBoxTest, OKFollowsTheTextAndARefusedListComesBackWithItsMessage)
{
    auto dialog = Dialog("DLG_D036_AddInserts");
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    // Filled by the first step and used by the later ones, so they live outside the lambdas.
    HWND window = nullptr, pages = nullptr;
    ui.Then([&](qvp::UiDriver& d) {
        window = d.ActiveWindow();
        pages = GetDlgItem(window, kPagesId);
        HWND ok = GetDlgItem(window, IDOK);
        EXPECT_EQ(qvtest::WindowText(pages), u"2");
        EXPECT_TRUE(IsWindowEnabled(ok));
        d.Click(pages);
        d.Key("End");
        d.Key("Backspace");
        EXPECT_FALSE(IsWindowEnabled(ok));  // emptied: OK dims
        d.Type(u"7");
        EXPECT_TRUE(IsWindowEnabled(ok));  // the first character enables it
        // A reversed range is refused when the focus leaves.
        d.Key("Backspace");
        d.Type(u"9-3");
        d.Key("Tab");
        d.RunUntilIdle();
    });
    ui.Then([&](qvp::UiDriver& d) {
        EXPECT_EQ(ActiveCaption(d), u"[4053]");
        d.Key("Enter");
    });
    ui.Then([&](qvp::UiDriver& d) {
        // The stored list came back and the focus stayed.
        EXPECT_EQ(qvtest::WindowText(pages), u"2");
        EXPECT_EQ(WideSetting("InsertPages"), u"2");
        EXPECT_EQ(GetFocus(), pages);
        d.Key("End");
        // Added to the restored "2" this makes "2,1000", well formed but above the maximum of 999.
        d.Type(u",1000");
        d.Key("Tab");
        d.RunUntilIdle();
    });
    ui.Then([&](qvp::UiDriver& d) {
        // Outside the limits: message 4051/4052 naming the feature.
        EXPECT_EQ(ActiveCaption(d), u"[4051]");
        // "%1" in text 4052 is replaced by the display name of InsertPages.
        EXPECT_NE(d.Find(d.ActiveWindow(), u"Check Insert after pages."), nullptr);
        d.Key("Enter");
    });
    ui.Then([&](qvp::UiDriver& d) {
        EXPECT_EQ(GetFocus(), pages);
        EXPECT_EQ(qvtest::WindowText(pages), u"2");
        EXPECT_EQ(qvp::MessageBoxLog().size(), 2u);
        // A good list is stored when the focus leaves.
        d.Key("End");
        d.Type(u", 4-6");
        d.Key("Tab");
        d.RunUntilIdle();
        // Still two boxes: the good list raised no third one.
        EXPECT_EQ(qvp::MessageBoxLog().size(), 2u);
        EXPECT_EQ(WideSetting("InsertPages"), u"2, 4-6");
        // Sheets before the first page need no list (the model dims the box then): box and setting are emptied.
        data_.SetOption("InsertOptions", std::string("Before"));
        data_.cst.featureLevels["InsertPages"] = 9;
        // The message is posted, not sent, so the box changes only once the queue has been run.
        PostMessageW(window, Qvui::WM_APP_SETTINGS_CHANGED, 0, 0);
        d.RunUntilIdle();
        EXPECT_EQ(qvtest::WindowText(pages), u"");
        EXPECT_EQ(WideSetting("InsertPages"), u"");
        // Cancel ends the modal loop; without it Open() would not return.
        d.Click(d.Find(window, IDCANCEL));
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty()) << (ui.Errors().empty() ? "" : ui.Errors().front());
}

// Multiple editing needs both parts of the setup: several selected exceptions and edit mode 4.
TEST_F(PageRangeBoxTest, TheBoxIsDimmedWhileSeveralExceptionsAreEdited)
{
    const int id = 0;
    // The shared list for id 0, filled before the dialog is created so that it opens in that
    // state.
    Qvui::CSP_ListViewDisplayInfo* list = Qvui::GetSPDisplayInfo(Qvui::GetSPDisplayInfoRegistry(), id);
    ASSERT_NE(list, nullptr);
    for (int page : {1, 5}) {
        list->AppendElement(std::make_unique<Qvui::CSP_ExceptionElement>("A4", "White", "Plain", "Millimeter", 0, 0,
                                                                         Qvui::kSPSelected, "None", page, page));
    }
    list->SetEditMode(4);
    auto dialog = Dialog("DLG_D036_AddInserts");
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND window = d.ActiveWindow();
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, kPagesId)));
        d.Click(d.Find(window, IDCANCEL));
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
}

}  // namespace
