// The N-up and booklet picture: the ids of the numbering rules over every key, the keys the settings make, the
// booklet table of several pages per side, and the fold pictures of the booklet-creation dialog.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "support/ControlFixture.h"
#include "ui/dialogcontrols/BitmapCtrl_NupBooklet.h"
#include "ui/dialogcontrols/CtrCreator.h"

namespace {

using Qvui::CBitmapCtrl_NupBooklet;

// Tests the picture's id from two sides: the static key functions without any data, and whole
// controls built from the settings. SetUp gives each setting a plain value, so a test changes only
// what it is about; changes add up until the test ends.
class NupBookletTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        data_.layout["BMP_T006_BookletFinishingBitmap"] = qvtest::FakeLayoutItem{20, 0, 0, "", {}};
        // "IsOpenBookletCreationDialog" and "BookletLayout" are left unset here; only the test of
        // the creation dialog sets them.
        for (const auto& [feature, option] : std::map<std::string, std::string>{{"PageLayout", "None"},
                                                                                {"MultipleUp", "None"},
                                                                                {"OutputColor", "Auto"},
                                                                                {"Orientation", "Portrait"},
                                                                                {"ImageRotation", "Off"},
                                                                                {"ImageOrder", "Regular_Horz"},
                                                                                {"DrawOutlines", "Off"},
                                                                                {"BookletFinishing", "Off"},
                                                                                {"BindEdge", "LeftTop"},
                                                                                {"Divide", "NoSubsets"},
                                                                                {"PosterMode", "2x2"},
                                                                                {"PosterCropMarks", "Off"}})
            Set(feature, option);
    }
    void Set(const std::string& feature, const std::string& option)
    {
        model_.AddFeature(feature, {option});
        data_.SetOption(feature, option);
    }
    // Builds a new control for each call, so the id reflects the settings of that moment. -1 means
    // the creator returned another class or nothing, and cannot be confused with 0, a control
    // without a picture.
    int Id()
    {
        Qvui::CCtrCreator creator(&ui_, &data_);
        std::unique_ptr<Qvui::CCtrlBase> control(creator.CreateDialogControl("BMP_T006_BookletFinishingBitmap",
                                                                             nullptr, "TAB_T006_LayoutWatermark",
                                                                             nullptr));
        auto* picture = dynamic_cast<CBitmapCtrl_NupBooklet*>(control.get());
        return picture ? picture->GetBitmapId() : -1;
    }

    qvtest::MapDeviceModelMgr model_;
    qvtest::ControlDataMgr data_{&model_};
    Qvui::CSystemUIInfo ui_{nullptr, nullptr, nullptr, Qvui::kDocumentSheet};
};

