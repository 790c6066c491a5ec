// The sample model's special pages: the codes of the special-pages record that both plug-ins must read alike,
// the page lists' character check, the texts the special-pages list shows, and, as the rule checks and the
// constraint engine find them, the rule settings, the macros the rules read (each naming options its feature
// has) and the constraints that show a broken rule on the sheets.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/constraints/ConstraintText.h"
#include "framework/constraints/CstHandler.h"
#include "framework/constraints/CstOptionsInfo.h"
#include "framework/description/ResourceHandler.h"
#include "framework/jcl/JobString.h"
#include "framework/util/TextConversion.h"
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
    std::string Value(const std::string& feature, const std::string& option)
    {
        std::vector<std::string> values;
        if (FAILED(Manager().GetOptionAttribute(feature, option, "*Value:", &values)) || values.empty())
            return "<none>";
        return values.front();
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

// The record's codes: the user interface fills its tables from both features of a pair, the rendering plug-in
// names what it finds from the first one and from "Duplex", so the second must say the same.
TEST_F(SampleSpecialPagesTest, RecordCodesMeanTheSameOptionOnBothSides)
{
    const std::pair<const char*, const char*> pairs[] = {
        {"SPPaperSize", "SPPaperSize2nd"},
        {"SPPaperColor", "SPPaperColor2nd"},
        {"SPPaperType", "SPPaperType2nd"},
        {"SPTray8Inserter", "SPTray8Inserter2nd"},
        {"CoverPrintingOptions", "BackCoverPrintingOptions"},
    };
    for (const auto& [first, second] : pairs) {
        SCOPED_TRACE(second);
        ASSERT_EQ(Options(second), Options(first));
        for (const std::string& option : Options(first)) {
            EXPECT_NE(Value(first, option), "<none>") << option;
            EXPECT_EQ(Value(second, option), Value(first, option)) << option;
        }
    }
    const Names sides = Options("Duplex");
    ASSERT_FALSE(Options("ExceptionDuplex").empty());
    for (const std::string& option : Options("ExceptionDuplex")) {
        EXPECT_NE(std::find(sides.begin(), sides.end(), option), sides.end()) << option;
        EXPECT_EQ(Value("ExceptionDuplex", option), Value("Duplex", option)) << option;
    }
    // Within each table a code names one option: of two sharing one, the record would bring back only one.
    for (const char* feature : {"CoverOptions", "SPPaperSize", "SPPaperColor", "SPPaperType", "CoverPrintingOptions",
                                "InsertOptions", "ExceptionDuplex", "SPTray8Inserter", "Units"}) {
        Names codes;
        for (const std::string& option : Options(feature)) codes.push_back(Value(feature, option));
        std::sort(codes.begin(), codes.end());
        EXPECT_EQ(std::adjacent_find(codes.begin(), codes.end()), codes.end()) << feature;
        EXPECT_EQ(std::find(codes.begin(), codes.end(), "<none>"), codes.end()) << feature;
    }
}

TEST_F(SampleSpecialPagesTest, PageListsTakeDigitsBlanksCommasAndHyphensOnly)
{
    for (const char* feature : {"InsertPages", "ExceptionPages"}) {
        SCOPED_TRACE(feature);
        Qvpf::CCheckStringCode check(&Manager(), feature);
        EXPECT_EQ(check.IsValid(u"1, 3-5,8-", true), 1);
        EXPECT_EQ(check.IsValid(u"0123456789 ,-", true), 1);
        for (const char16_t* refused : {u"1a", u"1;2", u"1.5", u"1_2", u"+3", u"1/2"})
            EXPECT_EQ(check.IsValid(refused, true), 0) << Qvpf::WideToUtf8(refused);
        EXPECT_EQ(Attribute(feature, "*MinValue:"), "1");
        EXPECT_EQ(Attribute(feature, "*MaxValue:"), "999");
        // The limits bound the pages, which the page boxes check; the setting keeps any list of them.
        for (const char* list : {"2-4", "1, 3-5,8-", "-3", "999"}) {
            EXPECT_EQ(Manager().SetOption(feature, list), S_OK) << list;
            std::string kept;
            EXPECT_EQ(Manager().GetOption(feature, &kept), S_OK);
            EXPECT_EQ(kept, list);
        }
        EXPECT_NE(Manager().SetOption(feature, std::string(256, '1')), S_OK);
    }
    // A number setting still keeps to its limits.
    EXPECT_EQ(Manager().SetOption("InsertQuantity", "99"), S_OK);
    EXPECT_NE(Manager().SetOption("InsertQuantity", "0"), S_OK);
    EXPECT_NE(Manager().SetOption("InsertQuantity", "100"), S_OK);
}

TEST_F(SampleSpecialPagesTest, TheListsTextsComeFromTheModelsStrings)
{
    Qvpf::CResourceHandler resources(description_->GetSourceFolder());
    for (DWORD id :
         {54435u, 54436u, 54437u, 54438u, 54439u, 54440u, 54444u, 54445u, 4051u, 4052u, 4053u, 4054u, 4055u, 4056u}) {
        std::u16string text;
        EXPECT_TRUE(resources.LoadDescriptionString(description_, id, &text)) << id;
        EXPECT_FALSE(text.empty()) << id;
    }
    for (const auto& [feature, text] : {std::pair{"Parentheses_Left", u"("}, std::pair{"Parentheses_Right", u")"}}) {
        std::u16string name;
        EXPECT_TRUE(Manager().GetFeatureDisplayName(feature, &name)) << feature;
        EXPECT_EQ(name, text) << feature;
    }
}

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
    // The rules look the special pages' own papers up in these lists, and the job ticket names them by the main
    // features' options of the same name.
    for (const auto& [special, main] : {std::pair{"SPPaperSize", "PaperSize"}, std::pair{"SPPaperType", "PaperType"},
                                        std::pair{"SPPaperColor", "PaperColor"}}) {
        const Names options = Options(main);
        for (const std::string& option : Options(special))
            EXPECT_NE(std::find(options.begin(), options.end(), option), options.end()) << special << "=" << option;
    }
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
