// The device-settings area: which copy of the values block a load prefers, the tray-number translation of the
// printer-wide presets, values carried over to a new layout, and secrets kept sealed beside the block.
#include "framework/settings/Preservation_UserDriverSettings.h"

#include <gtest/gtest.h>

#include "framework/model/FeatureDataCache.h"
#include "framework/settings/PrinterUserKey.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/TextConversion.h"
#include "support/DescriptionFixture.h"
#include "support/ModelFolder.h"
#include "win/error.h"

namespace Qvpf {
namespace {

// Every stored value in the tests is addressed by this subkey and a value name. The same pair
// names both the printer data and the user's copy, so which of the two is read depends on the
// function called, not on the name.
constexpr char16_t kSub[] = u"DriverSettings\\DeviceOptions";
constexpr char16_t kBlock[] = u"PackageData_DeviceOptions_Ex";

// Builds a layout whose stored sizes the tests rely on: TrayComposition 1 byte, PaperSize_Tray3 32
// (STR(16) at two bytes a character), Memory 4 and SnmpPass 32, 69 in all. Port, marked
// DEVICE_COMMUNICATION, takes no room in the block. Text passed as extra goes in front of these
// features, so a feature declared there shifts all their offsets.
std::string Description(const char* modelId, const char* extra = "")
{
    return std::string("*ModelID: ") + modelId + "\n" + extra +
           "*Feature: TrayComposition\n{\n*OEMDataType: EXTERNAL_PRINTERDATA\n*InputType: PickOne\n"
           "*DataType: BYTE\n*DefaultOption: Standard\n*Option: Standard\n*Option: 4TrayHC\n}\n"
           "*Feature: PaperSize_Tray3\n{\n*OEMDataType: EXTERNAL_PRINTERDATA\n*DataType: STR(16)\n"
           "*DefaultOption: A4\n}\n"
           "*Feature: Memory\n{\n*OEMDataType: EXTERNAL_PRINTERDATA\n*DefaultOption: 64\n}\n"
           "*Feature: SnmpPass\n{\n*OEMDataType: EXTERNAL_PRINTERDATA\n*DataType: STR(16)\n*Security: Encrypt\n"
           "*DefaultOption: public\n}\n"
           "*Feature: Port\n{\n*OEMDataType: EXTERNAL_PRINTERDATA\n*FeatureProperty: DEVICE_COMMUNICATION\n"
           "*DefaultOption: 161\n}\n";
}

// Shares one printer and one description, with hash 0x51, within a test. Areas receive the
// description as a raw pointer, so it has to outlive them; a test that loads a second description
// declares it before the area that uses it.
class UserDriverSettingsTest : public qvtest::DescriptionTest {
protected:
    void SetUp() override
    {
        DescriptionTest::SetUp();
        WriteDriverFile("model.dxd", "*RegSubKey: \"QV Device Test\"\n*Feature: A { *DefaultOption: X }\n");
        printer_ = AddPrinter("P", "Device Test Driver", {"model.dxd"});
        description_ = Load(Description("0x805"), 0x51);
    }
    // The hash is set by hand, so a test decides whether a description counts as the same layout
    // (0x51 again) or a new one (0x52). It also forms the file name: 0x51 gives area81.dxd.
    std::unique_ptr<CDeviceDescription_PlugIn_bin> Load(const std::string& text, uint32_t hash)
    {
        auto description = folder_.Load(text, "area" + std::to_string(hash) + ".dxd");
        description->SetHash(hash);
        return description;
    }
    // An area of the device options as the settings store makes it: layout, block, identity, carried values.
    std::unique_ptr<CPreservation_UserDriverSettings> NewArea(CDeviceDescription_PlugIn* description,
                                                              std::vector<BYTE>* block)
    {
        auto area = std::make_unique<CPreservation_UserDriverSettings>(true);
        EXPECT_TRUE(area->LoadLayout(description, printer_, "EXTERNAL_PRINTERDATA", nullptr, "DEVICE_OPTIONS", true));
        // The size is known only once the layout is loaded. The area gets a raw pointer into this
        // vector, so the caller must keep the vector alive and unresized; each test declares it
        // before its area. Starting from zeros means that values read later come from the store or
        // the defaults.
        block->assign(area->GetValuesSize(), 0);
        EXPECT_TRUE(area->AttachValues(block->data(), area->GetValuesSize()));
        // The stored id is rewritten only when it differs from this description's hash, so a
        // second area of the same description leaves it as it is. Carried values are applied in
        // both cases, once the block is attached.
        if (!CFeatureDataCache::IsIdCurrent(printer_, description->GetHash())) {
            EXPECT_TRUE(CFeatureDataCache::WriteId(printer_, description->GetHash()));
        }
        area->ApplyCarriedValues();
        return area;
    }
    // A load for the settings kind, with the store kind the settings store gives these areas.
    static void LoadKind(CPreservation& area, HANDLE printer, int settingsKind)
    {
        // SaveToStore takes no settings kind, so the one set here also decides what a later save
        // writes: 1 stands for a user's printing preferences, 0 for the administrator.
        area.SetSettingsKind(settingsKind);
        area.LoadFromStore(printer, StoreKind_DeviceSettings, settingsKind);
    }
    static std::string Value(CPreservation& area, const char* name)
    {
        const char* text = nullptr;
        // A failed lookup gives a text that no expected value matches, so it shows up as a
        // mismatch instead of reading a null pointer.
        return area.GetValue(nullptr, name, &text) == S_OK ? text : "<failed>";
    }
    bool UserBinary(const char16_t* name, std::vector<BYTE>* bytes)
    {
        // Cleared first, so bytes from an earlier read can't pass for this one.
        bytes->clear();
        return ReadPrinterUserBinary(printer_, kSub, name, bytes);
    }

