// Secrets in the private DEVMODE part: a value of a feature marked "*Security:" "Encrypt" lies in its DEVMODE
// slot only in sealed form, sized for its longest value, and what does not open reads as empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "framework/model/FeatureDataCache.h"
#include "framework/settings/OemDevmode.h"
#include "framework/settings/Preservation_Devmode.h"
#include "framework/util/DriverInfo.h"
#include "qvplatform/Platform.h"
#include "support/DescriptionFixture.h"
#include "support/ModelFolder.h"
#include "support/PrivateDevmode.h"

namespace Qvpf {
namespace {

constexpr uint32_t kIdentity = 0x5EA1ED01;

// The DEVMODE area's features in "*DMOrder:" order: a PickOne with "*Value:", a 32-character text, an
// "Encrypt" text, a DWORD, the longest "Encrypt" CHAR, and an "Encrypt" PickOne (whose option numbers stay
// plain).
constexpr char kSecretDescription[] =
    "*Feature: Staple\n{\n*OEMDataType: OEMDM_MUST\n*InputType: PickOne\n*DataType: BYTE\n*DMOrder: 1\n"
    "*DefaultOption: Off\n*Option: Off\n*Option: Left\n{\n*Value: 5\n}\n}\n"
    "*Feature: UserName\n{\n*OEMDataType: OEMDM_MUST\n*DataType: STR(32)\n*DMOrder: 2\n*DefaultOption: guest\n}\n"
    "*Feature: PassCode\n{\n*OEMDataType: OEMDM_MUST\n*DataType: STR(16)\n*Security: Encrypt\n*DMOrder: 3\n"
    "*DefaultOption: 0000\n}\n"
    "*Feature: Count\n{\n*OEMDataType: OEMDM_MUST\n*DMOrder: 4\n*DefaultOption: 3\n}\n"
    "*Feature: Note\n{\n*OEMDataType: OEMDM_MUST\n*DataType: CHAR(1024)\n*Security: Encrypt\n*DMOrder: 5\n"
    "*DefaultOption: none\n}\n"
    "*Feature: Mode\n{\n*OEMDataType: OEMDM_MUST\n*InputType: PickOne\n*Security: Encrypt\n*DataType: BYTE\n"
    "*DMOrder: 6\n*DefaultOption: A\n*Option: A\n*Option: B\n}\n";

// Slot sizes worked out by hand: "QvSealed1:" (10) + Base64 of (longest text + 40 bytes of CryptProtectData)
// + a null.
//   PassCode STR(16): 15 units of at most 3 UTF-8 bytes = 45; 85 sealed -> 116 Base64 -> 127 bytes -> 64 units.
//   Note CHAR(1024): 1023 bytes; 1063 sealed -> 1420 Base64 -> 1431 bytes.
struct Slot {
    const char* name;
    DWORD offset;
    DWORD count;
    DWORD bytes;
};
constexpr Slot kLayout[] = {
    {"Staple", 0, 1, 1},  {"UserName", 1, 32, 64},   {"PassCode", 65, 64, 128},
    {"Count", 193, 1, 4}, {"Note", 197, 1431, 1431}, {"Mode", 1628, 1, 1},
};
constexpr DWORD kValuesSize = 1629;

class PreservationDevmodeSecretTest : public qvtest::DescriptionTest {
protected:
    void SetUp() override
    {
        DescriptionTest::SetUp();
        WriteDriverFile("model.dxd", "*RegSubKey: \"QV Seal Test\"\n*Feature: A { *DefaultOption: X }\n");
        printer_ = AddPrinter("P", "Seal Test Driver", {"model.dxd"});
        description_ = folder_.Load(kSecretDescription);
        description_->SetHash(kIdentity);
        ASSERT_TRUE(CFeatureDataCache::WriteId(printer_, kIdentity));
    }

    std::unique_ptr<CPreservation_Devmode> NewArea()
    {
        auto area = std::make_unique<CPreservation_Devmode>();
        area->SetCoreKind(CoreKind::Unidrv);
        EXPECT_TRUE(area->LoadLayout(description_.get(), printer_, "OEMDM_MUST", nullptr, nullptr, true));
        return area;
    }

    static std::vector<BYTE> MakeDevmode(DWORD valuesRoom) { return qvtest::MakePrivateDevmode(valuesRoom); }
    static constexpr size_t kValuesAt = qvtest::kPrivateValuesAt;

