// The combo boxes on a modal dialog of the display framework, driven as a user drives them: rows, their
// pictures, a refused choice, a re-picked row and the rows of the iconic kind.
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
#include "support/ScreenFont.h"
#include "support/TempRoot.h"
#include "ui/controls/ComboBox.h"
#include "ui/controls/IconicComboBox.h"
#include "ui/display/DspCreator.h"
#include "ui/display/DspDlg.h"
#include "ui/sheet/SystemUIInfo.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/gdi.h"
#include "win/metrics.h"
#include "win/window.h"

namespace {

using qvtest::FakeLayoutItem;

constexpr int kComboId = 3001;
// Red as the window pictures give it, with red in the high byte. A COLORREF keeps red in the low
// byte, which is why the grey text colour goes through PictureColour before it is compared.
constexpr uint32_t kRed = 0xFF0000;

// The styles go into the template's text as they are, so the caller passes each one in its own
// quotes with commas between them. Static 3000 is the label that the layout's title entry points
// to, and the button ids 1 and 2 are IDOK and IDCANCEL.
std::string ComboTemplate(const char* comboClassStyles)
{
    return qvtest::ControlDialogTemplate(
        qvtest::ControlItem("Static", 3000, "label", "", 5, 10, 50, 10) + "," +
        qvtest::ControlItem("ComboBox", kComboId, "", comboClassStyles, 60, 10, 120, 100) + "," +
        qvtest::ControlItem("Button", 1, "OK", "\"WS_TABSTOP\"", 60, 130, 50, 14) + "," +
        qvtest::ControlItem("Button", 2, "Cancel", "\"WS_TABSTOP\"", 120, 130, 50, 14));
}

class ComboBoxTest : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        qvtest::InstallTestScreenFont();
        qvtest::ResetMessageBoxes();
        model_.AddTextFeature("CurrentDisplay");
        model_.AddFeature("Units", {"Millimeters", "Inches"});
        model_.AddFeature("WarningDisplaying", {"Show", "NotShow"});
        model_.AddFeature("Pick", {"A", "B", "C", "D", "E"});
        // The rows are owner-drawn, but CBS_HASSTRINGS keeps their strings in the control, so a
        // test can still pick a row by its text.
        const char* styles = "\"CBS_DROPDOWNLIST\",\"CBS_OWNERDRAWFIXED\",\"CBS_HASSTRINGS\",\"WS_VSCROLL\"";
        data_.module =
            qvtest::LoadTemplateBundle({{200, ComboTemplate(styles)}, {201, qvtest::DialogTemplate(2101)}});
        ASSERT_NE(data_.module, nullptr);
        // Both streams are temporaries that close at the end of their statements, so the bitmap
        // and the icon list are complete on disk before LoadLibraryW reads them. Icon 28709 marks
        // a row's state and 500 serves as an option's own icon.
        std::ofstream(qvp::MapPath(u"C:\\marked.bmp"), std::ios::binary) << qvtest::SolidBmp(16, 255, 0, 0);
        std::ofstream(qvp::MapPath(u"C:\\icons.dll"), std::ios::binary)
            << R"({"format":"qvresources/1","icons":{"28709":"marked.bmp","500":"marked.bmp"}})";
        data_.iconModule = LoadLibraryW(u"C:\\icons.dll");
        ASSERT_NE(data_.iconModule, nullptr);
        data_.layout["DLG_D900_Combo"] = FakeLayoutItem{2, 200, 0, "", {"CMB_Pick"}};
        data_.layout["CMB_Pick"] = FakeLayoutItem{9, kComboId, 0, "", {}};
        data_.features["CMB_Pick"] = "Pick";
        data_.titles["CMB_Pick"] = 3000;
        data_.layout["DLG_D901_Sub"] = FakeLayoutItem{2, 201, 0, "", {}};
        // The levels give each option a different look: B hidden (10), C dimmed (9), D marked (5),
        // E not allowed (6), and A without an entry is normal. The rows are therefore A = 0, C =
        // 1, D = 2, E = 3, which the pixel checks below rely on.
        data_.cst.optionLevels = {{{"Pick", "B"}, 10}, {{"Pick", "C"}, 9}, {{"Pick", "D"}, 5}, {{"Pick", "E"}, 6}};
        data_.optionValues[{"Pick", "A", "*Action:"}] = {"OpenDialog", "DLG_D901_Sub"};
        data_.refused.insert({"Pick", "E"});
        ui_.SetPermission(true);
    }
    void TearDown() override
    {
        if (data_.iconModule) FreeLibrary(data_.iconModule);
        if (data_.module) FreeLibrary(data_.module);
        qvtest::ResetMessageBoxes();
    }
    std::unique_ptr<Qvui::CDspDlg> Dialog()
    {
        // The creator returns a raw pointer that the caller owns, so it is wrapped at once. The
        // bindings are read from the maps, so a test that needs another feature or layout type
        // changes them before this call.
        Qvui::CDspCreator creator;
        return std::unique_ptr<Qvui::CDspDlg>(creator.CreateDialog(&ui_, &data_, true, "DLG_D900_Combo"));
    }
    std::string Current()
    {
        std::string value;
        data_.GetOption("Pick", &value);
        return value;
    }

    // data_ holds the address of model_, so model_ must be declared first: members are built in
    // this order and destroyed in reverse.
    qvtest::MapDeviceModelMgr model_;
    qvtest::ControlDataMgr data_{&model_};
    Qvui::CSystemUIInfo ui_{nullptr, nullptr, nullptr, Qvui::kDocumentSheet};
};

