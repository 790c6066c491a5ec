// The settings store: which store each area uses for every settings kind, lookups across the areas, values
// kept from one store object to the next, and saves that fail.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/description/DXDSingleton.h"
#include "framework/settings/SettingsStore.h"
#include "framework/util/DriverInfo.h"
#include "support/DescriptionFixture.h"
#include "support/StoreFault.h"

namespace Qvpf {
namespace {

// An area that keeps its "stored" values in a map and records the store kinds it was asked for.
class RecordingArea : public CPreservation {
public:
    void SaveToStore(HANDLE, int storeKind) override
    {
        saves.push_back(storeKind);
        if (storeKind == StoreKind_None) return;
        for (const std::string& name : names) NoteWrite(StoreValue(storeKind, name.c_str(), "new"));
    }
    void LoadFromStore(HANDLE, int storeKind, int) override { loads.push_back(storeKind); }
    bool StoreValue(int, const char* name, const char* text) override
    {
        if (failWrites) return false;
        stored[name] = text;
        return true;
    }
    bool LoadValue(int, const char* name, std::string* text) override
    {
        auto found = stored.find(name);
        if (found == stored.end()) return false;
        *text = found->second;
        return true;
    }
    std::vector<std::string> GetFeatureNames() const override { return names; }

    std::vector<int> saves, loads;
    std::vector<std::string> names;
    std::map<std::string, std::string> stored;
    bool failWrites = false;
};

class RecordingStore : public CPrinterDriverSettingsStore {
public:
    RecordingStore() : CPrinterDriverSettingsStore(Deferred{}, nullptr, nullptr, CoreKind::Unidrv)
    {
        Build(nullptr);
        for (int i = 0; i < kAreaCount; ++i) {
            // Every store a kind may name is reachable.
            GetArea(i)->SetProperty(u"SettingName", u"Fav");
            GetArea(i)->SetProperty(u"DocPropFileName", u"C:\\doc.ini");
        }
    }
    RecordingArea& Area(int i) { return *static_cast<RecordingArea*>(GetArea(i)); }

protected:
    std::unique_ptr<CPreservation> MakeArea(int) override { return std::make_unique<RecordingArea>(); }
};

using KindRow = std::array<int, 9>;

// A save holds the printer's save lock, so the printer handle names an installed printer.
class SettingsStoreKinds : public qvtest::DescriptionTest {
protected:
    void SetUp() override
    {
        DescriptionTest::SetUp();
        printer_ = AddPrinter("Kinds", "Kinds Driver", {"render.dll"});
        ASSERT_NE(printer_, nullptr);
    }
    HANDLE printer_ = nullptr;
};

TEST_F(SettingsStoreKinds, SaveAndLoadReachTheStoresOfTheirTables)
{
    // Store kinds by settings kind, areas 0 to 8 (7 and 8 alike).
    const KindRow save[10] = {
        {7, 0, 7, 1, 7, 7, 7, 6, 6}, {7, 7, 0, 7, 7, 0, 7, 6, 6}, {7, 7, 1, 7, 7, 1, 7, 6, 6},
        {7, 7, 1, 7, 7, 4, 7, 6, 6}, {7, 7, 7, 7, 1, 7, 7, 6, 6}, {2, 7, 7, 7, 7, 2, 7, 7, 7},
        {7, 7, 7, 7, 7, 4, 7, 7, 7}, {7, 0, 0, 0, 0, 0, 7, 0, 0}, {7, 0, 0, 0, 0, 0, 7, 0, 0},
        {7, 7, 7, 7, 7, 7, 7, 0, 0},
    };
    const KindRow load[10] = {
        {7, 0, 1, 1, 1, 7, 7, 6, 6}, {7, 0, 0, 1, 1, 0, 7, 6, 6}, {7, 0, 1, 1, 1, 1, 7, 6, 6},
        {7, 0, 1, 1, 1, 4, 7, 6, 6}, {7, 0, 1, 1, 1, 4, 7, 6, 6}, {2, 7, 7, 7, 7, 2, 7, 7, 7},
        {9, 9, 9, 9, 9, 4, 9, 9, 9}, {7, 8, 8, 8, 8, 8, 7, 8, 8}, {7, 0, 0, 0, 0, 0, 7, 0, 0},
        {7, 7, 7, 7, 7, 7, 7, 7, 7},
    };
    HANDLE printer = printer_;
    for (int kind = 0; kind < 10; ++kind) {
        SCOPED_TRACE("settings kind " + std::to_string(kind));
        RecordingStore store;
        EXPECT_TRUE(store.Save(printer, kind));
        EXPECT_TRUE(store.Load(printer, kind));
        for (int area = 0; area < 9; ++area) {
            EXPECT_EQ(store.Area(area).saves, std::vector<int>{save[kind][area]}) << "area " << area;
            EXPECT_EQ(store.Area(area).loads, std::vector<int>{load[kind][area]}) << "area " << area;
        }
        // The device-settings areas are told the settings kind itself.
        EXPECT_EQ(store.Area(7).GetSettingsKind(), kind);
        EXPECT_EQ(store.Area(8).GetSettingsKind(), kind);
    }
    for (int kind : {-1, 10, 1000}) {
        RecordingStore store;
        store.Save(printer, kind);
        store.Load(printer, kind);
        for (int area = 0; area < 9; ++area) {
            EXPECT_EQ(store.Area(area).saves, std::vector<int>{7});
            EXPECT_EQ(store.Area(area).loads, std::vector<int>{7});
        }
    }
}

TEST_F(SettingsStoreKinds, AFailedWriteIsReportedAndTheEarlierAreasGetTheirValuesBack)
{
    HANDLE printer = printer_;
    RecordingStore store;
    // Kind 7 writes areas 1 to 5 to printer data; area 4 refuses.
    for (int area = 1; area <= 5; ++area) {
        store.Area(area).names = {"A", "B"};
        store.Area(area).stored = {{"A", "old"}};
    }
    store.Area(4).failWrites = true;
    EXPECT_FALSE(store.Save(printer, 7));
    for (int area = 1; area <= 3; ++area) {
        EXPECT_EQ(store.Area(area).stored.at("A"), "old") << "area " << area;
        // A value the store did not hold before stays written: there is nothing earlier to return to.
        EXPECT_EQ(store.Area(area).stored.at("B"), "new") << "area " << area;
    }
    // The areas after the failing one were not written at all.
    EXPECT_TRUE(store.Area(5).saves.empty());
    EXPECT_EQ(store.Area(5).stored.at("A"), "old");

    store.Area(4).failWrites = false;
    EXPECT_TRUE(store.Save(printer, 7));
    EXPECT_EQ(store.Area(5).stored.at("A"), "new");
}

TEST_F(SettingsStoreKinds, StoresThatCannotBeReachedFailSaveAndLoad)
{
    RecordingStore store;
    EXPECT_FALSE(store.Save(nullptr, 0));  // printer data without a printer
    EXPECT_FALSE(store.Load(nullptr, 1));
    for (int area = 0; area < 9; ++area) EXPECT_TRUE(store.Area(area).saves.empty());

    RecordingStore unnamed;
    unnamed.GetArea(5)->SetProperty(u"DocPropFileName", u"");
    EXPECT_FALSE(unnamed.Save(reinterpret_cast<HANDLE>(0x10), 6));
    EXPECT_TRUE(unnamed.Area(5).saves.empty());
    // Kind 9 keeps everything in memory: no store is needed.
    EXPECT_TRUE(RecordingStore().Save(nullptr, 9) == false);  // the device-settings areas need the printer
    EXPECT_TRUE(RecordingStore().Load(nullptr, 9));
}

constexpr char kStoreDescription[] = R"(*RegSubKey: "QV Store Test"
*ModelID: 0x7B3
*Feature: Tray
{
    *OEMDataType: OEMDM_MUST
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Auto
    *Option: Auto
    *Option: Upper { *Value: 10 }
}
*Feature: ColorMode
{
    *OEMDataType: EXTERNAL
    *Featuretype: PRINTER_PROPERTY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Mono
    *Option: Mono
    *Option: Color { *Value: 7 }
}
*Feature: Memo
{
    *OEMDataType: OEMDM
    *DataType: CHAR(16)
    *DefaultOption: empty
}
*Feature: SettingName
{
    *OEMDataType: TEMPORARY
    *DataType: CHAR(16)
    *DefaultOption: unnamed
}
)";

class SettingsStoreTest : public qvtest::DescriptionTest {
protected:
    void SetUp() override
    {
        DescriptionTest::SetUp();
        WriteDriverFile("store.dxd", kStoreDescription);
        printer_ = AddPrinter("P", "Store Driver", {"store.dxd"});
        description_ = CDXDSingleton::GetInstance()->GetDescription(printer_);
        ASSERT_NE(description_, nullptr);
    }
    std::unique_ptr<CPrinterDriverSettingsStore> Make()
    {
        return std::make_unique<CPrinterDriverSettingsStore>(description_, printer_, nullptr);
    }
    static std::string Get(CPrinterDriverSettings& store, const char* feature)
    {
        PCSTR text = nullptr;
        return SUCCEEDED(store.GetValue(nullptr, 0, feature, &text)) && text ? text : "<fail>";
    }