    static bool Contains(const std::vector<BYTE>& bytes, const std::string& needle)
    {
        return std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) != bytes.end();
    }
    // The bytes of the text in UTF-8 and in UTF-16LE.
    static void ExpectNotPlain(const std::vector<BYTE>& bytes, const std::string& utf8, const std::u16string& utf16)
    {
        std::string wide;
        for (char16_t unit : utf16) wide += std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        EXPECT_FALSE(Contains(bytes, utf8)) << utf8;
        EXPECT_FALSE(Contains(bytes, wide)) << utf8;
    }

    std::string Read(CPreservation_Devmode& area, std::vector<BYTE>& buffer, const char* name)
    {
        const char* text = nullptr;
        auto* devmode = reinterpret_cast<DEVMODEW*>(buffer.data());
        if (area.GetDevmodeValue(devmode, buffer.size(), CoreKind::Unidrv, name, &text) != S_OK || !text)
            return "<failed>";
        return text;
    }
    HRESULT Write(CPreservation_Devmode& area, std::vector<BYTE>& buffer, const char* name, const char* text)
    {
        return area.SetDevmodeValue(reinterpret_cast<DEVMODEW*>(buffer.data()), buffer.size(), CoreKind::Unidrv, name,
                                    text);
    }

    qvtest::ModelFolder folder_{u"C:\\Model\\"};
    std::unique_ptr<CDeviceDescription_PlugIn_bin> description_;
    HANDLE printer_ = nullptr;
};

TEST(SealedSlotCount, CoversTheLongestSealedTextOfEachType)
{
    struct Case {
        BYTE type;
        DWORD plainCount;
        DWORD expected;
    };
    // Worked by hand as above; a DWORD's longest text is "4294967295" (10 bytes): 50 sealed -> 68 Base64
    // -> 79 bytes -> 20 DWORDs. An empty CHAR(1) text: 40 sealed -> 56 -> 67 bytes.
    constexpr Case kCases[] = {
        {DataType_Str, 16, 64}, {DataType_Char, 1024, 1431}, {DataType_Dword, 1, 20},
        {DataType_Char, 1, 67}, {DataType_Str, 65535, 0},    {DataType_Bit, 1, 0},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(SealedSlotCount(c.type, c.plainCount), c.expected) << int{c.type} << " " << c.plainCount;
    }
}

TEST_F(PreservationDevmodeSecretTest, SecretsGetSealedSlotsInTheStoredTableAndARebuildMatches)
{
    auto area = NewArea();
    EXPECT_EQ(area->GetValuesSize(), kValuesSize);
    for (const Slot& slot : kLayout) {
        CFeatureOnDevmode* value = area->FindValueObject(slot.name);
        ASSERT_NE(value, nullptr) << slot.name;
        EXPECT_EQ(value->GetOffset(), slot.offset) << slot.name;
        EXPECT_EQ(value->GetCount(), slot.count) << slot.name;
        EXPECT_EQ(value->GetByteSize(), slot.bytes) << slot.name;
    }

    std::vector<BYTE> blob;
    ASSERT_TRUE(GetPrinterDataBinary(printer_, u"", u"FeatureDataCache_Devmode", &blob));
    std::vector<PreservationItem> items;
    ASSERT_TRUE(ParseItemBlob(blob.data(), static_cast<DWORD>(blob.size()), &items));
    ASSERT_EQ(items.size(), std::size(kLayout));
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].count, kLayout[i].count) << kLayout[i].name;
    DWORD size = 0;
    EXPECT_TRUE(CheckStoredItems(description_.get(), items, &size));
    EXPECT_EQ(size, kValuesSize);

    // A sealed CHAR slot may pass the plain CHAR limit, but not the sealed one.
    std::vector<PreservationItem> longer = items;
    longer[4].count = 1432;
    longer[5].offset = 1629;
    EXPECT_FALSE(CheckStoredItems(description_.get(), longer, &size));

    // A fresh area takes the stored table as it is; a table with a secret's plain count is built again.
    auto fresh = NewArea();
    EXPECT_EQ(fresh->GetValuesSize(), kValuesSize);
    std::vector<BYTE> again;
    ASSERT_TRUE(GetPrinterDataBinary(printer_, u"", u"FeatureDataCache_Devmode", &again));
    EXPECT_EQ(again, blob);

    std::vector<PreservationItem> plain = items;
    plain[2].count = 16;
    for (size_t i = 3; i < plain.size(); ++i) plain[i].offset = plain[i - 1].offset + plain[i - 1].ByteSize();
    ASSERT_TRUE(CFeatureDataCache::Write(printer_, u"FeatureDataCache_Devmode", plain.data(), plain.size()));
    auto rebuilt = NewArea();
    EXPECT_EQ(rebuilt->GetValuesSize(), kValuesSize);
    EXPECT_EQ(rebuilt->FindValueObject("PassCode")->GetCount(), 64u);
    ASSERT_TRUE(GetPrinterDataBinary(printer_, u"", u"FeatureDataCache_Devmode", &again));
    EXPECT_EQ(again, blob);
}

