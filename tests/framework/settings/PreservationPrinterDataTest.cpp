// The printer-data settings area: its values block in printer data, the accounting presets beside it, and the
// carry-over of values by name when the model description changes.
#include "framework/settings/Preservation_PrinterData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/description/DXDSingleton.h"
#include "framework/model/FeatureDataCache.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/SecureText.h"
#include "framework/util/TextConversion.h"
#include "support/DescriptionFixture.h"

namespace Qvpf {
namespace {

// The body is inserted as it stands, so each of its lines must end with a newline or the closing
// brace would land on the last one. A body without "*DataType:", such as the one for Copies, gives
// a 4-byte DWORD.
std::string Feature(const std::string& name, const std::string& body)
{
    return "*Feature: " + name + "\n{\n    *OEMDataType: PRINTERDATA\n" + body + "}\n";
}

// The default option is the only thing that varies, so two models built with "PCL" and "PS" keep
// the same features and value sizes.
std::string Pdl(const char* defaultKind)
{
    return Feature("PDLKind", std::string("    *InputType: PickOne\n    *DataType: BYTE\n    *DefaultOption: ") +
                                  defaultKind + "\n    *Option: PCL\n    *Option: PS\n");
}
const std::string kCopies = Feature("Copies", "    *DefaultOption: 1\n");
const std::string kOwner = Feature("Owner", "    *DataType: CHAR(16)\n    *DefaultOption: none\n");
const std::string kPin =
    Feature("AdminPin", "    *Security: Encrypt\n    *DataType: CHAR(16)\n    *DefaultOption: 0\n");
const std::string kAccountMode = Feature("AccountMode",
                                         "    *InputType: PickOne\n    *DataType: BYTE\n    *DefaultOption: "
                                         "Administrator\n    *Option: Administrator\n    *Option: User\n");
// Absent from the description that SetUp writes, so a layout with this feature has one value that
// no earlier block can supply.
const std::string kTray = Feature("Tray", "    *DataType: WORD\n    *DefaultOption: 3\n");

// A plain character array, so whatever is added to it first must be a std::string, as the results
// of Feature and Pdl are.
constexpr char kHead[] = "*RegSubKey: \"QV PD Test\"\n";

// Areas work on raw pointers to a description and to a values block. The fixture owns what Rewrite
// and Make create, so both outlive the areas, which are locals of the tests.
class PrinterDataAreaTest : public qvtest::DescriptionTest {
protected:
    void SetUp() override
    {
        DescriptionTest::SetUp();
        WriteDriverFile("model.dxd", kHead + Pdl("PCL") + kCopies + kOwner + kPin + kAccountMode);
        printer_ = AddPrinter("P", "PD Driver", {"model.dxd"});
        first_ = CDXDSingleton::GetInstance()->GetDescription(printer_);
        ASSERT_NE(first_, nullptr);
    }

    // The description of the printer after its file was rewritten, loaded by a holder of its own.
    CDeviceDescription_PlugIn* Rewrite(const std::string& text)
    {
        WriteDriverFile("model.dxd", text);
        // The file is rewritten before this new holder asks for the description, and the holder is
        // kept because only a raw pointer is returned. first_ has to stay usable, since its hash
        // is compared below.
        holders_.push_back(std::make_unique<CDXDSingleton>());
        CDeviceDescription_PlugIn* description = holders_.back()->GetDescription(printer_);
        EXPECT_NE(description, nullptr);
        if (description) {
            // Tables in printer data are tied to the description's hash. With an equal hash they
            // would count as current and nothing would have to be carried over.
            EXPECT_NE(description->GetHash(), first_->GetHash());
        }
        return description;
    }

    std::unique_ptr<CPreservation_PrinterData_PS> Make(CDeviceDescription_PlugIn* description)
    {
        // The order matters: the block's size is known only after LoadLayout, and the block must
        // be attached before values can be set. Values carried over from an older layout can be
        // read as soon as this method returns.
        auto area = std::make_unique<CPreservation_PrinterData_PS>();
        area->SetCoreKind(CoreKind::Unidrv);
        EXPECT_TRUE(area->LoadLayout(description, printer_, "PRINTERDATA", nullptr, nullptr, /*writeBack=*/true));
        // The extra byte keeps data() usable even for an empty layout, while AttachValues is still
        // told the exact size. When blocks_ grows, the inner vectors are moved and keep their
        // buffers, so pointers attached earlier stay valid.
        blocks_.emplace_back(area->GetValuesSize() + 1, 0);
        EXPECT_TRUE(area->AttachValues(blocks_.back().data(), area->GetValuesSize()));
        return area;
    }

