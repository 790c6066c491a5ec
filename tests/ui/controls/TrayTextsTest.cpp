// The shared setting and tray-text helpers over a map model: finisherless offset, bidirectional communication,
// tray sizes, directions, types and the duplicate paper names.
#include <gtest/gtest.h>

#include <string>

#include "support/ControlFixture.h"
#include "ui/controls/TrayTexts.h"

namespace {

// These tests call the setting and tray-text helpers directly, with no dialog, and check the texts
// and flags they derive from a map model. The fixture supplies the features, numbered descriptions
// and display names; each test then changes settings step by step and calls a helper again.
// Settings carry over from one step to the next within a test, so a value is put back before the
// next condition is tried alone. For duplicate names the calls form a chain: one helper builds the
// list, and the size-name helper uses it to decide whether brackets stay.
class TrayTextsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model_.AddFeature("PDLKind", {"PS", "RKQ"});
        model_.AddFeature("Finisher", {"None", "Staple"});
        model_.AddFeature("CoilPunch", {"False", "True"});
        model_.AddFeature("pfsst_FeatureSet", {"WS", "QV", "OBR", "XX"});
        model_.AddFeature("IsIEProtectedProcess", {"False", "True"});
        model_.AddFeature("BiDirectionalCommunication", {"On", "Off"});
        model_.AddFeature("pfsst_FeedDirection", {"LR", "FB"});
        model_.AddFeature("Units", {"Millimeters", "Inches"});
        // The order is part of the test data: Bypass sits between Tray2 and Tray3, which shifts
        // the position, and so the size setting, of Tray3.
        model_.AddFeature("InputBin", {"Auto", "Tray1", "Tray2", "Bypass", "Tray3"});
        model_.AddFeature("PaperSize", {"A4 (Plain)", "A4 (Recycled)", "Letter"});
        model_.AddFeature("PaperType", {"Plain", "Thick (120gsm)", "Label (Back)", "Custom1"});
        for (const char* name : {"PaperSize_Tray1", "PaperSize_Tray2", "PaperSize_Tray3", "PaperSize_Tray4",
                                 "PaperDirection_Tray1", "PaperType_Tray1", "Custom1_CustomName"})
            model_.AddTextFeature(name);
        // The offset arrives as text and comes back as the number 12 in offset.y.
        data_.descriptions[352501] = u"12";
        data_.descriptions[35089] = u"Long edge";
        data_.descriptions[35090] = u"Short edge";
        data_.descriptions[35091] = u"()";
        data_.descriptions[35092] = u"()";
        // The size texts follow this default option of Units; the inch cases below switch it and
        // leave the Units setting itself alone.
        data_.featureValues[{"Units", "DefaultOption"}] = {"Millimeters"};
        for (const char* size : {"A4 (Plain)", "A4 (Recycled)", "Letter"})
            data_.optionValues[{"PaperSize", size, "DisplayNameBase"}] = {size};
    }
    void Set(const char* feature, const char* value) { data_.SetOption(feature, std::string(value)); }
    // A failed call becomes a visible marker, so failure cannot be mistaken for an empty name.
    std::u16string SizeName(const char* setting, const std::u16string& duplicates = u"")
    {
        std::u16string text;
        return Qvui::GetTrayPaperSizeName(setting, &text, &data_, duplicates) ? text : u"<none>";
    }

    qvtest::MapDeviceModelMgr model_;
    qvtest::ControlDataMgr data_{&model_};
};

TEST_F(TrayTextsTest, FinisherlessOffsetAndBidirectionalCommunication)
{
    // Starting from 5,5 shows that the helper writes both fields: x becomes 0 and y the described
    // offset.
    POINT offset{5, 5};
    EXPECT_TRUE(Qvui::GetFinisherlessOffset(&data_, &offset));
    EXPECT_EQ(offset.x, 0);
    EXPECT_EQ(offset.y, 12);
    Set("PDLKind", "RKQ");
    EXPECT_FALSE(Qvui::GetFinisherlessOffset(&data_, &offset));
    // A refusal also clears the offset, so the 12 of the previous call does not linger.
    EXPECT_EQ(offset.y, 0);
    Set("PDLKind", "PS");
    Set("pfsst_FeatureSet", "QV");
    EXPECT_FALSE(Qvui::GetFinisherlessOffset(&data_, &offset));
    // Back to the feature set that passed, so that only the coil punch can cause the next refusal.
    Set("pfsst_FeatureSet", "WS");
    Set("CoilPunch", "True");
    EXPECT_FALSE(Qvui::GetFinisherlessOffset(&data_, &offset));

    EXPECT_TRUE(Qvui::IsBidiCommunicationEnabled(&data_));
    Set("IsIEProtectedProcess", "True");
    EXPECT_FALSE(Qvui::IsBidiCommunicationEnabled(&data_));
    // Restored so that the feature set XX is the sole reason for the last false.
    Set("IsIEProtectedProcess", "False");
    Set("pfsst_FeatureSet", "XX");
    EXPECT_FALSE(Qvui::IsBidiCommunicationEnabled(&data_));
}

