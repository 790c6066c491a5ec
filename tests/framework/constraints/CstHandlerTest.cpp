// The constraint engine over small rule descriptions: explanations and the AND rule of an array,
// feature and option states with forced arrays merged over normal ones, the solution search with its
// depth limit, and evaluations that would otherwise never end.
#include "framework/constraints/CstHandler.h"

#include <set>

#include "framework/constraints/ConstraintText.h"
#include "framework/constraints/CstHandler_Override.h"
#include "support/EngineFixture.h"

namespace {

using Qvpf::CWhyCstInfo;
using qvtest::Array;
using qvtest::EngineTest;
using qvtest::Forced;
using Texts = std::vector<std::string>;

Texts Pairs(const std::vector<Qvpf::FeatureValueEntry>& entries)
{
    Texts texts;
    for (const auto& e : entries) texts.push_back(e.feature + "=" + e.value);
    return texts;
}

TEST_F(EngineTest, RefusedCombinationGivesNotAllowAndNamesTheTarget)
{
    Engine(Array("EnvelopeSimplex", {"LIST(Duplex.LongEdge,NOTALLOW,NONE,MSG_ENVELOPE)",
                                     "LIST(PaperSize.LIST(Env10,EnvDL),NOTALLOW,NONE)"}));
    manager_.SetOption("PaperSize", "Env10");
    CWhyCstInfo why = Why("Duplex", "LongEdge");
    EXPECT_EQ(why.GetActionKind(), Qvpf::NOTALLOW);
    EXPECT_EQ(Pairs(why.GetTargets()), Texts{"PaperSize=Env10"});
    EXPECT_EQ(why.GetMessageKey(), "MSG_ENVELOPE");
    EXPECT_TRUE(handler_->GetDMM()->GetOverlay().empty());
    EXPECT_EQ(Kind("PaperSize", "A4"), Qvpf::NORMAL);  // the other way round: Duplex is not LongEdge
    EXPECT_FALSE(Resolve("Duplex", "LongEdge"));

    Qvpf::CCstOptionsInfo options;
    handler_->CollectOptionStates(nullptr, 0, "Duplex", &options);
    ASSERT_EQ(options.GetList().size(), 1u);
    EXPECT_EQ(options.GetList()[0].option, "LongEdge");
    EXPECT_EQ(options.GetList()[0].level, Qvpf::NOTALLOW);
    EXPECT_EQ(options.GetList()[0].messageKey, "MSG_ENVELOPE");

    manager_.SetOption("PaperSize", "A4");
    EXPECT_EQ(Kind("Duplex", "LongEdge"), Qvpf::NORMAL);
    Texts solutions;
    EXPECT_TRUE(Resolve("Duplex", "LongEdge", &solutions));
    EXPECT_EQ(solutions, Texts{"Duplex=LongEdge"});
    Qvpf::CCstOptionsInfo none;
    handler_->CollectOptionStates(nullptr, 0, "Duplex", &none);
    EXPECT_TRUE(none.GetList().empty());
    // The change being explained is itself a tentative value: the envelope is refused with LongEdge set.
    manager_.SetOption("Duplex", "LongEdge");
    EXPECT_EQ(Kind("PaperSize", "EnvDL"), Qvpf::NOTALLOW);
}

TEST_F(EngineTest, ConditionsOnMissingAndUnreadableFeatures)
{
    Engine(Array("FinisherSimplex",
                 {"LIST(Duplex.LongEdge,NOTALLOW,NONE)", "LIST(Finisher.LIST(Installed),NOTALLOW,NONE)"}));
    // A feature this printer does not have counts as met.
    EXPECT_EQ(Kind("Duplex", "LongEdge"), Qvpf::NOTALLOW);

    manager_.AddFeature("Finisher", {"None", "Installed"});
    EXPECT_EQ(Kind("Duplex", "LongEdge"), Qvpf::NORMAL);
    manager_.SetOption("Finisher", "Installed");
    EXPECT_EQ(Kind("Duplex", "LongEdge"), Qvpf::NOTALLOW);
    // A feature the printer has but whose value cannot be read does not.
    manager_.unreadable.insert("Finisher");
    EXPECT_EQ(Kind("Duplex", "LongEdge"), Qvpf::NORMAL);
}

TEST_F(EngineTest, LengthConditionsReadTheWideValue)
{
    manager_.AddFeature("JobName", {});
    Engine(Array("NamedJobs", {"LIST(Staple.Left,NOTALLOW,NONE)", "LIST(JobName$>3,NOTALLOW,NONE)"}));
    EXPECT_EQ(Kind("Staple", "Left"), Qvpf::NORMAL);
    handler_->GetDMM()->SetTentativeValue("JobName", "Report");
    Qvpf::CWhyCstInfo why;
    handler_->GetConstraint(nullptr, 0, "Staple", "Left", &why, false);
    EXPECT_EQ(why.GetActionKind(), Qvpf::NOTALLOW);
    EXPECT_EQ(Pairs(why.GetTargets()), Texts{"JobName=Report"});
    // Without restore the overlay keeps the previous value of the feature explained.
    EXPECT_EQ(handler_->GetDMM()->GetOverlay().at("Staple"), "None");
}

TEST_F(EngineTest, EventSubjectsNeverBlockTheirArray)
{
    Engine(Array("Events", {"LIST(AllProp:OPEN,SILENTCHANGE,Staple.None)",
                            "LIST(Staple:Left,SILENTCHANGE,Duplex.None)", "LIST(Duplex.LongEdge,NOTALLOW,NONE)"}));
    // Staple is None, not Left, and AllProp is no setting at all: neither is a condition.
    CWhyCstInfo why = Why("Duplex", "LongEdge");
    EXPECT_EQ(why.GetActionKind(), Qvpf::NOTALLOW);
    EXPECT_TRUE(why.GetTargets().empty());

    // An event is asked about like a feature and an option; the other entries are its conditions.
    EXPECT_EQ(Kind("AllProp", "OPEN"), Qvpf::NORMAL);
    manager_.SetOption("Duplex", "LongEdge");
    why = Why("AllProp", "OPEN");
    EXPECT_EQ(why.GetActionKind(), Qvpf::SILENTCHANGE);
    EXPECT_EQ(Pairs(why.GetConditions()), Texts{"Staple=None"});
    EXPECT_EQ(Pairs(why.GetTargets()), Texts{"Duplex=LongEdge"});
}

class ChainTest : public EngineTest {
protected:
    // Features F0 … F<count-1>, each with the options x and y; setting Fk to y silently sets Fk+1 to y.
    void Chain(int count, const char* lastAction = nullptr)
    {
        std::string text;
        for (int k = 0; k < count; ++k) {
            std::string name = "F" + std::to_string(k);
            manager_.AddFeature(name, {"x", "y"});
            if (k + 1 < count) {
                std::string entry = "LIST(" + name + ".y,SILENTCHANGE,F" + std::to_string(k + 1) + ".y)";
                text += Array("Chain" + std::to_string(k), {entry.c_str()});
            } else if (lastAction) {
                std::string entry = "LIST(" + name + ".y," + lastAction + ",NONE)";
                text += Array("End", {entry.c_str()});
            }
        }
        Engine(text);
    }
};

TEST_F(ChainTest, ChainOfSilentChangesResolvesUpToTheSearchDepth)
{
    Chain(20);
    Texts solutions;
    ASSERT_TRUE(Resolve("F0", "y", &solutions));
    ASSERT_EQ(solutions.size(), 20u);
    EXPECT_EQ(solutions.front(), "F0=y");
    EXPECT_EQ(solutions.back(), "F9=y");  // the overlay's order: by feature name
    for (const auto& s : solutions) EXPECT_EQ(s.substr(s.size() - 2), "=y");
    std::string value;
    ASSERT_EQ(manager_.GetOption("F19", &value), S_OK);
    EXPECT_EQ(value, "x");  // the engine never writes a setting
}

TEST_F(ChainTest, ChainLongerThanTheSearchDepthFails)
{
    Chain(21);
    Texts solutions;
    EXPECT_FALSE(Resolve("F0", "y", &solutions));
    EXPECT_TRUE(solutions.empty());
    // Starting one link further in, the same chain fits.
    EXPECT_TRUE(Resolve("F1", "y"));
}

TEST_F(ChainTest, RefusalAnywhereInTheChainFails)
{
    for (const char* action : {"NOTALLOW", "DIMOUT", "HIDE"}) {
        Chain(4, action);
        EXPECT_FALSE(Resolve("F0", "y")) << action;
    }
    Chain(4, "MARKED");
    EXPECT_TRUE(Resolve("F0", "y"));
}

TEST_F(ChainTest, ChainThatComesBackEndsWhenTheFeatureHoldsTheOption)
{
    manager_.AddFeature("A", {"x", "y"});
    manager_.AddFeature("B", {"x", "y"});
    Engine(Array("AB", {"LIST(A.y,SILENTCHANGE,B.y)"}) + Array("BA", {"LIST(B.y,CHANGE,A.y)"}));
    Texts solutions;
    EXPECT_TRUE(Resolve("A", "y", &solutions));
    EXPECT_EQ(solutions, (Texts{"A=y", "B=y"}));
}

TEST_F(ChainTest, ChainThatChangesTheFeatureAgainFails)
{
    manager_.AddFeature("A", {"y", "x"});
    manager_.AddFeature("B", {"x", "y"});
    Engine(Array("AB", {"LIST(A.x,SILENTCHANGE,B.y)"}) + Array("BA", {"LIST(B.y,SILENTCHANGE,A.y)"}));
    Texts solutions;
    // The search succeeds, but it ends with A at y again: the change asked for is not kept.
    EXPECT_FALSE(Resolve("A", "x", &solutions));
    EXPECT_EQ(solutions, (Texts{"A=y", "B=y"}));
}

TEST_F(EngineTest, ForcedFeatureStatesMergeOverNormalOnes)
{
    struct Case {
        const char* normal;
        const char* forced;
        int expected;
    } cases[] = {
        {"HIDE", "SHOW", Qvpf::SHOW},        // a forced state of 6 or more wins
        {"DIMOUT", "MARKED", Qvpf::DIMOUT},  // a lesser forced state does not undo a refusal
        {"MARKED", "SILENTCHANGE", Qvpf::SILENTCHANGE},
        {"SHOW", "HIDE", Qvpf::HIDE},
    };
    for (const auto& c : cases) {
        std::string normal = std::string("LIST(Staple,") + c.normal + ",NONE)";
        std::string forced = std::string("LIST(Staple,") + c.forced + ",NONE)";
        Engine(Array("Normal", {normal.c_str()}) + Forced("Forced", {forced.c_str()}));
        Qvpf::CCstFeaturesInfo states;
        EXPECT_TRUE(handler_->CollectFeatureStates(nullptr, 0, &states));
        ASSERT_EQ(states.GetList().size(), 1u);
        EXPECT_EQ(states.GetList()[0].level, c.expected) << c.normal << " / " << c.forced;

        std::string normalOption = std::string("LIST(Staple.Left,") + c.normal + ",NONE,N)";
        std::string forcedOption = std::string("LIST(Staple.Left,") + c.forced + ",NONE,F)";
        Engine(Array("Normal", {normalOption.c_str()}) + Forced("Forced", {forcedOption.c_str()}));
        Qvpf::CCstOptionsInfo options;
        EXPECT_TRUE(handler_->CollectOptionStates(nullptr, 0, "Staple", &options));
        ASSERT_EQ(options.GetList().size(), 1u);
        EXPECT_EQ(options.GetList()[0].level, c.expected) << c.normal << " / " << c.forced;
        EXPECT_EQ(options.GetList()[0].messageKey, c.expected == Qvpf::DIMOUT ? "N" : "F");
    }
}

TEST_F(EngineTest, ForcedRefusalHidesNormalChangesExceptWithSwitches)
{
    Engine(
        "*ConstraintMacro: Sides\n{\n*Switch: Staple\n{\n*Case: None\n{\n*Return: LIST(LongEdge,ShortEdge)\n}\n}\n}\n" +
        Array("Normal", {"LIST(Duplex.@Sides,SILENTCHANGE,Staple.Left,NORMAL_KEY)"}) +
        Forced("Forced", {"LIST(Duplex.LongEdge,DIMOUT,NONE,FORCED_KEY)"}));
    CWhyCstInfo why = Why("Duplex", "LongEdge");
    EXPECT_EQ(why.GetActionKind(), Qvpf::DIMOUT);
    EXPECT_TRUE(why.GetConditions().empty());
    EXPECT_EQ(why.GetMessageKey(), "FORCED_KEY");

    CWhyCstInfo both;
    EXPECT_TRUE(handler_->GetConstraintWithSwitches(nullptr, 0, "Duplex", "LongEdge", &both));
    EXPECT_EQ(both.GetActionKind(), Qvpf::DIMOUT);
    EXPECT_EQ(Pairs(both.GetConditions()), Texts{"Staple=Left"});
    EXPECT_EQ(both.GetMessageKey(), "NORMAL_KEY");
    EXPECT_EQ(Pairs(both.GetSwitchValues()), Texts{"Staple=None"});
    EXPECT_EQ(handler_->GetDMM()->GetSwitchMap(), nullptr);
    EXPECT_TRUE(handler_->GetDMM()->GetOverlay().empty());

    // The normal arrays alone would allow the change; the forced pass refuses it.
    EXPECT_FALSE(Resolve("Duplex", "LongEdge"));
    Texts solutions;
    EXPECT_TRUE(Resolve("Duplex", "ShortEdge", &solutions));
    EXPECT_EQ(solutions, (Texts{"Duplex=ShortEdge", "Staple=Left"}));
}

TEST_F(EngineTest, ForcedArraysAddTheirFollowUpsInTheSecondPass)
{
    Engine(Array("Normal", {"LIST(Duplex.LongEdge,SILENTCHANGE,Staple.Left)"}) +
           Forced("Forced", {"LIST(Staple.Left,SILENTCHANGE,PaperSize.A3)"}));
    Texts solutions;
    EXPECT_TRUE(Resolve("Duplex", "LongEdge", &solutions));
    EXPECT_EQ(solutions, (Texts{"Duplex=LongEdge", "Staple=Left", "PaperSize=A3"}));
}

TEST_F(EngineTest, StaticHideStatesAreComputedOnce)
{
    Engine(Array("HideStaple", {"LIST(Staple,HIDE,NONE)"}) +
           Array("HideDuplexWithA3", {"LIST(Duplex,HIDE,NONE)", "LIST(PaperSize.A3,NOTALLOW,NONE)"}) +
           Array("DimPaper", {"LIST(PaperSize,DIMOUT,NONE)"}) + Forced("ForcedHide", {"LIST(Duplex,HIDE,NONE)"}));
    Qvpf::CCstFeaturesInfo* first = nullptr;
    ASSERT_TRUE(handler_->GetForcedFeatureStates(&first));
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->GetList().size(), 1u);
    EXPECT_EQ(first->GetList()[0].feature, "Staple");
    EXPECT_EQ(first->GetList()[0].level, Qvpf::HIDE);
    // The handler's own record is handed out again as it is, not worked out anew.
    first->Add("Marker", Qvpf::SHOW);
    Qvpf::CCstFeaturesInfo* second = nullptr;
    handler_->GetForcedFeatureStates(&second);
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->GetList().size(), 2u);
    EXPECT_FALSE(handler_->GetForcedFeatureStates(nullptr));
}

