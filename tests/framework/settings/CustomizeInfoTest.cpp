// Customize flags of features and the customized-driver kind, over a test manager and over printer data.
#include "framework/settings/CustomizeInfo.h"

#include <gtest/gtest.h>

#include "framework/settings/DMLiteAccess.h"
#include "support/ConstraintFixture.h"
#include "support/DescriptionFixture.h"
#include "support/SampleManager.h"

namespace Qvpf {
namespace {

// Checks how customize flags turn into locks and customized defaults, and how a driver is found to
// be customized at all. Flag texts are first parsed into a bit word; CCustomizeInfo then answers
// from the attributes of a manager or a lite access. CDriverCustomizeInfo takes the kind of driver
// from a description, or from printer data that another object stored before it. The last fixture
// asks both sources about the same sample printer and compares the answers feature by feature.
TEST(CustomizeStateTest, FlagTexts)
{
    struct Case {
        std::vector<std::string> flags;
        int word;
    };
    // The word is made of bits: None is 1, DefaultOption is 2, and NotChange is 6, which includes
    // the 2 because a locked feature also has a customized default. Order matters: None after
    // DefaultOption leaves 1, while NotChange after None adds up to 1 + 6 = 7. Texts match by
    // exact case, and an unknown text changes nothing.
    const Case cases[] = {
        {{}, 0},
        {{"DefaultOption"}, 2},
        {{"NotChange"}, 6},
        {{"None"}, 1},
        {{"DefaultOption", "None"}, 1},
        {{"None", "NotChange"}, 7},
        {{"notchange"}, 0},
        {{"Locked"}, 0},
    };
    for (const auto& c : cases) {
        CCustomizeState state;
        for (const auto& f : c.flags) state.ParseFlag(f);
        // The message guards the first case, whose list is empty, because back() on an empty
        // vector is undefined.
        EXPECT_EQ(state.GetFlags(), c.word) << (c.flags.empty() ? "" : c.flags.back());
    }
}

class CustomizeInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager_.AddFeature("Duplex", {"None", "LongEdge"});
        manager_.AddFeature("Staple", {"None", "Left"});
        manager_.AddFeature("Punch", {"None", "2Holes"});
        manager_.AddFeature("Color", {"Auto", "Mono"});
        // Four features cover the flag cases: Duplex is locked with a default, Staple has a
        // default without a lock, Punch has neither, and Color is locked without a readable
        // default. The tests below depend on this split.
        manager_.featureAttributes[{"Duplex", "*CustomizeFlag:"}] = {"NotChange"};
        manager_.featureAttributes[{"Duplex", "DefaultOption"}] = {"LongEdge"};
        manager_.featureAttributes[{"Staple", "*CustomizeFlag:"}] = {"DefaultOption"};
        manager_.featureAttributes[{"Staple", "DefaultOption"}] = {"Left"};
        manager_.featureAttributes[{"Punch", "*CustomizeFlag:"}] = {"None"};
        // Locked, but the default cannot be read: locked to nothing.
        manager_.featureAttributes[{"Color", "*CustomizeFlag:"}] = {"NotChange"};
    }
    qvtest::AttributeMgr manager_;
};

TEST_F(CustomizeInfoTest, LocksAndDefaults)
{
    CCustomizeInfo info(&manager_);
    EXPECT_TRUE(info.IsNotChange("Duplex"));
    EXPECT_TRUE(info.HasCustomizedDefault("Duplex"));
    EXPECT_FALSE(info.IsNotChange("Staple"));
    EXPECT_TRUE(info.HasCustomizedDefault("Staple"));
    EXPECT_FALSE(info.IsNotChange("Punch"));
    EXPECT_FALSE(info.HasCustomizedDefault("Punch"));
    EXPECT_FALSE(info.IsNotChange("NoSuchFeature"));

    // A lock holds for exactly one option, the customized default, and the name is compared with
    // its case.
    EXPECT_TRUE(info.IsLockedTo("Duplex", "LongEdge"));
    EXPECT_FALSE(info.IsLockedTo("Duplex", "longedge"));
    EXPECT_FALSE(info.IsLockedTo("Duplex", "None"));
    EXPECT_FALSE(info.IsLockedTo("Staple", "Left"));  // a default, not a lock
    EXPECT_TRUE(info.IsNotChange("Color"));
    // IsNotChange and IsLockedTo part ways here: the feature is locked, but with no default to
    // compare against, no option counts as the locked one.
    EXPECT_FALSE(info.IsLockedTo("Color", "Auto"));

    std::string option;
    EXPECT_TRUE(info.GetDefaultOption("Staple", &option));
    EXPECT_EQ(option, "Left");
    EXPECT_FALSE(info.GetDefaultOption("Color", &option));
}

