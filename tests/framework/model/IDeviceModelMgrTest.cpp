// The manager interface, called operation by operation through an IDeviceModelMgr reference on the tests'
// map-backed manager.
#include "framework/model/IDeviceModelMgr.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/MapDeviceModelMgr.h"

namespace {

// Calls go through the interface reference, so the overloads declared there are the ones chosen.
// The concrete object is used to add features and to look at what the setters stored.
class ManagerInterface : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order of these two calls is the order in which features are listed. Features accept
        // only listed options by default, so each value a test sets has to appear here.
        impl_.AddFeature("Copies", {"1", "2", "10"});
        impl_.AddFeature("Duplex", {"None", "LongEdge", "ShortEdge"});
    }
    qvtest::MapDeviceModelMgr impl_;
    Qvpf::IDeviceModelMgr& mgr_ = impl_;
};

TEST_F(ManagerInterface, OptionsInEveryFormReachTheSameSetting)
{
    DEVMODEW dm{};
    mgr_.SetPublicDevmode(&dm);
    // Succeeds because the fixture has already added features; this manager fails to initialize
    // without any.
    ASSERT_EQ(mgr_.Initialize(1), S_OK);
    EXPECT_EQ(mgr_.GetInitMode(), 1);
    EXPECT_EQ(mgr_.GetPublicDevmode(), &dm);

    // Explicit std::string arguments select the string overloads, while bare literals further down
    // select the PCSTR ones. All of them end at the same stored option.
    EXPECT_EQ(mgr_.SetOption(std::string("Duplex"), std::string("LongEdge")), S_OK);
    std::string narrow;
    EXPECT_EQ(mgr_.GetOption(std::string("Duplex"), &narrow), S_OK);
    EXPECT_EQ(narrow, "LongEdge");
    EXPECT_EQ(mgr_.SetOption(std::string("Duplex"), std::u16string(u"ShortEdge")), S_OK);
    std::u16string wide;
    EXPECT_EQ(mgr_.GetOption(std::string("Duplex"), &wide), S_OK);
    EXPECT_EQ(wide, u"ShortEdge");
    // The number is turned into the text "10" before the lookup, so it must match a listed option
    // exactly.
    EXPECT_EQ(mgr_.SetOption(std::string("Copies"), 10), S_OK);
    int copies = 0;
    EXPECT_EQ(mgr_.GetOption(std::string("Copies"), &copies), S_OK);
    EXPECT_EQ(copies, 10);
    DWORD result = 9;
    PRINT_FEATURE_OPTION pair{"Copies", "2"};
    EXPECT_EQ(mgr_.SetOption(&pair, &result), S_OK);
    EXPECT_EQ(result, 0u);
    // The DEVMODE forms reach the same stored option here; this manager does not write into the
    // structure.
    EXPECT_EQ(mgr_.SetOption(&dm, sizeof(dm), "Duplex", "None"), S_OK);
    PCSTR option = nullptr;
    EXPECT_EQ(mgr_.GetOption(&dm, sizeof(dm), "Duplex", &option), S_OK);
    EXPECT_STREQ(option, "None");
    // The pointer refers to the manager's own string, so it is fetched again after each change
    // instead of being kept.
    EXPECT_EQ(mgr_.GetOption("Copies", &option), S_OK);
    EXPECT_STREQ(option, "2");

    // The caller owns the snapshot. It holds Copies as "2", so applying it undoes the change to
    // "1" made in between.
    std::unique_ptr<Qvpf::SettingsSnapshot> snapshot(mgr_.CreateSettingsSnapshot());
    EXPECT_EQ(mgr_.SetOption("Copies", "1", &result), S_OK);
    mgr_.ApplySettingsSnapshot(*snapshot);
    EXPECT_EQ(mgr_.GetOption("Copies", &option), S_OK);
    EXPECT_STREQ(option, "2");
}

