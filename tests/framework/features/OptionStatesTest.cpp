/*
 * Checks how locks, constraint answers and the layout tree decide which options can be chosen and
 * what a group reset changes. The functions under test get a scripted facade placed over a
 * map-based device model. Constraint and layout questions are answered from maps that the test
 * fills, while current options and attributes come from the model beneath. A test therefore
 * prepares both objects, calls through the facade and reads the outcome back from the model.
 */
#include "framework/features/OptionStates.h"

#include <gtest/gtest.h>

#include <map>

#include "framework/constraints/ConstraintText.h"
#include "support/ForwardingDataMgr.h"
#include "support/MapDeviceModelMgr.h"
#include "support/TempRoot.h"

namespace {

// A facade with the constraint answers and a layout tree that a test sets.
class ScriptedDataMgr : public qvtest::ForwardingDataMgr {
public:
    using ForwardingDataMgr::ForwardingDataMgr;

    // One scripted constraint answer: how strong the objection is and which feature values cause
    // it.
    struct Why {
        int kind = 0;
        std::vector<std::pair<std::string, std::string>> targets;
    };
    // Keyed by option alone, as the feature argument is ignored. Options scripted here need names
    // that no other feature in the test shares; the same holds for solutions.
    std::map<std::string, Why> why;                                                     // by option
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> solutions;  // by option
    std::map<std::string, std::vector<std::pair<std::string, int>>> states;             // by feature
    std::map<std::string, std::list<std::string>> layout;                               // node -> children
    std::map<std::string, std::vector<std::string>> layoutFeatures;                     // node -> features
    // Counts layout queries so that a test can put a bound on the walk through the tree.
    int layoutReads = 0;

