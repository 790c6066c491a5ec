// The storage area base over a small description: the item table it keeps in printer data, the checks that
// table must pass when it is read back, lazy loading from the stores, and secrets that never reach a disk in
// the clear.
#include "framework/settings/Preservation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "framework/model/FeatureDataCache.h"
#include "framework/settings/PrinterUserKey.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/SecureText.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/Platform.h"
#include "support/DescriptionFixture.h"
#include "support/ModelFolder.h"
#include "support/UserTempFile.h"
#include "win/error.h"
#include "win/ini.h"

namespace Qvpf {
namespace {

constexpr uint32_t kPreservedIdentity = 0x1234ABCD;
constexpr char16_t kTableName[] = u"FeatureDataCache_NonDev";

// Area "OEMDM": a PickOne with "*Value:", a 32-character text, an "Encrypt" text and a DWORD of at most 50, in this order;
// the other features belong to no area of these words or cannot be stored.
constexpr char kAreaDescription[] =
    "*Feature: Staple\n{\n*OEMDataType: OEMDM\n*InputType: PickOne\n*DataType: BYTE\n*DefaultOption: Off\n"
    "*Option: Off\n*Option: Left\n{\n*Value: 5\n}\n}\n"
    "*Feature: UserName\n{\n*OEMDataType: OEMDM\n*DataType: STR(32)\n*DefaultOption: guest\n}\n"
    "*Feature: PassCode\n{\n*OEMDataType: OEMDM\n*DataType: STR(16)\n*Security: Encrypt\n*DefaultOption: 0000\n}\n"
    "*Feature: Count\n{\n*OEMDataType: OEMDM\n*DefaultOption: 3\n*MaxValue: 50\n}\n"
    "*Feature: CoreOwned\n{\n*OEMDataType: OEMDM\n*PPDKeywordMap: Owned\n*DefaultOption: 1\n}\n"
    "*Feature: Elsewhere\n{\n*OEMDataType: PRINTERDATA\n*DefaultOption: 1\n}\n"
    "*Feature: Untyped\n{\n*DefaultOption: 1\n}\n"
    "*Feature: NoDefault\n{\n*OEMDataType: OEMDM\n}\n"
    "*Feature: Wide\n{\n*OEMDataType: TEMPORARY\n*DataType: \"STR 64\"\n*DefaultOption: w\n}\n"
    "*Feature: Plain\n{\n*OEMDataType: TEMPORARY\n*PPDKeywordMap: Kept\n*DefaultOption: 2\n}\n"
    "*Feature: TooLong\n{\n*OEMDataType: TEMPORARY\n*DataType: CHAR(1025)\n*DefaultOption: x\n}\n"
    "*Feature: Nothing\n{\n*OEMDataType: TEMPORARY\n*DataType: STR(0)\n*DefaultOption: x\n}\n"
    "*Feature: Half\n{\n*OEMDataType: TEMPORARY\n*DataType: HALF\n*DefaultOption: x\n}\n";

constexpr DWORD kAreaValuesSize = 1 + 64 + 32 + 4;

// The non-DEVMODE stores: printer data, the user's key and the document-property file under "NonDev".
class TestArea : public CPreservation {
public:
    bool StoreValue(int kind, const char* name, const char* text) override
    {
        const std::u16string wideName = Utf8ToWide(name), wideText = Utf8ToWide(text);
        switch (kind) {
        case StoreKind_PrinterData: return WritePrinterDataValue(u"NonDev", wideName, wideText);
        case StoreKind_CurrentUser: return WriteUserValue(u"NonDev", wideName, wideText);
        case StoreKind_DocPropFile: return WriteDocPropValue(u"NonDev", wideName, wideText);
        default: return false;
        }
    }
    bool LoadValue(int kind, const char* name, std::string* text) override
    {
        std::u16string wide;
        bool found = false;
        switch (kind) {
        case StoreKind_PrinterData: found = ReadPrinterDataValue(u"NonDev", Utf8ToWide(name), &wide); break;
        case StoreKind_CurrentUser: found = ReadUserOrPrinterValue(u"NonDev", Utf8ToWide(name), &wide); break;
        case StoreKind_DocPropFile: found = ReadDocPropFileValue(u"NonDev", Utf8ToWide(name), &wide); break;
        case StoreKind_Default: found = ReadDefaultValue(Utf8ToWide(name), &wide); break;
        default: return false;
        }
        if (found) *text = WideToUtf8(wide);
        return found;
    }
    void SortItems(std::vector<PreservationItem>* items) override
    {
        if (sorted) SortItemsByOrder(items);
    }
    bool sorted = false;
};

class PreservationTest : public qvtest::DescriptionTest {
protected:
    void SetUp() override
    {
        DescriptionTest::SetUp();
        WriteDriverFile("model.dxd", "*RegSubKey: \"QV Area Test\"\n*Feature: A { *DefaultOption: X }\n");
        printer_ = AddPrinter("P", "Area Test Driver", {"model.dxd"});
        description_ = folder_.Load(kAreaDescription);
        description_->SetHash(kPreservedIdentity);
        ASSERT_TRUE(CFeatureDataCache::WriteId(printer_, kPreservedIdentity));
    }