TEST_F(PreservationDevmodeSecretTest, ADevmodeHoldsNoPlainSecretAndReadsItBack)
{
    auto area = NewArea();
    std::vector<BYTE> buffer = MakeDevmode(1632);  // the values size rounded up to a multiple of 4

    struct Case {
        const char* name;
        std::string text;
        std::u16string wide;
        std::string expected;
    };
    const std::string longNote(1023, 'n');
    std::string euros;  // the longest text in UTF-8: 15 units of three bytes each
    for (int i = 0; i < 15; ++i) euros += "\xE2\x82\xAC";
    const Case kCases[] = {
        {"PassCode", "S3cr\xC3\xA9t-p\xC3\xA4ss", u"S3cr\u00E9t-p\u00E4ss", "S3cr\xC3\xA9t-p\xC3\xA4ss"},
        {"PassCode", euros, std::u16string(15, u'\u20AC'), euros},
        // Longer than the declared count: shortened as a plain value would be.
        {"PassCode", "0123456789abcdefghij", u"0123456789abcdefghij", "0123456789abcde"},
        {"Note", longNote + "tail", std::u16string(12, u'n'), longNote},
    };
    for (const Case& c : kCases) {
        ASSERT_EQ(Write(*area, buffer, c.name, c.text.c_str()), S_OK) << c.name;
        EXPECT_EQ(Read(*area, buffer, c.name), c.expected) << c.name;
        ExpectNotPlain(buffer, c.expected.substr(0, 12), c.wide.substr(0, 12));
        // The slot holds the sealed text, ended inside it.
        const char* slot =
            reinterpret_cast<const char*>(&buffer[kValuesAt + area->FindValueObject(c.name)->GetOffset()]);
        EXPECT_EQ(std::string(slot, 10), "QvSealed1:") << c.name;
        // A fresh area of the same user reads the document's value.
        auto reader = NewArea();
        EXPECT_EQ(Read(*reader, buffer, c.name), c.expected) << c.name;
    }

    // Plain neighbours keep their bytes; a secret PickOne stays an option number.
    ASSERT_EQ(Write(*area, buffer, "UserName", "ann"), S_OK);
    EXPECT_EQ(buffer[kValuesAt + 1], 'a');
    ASSERT_EQ(Write(*area, buffer, "Mode", "B"), S_OK);
    EXPECT_EQ(buffer[kValuesAt + 1628], 2);
    // A text the declared type does not take leaves the slot as it was.
    const std::vector<BYTE> before = buffer;
    EXPECT_EQ(Write(*area, buffer, "PassCode", "\xFF\xFE"), E_FAIL);
    EXPECT_EQ(buffer, before);
}

TEST_F(PreservationDevmodeSecretTest, ASlotThatDoesNotOpenReadsEmpty)
{
    auto area = NewArea();
    std::vector<BYTE> buffer = MakeDevmode(1632);
    ASSERT_EQ(Write(*area, buffer, "PassCode", "4711"), S_OK);
    const DWORD at = kValuesAt + 65;

    struct Case {
        const char* what;
        std::function<void(std::vector<BYTE>&)> damage;
    };
    const Case kCases[] = {
        // Another letter of the alphabet: the decoder counts characters outside it alike, so a flipped bit that
        // leaves the alphabet ('/' to '.') can decode to the very same bytes.
        {"a changed byte", [&](std::vector<BYTE>& b) { b[at + 40] = b[at + 40] == 'A' ? 'B' : 'A'; }},
        {"no null in the slot", [&](std::vector<BYTE>& b) { std::fill_n(b.begin() + at, 128, BYTE{'A'}); }},
        {"plain text", [&](std::vector<BYTE>& b) { std::memcpy(&b[at], "4711\0", 5); }},
        {"a never-written slot", [&](std::vector<BYTE>& b) { std::fill_n(b.begin() + at, 128, BYTE{0}); }},
        {"the prefix alone", [&](std::vector<BYTE>& b) { std::memcpy(&b[at], "QvSealed1:\0", 11); }},
    };
    for (const Case& c : kCases) {
        std::vector<BYTE> copy = buffer;
        c.damage(copy);
        EXPECT_EQ(Read(*area, copy, "PassCode"), "") << c.what;
    }
    // Another user's document: sealed under another platform root's key.
    {
        qvtest::TempRoot other;
        EXPECT_EQ(Read(*area, buffer, "PassCode"), "");
    }
    qvp::SetRoot(root_.Path());
    EXPECT_EQ(Read(*area, buffer, "PassCode"), "4711");
}

