// The storage areas that differ only in where their values go: the DEVMODE area (its values inside a DEVMODE,
// a favourite aside), the user-info areas, the non-DEVMODE area and the temporary area.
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
#include "framework/settings/CurrentUserRegAccess.h"
#include "framework/settings/OemDevmode.h"
#include "framework/settings/Preservation_Devmode.h"
#include "framework/settings/Preservation_NonDev.h"
#include "framework/settings/Preservation_Temp.h"
#include "framework/settings/Preservation_UserInfo.h"
#include "framework/settings/PrinterUserKey.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/Platform.h"
#include "support/DescriptionFixture.h"
#include "support/NowhereOnDisk.h"
#include "support/PrivateDevmode.h"
#include "support/UserTempFile.h"

namespace Qvpf {
namespace {

// A small model: the features of every area of this file. "*ModelID:" is filled in per model.
constexpr char kDescription[] = R"(*RegSubKey: "QV Areas Test"
*ModelID: MODELID
*Feature: Tray
{
    *OEMDataType: OEMDM_MUST
    *InputType: PickOne
    *DataType: BYTE
    *DMOrder: 9
    *DefaultOption: Auto
    *Option: Auto
    *Option: Upper { *Value: 10 }
    *Option: Lower
}
*Feature: Stamp
{
    *OEMDataType: OEMDM_MUST
    *DataType: CHAR(8)
    *DMOrder: 10
    *DefaultOption: none
}
*Feature: Count
{
    *OEMDataType: OEMDM_MUST
    *DMOrder: 9
    *DefaultOption: 1
}
*Feature: DocPropFileName
{
    *OEMDataType: OEMDM_MUST
    *DataType: CHAR(64)
    *DMOrder: 20
    *DefaultOption: none
}
*Feature: PrinterPreference
{
    *OEMDataType: OEMDM_MUST
    *DataType: BOOL
    *DMOrder: 21
    *DefaultOption: False
}
*Feature: MailNotify
{
    *OEMDataType: EXTERNAL
    *DataType: BOOL
    *DefaultOption: False
}
*Feature: MailAddress
{
    *OEMDataType: EXTERNAL
    *Featuretype: DOC_PROPERTY
    *DataType: CHAR(64)
    *DefaultOption: nobody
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
    *Option: Auto
}
*Feature: UserName
{
    *OEMDataType: EXTERNAL
    *Featuretype: PRINTER_PROPERTY
    *DataType: CHAR(32)
    *DefaultOption: nobody
}
*Feature: PassCode
{
    *OEMDataType: EXTERNAL
    *Featuretype: PRINTER_PROPERTY
    *Security: Encrypt
    *DataType: CHAR(32)
    *DefaultOption: none
}
*Feature: JobLimit
{
    *OEMDataType: EXTERNAL
    *Featuretype: PRINTER_PROPERTY
    *DefaultOption: 100
}
*Feature: Confirm
{
    *OEMDataType: EXTERNAL
    *Featuretype: POPUP
    *DataType: BOOL
    *DefaultOption: True
}
*Feature: Memo
{
    *OEMDataType: OEMDM
    *DataType: CHAR(32)
    *DefaultOption: empty
}
*Feature: SpecialPagesSummary
{
    *OEMDataType: OEMDM
    *DataType: BYTE(4)
    *DefaultOption: 00000000
}
*Feature: Pin
{
    *OEMDataType: OEMDM
    *Security: Encrypt
    *DataType: CHAR(16)
    *DefaultOption: none
}
*Feature: SettingName
{
    *OEMDataType: TEMPORARY
    *DataType: CHAR(64)
    *DefaultOption: unnamed
}
)";

// The words that select each area's features (the settings store's table).
struct AreaWords {
    // Compared with a feature's "*OEMDataType:" and "*Featuretype:" words; nullptr stands for a
    // word that the area does not name. No area of this file names a feature property.
    const char* dataType;
    const char* featureType;
    const char* featureProperty;
};
constexpr AreaWords kDevmodeWords{"OEMDM_MUST", nullptr, nullptr};
// MailNotify is EXTERNAL and carries no "*Featuretype:", yet the document area made with these
// words loads it, so a feature of this area need not spell out DOC_PROPERTY.
constexpr AreaWords kDocPropWords{"EXTERNAL", "DOC_PROPERTY", nullptr};
constexpr AreaWords kPrinterPropWords{"EXTERNAL", "PRINTER_PROPERTY", nullptr};
constexpr AreaWords kPopUpWords{"EXTERNAL", "POPUP", nullptr};
// OEMDM and OEMDM_MUST are different words, not a prefix match: the DEVMODE layout of 78 bytes is
// filled by the five OEMDM_MUST features alone and has no room for Memo, SpecialPagesSummary or
// Pin.
constexpr AreaWords kNonDevWords{"OEMDM", nullptr, nullptr};
constexpr AreaWords kTempWords{"TEMPORARY", nullptr, nullptr};

// Fixture with one printer whose driver uses the description above. Tests build areas with Make,
// change them through SetValue or SetProperty, and then look into the stores directly, or through
// a second fresh area, so that a value still held in the first area's memory cannot pass for a
// stored one.
class PreservationAreasTest : public qvtest::DescriptionTest {
protected:
    void SetUp() override
    {
        DescriptionTest::SetUp();
        // 0x7B3 is 1971, and its family 1968 is 0x7B0, the same number with the last hexadecimal
        // digit zero. The second model used below follows the same pattern: 0x105 belongs to
        // family 256, which is 0x100.
        printer_ = AddModel("P", "Areas Driver", "model.dxd", "0x7B3");  // family 1968
    }

