// The sample model's special pages as the rule checks and the constraint engine find them: the rule settings,
// the macros the rules read (each naming options its feature has), and the constraints that show a broken rule
// on the sheets.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/constraints/ConstraintText.h"
#include "framework/constraints/CstHandler.h"
#include "framework/constraints/CstOptionsInfo.h"
#include "support/SampleManager.h"

namespace qvtest {
namespace {

using Names = std::vector<std::string>;

class SampleSpecialPagesTest : public SampleManagerTest {
protected:
    void SetUp() override
    {
        SampleManagerTest::SetUp();
        if (HasFatalFailure()) return;
        handler_ = Qvpf::CCstHandler::Create(description_, &Manager());
        ASSERT_NE(handler_, nullptr);
    }
    Names Options(const std::string& feature)
    {
        Names options;
        EXPECT_EQ(Manager().EnumOptions(feature, &options, 0), S_OK) << feature;
        return options;
    }
    std::string Attribute(const std::string& feature, const char* key)
    {
        std::vector<std::string> values;
        if (FAILED(Manager().GetFeatureAttribute(feature, key, &values)) || values.empty()) return "<none>";
        return values.front();
    }
    // The options of the feature the constraints dim, in the feature's order.
    Names Dimmed(const std::string& feature)
    {
        Qvpf::CCstOptionsInfo states;
        EXPECT_TRUE(handler_->CollectOptionStates(nullptr, 0, feature, &states));
        Names dimmed;
        for (const std::string& option : Options(feature)) {
            const auto& list = states.GetList();
            auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.option == option; });
            if (it != list.end() && it->level == Qvpf::DIMOUT) dimmed.push_back(option);
        }
        return dimmed;
    }

    std::unique_ptr<Qvpf::CCstHandler> handler_;
};

TEST_F(SampleSpecialPagesTest, RuleSettingsHoldTrueOrFalseAndStartFalse)
{
    Names features;
    ASSERT_EQ(Manager().EnumFeatures(&features), S_OK);
    int rules = 0;
    for (const std::string& feature : features) {
        if (!feature.starts_with("SP_CNST_")) continue;
        ++rules;
        EXPECT_EQ(Options(feature), (Names{"True", "False"})) << feature;
        EXPECT_EQ(Attribute(feature, "*DefaultOption:"), "False") << feature;
        std::string current;
        EXPECT_EQ(Manager().GetOption(feature, &current), S_OK) << feature;
        EXPECT_EQ(current, "False") << feature;
    }
    EXPECT_EQ(rules, 250);
}

// A macro that names an option its feature lacks would leave that paper out of the list without a word.
TEST_F(SampleSpecialPagesTest, MacrosNameOptionsOfTheFeatureTheyAreReadOn)
{
    Names macros;
    description_->EnumValueList(nullptr, &macros, "*ConstraintMacro:", false);
    int checked = 0;
    for (const std::string& macro : macros) {
        // Size ranges of custom paper are no option lists.
        if (macro.find("_Custom_") != std::string::npos) continue;
        std::string feature;
        if (macro.starts_with("CM_PaperSize_")) feature = "PaperSize";
        else if (macro.starts_with("CM_PaperType_") || macro.starts_with("CM_SPPaperSize_CanSelectBy_SPPaperType_"))
            feature = "PaperType";
        else continue;
        SCOPED_TRACE(macro);
        ++checked;
        Qvpf::OptionList listed;
        ASSERT_TRUE(handler_->EvaluateMacro("@" + macro, feature, &listed));
        const Names options = Options(feature);
        for (const std::string& option : listed)
            EXPECT_NE(std::find(options.begin(), options.end(), option), options.end()) << option;
    }
    // The 52 the rule checks read, and those of the sample's other settings.
    EXPECT_GE(checked, 52);
}

TEST_F(SampleSpecialPagesTest, ABrokenRuleDimsTheOptionsItForbids)
{
    struct Case {
        const char* rule;
        const char* feature;
        Names dimmed;
    };
    const Case cases[] = {
        {"SP_CNST_6624", "PunchHoleInMenu", {"2Hole", "4Hole"}},
        {"SP_CNST_6623", "Staple", {"Corner", "DualLeft"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(Dimmed(c.feature), Names{});
        ASSERT_EQ(Manager().SetOption(c.rule, "True"), S_OK);
        EXPECT_EQ(Dimmed(c.feature), c.dimmed);
        ASSERT_EQ(Manager().SetOption(c.rule, "False"), S_OK);
        EXPECT_EQ(Dimmed(c.feature), Names{});
    }
}

}  // namespace
}  // namespace qvtest