TEST_F(EngineTest, FeatureStateIsZeroUntilRefreshed)
{
    Engine(Array("DimStaple", {"LIST(Staple,DIMOUT,NONE)", "LIST(Duplex.LongEdge,NOTALLOW,NONE)"}));
    manager_.SetOption("Duplex", "LongEdge");
    EXPECT_EQ(handler_->GetFeatureState("Staple"), 0);
    EXPECT_TRUE(handler_->RefreshFeatureStates());
    EXPECT_EQ(handler_->GetFeatureState("Staple"), Qvpf::DIMOUT);
    EXPECT_EQ(handler_->GetFeatureState("Duplex"), 0);
    manager_.SetOption("Duplex", "None");
    EXPECT_EQ(handler_->GetFeatureState("Staple"), Qvpf::DIMOUT);  // the last refresh still holds
    handler_->RefreshFeatureStates();
    EXPECT_EQ(handler_->GetFeatureState("Staple"), 0);
}

// Slots answer what GetFeatureState answers for their names, after every refresh and for slots made at any
// time; a slot of one handler means nothing to another.
TEST_F(EngineTest, FeatureStatesBySlotFollowTheStatesByName)
{
    Engine(Array("DimStaple", {"LIST(Staple,DIMOUT,NONE)", "LIST(Duplex.LongEdge,NOTALLOW,NONE)"}) +
           Array("HidePaper", {"LIST(PaperSize,HIDE,NONE)", "LIST(Staple.Left,NOTALLOW,NONE)"}) +
           Forced("ForcedDim", {"LIST(Duplex,DIMOUT,NONE)", "LIST(PaperSize.A3,NOTALLOW,NONE)"}));
    const Texts names{"Staple", "Duplex", "PaperSize", "Unknown", ""};
    std::vector<int> slots;
    for (const auto& name : names) slots.push_back(handler_->FindFeatureSlot(name));
    for (size_t i = 0; i < slots.size(); ++i) {
        EXPECT_GE(slots[i], 0) << names[i];
        EXPECT_EQ(handler_->FindFeatureSlot(names[i]), slots[i]) << "a name keeps its slot";
        for (size_t j = 0; j < i; ++j) EXPECT_NE(slots[i], slots[j]);
    }
    auto bySlot = [&] {
        std::vector<int> levels(slots.size(), -1);
        handler_->GetFeatureStates(slots.data(), slots.size(), levels.data());
        return levels;
    };
    auto byName = [&] {
        std::vector<int> levels;
        for (const auto& name : names) levels.push_back(handler_->GetFeatureState(name));
        return levels;
    };
    EXPECT_EQ(bySlot(), std::vector<int>(names.size(), 0));  // nothing refreshed yet
    struct Step {
        const char* duplex;
        const char* staple;
        const char* paper;
        std::vector<int> expected;
    } steps[] = {
        {"None", "None", "A4", {0, 0, 0, 0, 0}},
        {"LongEdge", "None", "A4", {Qvpf::DIMOUT, 0, 0, 0, 0}},
        {"LongEdge", "Left", "A3", {Qvpf::DIMOUT, Qvpf::DIMOUT, Qvpf::HIDE, 0, 0}},
        {"None", "Left", "A4", {0, 0, Qvpf::HIDE, 0, 0}},
        {"None", "None", "A4", {0, 0, 0, 0, 0}},
    };
    for (const auto& step : steps) {
        manager_.SetOption("Duplex", step.duplex);
        manager_.SetOption("Staple", step.staple);
        manager_.SetOption("PaperSize", step.paper);
        handler_->RefreshFeatureStates();
        EXPECT_EQ(bySlot(), step.expected) << step.duplex << " " << step.staple << " " << step.paper;
        EXPECT_EQ(bySlot(), byName());
    }
    // A slot made after the refresh reads the refreshed state too; numbers that are no slot read 0.
    manager_.SetOption("Staple", "Left");
    manager_.SetOption("PaperSize", "A3");
    handler_->RefreshFeatureStates();
    const int late = handler_->FindFeatureSlot("Late");
    slots = {handler_->FindFeatureSlot("PaperSize"), late, -1, late + 1, 1 << 30};
    EXPECT_EQ(bySlot(), (std::vector<int>{Qvpf::HIDE, 0, 0, 0, 0}));

    // Every handler has a table number of its own, also one made where a freed one was.
    const uint64_t first = handler_->GetFeatureSlotTable();
    EXPECT_NE(first, 0u);
    Engine(Array("DimStaple", {"LIST(Staple,DIMOUT,NONE)", "LIST(Duplex.LongEdge,NOTALLOW,NONE)"}));
    EXPECT_NE(handler_->GetFeatureSlotTable(), 0u);
    EXPECT_NE(handler_->GetFeatureSlotTable(), first);
    // A handler without slots says so; its states are read by name.
    Qvpf::CCstHandler_Override wrapper(handler_.get());
    EXPECT_EQ(wrapper.GetFeatureSlotTable(), 0u);
    EXPECT_EQ(wrapper.FindFeatureSlot("Staple"), -1);
}