    // A printer of its own model (driver and description file) with this "*ModelID:".
    HANDLE AddModel(const std::string& printer, const std::string& driver, const std::string& file,
                    const std::string& modelId)
    {
        std::string text = kDescription;
        // The search is case-sensitive, so it passes over the keyword "*ModelID:" and stops at the
        // seven-letter placeholder behind it. If the placeholder were renamed, find would return
        // npos and replace would throw std::out_of_range.
        text.replace(text.find("MODELID"), 7, modelId);
        WriteDriverFile(file, text);
        return AddPrinter(printer, driver, {file});
    }

    // The pointer is borrowed from the singleton; callers here do not delete it.
    CDeviceDescription_PlugIn* Description(HANDLE printer)
    {
        return CDXDSingleton::GetInstance()->GetDescription(printer);
    }

    // An area of that class with its layout and a zeroed block of its own.
    template <class Area>
    std::unique_ptr<Area> Make(const AreaWords& words, HANDLE printer = nullptr)
    {
        // A default argument cannot name a non-static member, so nullptr stands for the fixture's
        // own printer.
        if (!printer) printer = printer_;
        auto area = std::make_unique<Area>();
        area->SetCoreKind(CoreKind::Unidrv);
        // EXPECT is used because the fatal ASSERT macros need a function that returns void. The
        // layout has to be loaded before the next lines, which size the block by GetValuesSize.
        // With writeBack true this call may also change the printer's stored data, which the test
        // of the changed description relies on.
        EXPECT_TRUE(area->LoadLayout(Description(printer), printer, words.dataType, words.featureType,
                                     words.featureProperty, /*writeBack=*/true));
        // The extra byte keeps data() a real pointer even when an area has no features; the area
        // itself is told only the true size. When blocks_ grows, its inner vectors are moved and
        // keep their heap buffers, so the pointers given to earlier areas stay valid. Nothing is
        // loaded yet: a feature reads from zero bytes, not from its default, until LoadFromStore
        // or SetValue is called.
        blocks_.emplace_back(area->GetValuesSize() + 1, 0);
        EXPECT_TRUE(area->AttachValues(blocks_.back().data(), area->GetValuesSize()));
        return area;
    }

    // Failure and a null text both become "<fail>", because building a std::string from a null
    // pointer is undefined. A failing read then shows up as an ordinary mismatch in the test's
    // output.
    static std::string Get(CPreservation& area, const char* name)
    {
        const char* text = nullptr;
        if (FAILED(area.GetValue(nullptr, name, &text)) || !text) return "<fail>";
        return text;
    }

    // On failure the test is marked as failed but goes on with whatever key was filled in, since a
    // function with a return value cannot use ASSERT.
    std::u16string UserKey()
    {
        std::u16string key;
        EXPECT_TRUE(GetPrinterUserKey(printer_, &key));
        return key;
    }

    // Every file below the platform root holds none of these bytes.
    void ExpectNowhereOnDisk(const std::string& plain) { qvtest::ExpectNowhereOnDisk(root_.Path(), plain); }