    static std::string Get(CPreservation& area, const char* name)
    {
        const char* text = nullptr;
        // The marker keeps a failed read apart from a value that is an empty text.
        if (FAILED(area.GetValue(nullptr, name, &text)) || !text) return "<fail>";
        return text;
    }

    // An area over the first description with these values saved to printer data, and the identity recorded
    // as the settings store records it.
    void SaveFirst(const std::vector<std::pair<const char*, const char*>>& values)
    {
        auto area = Make(first_);
        area->LoadFromStore(printer_, StoreKind_PrinterData, 0);
        // A failed ASSERT leaves only this helper, not the test that called it. Values are set
        // after the load, so they replace what the store or the defaults would give.
        for (const auto& [name, text] : values) ASSERT_EQ(area->SetValue(nullptr, name, text), S_OK) << name;
        area->SaveToStore(printer_, StoreKind_PrinterData);
        ASSERT_TRUE(CFeatureDataCache::WriteId(printer_, first_->GetHash()));
    }

    bool Has(const std::u16string& subKey, const std::u16string& name)
    {
        // The keyword list is a multi-string and the other tables are binary, so a value counts as
        // present if either form can be read.
        std::vector<BYTE> bytes;
        std::vector<std::u16string> list;
        return GetPrinterDataBinary(printer_, subKey, name, &bytes) ||
               GetPrinterDataMultiSz(printer_, subKey, name, &list);
    }

    HANDLE printer_ = nullptr;
    CDeviceDescription_PlugIn* first_ = nullptr;
    std::vector<std::unique_ptr<CDXDSingleton>> holders_;
    std::vector<std::vector<BYTE>> blocks_;
};

TEST_F(PrinterDataAreaTest, ValuesComeBackByNameAfterTheDescriptionChanges)
{
    SaveFirst({{"Copies", "7"}, {"Owner", "ann"}, {"AdminPin", "S3cret-77"}, {"AccountMode", "User"}});
    // The new layout moves every value: a new feature first, the others in another order.
    CDeviceDescription_PlugIn* second = Rewrite(kHead + kTray + kOwner + kAccountMode + kCopies + kPin + Pdl("PCL"));
    // Counted in description order, Copies moves from byte 1 (after PDLKind) to byte 19 (2 for
    // Tray, 16 for Owner, 1 for AccountMode). Copying the old block by position would therefore
    // give wrong values.
    auto area = Make(second);
    const auto& carried = area->GetCarriedValues();
    EXPECT_EQ(carried.at(u"Copies"), u"7");
    EXPECT_EQ(carried.at(u"Owner"), u"ann");
    EXPECT_EQ(carried.count(u"Tray"), 0u);
    area->ApplyCarriedValues();
    EXPECT_TRUE(area->GetCarriedValues().empty());

    // The first area was never saved with SaveToStore, so what a second area reads shows that
    // ApplyCarriedValues itself wrote the values to printer data.
    auto fresh = Make(second);
    fresh->LoadFromStore(printer_, StoreKind_PrinterData, 0);
    EXPECT_EQ(Get(*fresh, "Copies"), "7");
    EXPECT_EQ(Get(*fresh, "Owner"), "ann");
    EXPECT_EQ(Get(*fresh, "Tray"), "3");
    EXPECT_EQ(Get(*fresh, "AccountMode"), "User");
    EXPECT_EQ(Get(*fresh, "AdminPin"), "S3cret-77");
    EXPECT_EQ(fresh->GetFeatureState("Copies"), CFeatureOnDevmode::kStateStored);

    // The secret is nowhere in the clear: not in the scrambled block, not in any file of the root.
    std::vector<BYTE> block;
    ASSERT_TRUE(GetPrinterDataBinary(printer_, u"DriverSettings", u"PackageData_DriverSettings_Ex", &block));
    EXPECT_EQ(block.size(), fresh->GetValuesSize());
    // ReadScrambledBinary succeeds only if the length passed in is exactly the stored one. The
    // unscrambled bytes replace the raw ones in the same buffer, so the search below shows that
    // the secret is sealed separately within the block.
    DWORD length = static_cast<DWORD>(block.size());
    ASSERT_TRUE(
        fresh->ReadScrambledBinary(u"DriverSettings", u"PackageData_DriverSettings_Ex", &length, block.data()));
    EXPECT_EQ(std::string(block.begin(), block.end()).find("S3cret"), std::string::npos);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.Path())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(bytes.find("S3cret-77"), std::string::npos) << entry.path();
        // These are the UTF-16LE bytes of "S3cret" without the last zero byte: 6 characters and 5
        // zeros make 11. The length is given because the text would otherwise end at its first
        // zero, and "\0003" is a zero byte followed by the digit 3, since an octal escape takes at
        // most three digits.
        EXPECT_EQ(bytes.find(std::string("S\0003\000c\000r\000e\000t", 11)), std::string::npos) << entry.path();
    }
}

