// The device-model manager over a small description and the sample model's GPD or PPD core: which features
// it builds and lists under each core, initialisation and re-attachment, the options through feature
// objects and the core, the values forms of attributes, and macro text.
#include "framework/model/DeviceModelMgr.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/features/Feature.h"
#include "host/model/DescriptionSettings.h"
#include "support/CoreFixture.h"
#include "support/MapDeviceModelMgr.h"
#include "support/ModelFolder.h"
#include "win/error.h"

namespace qvtest {
namespace {

// "Paper" stands for the core's paper feature under both cores, "Ghost" for a GPD feature that does not
// exist, and "Duplex" shares its name with a core feature without being mapped to it.
constexpr const char* kManagerDescription = R"(*ModelName: "Test"
*Feature: RESDLL
{
    *Option: BitmapRes { *Name: "lib1.dll,lib2.dll" }
}
*Title: @TitleMacro
*Macro: TitleMacro
{
    *Return: Resolved
}
*Feature: Alpha
{
    *InputType: PickOne
    *DefaultOption: One
    *Option: One
    *Option: Two
    *Option: Three
}
*Feature: Paper
{
    *GPDKeywordMap: PaperSize
    *PPDKeywordMap: PageSize
    *DefaultOption: A4
    *Option: A4
    {
        *GPDKeywordMap: A4
        *PPDKeywordMap: A4
    }
    *Option: Letter
    {
        *GPDKeywordMap: LETTER
        *PPDKeywordMap: Letter
    }
}
*Feature: Ghost
{
    *GPDKeywordMap: NoSuchFeature
    *DefaultOption: X
    *Option: X
}
*Feature: Duplex
{
    *DefaultOption: Off
    *Option: Off
    *Option: On
}
*Feature: Cleaning
{
    *Action: OpenDialog
    {
        *Target: @TitleMacro
        *ActivePage: Page2
    }
    *Bitmap: RESDLL.BitmapRes.301
}
*Feature: Comment
{
    *InputType: Text
    *MinMaxSb: 0,10
    *Option: Short
    {
        *MinMaxSb: 0,5
    }
    *Option: Long
    {
        *MaxLength: 32
        *CodeRange:
        {
            *MinMaxSb: 20,7E
            *InhibitCharsSb: 22,5C
        }
    }
}
*Feature: Password
{
    *InputType: Text
    *CodeRange:
    {
        *MinMaxSb: 4,8
        *MinMaxSb: 1,2
    }
}
*Feature: Record
{
    *DataType: BYTE(4)
    *DefaultOption: ABC
}
)";

class DeviceModelMgrTest : public CoreFixture {
protected:
    void SetUp() override { description_ = folder_.Load(kManagerDescription); }

    // A manager over the description and the core of that kind, initialised.
    std::unique_ptr<Qvpf::CDeviceModelMgr> Make(qvp::CoreKind kind)
    {
        Open(kind);
        auto manager = std::make_unique<Qvpf::CDeviceModelMgr>();
        manager->SetDeviceDescription(description_.get());
        if (kind == qvp::CoreKind::Unidrv) manager->SetCoreHelperUni(uni_);
        else manager->SetCoreHelperPS(ps_);
        manager->SetPublicDevmode(core_->Devmode());
        manager->SetSettingsStore(std::make_unique<qvhost::DescriptionSettings>(description_.get()));
        EXPECT_EQ(manager->Initialize(1), S_OK);
        return manager;
    }
    static std::vector<std::string> Listed(Qvpf::IDeviceModelMgr& manager)
    {
        std::vector<std::string> names;
        EXPECT_EQ(manager.EnumFeatures(&names), S_OK);
        return names;
    }
    static std::string Option(Qvpf::IDeviceModelMgr& manager, const char* feature)
    {
        PCSTR option = nullptr;
        return SUCCEEDED(manager.GetOption(feature, &option)) && option ? option : "(failed)";
    }

