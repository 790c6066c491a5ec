// The lite DEVMODE access over a small description: its item tables against the settings store's layout, values
// read and written in a private part that may not fit, the public fields, printer data, customization locks,
// and two printers of different models in one process.
#include "framework/settings/DMLiteAccess.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/description/DXDSingleton.h"
#include "framework/model/FeatureDataCache.h"
#include "framework/settings/OemDevmode.h"
#include "framework/settings/Preservation_Devmode.h"
#include "framework/settings/Preservation_PrinterData.h"
#include "qvplatform/Scoped.h"
#include "support/DescriptionFixture.h"
#include "support/SampleManager.h"
#include "win/error.h"

namespace Qvpf {
namespace {

// The private part's features: "10" < "2" < "20" < "9" byte by byte, so the values block is Mode (WORD) at 0,
// Owner (CHAR 16) at 2, Count (DWORD) at 18, Tray (BYTE) at 22: 23 bytes. Engine has a core keyword and
// stays in the core's part under Unidrv. "CUSTOMIZED" is replaced by the test.
constexpr char kLiteDescription[] =
    "*CustomizedDriver: CUSTOMIZED\n"
    "*Feature: Tray\n{\n*OEMDataType: OEMDM_MUST\n*InputType: PickOne\n*DataType: BYTE\n*DMOrder: 9\n"
    "*CustomizeFlag: NotChange\n*CustomizedDefault: Upper\n*DefaultOption: Auto\n"
    "*Option: Auto\n*Option: Upper\n*Option: Lower\n}\n"
    "*Feature: Mode\n{\n*OEMDataType: OEMDM_MUST\n*InputType: PickOne\n*DataType: WORD\n*DMOrder: 10\n"
    "*DefaultOption: A\n*Option: A\n{\n*Value: 5\n}\n*Option: B\n*Option: C\n{\n*Value: 10\n}\n}\n"
    "*Feature: Owner\n{\n*OEMDataType: OEMDM_MUST\n*DataType: CHAR(16)\n*DMOrder: 2\n*DefaultOption: nobody\n}\n"
    "*Feature: Count\n{\n*OEMDataType: OEMDM_MUST\n*DMOrder: 20\n*DefaultOption: 1\n}\n"
    "*Feature: Engine\n{\n*OEMDataType: OEMDM_MUST\n*GPDKeywordMap: Engine\n*DefaultOption: Fast\n"
    "*Option: Fast\n{\n*GPDKeywordMap: FAST\n}\n}\n"
    "*Feature: Location\n{\n*OEMDataType: PRINTERDATA\n*DataType: STR(16)\n*DefaultOption: Hall\n}\n"
    "*Feature: Finisher\n{\n*OEMDataType: EXTERNAL_PRINTERDATA\n*FeatureProperty: DEVICE_OPTIONS\n"
    "*InputType: PickOne\n*DefaultOption: None\n*Option: None\n*Option: Booklet\n}\n"
    "*Feature: Watermark\n{\n*OEMDataType: PUBDM\n*DataType: SHORT\n*Option: Off\n*Option: Draft\n}\n"
    "*Feature: InputBin\n{\n*CustomizeFlag: NotChange\n*CustomizedDefault: Lower\n*DefaultOption: Auto\n"
    "*Option: Auto\n{\n*DdmMap: 7\n}\n*Option: Lower\n{\n*DdmMap: 0x102\n}\n}\n";

// Checks that CDMLiteAccess finds, reads and writes the same settings as the settings store, with
// only a description and raw DEVMODE buffers to work from. Each test adds a printer whose
// description is kLiteDescription, builds an access over the fixture's public fields and private
// part, and then looks at the bytes directly or through the access. Layouts and printer data are
// compared with the store's own areas. The item tables have to be loaded before values are asked
// for, and the access works on the caller's buffers, so a byte changed on either side is seen on
// the other.
constexpr DWORD kLiteValuesSize = 23;
// Items are packed without padding. Count, a DWORD, starts at 18, which is no multiple of four, so
// the tests look at single bytes and do not cast to a wider type.
constexpr DWORD kModeAt = 0, kOwnerAt = 2, kCountAt = 18, kTrayAt = 22;

// A private part of the current layout with room for valuesRoom bytes of values.
std::vector<BYTE> MakePart(DWORD valuesRoom)
{
    // The values start as zeros. For Tray and Mode 0 is not the number of an option, so a test
    // that reads them has to put a number in first.
    std::vector<BYTE> part(kOemHeaderSize + valuesRoom, 0);
    OemDevmodeHeader header{};
    // Each header word is stored twice and the copies must agree: a part whose size words differ
    // is refused.
    header.size = header.size2 = static_cast<DWORD>(part.size());
    header.signature = header.signature2 = kOemSignature;
    header.version = header.version2 = kOemVersionCurrent;
    std::memcpy(part.data(), &header, sizeof header);
    return part;
}

// Owns the two buffers that the accesses work on. Lite() passes plain pointers to public_ and
// part_, so an access must not be used after the fixture is gone, and part_ must not be resized
// while one is in use.
class LiteAccessTest : public qvtest::DescriptionTest {
protected:
    void SetUp() override
    {
        DescriptionTest::SetUp();
        public_.dmSize = sizeof(DEVMODEW);
        // The value 2 reads back as Landscape and, with the 3 copies, gives the public-field test
        // something other than zero to find.
        public_.dmOrientation = 2;
        public_.dmCopies = 3;
    }