    HANDLE printer_ = nullptr;
    // Owns the value blocks of the areas built by Make. An area gets only a raw pointer, so the
    // blocks live in the fixture and outlast the areas, which are locals of the tests.
    std::vector<std::vector<BYTE>> blocks_;
};

// --- DEVMODE area ---------------------------------------------------------------------------------------------

TEST_F(PreservationAreasTest, DevmodeValuesFollowTheOrderTextsWithTiesInDescriptionOrder)
{
    auto area = Make<CPreservation_Devmode>(kDevmodeWords);
    // "10" < "20" < "21" < "9" byte by byte; Tray and Count share "9" and keep the description's order.
    struct Expected {
        const char* name;
        DWORD offset;
    };
    // Offsets are running sums of the sizes, without alignment padding: Stamp's CHAR(8) ends at 8,
    // DocPropFileName's CHAR(64) at 72, the BOOL takes one byte to 73, and Tray's BYTE one more to
    // 74. Count therefore starts at an offset that is not a multiple of four.
    constexpr Expected kLayout[] = {
        {"Stamp", 0}, {"DocPropFileName", 8}, {"PrinterPreference", 72}, {"Tray", 73}, {"Count", 74},
    };
    for (const auto& [name, offset] : kLayout) {
        CFeatureOnDevmode* value = area->FindValueObject(name);
        ASSERT_NE(value, nullptr) << name;
        EXPECT_EQ(value->GetOffset(), offset) << name;
    }
    // Count names no "*DataType:" and takes four bytes, so the total is 74 + 4 = 78.
    EXPECT_EQ(area->GetValuesSize(), 78u);
}

TEST_F(PreservationAreasTest, DevmodeValuesGoOnlyToAFavouriteAndNeverTheStorePointers)
{
    auto area = Make<CPreservation_Devmode>(kDevmodeWords);
    ASSERT_EQ(area->SetValue(nullptr, "Tray", "Upper"), S_OK);
    // Given a real value on purpose: when it is absent from the favourite below, that is because
    // the area leaves it out, not because there was nothing to save.
    ASSERT_EQ(area->SetValue(nullptr, "DocPropFileName", "C:\\doc.ini"), S_OK);
    // Without a setting name there is no favourite to write to.
    EXPECT_FALSE(area->StoreValue(StoreKind_Favorite, "Tray", "Upper"));
    // None of these saves may leave a trace. The checks below prove it: the user's key ends up
    // with "Favorite" as its only subkey, and printer data holds no Tray.
    for (int kind : {StoreKind_PrinterData, StoreKind_CurrentUser, StoreKind_DocPropFile})
        area->SaveToStore(printer_, kind);
    // The property names the favourite, so it must be set before the save; the key path read below
    // is made from the same name.
    area->SetProperty(u"SettingName", u"Mine");
    area->SaveToStore(printer_, StoreKind_Favorite);

    std::vector<std::u16string> subKeys;
    ASSERT_TRUE(CCurrentUserRegAccess(UserKey()).EnumSubKeys(&subKeys));
    EXPECT_EQ(subKeys, std::vector<std::u16string>{u"Favorite"});
    std::u16string text;
    EXPECT_FALSE(GetPrinterDataString(printer_, u"", u"Tray", &text));
    const std::u16string favourite = MakeFavoriteKeyPath(u"Mine");
    ASSERT_TRUE(ReadPrinterUserString(printer_, favourite, u"Tray", &text));
    EXPECT_EQ(text, u"Upper");
    EXPECT_FALSE(ReadPrinterUserString(printer_, favourite, u"DocPropFileName", &text));
    EXPECT_FALSE(ReadPrinterUserString(printer_, favourite, u"PrinterPreference", &text));

    // A fresh area reads the favourite back; another favourite gives the defaults.
    auto fresh = Make<CPreservation_Devmode>(kDevmodeWords);
    // As with saving, the name has to be there before the load, because it decides which favourite
    // is read.
    fresh->SetProperty(u"SettingName", u"Mine");
    fresh->LoadFromStore(printer_, StoreKind_Favorite, 5);
    EXPECT_EQ(Get(*fresh, "Tray"), "Upper");
    EXPECT_EQ(fresh->GetFeatureState("Tray"), CFeatureOnDevmode::kStateStored);
    std::string loaded;
    // The favourite is loaded and names a valid feature, yet this one is refused by name. The next
    // line refuses a permitted feature because of its store: DEVMODE values have no current-user
    // store.
    EXPECT_FALSE(fresh->LoadValue(StoreKind_Favorite, "DocPropFileName", &loaded));
    EXPECT_FALSE(fresh->LoadValue(StoreKind_CurrentUser, "Tray", &loaded));
    // Only the name changes, and no favourite "Other" was saved. The second load must not leave
    // "Upper" behind from "Mine": both the value and its state return to the default.
    fresh->SetProperty(u"SettingName", u"Other");
    fresh->LoadFromStore(printer_, StoreKind_Favorite, 5);
    EXPECT_EQ(Get(*fresh, "Tray"), "Auto");
    EXPECT_EQ(fresh->GetFeatureState("Tray"), CFeatureOnDevmode::kStateDefault);
}

using qvtest::MakePrivateDevmode;
// Position of the values block inside the test DEVMODE's buffer. A feature's byte is found by
// adding its layout offset, so Tray lies at kValuesAt + 73.
constexpr size_t kValuesAt = qvtest::kPrivateValuesAt;

TEST_F(PreservationAreasTest, DevmodeValuesAreReadAndWrittenInsideAPrivatePartThatFits)
{
    auto area = Make<CPreservation_Devmode>(kDevmodeWords);
    std::vector<BYTE> buffer = MakePrivateDevmode(80);  // 78 rounded up to a multiple of 4
    auto* devmode = reinterpret_cast<DEVMODEW*>(buffer.data());
    buffer[kValuesAt + 73] = 10;  // Tray: option number 10 is "Upper"
    const char* text = nullptr;
    ASSERT_EQ(area->GetDevmodeValue(devmode, buffer.size(), CoreKind::Unidrv, "Tray", &text), S_OK);
    EXPECT_STREQ(text, "Upper");
    // 258 is 0x0102 and is stored with the low byte first, so offset 74 gets 2 and offset 75 gets
    // 1. The values differ so that a swapped byte order would be noticed.
    ASSERT_EQ(area->SetDevmodeValue(devmode, buffer.size(), CoreKind::Unidrv, "Count", "258"), S_OK);
    EXPECT_EQ(buffer[kValuesAt + 74], 2);
    EXPECT_EQ(buffer[kValuesAt + 75], 1);
    // Stamp is CHAR(8): seven characters and a null. The ten letters are cut to "ABCDEFG" and the
    // call still returns S_OK. The next line reads the slot as a C string and so depends on that
    // null; without it the read would run on into DocPropFileName's bytes.
    ASSERT_EQ(area->SetDevmodeValue(devmode, buffer.size(), CoreKind::Unidrv, "Stamp", "ABCDEFGHIJ"), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&buffer[kValuesAt])), "ABCDEFG");
    // The area's own block is not touched by DEVMODE reads and writes.
    EXPECT_EQ(Get(*area, "Count"), "0");
    // Under the other core the part is looked for elsewhere and not found.
    EXPECT_EQ(area->GetDevmodeValue(devmode, buffer.size(), CoreKind::PostScript, "Tray", &text), E_INVALIDARG);
    // The two failures are told apart: E_INVALIDARG means that the DEVMODE does not hold the
    // values, E_FAIL that the DEVMODE is fine but has no feature of that name.
    EXPECT_EQ(area->GetDevmodeValue(devmode, buffer.size(), CoreKind::Unidrv, "Nothing", &text), E_FAIL);
}