using qvtest::RowHas;

TEST_F(ComboBoxTest, RowsShowTheirStatesAndARefusedChoiceSnapsBack)
{
    auto dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    // Counted before the dialog opens and compared after it has been deleted, so a brush, font or
    // bitmap kept from drawing the rows would show up as a difference.
    const size_t drawing = qvp::LiveDrawingObjects();
    bool subOpened = false;
    // One step is queued for each modal window, in the order they appear: the dialog, the refusal
    // message, the option's dialog. The first step is still inside d.Select when the next ones
    // answer the windows that the selection opened.
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND combo = GetDlgItem(d.ActiveWindow(), kComboId);
        // Four rows: the hidden option has none.
        ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 4);
        EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
        d.Click(combo);
        COMBOBOXINFO info{};
        info.cbSize = sizeof(info);
        ASSERT_TRUE(GetComboBoxInfo(combo, &info));
        ASSERT_TRUE(IsWindowVisible(info.hwndList));
        qvp::WindowPicture list;
        std::string error;
        ASSERT_TRUE(qvp::PictureOfWindow(info.hwndList, &list, &error)) << error;
        const int row = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
        ASSERT_GT(row, 4);
        // The icon column is this wide, for example 16 + 4 = 20 pixels at 96 dpi. Row text starts
        // to the right of it, so icon colours are looked for left of the indent and text colours
        // right of it.
        const int indent = GetSystemMetrics(SM_CXSMICON) + 4;
        const uint32_t grey24 = qvtest::PictureColour(COLOR_GRAYTEXT);
        // Rows: A free, C dimmed (grey text), D marked (the red icon 28709), E not allowed (the warning icon).
        EXPECT_FALSE(RowHas(list, 0, row, indent, list.width, grey24));
        EXPECT_TRUE(RowHas(list, row, row, indent, list.width, grey24));
        EXPECT_FALSE(RowHas(list, 0, row, 0, indent, kRed));
        EXPECT_TRUE(RowHas(list, 2 * row, row, 1, indent, kRed));
        // Row A has no icon, so this pixel of its icon column gives the background; the row height
        // above 4 was asserted so that the pixel lies in row A. A different colour in the icon
        // column of the fourth row, from 3 × row on, counts as the warning icon.
        const uint32_t plain = list.At(4, 4);
        bool warning = false;
        for (int y = 3 * row; y < 4 * row; ++y)
            for (int x = 1; x < indent - 2; ++x) warning = warning || list.At(x, y) != plain;
        EXPECT_TRUE(warning);
        d.Key("Esc");
        // The not-allowed row: the engine's message, then the field shows the stored option again.
        d.Select(combo, u"E");
        EXPECT_EQ(qvp::MessageBoxLog().size(), 1u);
        EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
        EXPECT_EQ(Current(), "A");
        // The current row picked again opens its option's dialog.
        d.Select(combo, u"A");
        EXPECT_TRUE(subOpened);
        // The dimmed row is selectable; the engine takes it here.
        d.Select(combo, u"C");
        EXPECT_EQ(Current(), "C");
        EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
        d.Click(d.Find(d.ActiveWindow(), IDCANCEL));
    });
    // The engine's message shows while the list is still dropped over the dialog: answered with the keyboard.
    ui.Then([&](qvp::UiDriver& d) { d.Key("Enter"); });
    // The option's dialog (its edit boxes tell it), cancelled with the keyboard.
    ui.Then([&](qvp::UiDriver& d) {
        subOpened = d.Find(d.ActiveWindow(), 2101) != nullptr;
        d.Key("Esc");
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(ui.Errors().empty()) << ::testing::PrintToString(ui.Errors());
    // The log holds attempts, so the refused E is in it; picking A again opened its dialog without
    // applying anything.
    EXPECT_EQ(data_.applied, (std::vector<std::string>{"Pick=E", "Pick=C"}));
    dialog.reset();
    EXPECT_EQ(qvp::LiveDrawingObjects(), drawing);
}

TEST_F(ComboBoxTest, AListWithNothingSelectedStoresNothing)
{
    model_.AddFeature("Empty", {"X"});
    data_.features["CMB_Pick"] = "Empty";
    data_.cst.optionLevels[{"Empty", "X"}] = 10;
    auto dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND window = d.ActiveWindow();
        HWND combo = GetDlgItem(window, kComboId);
        EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 0);
        EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
        // No row can be picked by hand, so the notification is sent directly. Its handler then
        // finds CB_ERR, or -1, as the selection and must not turn it into an option index.
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(kComboId, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
        d.Click(d.Find(window, IDCANCEL));
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    EXPECT_TRUE(data_.applied.empty());
    EXPECT_TRUE(ui.Errors().empty());
}

TEST_F(ComboBoxTest, IconicRowsGrowWithTheResolution)
{
    // Layout type 10 makes the iconic kind where 9 made the plain one; the rest of the dialog
    // stays the same. A is the one option given an icon of its own.
    data_.layout["CMB_Pick"].type = 10;
    data_.optionValues[{"Pick", "A", "*Icon:"}] = {"icons.dll", "500"};
    // Set before the dialog is made, since the row height is derived from the resolution, and
    // deleted at the end because this fixture's TearDown leaves it alone.
    qvp::SetSetting("screen.dpi", "144");
    auto dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    qvp::UiDriver ui;
    ui.Then([&](qvp::UiDriver& d) {
        HWND combo = GetDlgItem(d.ActiveWindow(), kComboId);
        // int(144 / 96.0 × 26) = 39 for the rows and the selection field.
        EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0), 39);
        // Index -1 asks for the height of the selection field instead of a row's.
        EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 39);
        d.Click(combo);
        COMBOBOXINFO info{};
        info.cbSize = sizeof(info);
        GetComboBoxInfo(combo, &info);
        qvp::WindowPicture list;
        ASSERT_TRUE(qvp::PictureOfWindow(info.hwndList, &list));
        // Row A: its own icon (red) from x = 24 (16 at 96 dpi), 1 pixel (1.5) down; none left of it.
        EXPECT_TRUE(RowHas(list, 0, 39, 24, 30, kRed));
        EXPECT_FALSE(RowHas(list, 0, 39, 0, 23, kRed));
        // Row C (dimmed: grey text) shows its text from int(1.5 × 20) + int(1.5 × 27) = 70 (47 at 96 dpi).
        const uint32_t grey24 = qvtest::PictureColour(COLOR_GRAYTEXT);
        EXPECT_TRUE(RowHas(list, 39, 39, 70, 76, grey24));
        EXPECT_FALSE(RowHas(list, 39, 39, 30, 70, grey24));
        d.Key("Esc");
        d.Click(d.Find(d.ActiveWindow(), IDCANCEL));
    });
    EXPECT_EQ(dialog->Open(), IDCANCEL);
    qvp::DeleteSetting("screen.dpi");
    EXPECT_TRUE(ui.Errors().empty());
}