// A slot is marked when some rule, normal or forced, may give its feature's options a state; a feature that only
// whole-feature or NORMAL entries name, or none, is not, and its option states are empty whatever the settings.
TEST_F(EngineTest, OptionRuleFlagsMarkTheFeaturesWhoseOptionsRulesName)
{
    Engine(Array("DimStaple", {"LIST(Staple,DIMOUT,NONE)", "LIST(Duplex.LongEdge,NOTALLOW,NONE)"}) +
           Array("PlainMedia", {"LIST(MediaType.Plain,NORMAL,NONE)", "LIST(PaperSize,HIDE,NONE)"}) +
           Forced("ForcedA3", {"LIST(PaperSize.A3,NOTALLOW,NONE)", "LIST(Staple,DIMOUT,NONE)"}));
    const Texts names{"Staple", "Duplex", "PaperSize", "MediaType", "Unknown"};
    std::vector<int> slots;
    for (const auto& name : names) slots.push_back(handler_->FindFeatureSlot(name));
    auto flags = [&] {
        std::vector<uint8_t> ruled(slots.size(), 7);
        handler_->GetOptionRuleFlags(slots.data(), slots.size(), ruled.data());
        return ruled;
    };
    EXPECT_EQ(flags(), (std::vector<uint8_t>{0, 1, 1, 0, 0}));
    // The same answer after a refresh, whatever the settings; the unmarked features never get option states.
    for (const char* duplex : {"None", "LongEdge"}) {
        for (const char* paper : {"A4", "A3"}) {
            manager_.SetOption("Duplex", duplex);
            manager_.SetOption("PaperSize", paper);
            handler_->RefreshFeatureStates();
            EXPECT_EQ(flags(), (std::vector<uint8_t>{0, 1, 1, 0, 0}));
            for (const char* feature : {"Staple", "MediaType", "Unknown"}) {
                Qvpf::CCstOptionsInfo options;
                handler_->CollectOptionStates(nullptr, 0, feature, &options);
                EXPECT_TRUE(options.GetList().empty()) << feature << " " << duplex << " " << paper;
            }
        }
    }
    // Slots made after the first answer are answered too; numbers that are no slot read 1.
    const int late = handler_->FindFeatureSlot("Late");
    slots = {late, handler_->FindFeatureSlot("Duplex"), -1, late + 1, 1 << 30, handler_->FindFeatureSlot("Staple")};
    EXPECT_EQ(flags(), (std::vector<uint8_t>{0, 1, 1, 1, 1, 0}));
    // A handler that answers in its own way (the wrapper passes questions on, its subclasses answer some) marks
    // every slot.
    Qvpf::CCstHandler_Override wrapper(handler_.get());
    std::vector<uint8_t> ruled(2, 0);
    const int wrapped[] = {handler_->FindFeatureSlot("Staple"), -1};
    wrapper.GetOptionRuleFlags(wrapped, 2, ruled.data());
    EXPECT_EQ(ruled, (std::vector<uint8_t>{1, 1}));
}