TEST_F(PreservationAreasTest, DevmodesThatDoNotHoldTheValuesAreNeitherReadNorWritten)
{
    auto area = Make<CPreservation_Devmode>(kDevmodeWords);
    // The private part starts right behind the public structure, and the edits below count from
    // here. It is static so that the lambdas can use it without capturing it, which they may not
    // do if they are to convert to the plain function pointer in Case.
    static constexpr size_t driver = sizeof(DEVMODEW);
    struct Case {
        const char* what;
        // The layout needs 78 bytes. 76 is the largest multiple of four that is too small, while
        // 80 is enough, so in the other cases the edit or the cut alone is the reason for the
        // refusal. The part size edit claims 84 bytes of values where there are 80.
        DWORD valuesRoom;
        size_t cut;  // bytes the buffer given is short of the DEVMODE
        // Spoils one field of an otherwise valid DEVMODE; null leaves it as built.
        void (*edit)(std::vector<BYTE>&);
    };
    static const Case kCases[] = {
        {"values block shorter than the layout", 76, 0, nullptr},
        {"buffer shorter than dmDriverExtra claims", 80, 1, nullptr},
        {"part size beyond dmDriverExtra", 80, 0,
         [](std::vector<BYTE>& b) { b[driver + 16] = static_cast<BYTE>(kOemHeaderSize + 84); }},
        {"part size below its header", 80, 0, [](std::vector<BYTE>& b) { b[driver + 16] = 31; }},
        {"wrong signature", 80, 0, [](std::vector<BYTE>& b) { b[driver + 16 + 4] ^= 1; }},
        {"core part beyond dmDriverExtra", 80, 0, [](std::vector<BYTE>& b) { b[driver + 9] = 0x10; }},
        {"public part beyond the buffer", 80, 0,
         [](std::vector<BYTE>& b) { reinterpret_cast<DEVMODEW*>(b.data())->dmSize = 0xFFFF; }},
    };
    for (const auto& c : kCases) {
        std::vector<BYTE> buffer = MakePrivateDevmode(c.valuesRoom);
        if (c.edit) c.edit(buffer);
        // The DEVMODE lives in a buffer of exactly the size given, so that a read past it is seen.
        std::vector<BYTE> given(buffer.begin(), buffer.end() - static_cast<ptrdiff_t>(c.cut));
        auto* devmode = reinterpret_cast<DEVMODEW*>(given.data());
        // Compared after both calls, so a write that is refused only after it has changed some
        // bytes would be caught too.
        const std::vector<BYTE> before = given;
        const char* text = nullptr;
        EXPECT_EQ(area->GetDevmodeValue(devmode, given.size(), CoreKind::Unidrv, "Count", &text), E_INVALIDARG)
            << c.what;
        EXPECT_EQ(area->SetDevmodeValue(devmode, given.size(), CoreKind::Unidrv, "Count", "5"), E_INVALIDARG)
            << c.what;
        EXPECT_EQ(given, before) << c.what;
    }
    const char* text = nullptr;
    // A null DEVMODE is refused with the same code as a malformed one.
    EXPECT_EQ(area->GetDevmodeValue(nullptr, 0, CoreKind::Unidrv, "Count", &text), E_INVALIDARG);
}

// --- user-info areas ------------------------------------------------------------------------------------------

TEST_F(PreservationAreasTest, UserValuesSavedByOneAreaReadBackEqualInAFreshOneAndNoSecretIsPlain)
{
    constexpr char kSecret[] = "Zebra-4711";
    auto area = Make<CPreservation_UserInfo_UserOnly>(kPrinterPropWords);
    ASSERT_EQ(area->SetValue(nullptr, "ColorMode", "Color"), S_OK);
    // 31 characters, the longest text that CHAR(32) holds beside its null, so a slot or store that
    // loses one character shows up when the value is read back.
    ASSERT_EQ(area->SetValue(nullptr, "UserName", "abcdefghijklmnopqrstuvwxyz01234"), S_OK);
    ASSERT_EQ(area->SetValue(nullptr, "PassCode", kSecret), S_OK);
    // Above 2147483647, the largest signed 32-bit number, and below 4294967295: the value survives
    // only if it is treated as unsigned all the way to the store and back.
    ASSERT_EQ(area->SetValue(nullptr, "JobLimit", "4000000000"), S_OK);
    area->SaveToStore(printer_, StoreKind_CurrentUser);

    std::u16string stored;
    // The store keeps the option's name, not the number 7 that the description gives it in
    // "*Value:".
    ASSERT_TRUE(ReadPrinterUserString(printer_, u"UserInfo", u"ColorMode", &stored));
    EXPECT_EQ(stored, u"Color");
    // A fresh area of a fresh block, loading as printing preferences do.
    auto fresh = Make<CPreservation_UserInfo_UserOnly>(kPrinterPropWords);
    fresh->LoadFromStore(printer_, StoreKind_CurrentUser, 2);
    EXPECT_EQ(Get(*fresh, "ColorMode"), "Color");
    EXPECT_EQ(Get(*fresh, "UserName"), "abcdefghijklmnopqrstuvwxyz01234");
    // Reading the secret back shows that it really was saved. Without this the search of the disk
    // at the end could succeed simply because nothing had been written.
    EXPECT_EQ(Get(*fresh, "PassCode"), kSecret);
    EXPECT_EQ(Get(*fresh, "JobLimit"), "4000000000");
    EXPECT_EQ(fresh->GetAreaState(), kAreaStateStored);

    // Printer data keeps its own copy for every user; the secret is sealed there too.
    area->SaveToStore(printer_, StoreKind_PrinterData);
    ASSERT_TRUE(GetPrinterDataString(printer_, u"UserInfo", u"UserName", &stored));
    EXPECT_EQ(stored, u"abcdefghijklmnopqrstuvwxyz01234");
    // Searched last, once both the user's key and printer data have received the secret.
    ExpectNowhereOnDisk(kSecret);
}