TEST_F(PrinterDataAreaTest, NothingIsCarriedFromTablesThatDoNotAgree)
{
    struct Case {
        const char* what;
        // A plain function pointer takes only lambdas without captures, so the printer and the
        // identity are passed as arguments.
        void (*spoil)(HANDLE printer, uint32_t identity);
    };
    const Case kCases[] = {
        {"keyword list one short",
         [](HANDLE printer, uint32_t) {
             std::vector<std::u16string> list;
             ASSERT_TRUE(GetPrinterDataMultiSz(printer, u"", u"DriverSettingsFeatureKeywordCache_Ex", &list));
             list.pop_back();
             ASSERT_TRUE(SetPrinterDataMultiSz(printer, u"", u"DriverSettingsFeatureKeywordCache_Ex", list));
         }},
        {"identity check differs",
         [](HANDLE printer, uint32_t identity) {
             // One more than the recorded hash can never equal it, even if the addition wraps to
             // 0.
             DWORD other = identity + 1;
             ASSERT_TRUE(SetPrinterDataBuffer(printer, u"", u"FeatureDataCache_ID_Check",
                                              reinterpret_cast<BYTE*>(&other), 4));
         }},
        {"values block of another length",
         [](HANDLE printer, uint32_t) {
             // Three bytes are too few for any layout with Copies, which alone takes four.
             ASSERT_TRUE(SetPrinterDataBuffer(printer, u"DriverSettings", u"PackageData_DriverSettings_Ex",
                                              reinterpret_cast<const BYTE*>("abc"), 3));
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // All cases share one printer, so the damage done by the case before must not reach this
        // one.
        ASSERT_TRUE(CFeatureDataCache::WriteId(printer_, 0));  // every table is built again
        SaveFirst({{"Copies", "7"}});
        c.spoil(printer_, first_->GetHash());
        // Copies is in both descriptions and was saved as 7, so it would be carried over if the
        // tables agreed.
        auto area = Make(Rewrite(kHead + kTray + kCopies));
        EXPECT_TRUE(area->GetCarriedValues().empty());
        WriteDriverFile("model.dxd", kHead + Pdl("PCL") + kCopies + kOwner + kPin + kAccountMode);
    }
}

TEST_F(PrinterDataAreaTest, AnEarlierDriversTablesAreCarriedOverAndDeleted)
{
    // The earlier names and 32-byte records: Copies (DWORD) at 0, AdminPin (CHAR 16, Encrypt) at 4, its text in
    // the clear inside the scrambled block as that driver kept it.
    auto writer = Make(first_);
    // The earlier list holds its keywords scrambled. The _Ex list written along with the current
    // layout is deleted below, which leaves only the earlier names to be found.
    std::vector<std::u16string> names;
    for (const char* keyword : {"Copies", "AdminPin"})
        names.push_back(Utf8ToWide(EncodePrinterSecureText(printer_, keyword)));
    ASSERT_TRUE(SetPrinterDataMultiSz(printer_, u"", u"DriverSettingsFeatureKeywordCache", names));
    ASSERT_TRUE(DeletePrinterDataValue(printer_, u"", u"DriverSettingsFeatureKeywordCache_Ex"));
    // Two records of 32 bytes, zeroed so that the fields not set below, such as the pick-one flag
    // at byte 28, read as 0.
    std::vector<BYTE> records(64, 0);
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&records[at], &v, 4); };
    put(12, DataType_Dword);  // type, element size, count, offset
    put(16, 4);
    put(20, 1);
    put(24, 0);
    put(32 + 12, DataType_Char);
    put(32 + 16, 1);
    put(32 + 20, 16);
    put(32 + 24, 4);
    records[32 + 29] = 1;  // Encrypt
    ASSERT_TRUE(SetPrinterDataBuffer(printer_, u"", u"FeatureDataCache_PrinterData", records.data(), 64));
    // The last record starts at 4 and holds 16 one-byte characters, so the block ends at 20. The
    // number 42 fits in the low byte of its DWORD, and the zeros after the 8 characters of the
    // text end it.
    std::vector<BYTE> block(20, 0);
    block[0] = 42;
    std::memcpy(&block[4], "OldPin-9", 8);
    ASSERT_TRUE(writer->WriteScrambledBinary(u"DriverSettings", u"PackageData_DriverSettings", block.data(), 20));
    // An identity other than the description's hash makes the stored tables count as another
    // description's, although first_ is used again below.
    ASSERT_TRUE(CFeatureDataCache::WriteId(printer_, 5));

    auto area = Make(first_);
    area->ApplyCarriedValues();
    for (const auto& [key, name] :
         {std::pair{u"", u"DriverSettingsFeatureKeywordCache"}, std::pair{u"", u"FeatureDataCache_PrinterData"},
          std::pair{u"DriverSettings", u"PackageData_DriverSettings"}})
        EXPECT_FALSE(Has(key, name)) << qvp::ToUtf8(name);
    auto fresh = Make(first_);
    fresh->LoadFromStore(printer_, StoreKind_PrinterData, 0);
    EXPECT_EQ(Get(*fresh, "Copies"), "42");
    EXPECT_EQ(Get(*fresh, "AdminPin"), "OldPin-9");
    EXPECT_EQ(Get(*fresh, "Owner"), "none");
}

