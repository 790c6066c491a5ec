// The manager's operations on the settings as a whole: snapshots taken and put back, saving and loading
// through the settings store, and the groups of features that a load of a given kind resets.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "framework/features/FeatureLogic.h"
#include "framework/model/DeviceModelMgr.h"
#include "host/model/DescriptionSettings.h"
#include "support/CoreFixture.h"
#include "support/ModelFolder.h"
#include "win/error.h"

namespace qvtest {
namespace {

// Every feature of both reset groups that the manager's feature classes can hold as plain text, a feature
// outside them, and features with the administrator's customization. "Temp*" are kept in the temporary
// area ("*OEMDataType: TEMPORARY"); "Plain" is not.
constexpr const char* kDescription = R"(*ModelName: "Settings"
*Feature: Alpha
{
    *InputType: PickOne
    *DefaultOption: One
    *Option: One
    *Option: Two
}
*Feature: SPPaperSize
{
    *InputType: PickOne
    *DefaultOption: A4
    *Option: A4
    *Option: A5
}
*Feature: SPPaperSize2nd
{
    *InputType: PickOne
    *DefaultOption: A4
    *Option: A4
    *Option: A5
}
*Feature: wmPreviewPaperSize
{
    *InputType: PickOne
    *DefaultOption: A4
    *Option: A4
    *Option: A5
}
*Feature: Units
{
    *InputType: PickOne
    *DefaultOption: Millimeter
    *Option: Millimeter
    *Option: Inches
    *Option: Moved
}
*Feature: AccountingSystem
{
    *InputType: PickOne
    *DefaultOption: Standard
    *Option: Standard
    *Option: Moved
}
*Feature: FormFolder
{
    *InputType: Text
    *DefaultOption: "C:\Forms"
}
*Feature: RegionalPaperSetting
{
    *InputType: PickOne
    *DefaultOption: Legal13
    *Option: Legal13
    *Option: Moved
}
*Feature: SwitchPaperSize
{
    *InputType: PickOne
    *DefaultOption: Taiwan
    *Option: Taiwan
    *Option: Moved
}
*Feature: Locked
{
    *InputType: PickOne
    *CustomizeFlag: NotChange
    *CustomizedDefault: Held
    *DefaultOption: Free
    *Option: Free
    *Option: Held
}
*Feature: TempCustom
{
    *InputType: PickOne
    *OEMDataType: TEMPORARY
    *CustomizeFlag: DefaultOption
    *CustomizedDefault: Two
    *DefaultOption: One
    *Option: One
    *Option: Two
    *Option: Three
}
*Feature: TempPlain
{
    *InputType: PickOne
    *OEMDataType: TEMPORARY
    *DefaultOption: One
    *Option: One
    *Option: Three
}
*Feature: Plain
{
    *InputType: PickOne
    *CustomizeFlag: DefaultOption
    *CustomizedDefault: Two
    *DefaultOption: One
    *Option: One
    *Option: Two
    *Option: Three
}
)";

// The host's store with the answers of a real one that the tests steer: the state of a value in an area,
// whether a save succeeds, and which settings kinds were saved and loaded.
class SteeredSettings : public qvhost::DescriptionSettings {
public:
    using DescriptionSettings::DescriptionSettings;

    HRESULT SetValue(PDEVMODEW devmode, DWORD size, PCSTR feature, PCSTR value) override
    {
        ++writes;
        return DescriptionSettings::SetValue(devmode, size, feature, value);
    }
    bool Save(HANDLE, int kind) override
    {
        saved = kind;
        return saveSucceeds;
    }
    bool Load(HANDLE, int kind) override
    {
        loaded = kind;
        return true;
    }
    int GetAreaState(int area, PCSTR feature) override
    {
        auto found = states.find({area, feature});
        return found == states.end() ? 3 : found->second;
    }