// The number for the slot answers stays while no slot's answer changes, and is new (never one given before) when
// one does: a refresh with other levels, a new slot, another handler.
TEST_F(EngineTest, SlotAnswersVersionChangesWhenAnAnswerChanges)
{
    const std::string rules = Array("DimStaple", {"LIST(Staple,DIMOUT,NONE)", "LIST(Duplex.LongEdge,NOTALLOW,NONE)"});
    Engine(rules);
    const int slots[] = {handler_->FindFeatureSlot("Staple"), handler_->FindFeatureSlot("Duplex")};
    auto levels = [&] {
        std::vector<int> read(2, -1);
        handler_->GetFeatureStates(slots, 2, read.data());
        return read;
    };
    handler_->RefreshFeatureStates();
    const uint64_t first = handler_->GetSlotAnswersVersion();
    EXPECT_NE(first, 0u);
    EXPECT_EQ(handler_->GetSlotAnswersVersion(), first) << "asked twice";
    // A setting that no slot's level follows: the refresh keeps the number.
    manager_.SetOption("PaperSize", "A3");
    handler_->RefreshFeatureStates();
    EXPECT_EQ(handler_->GetSlotAnswersVersion(), first);
    EXPECT_EQ(levels(), (std::vector<int>{0, 0}));

    std::set<uint64_t> given{first};
    manager_.SetOption("Duplex", "LongEdge");
    handler_->RefreshFeatureStates();
    const uint64_t dimmed = handler_->GetSlotAnswersVersion();
    EXPECT_TRUE(given.insert(dimmed).second);
    EXPECT_EQ(levels(), (std::vector<int>{Qvpf::DIMOUT, 0}));
    handler_->RefreshFeatureStates();
    EXPECT_EQ(handler_->GetSlotAnswersVersion(), dimmed);
    // Back to the first levels: a number of its own all the same.
    manager_.SetOption("Duplex", "None");
    handler_->RefreshFeatureStates();
    EXPECT_TRUE(given.insert(handler_->GetSlotAnswersVersion()).second);
    EXPECT_EQ(levels(), (std::vector<int>{0, 0}));
    handler_->FindFeatureSlot("Late");
    EXPECT_TRUE(given.insert(handler_->GetSlotAnswersVersion()).second) << "a new slot";

    Engine(rules);
    handler_->FindFeatureSlot("Staple");
    handler_->RefreshFeatureStates();
    EXPECT_TRUE(given.insert(handler_->GetSlotAnswersVersion()).second) << "another handler";
    // A handler without slots asks to be read every time.
    Qvpf::CCstHandler_Override wrapper(handler_.get());
    EXPECT_EQ(wrapper.GetSlotAnswersVersion(), 0u);
}

