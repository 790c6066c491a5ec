// The host's manager over a model description: current options in memory from the defaults, checked
// changes, and the description model's answers in the interface's forms.
#include "host/model/DescriptionModelMgr.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/ModelFolder.h"
#include "win/error.h"

namespace qvtest {
namespace {

// The table the tests below are worked out from. PaperSize lists A4, Letter, Odd in that order,
// and the index and enumeration checks count on it; its default is the second option, so a manager
// that simply took the first one would be caught. Tray leaves out its input type and default, and
// Odd holds a dimension that is no number, to reach the fallback and failure paths.
constexpr const char* kDescription = R"(*ModelName: "Test"
*Feature: PaperSize
{
    *InputType: PickOne
    *DefaultOption: Letter
    *Name: "Paper"
    *Option: A4
    {
        *Name: "A4 paper"
        *PaperDimension: (2100,2970)
    }
    *Option: Letter { *PaperDimension: (2159,2794) }
    *Option: Odd { *PaperDimension: (abc) }
}
*Feature: Tray
{
    *Featuretype: PRINTER_PROPERTY
    *Option: Upper
    *Option: Lower
}
*Feature: Copies
{
    *InputType: Integer
    *MinValue: 1
    *MaxValue: 99
    *DefaultOption: 1
}
*Feature: Comment
{
    *InputType: Text
}
*Feature: Cleaning
{
    *Action: OpenDialog
}
)";

class DescriptionModelMgrTest : public RootedTest {
protected:
    void SetUp() override
    {
        description_ = folder_.Load(kDescription);
        // Initialize is not called here, so tests that read options straight away rely on the
        // constructor having filled them in.
        manager_ = std::make_unique<qvhost::DescriptionModelMgr>(description_.get(), nullptr);
    }
    // Folds a failed GetOption into "(none)", a text no option here uses, so one comparison checks
    // both the result code and the value.
    std::string Current(const std::string& feature)
    {
        std::string option;
        return SUCCEEDED(manager_->GetOption(feature, &option)) ? option : "(none)";
    }