    HANDLE printer_ = nullptr;
    CDeviceDescription_PlugIn* description_ = nullptr;
};

TEST_F(SettingsStoreTest, LookupFindsTheAreaThatStoresTheFeature)
{
    auto store = Make();
    EXPECT_TRUE(store->Initialized());
    ASSERT_TRUE(store->Load(printer_, 7));  // the description defaults
    EXPECT_EQ(Get(*store, "ColorMode"), "Mono");
    EXPECT_EQ(Get(*store, "SettingName"), "unnamed");
    EXPECT_EQ(store->SetValue(nullptr, 0, "ColorMode", "Color"), S_OK);
    EXPECT_EQ(Get(*store, "ColorMode"), "Color");
    EXPECT_EQ(store->SetValue(nullptr, 0, "ColorMode", "Purple"), E_FAIL);
    EXPECT_EQ(store->SetValue(nullptr, 0, "NoSuchFeature", "x"), E_FAIL);
    EXPECT_EQ(Get(*store, "NoSuchFeature"), "<fail>");
    // Area 0 has no DEVMODE to read from.
    EXPECT_EQ(Get(*store, "Tray"), "<fail>");
    EXPECT_EQ(store->GetAreaState(3, "ColorMode"), 2);
    EXPECT_EQ(store->GetAreaState(5, "ColorMode"), 3);
    EXPECT_EQ(store->GetAreaState(9, "ColorMode"), 3);

    const BYTE bytes[] = {0x41, 0x0f, 0x42};
    EXPECT_EQ(store->SetValueBinary("Memo", bytes, 3), S_OK);
    EXPECT_EQ(Get(*store, "Memo"), "410f42");
    BYTE back[3] = {};
    DWORD size = 2;
    EXPECT_EQ(store->GetValueBinary("Memo", back, &size), E_OUTOFMEMORY);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(store->GetValueBinary("Memo", back, &size), S_OK);
    EXPECT_EQ(std::vector<BYTE>(back, back + 3), std::vector<BYTE>(bytes, bytes + 3));
}

TEST_F(SettingsStoreTest, SavedValuesAreReadByTheNextStoreOfThePrinter)
{
    {
        auto store = Make();
        ASSERT_EQ(store->SetValue(nullptr, 0, "ColorMode", "Color"), S_OK);
        ASSERT_EQ(store->SetValue(nullptr, 0, "Memo", "note"), S_OK);
        EXPECT_TRUE(store->Save(printer_, 0));  // the printer-properties sheet: area 3 to the user's key
        EXPECT_TRUE(store->Save(printer_, 1));  // printing preferences: area 5 to printer data
    }
    auto next = Make();
    EXPECT_TRUE(next->Load(printer_, 0));
    EXPECT_EQ(Get(*next, "ColorMode"), "Color");
    EXPECT_EQ(next->GetAreaState(3, "ColorMode"), 1);
    EXPECT_TRUE(next->Load(printer_, 1));
    EXPECT_EQ(Get(*next, "Memo"), "note");
    // Printer initialisation loads the description defaults.
    EXPECT_TRUE(next->Load(printer_, 7));
    EXPECT_EQ(Get(*next, "ColorMode"), "Mono");
    EXPECT_EQ(Get(*next, "Memo"), "empty");
}

// Areas that keep their values as whole blocks: the printer-data block with the account presets beside it, and
// the device-options block in printer data and the user's key.
constexpr char kBlockDescription[] = R"(*RegSubKey: "QV Block Test"
*Feature: Banner
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DefaultOption: On
    *Option: On
    *Option: Off
}
*Feature: Sleep
{
    *OEMDataType: PRINTERDATA
    *DataType: DWORD
    *DefaultOption: 15
}
*Feature: AccountMode
{
    *OEMDataType: PRINTERDATA
    *DataType: CHAR(16)
    *DefaultOption: Administrator
}
*Feature: Finisher
{
    *OEMDataType: EXTERNAL_PRINTERDATA
    *FeatureProperty: DEVICE_OPTIONS
    *InputType: PickOne
    *DefaultOption: None
    *Option: None
    *Option: Stapler
}
*Feature: Tray3
{
    *OEMDataType: EXTERNAL_PRINTERDATA
    *FeatureProperty: DEVICE_OPTIONS
    *InputType: PickOne
    *DefaultOption: NotInstalled
    *Option: NotInstalled
    *Option: Installed
}
)";