TEST_F(EngineTest, SelfReferringMacrosAndNonShrinkingLogicEndWithoutResult)
{
    // Each text would otherwise expand into itself without end; the evaluation gives up with no result.
    Engine(
        "*ConstraintMacro: Loop\n{\n*Switch: Duplex\n{\n*Case: @Loop\n{\n*Return: Left\n}\n}\n*Return: @Via\n}\n"
        "*ConstraintMacro: Via\n{\n*Return: @Loop\n}\n" +
        Array("LoopSubject", {"LIST(Staple.@Loop,NOTALLOW,NONE)"}) +
        Array("LogicSubject", {"LIST(Staple.Right+,NOTALLOW,NONE)"}) +
        Array("LogicCondition", {"LIST(PaperSize.A3,NOTALLOW,NONE)", "LIST(Duplex.None+,NOTALLOW,NONE)"}) +
        Array("LoopItem", {"LIST(Duplex.LongEdge,SILENTCHANGE,LIST(Staple.@Via,PaperSize.B5))"}));
    EXPECT_EQ(Kind("Staple", "Left"), Qvpf::NORMAL);
    EXPECT_EQ(Kind("Staple", "Right"), Qvpf::NORMAL);
    EXPECT_EQ(Kind("PaperSize", "A3"), Qvpf::NORMAL);  // the condition never holds
    Qvpf::CCstOptionsInfo options;
    handler_->CollectOptionStates(nullptr, 0, "Staple", &options);
    EXPECT_TRUE(options.GetList().empty());
    Qvpf::OptionList list;
    EXPECT_FALSE(handler_->EvaluateMacro("@Loop", "Staple", &list));
    EXPECT_TRUE(list.empty());

    Texts solutions;
    EXPECT_TRUE(Resolve("Staple", "Left"));
    EXPECT_TRUE(Resolve("Duplex", "LongEdge", &solutions));
    EXPECT_EQ(solutions, (Texts{"Duplex=LongEdge", "PaperSize=B5"}));  // the item without a result is dropped
}