    ModelFolder folder_{u"C:\\Model\\"};
    std::unique_ptr<Qvpf::CDeviceDescription_PlugIn_bin> description_;
    // Declared after description_ so that it is destroyed first: it was given only a raw pointer
    // to the description.
    std::unique_ptr<qvhost::DescriptionModelMgr> manager_;
};

TEST_F(DescriptionModelMgrTest, CurrentOptionsStartFromTheDefaults)
{
    EXPECT_EQ(Current("PaperSize"), "Letter");
    EXPECT_EQ(Current("Tray"), "Upper") << "without a default the first option is the default";
    EXPECT_EQ(Current("Copies"), "1");
    EXPECT_EQ(Current("Comment"), "(none)") << "a feature without options or default has no current option";
    EXPECT_EQ(Current("Nothing"), "(none)");
    EXPECT_EQ(manager_->Initialize(1), S_OK);
    EXPECT_EQ(manager_->GetInitMode(), 1);
    EXPECT_FALSE(manager_->IsCustomizedDriver());
}

TEST_F(DescriptionModelMgrTest, ACustomizedDescriptionMakesACustomizedDriver)
{
    auto customized = folder_.Load(std::string("*CustomizedDriver: True\n") + kDescription, "custom.dxd");
    // The pointer is lent, not handed over; `customized` still owns the description.
    manager_->SetDeviceDescription(customized.get());
    EXPECT_FALSE(manager_->IsCustomizedDriver()) << "a new description takes effect at Initialize";
    ASSERT_EQ(manager_->Initialize(0), S_OK);
    EXPECT_TRUE(manager_->IsCustomizedDriver());
    EXPECT_EQ(Current("PaperSize"), "Letter");
    // Locals of the test body go before the fixture's members, so without this reset the manager
    // would outlive `customized`.
    manager_.reset();  // its model reads the local description
}

TEST_F(DescriptionModelMgrTest, ChangesAreCheckedAgainstTheDescription)
{
    // The rows run in order on one manager and their changes add up: when A5 is refused, PaperSize
    // must still be A4 from the row before. Option names match by case, and the Copies range
    // includes its upper bound, 99.
    struct Case {
        const char* feature;
        const char* option;
        bool accepted;
    } cases[] = {
        {"PaperSize", "A4", true},     {"PaperSize", "A5", false},  {"PaperSize", "a4", false},
        {"Tray", "Lower", true},       {"Copies", "99", true},      {"Copies", "100", false},
        {"Copies", "0", false},        {"Copies", "two", false},    {"Comment", "any text", true},
        {"Cleaning", "Now", false},    {"Nothing", "A4", false},
    };
    for (const auto& c : cases) {
        const std::string before = Current(c.feature);
        // A starting value other than 0, so an accepted change that never wrote the result would
        // fail the check below.
        DWORD result = 7;
        HRESULT hr = manager_->SetOption(c.feature, c.option, &result);
        EXPECT_EQ(hr, c.accepted ? S_OK : E_FAIL) << c.feature << "=" << c.option;
        EXPECT_EQ(Current(c.feature), c.accepted ? std::string(c.option) : before) << c.feature << "=" << c.option;
        if (c.accepted) EXPECT_EQ(result, 0u);
    }
    // Taken while PaperSize is A4 from the table above; the change to Letter comes afterwards, so
    // getting A4 back proves that the snapshot was applied.
    std::unique_ptr<Qvpf::SettingsSnapshot> snapshot(manager_->CreateSettingsSnapshot());
    EXPECT_EQ(manager_->SetOption(std::string("PaperSize"), std::string("Letter")), S_OK);
    manager_->ApplySettingsSnapshot(*snapshot);
    EXPECT_EQ(Current("PaperSize"), "A4");
}

TEST_F(DescriptionModelMgrTest, FactsAndAttributesComeFromTheDescription)
{
    EXPECT_EQ(manager_->GetInputType("PaperSize"), Qvpf::FeatureInputType_PickOne);
    EXPECT_EQ(manager_->GetInputType("Tray"), Qvpf::FeatureInputType_PickOne);
    EXPECT_EQ(manager_->GetInputType("Copies"), Qvpf::FeatureInputType_Integer);
    EXPECT_EQ(manager_->GetInputType("Comment"), Qvpf::FeatureInputType_Text);
    EXPECT_EQ(manager_->GetInputType("Cleaning"), Qvpf::FeatureInputType_ActionOnly);
    EXPECT_EQ(manager_->GetInputType("Nothing"), Qvpf::FeatureInputType_None);
    // 2 stands for PRINTER_PROPERTY, 1 for a feature that states no type, 0 for an unknown
    // feature.
    EXPECT_EQ(manager_->GetFeatureType("Tray"), 2);
    EXPECT_EQ(manager_->GetFeatureType("PaperSize"), 1);
    EXPECT_EQ(manager_->GetFeatureType("Nothing"), 0);
    EXPECT_EQ(manager_->GetOptionIndex("PaperSize", "Letter"), 1);
    // An unknown option gives the option count, 3, one past the last index. An unknown feature
    // gives 0, which is also a valid index, so 0 alone does not prove a match.
    EXPECT_EQ(manager_->GetOptionIndex("PaperSize", "A5"), 3);
    EXPECT_EQ(manager_->GetOptionIndex("Nothing", "A5"), 0);

    std::vector<std::string> features, options;
    ASSERT_EQ(manager_->EnumFeatures(&features), S_OK);
    EXPECT_EQ(features, (std::vector<std::string>{"PaperSize", "Tray", "Copies", "Comment", "Cleaning"}));
    ASSERT_EQ(manager_->EnumOptions(std::string("PaperSize"), &options, 0), S_OK);
    EXPECT_EQ(options, (std::vector<std::string>{"A4", "Letter", "Odd"}));
    EXPECT_EQ(manager_->EnumOptions(std::string("PaperSize"), &options, 28), E_FAIL)
        << "paper forms cannot be selected without the paper feature";

    std::u16string name;
    EXPECT_TRUE(manager_->GetFeatureDisplayName(std::string("PaperSize"), &name));
    EXPECT_EQ(name, u"Paper");
    EXPECT_TRUE(manager_->GetOptionDisplayName(std::string("PaperSize"), std::string("A4"), &name));
    EXPECT_EQ(name, u"A4 paper");
    EXPECT_FALSE(manager_->GetFeatureDisplayName(std::string("Nothing"), &name));
    PCWSTR text = nullptr;
    EXPECT_EQ(manager_->GetFeatureDisplayName("PaperSize", nullptr), E_INVALIDARG);
    EXPECT_EQ(manager_->GetOptionDisplayName("Nothing", "A4", &text), E_FAIL);

    std::vector<std::string> values;
    ASSERT_EQ(manager_->GetOptionAttribute("PaperSize", "A4", "PaperDimension", &values), S_OK);
    // The dimensions come back as text multiplied by 100: 2100 becomes 210000. A value that cannot
    // be converted, such as (abc), fails.
    EXPECT_EQ(values, (std::vector<std::string>{"210000", "297000"}));
    EXPECT_EQ(manager_->GetOptionAttribute("PaperSize", "Odd", "PaperDimension", &values), E_FAIL);
    EXPECT_EQ(manager_->GetOptionAttribute("Tray", "Upper", "PaperDimension", &values), E_FAIL);
    // Drops the two paper dimensions, so the next comparison holds whether the call replaces the
    // list or appends to it.
    values.clear();
    ASSERT_EQ(manager_->GetFeatureAttribute("Copies", "*MaxValue:", &values), S_OK);
    EXPECT_EQ(values, std::vector<std::string>{"99"});
    std::string model;
    ASSERT_EQ(manager_->GetGlobalAttribute(std::string("*ModelName:"), &model), S_OK);
    EXPECT_EQ(model, "Test");
}

TEST_F(DescriptionModelMgrTest, WhatTheDescriptionCannotAnswerFails)
{
    BYTE buffer[8];
    DWORD length = sizeof(buffer);
    EXPECT_EQ(manager_->GetOptionBinary("PaperSize", buffer, &length), E_FAIL);
    EXPECT_EQ(manager_->SetOptionBinary("PaperSize", buffer, 1), E_FAIL);
    PCWSTR font = nullptr;
    EXPECT_EQ(manager_->GetFontSubstitution(u"Arial", &font), E_FAIL);
    EXPECT_FALSE(manager_->SaveSettings(nullptr, 0));
    manager_->LoadSettings(nullptr, 3, true, false);
    EXPECT_FALSE(manager_->IsSettingsLoaded());
    // The kind stays 10 whatever was asked for; the 3 passed to LoadSettings is not reported back.
    EXPECT_EQ(manager_->GetLoadedSettingsKind(), 10);
    std::vector<std::string> fonts{"kept"};
    EXPECT_EQ(manager_->EnumDeviceFonts(&fonts), S_OK) << "a description without device fonts lists none";
    // The entry already in the list survives, so callers must not expect the call to clear it.
    EXPECT_EQ(fonts, std::vector<std::string>{"kept"});
}

TEST(DescriptionModelMgr, NeedsADescription)
{
    // SetUp passes a null second argument without trouble, so it is the null description that is
    // refused, already at construction.
    EXPECT_THROW(qvhost::DescriptionModelMgr(nullptr, nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace qvtest