TEST_F(CustomizeInfoTest, DefaultAndCurrentNeedsBoth)
{
    CCustomizeInfo info(&manager_);
    // Left is the customized default from the start, but the answer stays false until it is also
    // the selected option.
    EXPECT_FALSE(info.IsDefaultAndCurrent("Staple", "Left"));  // current is None
    ASSERT_EQ(manager_.SetOption("Staple", std::string("Left")), S_OK);
    EXPECT_TRUE(info.IsDefaultAndCurrent("Staple", "Left"));
    EXPECT_FALSE(info.IsDefaultAndCurrent("Staple", "None"));
}

TEST_F(CustomizeInfoTest, WithoutManagerNothingIsCustomized)
{
    CCustomizeInfo info(nullptr);
    std::vector<std::string> values;
    // Without a source the attribute read reports E_FAIL, and the yes-or-no questions turn that
    // into no.
    EXPECT_EQ(info.GetAttribute("Duplex", "*CustomizeFlag:", &values), E_FAIL);
    EXPECT_FALSE(info.IsNotChange("Duplex"));
    EXPECT_FALSE(info.HasCustomizedDefault("Duplex"));
    EXPECT_FALSE(info.IsDefaultAndCurrent("Duplex", "LongEdge"));
}

TEST_F(CustomizeInfoTest, DriverKindFromDescription)
{
    struct Case {
        std::map<std::string, std::string> globals;
        int kind;
    };
    // A non-empty product id wins over the flag, an empty one is passed over so that the flag
    // decides, and the flag counts only when written exactly as True.
    const Case cases[] = {
        {{}, CustomizedDriver_None},
        {{{"*PDCTID:", "QV-1234"}}, CustomizedDriver_ProductId},
        {{{"*PDCTID:", ""}, {"*CustomizedDriver:", "True"}}, CustomizedDriver_Flag},
        {{{"*CustomizedDriver:", "true"}}, CustomizedDriver_None},
        {{{"*PDCTID:", "X"}, {"*CustomizedDriver:", "True"}}, CustomizedDriver_ProductId},
    };
    for (const auto& c : cases) {
        // The whole map is replaced, so no keyword of the previous case remains, and a new info
        // object is made for each case.
        manager_.globalAttributes = c.globals;
        CDriverCustomizeInfo info(&manager_, nullptr);
        bool loaded = false;
        // This relies on CustomizedDriver_None being 0.
        EXPECT_EQ(info.IsCustomized(&loaded), c.kind != 0);
        // Loaded means that the kind could be determined, not that the driver is customized; it is
        // true for the uncustomized cases too.
        EXPECT_TRUE(loaded);
        EXPECT_EQ(info.GetKind(), c.kind);
    }
}

class DriverCustomizePrinterTest : public qvtest::DescriptionTest {
protected:
    void SetUp() override
    {
        DescriptionTest::SetUp();
        // The description is empty, so it cannot supply a kind; what the test finds later comes
        // from the manager or from printer data.
        WriteDriverFile("model.dxd", "");
        printer_ = AddPrinter("P", "Some Driver", {"model.dxd"});
    }
    HANDLE printer_ = nullptr;
};

TEST_F(DriverCustomizePrinterTest, KindThroughPrinterData)
{
    // This part has to run before anything is stored. With no manager and no stored kind, loaded
    // must change from true to false, and there is nothing to write back.
    CDriverCustomizeInfo missing(nullptr, printer_);
    bool loaded = true;
    EXPECT_FALSE(missing.IsCustomized(&loaded));
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(missing.StoreToPrinterData());

    // The user interface stores the kind it found in the description; a process without one reads it.
    qvtest::AttributeMgr manager;
    manager.globalAttributes["*CustomizedDriver:"] = "True";
    CDriverCustomizeInfo described(&manager, printer_);
    ASSERT_TRUE(described.StoreToPrinterData());

    // This object has no manager, so the kind it reports is the one written by the object above.
    CDriverCustomizeInfo stored(nullptr, printer_);
    EXPECT_TRUE(stored.IsCustomized(&loaded));
    EXPECT_TRUE(loaded);
    EXPECT_EQ(stored.GetKind(), CustomizedDriver_Flag);
}

