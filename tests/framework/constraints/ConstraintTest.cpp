// Entries of the rule language: splitting, subjects and their kinds, action words, items and the
// option words fixed at load time, and how applied entries build an explanation.
#include "framework/constraints/Constraint.h"

#include "framework/constraints/ConstraintText.h"
#include "support/ConstraintFixture.h"

namespace {

using Qvpf::CConstraint;
using Qvpf::CWhyCstInfo;
using qvtest::ConstraintTest;

// Drives rule entries from text to their effects. A test hands a LIST(...) text to Load, which
// parses it against the fixture's view_ and access_, then queries the returned entry or lets it
// write into a CWhyCstInfo that several entries can share. Settings reach an entry through view_
// (tentative values, switch map) and manager_ (model values, attributes), so what is set before
// Load and what is changed after it matters to the result.
class EntryTest : public ConstraintTest {
protected:
    void SetUp() override
    {
        ConstraintTest::SetUp();
        // PickStaple returns a list whose first option is Right. Nothing has an empty switch and
        // so yields no option. The apply test needs both outcomes.
        LoadDescription(
            "*ConstraintMacro: PickStaple\n{\n*Return: LIST(Right,Left)\n}\n"
            "*ConstraintMacro: Nothing\n{\n*Switch: Duplex\n{\n}\n}\n");
    }
    std::unique_ptr<CConstraint> Load(const std::string& text)
    {
        auto entry = std::make_unique<CConstraint>(&view_, access_.get());
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning
        // void. After a failed load the caller still gets an entry and carries on.
        EXPECT_TRUE(entry->LoadText(text)) << text;
        return entry;
    }
};

TEST(SplitConstraintTextTest, PartsAtTopLevelCommas)
{
    // Commas inside nested parentheses stay within their part, so Paper.LIST(A4,A3) comes back
    // whole. The outer word is not checked (X works as well as LIST), but the parentheses are
    // required. Three parts leave the message empty, four fill it, and two are rejected.
    struct Case {
        const char* text;
        bool ok;
        const char *subject, *action, *items, *message;
    } cases[] = {
        {"LIST(Duplex.On,NOTALLOW,NONE)", true, "Duplex.On", "NOTALLOW", "NONE", ""},
        {"LIST(Paper.LIST(A4,A3),DIMOUT,LIST(Duplex.None,Staple.None),MSG_12)", true, "Paper.LIST(A4,A3)", "DIMOUT",
         "LIST(Duplex.None,Staple.None)", "MSG_12"},
        {"X(A,B,C,D)", true, "A", "B", "C", "D"},
        {"LIST(Duplex.On,NOTALLOW)", false, "", "", "", ""},
        {"Duplex.On,NOTALLOW,NONE", false, "", "", "", ""},
    };
    for (const auto& c : cases) {
        std::string subject, action, items, message;
        ASSERT_EQ(Qvpf::SplitConstraintText(c.text, &subject, &action, &items, &message), c.ok) << c.text;
        // After a rejected text the four outputs are not compared, so no promise is made about
        // their contents.
        if (!c.ok) continue;
        EXPECT_EQ(subject, c.subject);
        EXPECT_EQ(action, c.action);
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(message, c.message);
    }
}

TEST_F(EntryTest, SubjectsActionsAndKinds)
{
    // Decides what DIMOUTNOTALLOW means, so it has to be in place before the loop loads that case.
    manager_.globalAttributes["*DimoutNotAllowPolicy:"] = "NOTALLOW";
    // The first separator after the feature name selects the kind: none gives 0, '.' 1, '&' 2, '$'
    // 3, '#' 4, '^' 5 and ':' 6. The feature is the text before it, so Copies#>1 gives Copies with
    // kind 4.
    struct Case {
        const char* text;
        const char* feature;
        int kind;
        int action;
    } cases[] = {
        {"LIST(Duplex,NORMAL,NONE)", "Duplex", 0, Qvpf::NORMAL},
        {"LIST(Duplex.LongEdge,SILENTCHANGE,NONE)", "Duplex", 1, Qvpf::SILENTCHANGE},
        {"LIST(Duplex&None,SELECTIONCHANGE,NONE)", "Duplex", 2, Qvpf::SELECTIONCHANGE},
        {"LIST(Title$>=1,CHANGE,NONE)", "Title", 3, Qvpf::CHANGE},
        {"LIST(Copies#>1,SELECTION,NONE)", "Copies", 4, Qvpf::SELECTION},
        {"LIST(PaperSize^>=WIDTH(297000),HIDE,NONE)", "PaperSize", 5, Qvpf::HIDE},
        {"LIST(AllProp:OPEN,DIMOUTNOTALLOW,NONE)", "AllProp", 6, Qvpf::NOTALLOW},
        {"LIST(Duplex.None,MARKED,NONE)", "Duplex", 1, Qvpf::MARKED},
        {"LIST(Duplex.None,notallow,NONE)", "Duplex", 1, Qvpf::NORMAL},  // unknown words constrain nothing
    };
    for (const auto& c : cases) {
        auto entry = Load(c.text);
        EXPECT_EQ(entry->GetFeature(), c.feature) << c.text;
        EXPECT_EQ(entry->GetTargetKind(), c.kind) << c.text;
        EXPECT_EQ(entry->GetAction(), c.action) << c.text;
    }
    manager_.globalAttributes["*DimoutNotAllowPolicy:"] = "DIMOUT";
    EXPECT_EQ(Load("LIST(Duplex.None,DIMOUTNOTALLOW,NONE)")->GetAction(), Qvpf::DIMOUT);
    // With the policy attribute missing, the word falls back to DIMOUT, the same result as an
    // explicit DIMOUT policy.
    manager_.globalAttributes.clear();
    EXPECT_EQ(Load("LIST(Duplex.None,DIMOUTNOTALLOW,NONE)")->GetAction(), Qvpf::DIMOUT);
    // Built by hand because Load expects success; a text with two parts must make LoadText return
    // false.
    CConstraint bad(&view_, access_.get());
    EXPECT_FALSE(bad.LoadText("LIST(Duplex.None,NOTALLOW)"));
}

TEST_F(EntryTest, MatchingAndTheSameAsPaperSizeExclusion)
{
    // The _NotSameAsPaperSize suffix is cut from the feature name and takes SameAsPaperSize out of
    // the option list, leaving A4 and A3 of the three written.
    auto entry = Load("LIST(OutputPaperSize_NotSameAsPaperSize.LIST(A4,A3,SameAsPaperSize),NOTALLOW,NONE)");
    EXPECT_EQ(entry->GetFeature(), "OutputPaperSize");
    EXPECT_TRUE(entry->IsMatch("OutputPaperSize", "A4"));
    EXPECT_FALSE(entry->IsMatch("OutputPaperSize", "SameAsPaperSize"));
    EXPECT_FALSE(entry->IsMatch("PaperSize", "A4"));
    Qvpf::CCstOptionsInfo options;
    // Despite the method's name, the options named by the subject are listed here with the entry's
    // own action as their level, NOTALLOW.
    entry->GetAllowedOptions(&options);
    ASSERT_EQ(options.GetList().size(), 2u);
    EXPECT_EQ(options.GetList()[1].option, "A3");
    EXPECT_EQ(options.GetList()[1].level, Qvpf::NOTALLOW);

    EXPECT_FALSE(Load("LIST(Duplex,NOTALLOW,NONE)")->IsMatch("Duplex", "None"));  // whole feature
    // The $ subject compares the text's length: "x" has 1 and meets >=1, the empty string has 0
    // and does not.
    auto length = Load("LIST(Title$>=1,NOTALLOW,NONE)");
    EXPECT_TRUE(length->IsMatchText("Title", u"x"));
    EXPECT_FALSE(length->IsMatchText("Title", u""));
    // A subject naming an option by '.' does not match as text, even when the strings are equal.
    EXPECT_FALSE(Load("LIST(Title.x,NOTALLOW,NONE)")->IsMatchText("Title", u"x"));
}

TEST_F(EntryTest, ItemsAndLoadTimeWords)
{
    manager_.featureAttributes[{"PaperSize", "*FactoryDefault:"}] = {"Letter"};
    EXPECT_TRUE(Load("LIST(Duplex.On,NOTALLOW,NONE)")->GetItems().empty());
    EXPECT_EQ(Load("LIST(Duplex.On,NOTALLOW,LIST(Duplex.On,Staple.None))")->GetItems().size(), 2u);
    // A trailing comma is not ignored: it adds a third item with an empty feature, so code walking
    // the items must cope with one.
    auto trailing = Load("LIST(Duplex.On,NOTALLOW,LIST(Duplex.On,Staple.None,))");
    ASSERT_EQ(trailing->GetItems().size(), 3u);
    EXPECT_EQ(trailing->GetItems()[2].feature, "");
    // A bare word without a separator serves as both feature and option.
    auto single = Load("LIST(Duplex.On,SILENTCHANGE,Collate)");
    ASSERT_EQ(single->GetItems().size(), 1u);
    EXPECT_EQ(single->GetItems()[0].feature, "Collate");
    EXPECT_EQ(single->GetItems()[0].option, "Collate");

    view_.SetTentativeValue("Staple", "Right");  // ignored: CURRENT reads the model
    // Four items are written and three survive. DEFAULT takes the item's own feature's factory
    // default, while DEFAULT_PAPERSIZE takes PaperSize's, which is how OutputPaperSize gets
    // Letter.
    auto words = Load(
        "LIST(Duplex.On,SILENTCHANGE,LIST(Staple.CURRENT,PaperSize.DEFAULT,Duplex.DEFAULT,"
        "OutputPaperSize.DEFAULT_PAPERSIZE))");
    ASSERT_EQ(words->GetItems().size(), 3u);  // Duplex has no factory default: dropped
    EXPECT_EQ(words->GetItems()[0].option, "None");
    EXPECT_EQ(words->GetItems()[1].option, "Letter");
    EXPECT_EQ(words->GetItems()[2].option, "Letter");
    manager_.SetOption("Staple", "Left");
    EXPECT_EQ(words->GetItems()[0].option, "None");  // fixed at load time
}

TEST_F(EntryTest, ApplyRaisesTheKindAndTheLastEntryDecidesTheKey)
{
    CWhyCstInfo why;
    // Unlike CURRENT, CURRENT_PAPERSIZE follows the tentative value, so A3 is expected below.
    view_.SetTentativeValue("PaperSize", "A3");
    Load("LIST(Duplex.LongEdge,NOTALLOW,LIST(Duplex.None,OutputPaperSize.CURRENT_PAPERSIZE),MSG_NA)")->ApplyTo(&why);
    // Applied second on purpose: MARKED must not lower the NOTALLOW already reached, yet its
    // message key replaces MSG_NA. Conditions add up to 3: two from the first entry, one from
    // PickStaple and none from Nothing.
    Load("LIST(Duplex.LongEdge,MARKED,LIST(Staple.@PickStaple,Staple.@Nothing),MSG_MARK)")->ApplyTo(&why);
    EXPECT_EQ(why.GetActionKind(), Qvpf::NOTALLOW);
    EXPECT_EQ(why.GetMessageKey(), "MSG_MARK");
    ASSERT_EQ(why.GetConditions().size(), 3u);
    EXPECT_EQ(why.GetConditions()[1].value, "A3");  // read through the tentative view
    EXPECT_EQ(why.GetConditions()[2].feature, "Staple");
    EXPECT_EQ(why.GetConditions()[2].value, "Right");  // the macro's first option
    EXPECT_EQ(why.GetConditions()[2].level, Qvpf::MARKED);

    auto entry = Load("LIST(Duplex.LongEdge,CHANGE,NONE)");
    entry->DescribeTo(&why);
    view_.SetTentativeValue("Duplex", "ShortEdge");
    // Describing the same feature again adds no second target and keeps the first value, None,
    // although the view now says ShortEdge.
    entry->DescribeTo(&why);
    ASSERT_EQ(why.GetTargets().size(), 1u);
    EXPECT_EQ(why.GetTargets()[0].value, "None");

    // Reporting needs a map attached to the view and a value in it for the entry's feature. No map
    // and an empty map both return false; the reported level is the entry's action.
    EXPECT_FALSE(entry->ReportSwitchValues(&why));
    Qvpf::CMacroSwitchMap map;
    view_.SetSwitchMap(&map);
    EXPECT_FALSE(entry->ReportSwitchValues(&why));
    map.Set("Duplex", "ShortEdge");
    EXPECT_TRUE(entry->ReportSwitchValues(&why));
    ASSERT_EQ(why.GetSwitchValues().size(), 1u);
    EXPECT_EQ(why.GetSwitchValues()[0].level, Qvpf::CHANGE);
    // The map is a local of this test while view_ belongs to the fixture and outlives it, so the
    // pointer is detached first.
    view_.SetSwitchMap(nullptr);
}

TEST_F(EntryTest, StateOnlyKindsDoNotRaiseTheKind)
{
    // SHOW, CHECKED and MARKED leave the kind as it was: SILENTCHANGE then SHOW stays
    // SILENTCHANGE, and SHOW then CHECKED stays at the initial NORMAL. The other actions here
    // raise it, whether they come first or second.
    struct Case {
        const char* first;
        const char* second;
        int expected;
    } cases[] = {
        {"SILENTCHANGE", "SHOW", Qvpf::SILENTCHANGE},
        {"CHECKED", "SELECTION", Qvpf::SELECTION},
        {"SHOW", "CHECKED", Qvpf::NORMAL},
        {"MARKED", "SHOW", Qvpf::NORMAL},
        {"SHOW", "NOTALLOW", Qvpf::NOTALLOW},
    };
    for (const auto& c : cases) {
        CWhyCstInfo why;
        // The first entry brings one item and no message, the second a message and no items, so
        // each expectation below traces back to one entry.
        Load(std::string("LIST(Duplex.LongEdge,") + c.first + ",Staple.None)")->ApplyTo(&why);
        Load(std::string("LIST(Duplex.LongEdge,") + c.second + ",NONE,MSG_LAST)")->ApplyTo(&why);
        EXPECT_EQ(why.GetActionKind(), c.expected) << c.first << " " << c.second;
        EXPECT_EQ(why.GetMessageKey(), "MSG_LAST");
        EXPECT_EQ(why.GetConditions().size(), 1u);  // the items stay whatever the kind
    }
}

}  // namespace