    ModelFolder folder_{u"C:\\Model\\"};
    std::unique_ptr<Qvpf::CDeviceDescription_PlugIn_bin> description_;
};

TEST_F(DeviceModelMgrTest, UnidrvListsDescriptionThenOwnCoreFeaturesEachOnce)
{
    auto manager = Make(qvp::CoreKind::Unidrv);
    // Ghost names a GPD feature the GPD lacks; the GPD's PaperSize is Paper's; Duplex is listed already.
    EXPECT_EQ(Listed(*manager), (std::vector<std::string>{"RESDLL", "Alpha", "Paper", "Duplex", "Cleaning", "Comment",
                                                          "Password", "Record", "Orientation", "InputBin",
                                                          "Resolution", "ColorMode", "MediaType"}));
    EXPECT_EQ(manager->GetDescriptionFeatureCount(), 8u);
    EXPECT_FALSE(manager->IsPostScriptCore());
    EXPECT_EQ(manager->FindFeature("Ghost"), nullptr);
    EXPECT_EQ(manager->FindFeature("PaperSize"), nullptr);
    // The description's Duplex is the one object of that name.
    EXPECT_NE(dynamic_cast<Qvpf::CFeature_PlugIn*>(manager->FindFeature("Duplex")), nullptr);
    EXPECT_EQ(Option(*manager, "Alpha"), "One");
    EXPECT_NE(dynamic_cast<Qvpf::CFeature_GpdPpd*>(manager->FindFeature("InputBin")), nullptr);
}

TEST_F(DeviceModelMgrTest, PostScriptJudgesMapsByThePpdKeywordAndSkipsPercentFeatures)
{
    auto manager = Make(qvp::CoreKind::PostScript);
    std::vector<std::string> listed = Listed(*manager);
    EXPECT_EQ(listed, (std::vector<std::string>{"RESDLL", "Alpha", "Paper", "Ghost", "Duplex", "Cleaning", "Comment",
                                                "Password", "Record", "OptionTray3", "OptionTray4", "InstalledMemory",
                                                "InputSlot", "Resolution", "ColorModel", "MediaType"}));
    EXPECT_TRUE(manager->IsPostScriptCore());
    EXPECT_EQ(manager->FindFeature("%PagePerSheet"), nullptr);
    // A name only the core knows is answered by the core under the PostScript core.
    EXPECT_EQ(Option(*manager, "%PagePerSheet"), "1");
    DWORD result = 0;
    EXPECT_EQ(manager->SetOption("%PagePerSheet", "4", &result), S_OK);
    EXPECT_EQ(CoreOption("%PagePerSheet"), "4");

    // Paper geometry from the PPD's A4 (595 x 842 points, imageable 12 12 583 830) in thousandths of a
    // millimetre: width and height; the imageable area as top, bottom, right, left.
    std::vector<std::string> values;
    EXPECT_EQ(manager->GetOptionAttribute("Paper", "A4", "PaperDimension", &values), S_OK);
    EXPECT_EQ(values, (std::vector<std::string>{"209903", "297039"}));
    values.clear();
    EXPECT_EQ(manager->GetOptionAttribute("Paper", "A4", "ImageableArea", &values), S_OK);
    EXPECT_EQ(values, (std::vector<std::string>{"292806", "4233", "205669", "4233"}));
    values.clear();
    EXPECT_EQ(manager->GetOptionAttribute("Paper", "NoSuchSize", "ImageableArea", &values), E_FAIL);
    EXPECT_TRUE(values.empty());
}

TEST_F(DeviceModelMgrTest, PseudoAndUnlistedNamesAnswerButAreNotListed)
{
    auto manager = Make(qvp::CoreKind::Unidrv);
    std::vector<std::string> listed = Listed(*manager);
    // The public DEVMODE's pseudo-features have objects of their own but stay out of the list.
    ASSERT_NE(manager->FindFeature("Collate"), nullptr);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "Collate"), 0);
    EXPECT_NE(Option(*manager, "Collate"), "(failed)");

    // A name without an object: the neutral answers, and no core fallback under the Unidrv core.
    std::string text = "stale";
    EXPECT_EQ(manager->GetOption(std::string("NoSuch"), &text), E_FAIL);
    EXPECT_EQ(text, "");
    int number = 7;
    EXPECT_EQ(manager->GetOption(std::string("NoSuch"), &number), E_FAIL);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(manager->GetInputType("NoSuch"), Qvpf::FeatureInputType_None);
    EXPECT_EQ(manager->GetFeatureType("NoSuch"), 0);
    EXPECT_EQ(manager->GetOptionIndex("NoSuch", "A"), 0);
    EXPECT_EQ(manager->SetOption(std::string("NoSuch"), std::string("A")), E_FAIL);
    PCSTR* options = nullptr;
    DWORD count = 0;
    EXPECT_EQ(manager->EnumOptions("NoSuch", &options, &count, 0), E_FAIL);
    EXPECT_EQ(manager->EnumOptions(nullptr, &options, &count, 0), E_INVALIDARG);
    EXPECT_EQ(manager->EnumFeatures(nullptr, &count), E_INVALIDARG);
    PCWSTR name = nullptr;
    EXPECT_EQ(manager->GetFeatureDisplayName("NoSuch", &name), E_FAIL);
    EXPECT_EQ(manager->GetFeatureDisplayName("Alpha", nullptr), E_INVALIDARG);
    // Only PostScript gets a core fallback; the GPD's PaperSize belongs to Paper.
    EXPECT_EQ(Option(*manager, "PaperSize"), "(failed)");
}