    std::map<std::pair<int, std::string>, int> states;
    bool saveSucceeds = true;
    int saved = -1;
    int loaded = -1;
    int writes = 0;
};

class DeviceModelMgrSettingsTest : public CoreFixture {
protected:
    // An initialised manager over the description (customized when the flag is given) and the GPD core.
    void Make(bool customized = false)
    {
        // A manager of an earlier round goes before the helper it points at.
        manager_.reset();
        if (uni_) uni_->Release();
        uni_ = nullptr;
        description_ = folder_.Load(customized ? std::string("*CustomizedDriver: True\n") + kDescription
                                               : std::string(kDescription));
        Open(qvp::CoreKind::Unidrv);
        manager_ = std::make_unique<Qvpf::CDeviceModelMgr>();
        manager_->SetDeviceDescription(description_.get());
        manager_->SetCoreHelperUni(uni_);
        manager_->SetPublicDevmode(core_->Devmode());
        auto store = std::make_unique<SteeredSettings>(description_.get());
        store_ = store.get();
        manager_->SetSettingsStore(std::move(store));
        ASSERT_EQ(manager_->Initialize(1), S_OK);
        ASSERT_EQ(manager_->IsCustomizedDriver(), customized);
    }
    std::string Option(const char* feature)
    {
        std::string option;
        return SUCCEEDED(manager_->GetOption(std::string(feature), &option)) ? option : "(failed)";
    }
    void Set(const char* feature, const char* option)
    {
        ASSERT_EQ(manager_->SetOption(std::string(feature), std::string(option)), S_OK) << feature;
    }

    void TearDown() override
    {
        manager_.reset();
        CoreFixture::TearDown();
    }