    // A fresh area of the "OEMDM" features with a zeroed block attached.
    std::unique_ptr<TestArea> NewArea(std::vector<BYTE>* block, const char* dataType = "OEMDM")
    {
        auto area = std::make_unique<TestArea>();
        EXPECT_TRUE(area->LoadLayout(description_.get(), printer_, dataType, nullptr, nullptr, true));
        block->assign(area->GetValuesSize() + 1, 0);
        EXPECT_TRUE(area->AttachValues(block->data(), area->GetValuesSize()));
        return area;
    }
    std::vector<BYTE> StoredTable(const char16_t* name = kTableName)
    {
        std::vector<BYTE> blob;
        EXPECT_TRUE(GetPrinterDataBinary(printer_, u"", name, &blob));
        return blob;
    }
    void StoreTable(const std::vector<BYTE>& blob)
    {
        ASSERT_TRUE(SetDriverDataBinary(printer_, kTableName, blob.data(), static_cast<DWORD>(blob.size())));
    }
    uint32_t Row(const char* feature)
    {
        DxdNode node;
        EXPECT_EQ(description_->FindNode(nullptr, &node, "*Feature:", feature), S_OK);
        return node.row;
    }
    std::string Value(CPreservation& area, const char* name)
    {
        const char* text = nullptr;
        if (area.GetValue(nullptr, name, &text) != S_OK) return "<failed>";
        return text;
    }

    qvtest::ModelFolder folder_{u"C:\\Model\\"};
    std::unique_ptr<CDeviceDescription_PlugIn_bin> description_;
    HANDLE printer_ = nullptr;
};

TEST_F(PreservationTest, ItemTableInPrinterDataIsTheHeaderAndTwelveByteItems)
{
    std::vector<BYTE> block;
    auto area = NewArea(&block);
    EXPECT_EQ(area->GetValuesSize(), kAreaValuesSize);

    std::vector<BYTE> blob = StoredTable();
    ASSERT_EQ(blob.size(), 8u + 4 * 12);
    EXPECT_EQ(std::vector<BYTE>(blob.begin(), blob.begin() + 8), (std::vector<BYTE>{0, 0, 0, 0, 1, 0, 8, 0}));
    struct Expected {
        const char* feature;
        uint16_t count, offset;
        uint8_t defaultEntry, elementSize, flags;
    };
    // Positions count the feature's children: Staple's "*DefaultOption:" is its fourth child.
    const Expected expected[] = {
        {"Staple", 1, 0, 3, 1, DataType_Byte | kItemPickOne},
        {"UserName", 32, 1, 2, 2, DataType_Str},
        {"PassCode", 16, 65, 3, 2, DataType_Str | kItemEncrypt},
        {"Count", 1, 97, 1, 4, DataType_Dword},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].feature);
        PreservationItem item = DecodeItem(blob.data() + 8 + 12 * i);
        EXPECT_EQ(item.featureEntry, Row(expected[i].feature));
        EXPECT_EQ(item.count, expected[i].count);
        EXPECT_EQ(item.offset, expected[i].offset);
        EXPECT_EQ(item.defaultEntry, expected[i].defaultEntry);
        EXPECT_EQ(item.orderEntry, 0);
        EXPECT_EQ(item.elementSize, expected[i].elementSize);
        EXPECT_EQ(item.flags, expected[i].flags);
    }
    // Not stored by this area: the core's own, another area's, untyped, without default.
    for (const char* name : {"CoreOwned", "Elsewhere", "Untyped", "NoDefault", "Missing"}) {
        const char* text = nullptr;
        EXPECT_EQ(area->GetValue(nullptr, name, &text), E_FAIL) << name;
        EXPECT_EQ(area->GetFeatureState(name), CFeatureOnDevmode::kStateUnset);
    }
}