    // A printer of its own driver over the description, customized or not.
    HANDLE AddModel(const std::string& name, bool customized, std::string text = kLiteDescription)
    {
        // The replaced word is ten characters long. The search is by exact case, so it passes over
        // the mixed-case keyword before it. A text without the word makes replace throw.
        text.replace(text.find("CUSTOMIZED"), 10, customized ? "True" : "False");
        WriteDriverFile(name + ".dxd", text);
        // File and driver are named after the model, so that two models in one test do not share a
        // driver.
        HANDLE printer = AddPrinter(name, name + " Driver", {name + ".dxd"});
        // This always follows the model added last. A test with two models asks loader_ for the
        // description of each printer instead.
        description_ = loader_.GetDescription(printer);
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
        EXPECT_NE(description_, nullptr);
        return printer;
    }

    // Makes a new access over the shared buffers with its tables already loaded. It has no core
    // helper, so features kept by the core cannot be had through it. Without user areas, items of
    // type EXTERNAL_PRINTERDATA are left out.
    std::unique_ptr<CDMLiteAccess> Lite(HANDLE printer, bool withUserAreas = true)
    {
        auto lite = std::make_unique<CDMLiteAccess>(printer, loader_.GetDescription(printer), &public_, part_.data(),
                                                    nullptr, CoreKind::Unidrv);
        EXPECT_TRUE(lite->LoadItemTables(withUserAreas));
        return lite;
    }

    // The offsets of the private part's items, by name, in list order.
    static std::vector<std::pair<std::string, uint32_t>> Layout(const CDMLiteAccess& lite)
    {
        std::vector<std::pair<std::string, uint32_t>> layout;
        for (const LiteItem& item : lite.GetDevmodeItems()) layout.emplace_back(item.name, item.offset);
        return layout;
    }

    // Puts a failure into the same string as a value, so that tables can expect either. E_FAIL,
    // 0x80004005, comes out as <-2147467259>, the number being signed.
    static std::string Value(CDMLiteAccess& lite, const char* feature)
    {
        std::string option;
        HRESULT hr = lite.GetFeatureValue(feature, &option);
        return SUCCEEDED(hr) ? option : "<" + std::to_string(hr) + ">";
    }

    // The start of the values block, behind the header; the offsets above count from here.
    BYTE* Values() { return part_.data() + kOemHeaderSize; }

