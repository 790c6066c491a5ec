// Macros from a small description: two switches and a return, "$" references, the "E_FAIL" word,
// the switch map, "*ConstraintMacro:" over "*Macro:", and macros that name themselves.
#include "support/ConstraintFixture.h"

namespace {

using Qvpf::OptionList;

constexpr char kMacros[] =
    "*Finisher: Installed\n"
    "*ConstraintMacro: CM_Staple\n{\n"
    "*Switch: Duplex\n{\n"
    "*Case: None\n{\n*Switch: PaperSize\n{\n*Case: A3\n{\n*Switch: Staple\n{\n}\n}\n}\n}\n"
    "*Case: LIST(LongEdge,ShortEdge)\n{\n*Return: LIST(None,Left)\n}\n}\n"
    "*Switch: $Finisher\n{\n*Case: Installed\n{\n*Return: LIST(Left,Right)\n}\n}\n"
    "*Return: None\n}\n"
    "*Macro: CM_Staple\n{\n*Return: Right\n}\n"
    "*Macro: OnlyMacro\n{\n*Return: .!None\n}\n"
    "*ConstraintMacro: Missing\n{\n*Switch: NoSuchFeature\n{\n*Case: E_FAIL\n{\n*Return: Left\n}\n}\n}\n"
    "*ConstraintMacro: Unset\n{\n*Switch: $NoSuchKeyword\n{\n*Case: E_FAIL\n{\n*Return: Left\n}\n}\n}\n"
    "*ConstraintMacro: Loop\n{\n*Return: @Other\n}\n"
    "*ConstraintMacro: Other\n{\n*Switch: Duplex\n{\n*Case: @Loop\n{\n*Return: Left\n}\n}\n*Return: @Loop\n}\n";

class MacroTest : public qvtest::ConstraintTest {
protected:
    void SetUp() override
    {
        ConstraintTest::SetUp();
        LoadDescription(kMacros);
        manager_.globalAttributes["*Finisher:"] = "Installed";
    }
};

TEST_F(MacroTest, SecondSwitchIsTriedWhenTheFirstCaseGivesNoResult)
{
    manager_.SetOption("PaperSize", "A3");
    // Duplex None holds, but its nested switch ends without a result: the "$Finisher" switch decides.
    EXPECT_EQ(Options("@CM_Staple", "Staple"), (OptionList{"Left", "Right"}));

    manager_.globalAttributes["*Finisher:"] = "None";
    EXPECT_EQ(Options("@CM_Staple", "Staple"), OptionList{"None"});  // the macro's own return

    view_.SetTentativeValue("Duplex", "ShortEdge");  // tentative values are what switches read
    EXPECT_EQ(Options("@CM_Staple", "Staple"), (OptionList{"None", "Left"}));
    auto target = Make("@CM_Staple", "Staple");
    EXPECT_TRUE(target->IsMatch("Left"));
    EXPECT_FALSE(target->IsMatch("Right"));
    EXPECT_TRUE(Make(".!@CM_Staple", "Staple")->IsMatch("Right"));
    EXPECT_EQ(Options(".!@CM_Staple", "Staple"), OptionList{"Right"});
}

TEST_F(MacroTest, SwitchMapRecordsWhatTheMacroLookedAt)
{
    Qvpf::CMacroSwitchMap map;
    view_.SetSwitchMap(&map);
    manager_.SetOption("PaperSize", "A3");
    Options("@CM_Staple", "Staple");
    EXPECT_EQ(map.GetMap(), (std::map<std::string, std::string>{{"Duplex", "None"},
                                                                {"PaperSize", "A3"},
                                                                {"Staple", "None"},
                                                                {"$Finisher", "Installed"}}));
    std::string reference, value;
    ASSERT_TRUE(Make("@CM_Staple", "Staple")->FindSwitchReference(&reference, &value));
    EXPECT_EQ(reference, "Duplex");
    EXPECT_EQ(value, "None");
    ASSERT_TRUE(Make("A4+@CM_Staple", "Staple")->FindSwitchReference(&reference, &value));
    EXPECT_EQ(reference, "Duplex");
    view_.SetSwitchMap(nullptr);
}

TEST_F(MacroTest, ReferencesThatCannotBeRead)
{
    // No such feature and no "$": the word "E_FAIL" is compared against the cases.
    EXPECT_EQ(Options("@Missing", "Staple"), OptionList{"Left"});
    // An unreadable global keyword gives no result.
    OptionList list;
    EXPECT_FALSE(dynamic_cast<Qvpf::CTarget_Macro&>(*Make("@Unset", "Staple")).GetOptionsViaMacro(&list));
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(Make("@NoMacro", "Staple")->IsMatch("Left"));
    EXPECT_FALSE(Make("!@NoMacro", "Staple")->IsMatch("Left"));  // no result answers false even negated
}

TEST_F(MacroTest, MacroEntryIsPreferredAndPlainMacrosWork)
{
    EXPECT_EQ(Options("@OnlyMacro", "Staple"), (OptionList{"Left", "Right"}));
    manager_.globalAttributes["*Finisher:"] = "None";
    EXPECT_EQ(Options("@CM_Staple", "Staple"), OptionList{"None"});  // not the "*Macro:" entry's Right
}

TEST_F(MacroTest, MacrosThatNameThemselvesEndWithoutResult)
{
    // Each macro names the other: the evaluation stops at the depth limit with nothing found.
    EXPECT_TRUE(Options("@Loop", "Staple").empty());
    EXPECT_TRUE(Options("@Other", "Staple").empty());
    EXPECT_FALSE(Make("@Other", "Staple")->IsMatch("Left"));
    EXPECT_FALSE(Make("@Loop", "Staple")->IsMatch("Left"));
    // A later evaluation starts afresh.
    EXPECT_EQ(Options("@OnlyMacro", "Staple"), (OptionList{"Left", "Right"}));
    // Without a result there is nothing to negate.
    EXPECT_TRUE(Options(".!@Loop", "Staple").empty());
    EXPECT_TRUE(Options(".!@NoMacro", "Staple").empty());
    // Only the operand that names itself goes without a result.
    EXPECT_EQ(Options(".Left+@Loop", "Staple"), OptionList{"Left"});
    EXPECT_TRUE(Make(".Left+@Loop", "Staple")->IsMatch("Left"));
    EXPECT_EQ(Options(".!(Left+@Loop)", "Staple"), (OptionList{"None", "Right"}));
}

TEST_F(MacroTest, EvaluateConstraintMacroAnswersForMacroTextsOnly)
{
    OptionList list;
    EXPECT_TRUE(Qvpf::EvaluateConstraintMacro(description_.get(), &manager_, "@CM_Staple", "Staple", &list));
    EXPECT_EQ(list, (OptionList{"Left", "Right"}));
    list.clear();
    EXPECT_FALSE(Qvpf::EvaluateConstraintMacro(description_.get(), &manager_, "LIST(Left)", "Staple", &list));
    EXPECT_FALSE(Qvpf::EvaluateConstraintMacro(description_.get(), &manager_, "@Unset", "Staple", &list));
    EXPECT_FALSE(Qvpf::EvaluateConstraintMacro(nullptr, &manager_, "@CM_Staple", "Staple", &list));
    EXPECT_TRUE(list.empty());
}

}  // namespace