// Every key over the letters each position may take: exactly 256 booklet, 424 N-up and 80 poster keys have an
// id, each its own, filling the three ranges.
TEST(NupBookletKeys, ExactlyTheKeysOfTheNumberingRulesHaveTheirIds)
{
    // The sets hold distinct ids while the counters hold keys with an id. Equal numbers prove that
    // no two keys share one.
    std::set<int> layoutIds;
    std::set<int> posterIds;
    int layoutKeys = 0;
    int posterKeys = 0;
    // The 19 letters are tried at both free places of a six-letter key, 29241 keys in all, so a
    // rule that accepts a letter in the wrong place raises the count above 424.
    const std::string letters = "CMBHPLRSNQ12346789A";
    // Booklet keys of seven letters and eight with the outline letter.
    for (char a : std::string("CMX"))
        for (char b : std::string("BHX"))
            for (char c : std::string("PLX"))
                for (char d : std::string("LRX"))
                    for (char e : std::string("CSX"))
                        for (char f : std::string("NHX"))
                            for (char g : std::string("NRX"))
                                for (const char* tail : {"", "B", "N"}) {
                                    const std::string key = std::string{a, b, c, d, e, f, g} + tail;
                                    // Id 0 means the key has no picture, so the condition both
                                    // fetches the id and filters on it.
                                    if (int id = CBitmapCtrl_NupBooklet::LayoutIdOfKey(key)) {
                                        ++layoutKeys;
                                        layoutIds.insert(id);
                                    }
                                }
    EXPECT_EQ(layoutKeys, 256);
    // N-up keys: every letter of the alphabet above at every position of six.
    for (char a : std::string("CMX"))
        for (char b : letters)
            for (char c : std::string("PLX"))
                for (char d : letters)
                    for (char e : std::string("NBX"))
                        for (char f : std::string("NRX")) {
                            const std::string key{a, b, c, d, e, f};
                            if (int id = CBitmapCtrl_NupBooklet::LayoutIdOfKey(key)) {
                                ++layoutKeys;
                                layoutIds.insert(id);
                            }
                        }
    // The counter runs on from the booklet keys, hence the sum.
    EXPECT_EQ(layoutKeys, 256 + 424);
    EXPECT_EQ(layoutIds.size(), 680u);
    // 40028 to 40723 spans 696 numbers, of which 680 are taken. The 256 booklet ids fit in 40028
    // to 40283 and the 424 N-up ids in 40300 to 40723, leaving 16 between them.
    EXPECT_EQ(*layoutIds.begin(), 40028);
    EXPECT_EQ(*layoutIds.rbegin(), 40723);
    // 40284 and 40285 are the fold pictures of the creation dialog, chosen without a key, so no
    // key may lead to them.
    EXPECT_EQ(layoutIds.count(40284) + layoutIds.count(40285) + layoutIds.count(40299), 0u);
    // These lists make 972 keys, far more than the 80 expected, so wrong colour pairs, tile counts
    // or letters that were let through would show in the count.
    for (const char* colour : {"CP", "MB", "CM", "MP"})
        for (char orientation : std::string("PLX"))
            for (const char* tiles : {"2", "3", "4", "12", "13", "14", "1", "22", "5"})
                for (char crop : std::string("NCX"))
                    for (char rotation : std::string("NRX")) {
                        const std::string key = std::string(colour) + orientation + tiles + crop + rotation;
                        if (int id = CBitmapCtrl_NupBooklet::PosterIdOfKey(key)) {
                            ++posterKeys;
                            posterIds.insert(id);
                        }
                    }
    EXPECT_EQ(posterKeys, 80);
    EXPECT_EQ(posterIds.size(), 80u);
    EXPECT_EQ(*posterIds.begin(), 21000);
    // 21000 to 21079 has exactly 80 numbers, so with 80 distinct ids there is no gap.
    EXPECT_EQ(*posterIds.rbegin(), 21079);
    // Short keys and strips with crop marks have none.
    for (const char* key : {"", "C1PNN", "C1PNNNN", "CPL13CN", "MBP14CR", "CBPLCN", "CBPLCNNX", "CBPLCNNBB"})
        EXPECT_EQ(CBitmapCtrl_NupBooklet::LayoutIdOfKey(key) + CBitmapCtrl_NupBooklet::PosterIdOfKey(key), 0) << key;
}

TEST(NupBookletKeys, TheBookletTableOfSeveralPagesPerSide)
{
    // The table has two holes of twelve, at 12 to 23 and 36 to 47, and the ids close up over them.
    // Index 24 therefore gives 14000 + 24 - 12 = 14012, and from 48 on the id is 14000 + index -
    // 24, as 191 gives 14167. An index outside 0 to 191 gives 0.
    const struct {
        int index;
        int id;
    } kCases[] = {{0, 14000}, {11, 14011}, {12, 0},     {23, 0},      {24, 14012}, {35, 14023}, {36, 0},
                  {47, 0},    {48, 14024}, {95, 14071}, {191, 14167}, {192, 0},    {-1, 0}};
    for (const auto& c : kCases) EXPECT_EQ(CBitmapCtrl_NupBooklet::BookletNupId(c.index), c.id) << c.index;
}