TEST_F(PreservationTest, DataTypeCountsAndTheTemporaryAreaKeepsMappedFeatures)
{
    std::vector<BYTE> block;
    auto area = NewArea(&block, "TEMPORARY");
    // "STR 64" is 128 bytes; a feature without "*DataType:" is a 4-byte DWORD even with a keyword map; CHAR
    // beyond 1,024 elements, a zero count and an unknown type are not stored.
    EXPECT_EQ(area->GetValuesSize(), 128u + 4);
    EXPECT_EQ(Value(*area, "Wide"), "");  // store kind 7 reads nothing: the zeroed block's text
    EXPECT_EQ(area->SetValue(nullptr, "Wide", "w"), S_OK);
    EXPECT_EQ(Value(*area, "Wide"), "w");
    for (const char* name : {"TooLong", "Nothing", "Half"}) EXPECT_EQ(area->SetValue(nullptr, name, "x"), E_FAIL);
}

TEST_F(PreservationTest, ACurrentTableIsReadBackAndNotWrittenAgain)
{
    std::vector<BYTE> block;
    NewArea(&block);
    std::vector<BYTE> blob = StoredTable();
    // A valid table of the first three items only: a second area must take it as it is.
    blob.resize(8 + 3 * 12);
    StoreTable(blob);
    auto second = NewArea(&block);
    EXPECT_EQ(second->GetValuesSize(), 1u + 64 + 32);
    EXPECT_EQ(StoredTable(), blob);
    EXPECT_EQ(second->SetValue(nullptr, "Count", "1"), E_FAIL);

    // Another description identity makes the stored table stale: it is built and written again. The same area
    // loaded again lets go of its block, which is too small for the larger table.
    description_->SetHash(kPreservedIdentity + 1);
    ASSERT_TRUE(second->LoadLayout(description_.get(), printer_, "OEMDM", nullptr, nullptr, true));
    EXPECT_EQ(second->GetValuesSize(), kAreaValuesSize);
    EXPECT_EQ(StoredTable().size(), 8u + 4 * 12);
    EXPECT_EQ(second->SetValue(nullptr, "Count", "1"), E_FAIL);
    EXPECT_FALSE(second->AttachValues(block.data(), kAreaValuesSize - 1));
    block.assign(kAreaValuesSize, 0);
    ASSERT_TRUE(second->AttachValues(block.data(), kAreaValuesSize));
    EXPECT_EQ(second->SetValue(nullptr, "Count", "1"), S_OK);
    EXPECT_EQ(block[97], 1);
}