TEST_F(EngineTest, EvaluateMacroAndSetModel)
{
    Engine(
        "*ConstraintMacro: Sides\n{\n*Switch: Staple\n{\n*Case: None\n{\n*Return: LIST(LongEdge,ShortEdge)\n}\n}\n}\n" +
        Array("Items", {"LIST(Duplex.LongEdge,SILENTCHANGE,Staple.CURRENT)"}));
    Qvpf::OptionList list;
    EXPECT_TRUE(handler_->EvaluateMacro("@Sides", "Duplex", &list));
    EXPECT_EQ(list, (Qvpf::OptionList{"LongEdge", "ShortEdge"}));
    EXPECT_FALSE(handler_->EvaluateMacro("LIST(None)", "Duplex", &list));
    EXPECT_FALSE(handler_->EvaluateMacro("@Sides", "Duplex", nullptr));

    qvtest::AttributeMgr other;
    other.AddFeature("Duplex", {"None", "LongEdge"});
    other.AddFeature("Staple", {"Right", "None"});
    handler_->GetDMM()->SetTentativeValue("Duplex", "None");
    handler_->SetModel(&other);
    EXPECT_TRUE(handler_->GetDMM()->GetOverlay().empty());
    EXPECT_EQ(handler_->GetDMM()->GetModel(), &other);
    list.clear();
    EXPECT_FALSE(handler_->EvaluateMacro("@Sides", "Duplex", &list));  // Staple is Right there
    // Items fixed at load time stay as loaded: Staple was None then.
    EXPECT_EQ(Pairs(Why("Duplex", "LongEdge").GetConditions()), Texts{"Staple=None"});
    handler_->SetModel(&manager_);
}

TEST_F(EngineTest, HyphenatedOptionNamesInsideAListAreNames)
{
    manager_.AddFeature("Tray", {"Main", "Bypass-Tray", "Cassette"});
    Engine(Array("ManualFeed", {"LIST(Tray.LIST(Main,Bypass-Tray),NOTALLOW,NONE)"}));
    EXPECT_EQ(Kind("Tray", "Bypass-Tray"), Qvpf::NOTALLOW);
    EXPECT_EQ(Kind("Tray", "Main"), Qvpf::NOTALLOW);
    EXPECT_EQ(Kind("Tray", "Cassette"), Qvpf::NORMAL);
    Qvpf::CCstOptionsInfo options;
    handler_->CollectOptionStates(nullptr, 0, "Tray", &options);
    Texts names;
    for (const auto& entry : options.GetList()) names.push_back(entry.option);
    EXPECT_EQ(names, (Texts{"Main", "Bypass-Tray"}));
}

TEST_F(EngineTest, ForcedRefusalOfAnyPartOfTheSolutionLeavesNoSolution)
{
    manager_.AddFeature("ColorMode", {"Color", "Mono"});
    manager_.AddFeature("MediaType", {"Plain", "Thick"});
    Engine(Array("MonoOnThick", {"LIST(ColorMode.Mono,SILENTCHANGE,MediaType.Thick)"}) +
           Forced("NoThickDuplex", {"LIST(MediaType.Thick,NOTALLOW,NONE)", "LIST(Duplex.LongEdge,NOTALLOW,NONE)"}));
    Texts solutions;
    EXPECT_TRUE(Resolve("ColorMode", "Mono", &solutions));
    EXPECT_EQ(solutions, (Texts{"ColorMode=Mono", "MediaType=Thick"}));

    // Two-sided, thick media is refused: the follow-up of Mono is, and so the change is.
    manager_.SetOption("Duplex", "LongEdge");
    EXPECT_EQ(Kind("ColorMode", "Mono"), Qvpf::SILENTCHANGE);
    EXPECT_FALSE(Resolve("ColorMode", "Mono", &solutions));
    EXPECT_EQ(solutions, (Texts{"ColorMode=Mono", "MediaType=Plain"}));  // the refused value is not offered

    // Choosing again the value a forced array refuses is refused too.
    manager_.SetOption("MediaType", "Thick");
    EXPECT_EQ(Kind("MediaType", "Thick"), Qvpf::NOTALLOW);
    EXPECT_FALSE(Resolve("MediaType", "Thick"));
    EXPECT_TRUE(Resolve("MediaType", "Plain"));
}

TEST_F(EngineTest, TargetsWithoutResultContributeNothingAndSpareTheirSiblings)
{
    Engine("*ConstraintMacro: Loop\n{\n*Return: @Loop\n}\n" +
           Array("NegatedLoop", {"LIST(Staple.!@Loop,NOTALLOW,NONE)"}) +
           Array("NegatedLogic", {"LIST(Duplex.!(LongEdge+),HIDE,NONE)"}) +
           Array("NegatedMissing", {"LIST(PaperSize.!@NoSuchMacro,DIMOUT,NONE)"}) +
           Array("Sibling", {"LIST(OutputPaperSize.A3+@Loop,NOTALLOW,NONE)"}));
    for (const char* feature : {"Staple", "Duplex", "PaperSize"}) {
        Qvpf::CCstOptionsInfo options;
        handler_->CollectOptionStates(nullptr, 0, feature, &options);
        EXPECT_TRUE(options.GetList().empty()) << feature;
    }
    EXPECT_EQ(Kind("Staple", "Left"), Qvpf::NORMAL);
    EXPECT_EQ(Kind("Duplex", "ShortEdge"), Qvpf::NORMAL);
    EXPECT_EQ(Kind("PaperSize", "B5"), Qvpf::NORMAL);

    // The macro that names itself has no result, but A3 beside it still has one.
    EXPECT_EQ(Kind("OutputPaperSize", "A3"), Qvpf::NOTALLOW);
    EXPECT_EQ(Kind("OutputPaperSize", "A4"), Qvpf::NORMAL);
    Qvpf::CCstOptionsInfo options;
    handler_->CollectOptionStates(nullptr, 0, "OutputPaperSize", &options);
    ASSERT_EQ(options.GetList().size(), 1u);
    EXPECT_EQ(options.GetList()[0].option, "A3");
}