TEST_F(DeviceModelMgrTest, OptionsInEveryFormGoThroughTheFeatures)
{
    auto manager = Make(qvp::CoreKind::Unidrv);
    EXPECT_EQ(manager->SetOption(std::string("Alpha"), std::string("Two")), S_OK);
    std::u16string wide;
    EXPECT_EQ(manager->GetOption(std::string("Alpha"), &wide), S_OK);
    EXPECT_EQ(wide, u"Two");
    EXPECT_EQ(manager->SetOption(std::string("Comment"), -42), S_OK);
    int number = 0;
    EXPECT_EQ(manager->GetOption(std::string("Comment"), &number), S_OK);
    EXPECT_EQ(number, -42);
    EXPECT_EQ(manager->SetOption(std::string("Comment"), std::u16string(u"Grüße")), S_OK);
    EXPECT_EQ(Option(*manager, "Comment"), "Grüße");
    EXPECT_EQ(manager->SetOption(std::string("Comment"), std::u16string(1, char16_t(0xD800))), E_FAIL);
    EXPECT_EQ(Option(*manager, "Comment"), "Grüße");

    // A mapped feature writes the core's keyword into the core and reads it back as its own option.
    EXPECT_EQ(manager->SetOption(std::string("Paper"), std::string("Letter")), S_OK);
    EXPECT_EQ(CoreOption("PaperSize"), "LETTER");
    EXPECT_EQ(Option(*manager, "Paper"), "Letter");

    // The DEVMODE form and the pair form reach the same features.
    EXPECT_EQ(manager->SetOption(core_->Devmode(), core_->DevmodeSize(), "Paper", "A4"), S_OK);
    PCSTR option = nullptr;
    EXPECT_EQ(manager->GetOption(core_->Devmode(), core_->DevmodeSize(), "Paper", &option), S_OK);
    EXPECT_STREQ(option, "A4");
    PRINT_FEATURE_OPTION pair{"Alpha", "Three"};
    DWORD result = 9;
    EXPECT_EQ(manager->SetOption(&pair, &result), S_OK);
    EXPECT_EQ(Option(*manager, "Alpha"), "Three");
    EXPECT_EQ(manager->SetOptions(nullptr, 0, FALSE, nullptr, 0, nullptr, nullptr), E_FAIL);

    EXPECT_EQ(manager->GetOptionIndex("Alpha", "Two"), 1);
    EXPECT_EQ(manager->GetOptionIndex("Alpha", "Missing"), 3);  // the option count
}