TEST_F(PreservationTest, BrokenStoredTablesAreRebuilt)
{
    std::vector<BYTE> block;
    NewArea(&block);
    const std::vector<BYTE> good = StoredTable();
    // Byte index of a field of item i.
    auto at = [](size_t i, size_t field) { return 8 + 12 * i + field; };
    const DxdNode staple{Row("Staple")};
    const DWORD stapleChild = description_->IsValidNode(&staple);
    struct Case {
        const char* label;
        std::function<void(std::vector<BYTE>&)> change;
    };
    const Case cases[] = {
        {"truncated item", [](std::vector<BYTE>& b) { b.resize(b.size() - 5); }},
        {"truncated header", [](std::vector<BYTE>& b) { b.resize(6); }},
        {"other version", [](std::vector<BYTE>& b) { b[4] = 2; }},
        {"header length past the end", [](std::vector<BYTE>& b) { b[6] = 200; }},
        {"overlapping items", [&](std::vector<BYTE>& b) { b[at(1, 6)] = 0; }},
        {"gap between items", [&](std::vector<BYTE>& b) { b[at(3, 6)] = 98; }},
        {"oversized count", [&](std::vector<BYTE>& b) { b[at(3, 4)] = b[at(3, 5)] = 0xFF; }},
        {"element size not the type's", [&](std::vector<BYTE>& b) { b[at(1, 10)] = 1; }},
        {"unknown type", [&](std::vector<BYTE>& b) { b[at(3, 11)] = 11; }},
        {"type not the feature's", [&](std::vector<BYTE>& b) { b[at(3, 11)] = DataType_Long; }},
        {"entry of another feature", [&](std::vector<BYTE>& b) { b[at(0, 0)] = static_cast<BYTE>(Row("Count")); }},
        {"entry not a feature", [&](std::vector<BYTE>& b) { b[at(0, 0)] = static_cast<BYTE>(stapleChild); }},
        {"entry outside the description", [&](std::vector<BYTE>& b) { b[at(2, 3)] = 0x7F; }},
        {"feature twice", [&](std::vector<BYTE>& b) { std::copy_n(b.begin() + at(0, 0), 4, b.begin() + at(3, 0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<BYTE> broken = good;
        c.change(broken);
        StoreTable(broken);
        auto area = NewArea(&block);
        EXPECT_EQ(area->GetValuesSize(), kAreaValuesSize);
        EXPECT_EQ(area->SetValue(nullptr, "Count", "9"), S_OK);
        EXPECT_EQ(StoredTable(), good);
    }
}

// A table read back and checked once is taken again without its checks only for the same stored bytes and the
// same description: another model's description under the same identity (here "Count" is a WORD) gets its own
// table, and so does the first one again, and a table changed in printer data is checked anew.
TEST_F(PreservationTest, CheckedTablesBelongToTheirDescriptionAndBytes)
{
    std::string otherText = kAreaDescription;
    const std::string count = "*Feature: Count\n{\n*OEMDataType: OEMDM\n";
    otherText.insert(otherText.find(count) + count.size(), "*DataType: WORD\n");
    std::unique_ptr<CDeviceDescription_PlugIn_bin> other = folder_.Load(otherText);
    other->SetHash(kPreservedIdentity);
    auto load = [&](CDeviceDescription_PlugIn* description) {
        TestArea area;
        EXPECT_TRUE(area.LoadLayout(description, printer_, "OEMDM", nullptr, nullptr, true));
        return area.GetValuesSize();
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(load(description_.get()), kAreaValuesSize);  // built, or read back and checked
        EXPECT_EQ(load(description_.get()), kAreaValuesSize);  // read back: checked, or taken as checked before
        EXPECT_EQ(load(other.get()), kAreaValuesSize - 2);
        EXPECT_EQ(load(other.get()), kAreaValuesSize - 2);
    }
    // The table of the other description is stored now; one that lost its last item still passes the checks,
    // one whose last item lies past the block does not.
    std::vector<BYTE> table = StoredTable();
    table.resize(table.size() - 12);
    StoreTable(table);
    EXPECT_EQ(load(other.get()), 1u + 64 + 32);
    table[8 + 12 * 2 + 6] = 99;
    StoreTable(table);
    EXPECT_EQ(load(other.get()), kAreaValuesSize - 2);
}

TEST_F(PreservationTest, ValuesSavedToTheUserKeyLoadEqualInAFreshArea)
{
    std::vector<BYTE> block;
    auto area = NewArea(&block);
    ASSERT_EQ(area->SetValue(nullptr, "Staple", "Left"), S_OK);
    ASSERT_EQ(area->SetValue(nullptr, "UserName", "Ann \xC3\xA9"), S_OK);
    ASSERT_EQ(area->SetValue(nullptr, "PassCode", "8642"), S_OK);
    ASSERT_EQ(area->SetValue(nullptr, "Count", "7"), S_OK);
    EXPECT_EQ(block[0], 5);  // the option's "*Value:"
    area->SaveToStore(printer_, StoreKind_CurrentUser);

    std::vector<BYTE> freshBlock;
    auto fresh = NewArea(&freshBlock);
    fresh->LoadFromStore(printer_, StoreKind_CurrentUser, 1);
    EXPECT_EQ(fresh->GetFeatureState("Count"), CFeatureOnDevmode::kStateUnset);  // nothing read yet
    EXPECT_EQ(Value(*fresh, "Staple"), "Left");
    EXPECT_EQ(Value(*fresh, "UserName"), "Ann \xC3\xA9");
    EXPECT_EQ(Value(*fresh, "PassCode"), "8642");
    EXPECT_EQ(Value(*fresh, "Count"), "7");
    EXPECT_EQ(fresh->GetFeatureState("Count"), CFeatureOnDevmode::kStateStored);
    EXPECT_EQ(fresh->GetAreaState(), kAreaStateStored);
    EXPECT_EQ(freshBlock, block);
}

TEST_F(PreservationTest, AValueFromItsDefaultMarksEveryLaterLoadUntilAReset)
{
    ASSERT_TRUE(WritePrinterUserString(printer_, u"NonDev", u"UserName", u"Bo"));
    ASSERT_TRUE(WritePrinterUserString(printer_, u"NonDev", u"Count", u"12"));
    std::vector<BYTE> block;
    auto area = NewArea(&block);
    area->LoadFromStore(printer_, StoreKind_CurrentUser, 1);
    EXPECT_EQ(area->GetAreaState(), kAreaStateEmpty);
    EXPECT_EQ(Value(*area, "UserName"), "Bo");
    EXPECT_EQ(area->GetFeatureState("UserName"), CFeatureOnDevmode::kStateStored);
    EXPECT_EQ(Value(*area, "Staple"), "Off");  // not stored: the description's default
    EXPECT_EQ(area->GetFeatureState("Staple"), CFeatureOnDevmode::kStateDefault);
    EXPECT_EQ(Value(*area, "Count"), "12");
    EXPECT_EQ(area->GetFeatureState("Count"), CFeatureOnDevmode::kStateDefault);  // stored, but the area is 0
    EXPECT_EQ(Value(*area, "PassCode"), "0000");  // a default is never taken for a sealed text

    area->LoadFromStore(printer_, StoreKind_CurrentUser, 8);
    EXPECT_EQ(area->GetAreaState(), kAreaStateEmpty);
    EXPECT_EQ(Value(*area, "Count"), "12");
    EXPECT_EQ(area->GetFeatureState("Count"), CFeatureOnDevmode::kStateStored);
}

TEST_F(PreservationTest, AStoredValueTheAreaDoesNotTakeLoadsAsItsDefault)
{
    const struct {
        const char16_t* stored;
        const char* read;
        int state;
    } cases[] = {
        {u"50", "50", CFeatureOnDevmode::kStateStored},  // at the limit
        {u"51", "3", CFeatureOnDevmode::kStateDefault},  // past it
        {u"many", "3", CFeatureOnDevmode::kStateDefault},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.stored));
        ASSERT_TRUE(WritePrinterUserString(printer_, u"NonDev", u"Count", c.stored));
        std::vector<BYTE> block;
        auto area = NewArea(&block);
        area->LoadFromStore(printer_, StoreKind_CurrentUser, 1);
        EXPECT_EQ(Value(*area, "Count"), c.read);
        EXPECT_EQ(area->GetFeatureState("Count"), c.state);
    }
}

TEST_F(PreservationTest, StoreKindChangesResetTheValues)
{
    std::vector<BYTE> block;
    auto area = NewArea(&block);
    struct Step {
        int kind;
        bool resets;
    };
    // Another kind resets; the same kind keeps, except a favourite, which may name another set each time;
    // kind 9 never resets.
    const Step steps[] = {{4, true}, {4, false}, {2, true}, {2, true}, {9, false}, {1, true}, {9, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.kind);
        ASSERT_EQ(area->SetValue(nullptr, "Count", "5"), S_OK);
        area->SelectStoreKind(s.kind);
        EXPECT_EQ(area->GetFeatureState("Count"),
                  s.resets ? CFeatureOnDevmode::kStateUnset : CFeatureOnDevmode::kStateSet);
    }
}

TEST_F(PreservationTest, DocumentPropertyFileUsesHexadecimalKeysAndNoDataIsMissing)
{
    const std::u16string docFile = qvtest::UserTempFile(u"qvdoc.tmp");
    std::vector<BYTE> block;
    auto area = NewArea(&block);
    area->SetProperty(u"DocPropFileName", docFile.c_str());
    ASSERT_EQ(area->SetValue(nullptr, "UserName", "Ed"), S_OK);
    ASSERT_EQ(area->SetValue(nullptr, "Count", "4"), S_OK);
    area->SaveToStore(printer_, StoreKind_DocPropFile);
    char16_t text[64] = {};
    // "UserName" and "Ed" as four hexadecimal digits per UTF-16 unit.
    GetPrivateProfileStringW(u"NonDev", u"0055007300650072004e0061006d0065", u"", text, 64, docFile.c_str());
    EXPECT_EQ(std::u16string(text), u"00450064");

    // "NoData" counts as absent: the chain goes on to the user's key, then printer data.
    ASSERT_TRUE(WritePrivateProfileStringW(u"NonDev", u"0043006f0075006e0074", u"NoData", docFile.c_str()));
    ASSERT_TRUE(SetPrinterDataString(printer_, u"NonDev", u"Count", u"31"));
    std::vector<BYTE> freshBlock;
    auto fresh = NewArea(&freshBlock);
    fresh->SetProperty(u"DocPropFileName", docFile.c_str());
    fresh->LoadFromStore(printer_, StoreKind_DocPropFile, 3);
    EXPECT_EQ(Value(*fresh, "UserName"), "Ed");
    EXPECT_EQ(Value(*fresh, "Count"), "31");
}

TEST_F(PreservationTest, SecretsAreSealedInEveryStoreAndNeverPlainOnDisk)
{
    const std::u16string docFile = qvtest::UserTempFile(u"qvdoc.tmp");
    const std::string secret = "Zq7-pass-4242";
    std::vector<BYTE> block;
    auto area = NewArea(&block);
    area->SetProperty(u"DocPropFileName", docFile.c_str());
    ASSERT_EQ(area->SetValue(nullptr, "PassCode", secret.c_str()), S_OK);
    for (int kind : {StoreKind_PrinterData, StoreKind_CurrentUser, StoreKind_DocPropFile}) {
        area->SaveToStore(printer_, kind);
    }
    std::u16string stored;
    ASSERT_TRUE(GetPrinterDataString(printer_, u"NonDev", u"PassCode", &stored));
    EXPECT_TRUE(CPreservation::IsSealed(WideToUtf8(stored)));

    // Every form the text could take in a file: UTF-8, UTF-16LE, and the document file's hexadecimal form.
    const std::u16string wide = Utf8ToWide(secret);
    const std::string utf16(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    const std::string hex = WideToUtf8(WideToHexText(wide));
    std::string plain;
    std::u16string wideHex = WideToHexText(wide);
    const std::string hexUtf16(reinterpret_cast<const char*>(wideHex.data()), wideHex.size() * 2);
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.Path())) {
        if (!entry.is_regular_file()) continue;
        ++files;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const std::string& form : {secret, utf16, hex, hexUtf16}) {
            EXPECT_EQ(bytes.find(form), std::string::npos) << entry.path();
        }
    }
    EXPECT_GT(files, 1u);

    for (int kind : {StoreKind_PrinterData, StoreKind_CurrentUser, StoreKind_DocPropFile}) {
        SCOPED_TRACE(kind);
        std::vector<BYTE> freshBlock;
        auto fresh = NewArea(&freshBlock);
        fresh->SetProperty(u"DocPropFileName", docFile.c_str());
        fresh->LoadFromStore(printer_, kind, 1);
        EXPECT_EQ(Value(*fresh, "PassCode"), secret);
    }
}

