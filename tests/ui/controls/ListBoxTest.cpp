// The list box of a feature's options on a modal dialog of the display framework: its rows and their pictures,
// a chosen and a refused row, and the whole box greyed when the feature is dimmed.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "qvplatform/MessageBoxes.h"
#include "qvplatform/Platform.h"
#include "qvplatform/UiDriver.h"
#include "qvplatform/WindowPicture.h"
#include "support/ControlFixture.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/message.h"
#include "win/metrics.h"
#include "win/window.h"

namespace {

using qvtest::FakeLayoutItem;
using qvtest::RowHas;

constexpr int kListId = 3101;
constexpr uint32_t kMarkedRed = 0xFF0000;

class ListBoxTest : public qvtest::ControlDialogTest {
protected:
    void SetUp() override
    {
        ControlDialogTest::SetUp();
        model_.AddTextFeature("CurrentDisplay");
        model_.AddFeature("Units", {"Millimeters"});
        model_.AddFeature("Pick", {"A", "B", "C", "D", "E"});
        const std::string items =
            qvtest::ControlItem("ListBox", kListId, "",
                                "\"LBS_OWNERDRAWFIXED\",\"LBS_HASSTRINGS\",\"LBS_NOTIFY\",\"WS_VSCROLL\"", 5, 5, 150,
                                100) +
            "," + qvtest::ControlItem("Button", 2, "Cancel", "\"WS_TABSTOP\"", 120, 130, 50, 14);
        data_.module = qvtest::LoadTemplateBundle({{214, qvtest::ControlDialogTemplate(items)}});
        ASSERT_NE(data_.module, nullptr);
        std::ofstream(qvp::MapPath(u"C:\\marked.bmp"), std::ios::binary) << qvtest::SolidBmp(16, 255, 0, 0);
        std::ofstream(qvp::MapPath(u"C:\\icons.dll"), std::ios::binary)
            << R"({"format":"qvresources/1","icons":{"28709":"marked.bmp"}})";
        data_.iconModule = LoadLibraryW(u"C:\\icons.dll");
        ASSERT_NE(data_.iconModule, nullptr);
        data_.layout["DLG_D914_List"] = FakeLayoutItem{2, 214, 0, "", {"LST_Pick"}};
        data_.layout["LST_Pick"] = FakeLayoutItem{11, kListId, 0, "", {}};
        data_.features["LST_Pick"] = "Pick";
        // B hidden, C dimmed, D marked, E not allowed (and refused by the engine).
        data_.cst.optionLevels = {{{"Pick", "B"}, 10}, {{"Pick", "C"}, 9}, {{"Pick", "D"}, 5}, {{"Pick", "E"}, 6}};
        data_.refused.insert({"Pick", "E"});
    }
    void TearDown() override
    {
        if (data_.iconModule) FreeLibrary(data_.iconModule);
        ControlDialogTest::TearDown();
    }
};

TEST_F(ListBoxTest, RowsSkipHiddenOptionsAndDrawDimmedOnesInNormalColours)
{
    const size_t drawing = qvp::LiveDrawingObjects();
    auto dialog = Dialog("DLG_D914_List");
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND list = GetDlgItem(d.ActiveWindow(), kListId);
        ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 4);
        EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
        qvp::WindowPicture picture;
        ASSERT_TRUE(qvp::PictureOfWindow(list, &picture));
        const int row = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
        ASSERT_GT(row, 4);
        const int indent = GetSystemMetrics(SM_CXSMICON) + 1;
        const uint32_t grey = qvtest::PictureColour(COLOR_GRAYTEXT);
        const uint32_t text = qvtest::PictureColour(COLOR_WINDOWTEXT);
        // Row 1 is C (B has no row): dimmed, yet in the normal text colour.
        EXPECT_TRUE(RowHas(picture, row, row, indent, picture.width, text));
        EXPECT_FALSE(RowHas(picture, 0, 4 * row, indent, picture.width, grey));
        // Row 2 is D, marked with the red icon 28709; row 3 is E with the warning icon; A and C show none.
        EXPECT_FALSE(RowHas(picture, 0, 2 * row, 0, indent, kMarkedRed));
        EXPECT_TRUE(RowHas(picture, 2 * row, row, 1, indent, kMarkedRed));
        const uint32_t plain = picture.At(indent - 1, row + 1);
        bool warning = false;
        for (int y = 3 * row; y < 4 * row; ++y)
            for (int x = 1; x < indent - 1; ++x) warning = warning || picture.At(x, y) != plain;
        EXPECT_TRUE(warning);
        d.Click(d.Find(d.ActiveWindow(), IDCANCEL));
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty()) << ::testing::PrintToString(ui.Errors());
    dialog.reset();
    EXPECT_EQ(qvp::LiveDrawingObjects(), drawing);
}

TEST_F(ListBoxTest, ARowSelectsItsOptionAndARefusedOneSnapsBack)
{
    auto dialog = Dialog("DLG_D914_List");
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND window = d.ActiveWindow();
        HWND list = GetDlgItem(window, kListId);
        // The dimmed C is the second row; the engine takes it.
        d.Select(list, u"C");
        d.RunUntilIdle();
        EXPECT_EQ(Setting("Pick"), "C");
        EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
        // E is refused with the engine's message; the list shows C again.
        d.Select(list, u"E");
        d.RunUntilIdle();
        EXPECT_EQ(qvp::MessageBoxLog().size(), 1u);
        EXPECT_EQ(Setting("Pick"), "C");
        EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
        // A selection notice without a selected row stores nothing.
        SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(kListId, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
        d.RunUntilIdle();
        // The feature dimmed: the whole box is disabled and greys its rows.
        data_.cst.featureLevels["Pick"] = 9;
        PostMessageW(window, Qvui::WM_APP_SETTINGS_CHANGED, 0, 0);
        d.RunUntilIdle();
        EXPECT_FALSE(IsWindowEnabled(list));
        qvp::WindowPicture picture;
        ASSERT_TRUE(qvp::PictureOfWindow(list, &picture));
        const int row = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
        EXPECT_TRUE(RowHas(picture, 0, row, GetSystemMetrics(SM_CXSMICON) + 1, picture.width,
                           qvtest::PictureColour(COLOR_GRAYTEXT)));
        d.Click(d.Find(window, IDCANCEL));
    });
    // The engine's message, answered with the keyboard.
    ui.Then([&](qvp::UiDriver& d) { d.Key("Enter"); });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty()) << ::testing::PrintToString(ui.Errors());
    EXPECT_EQ(data_.applied, (std::vector<std::string>{"Pick=C", "Pick=E"}));
}

}  // namespace
