// The check box, the tree of layout nodes and the list view's refresh flags on a modal dialog of the display
// framework.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qvplatform/MessageBoxes.h"
#include "qvplatform/UiDriver.h"
#include "support/ControlFixture.h"
#include "support/ScreenFont.h"
#include "support/TempRoot.h"
#include "ui/controls/ListView.h"
#include "ui/display/DspCreator.h"
#include "ui/display/DspDlg.h"
#include "ui/sheet/SystemUIInfo.h"
#include "win/ccviews.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/message.h"
#include "win/window.h"

namespace {

using qvtest::FakeLayoutItem;

// The template and the layout items in SetUp both use these ids, and the tests find the windows by
// them, so all three must keep the same numbers.
constexpr int kTreeCheckId = 5301;
constexpr int kTreeTreeId = 5302;

class CheckTreeTest : public qvtest::ControlDialogTest {
protected:
    void SetUp() override
    {
        ControlDialogTest::SetUp();
        model_.AddTextFeature("CurrentDisplay");
        model_.AddFeature("Units", {"Millimeters"});
        model_.AddFeature("Sort", {"Auto", "Off", "On"});
        model_.AddFeature("Staple", {"Off", "On"});
        data_.SetOption("Sort", std::string("Off"));
        // Level 10 hides "Auto", which leaves "Off" and "On": the two options a check box can
        // show. The stored "Off" is index 1 of the model's three options but the first of the
        // visible ones.
        data_.cst.optionLevels = {{{"Sort", "Auto"}, 10}};
        data_.strings[700] = u"&Finishing";
        data_.strings[701] = u"Empty group";
        const std::string items =
            qvtest::ControlItem("Button", kTreeCheckId, "Sort", "\"BS_AUTOCHECKBOX\",\"WS_TABSTOP\"", 5, 5, 100, 12) +
            "," + qvtest::ControlItem("SysTreeView32", kTreeTreeId, "", "\"WS_BORDER\"", 5, 25, 150, 80) + "," +
            qvtest::ControlItem("Button", 2, "Cancel", "\"WS_TABSTOP\"", 120, 130, 50, 14);
        // The bundle key 213 is the resource number that the layout item of the dialog names
        // below; the check on the module stops the test before a dialog is made from nothing.
        data_.module = qvtest::LoadTemplateBundle({{213, qvtest::ControlDialogTemplate(items)}});
        ASSERT_NE(data_.module, nullptr);
        data_.layout["DLG_D913_Tree"] = FakeLayoutItem{2, 213, 0, "", {"CHK_Sort", "TRE_Settings"}};
        data_.layout["CHK_Sort"] = FakeLayoutItem{18, kTreeCheckId, 0, "", {}};
        data_.features["CHK_Sort"] = "Sort";
        // A group with one shown node, and a group whose only node names a feature the model lacks.
        data_.layout["TRE_Settings"] = FakeLayoutItem{29, kTreeTreeId, 0, "", {"NOD_Finishing", "NOD_Empty"}};
        data_.layout["NOD_Finishing"] = FakeLayoutItem{30, 0, 700, "", {"NOD_Staple"}};
        // With string id 0 the node takes its text from the bound feature, which the tree test
        // sees as "Staple"; the string 700 of its parent loses its ampersand and reads
        // "Finishing".
        data_.layout["NOD_Staple"] = FakeLayoutItem{30, 0, 0, "", {}};
        data_.features["NOD_Staple"] = "Staple";
        data_.layout["NOD_Empty"] = FakeLayoutItem{30, 0, 701, "", {"NOD_Missing"}};
        data_.layout["NOD_Missing"] = FakeLayoutItem{30, 0, 0, "", {}};
        data_.features["NOD_Missing"] = "NoSuchFeature";
    }
    static std::u16string ItemText(HWND tree, HTREEITEM item)
    {
        // The buffer belongs to the caller and starts zeroed, so a query that fails yields an
        // empty string. cchTextMax counts characters, not bytes, and must match the array.
        char16_t buffer[64] = {};
        TVITEMW query{};
        query.mask = TVIF_TEXT;
        query.hItem = item;
        query.pszText = buffer;
        query.cchTextMax = 64;
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&query));
        return buffer;
    }
};

TEST_F(CheckTreeTest, TheCheckBoxSelectsItsOptionPastAHiddenOne)
{
    auto dialog = Dialog("DLG_D913_Tree");
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    // Open runs the modal loop and returns once the dialog has closed, so the step is queued
    // before it and ends by clicking Cancel.
    ui.Then([&](qvp::UiDriver& d) {
        HWND window = d.ActiveWindow();
        HWND check = GetDlgItem(window, kTreeCheckId);
        EXPECT_EQ(IsDlgButtonChecked(window, kTreeCheckId), static_cast<UINT>(BST_UNCHECKED));
        d.Click(check);
        d.RunUntilIdle();
        EXPECT_EQ(Setting("Sort"), "On");
        EXPECT_EQ(IsDlgButtonChecked(window, kTreeCheckId), static_cast<UINT>(BST_CHECKED));
        d.Click(check);
        d.RunUntilIdle();
        EXPECT_EQ(Setting("Sort"), "Off");
        d.Click(d.Find(window, IDCANCEL));
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty());
}

TEST_F(CheckTreeTest, AGroupNodeWithoutAShownChildIsDropped)
{
    auto dialog = Dialog("DLG_D913_Tree");
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND tree = GetDlgItem(d.ActiveWindow(), kTreeTreeId);
        // Two items are the shown group and its child. The second group counts for nothing, since
        // its single node names an unknown feature.
        EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 2);
        auto root = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
        EXPECT_EQ(ItemText(tree, root), u"Finishing");
        auto child = reinterpret_cast<HTREEITEM>(
            SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(root)));
        EXPECT_EQ(ItemText(tree, child), u"Staple");
        EXPECT_EQ(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(root)), 0);
        d.Click(d.Find(d.ActiveWindow(), IDCANCEL));
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty());
}

TEST_F(CheckTreeTest, AListViewFollowsItsBindingAndStateButNoOptionStates)
{
    // The view needs no window here: the flags come from comparing the binding and its states with
    // what the previous call saw.
    data_.layout["LVW_Sort"] = FakeLayoutItem{0, 0, 0, "", {}};
    data_.features["LVW_Sort"] = "Sort";
    Qvui::CListView view(&ui_, &data_, nullptr, "LVW_Sort", 0);
    ASSERT_TRUE(view.Init(nullptr));
    EXPECT_EQ(view.GetRefreshFlags(), Qvui::kRefreshRebound);
    EXPECT_EQ(view.GetRefreshFlags(), 0);
    data_.cst.featureLevels["Sort"] = 9;
    // The option "On" turns hidden in the same step, yet the result is the state flag alone: level
    // 9 on the feature accounts for it.
    data_.cst.optionLevels = {{{"Sort", "On"}, 10}};
    EXPECT_EQ(view.GetRefreshFlags(), Qvui::kRefreshStateChanged);
    data_.features["LVW_Sort"] = "Staple";
    EXPECT_EQ(view.GetRefreshFlags(), Qvui::kRefreshRebound);
}

}  // namespace