TEST_F(PrinterDataAreaTest, OnlyAccountPresetsAndSecretsAreStoredOneByOne)
{
    auto area = Make(first_);
    // Copies belongs to the values block, so it is refused here. AccountMode is taken, but only
    // for printer data and not for the user's key.
    EXPECT_FALSE(area->StoreValue(StoreKind_PrinterData, "Copies", "2"));
    EXPECT_FALSE(area->StoreValue(StoreKind_CurrentUser, "AccountMode", "User"));
    EXPECT_FALSE(area->StoreValue(StoreKind_PrinterData, "AdminPin", "plain"));  // only a sealed text
    EXPECT_TRUE(area->StoreValue(StoreKind_PrinterData, "AccountMode", "User"));
    std::u16string text;
    ASSERT_TRUE(area->GetDevicePortal()->GetValue(u"AccountMode", &text));
    EXPECT_EQ(text, u"User");

    // A preset REG_SZ under "DriverSettings" answers when no block is stored; a block of the right size wins.
    ASSERT_TRUE(SetPrinterDataString(printer_, u"DriverSettings", u"Copies", u"9"));
    area->LoadFromStore(printer_, StoreKind_PrinterData, 0);
    EXPECT_EQ(Get(*area, "Copies"), "9");
    std::string loaded;
    // The default comes from the description, whatever is stored: 1 here, although the area has
    // just read 9.
    ASSERT_TRUE(area->LoadValue(StoreKind_Default, "Copies", &loaded));
    EXPECT_EQ(loaded, "1");
    ASSERT_EQ(area->SetValue(nullptr, "Copies", "12"), S_OK);
    area->SaveToStore(printer_, StoreKind_PrinterData);
    auto fresh = Make(first_);
    fresh->LoadFromStore(printer_, StoreKind_PrinterData, 0);
    EXPECT_EQ(Get(*fresh, "Copies"), "12");
}

TEST_F(PrinterDataAreaTest, APostScriptModelReadsItsAccountPresetsFromTheirOwnValues)
{
    SaveFirst({{"AccountMode", "User"}});
    // The block still says User while this separate value now says Administrator, so the result
    // shows which of the two was read.
    ASSERT_TRUE(SetPrinterDataDword(printer_, u"", u"OEMJobAccountMode", 0));  // changed beside the block
    struct Case {
        const char* pdl;
        const char* expected;
    };
    constexpr Case kCases[] = {{"PCL", "User"}, {"PS", "Administrator"}};
    for (const auto& c : kCases) {
        // The version line is needed for the PCL case: without it the text would equal the one
        // SetUp wrote, and the hash check in Rewrite would fail.
        CDeviceDescription_PlugIn* description =
            Rewrite(kHead + Pdl(c.pdl) + kCopies + kOwner + kPin + kAccountMode + "*Version: " + c.pdl + "\n");
        // Recording the new hash makes the saved block count as this description's own, so it is
        // loaded directly. It fits because features, order and sizes are those of the first
        // description.
        ASSERT_TRUE(CFeatureDataCache::WriteId(printer_, description->GetHash()));
        auto area = Make(description);
        area->LoadFromStore(printer_, StoreKind_PrinterData, 0);
        EXPECT_EQ(Get(*area, "AccountMode"), c.expected) << c.pdl;
    }
}

}  // namespace
}  // namespace Qvpf
