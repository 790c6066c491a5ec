/*
 * Builds small sets of model settings in memory and checks what the feature logic derives from
 * them: finishing codes, booklet papers, tray numbers, mailbox redirection, simple switches, code
 * pages and settings read from a pairs block. A test fills a map-backed manager with features,
 * calls a function and compares its return value, its out-parameter or the options left in the
 * manager. Functions that take a data manager reach the same settings through a forwarding wrapper
 * around that manager. The first option listed for a feature starts as its current one, and
 * several tests change settings between calls, so the order of their statements matters.
 */
#include "framework/features/FeatureLogic.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "support/ForwardingDataMgr.h"
#include "support/MapDeviceModelMgr.h"
#include "support/TempRoot.h"

namespace {

using Setting = std::pair<const char*, const char*>;

// A manager whose features each hold exactly the given option (set as their only option).
class SettingsFixture : public ::testing::Test {
protected:
    // Gives each named feature a list of one option, which is thereby also its current option.
    // Features not named here keep what they had.
    void Set(std::initializer_list<Setting> settings)
    {
        for (const auto& [feature, option] : settings) manager_.AddFeature(feature, {option});
    }
    // Declared before the manager, so it is constructed first and destroyed last.
    qvtest::TempRoot root_;
    qvtest::MapDeviceModelMgr manager_;
};

// One row of a code table. The settings hold pointers, not copies, so their texts must outlive the
// table, as string literals do.
struct CodeCase {
    std::vector<Setting> settings;
    int expected;
};

// Runs tables of settings against functions that return a code. Its tests build their own managers
// and leave the inherited one unused.
class FinishingCodeTest : public SettingsFixture {
protected:
    // Calls the given function once for each row and compares the result with the expected code. A
    // failure prints the row's index, counted from 0.
    template <class Code>
    void Check(const std::vector<CodeCase>& cases, Code code)
    {
        // A new manager for each row keeps the settings of one row from leaking into the next.
        for (size_t i = 0; i < cases.size(); ++i) {
            // Portrait unless the case says otherwise.
            qvtest::MapDeviceModelMgr manager;
            manager.AddFeature("Orientation", {"Portrait"});
            // Must follow the default above: adding a feature again replaces its option, so a
            // row's own "Orientation" wins over "Portrait".
            for (const auto& [feature, option] : cases[i].settings) manager.AddFeature(feature, {option});
            EXPECT_EQ(code(&manager), cases[i].expected) << "case " << i;
        }
    }
};

// With 2Up or 6Up the orientation is swapped, with 4Up, 16Up or no N-up it stays. Landscape with
// 2Up therefore gives "Portrait", with 16Up "Landscape". Names are compared by exact case, so
// "portrait" does not count as portrait and ends as "Landscape".
TEST_F(FinishingCodeTest, NupOrientationTurnsForTwoAndSixUpOnly)
{
    struct Case {
        const char* orientation;
        const char* nup;  // null: no N-up feature
        const char* expected;
    };
    const Case cases[] = {
        {"Portrait", "None", "Portrait"},
        {"Portrait", "4Up", "Portrait"},
        {"Portrait", "2Up", "Landscape"},
        {"Landscape", "2Up", "Portrait"},
        {"Landscape", "16Up", "Landscape"},
        {"Landscape", "6Up", "Portrait"},
        {"Portrait", nullptr, "Portrait"},
        {"Landscape", nullptr, "Landscape"},
        // A Unidrv core's own names, and one no layer uses (not portrait).
        {"PORTRAIT", "None", "Portrait"},
        {"LANDSCAPE_CC90", "None", "Landscape"},
        {"LANDSCAPE_CC270", "2Up", "Portrait"},
        {"RotatedLandscape", nullptr, "Landscape"},
        {"portrait", nullptr, "Landscape"},
    };
    for (const Case& c : cases) {
        qvtest::MapDeviceModelMgr manager;
        manager.AddFeature("Orientation", {c.orientation});
        // A null leaves the feature out altogether, which is a different case from the option
        // "None", though both keep the orientation.
        if (c.nup) manager.AddFeature("MultipleUp", {c.nup});
        EXPECT_EQ(Qvpf::GetNupOrientationText(&manager), c.expected) << c.orientation << " " << (c.nup ? c.nup : "-");
    }
}

// The option text carries two positions, one for portrait after "P_" and one for landscape after
// "_L_". "P_TL_L_TR" gives 2 for TL in portrait. With 2Up the effective orientation becomes
// landscape, so TR is read and the code is 4. "P_B_L_L" likewise gives 7 in portrait and 1 in
// landscape.
TEST_F(FinishingCodeTest, StaplePositionCodes)
{
    // Unknown texts still get a code: "P_XX" gives 6, the same as a matched BR corner, and an
    // unknown two-staple text gives 5, or 15 for "Saddle". Only a menu that is off or absent gives
    // 0, apart from fold-and-staple, which gives 11 even with the menu off.
    const std::vector<CodeCase> cases = {
        // One staple: the corner by orientation; 2-up turns the sheet.
        {{{"EnableMixSizePrint", "False"}, {"StapleInMenu", "Staple1"}, {"1Staple", "P_TL_L_TR"}}, 2},
        {{{"EnableMixSizePrint", "False"},
          {"StapleInMenu", "Staple1"},
          {"1Staple", "P_TL_L_TR"},
          {"Orientation", "Portrait"},
          {"MultipleUp", "2Up"}},
         4},
        {{{"EnableMixSizePrint", "False"}, {"StapleInMenu", "Staple1"}, {"1Staple", "P_BL_L_TL"}}, 8},
        {{{"EnableMixSizePrint", "False"},
          {"StapleInMenu", "Staple1"},
          {"1Staple", "P_TR_L_BR"},
          {"Orientation", "Landscape"}},
         6},
        {{{"EnableMixSizePrint", "False"}, {"StapleInMenu", "Staple1"}, {"1Staple", "P_XX"}}, 6},
        // Two staples and other stapling share the two-staple position.
        {{{"EnableMixSizePrint", "False"}, {"StapleInMenu", "Staple2"}, {"2Staple", "P_B_L_L"}}, 7},
        {{{"EnableMixSizePrint", "False"},
          {"StapleInMenu", "Staple2"},
          {"2Staple", "P_B_L_L"},
          {"Orientation", "Landscape"}},
         1},
        {{{"EnableMixSizePrint", "False"}, {"StapleInMenu", "Staple2"}, {"2Staple", "other"}}, 5},
        {{{"EnableMixSizePrint", "False"}, {"StapleInMenu", "Saddle"}, {"2Staple", "P_T_L_R"}}, 13},
        {{{"EnableMixSizePrint", "False"},
          {"StapleInMenu", "Saddle"},
          {"2Staple", "other"},
          {"Orientation", "Landscape"}},
         15},
        {{{"EnableMixSizePrint", "False"}, {"StapleInMenu", "Off"}, {"1Staple", "P_TL_L_TL"}}, 0},
        // Mixed sizes: the position plays no part.
        {{{"EnableMixSizePrint", "True"}, {"StapleInMenu", "Staple1"}, {"1Staple", "P_TL_L_TR"}}, 9},
        {{{"EnableMixSizePrint", "True"}, {"StapleInMenu", "Staple2"}}, 10},
        {{{"EnableMixSizePrint", "True"}, {"StapleInMenu", "Off"}}, 0},
        // Fold-and-staple wins over everything but an unreadable menu.
        {{{"StapleInMenu", "Off"}, {"FoldingType", "BiFoldAndStapleMultiple"}}, 11},
        {{{"FoldingType", "BiFoldAndStapleMultiple"}}, 0},
        // A description without mixed-size printing positions the staple.
        {{{"StapleInMenu", "Staple1"}, {"1Staple", "P_TL_L_TL"}}, 2},
    };
    Check(cases, Qvpf::GetStaplePositionCode);
}

// The punched edge is read from "2Staple", even though no stapling is chosen. The numbers differ
// from the staple codes: B is 4 here and 7 there.
TEST_F(FinishingCodeTest, PunchPositionCodes)
{
    // "P_L_L_T" gives 1 in portrait and 2 in landscape; without "2Staple" the code is 3. Mixed
    // sizes give 5 whatever the edge, but only when punching is on, so "None" stays 0.
    const std::vector<CodeCase> cases = {
        {{{"PunchHoleInMenu", "2Holes"}, {"2Staple", "P_L_L_T"}}, 1},
        {{{"PunchHoleInMenu", "2Holes"}, {"2Staple", "P_L_L_T"}, {"Orientation", "Landscape"}}, 2},
        {{{"PunchHoleInMenu", "2Holes"}, {"2Staple", "P_B_L_L"}}, 4},
        {{{"PunchHoleInMenu", "2Holes"}, {"2Staple", "P_B_L_L"}, {"Orientation", "Landscape"}}, 1},
        {{{"PunchHoleInMenu", "2Holes"}}, 3},
        {{{"PunchHoleInMenu", "None"}, {"EnableMixSizePrint", "True"}}, 0},
        {{{"PunchHoleInMenu", "3Holes"}, {"EnableMixSizePrint", "True"}, {"2Staple", "P_L_L_T"}}, 5},
        // Only "True" means mixed sizes for punching.
        {{{"PunchHoleInMenu", "3Holes"}, {"EnableMixSizePrint", "Auto"}, {"2Staple", "P_T_L_R"}}, 2},
        {{{"EnableMixSizePrint", "True"}}, 0},
    };
    Check(cases, Qvpf::GetPunchPositionCode);
}

// "ZFoldHalfSheet" is decided before "FoldingType": when on, it gives 1, or 6 with mixed sizes,
// even if the folding type is set or "Off". Otherwise the folding type picks the code, and one
// that is not known, such as "Gatefold", gives 0.
TEST_F(FinishingCodeTest, FoldingCodes)
{
    const std::vector<CodeCase> cases = {
        {{{"FoldingType", "Off"}}, 0},
        {{{"FoldingType", "BiFoldSingleOutside"}}, 4},
        {{{"FoldingType", "BiFoldMutiple"}}, 5},
        {{{"FoldingType", "BiFoldAndStapleMultiple"}}, 5},
        {{{"FoldingType", "CTriFoldSingleInside"}}, 3},
        {{{"FoldingType", "ZTriFoldSingleOutside"}}, 2},
        {{{"FoldingType", "Gatefold"}}, 0},
        {{{"FoldingType", "BiFoldAndStapleMultiple"}, {"ZFoldHalfSheet", "On"}}, 1},
        {{{"FoldingType", "Off"}, {"ZFoldHalfSheet", "On"}, {"EnableMixSizePrint", "True"}}, 6},
        {{{"ZFoldHalfSheet", "Off"}, {"EnableMixSizePrint", "True"}}, 0},
    };
    Check(cases, Qvpf::GetFoldingCode);
}

// The arguments are the paper and then the output paper. An allowed pair keeps the paper, a
// refused one takes the output paper. The call returns true in both cases, so the text it writes
// has to be compared too.
TEST_F(SettingsFixture, BookletPaperFollowsThePairTableOfTheDevice)
{
    Set({{"BookletFitToNewPage", "On"}});
    std::string paper;
    // An A3 device (no "pfsst_A3Device" counts as one) allows printing A4 on A3.
    EXPECT_TRUE(Qvpf::ChooseBookletPaper(&manager_, "A4", "A3", &paper));
    EXPECT_EQ(paper, "A4");
    EXPECT_TRUE(Qvpf::IsPaperPairAllowed(&manager_, "Statement", "Tabloid"));

    // A smaller device must say "False" outright, because a missing feature, like a null manager,
    // counts as an A3 device.
    qvtest::MapDeviceModelMgr smaller;
    smaller.AddFeature("BookletFitToNewPage", {"On"});
    smaller.AddFeature("pfsst_A3Device", {"False"});
    EXPECT_TRUE(Qvpf::ChooseBookletPaper(&smaller, "A4", "A3", &paper));
    EXPECT_EQ(paper, "A3");
    EXPECT_FALSE(Qvpf::IsPaperPairAllowed(&smaller, "Statement", "Tabloid"));
    // The order of the pair matters: A5 on A4 is allowed, A4 on A5 is not.
    EXPECT_TRUE(Qvpf::IsPaperPairAllowed(&smaller, "A5", "A4"));
    EXPECT_FALSE(Qvpf::IsPaperPairAllowed(&smaller, "A4", "A5"));
    EXPECT_TRUE(Qvpf::IsA3Device(nullptr));
}

// The region and the device size together choose the fallback. For Legal, 0x0409 gives Tabloid on
// an A3 device and Letter on a smaller one, while 0x0407 gives A3 and A4.
TEST_F(SettingsFixture, BookletPaperFallsBackToTheRegionalDefault)
{
    struct Case {
        const char* lcid;
        const char* a3Device;
        const char* paper;
        const char* output;
        const char* expected;
    };
    const Case cases[] = {
        // "PaperFromTray" skips the pair check: a listed paper stays, others take the region's paper.
        {"0x0409", "True", "Legal", "PaperFromTray", "Tabloid"},
        {"0x0409", "False", "Legal", "PaperFromTray", "Letter"},
        {"0x0407", "True", "Legal", "PaperFromTray", "A3"},
        {"0x0407", "False", "Legal", "PaperFromTray", "A4"},
        {"0x0407", "False", "A5", "PaperFromTray", "A5"},
        {"0x0407", "False", "B5", "PaperFromTray", "A4"},
    };
    for (const Case& c : cases) {
        // The locale is kept outside the manager, so a new manager does not reset it. Each row has
        // to write its own before the call.
        qvp::SetSetting("locale.lcid", c.lcid);
        qvtest::MapDeviceModelMgr manager;
        manager.AddFeature("BookletFitToNewPage", {"On"});
        manager.AddFeature("pfsst_A3Device", {c.a3Device});
        std::string paper;
        EXPECT_TRUE(Qvpf::ChooseBookletPaper(&manager, c.paper, c.output, &paper));
        EXPECT_EQ(paper, c.expected) << c.lcid << " " << c.a3Device << " " << c.paper;
    }
}

// The sheet that must be supported is the one holding two pages side by side: Tabloid for Letter
// pages, Letter for Statement pages. An attribute that is absent counts as support, and the
// fallback to A4 still returns true.
TEST_F(SettingsFixture, BookletSignatureFallsBackToA4WhenTheSizeIsNotSupported)
{
    Set({{"BookletFitToNewPage", "Off"}});
    std::string paper;
    EXPECT_TRUE(Qvpf::IsBookletSignatureSupported(&manager_, "Letter", "Letter", &paper));
    EXPECT_EQ(paper, "Letter");
    // Takes away the sheet for Letter pages only, so Letter becomes A4 below while Statement
    // stays.
    manager_.globalAttributes["*CapSupport_PSSignatureSizeTabloid:"] = "False";
    EXPECT_TRUE(Qvpf::IsBookletSignatureSupported(&manager_, "Letter", "Letter", &paper));
    EXPECT_EQ(paper, "A4");
    EXPECT_TRUE(Qvpf::IsBookletSignatureSupported(&manager_, "Statement", "Letter", &paper));
    EXPECT_EQ(paper, "Statement");
    // Now the sheet for Statement pages is gone as well, and Statement falls back to A4 too.
    manager_.globalAttributes["*CapSupport_PSSignatureSizeLetter:"] = "False";
    EXPECT_TRUE(Qvpf::IsBookletSignatureSupported(&manager_, "Statement", "Letter", &paper));
    EXPECT_EQ(paper, "A4");
}

// The wrapper reads the manager at each call, so the composition added later takes effect without
// a new wrapper: ordinal 3 gives 3 before it and 5 after it.
TEST_F(SettingsFixture, TrayNumbersSkipTheHighCapacityTrays)
{
    qvtest::ForwardingDataMgr data(&manager_);
    // Without a composition the ordinal stays.
    EXPECT_EQ(Qvpf::GetTrayCount(&data, 3), 3);
    // Zero passes through only while there is no composition; with one it becomes tray 1.
    EXPECT_EQ(Qvpf::GetTrayCount(&data, 0), 0);
    Set({{"TrayComposition", "4TrayHC"}});
    // Ordinals 1 and 2 keep their number, 3 jumps to 5, and 4 and 5 both give 6. Ordinal 7 gives
    // 8.
    const std::pair<int, int> hc[] = {{0, 1}, {1, 1}, {2, 2}, {3, 5}, {4, 6}, {5, 6}, {7, 8}};
    for (auto [ordinal, tray] : hc) EXPECT_EQ(Qvpf::GetTrayCount(&data, ordinal), tray) << ordinal;

    qvtest::MapDeviceModelMgr other;
    other.AddFeature("TrayComposition", {"4Tray"});
    qvtest::ForwardingDataMgr otherData(&other);
    // Without the high-capacity trays 3 and 4 keep their number, and the shift by one shows at 5,
    // which gives 6.
    const std::pair<int, int> plain[] = {{0, 1}, {3, 3}, {4, 4}, {5, 6}};
    for (auto [ordinal, tray] : plain) EXPECT_EQ(Qvpf::GetTrayCount(&otherData, ordinal), tray) << ordinal;
}

// One request changes two settings: the method takes the requested name, and the bin takes the
// "MainBin" of the same number, so "MailBin2" leads to "MainBin2".
TEST_F(SettingsFixture, MailboxRedirectionSetsMethodAndMainBin)
{
    manager_.AddFeature("SpecifyMailboxBin", {"System"});
    manager_.AddFeature("OutputMethod", {"MailBin1", "MailBin2", "Sort"});
    manager_.AddFeature("OutputBin", {"TopTray", "MainBin1", "MainBin2"});
    EXPECT_TRUE(Qvpf::GetMailboxOutputBin(&manager_, "MailBin2"));
    std::string method, bin;
    manager_.GetOption("OutputMethod", &method);
    manager_.GetOption("OutputBin", &bin);
    EXPECT_EQ(method, "MailBin2");
    EXPECT_EQ(bin, "MainBin2");
    // The same request again changes nothing; a request that is no mailbox neither.
    EXPECT_FALSE(Qvpf::GetMailboxOutputBin(&manager_, "MailBin2"));
    EXPECT_FALSE(Qvpf::GetMailboxOutputBin(&manager_, "Sort"));
    // A bin the manager refuses ends the redirection with false.
    EXPECT_FALSE(Qvpf::GetMailboxOutputBin(&manager_, "MailBin3"));
}

// The current options start as "User", "Sort" and "SideTray", so the first call fails on the
// choice and the second on the method and bin. Each step then changes one setting, which shows the
// condition that held the redirection back.
TEST_F(SettingsFixture, MailboxRedirectionNeedsSystemChoiceAndAMailboxOrTopBin)
{
    manager_.AddFeature("SpecifyMailboxBin", {"User", "System"});
    manager_.AddFeature("OutputMethod", {"Sort", "MailBin1"});
    manager_.AddFeature("OutputBin", {"SideTray", "TopTray", "MainBin1"});
    EXPECT_FALSE(Qvpf::GetMailboxOutputBin(&manager_, "MailBin1"));
    manager_.SetOption("SpecifyMailboxBin", std::string("System"));
    // Neither a mailbox method nor the top or centre bin: left alone.
    EXPECT_FALSE(Qvpf::GetMailboxOutputBin(&manager_, "MailBin1"));
    manager_.SetOption("OutputBin", std::string("TopTray"));
    EXPECT_TRUE(Qvpf::GetMailboxOutputBin(&manager_, "MailBin1"));
}

// With no features added each switch reads as off, and a null manager also gives false for the PJL
// switch, unlike the A3 check, which answers true.
TEST_F(SettingsFixture, SwitchesReadTheirFeatures)
{
    EXPECT_FALSE(Qvpf::IsWatermarkSet(&manager_));
    EXPECT_FALSE(Qvpf::HasHeaderFooterItems(&manager_));
    EXPECT_FALSE(Qvpf::IsWarningDisplayOn(&manager_));
    EXPECT_FALSE(Qvpf::IsPjlUtf8EnabledForModel(nullptr));
    EXPECT_FALSE(Qvpf::IsCenterTrayDefaultOutput(&manager_));
    // One header or footer item that is on is enough: the user name is off here and the time alone
    // makes the check true.
    Set({{"HFUserNameToPrint", "Off"},
         {"HFTimeToPrint", "On"},
         {"WarningDisplaying", "Show"},
         {"pfsst_PJLUTF8", "On"}});
    manager_.AddFeature("wmName", {""});
    EXPECT_FALSE(Qvpf::IsWatermarkSet(&manager_));
    manager_.AddFeature("wmName", {"Confidential"});
    EXPECT_TRUE(Qvpf::IsWatermarkSet(&manager_));
    EXPECT_TRUE(Qvpf::HasHeaderFooterItems(&manager_));
    EXPECT_TRUE(Qvpf::IsWarningDisplayOn(&manager_));
    EXPECT_TRUE(Qvpf::IsPjlUtf8EnabledForModel(&manager_));
    qvtest::ForwardingDataMgr data(&manager_);
    EXPECT_TRUE(Qvpf::IsPjlUtf8Enabled(&data));
    EXPECT_TRUE(Qvpf::IsCurrentOption(&data, "HFTimeToPrint", "On"));
    // Options are compared by exact case.
    EXPECT_FALSE(Qvpf::IsCurrentOption(&data, "HFTimeToPrint", "on"));
    // This default comes from a global attribute of the model, not from a feature. The key
    // includes the leading asterisk and the closing colon.
    manager_.globalAttributes["*CapSupport_CFIN_DEFAULTOUTBIN_CENTER:"] = "True";
    EXPECT_TRUE(Qvpf::IsCenterTrayDefaultOutput(&manager_));
}

// Without the feature set the query fails and leaves the caller's text untouched, while the code
// page falls back to the system's ANSI one.
TEST_F(SettingsFixture, FeatureSetGivesCodePageAndBidiMethod)
{
    qvtest::ForwardingDataMgr data(&manager_);
    std::string name = "unchanged";
    EXPECT_EQ(Qvpf::GetBidiQueryMethod(&data, &name), E_FAIL);
    EXPECT_EQ(name, "unchanged");
    EXPECT_EQ(Qvpf::GetFeatureSetCodePage(&manager_), GetACP());

    manager_.AddFeature("pfsst_FeatureSet", {"QV", "WS", "OBR", "XX"});
    manager_.SetOptionText("pfsst_FeatureSet", "WS", "*CodePage:", "932");
    // "WS" has to stay last: the loop leaves it as the current option, and the check for 932 after
    // the loop relies on that, since only "WS" has a code page.
    const std::pair<const char*, const char*> methods[] = {{"QV", "GetTrayInfomation"},
                                                           {"OBR", "GetTrayInfomation"},
                                                           {"WS", "BiDirectionalCommunication"}};
    for (auto [set, method] : methods) {
        manager_.SetOption("pfsst_FeatureSet", std::string(set));
        EXPECT_EQ(Qvpf::GetBidiQueryMethod(&data, &name), S_OK) << set;
        EXPECT_EQ(name, method);
    }
    EXPECT_EQ(Qvpf::GetFeatureSetCodePage(&manager_), 932u);
    // A set that is listed but has neither a known method nor a code page behaves like a missing
    // one.
    manager_.SetOption("pfsst_FeatureSet", std::string("XX"));
    EXPECT_EQ(Qvpf::GetBidiQueryMethod(&data, &name), E_FAIL);
    EXPECT_EQ(Qvpf::GetFeatureSetCodePage(&manager_), GetACP());
}

// The block alternates names and values, each ended by a null, and an empty name ends the list. A
// feature the manager lacks, "Bogus", is passed over and the walk goes on to "Collate".
TEST_F(SettingsFixture, PairsBlockSetsEachPairAndStopsAtItsEnd)
{
    manager_.AddFeature("Duplex", {"None", "LongEdge"});
    manager_.AddFeature("Collate", {"Off", "On"});
    manager_.AddFeature("Staple", {"Off", "On"});
    // In a literal like this a value starting with a digit from 0 to 7 would be taken into the
    // preceding \0 escape, so such a value needs the literal split before it.
    const char block[] = "Duplex\0LongEdge\0Bogus\0X\0Collate\0On\0\0Staple\0On";
    Qvpf::SetFeaturesFromPairs(&manager_, sizeof(block), block);
    std::string option;
    manager_.GetOption("Duplex", &option);
    EXPECT_EQ(option, "LongEdge");
    manager_.GetOption("Collate", &option);
    EXPECT_EQ(option, "On");
    // The empty name ended the walk.
    manager_.GetOption("Staple", &option);
    EXPECT_EQ(option, "Off");

    // A length that cuts a name: nothing past the block is read, the cut pair is not set.
    const char cut[] = {'S', 't', 'a', 'p', 'l', 'e', 0, 'O', 'n'};
    // The array has 9 bytes, 6 for the name, its null and 2 for the value, and no closing null as
    // a string literal would add. The value reads "On" but is unterminated, so "Staple" stays
    // "Off".
    Qvpf::SetFeaturesFromPairs(&manager_, sizeof(cut), cut);
    manager_.GetOption("Staple", &option);
    EXPECT_EQ(option, "Off");
    // The 0x prefix selects base 16: 1 * 16 + 15 = 31.
    EXPECT_EQ(Qvpf::ParseIntText("0x1F"), 31u);
}

}  // namespace