TEST_F(PreservationTest, AClearedSecretIsStoredEmptyOverTheSealedOne)
{
    const std::u16string docFile = qvtest::UserTempFile(u"qvdoc-empty.tmp");
    std::vector<BYTE> block;
    auto area = NewArea(&block);
    area->SetProperty(u"DocPropFileName", docFile.c_str());
    const int kinds[] = {StoreKind_PrinterData, StoreKind_CurrentUser, StoreKind_DocPropFile};
    ASSERT_EQ(area->SetValue(nullptr, "PassCode", "4711"), S_OK);
    for (int kind : kinds) area->SaveToStore(printer_, kind);
    // Cleared, the value needs no key: the stores take it with every key file made unusable.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.Path()))
        if (entry.path().extension() == ".key") std::ofstream(entry.path(), std::ios::trunc) << "short";
    ASSERT_EQ(area->SetValue(nullptr, "PassCode", ""), S_OK);
    for (int kind : kinds) area->SaveToStore(printer_, kind);
    std::u16string stored = u"unset";
    ASSERT_TRUE(GetPrinterDataString(printer_, u"NonDev", u"PassCode", &stored));
    EXPECT_EQ(stored, u"");
    for (int kind : kinds) {
        SCOPED_TRACE(kind);
        std::vector<BYTE> freshBlock;
        auto fresh = NewArea(&freshBlock);
        fresh->SetProperty(u"DocPropFileName", docFile.c_str());
        fresh->LoadFromStore(printer_, kind, 1);
        EXPECT_EQ(Value(*fresh, "PassCode"), "");
    }
}