    bool GetConstraintDefault(void*, int, const std::string&, const std::string& option,
                              Qvpf::CWhyCstInfo* out) override
    {
        auto it = why.find(option);
        // An option without a script has no constraint, reported as false with the output
        // untouched.
        if (it == why.end()) return false;
        out->SetActionKind(it->second.kind);
        // The targets take the same kind as the whole answer, so one number decides whether the
        // option is refused or just marked.
        for (const auto& [feature, value] : it->second.targets) out->AddTarget(feature, value, it->second.kind);
        return true;
    }
    // Gives the settings that would follow if the option were chosen, which is how a choice can
    // move some other feature.
    bool ResolveWithFollowUps(void*, int, const std::string&, const std::string& option,
                              Qvpf::CFinalSolutionsInfo* out) override
    {
        auto it = solutions.find(option);
        if (it == solutions.end()) return false;
        for (const auto& [feature, value] : it->second) out->SetSolution(feature, value);
        return true;
    }
    bool CollectOptionStates(void*, int, const std::string& feature, Qvpf::CCstOptionsInfo* out) override
    {
        auto it = states.find(feature);
        if (it == states.end()) return false;
        for (const auto& [option, level] : it->second) out->Add(option, level, "");
        return true;
    }
    bool EnumLayout(const std::string& node, std::list<std::string>* names, bool) override
    {
        // Counted before the lookup, so a query for a node without children counts too.
        ++layoutReads;
        auto it = layout.find(node);
        if (it == layout.end()) return false;
        // Appends to the caller's list, so names already in it stay.
        names->insert(names->end(), it->second.begin(), it->second.end());
        return true;
    }
    bool GetFeatures(const std::string& node, std::vector<std::string>* features) override
    {
        auto it = layoutFeatures.find(node);
        // A node that only groups other nodes reports false here, and the reset must still go on
        // to its children.
        if (it == layoutFeatures.end()) return false;
        features->insert(features->end(), it->second.begin(), it->second.end());
        return true;
    }
};

class OptionStatesTest : public ::testing::Test {
protected:
    OptionStatesTest()
    {
        // The first option listed is the current one until a test sets another: Duplex starts at
        // None.
        manager_.AddFeature("Duplex", {"None", "LongEdge", "ShortEdge"});
        manager_.AddFeature("PaperSize", {"A4", "A3", "Letter"});
        manager_.AddFeature("Staple", {"Off", "On"});
    }
    // The administrator locks a feature to a value.
    void Lock(const std::string& feature, const std::string& value)
    {
        // A lock needs both attributes, the flag and the value it holds the feature to. The
        // current option is left alone, so it can differ from the locked value.
        manager_.featureAttributes[{feature, "*CustomizeFlag:"}] = "NotChange";
        manager_.featureAttributes[{feature, "DefaultOption"}] = value;
    }
    std::string Current(const std::string& feature)
    {
        std::string option;
        manager_.GetOption(feature, &option);
        return option;
    }
    qvtest::TempRoot root_;
    qvtest::MapDeviceModelMgr manager_;
    // Declared after manager_, so it is built later and destroyed before the model it points to.
    ScriptedDataMgr data_{&manager_};
};

TEST_F(OptionStatesTest, EverythingIsSelectableOnAPlainDriver)
{
    // The driver is not marked as customized, so this lock has no effect even though LongEdge
    // differs from the locked value.
    Lock("Duplex", "None");
    EXPECT_TRUE(Qvpf::IsOptionSelectable(&data_, "Duplex", "LongEdge"));
}

TEST_F(OptionStatesTest, LocksDecideOnACustomizedDriver)
{
    // This global attribute is what makes the locks count.
    manager_.globalAttributes["*CustomizedDriver:"] = "True";
    Lock("Duplex", "LongEdge");
    struct Case {
        const char* feature;
        const char* option;
        bool expected;
    };
    // Duplex is locked to LongEdge while its current option is None.
    data_.why["A3"] = {Qvpf::NOTALLOW, {{"Duplex", "LongEdge"}}};
    // Same target as A3 but a weaker kind, so the two rows differ in nothing except the strength
    // of the objection.
    data_.why["Letter"] = {Qvpf::MARKED, {{"Duplex", "LongEdge"}}};
    // On and A4 have no scripted constraint, so their solutions decide. On would move Duplex to
    // ShortEdge, away from its lock, and is refused. A4 would move it to LongEdge, the locked
    // value, and passes although Duplex stands at None now.
    data_.solutions["On"] = {{"Duplex", "ShortEdge"}};
    data_.solutions["A4"] = {{"Duplex", "LongEdge"}};
    const Case cases[] = {
        {"Duplex", "ShortEdge", false},  // locked elsewhere
        {"Duplex", "LongEdge", true},    // the locked value itself
        {"Duplex", "None", true},        // the current option
        {"PaperSize", "A3", false},      // refused because of the locked value
        {"PaperSize", "Letter", true},   // only marked: no refusal
        {"Staple", "On", false},         // would move the locked feature
        {"PaperSize", "A4", true},       // moves it to its locked value: allowed
    };
    for (const Case& c : cases)
        EXPECT_EQ(Qvpf::IsOptionSelectable(&data_, c.feature, c.option), c.expected) << c.feature << "=" << c.option;
}

TEST_F(OptionStatesTest, MarkedAndListedOptions)
{
    // Only the MARKED level counts as marked; a dimmed option is a different state.
    data_.states["Duplex"] = {{"None", Qvpf::MARKED}, {"LongEdge", Qvpf::DIMOUT}};
    EXPECT_TRUE(Qvpf::IsOptionMarked(&data_, "Duplex", "None"));
    EXPECT_FALSE(Qvpf::IsOptionMarked(&data_, "Duplex", "LongEdge"));
    // Duplex stands at None, which is the marked option.
    EXPECT_TRUE(Qvpf::IsCurrentOptionMarked(&data_, "Duplex"));
    EXPECT_FALSE(Qvpf::IsCurrentOptionMarked(&data_, "Unknown"));
    // Staple is a real feature without collected states, and a missing answer means not marked.
    EXPECT_FALSE(Qvpf::IsOptionMarked(&data_, "Staple", "Off"));

    // Listed means that the current value is among the feature's own options; an unknown feature
    // has neither.
    EXPECT_TRUE(Qvpf::IsCurrentOptionListed(&data_, "PaperSize"));
    EXPECT_FALSE(Qvpf::IsCurrentOptionListed(&data_, "Unknown"));
}

TEST_F(OptionStatesTest, GroupResetSetsEveryFeatureBelowTheNodeDepthFirst)
{
    // Each feature starts away from its default, since a reset that did nothing would otherwise
    // pass unnoticed.
    manager_.SetOption("Duplex", std::string("ShortEdge"));
    manager_.SetOption("PaperSize", std::string("Letter"));
    manager_.SetOption("Staple", std::string("On"));
    // The attribute wins over the first listed option, so PaperSize goes to A3 and not to A4.
    // Duplex has no such attribute and returns to None.
    manager_.featureAttributes[{"PaperSize", "DefaultOption"}] = "A3";
    // Tab, Group1 and Group2 lead to features at different depths. Duplex is two levels below
    // Group1's parent, so a walk over direct children alone would miss it.
    data_.layout["Tab"] = {"Group1", "Group2"};
    data_.layout["Group1"] = {"Inner"};
    data_.layoutFeatures["Inner"] = {"Duplex"};
    // A feature the model does not know must not make the whole reset fail.
    data_.layoutFeatures["Group2"] = {"PaperSize", "Unknown"};
    EXPECT_TRUE(Qvpf::ResetGroupToDefaults(&data_, "Tab"));
    EXPECT_EQ(Current("Duplex"), "None");
    EXPECT_EQ(Current("PaperSize"), "A3");
    EXPECT_EQ(Current("Staple"), "On");  // not below the node
}

TEST_F(OptionStatesTest, GroupResetWalksALayoutThatNamesItselfOnce)
{
    manager_.SetOption("Duplex", std::string("ShortEdge"));
    data_.layout["Tab"] = {"Loop"};
    // The node leads back to its parent and to itself. A walk that did not remember visited nodes
    // would never end.
    data_.layout["Loop"] = {"Tab", "Loop"};
    data_.layoutFeatures["Loop"] = {"Duplex"};
    EXPECT_TRUE(Qvpf::ResetGroupToDefaults(&data_, "Tab"));
    EXPECT_EQ(Current("Duplex"), "None");
    // Two distinct nodes allow two reads at most, one for Tab and one for Loop.
    EXPECT_LE(data_.layoutReads, 2);
}

}  // namespace