TEST_F(PreservationAreasTest, UserOnlyValuesReadThroughTheUserKeyAndNeverPrinterDataAlone)
{
    ASSERT_TRUE(SetPrinterDataString(printer_, u"UserInfo", u"UserName", u"admin"));
    auto area = Make<CPreservation_UserInfo_UserOnly>(kPrinterPropWords);
    std::string text;
    // The value is there, but this class does not read printer data when asked for it alone. Under
    // StoreKind_CurrentUser it does serve as the fallback, as the next step shows.
    EXPECT_FALSE(area->LoadValue(StoreKind_PrinterData, "UserName", &text));
    ASSERT_TRUE(area->LoadValue(StoreKind_CurrentUser, "UserName", &text));
    EXPECT_EQ(text, "admin");  // no user value: the printer's
    ASSERT_TRUE(WritePrinterUserString(printer_, u"UserInfo", u"UserName", u"me"));
    ASSERT_TRUE(area->LoadValue(StoreKind_CurrentUser, "UserName", &text));
    EXPECT_EQ(text, "me");
    // Both stores hold a value by now, and the description's default is still returned, because
    // this kind skips the stores.
    ASSERT_TRUE(area->LoadValue(StoreKind_Default, "UserName", &text));
    EXPECT_EQ(text, "nobody");
    for (int kind : {StoreKind_Favorite, StoreKind_DocPropFile, StoreKind_None}) {
        EXPECT_FALSE(area->LoadValue(kind, "UserName", &text)) << kind;
        EXPECT_FALSE(area->StoreValue(kind, "UserName", "x")) << kind;
    }
    // The pop-up area is the same class over its own features.
    auto popUp = Make<CPreservation_UserInfo_UserOnly>(kPopUpWords);
    EXPECT_NE(popUp->FindValueObject("Confirm"), nullptr);
    EXPECT_EQ(popUp->FindValueObject("UserName"), nullptr);
}

TEST_F(PreservationAreasTest, DocumentUserInfoReadsPrinterDataOrTheUserChain)
{
    auto area = Make<CPreservation_UserInfo_DocProp>(kDocPropWords);
    std::string text;
    // Neither store holds an address yet, so the chain ends at the description's default.
    ASSERT_TRUE(area->LoadValue(StoreKind_CurrentUser, "MailAddress", &text));
    EXPECT_EQ(text, "nobody");
    ASSERT_TRUE(area->StoreValue(StoreKind_PrinterData, "MailAddress", "desk@example"));
    ASSERT_TRUE(area->StoreValue(StoreKind_CurrentUser, "MailAddress", "me@example"));
    // Unlike the user-only class, this one answers for printer data alone. The two stores are
    // given different texts, so each read shows which of them it came from.
    ASSERT_TRUE(area->LoadValue(StoreKind_PrinterData, "MailAddress", &text));
    EXPECT_EQ(text, "desk@example");
    ASSERT_TRUE(area->LoadValue(StoreKind_CurrentUser, "MailAddress", &text));
    EXPECT_EQ(text, "me@example");
    EXPECT_FALSE(area->StoreValue(StoreKind_Favorite, "MailAddress", "x"));
    EXPECT_FALSE(area->LoadValue(StoreKind_DocPropFile, "MailAddress", &text));
}