TEST_F(PreservationDevmodeSecretTest, AFailureToSealWritesNothing)
{
    auto area = NewArea();
    std::vector<BYTE> buffer = MakeDevmode(1632);
    ASSERT_EQ(Write(*area, buffer, "PassCode", "4711"), S_OK);
    // The user's key becomes unusable (a key file that is not a key is never replaced).
    bool broken = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.Path())) {
        const std::string file = entry.path().filename().string();
        if (file.rfind("user-", 0) == 0 && entry.path().extension() == ".key") {
            std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << "short";
            broken = true;
        }
    }
    ASSERT_TRUE(broken);
    const std::vector<BYTE> before = buffer;
    EXPECT_EQ(Write(*area, buffer, "PassCode", "9999"), E_FAIL);
    EXPECT_EQ(buffer, before);
    EXPECT_EQ(Read(*area, buffer, "PassCode"), "");
}

TEST_F(PreservationDevmodeSecretTest, AnEmptySecretLeavesItsSlotZeros)
{
    // Clearing a secret wipes its whole slot (no sealed bytes of the old value stay behind) and needs no key:
    // it works with the user's key made unusable, and reads back empty from a fresh area.
    auto area = NewArea();
    std::vector<BYTE> buffer = MakeDevmode(1632);
    ASSERT_EQ(Write(*area, buffer, "PassCode", "4711"), S_OK);
    ASSERT_EQ(Write(*area, buffer, "Count", "9"), S_OK);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.Path()))
        if (entry.path().extension() == ".key")
            std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << "short";
    ASSERT_EQ(Write(*area, buffer, "PassCode", ""), S_OK);
    // PassCode's slot: 128 bytes at 65; Count at 193 keeps its byte.
    const auto slot = buffer.begin() + kValuesAt + 65;
    EXPECT_TRUE(std::all_of(slot, slot + 128, [](BYTE b) { return b == 0; }));
    EXPECT_EQ(buffer[kValuesAt + 193], 9);
    EXPECT_EQ(Read(*area, buffer, "PassCode"), "");
    EXPECT_EQ(Read(*NewArea(), buffer, "PassCode"), "");
    // A non-empty value still needs the key: it fails and leaves the slot as it was.
    EXPECT_EQ(Write(*area, buffer, "PassCode", "1"), E_FAIL);
    EXPECT_TRUE(std::all_of(slot, slot + 128, [](BYTE b) { return b == 0; }));
}

TEST_F(PreservationDevmodeSecretTest, PlainValuesAfterTheSealedSlotsKeepTheirBytes)
{
    // Count (offset 193) follows PassCode's sealed slot, Mode (1628) follows Note's: sealing a secret writes
    // its whole slot and nothing past it, and a fresh area reads every value where the writer put it.
    auto area = NewArea();
    std::vector<BYTE> buffer = MakeDevmode(1632);
    ASSERT_EQ(Write(*area, buffer, "Count", "9"), S_OK);
    ASSERT_EQ(Write(*area, buffer, "Mode", "B"), S_OK);
    ASSERT_EQ(Write(*area, buffer, "PassCode", "4711"), S_OK);
    ASSERT_EQ(Write(*area, buffer, "Note", "hello"), S_OK);
    EXPECT_EQ(buffer[kValuesAt + 193], 9);
    auto reader = NewArea();
    EXPECT_EQ(Read(*reader, buffer, "Count"), "9");
    EXPECT_EQ(Read(*reader, buffer, "Mode"), "B");
    EXPECT_EQ(Read(*reader, buffer, "PassCode"), "4711");
    EXPECT_EQ(Read(*reader, buffer, "Note"), "hello");
}

}  // namespace
}  // namespace Qvpf