TEST_F(TrayTextsTest, TraySizesDirectionsAndTypes)
{
    struct Case {
        const char* value;
        const char16_t* millimetres;
    };
    // Sizes are in micrometres, so 210000 gives 210 mm. The rest must be rejected: a missing or
    // misplaced separator, a negative or absent width, a width one above the accepted 10000000, a
    // number too long for 64 bits, and an empty setting.
    for (const Case& c : {Case{"*Size:210000,297000", u"210x297mm"}, Case{"*Size:297000", u"<none>"},
                          Case{"*Size,210000:297000", u"<none>"}, Case{"*Size:-1,297000", u"<none>"},
                          Case{"*Size:,297000", u"<none>"}, Case{"*Size:10000001,5", u"<none>"},
                          Case{"*Size:99999999999999999999,5", u"<none>"}, Case{"", u"<none>"}}) {
        Set("PaperSize_Tray1", c.value);
        EXPECT_EQ(SizeName("PaperSize_Tray1"), c.millimetres) << c.value;
    }
    // Now in inches, at 25400 micrometres each: 215900 gives 8.5 and 279400 gives 11.0. The
    // largest accepted size, 10000000, gives 393.7 after rounding to one decimal.
    data_.featureValues[{"Units", "DefaultOption"}] = {"Inches"};
    Set("PaperSize_Tray1", "*Size:215900,279400");
    EXPECT_EQ(SizeName("PaperSize_Tray1"), u"8.5x11.0\"");
    Set("PaperSize_Tray1", "*Size:10000000,10000000");
    EXPECT_EQ(SizeName("PaperSize_Tray1"), u"393.7x393.7\"");

    Set("PaperDirection_Tray1", "LEF");
    std::u16string text;
    EXPECT_TRUE(Qvui::GetTrayPaperDirectionName("PaperDirection_Tray1", &text, &data_));
    EXPECT_EQ(text, u"Long edge");
    // The stored direction is still LEF; the changed feed direction alone turns the long edge into
    // the short one.
    Set("pfsst_FeedDirection", "FB");
    EXPECT_TRUE(Qvui::GetTrayPaperDirectionName("PaperDirection_Tray1", &text, &data_));
    EXPECT_EQ(text, u"Short edge");
    Set("PaperDirection_Tray1", "Other");
    EXPECT_FALSE(Qvui::GetTrayPaperDirectionName("PaperDirection_Tray1", &text, &data_));

    // A weight in brackets goes; another bracketed part stays; a custom paper shows the user's name.
    Set("PaperType_Tray1", "Thick (120gsm)");
    EXPECT_TRUE(Qvui::GetTrayPaperTypeName("PaperType_Tray1", &text, &data_));
    EXPECT_EQ(text, u"Thick");
    Set("PaperType_Tray1", "Label (Back)");
    EXPECT_TRUE(Qvui::GetTrayPaperTypeName("PaperType_Tray1", &text, &data_));
    EXPECT_EQ(text, u"Label (Back)");
    Set("PaperType_Tray1", "Custom1");
    // The user's name is found under the option's name followed by _CustomName.
    data_.SetOption("Custom1_CustomName", std::u16string(u"Letterhead"));
    EXPECT_TRUE(Qvui::GetTrayPaperTypeName("PaperType_Tray1", &text, &data_));
    EXPECT_EQ(text, u"Letterhead");
}

TEST_F(TrayTextsTest, NamesThatDifferOnlyInBracketsAreDuplicates)
{
    // Trays 1, 2 and 3 hold positions 1, 2 and 4: the bypass counts a position.
    Set("PaperSize_Tray1", "A4 (Plain)");
    Set("PaperSize_Tray2", "Letter");
    // Tray3 is the fourth position after Auto, so its size is read from PaperSize_Tray4.
    Set("PaperSize_Tray4", "A4 (Recycled)");
    std::u16string duplicates;
    Qvui::GetDuplicateTrayPaperNames(&duplicates, &data_);
    // Bars enclose the shared base name. With this list the size name keeps its brackets, so the
    // two A4 papers can be told apart; without it the name is cut to A4.
    EXPECT_EQ(duplicates, u"|A4|");
    EXPECT_EQ(SizeName("PaperSize_Tray1", duplicates), u"A4 (Plain)");
    EXPECT_EQ(SizeName("PaperSize_Tray2", duplicates), u"Letter");
    EXPECT_EQ(SizeName("PaperSize_Tray1"), u"A4");
    // A hidden bin counts no position.
    data_.cst.optionLevels = {{{"InputBin", "Tray2"}, 10}};
    Set("PaperSize_Tray3", "A4 (Recycled)");
    Set("PaperSize_Tray4", "");
    Qvui::GetDuplicateTrayPaperNames(&duplicates, &data_);
    EXPECT_EQ(duplicates, u"|A4|");
    Set("PaperSize_Tray3", "Letter");
    Qvui::GetDuplicateTrayPaperNames(&duplicates, &data_);
    // The old |A4| is gone, so each call replaces the list. PaperSize_Tray2 still holds Letter as
    // well, yet Letter is not reported.
    EXPECT_EQ(duplicates, u"");
}

}  // namespace