    ModelFolder folder_{u"C:\\Model\\"};
    std::unique_ptr<Qvpf::CDeviceDescription_PlugIn_bin> description_;
    std::unique_ptr<Qvpf::CDeviceModelMgr> manager_;
    SteeredSettings* store_ = nullptr;
};

TEST_F(DeviceModelMgrSettingsTest, SnapshotChangeRestore)
{
    Make();
    std::unique_ptr<Qvpf::SettingsSnapshot> before(manager_->CreateSettingsSnapshot());
    EXPECT_EQ(before->at("Alpha"), "One");
    EXPECT_EQ(before->at("FormFolder"), "C:\\Forms");

    // Put back at once, it finds nothing to change.
    const int writes = store_->writes;
    EXPECT_TRUE(manager_->ApplySettingsSnapshot(*before));
    EXPECT_EQ(store_->writes, writes);

    Set("Alpha", "Two");
    Set("FormFolder", "D:\\Other");
    Set("SPPaperSize", "A5");
    EXPECT_TRUE(manager_->ApplySettingsSnapshot(*before));
    EXPECT_EQ(Option("Alpha"), "One");
    EXPECT_EQ(Option("FormFolder"), "C:\\Forms");
    EXPECT_EQ(Option("SPPaperSize"), "A4");
    std::unique_ptr<Qvpf::SettingsSnapshot> after(manager_->CreateSettingsSnapshot());
    EXPECT_EQ(*after, *before);
}

TEST_F(DeviceModelMgrSettingsTest, ARefusedOrFailedChangeOfASnapshotIsReported)
{
    Make(/*customized=*/true);
    // "Locked" is held at its customized default and refuses another option; "NoSuch" does not exist.
    // Each makes the answer false, and the features around them are still put back.
    const struct {
        const char* feature;
        const char* option;
    } cases[] = {{"Locked", "Free"}, {"NoSuch", "One"}};
    for (const auto& c : cases) {
        Set("Alpha", "Two");
        Set("TempPlain", "Three");
        Qvpf::SettingsSnapshot snapshot{{"Alpha", "One"}, {c.feature, c.option}, {"TempPlain", "One"}};
        EXPECT_FALSE(manager_->ApplySettingsSnapshot(snapshot)) << c.feature;
        EXPECT_EQ(Option("Alpha"), "One") << c.feature;
        EXPECT_EQ(Option("TempPlain"), "One") << c.feature;
    }
    EXPECT_EQ(Option("Locked"), "Held");
}

TEST_F(DeviceModelMgrSettingsTest, SaveAnswersTheStoreAndLoadKeepsTheKind)
{
    Make();
    EXPECT_EQ(manager_->GetLoadedSettingsKind(), 10);
    EXPECT_FALSE(manager_->IsSettingsLoaded());

    EXPECT_TRUE(manager_->SaveSettings(nullptr, 3));
    EXPECT_EQ(store_->saved, 3);
    store_->saveSucceeds = false;
    EXPECT_FALSE(manager_->SaveSettings(nullptr, 1));

    manager_->LoadSettings(nullptr, 4, /*markLoaded=*/false, /*force=*/false);
    EXPECT_EQ(store_->loaded, 4);
    EXPECT_EQ(manager_->GetLoadedSettingsKind(), 4);
    EXPECT_FALSE(manager_->IsSettingsLoaded());
    manager_->LoadSettings(nullptr, 6, /*markLoaded=*/true, /*force=*/false);
    manager_->LoadSettings(nullptr, 0, /*markLoaded=*/false, /*force=*/false);
    EXPECT_TRUE(manager_->IsSettingsLoaded());  // once marked, it stays
    EXPECT_EQ(manager_->GetLoadedSettingsKind(), 0);
    // No ".cfg" file, so no emulation whatever the settings say.
    EXPECT_FALSE(manager_->IsDevmodeEmulationActive());
}

// Each group feature and "Alpha" moved off its default, then a load of the kind: the names listed are back
// at their defaults and every other one still holds the moved option.
TEST_F(DeviceModelMgrSettingsTest, ALoadResetsTheGroupOfItsKind)
{
    const std::map<std::string, std::string> moved = {
        {"Alpha", "Two"},
        {"SPPaperSize", "A5"},
        {"SPPaperSize2nd", "A5"},
        {"wmPreviewPaperSize", "A5"},
        {"Units", "Moved"},
        {"AccountingSystem", "Moved"},
        {"FormFolder", "D:\\Moved"},
        {"RegionalPaperSetting", "Moved"},
        {"SwitchPaperSize", "Moved"},
    };
    const std::set<std::string> paperGroup = {"SPPaperSize", "SPPaperSize2nd", "wmPreviewPaperSize", "Units"};
    const std::set<std::string> accountGroup = {"AccountingSystem", "FormFolder", "RegionalPaperSetting",
                                                "SwitchPaperSize"};
    const struct {
        int kind;
        bool force;
        std::set<std::string> reset;
    } cases[] = {
        {1, false, paperGroup},
        {2, false, paperGroup},
        {3, false, paperGroup},
        {4, false, {}},
        {4, true, paperGroup},
        {0, false, {}},
        {7, false, accountGroup},
        // Kind 8 with the store's states below: only values in state 0 or 3 of their own area.
        {8, false, {"FormFolder", "SwitchPaperSize"}},
    };
    for (const auto& c : cases) {
        Make();
        // The state of the feature's own area decides; the same feature in another area does not.
        store_->states = {{{1, "AccountingSystem"}, 1},
                          {{6, "AccountingSystem"}, 0},
                          {{5, "FormFolder"}, 0},
                          {{7, "RegionalPaperSetting"}, 2}};
        std::map<std::string, std::string> defaults;
        for (const auto& [feature, option] : moved) {
            std::vector<std::string> values;
            ASSERT_EQ(manager_->GetFeatureAttribute(feature, "DefaultOption", &values), S_OK) << feature;
            ASSERT_FALSE(values.empty());
            ASSERT_NE(values.front(), option) << feature;
            defaults[feature] = values.front();
            Set(feature.c_str(), option.c_str());
        }
        manager_->LoadSettings(nullptr, c.kind, /*markLoaded=*/false, c.force);
        for (const auto& [feature, option] : moved) {
            const std::string expected = c.reset.count(feature) ? defaults[feature] : option;
            EXPECT_EQ(Option(feature.c_str()), expected)
                << "kind " << c.kind << " force " << c.force << " " << feature;
        }
    }
}

// On a customized driver a load also resets features with a customized default: every one for kinds 7 and
// 8, else only those kept in the temporary area.
TEST_F(DeviceModelMgrSettingsTest, ACustomizedDriverResetsItsCustomizedDefaults)
{
    const struct {
        int kind;
        std::map<std::string, std::string> expected;
    } cases[] = {
        {4, {{"TempCustom", "Two"}, {"TempPlain", "Three"}, {"Plain", "Three"}}},
        {7, {{"TempCustom", "Two"}, {"TempPlain", "Three"}, {"Plain", "Two"}}},
    };
    for (const auto& c : cases) {
        Make(/*customized=*/true);
        for (const auto& [feature, option] : c.expected) Set(feature.c_str(), "Three");
        manager_->LoadSettings(nullptr, c.kind, /*markLoaded=*/false, /*force=*/false);
        for (const auto& [feature, option] : c.expected)
            EXPECT_EQ(Option(feature.c_str()), option) << "kind " << c.kind << " " << feature;
    }
}

// Feature/option pairs of an application's escape stream change settings as the sheet does: a feature the
// administrator locked keeps its value, unknown names are skipped, and the others are set.
TEST_F(DeviceModelMgrSettingsTest, PairsOfAStreamHoldTheAdministratorsLocks)
{
    Make(/*customized=*/true);
    ASSERT_EQ(Option("Locked"), "Held");
    const std::string plain = Option("Plain");
    const char pairs[] = "Locked\0Free\0NoSuchFeature\0One\0Plain\0NoSuchOption\0TempPlain\0Three\0";
    Qvpf::SetFeaturesFromPairs(manager_.get(), sizeof pairs, pairs);
    EXPECT_EQ(Option("Locked"), "Held");
    EXPECT_EQ(Option("Plain"), plain);
    EXPECT_EQ(Option("TempPlain"), "Three");
}

// Perfect binding: a size whose option is not among its feature's options puts every feature shown below
// the perfect-binding tab back to its default before printing; "Alpha" is not on that tab. The cover's
// feature here offers neither of the sizes its own class answers (a size worked out from the body paper).
constexpr const char* kPerfectBinding = R"(*ModelName: "Binding"
*Feature: Alpha
{
    *InputType: PickOne
    *DefaultOption: One
    *Option: One
    *Option: Two
}
*Feature: EnablePerfectBinding
{
    *InputType: PickOne
    *DefaultOption: False
    *Option: False
    *Option: True
}
*Feature: Spine
{
    *InputType: PickOne
    *DefaultOption: Thin
    *Option: Thin
    *Option: Thick
}
*Feature: CoverPaperSize
{
    *InputType: PickOne
    *DefaultOption: B9
    *Option: B9
    *Option: B10
}
*LayoutHierarchy: DOCPROP
{
    *Tab: TAB_T018_PerfectBinding
    {
        *Dialog: DLG_PerfectBinding
    }
}
*Tab: TAB_T018_PerfectBinding
{
    *PushButton: BTN_PerfectBinding { *Feature: Alpha }
}
*Dialog: DLG_PerfectBinding
{
    *ComboBox: CMB_Spine { *Feature: Spine }
    *ComboBox: CMB_Cover { *Feature: CoverPaperSize }
}
)";