TEST_F(DeviceModelMgrTest, SnapshotsCoverTheListedFeaturesAndRestoreThem)
{
    auto manager = Make(qvp::CoreKind::Unidrv);
    ASSERT_EQ(manager->SetOption(std::string("Paper"), std::string("A4")), S_OK);
    std::unique_ptr<Qvpf::SettingsSnapshot> before(manager->CreateSettingsSnapshot());
    EXPECT_EQ(before->at("Alpha"), "One");
    EXPECT_EQ(before->at("InputBin"), CoreOption("InputBin"));
    EXPECT_EQ(before->count("Collate"), 0u);
    EXPECT_EQ(before->count("Cleaning"), 0u);  // no option to read

    ASSERT_EQ(manager->SetOption(std::string("Alpha"), std::string("Three")), S_OK);
    ASSERT_EQ(manager->SetOption(std::string("Paper"), std::string("Letter")), S_OK);
    manager->ApplySettingsSnapshot(*before);
    EXPECT_EQ(Option(*manager, "Alpha"), "One");
    EXPECT_EQ(CoreOption("PaperSize"), "A4");
}

TEST_F(DeviceModelMgrTest, ValuesFormsOfAttributes)
{
    auto manager = Make(qvp::CoreKind::Unidrv);
    std::vector<std::string> values;
    EXPECT_EQ(manager->GetFeatureAttribute("Cleaning", "*Bitmap:", &values), S_OK);
    EXPECT_EQ(values, (std::vector<std::string>{"lib1.dll,lib2.dll", "301"}));

    // An action that opens a dialog comes with its target, macro expanded, and its page.
    values.clear();
    EXPECT_EQ(manager->GetFeatureAttribute("Cleaning", "*Action:", &values), S_OK);
    EXPECT_EQ(values, (std::vector<std::string>{"OpenDialog", "Resolved", "Page2"}));


    // The default of a byte-string feature is the hexadecimal text of its bytes.
    values.clear();
    EXPECT_EQ(manager->GetFeatureAttribute("Record", "DefaultOption", &values), S_OK);
    EXPECT_EQ(values, std::vector<std::string>{"41424300"});

    values.clear();
    EXPECT_EQ(manager->GetOptionAttribute("InputBin", "AUTO", "NoSuchKey", &values), E_FAIL);
    std::string title;
    EXPECT_EQ(manager->GetGlobalAttribute("*Title:", &title), S_OK);
    EXPECT_EQ(title, "Resolved");
    EXPECT_EQ(manager->GetGlobalAttribute("*ModelName:", &title), S_OK);
    EXPECT_EQ(title, "Test");
}