class SettingsStoreBlockTest : public qvtest::DescriptionTest {
protected:
    void SetUp() override
    {
        DescriptionTest::SetUp();
        WriteDriverFile("block.dxd", kBlockDescription);
        printer_ = AddPrinter("B", "Block Driver", {"block.dxd"});
        description_ = CDXDSingleton::GetInstance()->GetDescription(printer_);
        ASSERT_NE(description_, nullptr);
    }
    // A store loaded as the printer-properties sheet loads it.
    std::unique_ptr<CPrinterDriverSettingsStore> Loaded()
    {
        auto store = std::make_unique<CPrinterDriverSettingsStore>(description_, printer_, nullptr);
        EXPECT_TRUE(store->Load(printer_, 0));
        return store;
    }
    static std::string Get(CPrinterDriverSettings& store, const char* feature)
    {
        PCSTR text = nullptr;
        return SUCCEEDED(store.GetValue(nullptr, 0, feature, &text)) && text ? text : "<fail>";
    }
    void Set(CPrinterDriverSettings& store, const std::map<std::string, std::string>& values)
    {
        for (const auto& [feature, option] : values)
            ASSERT_EQ(store.SetValue(nullptr, 0, feature.c_str(), option.c_str()), S_OK) << feature;
    }
    void ExpectKept(const std::map<std::string, std::string>& values)
    {
        auto store = Loaded();
        for (const auto& [feature, option] : values) EXPECT_EQ(Get(*store, feature.c_str()), option) << feature;
    }