TEST_F(PreservationAreasTest, MailNotifyUnderNonDevIsFoundOnlyForTheFamiliesThatKeptItThere)
{
    HANDLE other = AddModel("Q", "Other Driver", "other.dxd", "0x105");  // family 256
    struct Case {
        HANDLE printer;
        bool inUserKey;  // else in printer data
        int storeKind;
        const char* expected;
    };
    // "True" is the opposite of the default and so can come only from "NonDev". Family 1968 finds
    // it in the user's key, or in printer data when the user has none; asked for printer data
    // alone, it ignores the user's key and gives "False". Family 256 does not look under "NonDev"
    // in the combinations tried and gives the default.
    const Case kCases[] = {
        {printer_, true, StoreKind_CurrentUser, "True"},  {printer_, false, StoreKind_CurrentUser, "True"},
        {printer_, false, StoreKind_PrinterData, "True"}, {printer_, true, StoreKind_PrinterData, "False"},
        {other, true, StoreKind_CurrentUser, "False"},    {other, false, StoreKind_PrinterData, "False"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << (c.printer == printer_ ? "1968" : "256") << " user " << c.inUserKey
                                        << " kind " << c.storeKind);
        if (c.inUserKey) ASSERT_TRUE(WritePrinterUserString(c.printer, u"NonDev", u"MailNotify", u"True"));
        else ASSERT_TRUE(SetPrinterDataString(c.printer, u"NonDev", u"MailNotify", u"True"));
        auto area = Make<CPreservation_UserInfo_DocProp>(kDocPropWords, c.printer);
        std::string text;
        ASSERT_TRUE(area->LoadValue(c.storeKind, "MailNotify", &text));
        EXPECT_EQ(text, c.expected);
        // The cases share their printers, so a value left behind would decide the next case. Both
        // places are cleared without asking which one was used, and the results are ignored
        // because one of the two values was never written.
        DeletePrinterUserValue(c.printer, u"NonDev", u"MailNotify");
        DeletePrinterDataValue(c.printer, u"NonDev", u"MailNotify");
    }
    // "UserInfo" comes first in each store.
    ASSERT_TRUE(SetPrinterDataString(printer_, u"NonDev", u"MailNotify", u"True"));
    // The two keys disagree for a family that does read "NonDev": had that key been asked first,
    // the result would be "True".
    ASSERT_TRUE(SetPrinterDataString(printer_, u"UserInfo", u"MailNotify", u"False"));
    auto area = Make<CPreservation_UserInfo_DocProp>(kDocPropWords);
    std::string text;
    ASSERT_TRUE(area->LoadValue(StoreKind_PrinterData, "MailNotify", &text));
    EXPECT_EQ(text, "False");
}

// --- non-DEVMODE area -----------------------------------------------------------------------------------------

TEST_F(PreservationAreasTest, NonDevUserValuesWinOnlyWhenThePrinterPreferenceIsTrue)
{
    ASSERT_TRUE(SetPrinterDataString(printer_, u"NonDev", u"Memo", u"printer's"));
    ASSERT_TRUE(WritePrinterUserString(printer_, u"NonDev", u"Memo", u"mine"));
    struct Case {
        const char16_t* preference;  // null: no property
        const char* expected;
    };
    // The comparison is exact: "true" in lower case counts the same as "False" or no property at
    // all, and the printer's value is used.
    constexpr Case kCases[] = {{u"True", "mine"},
                               {u"true", "printer's"},
                               {u"False", "printer's"},
                               {nullptr, "printer's"}};
    for (const auto& c : kCases) {
        auto area = Make<CPreservation_NonDev>(kNonDevWords);
        if (c.preference) area->SetProperty(u"PrinterPreference", c.preference);
        area->LoadFromStore(printer_, StoreKind_CurrentUser, 2);
        EXPECT_EQ(Get(*area, "Memo"), c.expected) << (c.preference ? "set" : "none");
    }
    // The user's values are read once per load: a value written later is seen after the next load.
    auto area = Make<CPreservation_NonDev>(kNonDevWords);
    area->SetProperty(u"PrinterPreference", u"True");
    area->LoadFromStore(printer_, StoreKind_CurrentUser, 2);
    std::string text;
    // Taken before the store is changed, so the next read could differ only if the area went back
    // to the registry. It must not: the text stays "mine" until LoadFromStore runs again.
    ASSERT_TRUE(area->LoadValue(StoreKind_CurrentUser, "Memo", &text));
    ASSERT_TRUE(WritePrinterUserString(printer_, u"NonDev", u"Memo", u"changed"));
    ASSERT_TRUE(area->LoadValue(StoreKind_CurrentUser, "Memo", &text));
    EXPECT_EQ(text, "mine");
    area->LoadFromStore(printer_, StoreKind_CurrentUser, 2);
    ASSERT_TRUE(area->LoadValue(StoreKind_CurrentUser, "Memo", &text));
    EXPECT_EQ(text, "changed");
    // A name the user lacks falls to printer data, then to the default.
    ASSERT_TRUE(area->LoadValue(StoreKind_CurrentUser, "Pin", &text));
    EXPECT_EQ(text, "none");
}