TEST_F(DeviceModelMgrTest, MacroTextExpandsToTheFirstValueOrStays)
{
    auto manager = Make(qvp::CoreKind::Unidrv);
    const struct {
        std::string in, out;
        bool answer;
    } cases[] = {
        {"plain", "plain", true},
        {"", "", true},
        {"@TitleMacro", "Resolved", true},
        {"@NoSuchMacro", "@NoSuchMacro", false},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        EXPECT_EQ(manager->ExpandMacroText(&text), c.answer) << c.in;
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST_F(DeviceModelMgrTest, SecondInitializeReattachesAndCreatesNothing)
{
    auto manager = Make(qvp::CoreKind::Unidrv);
    PCSTR* first = nullptr;
    DWORD count = 0;
    ASSERT_EQ(manager->EnumFeatures(&first, &count), S_OK);
    Qvpf::CFeature* alpha = manager->FindFeature("Alpha");

    // A new public DEVMODE reaches the public model at the next Initialize.
    std::vector<BYTE> other = core_->DefaultDevmode(u"Other", 0);
    auto* devmode = reinterpret_cast<PDEVMODEW>(other.data());
    devmode->dmFields |= DM_COLLATE;
    devmode->dmCollate = DMCOLLATE_TRUE;
    manager->SetPublicDevmode(devmode);
    ASSERT_EQ(manager->Initialize(2), S_OK);
    EXPECT_EQ(manager->GetInitMode(), 2);

    PCSTR* again = nullptr;
    DWORD againCount = 0;
    ASSERT_EQ(manager->EnumFeatures(&again, &againCount), S_OK);
    EXPECT_EQ(again, first);
    EXPECT_EQ(againCount, count);
    EXPECT_EQ(manager->FindFeature("Alpha"), alpha);
    EXPECT_EQ(Option(*manager, "Collate"), "On");
    EXPECT_EQ(manager->Reinitialize(3), S_OK);
    EXPECT_EQ(manager->GetInitMode(), 3);
}

// The plug-in's default private part is made by a manager that has no public DEVMODE yet; the sheet then
// initialises the same manager with one, and the public fields (the paper number of a form among them) are
// settings from then on.
TEST_F(DeviceModelMgrTest, APublicDevmodeAttachedAfterTheBuildBringsItsFields)
{
    Open(qvp::CoreKind::Unidrv);
    Qvpf::CDeviceModelMgr manager;
    manager.SetDeviceDescription(description_.get());
    manager.SetCoreHelperUni(uni_);
    manager.SetSettingsStore(std::make_unique<qvhost::DescriptionSettings>(description_.get()));
    ASSERT_EQ(manager.Initialize(1), S_OK);
    EXPECT_EQ(manager.FindFeature("dmPaperSize"), nullptr);
    const size_t listed = Listed(manager).size();

    manager.SetPublicDevmode(core_->Devmode());
    ASSERT_EQ(manager.Initialize(2), S_OK);
    ASSERT_NE(manager.FindFeature("dmPaperSize"), nullptr);
    DWORD result = 0;
    EXPECT_EQ(manager.SetOption("dmPaperSize", "119", &result), S_OK);
    EXPECT_EQ(core_->Devmode()->dmPaperSize, 119);
    EXPECT_EQ(Option(manager, "dmPaperSize"), "119");
    // The public fields answer by name but are not listed, as in a manager built with them.
    EXPECT_EQ(Listed(manager).size(), listed);
}

// The names logged since the count, joined by commas, or "*" when the manager cannot tell.
std::string ChangesSince(Qvpf::CDeviceModelMgr& manager, uint64_t count)
{
    std::vector<std::string> names;
    if (!manager.GetSettingsChangesSince(count, &names)) return "*";
    std::string joined;
    for (const auto& name : names) joined += (joined.empty() ? "" : ",") + name;
    return joined;
}

TEST_F(DeviceModelMgrTest, EveryWritePathCountsAndOnlyStoredSingleWritesAreLoggedByName)
{
    struct Case {
        const char* what;
        std::function<void(Qvpf::CDeviceModelMgr&)> write;
        const char* logged;  // "*": everything counts as changed
    };
    const BYTE record[] = {1, 2, 3};
    const std::vector<Case> cases = {
        {"text", [](auto& m) { m.SetOption(std::string("Alpha"), std::string("Two")); }, "Alpha"},
        {"wide text", [](auto& m) { m.SetOption(std::string("Alpha"), std::u16string(u"Two")); }, "Alpha"},
        {"number", [](auto& m) { m.SetOption(std::string("Duplex"), 1); }, "Duplex"},
        {"pair",
         [](auto& m) {
             PRINT_FEATURE_OPTION pair{"Alpha", "Three"};
             DWORD result = 0;
             m.SetOption(&pair, &result);
         },
         "Alpha"},
        {"C strings",
         [](auto& m) {
             DWORD result = 0;
             m.SetOption("Duplex", "On", &result);
         },
         "Duplex"},
        // A write the feature may refuse is counted all the same: nothing is lost by reading once more.
        {"unknown option", [](auto& m) { m.SetOption(std::string("Alpha"), std::string("NoSuchOption")); }, "Alpha"},
        {"record", [&](auto& m) { m.SetOptionBinary("Record", record, sizeof record); }, "Record"},
        {"one pair without a DEVMODE",
         [](auto& m) {
             PRINT_FEATURE_OPTION pair{"Alpha", "Two"};
             m.SetOptions(nullptr, 0, FALSE, &pair, 1, nullptr, nullptr);
         },
         "Alpha"},
        {"one pair resolving",
         [](auto& m) {
             PRINT_FEATURE_OPTION pair{"Alpha", "Two"};
             m.SetOptions(nullptr, 0, TRUE, &pair, 1, nullptr, nullptr);
         },
         "*"},
        {"into a DEVMODE", [this](auto& m) { m.SetOption(core_->Devmode(), core_->DevmodeSize(), "Alpha", "Two"); },
         "*"},
        {"core-mapped feature", [](auto& m) { m.SetOption(std::string("Paper"), std::string("Letter")); }, "*"},
        {"core feature", [](auto& m) { m.SetOption(std::string("Collate"), std::string("On")); }, "*"},
        {"reset to the default", [](auto& m) { m.ResetFeature("Alpha"); }, "Alpha"},
        {"snapshot",
         [](auto& m) {
             Qvpf::SettingsSnapshot snapshot{{"Alpha", "Three"}, {"Duplex", "On"}};
             m.ApplySettingsSnapshot(snapshot);
         },
         "Alpha,Duplex"},
        {"settings loaded", [](auto& m) { m.LoadSettings(nullptr, 0, false, false); }, "*"},
        {"Initialize", [](auto& m) { m.Initialize(1); }, "*"},
        {"Reinitialize", [](auto& m) { m.Reinitialize(1); }, "*"},
        {"public DEVMODE", [](auto& m) { m.SetPublicDevmode(m.GetPublicDevmode()); }, "*"},
        {"private DEVMODE", [](auto& m) { m.SetOEMDevmode(nullptr); }, "*"},
        {"core helper", [this](auto& m) { m.SetCoreHelperUni(uni_); }, "*"},
        {"description", [](auto& m) { m.SetDeviceDescription(m.GetDeviceDescription()); }, "*"},
        {"settings store", [](auto& m) { m.SetSettingsStore(nullptr); }, "*"},
        {"numbered value noted", [](auto& m) { m.NoteSettingsChange(nullptr); }, "*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto manager = Make(qvp::CoreKind::Unidrv);
        const uint64_t before = manager->GetSettingsChangeCount();
        c.write(*manager);
        EXPECT_GT(manager->GetSettingsChangeCount(), before);
        EXPECT_EQ(ChangesSince(*manager, before), c.logged);
        // Nothing changed since now.
        EXPECT_EQ(ChangesSince(*manager, manager->GetSettingsChangeCount()), "");
    }
}

TEST_F(DeviceModelMgrTest, StoredFeaturesAreThePlainOnesTheStoreHolds)
{
    auto manager = Make(qvp::CoreKind::Unidrv);
    EXPECT_TRUE(manager->IsStoredFeature("Alpha"));
    EXPECT_TRUE(manager->IsStoredFeature("Duplex"));
    EXPECT_FALSE(manager->IsStoredFeature("Paper"));    // the core's keyword answers
    EXPECT_FALSE(manager->IsStoredFeature("Collate"));  // a core feature
    EXPECT_FALSE(manager->IsStoredFeature("NoSuchFeature"));
}

TEST_F(DeviceModelMgrTest, TheLogReachesBackItsSizeAndNoFurther)
{
    auto manager = Make(qvp::CoreKind::Unidrv);
    Qvpf::CDeviceModelMgr other;
    const uint64_t start = manager->GetSettingsChangeCount();
    // A count of another manager, or one not reached yet, tells nothing.
    EXPECT_EQ(ChangesSince(*manager, other.GetSettingsChangeCount()), "*");
    EXPECT_EQ(ChangesSince(*manager, start + 1), "*");
    for (size_t i = 0; i < Qvpf::CDeviceModelMgr::kChangeLogSize; ++i)
        manager->SetOption(std::string(i % 2 ? "Alpha" : "Duplex"), std::string(i % 2 ? "Two" : "On"));
    std::vector<std::string> names;
    ASSERT_TRUE(manager->GetSettingsChangesSince(start, &names));
    ASSERT_EQ(names.size(), Qvpf::CDeviceModelMgr::kChangeLogSize);
    EXPECT_EQ(names.front(), "Duplex");
    EXPECT_EQ(names.back(), "Alpha");
    // One more write and the oldest count falls out of the log.
    manager->SetOption(std::string("Alpha"), std::string("One"));
    EXPECT_EQ(ChangesSince(*manager, start), "*");
    EXPECT_EQ(ChangesSince(*manager, start + 1).substr(0, 6), "Alpha,");
    // A change of everything hides what came before it, not what came after.
    const uint64_t beforeLoad = manager->GetSettingsChangeCount();
    manager->LoadSettings(nullptr, 0, false, false);
    const uint64_t afterLoad = manager->GetSettingsChangeCount();
    manager->SetOption(std::string("Alpha"), std::string("Two"));
    EXPECT_EQ(ChangesSince(*manager, beforeLoad), "*");
    EXPECT_EQ(ChangesSince(*manager, afterLoad), "Alpha");
}

TEST(DeviceModelMgr, WithoutDescriptionOrCoreNothingIsBuilt)
{
    Qvpf::CDeviceModelMgr manager;
    EXPECT_EQ(manager.Reinitialize(1), E_FAIL);
    EXPECT_EQ(manager.Initialize(1), E_FAIL);
    EXPECT_FALSE(manager.IsInitialized());
    PCSTR* features = nullptr;
    DWORD count = 9;
    EXPECT_EQ(manager.EnumFeatures(&features, &count), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(manager.Reinitialize(1), E_FAIL);
}

TEST_F(DeviceModelMgrTest, DescriptionWithoutCoreFailsAndALaterCoreSucceeds)
{
    Open(qvp::CoreKind::Unidrv);
    Qvpf::CDeviceModelMgr manager;
    manager.SetDeviceDescription(description_.get());
    EXPECT_EQ(manager.Initialize(1), E_FAIL);
    manager.SetCoreHelperUni(uni_);
    EXPECT_EQ(manager.Initialize(1), S_OK);
    EXPECT_EQ(Listed(manager).size(), 13u);
}

// A manager whose factory fails on one feature, as a constructor that runs out of memory would.
class FailingFactoryMgr : public Qvpf::CDeviceModelMgr {
public:
    bool fail = true;

protected:
    std::unique_ptr<Qvpf::CFeature> CreateFeature(PCSTR name, const Qvpf::DxdNode& node) override
    {
        if (fail && std::string(name) == "Duplex") throw std::runtime_error("no memory");
        return CDeviceModelMgr::CreateFeature(name, node);
    }
};

TEST_F(DeviceModelMgrTest, AFailedBuildLeavesNothingHalfMade)
{
    Open(qvp::CoreKind::Unidrv);
    FailingFactoryMgr manager;
    manager.SetDeviceDescription(description_.get());
    manager.SetCoreHelperUni(uni_);
    EXPECT_THROW(manager.Initialize(1), std::runtime_error);
    EXPECT_FALSE(manager.IsInitialized());
    EXPECT_EQ(manager.FindFeature("Alpha"), nullptr);
    EXPECT_TRUE(Listed(manager).empty());

    manager.fail = false;
    ASSERT_EQ(manager.Initialize(1), S_OK);
    EXPECT_EQ(Listed(manager).size(), 13u);
    EXPECT_NE(manager.FindFeature("Duplex"), nullptr);
}

// Two printers of one model in one process, one under each core: each manager keeps its own core.
TEST_F(DeviceModelMgrTest, ManagersOfBothCoresKeepTheirOwnCoreKind)
{
    auto unidrv = Make(qvp::CoreKind::Unidrv);
    IPrintCoreHelperUni* uni = uni_;
    uni_ = nullptr;
    auto core = core_;
    auto postscript = Make(qvp::CoreKind::PostScript);
    ASSERT_EQ(unidrv->Initialize(1), S_OK);
    EXPECT_FALSE(unidrv->IsPostScriptCore());
    EXPECT_TRUE(postscript->IsPostScriptCore());
    // The core fallback follows each manager's own core.
    EXPECT_EQ(Option(*postscript, "%PageOrder"), "FrontToBack");
    EXPECT_EQ(Option(*unidrv, "%PageOrder"), "(failed)");
    EXPECT_EQ(Listed(*unidrv).back(), "MediaType");
    unidrv.reset();
    uni->Release();
}

// Text limits come from "*CodeRange:" blocks: the feature's block when it has one, else the feature's own entry;
// an option's only from its block. The tests' map-backed manager, given the same limits in the same places,
// reads them alike, so that a test over it cannot accept limits that the manager would never apply.
TEST_F(DeviceModelMgrTest, TextLimitsAreReadFromCodeRangeBlocksByBothManagers)
{
    auto manager = Make(qvp::CoreKind::Unidrv);
    qvtest::MapDeviceModelMgr map;
    map.AddTextFeature("Comment");
    map.featureAttributes[{"Comment", "*MinMaxSb:"}] = "0,10";
    map.SetOptionText("Comment", "Short", "*MinMaxSb:", "0,5");
    map.SetOptionText("Comment", "Long", "*MaxLength:", "32");
    map.AddCodeRange("Comment", "Long", "*MinMaxSb:", "20,7E");
    map.AddCodeRange("Comment", "Long", "*InhibitCharsSb:", "22,5C");
    map.AddTextFeature("Password");
    map.AddCodeRange("Password", "", "*MinMaxSb:", "4,8");
    map.AddCodeRange("Password", "", "*MinMaxSb:", "1,2");

    const struct {
        const char* feature;
        const char* option;  // null: the feature's own attribute
        const char* key;
        bool read;
        std::vector<std::string> values;
    } cases[] = {
        {"Password", nullptr, "*MinMaxSb:", true, {"4,8", "1,2"}},
        {"Password", nullptr, "*InhibitCharsSb:", true, {}},  // a block without the key
        {"Comment", nullptr, "*MinMaxSb:", true, {"0,10"}},   // no block: the feature's entry
        {"Comment", "Short", "*MinMaxSb:", false, {}},        // an option's entry outside a block
        {"Comment", "Long", "*MinMaxSb:", true, {"20,7E"}},
        {"Comment", "Long", "*InhibitCharsSb:", true, {"22,5C"}},
        {"Comment", "Long", "*MinMaxDb:", true, {}},
        {"Comment", "Long", "*MaxLength:", true, {"32"}},  // no text limit: the option's own entry
        {"Nobody", "Long", "*MinMaxSb:", true, {}},        // no feature, no limits
    };
    for (const auto& c : cases) {
        for (Qvpf::IDeviceModelMgr* m :
             {static_cast<Qvpf::IDeviceModelMgr*>(manager.get()), static_cast<Qvpf::IDeviceModelMgr*>(&map)}) {
            std::vector<std::string> values;
            const HRESULT hr = c.option ? m->GetOptionAttribute(c.feature, c.option, c.key, &values)
                                        : m->GetFeatureAttribute(c.feature, c.key, &values);
            const char* which = m == &map ? "map-backed" : "real";
            EXPECT_EQ(SUCCEEDED(hr), c.read)
                << which << " " << c.feature << " " << (c.option ? c.option : "") << " " << c.key;
            EXPECT_EQ(values, c.values) << which << " " << c.feature << " " << (c.option ? c.option : "") << " "
                                        << c.key;
        }
    }
}

}  // namespace
}  // namespace qvtest