    HANDLE printer_ = nullptr;
    CDeviceDescription_PlugIn* description_ = nullptr;
};

// A save whose later write fails writes back what the earlier ones replaced, the values written as whole
// blocks and the account presets included: the next store reads the values of the save before.
TEST_F(SettingsStoreBlockTest, ASaveThatFailsPartWayLeavesTheEarlierBlocksWhole)
{
    const std::map<std::string, std::string> first = {{"Banner", "Off"},
                                                      {"Sleep", "30"},
                                                      {"AccountMode", "User"},
                                                      {"Finisher", "Stapler"},
                                                      {"Tray3", "Installed"}};
    {
        auto store = Loaded();
        Set(*store, first);
        ASSERT_TRUE(store->Save(printer_, 0));
    }
    ExpectKept(first);
    DWORD mode = 0;
    ASSERT_TRUE(GetPrinterDataDword(printer_, u"", u"OEMJobAccountMode", &mode));
    EXPECT_EQ(mode, 1u);

    // Kind 0 writes the printer-data block and the account presets (area 1), then the device-options block to
    // printer data and then to the user's key (area 7): the user's copy is refused, or the account list.
    struct Case {
        qvtest::StoreFault::Store store;
        const char* value;
    } cases[] = {
        {qvtest::StoreFault::Store::Registry, "PackageData_DeviceOptions_Ex"},
        {qvtest::StoreFault::Store::PrinterData, "OEMJobAccountInfo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        {
            auto store = Loaded();
            Set(*store, {{"Banner", "On"},
                         {"Sleep", "5"},
                         {"AccountMode", "Administrator"},
                         {"Finisher", "None"},
                         {"Tray3", "NotInstalled"}});
            qvtest::StoreFault fault(root_.Path(), c.store, c.value);
            EXPECT_FALSE(store->Save(printer_, 0));
        }
        ExpectKept(first);
        ASSERT_TRUE(GetPrinterDataDword(printer_, u"", u"OEMJobAccountMode", &mode));
        EXPECT_EQ(mode, 1u);
    }
}

// Two stores of the printer (two processes, each with its sheet open) load, change different settings and
// save one after the other: the second save keeps what the first wrote into the same blocks.
TEST_F(SettingsStoreBlockTest, TwoStoresThatChangeDifferentSettingsKeepBoth)
{
    auto one = Loaded();
    auto two = Loaded();
    // Both have read the blocks before either saves.
    EXPECT_EQ(Get(*one, "Banner"), "On");
    EXPECT_EQ(Get(*two, "Sleep"), "15");
    EXPECT_EQ(Get(*two, "Finisher"), "None");
    Set(*one, {{"Banner", "Off"}, {"Finisher", "Stapler"}});
    Set(*two, {{"Sleep", "45"}, {"Tray3", "Installed"}});
    ASSERT_TRUE(one->Save(printer_, 0));
    ASSERT_TRUE(two->Save(printer_, 0));
    ExpectKept({{"Banner", "Off"}, {"Sleep", "45"}, {"Finisher", "Stapler"}, {"Tray3", "Installed"}});
    // The values a store set stay its own: saved again, it does not take back the other's.
    Set(*one, {{"Sleep", "60"}});
    ASSERT_TRUE(one->Save(printer_, 0));
    ExpectKept({{"Banner", "Off"}, {"Sleep", "60"}, {"Finisher", "Stapler"}, {"Tray3", "Installed"}});
}

TEST(SettingsStoreNoDescription, EveryLookupFails)
{
    CPrinterDriverSettingsStore store(nullptr, nullptr, nullptr);
    PCSTR text = nullptr;
    EXPECT_EQ(store.GetValue(nullptr, 0, "ColorMode", &text), E_FAIL);
    EXPECT_EQ(store.SetValue(nullptr, 0, "ColorMode", "Mono"), E_FAIL);
    EXPECT_FALSE(store.Initialized());
}

}  // namespace
}  // namespace Qvpf