// The steps depend on their order, since each builds on the settings left by the ones before.
TEST_F(NupBookletTest, TheSettingsMakeTheKeysOfTheirLayout)
{
    EXPECT_EQ(Id(), 40300);  // "C1PNNN"
    Set("OutputColor", "Gray");
    Set("MultipleUp", "32Up");
    Set("Orientation", "Landscape");
    Set("ImageOrder", "Converse_Vert");
    Set("DrawOutlines", "On");
    Set("ImageRotation", "All");
    EXPECT_EQ(Id(), 40723);             // "MCLQBR"
    Set("ImageRotation", "Landscape");  // the same name as the orientation also rotates
    EXPECT_EQ(Id(), 40723);
    Set("MultipleUp", "2Up");  // 2-up knows only the converse horizontal order
    // 212 is half of the 424 N-up ids and leads to the gray ones. The 0 is the order, as
    // "Converse_Vert" does not count at 2-up. The sum is 40527.
    EXPECT_EQ(Id(), 40300 + 212 + 4 + 8 + 0 + 2 + 1);
    Set("MultipleUp", "12Up");  // a count the rules do not name makes a short key
    EXPECT_EQ(Id(), 0);

    // The settings changed above go back to plain values, so that the first booklet key gives the
    // lowest id.
    Set("PageLayout", "Booklet");
    Set("MultipleUp", "None");
    Set("OutputColor", "Auto");
    Set("Orientation", "Portrait");
    Set("ImageRotation", "Off");
    Set("DrawOutlines", "Off");
    EXPECT_EQ(Id(), 40028);  // "CBPLCNN"
    Set("BookletFinishing", "FoldAndStaple");
    EXPECT_EQ(Id(), 40028 + 32 + 4);  // "CHPLCHN"
    Set("MultipleUp", "2Up");
    Set("ImageOrder", "Regular_Vert");
    // In a booklet with two pages per side, the regular vertical order has no picture.
    EXPECT_EQ(Id(), 0);
    Set("MultipleUp", "4Up");
    Set("ImageOrder", "Converse_Vert");
    Set("Orientation", "Landscape");
    Set("BookletFinishing", "Fold");
    Set("DrawOutlines", "On");
    // The id the table gives for index 95, the last of its first 96 entries.
    EXPECT_EQ(Id(), 14071);

    // "4Up" and "Fold" are still set from the booklet steps but do not appear in the poster key
    // "CPL12CN".
    Set("PageLayout", "Poster");
    Set("PosterMode", "1x2");
    Set("PosterCropMarks", "On");
    Set("DrawOutlines", "Off");
    EXPECT_EQ(Id(), 21034);  // "CPL12CN"
    Set("PosterMode", "1x3");
    // Only the crop marks stand in the way of a strip of three or four: once they are off, "1x4"
    // gives 21038.
    EXPECT_EQ(Id(), 0);
    Set("PosterMode", "1x4");
    EXPECT_EQ(Id(), 0);
    Set("PosterCropMarks", "Off");
    EXPECT_EQ(Id(), 21000 + 20 + 18);
}

TEST_F(NupBookletTest, TheBookletCreationDialogShowsTheFoldAlone)
{
    Set("IsOpenBookletCreationDialog", "True");
    Set("BookletLayout", "Off");
    // Nine pages per side has an N-up picture of its own, so the results show whether the fold or
    // the page layout decided.
    Set("MultipleUp", "9Up");
    Set("BookletFinishing", "Fold");
    EXPECT_EQ(Id(), 40284);
    Set("BookletFinishing", "FoldAndStaple");
    EXPECT_EQ(Id(), 40285);
    Set("BookletFinishing", "Off");
    // Without a fold the dialog falls back to the N-up rules: 40300 + 20 + 96 = 40416.
    EXPECT_EQ(Id(), 40300 + 20 + 32 * 3);  // "C9PNNN"
    Set("BookletFinishing", "Fold");
    // The fold counts only while the dialog is open; closed, the same settings give the N-up
    // picture again.
    Set("IsOpenBookletCreationDialog", "False");
    EXPECT_EQ(Id(), 40300 + 20 + 32 * 3);
}

}  // namespace
