// The paper-in-device menu over a map model: one item per tray paper the device reported, its check and grey
// marks, and a choice that takes the whole paper or nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ControlFixture.h"
#include "ui/controls/MenuItems_PaperInDevice.h"

namespace {

using qvtest::FakeLayoutItem;

// Builds the menu over the fixture's tray settings and checks the items' texts, states and
// commands. The menu reads the settings in Setup, so a test changes data_ first and makes a new
// menu to see the effect. Item i answers the command kFirstId + i, and choosing it writes size,
// type and colour back to the settings. Tray sizes are in thousandths of a millimetre, the custom
// page settings in tenths.
constexpr uint32_t kFirstId = 100;

class PaperInDeviceMenuTest : public qvtest::ControlDialogTest {
protected:
    void SetUp() override
    {
        ControlDialogTest::SetUp();
        model_.AddFeature("pfsst_FeatureSet", {"WS"});
        model_.AddFeature("IsIEProtectedProcess", {"False", "True"});
        model_.AddFeature("BiDirectionalCommunication", {"On", "Off"});
        model_.AddFeature("Units", {"Millimeters", "Inches"});
        // The order matters: a tray's settings are numbered by its place among the options that
        // are not hidden, with Auto as place 0.
        model_.AddFeature("InputBin", {"Auto", "Tray1", "Bypass", "Tray2", "Tray3", "Tray4", "Tray5", "Tray6"});
        model_.AddFeature("PaperSize", {"A4", "Letter", "SpecifySize"});
        model_.AddFeature("PaperType", {"Plain", "Recycled (80gsm)", "Thick"});
        model_.AddFeature("PaperColor", {"White", "Blue", "Red"});
        model_.AddTextFeature("CustomPageWidth");
        model_.AddTextFeature("CustomPageLength");
        for (const char* kind : {"PaperSize_Tray", "PaperColor_Tray", "PaperType_Tray"})
            for (int n = 1; n <= 7; ++n) model_.AddTextFeature(kind + std::to_string(n));
        // The menu takes its units from this value; the millimetre case below changes nothing
        // else.
        data_.featureValues[{"Units", "DefaultOption"}] = {"Inches"};
        data_.descriptions[35091] = u"()";
        data_.descriptions[35092] = u"()";
        data_.layout["MI_PaperInDevice"] = FakeLayoutItem{27, 0, 0, "", {}};
        // Tray4 is hidden; Thick is dimmed; Red is hidden.
        data_.cst.optionLevels = {{{"InputBin", "Tray4"}, 10},
                                  {{"PaperType", "Thick"}, 9},
                                  {{"PaperColor", "Red"}, 10}};
        // Positions: Tray1 1, Bypass 2, Tray2 3, Tray3 4, Tray5 5, Tray6 6 (Tray4 hidden counts none).
        Tray(1, "A4", "White", "Plain");
        Tray(2, "Letter", "White", "Plain");  // Tray2 is behind the bypass: never read
        // Width, then length: 215900 is 215.9 mm or 8.5 inches, and 279400 is 279.4 mm or 11
        // inches.
        Tray(3, "*Size:215900,279400", "Blue", "Recycled (80gsm)");
        Tray(4, "A4", "White", "Plain");  // the same paper as Tray1: one item
        // A dimmed type keeps its item, which is greyed, whereas a hidden one would remove it.
        Tray(5, "Letter", "White", "Thick");
        Tray(6, "A4", "Red", "Plain");  // a hidden colour: left out
        // Differs from 2159 and 2794, so the later check proves that the choice wrote both custom
        // sizes.
        Set("CustomPageWidth", "2100");
        Set("CustomPageLength", "2970");
    }
    void Set(const char* feature, const char* value) { data_.SetOption(feature, std::string(value)); }
    // Here n is the position, not the number in the tray's name: position 4 is Tray3, because
    // Bypass stands at 2.
    void Tray(int n, const char* size, const char* color, const char* type)
    {
        const std::string number = std::to_string(n);
        data_.SetOption("PaperSize_Tray" + number, std::string(size));
        data_.SetOption("PaperColor_Tray" + number, std::string(color));
        data_.SetOption("PaperType_Tray" + number, std::string(type));
    }
    // Copies the texts in menu order, so one comparison covers wording, order and count.
    static std::vector<std::u16string> Texts(const Qvui::CMenuItems_PaperInDevice& menu)
    {
        std::vector<std::u16string> texts;
        for (size_t i = 0; i < menu.ItemCount(); ++i) texts.emplace_back(menu.Item(i).dwTypeData);
        return texts;
    }
};

TEST_F(PaperInDeviceMenuTest, ItemsListTheTraysPapersOnce)
{
    Qvui::CMenuItems_PaperInDevice menu(&ui_, &data_, nullptr, "MI_PaperInDevice", kFirstId);
    menu.Setup();
    menu.Setup();  // a second call adds nothing
    // Six trays give three items: position 2 is not read, 4 repeats 1, and 6 has a hidden colour.
    // The custom size shows in inches with one decimal.
    EXPECT_EQ(Texts(menu), (std::vector<std::u16string>{u"A4, White, Plain", u"8.5x11.0\", Blue, Recycled",
                                                        u"Letter, White, Thick"}));
    ASSERT_EQ(menu.ItemCount(), 3u);
    // The current size, colour and type are those of the first item, so it carries the check mark.
    EXPECT_EQ(menu.Item(0).fState, static_cast<UINT>(MFS_CHECKED));
    EXPECT_EQ(menu.Item(1).fState, 0u);
    EXPECT_EQ(menu.Item(2).fState, static_cast<UINT>(MFS_DISABLED | MFS_GRAYED));

    // In millimetres the custom size is rounded to the nearest millimetre (215.9 to 216); without bidirectional
    // communication there is no item.
    data_.featureValues[{"Units", "DefaultOption"}] = {"Millimeters"};
    // A new menu is needed, because Setup on a filled one adds nothing and the texts would stay in
    // inches.
    Qvui::CMenuItems_PaperInDevice metric(&ui_, &data_, nullptr, "MI_PaperInDevice", kFirstId);
    metric.Setup();
    ASSERT_EQ(metric.ItemCount(), 3u);
    EXPECT_EQ(std::u16string(metric.Item(1).dwTypeData), u"216x279mm, Blue, Recycled");
    Set("BiDirectionalCommunication", "Off");
    Qvui::CMenuItems_PaperInDevice off(&ui_, &data_, nullptr, "MI_PaperInDevice", kFirstId);
    off.Setup();
    EXPECT_EQ(off.ItemCount(), 0u);
}

TEST_F(PaperInDeviceMenuTest, MalformedOrUndefinedTraysAreLeftOut)
{
    // In turn: an empty length, no comma, a negative width, a width too large for 32 bits, an
    // empty width, and a word that is no size.
    for (const char* size :
         {"*Size:279400,", "*Size:279400", "*Size:-1,279400", "*Size:99999999999,1", "*Size:,1", "*Undefined"}) {
        SCOPED_TRACE(size);
        Tray(3, size, "Blue", "Recycled (80gsm)");
        Qvui::CMenuItems_PaperInDevice menu(&ui_, &data_, nullptr, "MI_PaperInDevice", kFirstId);
        menu.Setup();
        // One bad tray costs its own item; the trays before and after it still appear.
        EXPECT_EQ(Texts(menu), (std::vector<std::u16string>{u"A4, White, Plain", u"Letter, White, Thick"}));
    }
}

TEST_F(PaperInDeviceMenuTest, AChoiceTakesTheWholePaperOrNothing)
{
    {
        Qvui::CMenuItems_PaperInDevice menu(&ui_, &data_, nullptr, "MI_PaperInDevice", kFirstId);
        menu.Setup();
        // Three items use the ids 100 to 102, so 103 is not this menu's and is left unhandled.
        EXPECT_FALSE(menu.OnMenuCommand(kFirstId + 3));
        EXPECT_TRUE(menu.OnMenuCommand(kFirstId + 1));
    }
    EXPECT_EQ(Setting("PaperSize"), "SpecifySize");
    // 215900 thousandths of a millimetre are 2159 tenths.
    EXPECT_EQ(Stored("CustomPageWidth"), 2159);
    EXPECT_EQ(Stored("CustomPageLength"), 2794);
    EXPECT_EQ(Setting("PaperType"), "Recycled (80gsm)");
    EXPECT_EQ(Setting("PaperColor"), "Blue");
    Qvui::CMenuItems_PaperInDevice after(&ui_, &data_, nullptr, "MI_PaperInDevice", kFirstId);
    after.Setup();
    ASSERT_EQ(after.ItemCount(), 3u);
    // The check mark has moved from the first item to the chosen one, since all parts of the paper
    // must match.
    EXPECT_EQ(after.Item(0).fState, 0u);
    EXPECT_EQ(after.Item(1).fState, static_cast<UINT>(MFS_CHECKED));

    // The colour refused after size and type were set: all five settings as before.
    data_.refused.insert({"PaperColor", "White"});
    EXPECT_FALSE(after.OnMenuCommand(kFirstId));
    // The colour is the last option tried, and putting the old values back adds no entry after it.
    EXPECT_EQ(data_.applied.back(), "PaperColor=White");
    // The first item is A4, so without the way back the size would now be A4 beside the old
    // colour.
    EXPECT_EQ(Setting("PaperSize"), "SpecifySize");
    EXPECT_EQ(Stored("CustomPageWidth"), 2159);
    EXPECT_EQ(Stored("CustomPageLength"), 2794);
    EXPECT_EQ(Setting("PaperType"), "Recycled (80gsm)");
    EXPECT_EQ(Setting("PaperColor"), "Blue");
}

}  // namespace
