// Targets over a small paper set: option sets with LIST, negation and keywords, set operators and
// logic precedence, numeric and length comparisons, paper comparisons with their tolerances.
#include "framework/constraints/Target.h"

#include "framework/constraints/ConstraintText.h"
#include "support/ConstraintFixture.h"

namespace {

using Qvpf::OptionList;
using qvtest::ConstraintTest;

TEST(FindTopLevelTest, SkipsNestedCharactersAndNeverReportsTheLastPosition)
{
    struct Case {
        const char* text;
        size_t start;
        const char* chars;
        size_t expected;
    } cases[] = {
        {"Duplex.On,NOTALLOW,NONE", 0, ",", 9},
        {"Paper.LIST(A4,A3),NOTALLOW", 0, ",", 17},  // the comma inside LIST is nested
        {"(A4)+(A3)", 0, "+-", 4},
        {"(LIST(A4))", 0, ")", 9},  // no hit: the last index
        {"A+", 0, "+", 1},          // a hit in the last position looks the same
        {"A+B+C", 2, "+", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(Qvpf::FindTopLevel(c.text, c.start, c.chars), c.expected) << c.text;
    EXPECT_EQ(Qvpf::FindTopLevel("", 0, ","), std::string::npos);
    EXPECT_FALSE(Qvpf::FoundTopLevel("A+", 0, "+"));
}

TEST_F(ConstraintTest, FactoryPicksTheClassAndKind)
{
    struct Case {
        const char* text;
        int kind;
        bool logic;
    } cases[] = {
        {"#>-5", Qvpf::TargetKind_Number, false},  // a sign before a digit is no operator
        {"A-B", Qvpf::TargetKind_Options, true},
        {".LIST(A4,A3)", Qvpf::TargetKind_Options, false},
        {"^>=WIDTH?(210000)", Qvpf::TargetKind_Paper, false},
        {"$>=1", Qvpf::TargetKind_Length, false},
        {":OPEN", Qvpf::TargetKind_Event, false},
        {"&A4", Qvpf::TargetKind_PreOptions, false},
        {"@CM_PaperSize", Qvpf::TargetKind_Options, false},
        // Operators count outside parentheses only: inside a list they belong to option names.
        {".LIST(Main,Bypass-Tray)", Qvpf::TargetKind_Options, false},
        {".LIST(A+,B*C)", Qvpf::TargetKind_Options, false},
        {".LIST(A,B)-LIST(B)", Qvpf::TargetKind_Options, true},
        {".!(LIST(Main,Bypass-Tray))", Qvpf::TargetKind_Options, false},
    };
    for (const auto& c : cases) {
        auto target = Make(c.text);
        EXPECT_EQ(target->GetKind(), c.kind) << c.text;
        EXPECT_EQ(dynamic_cast<Qvpf::CTarget_Logic*>(target.get()) != nullptr, c.logic) << c.text;
    }
    EXPECT_NE(dynamic_cast<Qvpf::CTarget_Macro*>(Make("@CM_PaperSize").get()), nullptr);
    EXPECT_EQ(Make("(LIST(A4))")->GetText(), "LIST(A4)");
    EXPECT_EQ(Make("(A4)+(A3)")->GetText(), "(A4)+(A3)");
    EXPECT_EQ(Options(".LIST(Main,Bypass-Tray)", "Tray"), (OptionList{"Main", "Bypass-Tray"}));
    EXPECT_EQ(Make("-.!A4")->GetOperator(), Qvpf::TargetOperator_Remove);
    EXPECT_TRUE(Make("-.!A4")->IsNegated());
}

TEST_F(ConstraintTest, OptionSetsAndOperators)
{
    manager_.featureAttributes[{"PaperSize", "*FactoryDefault:"}] = {"Letter"};
    struct Case {
        const char* text;
        OptionList expected;
    } cases[] = {
        {".LIST(A4,A3)", {"A4", "A3"}},
        {".!LIST(A4,A3)", {"Letter", "B5", "SpecifySize", "Env10", "EnvDL"}},
        {"(LIST(A4))", {"A4"}},
        {"(A4)+(A3)", {"A4", "A3"}},
        {"LIST(A4,B5)*LIST(B5,Letter)", {"B5"}},
        {"LIST(A4)+LIST(B5)-LIST(A4)", {"B5"}},
        {"A4+B5*Letter", {"A4"}},  // A4 + (B5 * Letter)
        {"A4+B5*B5", {"A4", "B5"}},
        {".LIST(DEFAULT,,CURRENT)", {"Letter", "A4"}},  // empty pieces name nothing
        {"!(A4+A3)", {"Letter", "B5", "SpecifySize", "Env10", "EnvDL"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Options(c.text), c.expected) << c.text;

    auto negated = Make(".!LIST(A4,A3)");
    EXPECT_TRUE(negated->IsMatch("Letter"));
    EXPECT_FALSE(negated->IsMatch("A4"));
    auto logic = Make("A4+B5*Letter");
    EXPECT_TRUE(logic->IsMatch("A4"));
    EXPECT_FALSE(logic->IsMatch("B5"));
    EXPECT_FALSE(logic->IsMatch("Letter"));
    EXPECT_TRUE(Make("!(A4+A3)")->IsMatch("B5"));
}

TEST_F(ConstraintTest, OptionWordsReadTheModelNotTheOverlay)
{
    view_.SetTentativeValue("PaperSize", "A3");
    EXPECT_EQ(Options("CURRENT"), OptionList{"A4"});
    EXPECT_EQ(Options("CURRENT_PAPERSIZE", "Duplex"), OptionList{"A4"});
    EXPECT_TRUE(Options("DEFAULT").empty());  // no "*FactoryDefault:": nothing
    // The value before the change decides for "&", whatever option is asked about.
    auto before = Make("&A4");
    EXPECT_TRUE(before->IsMatch("Letter"));
    EXPECT_FALSE(Make("&A3")->IsMatch("A3"));
}

TEST_F(ConstraintTest, UserFormsByPaperType)
{
    manager_.flaggedOptions[{"PaperSize", 28}] = {"A4", "MyForm"};
    manager_.flaggedOptions[{"PaperSize", 10}] = {"SpecifySize", "Env10", "EnvDL"};
    manager_.optionAttributes[{"PaperSize", "SpecifySize", "FormPaperType"}] = {"1"};
    manager_.optionAttributes[{"PaperSize", "Env10", "FormPaperType"}] = {"0x1"};
    manager_.optionAttributes[{"PaperSize", "EnvDL", "FormPaperType"}] = {"2"};
    EXPECT_EQ(Options("USER_PAPERSIZE"), (OptionList{"A4", "MyForm"}));
    EXPECT_EQ(Options("ENDOPENING_PAPERSIZE"), OptionList{"Env10"});  // SpecifySize is not in use
    EXPECT_EQ(Options("SIDEOPENING_PAPERSIZE"), OptionList{"EnvDL"});
    view_.SetTentativeValue("PaperSize", "SpecifySize");
    EXPECT_EQ(Options("ENDOPENING_PAPERSIZE"), (OptionList{"SpecifySize", "Env10"}));
}

TEST_F(ConstraintTest, OutputPaperSetsGainSameAsPaperSize)
{
    EXPECT_EQ(Options("LIST(A3,A4)", "OutputPaperSize"), (OptionList{"A3", "A4", "SameAsPaperSize"}));
    EXPECT_EQ(Options("LIST(A3)", "OutputPaperSize"), OptionList{"A3"});
    view_.SetTentativeValue("PaperSize", "A3");
    EXPECT_EQ(Options("LIST(A3)", "OutputPaperSize"), (OptionList{"A3", "SameAsPaperSize"}));
}

TEST_F(ConstraintTest, NumericAndLengthComparisons)
{
    struct Case {
        const char* text;
        const char* value;
        bool expected;
    } cases[] = {
        {"#>-5", "-4", true},          {"#>-5", "-5", false},         {"#>=10", "10", true},
        {"#<10", "10", false},         {"#<=2.5", "2.5", true},       {"#RANGE(1,999)", "999", true},
        {"#RANGE(1,999)", "0", false}, {"#!RANGE(1,999)", "0", true}, {"#10", "10", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Make(c.text, "Copies")->IsMatch(c.value), c.expected) << c.text << " " << c.value;

    struct TextCase {
        const char* text;
        std::u16string value;
        bool expected;
    } texts[] = {
        {"$>=1", u"x", true},   {"$>=1", u"", false},          {"$", u"", true},     {"$<=3", u"abc", true},
        {"$<3", u"abc", false}, {"$>2", u"\U0001F600", false},  // one character, two UTF-16 units: 2 is not > 2
        {"$!>=1", u"", false},                                  // the length test ignores negation
        {"$>-1", u"", true},    {"$<=-1", u"", false},         {"$<+2", u"a", true},  // signed limits
    };
    for (const auto& c : texts) EXPECT_EQ(Make(c.text, "Title")->IsMatchText(c.value), c.expected) << c.text;
    EXPECT_FALSE(Make("$>=1", "Title")->IsMatch("x"));
    OptionList untouched{"A"};
    Make("#>5", "Copies")->ApplyTo(&untouched);
    EXPECT_EQ(untouched, OptionList{"A"});
}

TEST_F(ConstraintTest, PaperComparisons)
{
    manager_.SetPaper("Narrow", 209999, 297000);
    manager_.SetPaper("Odd", 210049, 297049);
    manager_.SetPaper("Landscape", 297000, 210000);
    struct Case {
        const char* text;
        const char* paper;
        bool expected;
    } cases[] = {
        {"^>=WIDTH(210000)", "A4", true},
        {"^>=WIDTH(210000)", "Narrow", false},
        {"^>(209000,296000)", "A4", true},
        {"^<=(210000,297000)", "A3", false},
        {"^<LENGTH(297000)", "B5", true},
        {"^RANGE(200000,280000,220000,300000)", "A4", true},
        {"^RANGE(200000,280000,220000,300000)", "A3", false},
        {"^>RATIO(1.4)", "A4", true},
        {"^>RATIO(1.4)", "Landscape", true},  // long over short whatever the orientation
        {"^<RATIO(1.3)", "Letter", true},
        {"^!>=WIDTH(210000)", "Narrow", true},
        {"^!>=WIDTH(210000)", "Unknown", false},  // no dimension: false whatever the negation
        // Approximate forms cut to multiples of 100 for WIDTH, LENGTH and RANGE only.
        {"^<=WIDTH?(210000)", "Odd", true},
        {"^<=WIDTH(210000)", "Odd", false},
        {"^RANGE?(210000,297000,210000,297000)", "Odd", true},
        {"^<=LENGTH?(297000)", "Odd", true},
        {"^<=RANGE?(210000,297000)", "Odd", false},  // two-edge code keeps the 49 units
        {"^>=(210049,297049)", "Odd", true},
        {"^LENGTH(1)", "A4", false},  // no comparison: never
    };
    for (const auto& c : cases) EXPECT_EQ(Make(c.text)->IsMatch(c.paper), c.expected) << c.text << " " << c.paper;

    // Edge functions read the current paper of the named feature.
    view_.SetTentativeValue("PaperSize", "A3");
    EXPECT_TRUE(Make("^>=WIDTH?(SHORTEDGE(PaperSize)-87000)")->IsMatch("A4"));
    EXPECT_FALSE(Make("^>=WIDTH?(SHORTEDGE(PaperSize)-86999)")->IsMatch("A4"));
    // The same target reads the edge again at every test: the settings may have changed in between.
    auto edge = Make("^<WIDTH?(SHORTEDGE(PaperSize))");
    EXPECT_TRUE(edge->IsMatch("A4"));  // narrower than A3
    view_.SetTentativeValue("PaperSize", "A4");
    EXPECT_FALSE(edge->IsMatch("A4"));  // not narrower than itself
    view_.SetTentativeValue("PaperSize", "A3");
    EXPECT_TRUE(edge->IsMatch("A4"));
    EXPECT_EQ(Options("^>=WIDTH(210000)"), (OptionList{"A4", "A3", "Letter"}));
    // Output papers are measured with their own feature's dimensions.
    EXPECT_TRUE(Options("^>=WIDTH(297000)", "OutputPaperSize").empty());
    manager_.SetPaper("A3", 297000, 420000, "OutputPaperSize");
    EXPECT_EQ(Options("^>=WIDTH(297000)", "OutputPaperSize"), (OptionList{"A3", "SameAsPaperSize"}));
}

TEST_F(ConstraintTest, SelfFeedingLogicEndsWithoutResult)
{
    auto target = Make("A4+");
    EXPECT_NE(dynamic_cast<Qvpf::CTarget_Logic*>(target.get()), nullptr);
    EXPECT_FALSE(target->IsMatch("A4"));
    OptionList list;
    target->ApplyTo(&list);
    EXPECT_TRUE(list.empty());
    // Negated, a text without a result still names nothing.
    auto negated = Make("!(A4+)");
    EXPECT_TRUE(negated->IsNegated());
    EXPECT_FALSE(negated->IsMatch("B5"));
    EXPECT_TRUE(Options("!(A4+)").empty());
    // Its siblings keep their own results.
    EXPECT_EQ(Options("B5+(A4+)"), OptionList{"B5"});
    EXPECT_TRUE(Make("B5+(A4+)")->IsMatch("B5"));
}

}  // namespace
