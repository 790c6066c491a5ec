// The tray layout and tray paper adapters over a description with trays 1 to 8 and the features they read.
#include "framework/ddm/DdmAdpt_Tray.h"

#include <set>

#include "framework/features/FormRecord.h"
#include "support/DdmFixture.h"

namespace qvtest {
namespace {

using Qvpf::CDdmAdpt_PaperInDevice;
using Qvpf::DDMID;

const std::string kTrayFail = "error " + std::to_string(E_FAIL);

// Each tray's six text features, for trays 1 to 8.
std::string TrayFeatures()
{
    std::string text;
    // The Text type lets the tests store words that no option has, such as Folio or Pink, and
    // *Undefined is what a tray holds until something is stored. Six stems times eight trays give
    // 48 features.
    for (const char* stem : {"PaperSize_Tray", "PaperDirection_Tray", "PaperType_Tray", "PaperWidth_Tray",
                             "PaperLength_Tray", "PaperColor_Tray"})
        for (int tray = 1; tray <= 8; ++tray)
            text += std::string("*Feature: ") + stem + std::to_string(tray) +
                    " { *InputType: Text *DefaultOption: \"*Undefined\" }\n";
    return text;
}

std::string TrayDescription(const std::string& modelId, const std::string& feeders)
{
    // With no feeders the HCFTray feature is left out altogether, not merely set to None. Special
    // has no number and 40 belongs to BypassPaperType alone; TypeAndColour depends on both.
    return R"(*ModelName: "DDM Trays"
*RegSubKey: "QV Ddm Trays"
*MasterUnits: PAIR(1200, 1200)
*MaxCommonForm: 20
*MaxLocalForm: 10
*Feature: PaperSize
{
    *InputType: PickOne
    *DefaultOption: A4
    *GPDKeywordMap: PaperSize
    *Option: A4 { *GPDKeywordMap: A4 *rcRegisterNameID: "A4" *DdmMap: 9 *PageDimensions: PAIR(9921, 14031) }
    *Option: A3 { *GPDKeywordMap: A3 *rcRegisterNameID: "A3" *DdmMap: 8 *PageDimensions: PAIR(14031, 19843) }
}
*Feature: CustomPageWidth { *InputType: Integer *MinValue: 889 *MaxValue: 2970 *DefaultOption: 2100 }
*Feature: CustomPageLength { *InputType: Integer *MinValue: 1270 *MaxValue: 4572 *DefaultOption: 2970 }
*Feature: OutputPaperSize
{
    *InputType: PickOne
    *DefaultOption: SameAsPaperSize
    *Option: SameAsPaperSize
    *Option: A4
    *Option: A3
}
*Feature: TrayComposition { *InputType: PickOne *DefaultOption: 4Tray *Option: 4Tray *Option: 4TrayHC }
)" +
           (feeders.empty()
                ? std::string()
                : "*Feature: HCFTray { *InputType: PickOne *DefaultOption: None *Option: None " + feeders + " }\n") +
           R"(*Feature: pfsst_FeedDirection { *InputType: PickOne *DefaultOption: LR *Option: LR *Option: FB }
*Feature: PaperType
{
    *InputType: PickOne
    *DefaultOption: Plain
    *Option: Plain { *DdmMap: 1 }
    *Option: Recycled { *DdmMap: 3 }
    *Option: Special
}
*Feature: BypassPaperType { *InputType: PickOne *DefaultOption: Plain
                            *Option: Plain { *DdmMap: 1 } *Option: Film { *DdmMap: 40 } }
*Feature: PaperColor { *InputType: PickOne *DefaultOption: White
                       *Option: White { *DdmMap: 1 } *Option: Yellow { *DdmMap: 2 } }
*Feature: ModelNumber { *InputType: Integer *DdmMap: 5137 *DefaultOption: )" +
           modelId + " }\n" + TrayFeatures();
}

class DdmTrayTest : public DdmFixture {
protected:
    void MakeTrays(const std::string& feeders = "", const std::string& modelId = "0")
    {
        Make(TrayDescription(modelId, feeders));
        Add<Qvpf::CDdmAdpt_PaperInDevice>();
    }
    // Sizes are in thousandths of a millimetre. A failed ASSERT leaves this helper but not the
    // test that called it.
    void AddForm(const std::u16string& name, int32_t width, int32_t length)
    {
        Qvpf::FormRecord r;
        r.storeType = Qvpf::FormStoreType_Local;
        r.formName = name;
        r.width = width;
        r.length = length;
        ASSERT_TRUE(Qvpf::CForm::GetInstance(manager_.get())->AddForm(r));
    }
};

TEST_F(DdmTrayTest, IdsAndTheirFeatures)
{
    MakeTrays();
    std::vector<DDMID> ids;
    manager_->FindDdmAdapter(6145)->GetIds(&ids);
    // Six quantities for twenty slots. Slots 1 to 15 and 16 to 20 lie in separate blocks: sizes
    // are 6145 to 6159 and then 6220 to 6224. The ids are listed slot by slot in the order width,
    // length, size, direction, type, colour, so the seventh, 6191, is the width of slot 2 and the
    // last six belong to slot 20.
    ASSERT_EQ(ids.size(), 120u);
    EXPECT_EQ(std::vector<DDMID>(ids.begin(), ids.begin() + 7),
              (std::vector<DDMID>{6190, 6205, 6145, 6160, 6175, 6295, 6191}));
    EXPECT_EQ(std::vector<DDMID>(ids.end() - 6, ids.end()), (std::vector<DDMID>{6269, 6284, 6224, 6239, 6254, 6314}));
    EXPECT_EQ(std::set<DDMID>(ids.begin(), ids.end()).size(), 120u);

    // Slot and tray number can differ: slot 7 is tray 7, but slot 8 has no tray and slot 11 is
    // tray 8. A known id without a tray gives its quantity and an empty name, whereas 6225, just
    // past the second size block, gives Quantity_None.
    struct Case {
        DDMID id;
        const char* feature;
        CDdmAdpt_PaperInDevice::Quantity quantity;
    } cases[] = {
        {6145, "PaperSize_Tray1", CDdmAdpt_PaperInDevice::Quantity_Size},
        {6151, "PaperSize_Tray7", CDdmAdpt_PaperInDevice::Quantity_Size},
        {6152, "", CDdmAdpt_PaperInDevice::Quantity_Size},
        {6155, "PaperSize_Tray8", CDdmAdpt_PaperInDevice::Quantity_Size},
        {6159, "", CDdmAdpt_PaperInDevice::Quantity_Size},
        {6224, "", CDdmAdpt_PaperInDevice::Quantity_Size},
        {6174, "", CDdmAdpt_PaperInDevice::Quantity_Direction},
        {6175, "PaperType_Tray1", CDdmAdpt_PaperInDevice::Quantity_Type},
        {6204, "", CDdmAdpt_PaperInDevice::Quantity_Width},
        {6219, "", CDdmAdpt_PaperInDevice::Quantity_Length},
        {6309, "", CDdmAdpt_PaperInDevice::Quantity_Color},
        {6301, "PaperColor_Tray7", CDdmAdpt_PaperInDevice::Quantity_Color},
        {6314, "", CDdmAdpt_PaperInDevice::Quantity_Color},
        {6144, "", CDdmAdpt_PaperInDevice::Quantity_None},
        {6225, "", CDdmAdpt_PaperInDevice::Quantity_None},
        {6315, "", CDdmAdpt_PaperInDevice::Quantity_None},
    };
    for (const Case& c : cases) {
        // Filled beforehand to show that the lookup clears the name even where it finds nothing.
        std::string feature = "unset";
        EXPECT_EQ(CDdmAdpt_PaperInDevice::LookupTrayPaperId(c.id, &feature), c.quantity) << c.id;
        EXPECT_EQ(feature, c.feature) << c.id;
    }
    EXPECT_EQ(Get(6152), "0");
    EXPECT_EQ(Put(6152, 9), S_FALSE);
    EXPECT_EQ(Get(6144), kTrayFail);
    // The call succeeds and empties the list it is given; the 7 would give away a list that was
    // left untouched.
    std::vector<int> list{7};
    EXPECT_TRUE(manager_->GetDdmValueList(6145, &list));
    EXPECT_TRUE(list.empty());
}

TEST_F(DdmTrayTest, FeederSlotsStandInForTrays)
{
    // A feeder makes slots trade places, and an id stays within its own quantity. With HCF2 slot
    // 17 trades with slot 7, so 6221 becomes 6151 and the reverse. HCF1A3 pairs slot 16 with 7,
    // which sends width 6196 to 6265. HCF2A3 pairs 18 with 7 and 19 with 11, so direction 6238
    // becomes 6170. An id outside the pairs, such as 6222 under HCF2, comes back unchanged.
    struct Case {
        const char* option;
        DDMID id;
        DDMID expected;
    } cases[] = {
        {"HCF2", 6221, 6151},   {"HCF2", 6151, 6221},   {"HCF2", 6222, 6222},
        {"HCF1A3", 6220, 6151}, {"HCF1A3", 6196, 6265}, {"HCF2A3", 6222, 6151},
        {"HCF2A3", 6238, 6170}, {"HCF2A3", 6155, 6223}, {"None", 6221, 6221},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDdmAdpt_PaperInDevice::RemapHcfTrayId(c.id, c.option), c.expected) << c.option << " " << c.id;

    MakeTrays("*Option: HCF2");
    Set("HCFTray", "HCF2");
    Set("PaperSize_Tray7", "A3");
    // 6221 is turned into 6151 before the feature is looked up, so it reads tray 7.
    EXPECT_EQ(Get(6221), "8");
    EXPECT_EQ(Get(6151), "0");  // slot 17 has no tray
    EXPECT_EQ(Put(6221, 9), S_OK);
    EXPECT_EQ(Option("PaperSize_Tray7"), "A4");
    EXPECT_EQ(Put(6151, 8), S_FALSE);
    EXPECT_EQ(Option("PaperSize_Tray7"), "A4");
}

TEST_F(DdmTrayTest, TraysOutsideTheLayout)
{
    MakeTrays();
    for (int tray = 3; tray <= 6; ++tray) {
        Set(("PaperSize_Tray" + std::to_string(tray)).c_str(), "A4");
        Set(("PaperWidth_Tray" + std::to_string(tray)).c_str(), "210000");
    }
    // The layout hides trays without erasing them: tray 3 reads 273 and width 0 under 4TrayHC,
    // then its stored A4 and 2100 under 4Tray. Tray 5 is the other way round.
    struct Case {
        const char* layout;
        DDMID id;
        std::string expected;
    } cases[] = {
        {"4TrayHC", 6147, "273"}, {"4TrayHC", 6192, "0"}, {"4TrayHC", 6149, "9"}, {"4TrayHC", 6194, "2100"},
        {"4Tray", 6149, "273"},   {"4Tray", 6194, "0"},   {"4Tray", 6147, "9"},   {"4Tray", 6192, "2100"},
    };
    for (const Case& c : cases) {
        Set("TrayComposition", c.layout);
        EXPECT_EQ(Get(c.id), c.expected) << c.layout << " " << c.id;
    }
}

TEST_F(DdmTrayTest, FeedDirection)
{
    MakeTrays();
    // The code depends on the feed direction as well as the stored word: LEF is 1 under LR and 2
    // under FB. An undefined direction is outside this swap and reads 0.
    struct Case {
        const char* feed;
        const char* stored;
        std::string expected;
    } cases[] = {
        {"LR", "LEF", "1"}, {"LR", "SEF", "2"}, {"FB", "LEF", "2"}, {"FB", "SEF", "1"}, {"FB", "*Undefined", "0"},
    };
    for (const Case& c : cases) {
        Set("pfsst_FeedDirection", c.feed);
        Set("PaperDirection_Tray2", c.stored);
        EXPECT_EQ(Get(6161), c.expected) << c.feed << " " << c.stored;
        // The code just read is written back, so the write has to apply the same swap as the read:
        // under FB, 2 must store LEF. In the last row 0 stands for *Undefined.
        EXPECT_EQ(Put(6161, std::stoi(c.expected)), S_OK);
        EXPECT_EQ(Option("PaperDirection_Tray2"), c.stored) << c.feed;
    }
    EXPECT_EQ(Put(6161, 3), E_FAIL);
    EXPECT_EQ(Option("PaperDirection_Tray2"), "*Undefined");
}

TEST_F(DdmTrayTest, TypeAndColour)
{
    MakeTrays();
    // A type that is not in the description reads 28, the same as *Undefined, and an unknown
    // colour reads 0.
    struct Case {
        DDMID id;
        const char* feature;
        const char* stored;
        std::string expected;
    } cases[] = {
        {6176, "PaperType_Tray2", "Recycled", "3"}, {6176, "PaperType_Tray2", "*Undefined", "28"},
        {6176, "PaperType_Tray2", "Unknown", "28"}, {6296, "PaperColor_Tray2", "Yellow", "2"},
        {6296, "PaperColor_Tray2", "Pink", "0"},
    };
    for (const Case& c : cases) {
        Set(c.feature, c.stored);
        EXPECT_EQ(Get(c.id), c.expected) << c.stored;
    }
    // An option without a number cannot be read as one.
    Set("PaperType_Tray2", "Special");
    // Special is a known option, so it does not fall under 28 as Unknown does.
    EXPECT_EQ(Get(6176), kTrayFail);

    EXPECT_EQ(Put(6176, 1), S_OK);
    EXPECT_EQ(Option("PaperType_Tray2"), "Plain");
    EXPECT_EQ(Put(6176, 40), S_OK);  // the bypass tray's types follow
    EXPECT_EQ(Option("PaperType_Tray2"), "Film");
    EXPECT_EQ(Put(6176, 28), S_OK);
    EXPECT_EQ(Option("PaperType_Tray2"), "*Undefined");
    EXPECT_EQ(Put(6176, 99), E_FAIL);
    EXPECT_EQ(Option("PaperType_Tray2"), "*Undefined");
    EXPECT_EQ(Put(6296, 1), S_OK);
    EXPECT_EQ(Option("PaperColor_Tray2"), "White");
    // 0 is what an unknown colour reads as, but unlike 28 for types it cannot be written.
    EXPECT_EQ(Put(6296, 0), E_FAIL);
}

TEST_F(DdmTrayTest, SizesOfTrays)
{
    MakeTrays();
    struct Case {
        const char* stored;
        DDMID id;
        std::string expected;
    } cases[] = {
        {"A3", 6145, "8"},      {"*Size:2000,2500", 6145, "275"},
        {"Folio", 6145, "273"},  // an unknown paper in a tray the printer has
        {"Folio", 6151, "0"},    // tray 7 exists only with a feeder
        {"Folio", 6155, "0"},
    };
    for (const Case& c : cases) {
        CDdmAdpt_PaperInDevice::Quantity q;
        std::string feature;
        q = CDdmAdpt_PaperInDevice::LookupTrayPaperId(c.id, &feature);
        ASSERT_EQ(q, CDdmAdpt_PaperInDevice::Quantity_Size);
        Set(feature.c_str(), c.stored);
        EXPECT_EQ(Get(c.id), c.expected) << c.stored << " " << c.id;
    }

    // The number decides how a size is stored: 9 is looked up in PaperSize, 273 resets the tray to
    // *Undefined, and 262 and 263 are custom forms at positions 0 and 1.
    EXPECT_EQ(Put(6145, 9), S_OK);
    EXPECT_EQ(Option("PaperSize_Tray1"), "A4");
    EXPECT_EQ(Put(6145, 273), S_OK);
    EXPECT_EQ(Option("PaperSize_Tray1"), "*Undefined");
    EXPECT_EQ(Put(6145, 4242), E_FAIL);
    EXPECT_EQ(Put(6145, 262), E_FAIL);  // no form at position 0
    EXPECT_EQ(Put(6145, 0), S_FALSE);   // "none" is not stored over a paper
    EXPECT_EQ(Option("PaperSize_Tray1"), "*Undefined");

    AddForm(u"Card", 100000, 150000);
    EXPECT_EQ(Put(6145, 262), S_OK);
    // The stored name comes from the form's position, counted from 1, and not from its own name,
    // Card.
    EXPECT_EQ(Option("PaperSize_Tray1"), "QVL_1");
    EXPECT_EQ(Put(6145, 263), E_FAIL);
}

TEST_F(DdmTrayTest, SizeByDimensionsFollowsTheDimensions)
{
    MakeTrays();
    Set("PaperWidth_Tray3", "250000");
    Set("PaperLength_Tray3", "200000");
    // 275 builds the size text from the stored width and length, so both are set first. The
    // shorter side leads: width 250000 and length 200000 give 200000,250000.
    EXPECT_EQ(Put(6147, 275), S_OK);
    EXPECT_EQ(Option("PaperSize_Tray3"), "*Size:200000,250000");
    EXPECT_EQ(Get(6147), "275");
    // A new width rebuilds the text; one near a form's size chooses the form (either orientation).
    EXPECT_EQ(Put(6192, 3000), S_OK);
    EXPECT_EQ(Option("PaperWidth_Tray3"), "300000");
    EXPECT_EQ(Option("PaperSize_Tray3"), "*Size:200000,300000");
    AddForm(u"Wide", 300050, 199950);
    // The length becomes 200900. That is 950 off the form's, and the width of 300000 is 50 off,
    // both under a millimetre, which still counts as a match.
    EXPECT_EQ(Put(6207, 2009), S_OK);
    EXPECT_EQ(Option("PaperSize_Tray3"), "QVL_1");
    // A size that is not by dimensions stays.
    Set("PaperSize_Tray3", "A4");
    // The width is stored all the same; it is the size text that is not rebuilt.
    EXPECT_EQ(Put(6192, 2100), S_OK);
    EXPECT_EQ(Option("PaperSize_Tray3"), "A4");
    // A negative width is refused and the 210000 from the write above stays.
    EXPECT_EQ(Put(6192, -1), E_FAIL);
    EXPECT_EQ(Option("PaperWidth_Tray3"), "210000");
}

TEST_F(DdmTrayTest, FeederDimensionsRebuildTheirOwnTray)
{
    MakeTrays("*Option: HCF2");
    Set("HCFTray", "HCF2");
    // The rebuild uses both dimensions, so the length has to be there before the width is written.
    Set("PaperLength_Tray7", "300000");
    Set("PaperSize_Tray7", "*Size:100000,300000");
    ASSERT_EQ(Get(6221), "275");
    // Slot 17's width is tray 7's; the size rebuilt is tray 7's too.
    EXPECT_EQ(Put(6266, 1500), S_OK);
    EXPECT_EQ(Option("PaperWidth_Tray7"), "150000");
    EXPECT_EQ(Option("PaperSize_Tray7"), "*Size:150000,300000");
}

TEST_F(DdmTrayTest, LayoutByPosition)
{
    MakeTrays();
    Qvpf::CDdmAdpt_TrayModuleSelect adapter(manager_.get());
    auto get = [&] {
        int value = 0;
        HRESULT hr = adapter.GetValue(nullptr, 0, 4357, &value);
        return hr == S_OK ? std::to_string(value) : kTrayFail;
    };
    // The value is the position of the chosen option in TrayComposition, counted from 0, so 4Tray
    // is 0 and 4TrayHC is 1. With two options, 2 is already out of range.
    EXPECT_EQ(get(), "0");
    EXPECT_EQ(adapter.SetValue(nullptr, 0, 4357, 1), S_OK);
    EXPECT_EQ(Option("TrayComposition"), "4TrayHC");
    EXPECT_EQ(get(), "1");
    EXPECT_EQ(adapter.SetValue(nullptr, 0, 4357, 2), E_FAIL);
    EXPECT_EQ(adapter.SetValue(nullptr, 0, 4357, -1), E_FAIL);
    EXPECT_EQ(Option("TrayComposition"), "4TrayHC");
    std::vector<int> list;
    EXPECT_TRUE(adapter.GetValueList(4357, &list));
    EXPECT_EQ(list, (std::vector<int>{0, 1}));
}

TEST_F(DdmTrayTest, FixedLayoutFamilies)
{
    // These codes count from 1: 4Tray is 1 and 4TrayHC is 2. For the two models with one layout,
    // 4TrayHC reads as 1, and a write of 2 succeeds but stores 4Tray.
    struct Case {
        const char* model;
        std::vector<int> list;
        std::string highCapacityReads;
        const char* twoWrites;
    } cases[] = {
        {"1989", {1}, "1", "4Tray"},       // 0x7C5: one layout
        {"2144", {1}, "1", "4Tray"},       // 0x860
        {"1968", {1, 2}, "2", "4TrayHC"},  // 0x7B0
        {"0", {1, 2}, "2", "4TrayHC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        MakeTrays("", c.model);
        // Built inside the loop because MakeTrays sets up the manager anew for this model.
        Qvpf::CDdmAdpt_TrayModuleSelect_Kisyu adapter(manager_.get());
        std::vector<int> list;
        EXPECT_TRUE(adapter.GetValueList(4357, &list));
        EXPECT_EQ(list, c.list);
        Set("TrayComposition", "4TrayHC");
        int value = 0;
        EXPECT_EQ(adapter.GetValue(nullptr, 0, 4357, &value), S_OK);
        EXPECT_EQ(std::to_string(value), c.highCapacityReads);
        EXPECT_EQ(adapter.SetValue(nullptr, 0, 4357, 1), S_OK);
        EXPECT_EQ(Option("TrayComposition"), "4Tray");
        EXPECT_EQ(adapter.SetValue(nullptr, 0, 4357, 2), S_OK);
        EXPECT_EQ(Option("TrayComposition"), c.twoWrites);
        // 3 fails for both kinds of model, and the choice left by the write of 2 stays.
        EXPECT_EQ(adapter.SetValue(nullptr, 0, 4357, 3), E_FAIL);
        EXPECT_EQ(Option("TrayComposition"), c.twoWrites);
    }
}

}  // namespace
}  // namespace qvtest