TEST_F(PreservationAreasTest, NonDevValuesGoToTheDocumentFileInHexadecimalAndComeBack)
{
    const std::u16string docFile = qvtest::UserTempFile(u"qvdoc.tmp");
    // Points into docFile, which must therefore stay alive and unchanged for as long as kFile is
    // used.
    const char16_t* kFile = docFile.c_str();
    auto area = Make<CPreservation_NonDev>(kNonDevWords);
    area->SetProperty(u"DocPropFileName", kFile);
    ASSERT_EQ(area->SetValue(nullptr, "Memo", "hi"), S_OK);
    ASSERT_EQ(area->SetValue(nullptr, "SpecialPagesSummary", "0a0b0c0d"), S_OK);
    // Marked "Encrypt" in the description: its text may not appear on disk, and yet the fresh area
    // below must read it back from the document file.
    ASSERT_EQ(area->SetValue(nullptr, "Pin", "Walrus-0815"), S_OK);
    area->SaveToStore(printer_, StoreKind_DocPropFile);

    // Keys and values are the UTF-16 units as four hex digits each; byte arrays are written as they are.
    WCHAR text[64] = {};
    GetPrivateProfileStringW(u"NonDev", u"004d0065006d006f", u"", text, 64, kFile);  // "Memo"
    EXPECT_EQ(std::u16string(text), u"00680069");                                    // "hi"
    // The name is turned into hexadecimal like any other key, but the BYTE(4) value is already
    // hexadecimal text and is not encoded a second time: it stays at eight digits.
    const std::u16string summaryKey = WideToHexText(u"SpecialPagesSummary");
    GetPrivateProfileStringW(u"NonDev", summaryKey.c_str(), u"", text, 64, kFile);
    EXPECT_EQ(std::u16string(text), u"0a0b0c0d");
    ExpectNowhereOnDisk("Walrus-0815");

    auto fresh = Make<CPreservation_NonDev>(kNonDevWords);
    fresh->SetProperty(u"DocPropFileName", kFile);
    fresh->LoadFromStore(printer_, StoreKind_DocPropFile, 3);
    EXPECT_EQ(Get(*fresh, "Memo"), "hi");
    EXPECT_EQ(Get(*fresh, "SpecialPagesSummary"), "0a0b0c0d");
    EXPECT_EQ(Get(*fresh, "Pin"), "Walrus-0815");
    // Without a file the values fall to printer data and then the defaults.
    auto noFile = Make<CPreservation_NonDev>(kNonDevWords);
    noFile->LoadFromStore(printer_, StoreKind_DocPropFile, 3);
    EXPECT_EQ(Get(*noFile, "Memo"), "empty");
    EXPECT_FALSE(noFile->StoreValue(StoreKind_DocPropFile, "Memo", "x"));
    // A name that leaves the user's temporary folder (even to come back to the same file) is no file: it is not
    // read, and nothing is written there.
    auto roundabout = Make<CPreservation_NonDev>(kNonDevWords);
    // The path leads back to the very file written above, where Memo is "hi". Reading "empty"
    // shows that the name itself was refused, not that no file was found.
    roundabout->SetProperty(u"DocPropFileName", qvtest::UserTempFile(u"..\\Temp\\qvdoc.tmp"));
    roundabout->LoadFromStore(printer_, StoreKind_DocPropFile, 3);
    EXPECT_EQ(Get(*roundabout, "Memo"), "empty");
    auto elsewhere = Make<CPreservation_NonDev>(kNonDevWords);
    elsewhere->SetProperty(u"DocPropFileName", u"C:\\Windows\\evil.tmp");
    EXPECT_FALSE(elsewhere->StoreValue(StoreKind_DocPropFile, "Memo", "x"));
    // A false return alone would not show that the disk was left alone, so the mapped path is
    // checked as well.
    EXPECT_FALSE(std::filesystem::exists(qvp::MapPath(u"C:\\Windows\\evil.tmp")));
}

TEST_F(PreservationAreasTest, NonDevFavouritesAndPrinterDataKeepTheSummaryAsBytes)
{
    auto area = Make<CPreservation_NonDev>(kNonDevWords);
    ASSERT_EQ(area->SetValue(nullptr, "Memo", "fav"), S_OK);
    ASSERT_EQ(area->SetValue(nullptr, "SpecialPagesSummary", "01020304"), S_OK);
    EXPECT_FALSE(area->StoreValue(StoreKind_Favorite, "Memo", "fav"));  // no setting name
    area->SetProperty(u"SettingName", u"Set 1");
    area->SaveToStore(printer_, StoreKind_Favorite);
    area->SaveToStore(printer_, StoreKind_PrinterData);

    std::vector<BYTE> bytes;
    // In printer data the summary is a binary value under its name with "_Ex" added: the text
    // "01020304" becomes the bytes 1, 2, 3 and 4, and no text value is left under the plain name.
    ASSERT_TRUE(GetPrinterDataBinary(printer_, u"NonDev", u"SpecialPagesSummary_Ex", &bytes));
    EXPECT_EQ(bytes, (std::vector<BYTE>{1, 2, 3, 4}));
    std::u16string text;
    EXPECT_FALSE(GetPrinterDataString(printer_, u"NonDev", u"SpecialPagesSummary", &text));
    // "zz" is not hexadecimal, so the write is refused, and the bytes stored before must survive
    // it.
    EXPECT_FALSE(area->WritePrinterDataValue(u"NonDev", u"SpecialPagesSummary", u"zz"));
    ASSERT_TRUE(GetPrinterDataBinary(printer_, u"NonDev", u"SpecialPagesSummary_Ex", &bytes));
    EXPECT_EQ(bytes, (std::vector<BYTE>{1, 2, 3, 4}));

    auto fresh = Make<CPreservation_NonDev>(kNonDevWords);
    fresh->LoadFromStore(printer_, StoreKind_PrinterData, 0);
    EXPECT_EQ(Get(*fresh, "SpecialPagesSummary"), "01020304");
    EXPECT_EQ(Get(*fresh, "Memo"), "fav");
    fresh->SetProperty(u"SettingName", u"Set 1");
    // Printer data is changed after the favourite was saved, so that "fav" can now come only from
    // the favourite.
    ASSERT_TRUE(SetPrinterDataString(printer_, u"NonDev", u"Memo", u"other"));
    fresh->LoadFromStore(printer_, StoreKind_Favorite, 5);
    EXPECT_EQ(Get(*fresh, "Memo"), "fav");
}