    qvtest::ModelFolder folder_{u"C:\\Model\\"};
    std::unique_ptr<CDeviceDescription_PlugIn_bin> description_;
    HANDLE printer_ = nullptr;
};

TEST_F(UserDriverSettingsTest, AUsersSaveStaysInTheUsersCopyUntilAnAdministratorSaves)
{
    std::vector<BYTE> block;
    auto user = NewArea(description_.get(), &block);
    EXPECT_EQ(user->GetValuesSize(), 1u + 32 + 4 + 32);
    LoadKind(*user, printer_, 1);  // printing preferences: printer data is not the user's to write
    ASSERT_EQ(user->SetValue(nullptr, "Memory", "128"), S_OK);
    ASSERT_EQ(user->SetValue(nullptr, "SnmpPass", "s3cret-77"), S_OK);
    user->SaveToStore(printer_, StoreKind_DeviceSettings);

    std::vector<BYTE> bytes;
    EXPECT_FALSE(GetPrinterDataBinary(printer_, kSub, kBlock, &bytes));
    ASSERT_TRUE(UserBinary(kBlock, &bytes));
    EXPECT_EQ(bytes.size(), user->GetValuesSize());
    ASSERT_TRUE(UserBinary(u"UpdateTime", &bytes));
    EXPECT_EQ(bytes, std::vector<BYTE>(16, 0));  // printer data has no stamp to copy
    EXPECT_TRUE(UserBinary(u"FeatureDataCache_ID", &bytes));
    EXPECT_TRUE(UserBinary(u"FeatureDataCache_UserDeviceOptions_Ex", &bytes));

    // No administrator ever saved: the user's own change is the newest there is.
    std::vector<BYTE> again;
    auto next = NewArea(description_.get(), &again);
    LoadKind(*next, printer_, 1);
    // The user's stamp is all zeros and printer data has none, and in that state the user's copy
    // is preferred.
    EXPECT_TRUE(next->PrefersUserCopy());
    EXPECT_EQ(Value(*next, "Memory"), "128");
    EXPECT_EQ(Value(*next, "SnmpPass"), "s3cret-77");

    // The administrator's save writes printer data and the same stamp into the saving user's copy.
    std::vector<BYTE> adminBlock;
    auto admin = NewArea(description_.get(), &adminBlock);
    LoadKind(*admin, printer_, 0);
    ASSERT_EQ(admin->SetValue(nullptr, "Memory", "256"), S_OK);
    admin->SaveToStore(printer_, StoreKind_DeviceSettings);
    std::vector<BYTE> printerStamp, userStamp;
    ASSERT_TRUE(GetPrinterDataBinary(printer_, kSub, u"UpdateTime", &printerStamp));
    ASSERT_TRUE(UserBinary(u"UpdateTime", &userStamp));
    EXPECT_EQ(printerStamp, userStamp);
    EXPECT_NE(printerStamp, std::vector<BYTE>(16, 0));

    // Another copy of an older stamp is hidden by the administrator's later change.
    SYSTEMTIME older{2020, 1, 3, 1, 0, 0, 0, 0};
    // The stamp reads Wednesday, 1 January 2020. Only the user's side is changed, so the two
    // stamps no longer match and printer data holds the later one.
    ASSERT_TRUE(WritePrinterUserBinaryData(printer_, kSub, u"UpdateTime", reinterpret_cast<const BYTE*>(&older),
                                           sizeof(older)));
    // The administrator's save wrote 256 to the user's side too, so without a differing value
    // there the final check on Memory could not tell which side was read.
    ASSERT_TRUE(WritePrinterUserString(printer_, kSub, u"Memory", u"999"));
    std::vector<BYTE> lastBlock;
    auto last = NewArea(description_.get(), &lastBlock);
    LoadKind(*last, printer_, 1);
    EXPECT_FALSE(last->PrefersUserCopy());
    EXPECT_EQ(Value(*last, "Memory"), "256");
}

TEST_F(UserDriverSettingsTest, SecretsAreBlankInStoredBlocksAndSealedBesideThem)
{
    std::vector<BYTE> block;
    auto area = NewArea(description_.get(), &block);
    LoadKind(*area, printer_, 0);
    ASSERT_EQ(area->SetValue(nullptr, "SnmpPass", "Qx-41"), S_OK);
    area->SaveToStore(printer_, StoreKind_DeviceSettings);
    // One save of kind 0 writes both places, so the same checks run on printer data first and then
    // on the user's copy.
    for (bool user : {false, true}) {
        SCOPED_TRACE(user);
        std::vector<BYTE> stored;
        ASSERT_TRUE(user ? UserBinary(kBlock, &stored) : GetPrinterDataBinary(printer_, kSub, kBlock, &stored));
        std::vector<BYTE> copy = stored;
        CPreservation_UserDriverSettings reader(true);
        DWORD length = static_cast<DWORD>(copy.size());
        // Stored blocks are scrambled, so the raw bytes can't be compared directly. Each side has
        // its own reading call, which fills the copy with plain values; the printer is set on the
        // reader for the first and passed as an argument to the second.
        if (!user) {
            reader.SetPrinter(printer_);
            ASSERT_TRUE(reader.ReadScrambledBinary(kSub, kBlock, &length, copy.data()));
        } else {
            ASSERT_TRUE(reader.ReadPreviousValues(printer_, kBlock, 1, &length, copy.data()));
        }
        // SnmpPass lies after TrayComposition (1), PaperSize_Tray3 (32) and Memory (4).
        EXPECT_EQ(std::vector<BYTE>(copy.begin() + 37, copy.begin() + 69), std::vector<BYTE>(32, 0));
        std::u16string sealed;
        ASSERT_TRUE(user ? ReadPrinterUserString(printer_, kSub, u"SnmpPass", &sealed)
                         : GetPrinterDataString(printer_, kSub, u"SnmpPass", &sealed));
        EXPECT_TRUE(CPreservation::IsSealed(WideToUtf8(sealed)));
    }
    // Cleared, the secret is stored empty over the sealed one (it needs no cipher) and reads back empty.
    ASSERT_EQ(area->SetValue(nullptr, "SnmpPass", ""), S_OK);
    area->SaveToStore(printer_, StoreKind_DeviceSettings);
    for (bool user : {false, true}) {
        SCOPED_TRACE(user);
        // Starts with a text that is neither empty nor sealed, so a read that succeeds without
        // filling the string fails the comparison.
        std::u16string stored = u"unset";
        ASSERT_TRUE(user ? ReadPrinterUserString(printer_, kSub, u"SnmpPass", &stored)
                         : GetPrinterDataString(printer_, kSub, u"SnmpPass", &stored));
        EXPECT_EQ(stored, u"");
    }
    std::vector<BYTE> freshBlock;
    auto fresh = NewArea(description_.get(), &freshBlock);
    LoadKind(*fresh, printer_, 0);
    const char* text = nullptr;
    ASSERT_EQ(fresh->GetValue(nullptr, "SnmpPass", &text), S_OK);
    // The description's default is "public", so an empty result shows that a stored empty value
    // counts as a value and does not fall back to the default.
    EXPECT_STREQ(text, "");
}

TEST_F(UserDriverSettingsTest, TrayNumbersFollowTheCompositionInTheListedFamilies)
{
    std::vector<BYTE> block;
    auto area = NewArea(description_.get(), &block);
    LoadKind(*area, printer_, 0);
    struct Case {
        const char16_t* composition;
        const char16_t* name;
        const char16_t* translated;
    };
    // With 4TrayHC, trays 3 and 4 become 5 and 6, while Standard leaves tray 4 alone. In both,
    // tray 0 becomes 1 and tray 5 becomes 6. Text after the digit is dropped when the number is
    // translated (Tray4x gives Tray6), and a name without a tray number comes back unchanged.
    const Case cases[] = {
        {u"4TrayHC", u"PaperSize_Tray0", u"PaperSize_Tray1"},
        {u"4TrayHC", u"PaperSize_Tray2", u"PaperSize_Tray2"},
        {u"4TrayHC", u"PaperSize_Tray3", u"PaperSize_Tray5"},
        {u"4TrayHC", u"PaperType_Tray4x", u"PaperType_Tray6"},
        {u"4TrayHC", u"PaperSize_Tray5", u"PaperSize_Tray6"},
        {u"Standard", u"PaperSize_Tray0", u"PaperSize_Tray1"},
        {u"Standard", u"PaperSize_Tray4", u"PaperSize_Tray4"},
        {u"Standard", u"PaperSize_Tray5", u"PaperSize_Tray6"},
        {u"Standard", u"PaperSize_Bypass", u"PaperSize_Bypass"},
    };
    for (const Case& c : cases) {
        // The composition is changed in printer data after the area was loaded, and the results
        // follow it, so translation uses the stored value and not the one in the block.
        ASSERT_TRUE(SetPrinterDataString(printer_, kSub, u"TrayComposition", c.composition));
        EXPECT_EQ(area->TranslateTrayName(c.name), c.translated) << WideToUtf8(c.name);
    }

    // The printer-wide preset of tray 3 is kept under tray 5 for this composition; the area's own preset wins.
    ASSERT_TRUE(SetPrinterDataString(printer_, kSub, u"TrayComposition", u"4TrayHC"));
    ASSERT_TRUE(SetPrinterDataString(printer_, u"DriverSettings", u"PaperSize_Tray5", u"Letter"));
    // Stored under the untranslated name, so a lookup that skipped the translation would return
    // Legal instead of Letter.
    ASSERT_TRUE(SetPrinterDataString(printer_, u"DriverSettings", u"PaperSize_Tray3", u"Legal"));
    std::string text;
    ASSERT_TRUE(area->LoadValue(StoreKind_PrinterData, "PaperSize_Tray3", &text));
    EXPECT_EQ(text, "Letter");
    ASSERT_TRUE(SetPrinterDataString(printer_, kSub, u"PaperSize_Tray3", u"B5"));
    ASSERT_TRUE(area->LoadValue(StoreKind_PrinterData, "PaperSize_Tray3", &text));
    EXPECT_EQ(text, "B5");

    // A family outside the list reads the tray's own name.
    ASSERT_TRUE(DeletePrinterDataValue(printer_, kSub, u"PaperSize_Tray3"));
    // Only the model ID differs. The hash stays 0x51 and the stored composition is still 4TrayHC,
    // so the change from Letter to Legal comes from the family alone.
    auto other = Load(Description("0x905"), 0x51);
    std::vector<BYTE> otherBlock;
    auto plain = NewArea(other.get(), &otherBlock);
    ASSERT_TRUE(plain->LoadValue(StoreKind_PrinterData, "PaperSize_Tray3", &text));
    EXPECT_EQ(text, "Legal");
}

TEST_F(UserDriverSettingsTest, AUsersValuesAreCarriedIntoANewLayout)
{
    std::vector<BYTE> block;
    auto area = NewArea(description_.get(), &block);
    LoadKind(*area, printer_, 1);
    ASSERT_EQ(area->SetValue(nullptr, "Memory", "512"), S_OK);
    ASSERT_EQ(area->SetValue(nullptr, "SnmpPass", "carried-9"), S_OK);
    area->SaveToStore(printer_, StoreKind_DeviceSettings);

    // A new description puts a feature before the others: every offset moves.
    auto changed = Load(Description("0x805",
                                    "*Feature: Duplexer\n{\n*OEMDataType: EXTERNAL_PRINTERDATA\n*DataType: STR(8)\n"
                                    "*DefaultOption: none\n}\n"),
                        0x52);
    std::vector<BYTE> newBlock;
    auto moved = NewArea(changed.get(), &newBlock);
    // Duplexer is STR(8), 16 bytes at the front, so Memory moves from offset 33 to 49 and SnmpPass
    // from 37 to 53. Old bytes read at their old offsets would land in the wrong features.
    EXPECT_EQ(moved->GetValuesSize(), 16u + 1 + 32 + 4 + 32);
    std::vector<BYTE> id;
    ASSERT_TRUE(UserBinary(u"FeatureDataCache_ID", &id));
    // The hash is stored as four bytes, lowest first. Building the area was enough to update it in
    // the user's copy, as nothing has been saved with the new layout.
    EXPECT_EQ(id, (std::vector<BYTE>{0x52, 0, 0, 0}));

    std::vector<BYTE> freshBlock;
    // The area that did the carrying is never saved, so a second one with its own empty block
    // shows that the carried values reached the store. Duplexer had no earlier value and takes its
    // default.
    auto fresh = NewArea(changed.get(), &freshBlock);
    LoadKind(*fresh, printer_, 1);
    EXPECT_EQ(Value(*fresh, "Memory"), "512");
    EXPECT_EQ(Value(*fresh, "SnmpPass"), "carried-9");
    EXPECT_EQ(Value(*fresh, "Duplexer"), "none");
}

}  // namespace
}  // namespace Qvpf