TEST_F(PreservationTest, StoredSecretsThatCannotBeOpenedReadEmptyAndEarlierScrambledOnesStillRead)
{
    struct Case {
        const char* label;
        std::string stored;
        std::string expected;
    };
    std::string sealed = CPreservation::SealSecret(StoreKind_PrinterData, "PassCode", "4711");
    std::string otherName = CPreservation::SealSecret(StoreKind_PrinterData, "UserName", "4711");
    std::string changed = sealed;
    changed[18] = changed[18] == 'A' ? 'B' : 'A';  // inside the Base64 text, every bit of it used
    const Case cases[] = {
        {"sealed", sealed, "4711"},
        {"sealed for another feature", otherName, ""},
        {"changed", changed, ""},
        {"not Base64", "QvSealed1:%%%", ""},
        {"earlier scrambled form", EncodePrinterSecureText(printer_, "1357"), "1357"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(SetPrinterDataString(printer_, u"NonDev", u"PassCode", Utf8ToWide(c.stored)));
        std::vector<BYTE> block;
        auto area = NewArea(&block);
        area->LoadFromStore(printer_, StoreKind_PrinterData, 1);
        EXPECT_EQ(Value(*area, "PassCode"), c.expected);
    }
}

TEST_F(PreservationTest, EqualOrderValuesKeepTheDescriptionOrder)
{
    auto description = folder_.Load(
        "*Feature: A\n{\n*OEMDataType: OEMDM_MUST\n*DMOrder: 10\n*DefaultOption: 1\n}\n"
        "*Feature: B\n{\n*OEMDataType: OEMDM_MUST\n*DMOrder: 9\n*DataType: BYTE\n*DefaultOption: 1\n}\n"
        "*Feature: C\n{\n*OEMDataType: OEMDM_MUST\n*DMOrder: 10\n*DataType: WORD\n*DefaultOption: 1\n}\n"
        "*Feature: D\n{\n*OEMDataType: OEMDM_MUST\n*DataType: LONG\n*DefaultOption: 1\n}\n"
        "*Feature: E\n{\n*OEMDataType: OEMDM_MUST\n*DMOrder: 9\n*DataType: SHORT\n*DefaultOption: 1\n}\n",
        "order.dxd");
    TestArea area;
    area.sorted = true;
    ASSERT_TRUE(area.LoadLayout(description.get(), printer_, "OEMDM_MUST", nullptr, nullptr, false));
    // Texts compare byte by byte: "" (D) < "10" (A, C) < "9" (B, E); equal texts in description order.
    // D LONG 4 at 0, A DWORD 4 at 4, C WORD 2 at 8, B BYTE 1 at 10, E SHORT 2 at 11.
    const std::pair<const char*, DWORD> expected[] = {{"D", 0}, {"A", 4}, {"C", 8}, {"B", 10}, {"E", 11}};
    for (const auto& [name, offset] : expected) {
        ASSERT_NE(area.FindValueObject(name), nullptr) << name;
        EXPECT_EQ(area.FindValueObject(name)->GetOffset(), offset) << name;
    }
    EXPECT_EQ(area.GetValuesSize(), 13u);
}

TEST_F(PreservationTest, ScrambledBinaryRoundTripsOnlyAtItsExactLength)
{
    TestArea area;
    area.SetPrinter(printer_);
    const BYTE bytes[] = {0, 1, 2, 0xFF};
    ASSERT_TRUE(area.WriteScrambledBinary(u"Sub", u"Block", bytes, 4));
    std::vector<BYTE> raw;
    ASSERT_TRUE(GetPrinterDataBinary(printer_, u"Sub", u"Block", &raw));
    EXPECT_NE(raw, std::vector<BYTE>(bytes, bytes + 4));
    BYTE back[8] = {};
    DWORD length = 3;
    EXPECT_FALSE(area.ReadScrambledBinary(u"Sub", u"Block", &length, back));
    length = 4;
    ASSERT_TRUE(area.ReadScrambledBinary(u"Sub", u"Block", &length, back));
    EXPECT_EQ(std::vector<BYTE>(back, back + 4), std::vector<BYTE>(bytes, bytes + 4));
    EXPECT_FALSE(area.WriteScrambledBinary(u"Sub", u"Empty", bytes, 0));
}

TEST_F(PreservationTest, PreviousLayoutTakesWholeRecordsInsideTheirBlock)
{
    auto name = [&](const char* n) { return Utf8ToWide(EncodePrinterSecureText(printer_, n)); };
    TestArea area;
    area.SetPrinter(printer_);
    // Earlier 32-byte records: type at 12, element size at 16, count at 20, offset at 24, flags at 28 and 29.
    auto record = [](BYTE type, BYTE size, uint16_t count, uint16_t offset, bool pickOne) {
        std::vector<BYTE> r(32, 0xCC);
        const uint32_t fields[] = {type, size, count, offset};
        for (int f = 0; f < 4; ++f) {
            for (int b = 0; b < 4; ++b) r[12 + 4 * f + b] = static_cast<BYTE>(fields[f] >> (8 * b));
        }
        r[28] = pickOne;
        r[29] = 0;
        return r;
    };
    std::vector<BYTE> data = record(DataType_Byte, 1, 1, 0, true);
    std::vector<BYTE> second = record(DataType_Dword, 4, 1, 1, false);
    data.insert(data.end(), second.begin(), second.end());
    EXPECT_FALSE(area.BuildPreviousLayout(description_.get(), {name("Staple")}, data.data(), 64));  // counts differ
    EXPECT_FALSE(area.BuildPreviousLayout(description_.get(), {name("Staple"), name("Count")}, data.data(), 63));
    ASSERT_TRUE(area.BuildPreviousLayout(description_.get(), {name("Staple"), name("Gone")}, data.data(), 64));
    EXPECT_EQ(area.GetPreviousValuesSize(), 5u);
    ASSERT_NE(area.FindPreviousValueObject("Staple"), nullptr);
    EXPECT_TRUE(area.FindPreviousValueObject("Staple")->IsPickOne());
    EXPECT_EQ(area.FindPreviousValueObject("Gone"), nullptr);

    // A record reaching past the block its last record ends is skipped.
    std::vector<BYTE> bad = record(DataType_Str, 2, 40, 0, false);
    std::vector<BYTE> last = record(DataType_Dword, 4, 1, 0, false);
    bad.insert(bad.end(), last.begin(), last.end());
    ASSERT_TRUE(area.BuildPreviousLayout(description_.get(), {name("UserName"), name("Count")}, bad.data(), 64));
    EXPECT_EQ(area.GetPreviousValuesSize(), 4u);
    EXPECT_EQ(area.FindPreviousValueObject("UserName"), nullptr);
    EXPECT_NE(area.FindPreviousValueObject("Count"), nullptr);
}

}  // namespace
}  // namespace Qvpf