TEST_F(DeviceModelMgrSettingsTest, AnUnlistedPerfectBindingSizeResetsTheTabBeforePrinting)
{
    const struct {
        const char* binding;
        std::map<std::string, std::string> expected;
    } cases[] = {
        {"True", {{"Alpha", "Two"}, {"Spine", "Thin"}}},
        {"False", {{"Alpha", "Two"}, {"Spine", "Thick"}}},
    };
    for (const auto& c : cases) {
        manager_.reset();
        if (uni_) uni_->Release();
        uni_ = nullptr;
        description_ = folder_.Load(kPerfectBinding);
        Open(qvp::CoreKind::Unidrv);
        manager_ = std::make_unique<Qvpf::CDeviceModelMgr>();
        manager_->SetDeviceDescription(description_.get());
        manager_->SetCoreHelperUni(uni_);
        auto store = std::make_unique<SteeredSettings>(description_.get());
        ASSERT_EQ(store->SetValue(nullptr, 0, "EnablePerfectBinding", c.binding), S_OK);
        ASSERT_EQ(store->SetValue(nullptr, 0, "Spine", "Thick"), S_OK);
        ASSERT_EQ(store->SetValue(nullptr, 0, "Alpha", "Two"), S_OK);
        manager_->SetSettingsStore(std::move(store));
        ASSERT_EQ(manager_->Initialize(1), S_OK);

        EXPECT_TRUE(manager_->ReloadSettingsAndResolve()) << c.binding;
        EXPECT_EQ(manager_->GetLoadedSettingsKind(), 4);
        for (const auto& [feature, option] : c.expected)
            EXPECT_EQ(Option(feature.c_str()), option) << c.binding << " " << feature;
    }
}

}  // namespace
}  // namespace qvtest
