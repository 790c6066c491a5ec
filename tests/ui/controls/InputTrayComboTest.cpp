// The input-tray combo box over a map model: the device's valid trays and their positions, the paper texts of
// each row, and on a modal dialog the direction pictures of the dropped list and the tip of a cut row.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/util/TextConversion.h"
#include "qvplatform/Platform.h"
#include "qvplatform/UiDriver.h"
#include "qvplatform/WindowPicture.h"
#include "support/ControlFixture.h"
#include "ui/controls/ComboBox_InputBinAndPaperInfo.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/message.h"
#include "win/window.h"

namespace {

using qvtest::FakeLayoutItem;
using qvtest::RowHas;

constexpr int kTrayComboId = 3201;
constexpr uint32_t kIconRed = 0xFF0000;
constexpr uint32_t kIconBlue = 0x0000FF;

class InputTrayComboTest : public qvtest::ControlDialogTest {
protected:
    void SetUp() override
    {
        ControlDialogTest::SetUp();
        model_.AddTextFeature("CurrentDisplay");
        model_.AddFeature("Units", {"Millimeters", "Inches"});
        model_.AddFeature("InputBin", {"Auto", "Tray1", "Tray2", "Bypass", "Tray3", "Tray4", "Tray5"});
        model_.AddTextFeature("ValidTray");
        model_.AddFeature("PaperSize", {"A4 (Plain)", "Letter"});
        model_.AddFeature("PaperType", {"Plain", "Recycled (80gsm)", "OHP", "None"});
        model_.AddFeature("OHPPaperType", {"Film"});
        model_.AddFeature("BypassPaperType", {"Thick (160gsm)", "OHP"});
        model_.AddFeature("PaperColor", {"White", "Blue"});
        model_.AddFeature("PDLKind", {"PS", "RKQ"});
        model_.AddFeature("pfsst_FeedDirection", {"LR", "FB"});
        model_.AddFeature("pfsst_UseComboBoxExtension", {"Off", "On"});
        model_.AddFeature("pfsst_UseToolTip", {"Off", "On"});
        for (const char* kind : {"PaperSize_Tray", "PaperDirection_Tray", "PaperType_Tray", "PaperColor_Tray"})
            for (int n = 1; n <= 5; ++n) model_.AddTextFeature(kind + std::to_string(n));
        data_.macros[{"@CM_InputBin_KVRSequence", "InputBin"}] = {"Tray1", "Tray2", "Tray3", "Tray4"};
        data_.cst.optionLevels = {{{"InputBin", "Tray4"}, 10}};
        data_.descriptions[35089] = u"Long edge";
        data_.descriptions[35090] = u"Short edge";
        data_.descriptions[35091] = u"()";
        data_.descriptions[35092] = u"()";
        data_.displayNames["OHPPaperTypeDisplayName"] = u"Transparency";
        data_.featureValues[{"Units", "DefaultOption"}] = {"Millimeters"};
        data_.optionValues[{"PaperSize", "A4 (Plain)", "DisplayNameBase"}] = {"A4 (Plain)"};
        Set("PaperSize_Tray1", "A4 (Plain)");
        Set("PaperDirection_Tray1", "LEF");
        Set("PaperType_Tray1", "Recycled (80gsm)");
        Set("PaperColor_Tray1", "Blue");
        // Tray2: a custom size, no colour.
        Set("PaperSize_Tray2", "*Size:210000,297000");
        Set("PaperDirection_Tray2", "SEF");
        Set("PaperType_Tray2", "Plain");
        // Tray3 sits after the bypass: its settings are those of tray 4.
        Set("PaperSize_Tray4", "A4 (Plain)");
        Set("PaperType_Tray4", "OHP");
        for (const char* name : {"CMB_T016_InputBin", "CMB_D009_OHPPaperTray"}) {
            data_.layout[name] = FakeLayoutItem{9, kTrayComboId, 0, "", {}};
            data_.features[name] = "InputBin";
        }
    }
    void Set(const char* feature, const char* value) { data_.SetOption(feature, std::string(value)); }
    // A combo box without a window, bound and with its option states read.
    std::unique_ptr<Qvui::CComboBox_InputBinAndPaperInfo> Bound(const char* name = "CMB_T016_InputBin")
    {
        auto combo = std::make_unique<Qvui::CComboBox_InputBinAndPaperInfo>(&ui_, &data_, nullptr, name,
                                                                            std::string(name) == "CMB_T016_InputBin");
        EXPECT_TRUE(combo->Init(nullptr));
        combo->GetRefreshFlags();
        return combo;
    }
    // The texts of a row's record: size | type | colour.
    static std::u16string Row(const Qvui::CComboBox_InputBinAndPaperInfo& combo, const char* option)
    {
        const Qvui::CTrayInfo* info = combo.FindTrayInfo(option);
        return info ? info->paperSize + u"|" + info->paperType + u"|" + info->paperColor : u"<none>";
    }
};

TEST_F(InputTrayComboTest, ValidTraysAndTrayPositions)
{
    // Rows: Auto, Tray1, Tray2, Bypass, Tray3, Tray5 (Tray4 is hidden).
    struct Case {
        const char* name;
        std::vector<std::pair<std::pair<std::string, std::string>, int>> levels;
        const char* dataType;
        const char* validTray;
        std::vector<int> indexes;  // of rows 0 to 5
    };
    const Case cases[] = {
        {"the bypass keeps its own position",
         {{{"InputBin", "Tray4"}, 10}},
         nullptr,
         "Tray1#Tray2#Tray3#",
         {-1, 1, 2, -1, 4, -1}},
        // Without a bypass the trays count from 1, as the device query and the paper-in-device menu count them.
        {"no bypass",
         {{{"InputBin", "Tray4"}, 10}, {{"InputBin", "Bypass"}, 10}},
         nullptr,
         "Tray1#Tray2#Tray3#",
         {-1, 1, 2, 3, -1, -1}},
        // "STR(13)" holds 12 characters: two whole names, never a cut third.
        {"a limited setting", {{{"InputBin", "Tray4"}, 10}}, "STR(13)", "Tray1#Tray2#", {-1, 1, 2, -1, -1, -1}},
        {"nothing hidden", {}, nullptr, "Tray1#Tray2#Tray3#Tray4#", {-1, 1, 2, -1, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data_.cst.optionLevels.clear();
        for (const auto& [key, level] : c.levels) data_.cst.optionLevels[key] = level;
        data_.featureValues.erase({"ValidTray", "*DataType:"});
        if (c.dataType) data_.featureValues[{"ValidTray", "*DataType:"}] = {c.dataType};
        auto combo = Bound();
        EXPECT_EQ(Setting("ValidTray"), c.validTray);
        std::vector<int> indexes;
        for (int row = 0; row < static_cast<int>(c.indexes.size()); ++row)
            indexes.push_back(combo->GetTrayIndex(row));
        EXPECT_EQ(indexes, c.indexes);
        // A second Init reads nothing twice.
        const size_t trays = combo->GetValidTrays().size();
        EXPECT_TRUE(combo->Init(nullptr));
        EXPECT_EQ(combo->GetValidTrays().size(), trays);
    }
}

TEST_F(InputTrayComboTest, RowsDescribeTheLoadedPaper)
{
    auto combo = Bound();
    combo->RefreshWith(Qvui::kRefreshRebound, true);
    // Tray1 and Tray3 both hold A4: each shows the full name.
    EXPECT_EQ(Row(*combo, "Tray1"), u"A4 (Plain) Long edge|Recycled|Blue");
    EXPECT_EQ(Row(*combo, "Tray2"), u"210x297mm Short edge|Plain|");
    EXPECT_EQ(Row(*combo, "Tray3"), u"A4 (Plain) |OHP|");
    EXPECT_EQ(Row(*combo, "Bypass"), u"|Thick|");
    EXPECT_EQ(Row(*combo, "Auto"), u"|Plain|White");
    // Not a valid tray: no record.
    EXPECT_EQ(Row(*combo, "Tray5"), u"<none>");

    // Under "RKQ" a transparency is the model's transparency name.
    Set("PDLKind", "RKQ");
    Set("BypassPaperType", "OHP");
    combo->RefreshWith(0, false);
    EXPECT_EQ(Row(*combo, "Tray3"), u"A4 (Plain) |Transparency|");
    EXPECT_EQ(Row(*combo, "Bypass"), u"|Transparency|");

    // The transparency tray's box on "PS": the job's paper type while the bypass is chosen, else the
    // transparency type. Its "Auto" row shows no details.
    Set("PDLKind", "PS");
    auto ohp = Bound("CMB_D009_OHPPaperTray");
    Set("PaperType", "Recycled (80gsm)");
    Set("InputBin", "Bypass");
    ohp->RefreshWith(0, false);
    EXPECT_EQ(Row(*ohp, "Bypass"), u"|Recycled|");
    EXPECT_EQ(Row(*ohp, "Auto"), u"||");
    Set("InputBin", "Tray1");
    ohp->RefreshWith(0, false);
    EXPECT_EQ(Row(*ohp, "Bypass"), u"|Film|");
}

TEST_F(InputTrayComboTest, TheDroppedListShowsDirectionPicturesAndTheTipTheWholeRow)
{
    std::ofstream(qvp::MapPath(u"C:\\red.bmp"), std::ios::binary) << qvtest::SolidBmp(16, 255, 0, 0);
    std::ofstream(qvp::MapPath(u"C:\\blue.bmp"), std::ios::binary) << qvtest::SolidBmp(16, 0, 0, 255);
    std::ofstream(qvp::MapPath(u"C:\\icons.dll"), std::ios::binary)
        << R"({"format":"qvresources/1","icons":{"22720":"red.bmp","22721":"blue.bmp"}})";
    data_.iconModule = LoadLibraryW(u"C:\\icons.dll");
    ASSERT_NE(data_.iconModule, nullptr);
    // A wide box for the fixed columns, a narrow one that cuts its row.
    const auto dialogTemplate = [](int width) {
        return qvtest::ControlDialogTemplate(
            qvtest::ControlItem("ComboBox", kTrayComboId, "",
                                "\"CBS_DROPDOWNLIST\",\"CBS_OWNERDRAWFIXED\",\"CBS_HASSTRINGS\",\"WS_VSCROLL\"", 5, 5,
                                width, 100) +
            "," + qvtest::ControlItem("Button", 2, "Cancel", "\"WS_TABSTOP\"", 120, 130, 50, 14));
    };
    data_.module = qvtest::LoadTemplateBundle({{215, dialogTemplate(225)}, {216, dialogTemplate(60)}});
    ASSERT_NE(data_.module, nullptr);
    data_.layout["DLG_D915_Wide"] = FakeLayoutItem{2, 215, 0, "", {"CMB_T016_InputBin"}};
    data_.layout["DLG_D916_Narrow"] = FakeLayoutItem{2, 216, 0, "", {"CMB_T016_InputBin"}};
    const size_t drawing = qvp::LiveDrawingObjects();
    // Tray1 is fed long edge first, Tray2 short edge first; "FB" exchanges their pictures.
    for (const char* feed : {"LR", "FB"}) {
        SCOPED_TRACE(feed);
        Set("pfsst_FeedDirection", feed);
        const bool swapped = std::string(feed) == "FB";
        Set("pfsst_UseComboBoxExtension", "Off");
        Set("InputBin", "Tray1");
        auto dialog = Dialog("DLG_D915_Wide");
        ASSERT_NE(dialog, nullptr);
        qvp::UiDriver ui;
        ui.Then([&](qvp::UiDriver& d) {
            HWND window = d.ActiveWindow();
            HWND combo = GetDlgItem(window, kTrayComboId);
            ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 6);
            d.Click(combo);
            COMBOBOXINFO info{};
            info.cbSize = sizeof(info);
            ASSERT_TRUE(GetComboBoxInfo(combo, &info));
            qvp::WindowPicture list;
            ASSERT_TRUE(qvp::PictureOfWindow(info.hwndList, &list));
            const int row = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
            RECT column{71, 0, 0, 0};
            MapDialogRect(window, &column);
            const int x = column.left;
            // The middle of row k (the list's frame shifts the rows by a pixel or two).
            const auto has = [&](int k, int from, int to, uint32_t colour) {
                return RowHas(list, k * row + 3, row - 6, from, to, colour);
            };
            EXPECT_EQ(has(1, x, x + 8, kIconBlue), !swapped);
            EXPECT_EQ(has(1, x, x + 8, kIconRed), swapped);
            EXPECT_EQ(has(2, x, x + 8, kIconRed), !swapped);
            EXPECT_EQ(has(2, x, x + 8, kIconBlue), swapped);
            // The Auto row and the bypass row have no picture.
            EXPECT_FALSE(has(0, x, list.width, kIconRed) || has(0, x, list.width, kIconBlue));
            EXPECT_FALSE(has(3, x, list.width, kIconRed) || has(3, x, list.width, kIconBlue));
            d.Key("Esc");
            d.Click(d.Find(window, IDCANCEL));
        });
        EXPECT_EQ(dialog->Open(), IDCANCEL);
        EXPECT_TRUE(ui.Errors().empty()) << ::testing::PrintToString(ui.Errors());
    }

    // With the extension the narrow field cuts the row: its tip is the whole row, column by column; a tray
    // without a record shows its name alone.
    Set("pfsst_UseComboBoxExtension", "On");
    Set("pfsst_FeedDirection", "LR");
    for (const char* bin : {"Tray1", "Tray5"}) {
        SCOPED_TRACE(bin);
        Set("InputBin", bin);
        auto dialog = Dialog("DLG_D916_Narrow");
        ASSERT_NE(dialog, nullptr);
        qvp::UiDriver ui;
        ui.Then([&](qvp::UiDriver& d) {
            HWND window = d.ActiveWindow();
            HWND combo = GetDlgItem(window, kTrayComboId);
            // The combo box's own tooltip: the one that has a text for it.
            std::u16string text;
            HWND tip = nullptr;
            while (text.empty() && (tip = FindWindowExW(nullptr, tip, u"tooltips_class32", nullptr)) != nullptr)
                text = qvtest::ToolTipText(tip, combo, combo);
            const auto at = [&text](const char16_t* part) { return text.find(part); };
            if (std::string(bin) == "Tray1") {
                ASSERT_EQ(at(u"Tray1 "), 0u) << Qvpf::WideToUtf8(text);
                ASSERT_NE(at(u"A4 (Plain) Long edge "), std::u16string::npos) << Qvpf::WideToUtf8(text);
                EXPECT_LT(at(u"A4 (Plain) Long edge "), at(u"Recycled "));
                EXPECT_LT(at(u"Recycled "), at(u"Blue"));
            } else {
                EXPECT_EQ(text.substr(0, 6), u"Tray5 ");
                EXPECT_EQ(text.find_first_not_of(u' ', 5), std::u16string::npos);
            }
            d.Click(d.Find(window, IDCANCEL));
        });
        EXPECT_EQ(dialog->Open(), IDCANCEL);
        EXPECT_TRUE(ui.Errors().empty()) << ::testing::PrintToString(ui.Errors());
    }
    EXPECT_EQ(qvp::LiveDrawingObjects(), drawing);
    FreeLibrary(data_.iconModule);
    data_.iconModule = nullptr;
}

}  // namespace