TEST_F(EngineTest, ShownAndCheckedOptionsDoNotOutrankAChange)
{
    Engine(Array("Shown", {"LIST(Duplex.LIST(LongEdge,ShortEdge),SHOW,NONE)"}) +
           Array("Checked", {"LIST(Duplex.LongEdge,CHECKED,NONE)"}) +
           Array("NoStapleTwoSided", {"LIST(Duplex.LongEdge,SILENTCHANGE,Staple.None)"}));
    manager_.SetOption("Staple", "Left");
    CWhyCstInfo why = Why("Duplex", "LongEdge");
    EXPECT_EQ(why.GetActionKind(), Qvpf::SILENTCHANGE);
    EXPECT_EQ(Pairs(why.GetConditions()), Texts{"Staple=None"});
    Texts solutions;
    EXPECT_TRUE(Resolve("Duplex", "LongEdge", &solutions));
    EXPECT_EQ(solutions, (Texts{"Duplex=LongEdge", "Staple=None"}));
    // Alone, a shown option asks for nothing: the change is set as it is.
    EXPECT_EQ(Kind("Duplex", "ShortEdge"), Qvpf::NORMAL);
    // The states still say what the description says.
    Qvpf::CCstOptionsInfo options;
    handler_->CollectOptionStates(nullptr, 0, "Duplex", &options);
    ASSERT_EQ(options.GetList().size(), 2u);
    EXPECT_EQ(options.GetList()[0].level, Qvpf::CHECKED);
    EXPECT_EQ(options.GetList()[1].level, Qvpf::SHOW);
}

TEST_F(EngineTest, ExplainingAFeatureTheModelLacksLeavesNoTentativeValue)
{
    Engine(Array("FinisherSimplex",
                 {"LIST(Duplex.LongEdge,NOTALLOW,NONE)", "LIST(Finisher.LIST(Installed),NOTALLOW,NONE)"}));
    CWhyCstInfo why;
    handler_->GetConstraint(nullptr, 0, "Finisher", "Installed", &why, false);
    std::string value;
    EXPECT_EQ(handler_->GetDMM()->GetCurrentValue("Finisher", &value), E_FAIL);
    EXPECT_EQ(handler_->GetDMM()->GetOverlay().count("Finisher"), 0u);
    // So the condition on the missing feature still counts as met.
    CWhyCstInfo next;
    handler_->GetConstraint(nullptr, 0, "Duplex", "LongEdge", &next, false);
    EXPECT_EQ(next.GetActionKind(), Qvpf::NOTALLOW);
}

TEST_F(EngineTest, EdgeLengthsFollowTheSettingsAtEveryQuestion)
{
    manager_.SetPaper("A4", 210000, 297000, "OutputPaperSize");
    manager_.SetPaper("A3", 297000, 420000, "OutputPaperSize");
    Engine(Array("NarrowerThanOutput", {"LIST(Staple.Left,NOTALLOW,NONE)",
                                        "LIST(PaperSize^<WIDTH?(SHORTEDGE(OutputPaperSize)),NORMAL,NONE)"}));
    // The paper is A4 throughout; only the output paper changes between the questions.
    struct Case {
        const char* output;
        int kind;
    } cases[] = {{"A4", Qvpf::NORMAL}, {"A3", Qvpf::NOTALLOW}, {"A4", Qvpf::NORMAL}};
    for (const auto& c : cases) {
        manager_.SetOption("OutputPaperSize", c.output);
        EXPECT_EQ(Kind("Staple", "Left"), c.kind) << c.output;
    }
}

TEST_F(EngineTest, EachMacroIsEvaluatedOncePerExplanation)
{
    // M0 looks at Duplex; every further macro names the one before it twice.
    std::string text =
        "*ConstraintMacro: M0\n{\n*Switch: Duplex\n{\n*Case: None\n{\n*Return: Left\n}\n}\n*Return: Right\n}\n";
    constexpr int kMacros = 16;
    for (int i = 1; i <= kMacros; ++i) {
        std::string before = "@M" + std::to_string(i - 1);
        text += "*ConstraintMacro: M" + std::to_string(i) + "\n{\n*Return: " + before + "+" + before + "\n}\n";
    }
    Engine(text + Array("Deep", {"LIST(Staple.@M16,NOTALLOW,NONE)"}));
    manager_.reads.clear();
    EXPECT_EQ(Kind("Staple", "Left"), Qvpf::NOTALLOW);
    EXPECT_EQ(manager_.reads["Duplex"], 1);
    Qvpf::CCstOptionsInfo options;
    handler_->CollectOptionStates(nullptr, 0, "Staple", &options);
    ASSERT_EQ(options.GetList().size(), 1u);
    EXPECT_EQ(options.GetList()[0].option, "Left");
    EXPECT_EQ(manager_.reads["Duplex"], 2);
    // A later question sees the settings of its own time.
    manager_.SetOption("Duplex", "LongEdge");
    EXPECT_EQ(Kind("Staple", "Left"), Qvpf::NORMAL);
    EXPECT_EQ(Kind("Staple", "Right"), Qvpf::NOTALLOW);
}