TEST_F(ComboBoxTest, TheExtensionWidensTheDroppedListAndTipsTheCutText)
{
    const std::u16string longName = u"An option whose name is far wider than the field shows";
    model_.AddFeature("Wide", {"Short", "An option whose name is far wider than the field shows"});
    model_.AddFeature("pfsst_UseComboBoxExtension", {"Off", "On"});
    model_.AddFeature("pfsst_UseToolTip", {"Off", "On"});
    data_.features["CMB_Pick"] = "Wide";
    data_.SetOption("Wide", std::string("An option whose name is far wider than the field shows"));
    data_.SetOption("pfsst_UseToolTip", std::string("Off"));
    for (const char* extension : {"On", "Off"}) {
        SCOPED_TRACE(extension);
        data_.SetOption("pfsst_UseComboBoxExtension", std::string(extension));
        const bool on = std::string(extension) == "On";
        auto dialog = Dialog();
        ASSERT_NE(dialog, nullptr);
        qvp::UiDriver ui;
        ui.Then([&](qvp::UiDriver& d) {
            HWND window = d.ActiveWindow();
            HWND combo = GetDlgItem(window, kComboId);
            COMBOBOXINFO info{};
            info.cbSize = sizeof(info);
            ASSERT_TRUE(GetComboBoxInfo(combo, &info));
            RECT comboRect{};
            GetWindowRect(combo, &comboRect);
            // The long name in the dialog's font.
            HDC dc = GetDC(combo);
            HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(window, WM_GETFONT, 0, 0)));
            RECT text{};
            DrawTextW(dc, longName.c_str(), -1, &text, DT_CALCRECT);
            SelectObject(dc, old);
            ReleaseDC(combo, dc);
            const int indent = GetSystemMetrics(SM_CXSMICON) + 4;
            // Without this the test would prove nothing: a name that fits the field needs neither
            // a wider list nor a tip.
            ASSERT_GT(text.right, info.rcItem.right - info.rcItem.left);
            d.Click(combo);
            RECT list{};
            GetWindowRect(info.hwndList, &list);
            if (on) {
                // Wide enough for the text, the icon indent and the scroll bar.
                EXPECT_EQ(list.right - list.left, text.right + GetSystemMetrics(SM_CXVSCROLL) + indent + 4);
            } else {
                EXPECT_EQ(list.right - list.left, comboRect.right - comboRect.left);
            }
            d.Key("Esc");
            if (on) {
                // The dialog's font made twice as high: the refilled list is measured in it, not with the widths
                // kept for the first font.
                const auto first = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
                LOGFONTW font{};
                ASSERT_EQ(GetObjectW(first, sizeof font, &font), int(sizeof font));
                font.lfHeight *= 2;
                font.lfWidth *= 2;
                HFONT larger = CreateFontIndirectW(&font);
                SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(larger), FALSE);
                HDC measuring = GetDC(combo);
                HGDIOBJ kept = SelectObject(measuring, larger);
                RECT wider{};
                DrawTextW(measuring, longName.c_str(), -1, &wider, DT_CALCRECT);
                SelectObject(measuring, kept);
                ReleaseDC(combo, measuring);
                EXPECT_GT(wider.right, text.right);
                // The refill is asked for directly with the options flag, so the binding does not
                // change and the new width can come from nothing but the new font.
                for (const auto& control : dialog->Controls())
                    if (auto* box = dynamic_cast<Qvui::CComboBox*>(control.get())) {
                        box->RefreshWith(Qvui::kRefreshOptionsChanged, false);
                        EXPECT_EQ(box->GetDroppedWidth(), wider.right + GetSystemMetrics(SM_CXVSCROLL) + indent + 4);
                    }
                // WM_SETFONT does not hand over ownership, so the first font goes back before the
                // larger one is deleted; otherwise the dialog would hold a dead handle.
                SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(first), FALSE);
                DeleteObject(larger);
            }
            // The tip of the field: the whole current text when the extension is on and the field cuts it.
            HWND tip = nullptr;
            // Passing the last hit back in continues the search behind it among the top-level
            // windows. The loop ends at the tip owned by this dialog or with null, which the
            // assert catches.
            while ((tip = FindWindowExW(nullptr, tip, u"tooltips_class32", nullptr)) != nullptr)
                if (GetWindow(tip, GW_OWNER) == window) break;
            ASSERT_NE(tip, nullptr);
            if (on) {
                EXPECT_EQ(qvtest::ToolTipText(tip, window, combo), longName);
            }
            d.Click(d.Find(window, IDCANCEL));
        });
        EXPECT_EQ(dialog->Open(), IDCANCEL);
        EXPECT_TRUE(ui.Errors().empty()) << ::testing::PrintToString(ui.Errors());
    }
}

}  // namespace
