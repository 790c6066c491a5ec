// The data-manager facade over a real manager and constraint handler: "UsedPSMemory" routed to the core's
// user-interface helper, bitmap and icon attributes split with their macros resolved, forwarding of the
// settings operations, and the answers of a facade whose components were never set.
#include "framework/facade/DataMgr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/constraints/ConstraintText.h"
#include "framework/constraints/CstHandler.h"
#include "framework/model/DeviceModelMgr.h"
#include "host/model/DescriptionSettings.h"
#include "support/CoreFixture.h"
#include "support/ModelFolder.h"
#include "win/error.h"

namespace qvtest {
namespace {

constexpr const char* kFacadeDescription = R"(*ModelName: "Facade"
*DefaultStringDLL: StringRes
*CustomizedDriver: True
*Feature: RESDLL
{
    *Option: BitmapRes { *Name: "lib.dll" }
    *Option: StringRes { *Name: "strings.dll,more.dll" }
}
*Feature: Held
{
    *InputType: PickOne
    *CustomizeFlag: NotChange
    *CustomizedDefault: Two
    *DefaultOption: One
    *Option: One
    *Option: Two
}
*Macro: IconId
{
    *Return: 205
}
*Feature: Alpha
{
    *InputType: PickOne
    *DefaultOption: One
    *Bitmap: RESDLL.BitmapRes.@IconId
    *Option: One
    {
        *Icon: RESDLL.BitmapRes.@IconId
        *Bitmap: RESDLL.BitmapRes.301
        *Title: @IconId
    }
    *Option: Two
    {
        *Icon: RESDLL.BitmapRes.@NoSuchMacro
    }
}
*Feature: Collate
{
    *InputType: PickOne
    *DefaultOption: Off
    *Option: Off
    *Option: On
}
*Feature: Flat
{
    *InputType: PickOne
    *DefaultOption: A
    *Bitmap: RESDLL.BitmapRes.77
    *Option: A
}
)";

// The core's user-interface helper as far as the facade uses it: records each SetOptions request.
class RecordingCoreUI : public IPrintCoreUI2 {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    BOOL DrvGetDriverSetting(PVOID, PCSTR, PVOID, DWORD, PDWORD, PDWORD) override { return FALSE; }
    BOOL DrvUpgradeRegistrySetting(HANDLE, PCSTR, PCSTR) override { return FALSE; }
    BOOL DrvUpdateUISetting(PVOID, PVOID, DWORD, DWORD) override { return FALSE; }
    HRESULT GetOptions(POEMUIOBJ, DWORD, PCSTR, DWORD, PSTR, DWORD, PDWORD) override { return E_NOTIMPL; }
    HRESULT SetOptions(POEMUIOBJ object, DWORD flags, PCSTR buffer, DWORD count, PDWORD result) override
    {
        ++calls;
        lastObject = object;
        lastFlags = flags;
        lastBytes.assign(buffer, buffer + count);
        if (result) *result = SETOPTIONS_RESULT_CONFLICT_REMAINED;
        return S_OK;
    }
    HRESULT EnumConstrainedOptions(POEMUIOBJ, DWORD, PCSTR, PSTR, DWORD, PDWORD) override { return E_NOTIMPL; }
    HRESULT WhyConstrained(POEMUIOBJ, DWORD, PCSTR, PCSTR, PSTR, DWORD, PDWORD) override { return E_NOTIMPL; }
    HRESULT GetGlobalAttribute(POEMUIOBJ, DWORD, PCSTR, PDWORD, PBYTE, DWORD, PDWORD) override { return E_NOTIMPL; }
    HRESULT GetFeatureAttribute(POEMUIOBJ, DWORD, PCSTR, PCSTR, PDWORD, PBYTE, DWORD, PDWORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT GetOptionAttribute(POEMUIOBJ, DWORD, PCSTR, PCSTR, PCSTR, PDWORD, PBYTE, DWORD, PDWORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT EnumFeatures(POEMUIOBJ, DWORD, PSTR, DWORD, PDWORD) override { return E_NOTIMPL; }
    HRESULT EnumOptions(POEMUIOBJ, DWORD, PCSTR, PSTR, DWORD, PDWORD) override { return E_NOTIMPL; }
    HRESULT QuerySimulationSupport(HANDLE, DWORD, PBYTE, DWORD, PDWORD) override { return E_NOTIMPL; }

    int calls = 0;
    POEMUIOBJ lastObject = nullptr;
    DWORD lastFlags = 0;
    std::string lastBytes;
};

class DataMgrTest : public CoreFixture {
protected:
    void SetUp() override
    {
        description_ = folder_.Load(kFacadeDescription);
        Open(qvp::CoreKind::Unidrv);
        manager_->SetDeviceDescription(description_.get());
        manager_->SetCoreHelperUni(uni_);
        manager_->SetPublicDevmode(core_->Devmode());
        manager_->SetSettingsStore(std::make_unique<qvhost::DescriptionSettings>(description_.get()));
        ASSERT_EQ(manager_->Initialize(1), S_OK);
        handler_ = Qvpf::CCstHandler::Create(description_.get(), manager_.get());
        ASSERT_NE(handler_, nullptr);
        data_.SetDeviceModelMgr(manager_.get());
        data_.SetCstHandler(handler_.get());
        data_.SetCoreUI(&coreUI_, &uiObject_);
    }
    void TearDown() override
    {
        handler_.reset();
        manager_.reset();
        CoreFixture::TearDown();
    }
    std::string Option(const char* feature)
    {
        std::string option;
        return SUCCEEDED(manager_->GetOption(std::string(feature), &option)) ? option : "(failed)";
    }
    // The request the core saw for a "%PSMemory" value.
    static std::string PSMemoryRequest(const std::string& value)
    {
        return std::string("%PSMemory") + '\0' + value + '\0' + '\0';
    }

    ModelFolder folder_{u"C:\\Model\\"};
    std::unique_ptr<Qvpf::CDeviceDescription_PlugIn_bin> description_;
    std::unique_ptr<Qvpf::CDeviceModelMgr> manager_ = std::make_unique<Qvpf::CDeviceModelMgr>();
    std::unique_ptr<Qvpf::CCstHandler> handler_;
    RecordingCoreUI coreUI_;
    OEMUIOBJ uiObject_{};
    Qvpf::CDataMgr data_;
};

TEST_F(DataMgrTest, UsedPSMemoryGoesToTheCoreAloneInEveryForm)
{
    // With a second pair: the memory reaches the core and "Collate" the manager; both count as written.
    const PRINT_FEATURE_OPTION pairs[] = {{"UsedPSMemory", "8192"}, {"Collate", "On"}};
    DWORD written = 77, result = 0;
    EXPECT_EQ(data_.SetOptions(nullptr, 0, FALSE, pairs, 2, &written, &result), S_OK);
    EXPECT_EQ(coreUI_.calls, 1);
    EXPECT_EQ(coreUI_.lastBytes, PSMemoryRequest("8192"));
    EXPECT_EQ(coreUI_.lastFlags, static_cast<DWORD>(SETOPTIONS_FLAG_KEEP_CONFLICT));
    EXPECT_EQ(coreUI_.lastObject, &uiObject_);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(Option("Collate"), "On");
    data_.SetOption(std::string("Collate"), std::string("Off"));

    // Two characters: 14 bytes.
    const PRINT_FEATURE_OPTION pair{"UsedPSMemory", "12"};
    EXPECT_EQ(data_.SetOption(&pair, &result), S_OK);
    EXPECT_EQ(coreUI_.lastBytes.size(), 14u);
    EXPECT_EQ(coreUI_.lastBytes, PSMemoryRequest("12"));
    EXPECT_EQ(data_.SetOption("UsedPSMemory", "64", &result), S_OK);
    EXPECT_EQ(coreUI_.lastBytes, PSMemoryRequest("64"));
    EXPECT_EQ(data_.SetOption(std::string("UsedPSMemory"), std::string("4096")), S_OK);
    EXPECT_EQ(coreUI_.lastBytes, PSMemoryRequest("4096"));
    EXPECT_EQ(coreUI_.calls, 4);

    // The name compares exactly; anything else goes to the manager.
    EXPECT_EQ(data_.SetOption("usedpsmemory", "1", &result), E_FAIL);
    EXPECT_EQ(data_.SetOption(std::string("Collate"), std::string("On")), S_OK);
    EXPECT_EQ(Option("Collate"), "On");
    EXPECT_EQ(coreUI_.calls, 4);
}

TEST_F(DataMgrTest, SetOptionsWithTheMemoryFailsAtTheFirstPairNotSet)
{
    // A pair the manager cannot set stops the call: the memory before it was sent, nothing after it is
    // tried, and the count says how many were set.
    const PRINT_FEATURE_OPTION pairs[] = {{"Alpha", "Two"},
                                          {"UsedPSMemory", "8192"},
                                          {"NoSuchFeature", "x"},
                                          {"Collate", "On"}};
    DWORD written = 77, result = 0;
    EXPECT_TRUE(FAILED(data_.SetOptions(nullptr, 0, FALSE, pairs, 4, &written, &result)));
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(Option("Alpha"), "Two");
    EXPECT_EQ(coreUI_.lastBytes, PSMemoryRequest("8192"));
    EXPECT_EQ(Option("Collate"), "Off");

    // A memory value the core cannot take fails the same way.
    const PRINT_FEATURE_OPTION badMemory[] = {{"Collate", "On"}, {"UsedPSMemory", ""}};
    EXPECT_EQ(data_.SetOptions(nullptr, 0, FALSE, badMemory, 2, &written, &result), E_INVALIDARG);
    EXPECT_EQ(written, 1u);
}

TEST_F(DataMgrTest, PSMemoryValuesThatDoNotFitAreRefused)
{
    DWORD result = 0;
    // 52 bytes fill the 64-byte request exactly; one more does not fit.
    const std::string longest(52, '9');
    EXPECT_EQ(data_.SetPSMemory(longest, &result), S_OK);
    EXPECT_EQ(coreUI_.lastBytes, PSMemoryRequest(longest));
    const std::string refused[] = {std::string(53, '9'), std::string(),
                                   std::string("12\0"
                                               "34",
                                               5)};
    for (const std::string& value : refused) EXPECT_EQ(data_.SetPSMemory(value, &result), E_INVALIDARG) << value;
    EXPECT_EQ(coreUI_.calls, 1);

    Qvpf::CDataMgr bare;
    EXPECT_EQ(bare.SetPSMemory("8192", &result), E_FAIL);
}

TEST_F(DataMgrTest, BitmapAndIconAttributesAreSplitAndTheirMacrosResolved)
{
    const struct {
        const char* option;  // null: the feature's attribute
        const char* feature;
        const char* key;
        HRESULT hr;
        std::vector<std::string> values;
    } cases[] = {
        {nullptr, "Alpha", "*Bitmap:", S_OK, {"lib.dll", "205"}},
        {"One", "Alpha", "*Icon:", S_OK, {"lib.dll", "205"}},
        {"One", "Alpha", "*Bitmap:", S_OK, {"lib.dll", "301"}},
        // Other attributes pass as the manager answers them, a leading '@' resolved by the manager alone.
        {"One", "Alpha", "*Title:", S_OK, {"205"}},
        // A macro that yields nothing is no id; an option without the attribute has none.
        {"Two", "Alpha", "*Icon:", E_FAIL, {}},
        {nullptr, "Flat", "*Bitmap:", S_OK, {"lib.dll", "77"}},
        {"A", "Flat", "*Icon:", E_FAIL, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> values;
        HRESULT hr = c.option ? data_.GetOptionAttribute(c.feature, c.option, c.key, &values)
                              : data_.GetFeatureAttribute(c.feature, c.key, &values);
        EXPECT_EQ(hr, c.hr) << c.feature << " " << (c.option ? c.option : "") << " " << c.key;
        EXPECT_EQ(values, c.values) << c.feature << " " << (c.option ? c.option : "") << " " << c.key;
    }
}

// The page on display, which the model does not declare as a feature, is kept by each facade for itself and read
// back in either text form; the manager never hears of it. Without a manager there is nothing to keep it for.
TEST_F(DataMgrTest, ThePageOnDisplayIsKeptByTheFacade)
{
    std::string text;
    EXPECT_EQ(data_.GetOption("CurrentDisplay", &text), E_FAIL);
    EXPECT_EQ(data_.SetOption("CurrentDisplay", std::string("TAB_T013_Basic")), S_OK);
    EXPECT_EQ(data_.GetOption("CurrentDisplay", &text), S_OK);
    EXPECT_EQ(text, "TAB_T013_Basic");
    EXPECT_EQ(data_.SetOption("CurrentDisplay", std::u16string(u"TAB_T002_Finishing")), S_OK);
    std::u16string wide;
    EXPECT_EQ(data_.GetOption("CurrentDisplay", &wide), S_OK);
    EXPECT_EQ(wide, u"TAB_T002_Finishing");
    EXPECT_EQ(Option("CurrentDisplay"), "(failed)");
    // A second sheet's facade over the same manager has a page of its own.
    Qvpf::CDataMgr other;
    other.SetDeviceModelMgr(manager_.get());
    EXPECT_EQ(other.GetOption("CurrentDisplay", &text), E_FAIL);
    EXPECT_EQ(other.SetOption("CurrentDisplay", std::string("DLG_D052_CustomForm")), S_OK);
    EXPECT_EQ(data_.GetOption("CurrentDisplay", &text), S_OK);
    EXPECT_EQ(text, "TAB_T002_Finishing");
    Qvpf::CDataMgr bare;
    EXPECT_EQ(bare.SetOption("CurrentDisplay", std::string("TAB_T013_Basic")), E_FAIL);
}

TEST_F(DataMgrTest, SettingsOperationsReachTheManager)
{
    std::unique_ptr<Qvpf::SettingsSnapshot> before(data_.CreateSettingsSnapshot());
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(data_.SetOption(std::string("Alpha"), std::string("Two")), S_OK);
    EXPECT_TRUE(data_.ApplySettingsSnapshot(*before));
    EXPECT_EQ(Option("Alpha"), "One");
    EXPECT_FALSE(data_.ApplySettingsSnapshot({{"NoSuch", "X"}}));
    // The host's store keeps nothing beyond the process: the save says so.
    EXPECT_FALSE(data_.SaveSettings(nullptr, 1));
    data_.LoadSettings(nullptr, 4, /*markLoaded=*/true, /*force=*/false);
    EXPECT_TRUE(data_.IsSettingsLoaded());
    EXPECT_EQ(manager_->GetLoadedSettingsKind(), 4);
    EXPECT_EQ(data_.GetPublicDevmode(), core_->Devmode());
    EXPECT_EQ(data_.GetDeviceModelMgr(), manager_.get());
    EXPECT_EQ(data_.GetCstHandler(), handler_.get());
}

// Without a layout handler (or with one that cannot answer) the string DLLs are the description's own, so that
// messages still find their texts.
TEST_F(DataMgrTest, WithoutALayoutTheDescriptionNamesTheStringDlls)
{
    std::u16string dlls;
    EXPECT_TRUE(data_.GetDefaultResourceDll("String", &dlls));
    EXPECT_EQ(dlls, u"strings.dll,more.dll");
    EXPECT_FALSE(data_.GetDefaultResourceDll("Layout", &dlls));
    EXPECT_FALSE(data_.GetDefaultResourceDll("Bitmap", &dlls));
    Qvpf::CDataMgr bare;
    EXPECT_FALSE(bare.GetDefaultResourceDll("String", &dlls));
}

// The administrator's lock is part of the states the facade reports, so that a sheet can dim the feature; the
// rules' level stays as it was.
TEST_F(DataMgrTest, FeatureStatesMarkTheLockedFeatures)
{
    Qvpf::CCstFeaturesInfo states;
    ASSERT_TRUE(data_.CollectFeatureStates(nullptr, 0, &states));
    std::vector<std::string> locked;
    for (const auto& entry : states.GetList()) {
        if (!entry.locked) continue;
        locked.push_back(entry.feature);
        EXPECT_EQ(entry.level, Qvpf::NORMAL) << entry.feature;
    }
    EXPECT_EQ(locked, std::vector<std::string>{"Held"});
}

TEST(DataMgr, WithoutComponentsEveryAnswerIsAFailure)
{
    Qvpf::CDataMgr data;
    std::string text;
    std::vector<std::string> values;
    EXPECT_EQ(data.GetOption(std::string("A"), &text), E_FAIL);
    EXPECT_EQ(data.SetOption(std::string("A"), std::string("B")), E_FAIL);
    EXPECT_EQ(data.GetFeatureAttribute("A", "*Bitmap:", &values), E_FAIL);
    EXPECT_EQ(data.EnumFeatures(&values), E_FAIL);
    EXPECT_EQ(data.CreateSettingsSnapshot(), nullptr);
    EXPECT_FALSE(data.ApplySettingsSnapshot({}));
    EXPECT_FALSE(data.RefreshFeatureStates());
    EXPECT_EQ(data.GetInputType("A"), Qvpf::FeatureInputType_None);
    std::u16string wide;
    EXPECT_FALSE(data.LoadDescriptionString(1, &wide));
    EXPECT_EQ(data.GetDeviceModelMgr(), nullptr);
    EXPECT_EQ(data.GetLayoutHandler(), nullptr);
}

}  // namespace
}  // namespace qvtest