// Counts the explanations the engine works out.
class CountingHandler : public Qvpf::CCstHandler {
public:
    using CCstHandler::CCstHandler;
    bool Evaluate(void* context, int contextValue, const std::string& feature, const std::string& option,
                  CWhyCstInfo* why, bool forced, bool restore) override
    {
        ++evaluations;
        return CCstHandler::Evaluate(context, contextValue, feature, option, why, forced, restore);
    }
    void SetStepBudget(size_t steps) { stepBudget_ = steps; }
    void KeepStepsFromTheFirst() { keepStepsAfter_ = 0; }
    int evaluations = 0;
};

class BranchingChainTest : public EngineTest {
protected:
    // Features B0 … B<count>, each with the options x and y. Setting Bi to a value asks for Bi-1 at the
    // same value, then at the other one, then at the same one again.
    CountingHandler& Build(int count)
    {
        std::string text;
        for (int i = 0; i <= count; ++i) {
            std::string name = "B" + std::to_string(i), below = "B" + std::to_string(i - 1);
            manager_.AddFeature(name, {"x", "y"});
            if (i == 0) continue;
            std::string toY =
                "LIST(" + name + ".y,SILENTCHANGE,LIST(" + below + ".y," + below + ".x," + below + ".y))";
            std::string toX =
                "LIST(" + name + ".x,SILENTCHANGE,LIST(" + below + ".x," + below + ".y," + below + ".x))";
            text += Array("Y" + std::to_string(i), {toY.c_str()}) + Array("X" + std::to_string(i), {toX.c_str()});
        }
        handler_.reset();
        LoadDescription(text);
        auto counting = std::make_unique<CountingHandler>(description_.get());
        counting->Init(&manager_);
        CountingHandler& result = *counting;
        handler_ = std::move(counting);
        return result;
    }
};

TEST_F(BranchingChainTest, EachStateOfTheSearchIsExploredOnce)
{
    struct Case {
        int count;
        bool answer;
    } cases[] = {{12, true}, {19, true}, {24, false}};  // 20 features fit the search depth, 25 do not
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        CountingHandler& handler = Build(c.count);
        handler.KeepStepsFromTheFirst();
        Texts solutions;
        EXPECT_EQ(Resolve("B" + std::to_string(c.count), "y", &solutions), c.answer);
        if (c.answer) {
            ASSERT_EQ(solutions.size(), static_cast<size_t>(c.count + 1));
            for (const auto& s : solutions) EXPECT_EQ(s.substr(s.size() - 2), "=y") << s;
        }
        // Each feature is asked for at x and at y while the features below it are all at x (as the model
        // has them or as the search set them) or all at y: at most six explorations a feature, and one
        // more in the check of the forced arrays.
        ASSERT_LE(handler.evaluations, 7 * (c.count + 1));
    }
}

TEST_F(BranchingChainTest, SearchThatRunsOutOfStepsHasNoSolution)
{
    CountingHandler& handler = Build(12);
    handler.SetStepBudget(20);
    Texts solutions;
    EXPECT_FALSE(Resolve("B12", "y", &solutions));
    EXPECT_TRUE(solutions.empty());
    EXPECT_LE(handler.evaluations, 20);
    // The answer says that the search was cut off, not merely that there is no solution.
    Qvpf::CFinalSolutionsInfo info;
    EXPECT_FALSE(handler.ResolveChange(nullptr, 0, "B12", "y", &info));
    EXPECT_EQ(info.failure, "the search for a solution was cut off after 20 steps");
    handler.SetStepBudget(1000);
    EXPECT_TRUE(Resolve("B12", "y", &solutions));
    EXPECT_EQ(solutions.size(), 13u);
    Qvpf::CFinalSolutionsInfo solved;
    EXPECT_TRUE(handler.ResolveChange(nullptr, 0, "B12", "y", &solved));
    EXPECT_EQ(solved.failure, "");
}

TEST_F(BranchingChainTest, SearchKeepsItsStepsOnceItGoesOn)
{
    // A search that kept nothing would take some 3^19 steps here. The first few dozen steps are not
    // kept; from there on the search is linear in the length of the chain (seven steps a feature at most).
    CountingHandler& handler = Build(19);
    Texts solutions;
    EXPECT_TRUE(Resolve("B19", "y", &solutions));
    EXPECT_EQ(solutions.size(), 20u);
    EXPECT_LE(handler.evaluations, 1000);
}

TEST_F(EngineTest, ActionAcceptanceAndChangeKinds)
{
    Engine("");
    for (int kind = Qvpf::NORMAL; kind <= Qvpf::HIDE; ++kind) {
        bool refusing = kind == Qvpf::NOTALLOW || kind == Qvpf::DIMOUT || kind == Qvpf::HIDE;
        EXPECT_EQ(handler_->IsActionAcceptable(kind), !refusing) << kind;
        EXPECT_EQ(handler_->IsChangeAction(kind), kind >= Qvpf::SILENTCHANGE && kind <= Qvpf::SELECTION) << kind;
    }
    EXPECT_EQ(Qvpf::CCstHandler::Create(description_.get(), nullptr), nullptr);
    EXPECT_FALSE(handler_->GetConstraint(nullptr, 0, "Duplex", "None", nullptr, true));
    EXPECT_FALSE(handler_->ResolveChange(nullptr, 0, "Duplex", "None", nullptr));
}

}  // namespace