// The sample printer, customized or not: the flags of every feature, and the customized defaults, come out the
// same from its device-model manager and from a lite access over its description.
class SampleCustomizeTest : public qvtest::SampleManagerTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        // The extra lines are set before the base SetUp, so that they are in place when it builds
        // the sample printer. Without customization they stay empty.
        if (GetParam()) {
            topLines_ = "*CustomizedDriver: True\n";
            featureLines_["Duplex"] = "    *CustomizeFlag: NotChange\n    *CustomizedDefault: DuplexLongEdge\n";
            featureLines_["Staple"] = "    *CustomizeFlag: DefaultOption\n    *CustomizedDefault: Corner\n";
            featureLines_["MediaType"] = "    *CustomizeFlag: None\n    *CustomizedDefault: Thick\n";
        }
        SampleManagerTest::SetUp();
    }

    struct Flags {
        bool read = false;
        int word = 0;
        bool notChange = false, hasDefault = false, defaultRead = false;
        std::string defaultOption;
        // The defaulted comparison covers every member, so a field added to Flags is compared
        // without further changes.
        bool operator==(const Flags&) const = default;
    };
    static Flags Read(CCustomizeInfo& info, const std::string& feature)
    {
        Flags flags;
        CCustomizeState state;
        // GetCustomizeFlags fills state; its result is kept apart from the word, so a failed read
        // and a word of 0 remain distinguishable.
        flags.read = info.GetCustomizeFlags(feature, &state);
        flags.word = state.GetFlags();
        flags.notChange = info.IsNotChange(feature);
        flags.hasDefault = info.HasCustomizedDefault(feature);
        // The default matters where the feature has a customized one.
        if (flags.hasDefault) flags.defaultRead = info.GetDefaultOption(feature, &flags.defaultOption);
        return flags;
    }
};

TEST_P(SampleCustomizeTest, ManagerAndLiteAccessAgree)
{
    const bool customized = GetParam();
    // The lite access gets no private part and no core helper: customization is read from the
    // description alone.
    CDMLiteAccess lite(printer_, description_, bound_->Core().Devmode(), nullptr, nullptr, CoreKind::Unidrv);
    ASSERT_TRUE(lite.LoadItemTables(false));

    CDriverCustomizeInfo byManager(&Manager(), printer_), byLite(nullptr, &lite, printer_);
    bool loaded = false;
    EXPECT_EQ(byManager.IsCustomized(), customized);
    EXPECT_EQ(byLite.IsCustomized(&loaded), customized);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(byLite.GetKind(), customized ? CustomizedDriver_Flag : CustomizedDriver_None);
    EXPECT_EQ(lite.IsCustomizedDriver(), customized);

    CCustomizeInfo managerInfo(&Manager()), liteInfo(nullptr, &lite);
    std::vector<std::string> features;
    description_->EnumValueList(nullptr, &features, "*Feature:", false);
    // Without this check an empty feature list would let the comparison loop pass having compared
    // nothing.
    ASSERT_GT(features.size(), 10u);
    for (const std::string& feature : features) {
        const Flags fromManager = Read(managerInfo, feature), fromLite = Read(liteInfo, feature);
        EXPECT_EQ(fromLite, fromManager) << feature << ": lite " << fromLite.word << " " << fromLite.defaultOption
                                         << ", manager " << fromManager.word << " " << fromManager.defaultOption;
    }

    // Worked out from the amended description.
    const Flags duplex = Read(liteInfo, "Duplex"), staple = Read(liteInfo, "Staple"),
                media = Read(liteInfo, "MediaType");
    // An uncustomized driver gives 1, None, for all three. When customized, NotChange gives 6 for
    // Duplex and DefaultOption gives 2 for Staple, while MediaType keeps 1 although its lines name
    // a customized default.
    EXPECT_EQ(duplex.word, customized ? 6 : 1);
    EXPECT_EQ(staple.word, customized ? 2 : 1);
    EXPECT_EQ(media.word, 1);
    EXPECT_EQ(liteInfo.IsLockedTo("Duplex", "DuplexLongEdge"), customized);
    // False in both runs: a customized default without NotChange does not lock the feature.
    EXPECT_FALSE(liteInfo.IsLockedTo("Staple", "Corner"));
    if (customized) {
        EXPECT_EQ(staple.defaultOption, "Corner");
        EXPECT_EQ(duplex.defaultOption, "DuplexLongEdge");
    }
}

// Bool() runs the test twice, with GetParam() false and then true.
INSTANTIATE_TEST_SUITE_P(CustomizedOrNot, SampleCustomizeTest, ::testing::Bool());

}  // namespace
}  // namespace Qvpf