TEST_F(PreservationAreasTest, AChangedDescriptionMovesTheTextSummaryToBytesUnlessItCannotBeMoved)
{
    struct Case {
        const char16_t* text;  // the earlier REG_SZ value
        bool idCurrent;        // the stored item tables already belong to this description
        // Bytes expected afterwards; empty means that no binary value exists. The moved bytes are
        // neither padded nor cut to the feature's declared size: "0a0b0c" gives three bytes
        // although the feature is a BYTE(4).
        std::vector<BYTE> binary;
        bool textStays;
    };
    const Case kCases[] = {
        {u"0a0b0c", false, {0x0a, 0x0b, 0x0c}, false},
        {u"0a0b0c", true, {}, true},
        // Not hexadecimal: nothing could be written, and the text is kept rather than lost.
        {u"zz", false, {}, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << qvp::ToUtf8(c.text) << " current " << c.idCurrent);
        // Removes the result of the case before, since a binary value that is already there takes
        // precedence over the text.
        DeletePrinterDataValue(printer_, u"NonDev", u"SpecialPagesSummary_Ex");
        ASSERT_TRUE(SetPrinterDataString(printer_, u"NonDev", u"SpecialPagesSummary", c.text));
        // Writing the description's own hash marks the stored tables as current, and then the text
        // is not touched. Writing 0 makes the description count as changed, which is what sets off
        // the move.
        ASSERT_TRUE(CFeatureDataCache::WriteId(printer_, c.idCurrent ? Description(printer_)->GetHash() : 0));
        // Called only for its effect: building the area moves the text, and the area itself is
        // dropped at once.
        Make<CPreservation_NonDev>(kNonDevWords);
        std::vector<BYTE> bytes;
        // The result is left unchecked because two of the cases expect no value; bytes is new in
        // each round and then stays empty.
        GetPrinterDataBinary(printer_, u"NonDev", u"SpecialPagesSummary_Ex", &bytes);
        EXPECT_EQ(bytes, c.binary);
        std::u16string text;
        EXPECT_EQ(GetPrinterDataString(printer_, u"NonDev", u"SpecialPagesSummary", &text), c.textStays);
    }
    // A binary value already there is kept and the earlier text goes.
    ASSERT_TRUE(CFeatureDataCache::WriteId(printer_, 0));
    ASSERT_TRUE(SetPrinterDataBuffer(printer_, u"NonDev", u"SpecialPagesSummary_Ex", (const BYTE*)"\x05", 1));
    ASSERT_TRUE(SetPrinterDataString(printer_, u"NonDev", u"SpecialPagesSummary", u"0a"));
    Make<CPreservation_NonDev>(kNonDevWords);
    std::vector<BYTE> bytes;
    ASSERT_TRUE(GetPrinterDataBinary(printer_, u"NonDev", u"SpecialPagesSummary_Ex", &bytes));
    // 5 is the byte that was already there; had the text "0a" been moved over it, this would be
    // 10.
    EXPECT_EQ(bytes, std::vector<BYTE>{5});
    std::u16string text;
    EXPECT_FALSE(GetPrinterDataString(printer_, u"NonDev", u"SpecialPagesSummary", &text));
}

TEST_F(PreservationAreasTest, LoadingTheDocumentFileAloneRereadsEveryNonDevValue)
{
    auto area = Make<CPreservation_NonDev>(kNonDevWords);
    area->LoadFromStore(printer_, StoreKind_DocPropFile, 3);
    ASSERT_EQ(area->SetValue(nullptr, "Memo", "typed"), S_OK);
    area->LoadFromStore(printer_, StoreKind_DocPropFile, 3);  // same kind: nothing is reset
    EXPECT_EQ(Get(*area, "Memo"), "typed");
    // Store kind and area are the same as before and only the last argument differs, yet now each
    // value is read again. No document file is named and printer data holds no Memo, so "typed"
    // gives way to the default.
    area->LoadFromStore(printer_, StoreKind_DocPropFile, 6);
    EXPECT_EQ(Get(*area, "Memo"), "empty");
}

// --- temporary area -------------------------------------------------------------------------------------------

TEST_F(PreservationAreasTest, TemporaryValuesAreNeverStoredAndKeepWhatWasSetUntilAReset)
{
    auto area = Make<CPreservation_Temp>(kTempWords);
    std::string text;
    for (int kind :
         {StoreKind_PrinterData, StoreKind_CurrentUser, StoreKind_Favorite, StoreKind_DocPropFile, StoreKind_None}) {
        EXPECT_FALSE(area->StoreValue(kind, "SettingName", "x")) << kind;
        // Loading with StoreKind_None is left out of the check; only storing must fail for that
        // kind.
        if (kind != StoreKind_None) {
            EXPECT_FALSE(area->LoadValue(kind, "SettingName", &text)) << kind;
        }
    }
    EXPECT_EQ(Get(*area, "SettingName"), "unnamed");
    ASSERT_EQ(area->SetValue(nullptr, "SettingName", "Set 1"), S_OK);
    area->SaveToStore(printer_, StoreKind_CurrentUser);
    // Listed after a save of a value that had been changed, so an empty list shows that the save
    // wrote nothing, not that there was nothing to write.
    std::vector<std::u16string> keys = ListPrinterUserKeys(printer_);
    EXPECT_TRUE(keys.empty());
    // Neither kind disturbs a value that was set when the last argument is 0. The load further
    // down uses StoreKind_None again with 8 as that argument, and this one brings the default
    // back.
    for (int kind : {StoreKind_None, StoreKind_Keep}) area->LoadFromStore(printer_, kind, 0);
    EXPECT_EQ(Get(*area, "SettingName"), "Set 1");
    area->LoadFromStore(printer_, StoreKind_None, 8);
    EXPECT_EQ(Get(*area, "SettingName"), "unnamed");
}

}  // namespace
}  // namespace Qvpf
