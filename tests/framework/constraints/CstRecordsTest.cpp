// The records: levels only rise on Add, the merge lets forced arrays override normal ones except
// against a refusal, explanations keep the first value per feature, solutions change in place.
#include <gtest/gtest.h>

#include "framework/constraints/CstFeaturesInfo.h"
#include "framework/constraints/CstOptionsInfo.h"
#include "framework/constraints/FinalSolutionsInfo.h"
#include "framework/constraints/WhyCstInfo.h"

namespace {

using namespace Qvpf;

// The result -1 marks a feature that has no entry. It can't be mistaken for a level, since 0 is
// used as a level in the merge cases below.
int LevelOf(const CCstFeaturesInfo& info, const std::string& feature)
{
    for (const auto& e : info.GetList())
        if (e.feature == feature) return e.level;
    return -1;
}

// Both orders of arrival are tried: 6 then 9 for Duplex, 9 then 6 for Staple. Each must end at 9,
// so an Add that kept the last or the first level would fail one of them.
TEST(CstRecordsTest, FeatureLevelsRiseOnAdd)
{
    CCstFeaturesInfo info;
    info.Add("Duplex", 6);
    info.Add("Duplex", 9);
    info.Add("Staple", 9);
    info.Add("Staple", 6);
    EXPECT_EQ(LevelOf(info, "Duplex"), 9);
    EXPECT_EQ(LevelOf(info, "Staple"), 9);
    // Four Adds under two names leave two entries. This is an ASSERT because the next line indexes
    // the list.
    ASSERT_EQ(info.GetList().size(), 2u);
    EXPECT_EQ(info.GetList()[0].feature, "Duplex");
    info.Clear();
    EXPECT_TRUE(info.GetList().empty());
}

TEST(CstRecordsTest, MergeLetsForcedLevelsWinExceptAgainstARefusal)
{
    // Taking the maximum would fail on {3, 1, 1} and {10, 6, 6}; letting the forced level win
    // every time would fail on {9, 1, 9} and {6, 5, 6}. In these rows an own 6 or 9 holds against
    // a lower forced level, while 3 and 10 give way.
    struct Case {
        int own, forced, expected;
    } cases[] = {{3, 1, 1}, {9, 1, 9}, {10, 6, 6}, {0, 10, 10}, {6, 5, 6}, {5, 6, 6}};
    for (const auto& c : cases) {
        CCstFeaturesInfo normal, forced;
        normal.Add("Duplex", c.own);
        forced.Add("Duplex", c.forced);
        // Present on the forced side only, so the merge has to append it behind the existing
        // entry; hence the check at index 1.
        forced.Add("New", 2);
        normal.Merge(forced);
        EXPECT_EQ(LevelOf(normal, "Duplex"), c.expected) << c.own << " " << c.forced;
        ASSERT_EQ(normal.GetList().size(), 2u);
        EXPECT_EQ(normal.GetList()[1].feature, "New");

        CCstOptionsInfo options, forcedOptions;
        options.Add("A4", c.own, "own");
        forcedOptions.Add("A4", c.forced, "forced");
        options.Merge(forcedOptions);
        EXPECT_EQ(options.GetList()[0].level, c.expected);
        // The message key must travel with the level that won. {6, 5, 6} keeps "own" and {5, 6, 6}
        // takes "forced".
        EXPECT_EQ(options.GetList()[0].messageKey, c.expected == c.own && c.own != c.forced ? "own" : "forced");
    }
}

// Only a strictly higher level replaces the key: 6 after 6 leaves "first", 9 after 6 brings
// "third".
TEST(CstRecordsTest, OptionAddKeepsTheKeyOfAnEqualLevel)
{
    CCstOptionsInfo info;
    info.Add("A4", 6, "first");
    info.Add("A4", 6, "second");
    EXPECT_EQ(info.GetList()[0].messageKey, "first");
    info.Add("A4", 9, "third");
    EXPECT_EQ(info.GetList()[0].level, 9);
    EXPECT_EQ(info.GetList()[0].messageKey, "third");
    info.Add("A3", 1, "");
    EXPECT_EQ(info.GetList().size(), 2u);
}

TEST(CstRecordsTest, ExplanationKeepsTheFirstTargetValueAndClears)
{
    CWhyCstInfo why;
    why.AddTarget("Duplex", "LongEdge", 6);
    // The higher level 9 doesn't displace the value stored with 6, unlike Add in the level
    // records.
    why.AddTarget("Duplex", "None", 9);
    why.AddCondition("Staple", "None", 1);
    // Conditions aren't merged by feature: the same one added twice counts as two.
    why.AddCondition("Staple", "None", 1);
    why.AddSwitchValue("$Finisher", "Installed", 6);
    why.SetActionKind(6);
    why.SetMessageKey("WARNING_113");
    ASSERT_EQ(why.GetTargets().size(), 1u);
    EXPECT_EQ(why.GetTargets()[0].value, "LongEdge");
    EXPECT_EQ(why.GetConditions().size(), 2u);
    EXPECT_EQ(why.GetSwitchValues().size(), 1u);
    // Clear also resets the action kind and the message key, so a reused object carries nothing
    // over.
    why.Clear();
    EXPECT_TRUE(why.GetTargets().empty() && why.GetConditions().empty() && why.GetSwitchValues().empty());
    EXPECT_EQ(why.GetActionKind(), 0);
    EXPECT_EQ(why.GetMessageKey(), "");
}

TEST(CstRecordsTest, SolutionsChangeInPlaceAndClearKeepsFlags)
{
    CFinalSolutionsInfo solutions;
    EXPECT_FALSE(solutions.IsMessageWanted() || solutions.UsesSecondWarning() || solutions.commitAnyway);
    solutions.SetSolution("Duplex", "None");
    solutions.SetSolution("Staple", "Left");
    // Overwrites Duplex in its first slot instead of appending, so the order of first insertion
    // stays.
    solutions.SetSolution("Duplex", "LongEdge");
    ASSERT_EQ(solutions.GetList().size(), 2u);
    EXPECT_EQ(solutions.GetList()[0].feature, "Duplex");
    EXPECT_TRUE(solutions.Contains("Duplex", "LongEdge"));
    EXPECT_FALSE(solutions.Contains("Duplex", "None"));
    solutions.SetMessageWanted(true);
    solutions.SetSecondWarning(true);
    // Only the list is emptied. Whoever reuses the object must reset the two warning flags
    // separately.
    solutions.Clear();
    EXPECT_TRUE(solutions.GetList().empty());
    EXPECT_TRUE(solutions.IsMessageWanted() && solutions.UsesSecondWarning());
}

}  // namespace