TEST_F(ManagerInterface, ANameWithoutAFeatureGetsTheNeutralAnswers)
{
    // Both outputs start with values that differ from the neutral answers, which shows that a
    // failed call clears them.
    std::string narrow = "x";
    int value = 7;
    EXPECT_EQ(mgr_.GetOption(std::string("Nothing"), &narrow), E_FAIL);
    EXPECT_EQ(narrow, "");
    EXPECT_EQ(mgr_.GetOption(std::string("Nothing"), &value), E_FAIL);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(mgr_.GetInputType("Nothing"), Qvpf::FeatureInputType_None);
    // The same answer as in the line above, checked as a number: None has the value 11, not 0.
    EXPECT_EQ(mgr_.GetInputType(std::string("Nothing")), 11);
    EXPECT_EQ(mgr_.GetFeatureType("Nothing"), 0);
    // An unknown feature gives 0, which is also the index of a first option. The index alone does
    // not tell whether the feature exists.
    EXPECT_EQ(mgr_.GetOptionIndex("Nothing", "x"), 0);
    EXPECT_EQ(mgr_.GetOptionIndex("Duplex", "Sideways"), 3) << "an unlisted option is the option count";
    EXPECT_EQ(mgr_.GetOptionIndex(std::string("Duplex"), std::string("ShortEdge")), 2);
    PCWSTR name = nullptr;
    EXPECT_EQ(mgr_.GetFeatureDisplayName("Nothing", &name), E_FAIL);
    // A null output is reported as E_INVALIDARG, even for a feature that exists; an unknown name
    // is E_FAIL.
    EXPECT_EQ(mgr_.GetFeatureDisplayName("Duplex", nullptr), E_INVALIDARG);
    EXPECT_EQ(mgr_.GetOptionDisplayName("Duplex", "None", nullptr), E_INVALIDARG);
    std::u16string text;
    EXPECT_TRUE(mgr_.GetFeatureDisplayName(std::string("Duplex"), &text));
    EXPECT_EQ(text, u"Duplex");
    EXPECT_TRUE(mgr_.GetOptionDisplayName(std::string("Duplex"), std::string("None"), &text));
    EXPECT_FALSE(mgr_.GetOptionDisplayName(std::string("Nothing"), std::string("None"), &text));
    PCSTR* list = nullptr;
    DWORD n = 0;
    EXPECT_EQ(mgr_.EnumOptions("Nothing", &list, &n, 0), E_FAIL);
    EXPECT_EQ(mgr_.EnumOptions("Duplex", nullptr, &n, 0), E_INVALIDARG);
    EXPECT_EQ(mgr_.EnumFeatures(nullptr, &n), E_INVALIDARG);
}

TEST_F(ManagerInterface, ListsAppendInEveryForm)
{
    // The entry already present must stay in front, since the lists are appended to and not
    // replaced.
    std::vector<std::string> vec{"first"};
    std::list<std::string> lst;
    ASSERT_EQ(mgr_.EnumFeatures(&vec), S_OK);
    ASSERT_EQ(mgr_.EnumFeatures(&lst), S_OK);
    EXPECT_EQ(vec, (std::vector<std::string>{"first", "Copies", "Duplex"}));
    EXPECT_EQ(lst.size(), 2u);
    PCSTR* list = nullptr;
    DWORD n = 0;
    ASSERT_EQ(mgr_.EnumFeatures(&list, &n), S_OK);
    ASSERT_EQ(n, 2u);
    EXPECT_STREQ(list[1], "Duplex");
    vec.clear();
    ASSERT_EQ(mgr_.EnumOptions(std::string("Duplex"), &vec, 0), S_OK);
    // The list still holds the two feature names. The options follow them, so its last entry is
    // "10".
    ASSERT_EQ(mgr_.EnumOptions(std::string("Copies"), &lst, 0), S_OK);
    EXPECT_EQ(vec.size(), 3u);
    EXPECT_EQ(lst.back(), "10");
    ASSERT_EQ(mgr_.EnumOptions("Copies", &list, &n, 0), S_OK);
    EXPECT_EQ(n, 3u);

    std::vector<std::string> values;
    // The default is the first option in the feature's list.
    ASSERT_EQ(mgr_.GetFeatureAttribute(std::string("Duplex"), std::string("DefaultOption"), &values), S_OK);
    EXPECT_EQ(values, std::vector<std::string>{"None"});
    impl_.globalAttributes["*RegSubKey:"] = "QV\\Sample";
    std::string global;
    ASSERT_EQ(mgr_.GetGlobalAttribute(std::string("*RegSubKey:"), &global), S_OK);
    EXPECT_EQ(global, "QV\\Sample");
}

TEST_F(ManagerInterface, SettersAndStateReachTheManager)
{
    int oem = 0;
    // Any non-null value will do, because the handle is only stored and compared.
    HANDLE printer = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x77));
    mgr_.SetOEMDevmode(&oem);
    mgr_.SetCoreHelperPS(nullptr);
    mgr_.SetCoreHelperUni(nullptr);
    mgr_.SetDeviceDescription(nullptr);
    mgr_.SetPrinter(printer);
    EXPECT_EQ(impl_.privateDevmode_, &oem);
    EXPECT_EQ(mgr_.GetPrinter(), printer);
    EXPECT_EQ(mgr_.GetDeviceDescription(), nullptr);
    EXPECT_FALSE(mgr_.IsSettingsLoaded());
    // 10 is the kind reported before anything has been loaded.
    EXPECT_EQ(mgr_.GetLoadedSettingsKind(), 10);
    // The third argument marks the settings as loaded. The kind is recorded whether or not it is
    // set.
    mgr_.LoadSettings(printer, 3, true, false);
    EXPECT_TRUE(mgr_.IsSettingsLoaded());
    EXPECT_EQ(mgr_.GetLoadedSettingsKind(), 3);
    EXPECT_FALSE(mgr_.IsDevmodeEmulationActive());
    EXPECT_EQ(mgr_.GetSwbInfo(), nullptr);
    EXPECT_FALSE(mgr_.IsCustomizedDriver());
}

}  // namespace
