/*
 * Checks how print settings are mapped to the words for hole count, punch edge and staple
 * position. Each table row lists the settings that can be read; Ask() builds a manager from them,
 * puts one question to a fresh mapper and returns its text, or an empty string for no answer.
 * Since a feature missing from a row cannot be read, the rows also fix which setting wins and what
 * happens when one is absent. Mixed page sizes are the main branch: they bring page size and
 * orientation in ahead of the position features.
 */
#include "framework/jcl/PjlFinishingPosition.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/PjlFixture.h"

namespace {

using Settings = qvtest::PjlSettings;

// What a question answered: its result and its text ("" with false means no answer).
std::string Ask(bool (Qvpf::CPJLFinishingPosition::*question)(std::string*), const Settings& settings)
{
    // A manager holding exactly the given settings; every other feature does not read.
    qvtest::PjlModelMgr manager;
    qvtest::Choose(&manager, settings);
    Qvpf::CPJLFinishingPosition mapper(&manager);
    // The old text must not survive: a question without an answer has to empty it, or the
    // comparison below fails.
    std::string text = "left over";
    // The pointer to a member function lets this helper serve all three questions.
    const bool answered = (mapper.*question)(&text);
    // Result and text must agree, so an answer is never empty. That is what allows an empty string
    // to stand for no answer in the tables.
    EXPECT_EQ(answered, !text.empty()) << text;
    return answered ? text : std::string();
}

struct Case {
    // Printed when a row fails, as the rows have no other name.
    const char* what;
    Settings settings;
    const char* expected;  // "" for no answer
};

TEST(PjlFinishingPositionTest, HoleCounts)
{
    // Both coil values give the same word. With punching off there is no count at all, whereas the
    // punch location answers "NONE" for the same setting.
    const Case cases[] = {
        {"two holes", {{"PunchHoleInMenu", "2Hole"}}, "TWO"},
        {"three holes", {{"PunchHoleInMenu", "3Hole"}}, "THREE"},
        {"four holes", {{"PunchHoleInMenu", "4Hole"}}, "FOUR"},
        {"coil", {{"PunchHoleInMenu", "CoilPunch"}}, "COIL"},
        {"coil with tab", {{"PunchHoleInMenu", "CoilPunchTab"}}, "COIL"},
        {"punching off", {{"PunchHoleInMenu", "None"}}, ""},
        {"keywords compare case-sensitively", {{"PunchHoleInMenu", "2hole"}}, ""},
        {"menu unreadable", {}, ""},
    };
    // EXPECT does not stop the loop, so one run reports every failing row.
    for (const auto& c : cases)
        EXPECT_EQ(Ask(&Qvpf::CPJLFinishingPosition::GetHoleCount, c.settings), c.expected) << c.what;
}

TEST(PjlFinishingPositionTest, PunchLocations)
{
    // A4 is not among the large sizes, so rows built on this get past the size rule and reach the
    // pattern and orientation rules.
    const Settings mixedA4 = {{"PunchHoleInMenu", "2Hole"}, {"EnableMixSizePrint", "True"}, {"MixPageSize_RM", "A4"}};
    // The base is taken by value, so each row extends its own copy and the shared settings stay as
    // they are.
    auto with = [](Settings base, Settings more) {
        base.insert(base.end(), more.begin(), more.end());
        return base;
    };
    // The rows fix an order. The menu comes first: "None" answers "NONE" whatever else is set.
    // With mixed sizes a large page gives LEFT, then the second pattern gives TOP, then portrait
    // gives TOP and landscape BOTTOM. Otherwise "2Staple" decides, where the letter after "P_"
    // matches the edge. Mixed rows mostly carry the right edge there, so RIGHT reveals a fall back
    // to it. An unreadable mixed size falls back too, even if the orientation is known.
    const Case cases[] = {
        {"punching off", {{"PunchHoleInMenu", "None"}, {"2Staple", "P_L_L_T"}}, "NONE"},
        {"menu unreadable", {{"2Staple", "P_L_L_T"}}, ""},
        {"left edge", {{"PunchHoleInMenu", "2Hole"}, {"2Staple", "P_L_L_T"}}, "LEFT"},
        {"top edge", {{"PunchHoleInMenu", "2Hole"}, {"2Staple", "P_T_L_R"}}, "TOP"},
        {"bottom edge", {{"PunchHoleInMenu", "4Hole"}, {"2Staple", "P_B_L_L"}}, "BOTTOM"},
        {"right edge", {{"PunchHoleInMenu", "4Hole"}, {"2Staple", "P_R_L_B"}}, "RIGHT"},
        {"edge unknown", {{"PunchHoleInMenu", "2Hole"}, {"2Staple", "P_X"}}, ""},
        {"edge unreadable", {{"PunchHoleInMenu", "2Hole"}}, ""},
        {"mixed large size wins over the edge",
         {{"PunchHoleInMenu", "2Hole"},
          {"EnableMixSizePrint", "True"},
          {"MixPageSize_RM", "A3"},
          {"2Staple", "P_R_L_B"}},
         "LEFT"},
        {"mixed second pattern",
         with(mixedA4,
              {{"pfsst_MixSizeSettingPattern", "Second"}, {"FitToOrientation", "On"}, {"2Staple", "P_R_L_B"}}),
         "TOP"},
        {"mixed portrait", with(mixedA4, {{"Orientation", "Portrait"}, {"2Staple", "P_R_L_B"}}), "TOP"},
        {"mixed landscape", with(mixedA4, {{"Orientation", "Landscape"}, {"2Staple", "P_R_L_B"}}), "BOTTOM"},
        {"mixed, a Unidrv core's portrait", with(mixedA4, {{"Orientation", "PORTRAIT"}, {"2Staple", "P_R_L_B"}}),
         "TOP"},
        {"mixed, orientation unreadable: the edge", with(mixedA4, {{"2Staple", "P_R_L_B"}}), "RIGHT"},
        {"mixed, size unreadable: the edge",
         {{"PunchHoleInMenu", "2Hole"},
          {"EnableMixSizePrint", "True"},
          {"Orientation", "Portrait"},
          {"2Staple", "P_R_L_B"}},
         "RIGHT"},
        {"mixed off ignores the mixed size",
         {{"PunchHoleInMenu", "2Hole"},
          {"EnableMixSizePrint", "False"},
          {"MixPageSize_RM", "A3"},
          {"2Staple", "P_T_L_R"}},
         "TOP"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ask(&Qvpf::CPJLFinishingPosition::GetPunchLocation, c.settings), c.expected) << c.what;
}

TEST(PjlFinishingPositionTest, StapleLocationsWithoutMixedSizes)
{
    // One staple takes its corner from "1Staple", two or four take their edge from "2Staple", and
    // neither stands in for the other. "P_TL_L_TL" depends on the orientation: top left in
    // portrait, bottom left in landscape. "P_TL_L_TR" stays top left in both. 2-up and 32-up swap
    // the orientation before that choice and 4-up does not, so portrait with 2-up ends at
    // BOTTOMLEFT. An orientation that cannot be read counts as portrait here.
    const Case cases[] = {
        {"stapling off", {{"StapleInMenu", "Off"}}, "NONE"},
        {"menu unreadable", {{"1Staple", "P_TL_L_TR"}}, ""},
        {"corner by orientation, portrait",
         {{"StapleInMenu", "Staple1"}, {"1Staple", "P_TL_L_TL"}, {"Orientation", "Portrait"}},
         "TOPLEFT"},
        {"corner by orientation, orientation unreadable counts as portrait",
         {{"StapleInMenu", "Staple1"}, {"1Staple", "P_TL_L_TL"}},
         "TOPLEFT"},
        {"corner by orientation, landscape",
         {{"StapleInMenu", "Staple1"}, {"1Staple", "P_TL_L_TL"}, {"Orientation", "Landscape"}},
         "BOTTOMLEFT"},
        {"a Unidrv core's portrait",
         {{"StapleInMenu", "Staple1"}, {"1Staple", "P_TL_L_TL"}, {"Orientation", "PORTRAIT"}},
         "TOPLEFT"},
        {"a Unidrv core's landscape",
         {{"StapleInMenu", "Staple1"}, {"1Staple", "P_TL_L_TL"}, {"Orientation", "LANDSCAPE_CC90"}},
         "BOTTOMLEFT"},
        {"2-up turns a portrait page onto a landscape sheet",
         {{"StapleInMenu", "Staple1"}, {"1Staple", "P_TL_L_TL"}, {"Orientation", "Portrait"}, {"MultipleUp", "2Up"}},
         "BOTTOMLEFT"},
        {"32-up turns a landscape page back",
         {{"StapleInMenu", "Staple1"},
          {"1Staple", "P_TL_L_TL"},
          {"Orientation", "Landscape"},
          {"MultipleUp", "32Up"}},
         "TOPLEFT"},
        {"4-up keeps the orientation",
         {{"StapleInMenu", "Staple1"}, {"1Staple", "P_TL_L_TL"}, {"Orientation", "Portrait"}, {"MultipleUp", "4Up"}},
         "TOPLEFT"},
        {"fixed corner ignores the orientation",
         {{"StapleInMenu", "Staple1"}, {"1Staple", "P_TL_L_TR"}, {"Orientation", "Landscape"}},
         "TOPLEFT"},
        {"bottom left", {{"StapleInMenu", "Staple1"}, {"1Staple", "P_BL_L_TL"}}, "BOTTOMLEFT"},
        {"top right", {{"StapleInMenu", "Staple1"}, {"1Staple", "P_TR_L_BR"}}, "TOPRIGHT"},
        {"bottom right", {{"StapleInMenu", "Staple1"}, {"1Staple", "P_BR_L_BL"}}, "BOTTOMRIGHT"},
        {"corner unreadable", {{"StapleInMenu", "Staple1"}, {"2Staple", "P_L_L_T"}}, ""},
        {"dual left", {{"StapleInMenu", "Staple2"}, {"2Staple", "P_L_L_T"}}, "LEFTDUAL"},
        {"dual top", {{"StapleInMenu", "Staple2"}, {"2Staple", "P_T_L_R"}}, "TOPDUAL"},
        {"dual bottom", {{"StapleInMenu", "Staple2"}, {"2Staple", "P_B_L_L"}}, "BOTTOMDUAL"},
        {"dual right", {{"StapleInMenu", "Staple2"}, {"2Staple", "P_R_L_B"}}, "RIGHTDUAL"},
        {"quad left", {{"StapleInMenu", "Staple4"}, {"2Staple", "P_L_L_T"}}, "LEFTQUAD"},
        {"quad top", {{"StapleInMenu", "Staple4"}, {"2Staple", "P_T_L_R"}}, "TOPQUAD"},
        {"quad bottom", {{"StapleInMenu", "Staple4"}, {"2Staple", "P_B_L_L"}}, "BOTTOMQUAD"},
        {"quad right", {{"StapleInMenu", "Staple4"}, {"2Staple", "P_R_L_B"}}, "RIGHTQUAD"},
        {"dual reads the edge, not the corner", {{"StapleInMenu", "Staple2"}, {"1Staple", "P_TL_L_TR"}}, ""},
        {"unknown staple count", {{"StapleInMenu", "Staple3"}, {"2Staple", "P_L_L_T"}}, ""},
    };
    // The empty expectations matter as much as the words: an unknown staple count or an unreadable
    // position must give no answer, not a default corner.
    for (const auto& c : cases)
        EXPECT_EQ(Ask(&Qvpf::CPJLFinishingPosition::GetStapleLocation, c.settings), c.expected) << c.what;
}

TEST(PjlFinishingPositionTest, StapleLocationsWithMixedSizes)
{
    // The position features say the opposite edge throughout: with mixed sizes they are not read.
    auto mixed = [](const char* count, Settings more) {
        // Holds what the mixed rows have in common; only the staple count varies here, and the
        // caller adds size, orientation or pattern.
        Settings s = {{"StapleInMenu", count},
                      {"EnableMixSizePrint", "True"},
                      {"1Staple", "P_BR_L_BL"},
                      {"2Staple", "P_R_L_B"}};
        s.insert(s.end(), more.begin(), more.end());
        return s;
    };
    // Both settings are needed for the second pattern. With "FitToOrientation" off, the last row
    // goes back to the orientation and gets BOTTOMLEFT for landscape.
    const Settings second = {{"pfsst_MixSizeSettingPattern", "Second"}, {"FitToOrientation", "On"}};
    // Works on a copy, because one row uses the plain settings as they are.
    auto secondWith = [&](Settings more) {
        Settings s = second;
        s.insert(s.end(), more.begin(), more.end());
        return s;
    };
    // In the first pattern one staple goes by orientation alone, even on a large page. Two or four
    // go to the left on a large page, otherwise to the top in portrait and the bottom in
    // landscape; an unreadable orientation gives no answer when it is needed. In the second
    // pattern "Pattern1" puts one staple top left on large pages and top right on others, while
    // any other or unreadable value gives bottom left and top left. Four staples come out as DUAL
    // there, not QUAD.
    const Case cases[] = {
        {"one, portrait", mixed("Staple1", {{"Orientation", "Portrait"}}), "TOPLEFT"},
        {"one, landscape", mixed("Staple1", {{"Orientation", "Landscape"}}), "BOTTOMLEFT"},
        {"one, large size still by orientation",
         mixed("Staple1", {{"Orientation", "Portrait"}, {"MixPageSize_RM", "B4"}}), "TOPLEFT"},
        {"one, orientation unreadable", mixed("Staple1", {}), ""},
        {"two, large size", mixed("Staple2", {{"MixPageSize_RM", "Tabloid"}}), "LEFTDUAL"},
        {"two, portrait", mixed("Staple2", {{"MixPageSize_RM", "A4"}, {"Orientation", "Portrait"}}), "TOPDUAL"},
        {"two, a Unidrv core's portrait", mixed("Staple2", {{"MixPageSize_RM", "A4"}, {"Orientation", "PORTRAIT"}}),
         "TOPDUAL"},
        {"two, landscape", mixed("Staple2", {{"MixPageSize_RM", "A4"}, {"Orientation", "Landscape"}}), "BOTTOMDUAL"},
        {"two, not large, orientation unreadable", mixed("Staple2", {{"MixPageSize_RM", "A4"}}), ""},
        {"four, large size", mixed("Staple4", {{"MixPageSize_RM", "8KAI_GCO"}}), "LEFTQUAD"},
        {"four, size unreadable, portrait", mixed("Staple4", {{"Orientation", "Portrait"}}), "TOPQUAD"},
        {"four, landscape", mixed("Staple4", {{"Orientation", "Landscape"}}), "BOTTOMQUAD"},
        {"large sizes compare case-sensitively",
         mixed("Staple2", {{"MixPageSize_RM", "a3"}, {"Orientation", "Portrait"}}), "TOPDUAL"},
        {"unknown count", mixed("Staple3", {{"Orientation", "Portrait"}}), ""},
        // The second pattern: by "BindPosition" and size, never by orientation.
        {"pattern 1, large, one",
         mixed("Staple1", secondWith({{"BindPosition", "Pattern1"}, {"MixPageSize_RM", "A3"}})), "TOPLEFT"},
        {"pattern 1, large, two",
         mixed("Staple2", secondWith({{"BindPosition", "Pattern1"}, {"MixPageSize_RM", "A3"}})), "LEFTDUAL"},
        {"pattern 1, small, one",
         mixed("Staple1", secondWith({{"BindPosition", "Pattern1"}, {"Orientation", "Landscape"}})), "TOPRIGHT"},
        {"pattern 1, small, four", mixed("Staple4", secondWith({{"BindPosition", "Pattern1"}})), "TOPDUAL"},
        {"other pattern, large, one",
         mixed("Staple1", secondWith({{"BindPosition", "Pattern2"}, {"MixPageSize_RM", "8KAI"}})), "BOTTOMLEFT"},
        {"other pattern, large, four", mixed("Staple4", secondWith({{"MixPageSize_RM", "8KAI"}})), "LEFTDUAL"},
        {"bind position unreadable, small, one", mixed("Staple1", second), "TOPLEFT"},
        {"other pattern, small, two", mixed("Staple2", secondWith({{"BindPosition", "Pattern2"}})), "TOPDUAL"},
        {"pattern with an unknown count", mixed("Staple3", secondWith({{"BindPosition", "Pattern1"}})), ""},
        {"fit to orientation off is not the second pattern",
         mixed("Staple1", {{"pfsst_MixSizeSettingPattern", "Second"},
                           {"FitToOrientation", "Off"},
                           {"Orientation", "Landscape"}}),
         "BOTTOMLEFT"},
    };
    // The same question as in the test before, so both tables must hold for one and the same
    // method.
    for (const auto& c : cases)
        EXPECT_EQ(Ask(&Qvpf::CPJLFinishingPosition::GetStapleLocation, c.settings), c.expected) << c.what;
}

TEST(PjlFinishingPositionTest, WithoutManagerOrTextNothingIsAnswered)
{
    // A null manager is allowed: the question fails and still empties the text.
    Qvpf::CPJLFinishingPosition mapper(nullptr);
    std::string text = "x";
    EXPECT_FALSE(mapper.GetStapleLocation(&text));
    EXPECT_EQ(text, "");
    // Here manager and text are both missing, and the call must return false without writing
    // through the null pointer.
    EXPECT_FALSE(mapper.GetPunchLocation(nullptr));
    EXPECT_FALSE(mapper.GetHoleCount(nullptr));
}

}  // namespace