    CDXDSingleton loader_;
    CDeviceDescription_PlugIn* description_ = nullptr;
    DEVMODEW public_{};
    // Room for 24 bytes where the values need 23. The spare byte shows whether a write runs past
    // the last item.
    std::vector<BYTE> part_ = MakePart(24);
};

using Layout_t = std::vector<std::pair<std::string, uint32_t>>;
const Layout_t kDescriptionLayout = {{"Mode", kModeAt}, {"Owner", kOwnerAt}, {"Count", kCountAt}, {"Tray", kTrayAt}};

TEST_F(LiteAccessTest, ItemsFollowTheStoreLayoutFromTheDescriptionOrACurrentCache)
{
    HANDLE printer = AddModel("P", false);
    // No cache yet: the description, ordered by the "*DMOrder:" texts.
    auto lite = Lite(printer);
    EXPECT_EQ(Layout(*lite), kDescriptionLayout);
    EXPECT_EQ(lite->GetDevmodeValuesSize(), kLiteValuesSize);
    std::vector<std::string> names;
    for (const LiteItem& item : lite->GetPrinterDataItems()) names.push_back(item.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Location", "Finisher"}));
    // Only Location remains, as Finisher is the external printer-data item.
    EXPECT_EQ(Lite(printer, /*withUserAreas=*/false)->GetPrinterDataItems().size(), 1u);

    // The store's DEVMODE area lays out the same values.
    CPreservation_Devmode area;
    area.SetCoreKind(CoreKind::Unidrv);
    ASSERT_TRUE(area.LoadLayout(description_, printer, "OEMDM_MUST", nullptr, nullptr, /*writeBack=*/false));
    for (const auto& [name, offset] : kDescriptionLayout)
        EXPECT_EQ(area.FindValueObject(name.c_str())->GetOffset(), offset);

    // A current cache in another (valid) order is the layout; the public-DEVMODE feature is listed all the same.
    std::vector<PreservationItem> items;
    // The description's order reversed. Each offset is the sum of the sizes before it: Tray takes
    // 1 byte at 0, Count 4 at 1, Owner 16 at 5 and Mode 2 at 21, which again ends at 23.
    for (const char* name : {"Tray", "Count", "Owner", "Mode"})
        items.push_back(area.FindValueObject(name)->GetItem());
    uint16_t at = 0;
    for (PreservationItem& item : items) {
        item.offset = at;
        at = static_cast<uint16_t>(at + item.ByteSize());
    }
    ASSERT_TRUE(CFeatureDataCache::Write(printer, u"FeatureDataCache_Devmode", items.data(), items.size()));
    // The hash ties the cache to this description. A cache with another identity is passed over,
    // as the next test shows.
    ASSERT_TRUE(CFeatureDataCache::WriteId(printer, description_->GetHash()));
    lite = Lite(printer);
    EXPECT_EQ(Layout(*lite), (Layout_t{{"Tray", 0}, {"Count", 1}, {"Owner", 5}, {"Mode", 21}}));
    ASSERT_EQ(lite->GetPublicDevmodeItems().size(), 1u);
    EXPECT_EQ(lite->GetPublicDevmodeItems()[0].name, "Watermark");
    // Watermark is a SHORT, hence two bytes. It comes from the description, as the cache written
    // above names only private items.
    EXPECT_EQ(lite->GetPublicDevmodeItems()[0].size, 2u);
}

TEST_F(LiteAccessTest, StaleOrHostileCachesAreNotTheLayout)
{
    HANDLE printer = AddModel("P", false);
    CPreservation_Devmode area;
    area.SetCoreKind(CoreKind::Unidrv);
    ASSERT_TRUE(area.LoadLayout(description_, printer, "OEMDM_MUST", nullptr, nullptr, /*writeBack=*/false));
    const PreservationItem tray = area.FindValueObject("Tray")->GetItem();
    const PreservationItem count = area.FindValueObject("Count")->GetItem();

    struct Case {
        const char* what;
        std::vector<PreservationItem> items;
        uint32_t identity;  // 0: the description's
    };
    // Each item starts as a valid one taken from the store's layout and gets one thing wrong, so a
    // refusal can be traced to that one thing.
    PreservationItem far = tray, big = count, foreign = tray, twice = tray;
    far.offset = 60000;
    big.count = 60000;  // a DWORD of 60000 elements: past the values-block limit
    // The item still has Tray's size and offset but points to the entry of Count.
    foreign.featureEntry = count.featureEntry;
    // Tray is one byte long, so the items at 0 and 1 neither overlap nor leave the block. Only the
    // repeated feature can make this cache unusable.
    twice.offset = 1;
    PreservationItem trayAt0 = tray;
    trayAt0.offset = 0;
    const Case cases[] = {
        {"offset beyond the block", {far}, 0},
        {"element count too large", {big}, 0},
        {"item of another feature", {foreign}, 0},
        {"one feature twice", {trayAt0, twice}, 0},
        {"written for another description", {trayAt0}, 0x5A5A5A5A},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(CFeatureDataCache::Write(printer, u"FeatureDataCache_Devmode", c.items.data(), c.items.size()));
        // An identity of 0 in the table stands for the real hash. The first four caches therefore
        // pass the identity check and must be refused for their items.
        ASSERT_TRUE(CFeatureDataCache::WriteId(printer, c.identity ? c.identity : description_->GetHash()));
        // A refused cache is not an error: the access falls back to the layout of the description,
        // and none of the bad items is taken over.
        EXPECT_EQ(Layout(*Lite(printer)), kDescriptionLayout) << c.what;
    }
}

TEST_F(LiteAccessTest, PickOneValuesNameTheOptionTheStoreNumberedThem)
{
    HANDLE printer = AddModel("P", false);
    auto lite = Lite(printer);
    // Options without "*Value:" count from 1, or on from the last "*Value:".
    struct Case {
        const char* feature;
        DWORD at;
        uint16_t number;
        const char* option;
    };
    // Tray has no numbers of its own, so its options are 1, 2 and 3. In Mode, A is given 5, B
    // follows with 6 and C is given 10. Numbers outside these, such as 0 and 4 for Tray or 7 for
    // Mode, name no option and fail.
    const Case cases[] = {
        {"Tray", kTrayAt, 1, "Auto"},
        {"Tray", kTrayAt, 2, "Upper"},
        {"Tray", kTrayAt, 3, "Lower"},
        {"Tray", kTrayAt, 0, "<-2147467259>"},
        {"Tray", kTrayAt, 4, "<-2147467259>"},
        {"Mode", kModeAt, 5, "A"},
        {"Mode", kModeAt, 6, "B"},
        {"Mode", kModeAt, 10, "C"},
        {"Mode", kModeAt, 1, "<-2147467259>"},
        {"Mode", kModeAt, 7, "<-2147467259>"},
    };
    for (const Case& c : cases) {
        // The number is stored low byte first. Tray has a single byte, so the high byte is written
        // only for Mode; behind Tray it would land outside the values.
        Values()[c.at] = static_cast<BYTE>(c.number);
        if (c.at == kModeAt) Values()[c.at + 1] = static_cast<BYTE>(c.number >> 8);
        EXPECT_EQ(Value(*lite, c.feature), c.option) << c.feature << " " << c.number;
    }
    // Four bytes, the three letters and their null. The text ends at that null although the item
    // has room for 16.
    std::memcpy(Values() + kOwnerAt, "Ann", 4);
    EXPECT_EQ(Value(*lite, "Owner"), "Ann");
}

TEST_F(LiteAccessTest, PrivateValuesAreWrittenAsTheStoreWritesThem)
{
    HANDLE printer = AddModel("P", false);
    auto lite = Lite(printer);
    // 258 is 0x0102, so the low byte 2 comes first and the 1 follows.
    EXPECT_EQ(lite->SetFeatureValueInt("Count", 258), S_OK);
    EXPECT_EQ(Values()[kCountAt], 2);
    EXPECT_EQ(Values()[kCountAt + 1], 1);
    int32_t number = 0;
    ASSERT_EQ(lite->GetFeatureValueInt("Count", &number), S_OK);
    EXPECT_EQ(number, 258);
    // An option goes in as its number; a number as itself, unless the item cannot hold it.
    EXPECT_EQ(lite->SetFeatureValue("Mode", "B"), S_OK);
    EXPECT_EQ(Values()[kModeAt], 6);
    EXPECT_EQ(lite->SetFeatureValueInt("Tray", 3), S_OK);
    EXPECT_EQ(Values()[kTrayAt], 3);
    // A byte holds at most 255. The number is refused and not cut down to 44, and the 3 written
    // before stays.
    EXPECT_EQ(lite->SetFeatureValueInt("Tray", 300), E_FAIL);
    EXPECT_EQ(Values()[kTrayAt], 3);
    // An unknown option writes nothing either, so Mode still holds the 6 of B.
    EXPECT_EQ(lite->SetFeatureValue("Mode", "Z"), E_FAIL);
    EXPECT_EQ(Values()[kModeAt], 6);
    // Only the values block changed: the header and the bytes behind the values are as they were.
    EXPECT_EQ(MakePart(24).size(), part_.size());
    EXPECT_EQ(std::memcmp(part_.data(), MakePart(24).data(), kOemHeaderSize), 0);
    // The spare byte behind Tray is still zero.
    EXPECT_EQ(Values()[kLiteValuesSize], 0);
}

TEST_F(LiteAccessTest, APrivatePartThatCannotHoldTheValuesIsNeitherReadNorWritten)
{
    HANDLE printer = AddModel("P", false);
    auto lite = Lite(printer);
    struct Case {
        const char* what;
        // A case may change the part, the size passed to SetDevmodes, or both. The size stays 0 in
        // all cases but the one that sets it to 40.
        std::function<void(std::vector<BYTE>*, DWORD*)> spoil;
    };
    // Overwrites a single four-byte word. Used on one copy of a doubled word, it leaves the other
    // copy as it was.
    auto header = [](std::vector<BYTE>* part, size_t at, DWORD value) { std::memcpy(part->data() + at, &value, 4); };
    const Case cases[] = {
        {"values block too short", [](std::vector<BYTE>* part, DWORD*) { *part = MakePart(kLiteValuesSize - 1); }},
        {"another signature", [&](std::vector<BYTE>* part, DWORD*) { header(part, 4, 0x12345678); }},
        {"size words differ", [&](std::vector<BYTE>* part, DWORD*) { header(part, 12, 40); }},
        {"size word past the buffer", [](std::vector<BYTE>*, DWORD* size) { *size = 40; }},
        {"older layout", [&](std::vector<BYTE>* part, DWORD*) { header(part, 20, kOemVersion600); }},
        {"no part", [](std::vector<BYTE>* part, DWORD*) { part->clear(); }},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> part = MakePart(24);
        DWORD size = 0;
        c.spoil(&part, &size);
        // The padding is added after the part is spoiled, so the size words do not count it. The
        // copy taken next includes it, and the final comparison therefore covers these bytes as
        // well.
        part.resize(part.size() + 64, 0xEE);  // bytes a careless reader would reach
        const std::vector<BYTE> before = part;
        // The tables loaded earlier stay in use; only the buffers change. The part lives for one
        // round of the loop, so the access must get new buffers before its next use. Comparing
        // with std::string compares the text, where two plain literals would compare addresses.
        lite->SetDevmodes(&public_, c.what == std::string("no part") ? nullptr : part.data(), size);
        std::string option;
        // E_INVALIDARG tells an unusable part from a refused value, which gives E_FAIL. The
        // settings asked for here are valid ones, so the part is the only reason to fail.
        EXPECT_EQ(lite->GetFeatureValue("Tray", &option), E_INVALIDARG) << c.what;
        EXPECT_EQ(lite->SetFeatureValueInt("Count", 5), E_INVALIDARG) << c.what;
        EXPECT_EQ(lite->SetFeatureValue("Mode", "B"), E_INVALIDARG) << c.what;
        EXPECT_EQ(part, before) << c.what;
    }
}

TEST_F(LiteAccessTest, PublicFieldsAndDescriptionQueries)
{
    HANDLE printer = AddModel("P", false);
    auto lite = Lite(printer);
    EXPECT_EQ(Value(*lite, "Orientation"), "Landscape");
    int32_t copies = 0;
    ASSERT_EQ(lite->GetFeatureValueInt("Copies", &copies), S_OK);
    EXPECT_EQ(copies, 3);
    EXPECT_EQ(lite->SetFeatureValue("Copies", "4"), S_OK);
    EXPECT_EQ(public_.dmCopies, 4);
    // The access hands back the caller's own structure, which is why the copies written above show
    // up in public_.
    EXPECT_EQ(lite->GetPublicDevmode(), &public_);

    std::vector<std::string> values;
    EXPECT_EQ(lite->GetOptionList("Watermark", &values), S_OK);
    EXPECT_EQ(values, (std::vector<std::string>{"Off", "Draft"}));
    // The description has no feature of this name, so these two option names do not come from it.
    EXPECT_EQ(lite->GetOptionList("Orientation", &values), S_OK);
    EXPECT_EQ(values, (std::vector<std::string>{"Portrait", "Landscape"}));
    EXPECT_EQ(lite->GetOptionList("PaperSize", &values), E_FAIL);  // no feature maps to it
    EXPECT_EQ(lite->GetOptionList("NoSuch", &values), E_FAIL);

    // Without a core helper a feature the core keeps cannot be had.
    EXPECT_EQ(Value(*lite, "Engine"), "<-2147467259>");
    EXPECT_EQ(lite->SetFeatureValue("Engine", "Fast"), E_FAIL);

    struct Attribute {
        const char* feature;
        const char* keyword;
        HRESULT hr;
        const char* value;
    };
    // Tray carries NotChange in the description but reads as None while the driver is not
    // customized, the same answer as for Mode, which has no flag line. *Value: belongs to options,
    // so asking a feature for it fails.
    const Attribute attributes[] = {
        {"Tray", "*CustomizeFlag:", S_OK, "None"},  // not a customized driver
        {"Mode", "*CustomizeFlag:", S_OK, "None"},
        {"Tray", "*DefaultOption:", S_OK, "Auto"},
        {"Watermark", "*DefaultOption:", S_OK, "Off"},  // its first option
        {"Engine", "*GPDKeywordMap:", S_OK, "Engine"},
        {"Engine", "*PPDKeywordMap:", E_FAIL, ""},
        {"Mode", "*Value:", E_FAIL, ""},
        {"NoSuch", "*DefaultOption:", E_FAIL, ""},
    };
    for (const Attribute& a : attributes) {
        // Cleared each time, so that the answer of one row cannot satisfy the next. After a
        // failure the list is not looked at.
        values.clear();
        EXPECT_EQ(lite->GetFeatureAttribute(a.feature, a.keyword, &values), a.hr) << a.feature << a.keyword;
        if (a.hr == S_OK) {
            EXPECT_EQ(values, std::vector<std::string>{a.value}) << a.feature << a.keyword;
        }
    }
    values.clear();
    EXPECT_EQ(lite->GetOptionKeywordMap("InputBin", "Lower", "*DdmMap:", &values), S_OK);
    // The map comes back as the text in the description, not converted to 258.
    EXPECT_EQ(values, std::vector<std::string>{"0x102"});
    EXPECT_EQ(lite->GetOptionKeywordMap("InputBin", "Lower", "*Name:", &values), E_FAIL);
    std::string text;
    EXPECT_EQ(lite->GetDescriptionText("*CustomizedDriver:", &text), S_OK);
    EXPECT_EQ(text, "False");
    EXPECT_EQ(lite->GetDescriptionText("", &text), E_INVALIDARG);
    // Any failure code is accepted for a keyword that the description does not contain.
    EXPECT_TRUE(FAILED(lite->GetDescriptionText("*PDCTID:", &text)));
    EXPECT_FALSE(lite->IsCustomizedDriver());
}

TEST_F(LiteAccessTest, PrinterDataSettingsAreWhatTheStoreSaved)
{
    HANDLE printer = AddModel("P", false);
    auto lite = Lite(printer);
    // Nothing has been saved yet, so both settings answer with the default from the description.
    EXPECT_EQ(Value(*lite, "Location"), "Hall");
    EXPECT_EQ(Value(*lite, "Finisher"), "None");

    CPreservation_PrinterData_PS area;
    area.SetCoreKind(CoreKind::Unidrv);
    ASSERT_TRUE(area.LoadLayout(description_, printer, "PRINTERDATA", nullptr, nullptr, /*writeBack=*/true));
    // The area works on a block supplied by the test, sized from its layout. The change then goes
    // the store's way: attach, load, set, save.
    std::vector<BYTE> block(area.GetValuesSize());
    ASSERT_TRUE(area.AttachValues(block.data(), area.GetValuesSize()));
    area.LoadFromStore(printer, StoreKind_PrinterData, 0);
    ASSERT_EQ(area.SetValue(nullptr, "Location", "Lab"), S_OK);
    area.SaveToStore(printer, StoreKind_PrinterData);
    ASSERT_TRUE(CFeatureDataCache::WriteId(printer, description_->GetHash()));
    // A new access reads the saved text in place of the default Hall.
    EXPECT_EQ(Value(*Lite(printer), "Location"), "Lab");
    // An access kept from before the save sees it on its next call.
    lite->SetDevmodes(&public_, part_.data());
    EXPECT_EQ(Value(*lite, "Location"), "Lab");
}

TEST_F(LiteAccessTest, ALockedFeatureKeepsItsCustomizedDefault)
{
    HANDLE printer = AddModel("P", true);
    auto lite = Lite(printer);
    ASSERT_TRUE(lite->IsCustomizedDriver());
    Values()[kTrayAt] = 1;  // "Auto" in the DEVMODE; the lock answers its default all the same
    EXPECT_EQ(Value(*lite, "Tray"), "Upper");

    // S_FALSE counts as success for SUCCEEDED, so a caller that needs to know whether the value
    // was written has to compare with S_OK. The byte stays 1.
    EXPECT_EQ(lite->SetFeatureValueInt("Tray", 3), S_FALSE);
    EXPECT_EQ(lite->SetFeatureValue("Tray", "Lower"), S_FALSE);
    EXPECT_EQ(Values()[kTrayAt], 1);
    // Setting the locked option itself is allowed and does write: the 1 of Auto becomes the 2 of
    // Upper.
    EXPECT_EQ(lite->SetFeatureValue("Tray", "Upper"), S_OK);
    EXPECT_EQ(Values()[kTrayAt], 2);

    // The tray is locked by the number its customized default maps to.
    EXPECT_EQ(lite->SetFeatureValueInt("InputBin", 7), S_FALSE);
    EXPECT_EQ(public_.dmDefaultSource, 0);
    EXPECT_EQ(lite->SetFeatureValueInt("InputBin", 258), S_OK);
    EXPECT_EQ(public_.dmDefaultSource, 258);

    // An unlocked feature is not refused; its flag reads as written.
    EXPECT_EQ(lite->SetFeatureValue("Mode", "C"), S_OK);
    std::vector<std::string> flag;
    ASSERT_EQ(lite->GetFeatureAttribute("Tray", "*CustomizeFlag:", &flag), S_OK);
    // The same flag line reads as None in the test of the uncustomized driver.
    EXPECT_EQ(flag, std::vector<std::string>{"NotChange"});
    flag.clear();
    ASSERT_EQ(lite->GetFeatureAttribute("Mode", "*CustomizeFlag:", &flag), S_OK);
    EXPECT_EQ(flag, std::vector<std::string>{"None"});
}

TEST_F(LiteAccessTest, TwoModelsInOneProcessKeepTheirOwnLayouts)
{
    HANDLE first = AddModel("P", false);
    // The second model keeps Tray as a WORD first, and Mode outside the DEVMODE.
    std::string other = kLiteDescription;
    // Changes the first match only. The ASSERT stops this lambda and not the test, and it is
    // allowed because the lambda returns nothing.
    auto replace = [&other](const std::string& from, const std::string& to) {
        ASSERT_NE(other.find(from), std::string::npos) << from;
        other.replace(other.find(from), from.size(), to);
    };
    // This has to come before the change to Tray. Once Tray is a WORD too, the same three lines
    // would match Tray, which stands earlier in the text, and Mode would stay in the private part.
    replace("*OEMDataType: OEMDM_MUST\n*InputType: PickOne\n*DataType: WORD",
            "*OEMDataType: OEMDM\n*InputType: PickOne\n*DataType: WORD");
    replace("*DataType: BYTE\n*DMOrder: 9", "*DataType: WORD\n*DMOrder: 0");
    HANDLE second = AddModel("Q", false, other);
    auto a = Lite(first);
    std::vector<BYTE> otherPart = MakePart(24);
    auto b = std::make_unique<CDMLiteAccess>(second, loader_.GetDescription(second), &public_, otherPart.data(),
                                             nullptr, CoreKind::Unidrv);
    ASSERT_TRUE(b->LoadItemTables(true));
    // The order text 0 sorts before 2 and 20, so Tray leads with two bytes, Owner follows at 2 and
    // Count at 2 + 16 = 18. Mode has left the list.
    EXPECT_EQ(Layout(*b), (Layout_t{{"Tray", 0}, {"Owner", 2}, {"Count", 18}}));
    EXPECT_EQ(Layout(*a), kDescriptionLayout);
    ASSERT_EQ(a->SetFeatureValue("Tray", "Lower"), S_OK);
    ASSERT_EQ(b->SetFeatureValue("Tray", "Upper"), S_OK);
    // The same feature lands at byte 22 in one part and at byte 0 in the other, so neither access
    // has used the other's table.
    EXPECT_EQ(Values()[kTrayAt], 3);
    EXPECT_EQ(otherPart[kOemHeaderSize], 2);
    EXPECT_EQ(Value(*a, "Tray"), "Lower");
    EXPECT_EQ(Value(*b, "Tray"), "Upper");
}

// The sample printer's paper size lives in the core's part: it is read and set through the core helper and
// mapped to the description's options by their core keywords.
class SampleLiteAccessTest : public qvtest::SampleManagerTest {};

TEST_F(SampleLiteAccessTest, CoreFeaturesGoThroughTheCoreHelper)
{
    // Declared before the access, which gets it as a plain pointer, so that the helper is
    // destroyed after it.
    qvp::ComPtr<IPrintCoreHelperUni> helper;
    helper.Attach(bound_->Core().CreateUniHelper());
    ASSERT_TRUE(helper);
    DEVMODEW* devmode = bound_->Core().Devmode();
    // No private part is given; the paper size does not need one, as the helper works on the
    // DEVMODE itself.
    CDMLiteAccess lite(printer_, description_, devmode, nullptr, helper.get(), CoreKind::Unidrv);
    ASSERT_TRUE(lite.LoadItemTables(true));

    std::string option;
    EXPECT_EQ(lite.GetFeatureValue("PaperSize", &option), S_OK);
    EXPECT_EQ(option, "Letter");  // the core's default LETTER
    EXPECT_EQ(lite.SetFeatureValue("PaperSize", "A4"), S_OK);
    PCSTR coreOption = nullptr;
    // Asking the helper directly shows that the option reached the DEVMODE and is not just
    // remembered by the access. The size passed covers the public fields and the driver's extra
    // bytes behind them.
    ASSERT_EQ(helper->GetOption(devmode, devmode->dmSize + devmode->dmDriverExtra, "PaperSize", &coreOption), S_OK);
    EXPECT_STREQ(coreOption, "A4");
    EXPECT_EQ(lite.GetFeatureValue("PaperSize", &option), S_OK);
    EXPECT_EQ(option, "A4");
    // A name without a matching option fails, and the A4 set before remains.
    EXPECT_EQ(lite.SetFeatureValue("PaperSize", "NoSuchPaper"), E_FAIL);
    EXPECT_EQ(lite.GetFeatureValue("PaperSize", &option), S_OK);
    EXPECT_EQ(option, "A4");

    std::vector<std::string> papers;
    ASSERT_EQ(lite.GetOptionList("PaperSize", &papers), S_OK);
    // Has to stop the test when the list is short, because the next lines index into it.
    ASSERT_GE(papers.size(), 4u);
    EXPECT_EQ(papers[0], "A4");
    EXPECT_EQ(papers[1], "Letter");
}

}  // namespace
}  // namespace Qvpf
