// The render side's manager answering settings by number: the generic adapter over the description's
// "*DdmMap:" numbers, the table adapters, the fixed adapters and which adapter owns an id under each
// "PDLKind".
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "framework/ddm/DdmAdapterSet.h"
#include "framework/ddm/DdmAdapter_SimpleMap.h"
#include "framework/ddm/DdmAdpt_Color.h"
#include "framework/ddm/DdmAdpt_Paper.h"
#include "framework/ddm/DdmAdpt_Tray.h"
#include "framework/ddm/DeviceModelMgrDdm.h"
#include "host/model/DescriptionSettings.h"
#include "qvplatform/Platform.h"
#include "support/CoreFixture.h"
#include "support/ModelFolder.h"
#include "win/error.h"

namespace qvtest {
namespace {

// Features mapped to numbers of every kind, with the cases the map must sort out: a number given twice (the
// first feature keeps it), a number only other kinds than PostScript may have (0x2012), an unknown input
// type, a text whose "*DataType:" announces a hundred million characters, and a number that a fixed adapter
// also lists (5126).
constexpr const char* kDescription = R"(*ModelName: "Ddm"
*Feature: PDLKind
{
    *InputType: PickOne
    *DefaultOption: PCL
    *Option: PCL
    *Option: RKQ
    *Option: PS
    *Option: XPS
}
*Feature: Smoothing
{
    *InputType: PickOne
    *DdmMap: 289
    *DefaultOption: On
    *Option: Off { *DdmMap: 0 }
    *Option: On { *DdmMap: 1 }
    *Option: Plain
    *Option: Strong { *DdmMap: 0x2 }
    *Option: Again { *DdmMap: 1 }
}
*Feature: SmoothingTwin
{
    *InputType: Integer
    *DdmMap: 289
    *DefaultOption: 7
}
*Feature: Shift
{
    *InputType: Integer
    *DdmMap: 4101
    *MinValue: -50
    *MaxValue: 50
    *DefaultOption: 0
}
*Feature: Darkness
{
    *InputType: Integer
    *DdmMap: 4102
    *MinValue: 1
    *DefaultOption: 3
}
*Feature: Comment
{
    *InputType: Text
    *DdmMap: 4100
    *DataType: STR(32)
    *DefaultOption: "Sample"
}
*Feature: Huge
{
    *InputType: Text
    *DdmMap: 4103
    *DataType: STR(100000000)
    *DefaultOption: "x"
}
*Feature: Font
{
    *InputType: Logfont
    *DdmMap: 4104
    *DataType: BYTE(92)
}
*Feature: Odd
{
    *InputType: Slider
    *DdmMap: 4105
}
*Feature: NotUnderPs
{
    *InputType: PickOne
    *DdmMap: 0x2012
    *DefaultOption: A
    *Option: A { *DdmMap: 5 }
}
*Feature: FixedTakenOver
{
    *InputType: Integer
    *DdmMap: 5126
    *DefaultOption: 12
}
*Feature: SeparatorOptions
{
    *InputType: PickOne
    *DefaultOption: None
    *Option: None
    *Option: Blank
    *Option: Printed
}
*Feature: CenterMargin
{
    *InputType: PickOne
    *DefaultOption: Off
    *Option: Off
    *Option: On
    *Option: Auto
}
)";

class DeviceModelMgrDdmTest : public CoreFixture {
protected:
    // An initialised manager over the description, with "PDLKind" set before the first load.
    // prefix: description lines put before the features (a "*ModelID:").
    void Make(const std::string& pdl = "PCL", const std::string& prefix = "")
    {
        // A manager of an earlier round goes before the helper it points at.
        manager_.reset();
        if (uni_) uni_->Release();
        uni_ = nullptr;
        description_ = folder_.Load(prefix + kDescription);
        Open(qvp::CoreKind::Unidrv);
        manager_ = std::make_unique<Qvpf::CDeviceModelMgrDdm>();
        manager_->SetDeviceDescription(description_.get());
        manager_->SetCoreHelperUni(uni_);
        manager_->SetPublicDevmode(core_->Devmode());
        manager_->SetSettingsStore(std::make_unique<qvhost::DescriptionSettings>(description_.get()));
        ASSERT_EQ(manager_->Initialize(1), S_OK);
        Set("PDLKind", pdl.c_str());
        manager_->LoadSettings(nullptr, 4, true, true);
    }
    void Set(const char* feature, const char* option)
    {
        ASSERT_EQ(manager_->SetOption(std::string(feature), std::string(option)), S_OK) << feature;
    }
    std::string Option(const char* feature)
    {
        std::string option;
        return SUCCEEDED(manager_->GetOption(std::string(feature), &option)) ? option : "(failed)";
    }
    // The value of the id, or the failure as a negative HRESULT in `hr`.
    HRESULT Get(Qvpf::DDMID id, int* value)
    {
        *value = 0;
        return manager_->GetDdmValue(nullptr, 0, id, value);
    }
    void TearDown() override
    {
        manager_.reset();
        CoreFixture::TearDown();
    }

    ModelFolder folder_{u"C:\\Model\\"};
    std::unique_ptr<Qvpf::CDeviceDescription_PlugIn_bin> description_;
    std::unique_ptr<Qvpf::CDeviceModelMgrDdm> manager_;
};

TEST_F(DeviceModelMgrDdmTest, NothingIsAnsweredBeforeTheFirstLoad)
{
    description_ = folder_.Load(kDescription);
    Open(qvp::CoreKind::Unidrv);
    Qvpf::CDeviceModelMgrDdm manager;
    manager.SetDeviceDescription(description_.get());
    manager.SetCoreHelperUni(uni_);
    manager.SetSettingsStore(std::make_unique<qvhost::DescriptionSettings>(description_.get()));
    ASSERT_EQ(manager.Initialize(1), S_OK);
    int value = 0;
    EXPECT_EQ(manager.GetDdmValue(nullptr, 0, 289, &value), E_FAIL);
    std::vector<Qvpf::DDMID> ids{1};
    manager.GetDdmIds(&ids);
    EXPECT_EQ(ids, std::vector<Qvpf::DDMID>{1});
    std::vector<int> values{1, 2};
    EXPECT_FALSE(manager.GetDdmValueList(289, &values));
    EXPECT_TRUE(values.empty());
    int typeClass = -1;
    EXPECT_EQ(manager.GetDdmValueType(289, &typeClass), 0u);
    EXPECT_EQ(typeClass, -1);
}

TEST_F(DeviceModelMgrDdmTest, GenericValuesRoundTripThroughTheirFeatures)
{
    Make();
    int value = 0;
    // PickOne: the current option's own number, and back; an option without one has no value.
    EXPECT_EQ(Get(289, &value), S_OK);
    EXPECT_EQ(value, 1);
    // A numbered value may stand for several features: its write counts as a change of everything.
    const uint64_t before = manager_->GetSettingsChangeCount();
    EXPECT_EQ(manager_->SetDdmValue(nullptr, 0, 289, 2), S_OK);
    EXPECT_EQ(Option("Smoothing"), "Strong");
    std::vector<std::string> changed;
    EXPECT_FALSE(manager_->GetSettingsChangesSince(before, &changed));
    EXPECT_EQ(manager_->SetDdmValue(nullptr, 0, 289, 1), S_OK);
    EXPECT_EQ(Option("Smoothing"), "On") << "the first option with the value";
    EXPECT_EQ(manager_->SetDdmValue(nullptr, 0, 289, 9), E_FAIL);
    EXPECT_EQ(Option("Smoothing"), "On");
    Set("Smoothing", "Plain");
    EXPECT_EQ(Get(289, &value), E_FAIL);

    // Integer: the decimal text, negatives included.
    EXPECT_EQ(manager_->SetDdmValue(nullptr, 0, 4101, -5), S_OK);
    EXPECT_EQ(Option("Shift"), "-5");
    EXPECT_EQ(Get(4101, &value), S_OK);
    EXPECT_EQ(value, -5);

    // The values an id may take.
    std::vector<int> values{42};
    EXPECT_TRUE(manager_->GetDdmValueList(289, &values));
    EXPECT_EQ(values, (std::vector<int>{0, 1, 2, 1}));
    EXPECT_TRUE(manager_->GetDdmValueList(4101, &values));
    EXPECT_EQ(values, (std::vector<int>{-50, 50}));
    EXPECT_FALSE(manager_->GetDdmValueList(4102, &values)) << "a minimum without a maximum";
    EXPECT_FALSE(manager_->GetDdmValueList(4100, &values));

    // Type classes and sizes: the text's capacity in characters, the huge one held to the limit.
    const struct {
        Qvpf::DDMID id;
        DWORD size;
        int typeClass;
    } types[] = {{289, 4, 0}, {4101, 4, 0}, {4100, 32, 1}, {4103, Qvpf::kMaxDdmTextChars, 1}};
    for (const auto& t : types) {
        int typeClass = -1;
        EXPECT_EQ(manager_->GetDdmValueType(t.id, &typeClass), t.size) << t.id;
        EXPECT_EQ(typeClass, t.typeClass) << t.id;
    }
}

TEST_F(DeviceModelMgrDdmTest, TheMapKeepsTheFirstFeatureAndSkipsWhatItCannotHold)
{
    Make();
    Qvpf::CDdmFeature* map = manager_->GetDdmFeatureMap();
    ASSERT_NE(map, nullptr);
    std::string feature;
    ASSERT_TRUE(map->GetValueInfo(289, &feature, nullptr, nullptr));
    EXPECT_EQ(feature, "Smoothing");
    EXPECT_FALSE(map->GetValueInfo(4105, nullptr, nullptr, nullptr)) << "an unknown input type";
    EXPECT_TRUE(map->GetValueInfo(0x2012, nullptr, nullptr, nullptr));
    std::vector<Qvpf::DDMID> ids;
    map->GetIds(&ids, Qvpf::DdmValueKind_Integer);
    EXPECT_EQ(ids, (std::vector<Qvpf::DDMID>{4101, 4102, 5126}));

    // Under PostScript, 0x2012 is not the description's.
    Make("PS");
    EXPECT_FALSE(manager_->GetDdmFeatureMap()->GetValueInfo(0x2012, nullptr, nullptr, nullptr));
}

TEST_F(DeviceModelMgrDdmTest, TextsKeepTheirCapacityAndPointers)
{
    Make();
    EXPECT_EQ(manager_->SetDdmString(nullptr, 0, 4100, std::string(32, 'a').c_str(), 32), S_OK);
    EXPECT_EQ(Option("Comment"), std::string(32, 'a'));
    EXPECT_EQ(manager_->SetDdmString(nullptr, 0, 4100, std::string(33, 'b').c_str(), 33), E_FAIL);
    EXPECT_EQ(Option("Comment"), std::string(32, 'a'));
    // Only the characters the caller declares are read.
    EXPECT_EQ(manager_->SetDdmString(nullptr, 0, 4100, "Hello world", 5), S_OK);
    EXPECT_EQ(Option("Comment"), "Hello");

    char buffer[64] = {};
    DWORD length = 31;
    EXPECT_EQ(manager_->GetDdmString(nullptr, 0, 4100, buffer, &length), E_FAIL);
    EXPECT_EQ(length, 32u) << "the capacity the caller must give";
    length = 32;
    EXPECT_EQ(manager_->GetDdmString(nullptr, 0, 4100, buffer, &length), S_OK);
    EXPECT_STREQ(buffer, "Hello");

    // A text as long as the capacity does not fit with its terminator: it is cut, and the size it needs
    // comes back with E_OUTOFMEMORY instead of a silent success.
    ASSERT_EQ(manager_->SetDdmString(nullptr, 0, 4100, std::string(32, 'c').c_str(), 32), S_OK);
    std::memset(buffer, 'z', sizeof buffer);
    length = 32;
    EXPECT_EQ(manager_->GetDdmString(nullptr, 0, 4100, buffer, &length), E_OUTOFMEMORY);
    EXPECT_EQ(length, 33u);
    EXPECT_EQ(std::string(buffer), std::string(31, 'c'));
    length = 33;
    EXPECT_EQ(manager_->GetDdmString(nullptr, 0, 4100, buffer, &length), S_OK);
    EXPECT_EQ(std::string(buffer), std::string(32, 'c'));

    // Equal texts share one pointer, which outlives later changes.
    PCWSTR first = nullptr, second = nullptr, third = nullptr;
    ASSERT_EQ(manager_->GetDdmStringPtr(nullptr, 0, 4100, &first), S_OK);
    ASSERT_EQ(manager_->GetDdmStringPtr(nullptr, 0, 4100, &second), S_OK);
    EXPECT_EQ(first, second);
    ASSERT_EQ(manager_->SetDdmString(nullptr, 0, 4100, "Other", 5), S_OK);
    ASSERT_EQ(manager_->GetDdmStringPtr(nullptr, 0, 4100, &third), S_OK);
    EXPECT_NE(third, first);
    EXPECT_EQ(std::u16string(first), std::u16string(32, u'c'));
    EXPECT_EQ(std::u16string(third), u"Other");

    // Not texts.
    length = 64;
    EXPECT_EQ(manager_->GetDdmString(nullptr, 0, 289, buffer, &length), E_FAIL);
    EXPECT_EQ(manager_->SetDdmString(nullptr, 0, 289, "1", 1), E_FAIL);
}

TEST_F(DeviceModelMgrDdmTest, FontsTravelAsWideAndAnsiForms)
{
    Make();
    int typeClass = -1;
    EXPECT_EQ(manager_->GetDdmValueType(4104, &typeClass), 60u);
    EXPECT_EQ(typeClass, 2);

    // The ANSI form goes in and comes back through the wide one, numbers and bytes as they were.
    LOGFONTA in{};
    in.lfHeight = -12;
    in.lfWeight = 700;
    in.lfItalic = 1;
    in.lfPitchAndFamily = 0x22;
    std::strcpy(in.lfFaceName, "Caf\xE9 Sans");  // 1252: e with acute accent
    ASSERT_EQ(manager_->SetDdmLogfontA(4104, in), S_OK);
    LOGFONTW wide{};
    ASSERT_EQ(manager_->GetDdmLogfontW(4104, &wide), S_OK);
    EXPECT_EQ(std::u16string(wide.lfFaceName), u"Caf\u00E9 Sans");
    EXPECT_EQ(wide.lfHeight, -12);
    LOGFONTA out{};
    ASSERT_EQ(manager_->GetDdmLogfontA(4104, &out), S_OK);
    EXPECT_EQ(std::memcmp(&out, &in, sizeof in), 0);

    // A face name that fills all 32 bytes without a terminator is read within its field and cut to 31.
    std::memset(in.lfFaceName, 'F', sizeof in.lfFaceName);
    ASSERT_EQ(manager_->SetDdmLogfontA(4104, in), S_OK);
    ASSERT_EQ(manager_->GetDdmLogfontA(4104, &out), S_OK);
    EXPECT_EQ(std::string(out.lfFaceName), std::string(31, 'F'));

    EXPECT_EQ(manager_->GetDdmLogfontA(289, &out), E_FAIL) << "not a font";
    EXPECT_EQ(manager_->SetDdmLogfontW(289, wide), E_FAIL);
}

// Under a double-byte code page a character may take two bytes: what does not fit is left out whole.
TEST_F(DeviceModelMgrDdmTest, DoubleByteTextsAreCutBetweenCharacters)
{
    qvp::SetSetting("acp", "932");
    Make();
    const std::string kanji = "\x93\xfa";  // one character, two bytes in Shift-JIS
    std::string sixteen;
    for (int i = 0; i < 16; ++i) sixteen += kanji;
    ASSERT_EQ(manager_->SetDdmString(nullptr, 0, 4100, sixteen.c_str(), 32), S_OK);
    char buffer[40];
    DWORD length = 32;
    EXPECT_EQ(manager_->GetDdmString(nullptr, 0, 4100, buffer, &length), E_OUTOFMEMORY);
    EXPECT_EQ(length, 33u);
    EXPECT_EQ(std::string(buffer), sixteen.substr(0, 30));

    // Face names: 15 characters (30 bytes) fit, 16 (32 bytes) leave the ANSI face name empty.
    for (int count : {15, 16}) {
        LOGFONTW wide{};
        std::fill(wide.lfFaceName, wide.lfFaceName + count, u'\u65e5');
        ASSERT_EQ(manager_->SetDdmLogfontW(4104, wide), S_OK);
        LOGFONTA out{};
        out.lfFaceName[0] = 'x';
        ASSERT_EQ(manager_->GetDdmLogfontA(4104, &out), S_OK);
        EXPECT_EQ(std::string(out.lfFaceName), count == 15 ? sixteen.substr(0, 30) : "") << count;
    }
}

TEST_F(DeviceModelMgrDdmTest, TableAdaptersGuardWhatIsAlreadyInForce)
{
    Make();
    int value = 0;
    // Separator sheets: 1313 = 1 picks the first row with it, 441 = 1 then "Printed"; a request the setting
    // already satisfies changes nothing.
    ASSERT_EQ(manager_->SetDdmValue(nullptr, 0, 1313, 1), S_OK);
    EXPECT_EQ(Option("SeparatorOptions"), "Blank");
    ASSERT_EQ(manager_->SetDdmValue(nullptr, 0, 441, 1), S_OK);
    EXPECT_EQ(Option("SeparatorOptions"), "Printed");
    EXPECT_EQ(manager_->SetDdmValue(nullptr, 0, 1313, 1), S_OK);
    EXPECT_EQ(Option("SeparatorOptions"), "Printed");
    EXPECT_EQ(manager_->SetDdmValue(nullptr, 0, 1313, 0), S_OK);
    EXPECT_EQ(Option("SeparatorOptions"), "None");
    EXPECT_EQ(manager_->SetDdmValue(nullptr, 0, 441, 7), E_FAIL);

    // Centre margin: 1291 = 1 leaves "Auto", and from "Off" picks "On".
    Set("CenterMargin", "Auto");
    EXPECT_EQ(manager_->SetDdmValue(nullptr, 0, 1291, 1), S_OK);
    EXPECT_EQ(Option("CenterMargin"), "Auto");
    Set("CenterMargin", "Off");
    EXPECT_EQ(manager_->SetDdmValue(nullptr, 0, 1291, 1), S_OK);
    EXPECT_EQ(Option("CenterMargin"), "On");
    EXPECT_EQ(Get(1292, &value), S_OK);
    EXPECT_EQ(value, 0);

    std::vector<int> values;
    EXPECT_TRUE(manager_->GetDdmValueList(1291, &values));
    EXPECT_EQ(values, (std::vector<int>{0, 1}));
}

// A table adapter of the family with the folding table, to show the shared GetValue and value lists.
class FoldingTable : public Qvpf::CDdmAdpt_MultiIDs {
public:
    using CDdmAdpt_MultiIDs::CDdmAdpt_MultiIDs;
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, Qvpf::DDMID id, int value) override
    {
        return SetMultiIdsValue(devmode, size, id, value);
    }
};

TEST_F(DeviceModelMgrDdmTest, TheTableFamilyReadsTheFirstRowOfTheOption)
{
    Make();
    static constexpr Qvpf::DdmMultiIdsHeader header{"Smoothing", 700, 701, 0};
    static constexpr Qvpf::DdmMultiIdsRow rows[] = {{"Off", 0, 0, 0},
                                                    {"On", 5, 0, 0},
                                                    {"Strong", 5, 1, 0},
                                                    {"On", 9, 9, 0}};
    FoldingTable table(manager_.get());
    table.SetTable(&header, rows, std::size(rows));
    int value = -1;
    EXPECT_EQ(table.GetValue(nullptr, 0, 700, &value), S_OK);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(table.GetValue(nullptr, 0, 701, &value), S_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(table.GetValue(nullptr, 0, 702, &value), E_FAIL);
    Set("Smoothing", "Plain");
    EXPECT_EQ(table.GetValue(nullptr, 0, 700, &value), E_FAIL) << "no row for the option";

    std::vector<int> values;
    EXPECT_TRUE(table.GetValueList(700, &values));
    EXPECT_EQ(values, (std::vector<int>{0, 5, 9}));
    values.clear();
    EXPECT_TRUE(table.GetValueList(701, &values));
    EXPECT_EQ(values, (std::vector<int>{0, 1, 9}));
    EXPECT_EQ(table.SetValue(nullptr, 0, 701, 1), S_OK);
    EXPECT_EQ(Option("Smoothing"), "Strong");
    std::vector<Qvpf::DDMID> ids;
    table.GetIds(&ids);
    EXPECT_EQ(ids, (std::vector<Qvpf::DDMID>{700, 701}));
}

TEST_F(DeviceModelMgrDdmTest, FixedAnswersAndThePublicPaperSize)
{
    Make("RKQ");
    int value = 0;
    EXPECT_EQ(Get(5153, &value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(manager_->SetDdmValue(nullptr, 0, 5153, 0), S_FALSE) << "ignored, not stored";

    // Width and length: only the low 16 bits are written, of a field that dmFields marks.
    DEVMODEW dm{};
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmFields = DM_PAPERWIDTH;
    dm.dmPaperWidth = 2100;
    dm.dmPaperLength = 2970;
    value = static_cast<int>(0xABCD0000u);
    EXPECT_EQ(manager_->GetDdmValue(&dm, sizeof dm, 10, &value), S_OK);
    EXPECT_EQ(static_cast<uint32_t>(value), 0xABCD0834u);
    EXPECT_EQ(manager_->GetDdmValue(&dm, sizeof dm, 9, &value), E_FAIL) << "dmFields does not mark the length";
    EXPECT_EQ(manager_->SetDdmValue(&dm, sizeof dm, 9, 0x12345678), S_OK);
    EXPECT_EQ(dm.dmPaperLength, 0x5678);
    EXPECT_EQ(dm.dmFields, static_cast<DWORD>(DM_PAPERWIDTH)) << "no dmFields bit is touched";
    // A DEVMODE that stops before the field holds no value.
    dm.dmSize = offsetof(DEVMODEW, dmPaperWidth);
    EXPECT_EQ(manager_->GetDdmValue(&dm, sizeof dm, 10, &value), E_FAIL);
    EXPECT_EQ(manager_->SetDdmValue(&dm, sizeof dm, 10, 1), E_FAIL);
    EXPECT_EQ(dm.dmPaperWidth, 2100);
}

// Which adapter answers an id under each "PDLKind": the generic adapter first (it takes 5126 over), then the
// fixed order with its conditions.
TEST_F(DeviceModelMgrDdmTest, OwnershipFollowsThePdlKindOfTheFirstLoad)
{
    using namespace Qvpf;
    struct Case {
        const char* pdl;
        DDMID id;
        const std::type_info* owner;  // null: nobody answers
    };
    const Case cases[] = {
        {"PCL", 5126, &typeid(CDdmAdapter_SimpleMap)},
        {"PCL", 5153, &typeid(CDdmAdpt_FewColorPrint)},
        {"PCL", 1313, &typeid(CDdmAdpt_SeparatorOptions)},
        {"PCL", 1291, &typeid(CDdmAdpt_CenterMargin)},
        {"PCL", 10, &typeid(CDdmAdpt_PaperWidthLength)},
        {"PCL", 262, &typeid(CDdmAdpt_OutputPaperSize)},
        {"PCL", 293, nullptr},
        {"RKQ", 5153, &typeid(CDdmAdpt_FewColorPrint)},
        {"RKQ", 1313, nullptr},
        {"RKQ", 1291, nullptr},
        {"RKQ", 262, &typeid(CDdmAdpt_OutputPaperSize)},
        {"RKQ", 293, &typeid(CDdmAdpt_ICMMode)},
        {"PS", 5153, nullptr},
        {"PS", 5126, &typeid(CDdmAdapter_SimpleMap)},
        {"PS", 1313, &typeid(CDdmAdpt_SeparatorOptions)},
        {"PS", 1292, &typeid(CDdmAdpt_CenterMargin)},
        {"PS", 262, &typeid(CDdmAdpt_OutputPaperSize_PS)},
        {"PS", 293, nullptr},
        {"PS", 9, &typeid(CDdmAdpt_PaperWidthLength)},
        // A kind outside the three counts as not PostScript and as neither PCL nor RKQ.
        {"XPS", 5153, &typeid(CDdmAdpt_FewColorPrint)},
        {"XPS", 1313, nullptr},
        {"XPS", 293, nullptr},
        {"XPS", 262, &typeid(CDdmAdpt_OutputPaperSize)},
    };
    for (const char* pdl : {"PCL", "RKQ", "PS", "XPS"}) {
        Make(pdl);
        for (const Case& c : cases) {
            if (std::string(c.pdl) != pdl) continue;
            CDdmAdapter* adapter = manager_->FindDdmAdapter(c.id);
            if (!c.owner) {
                EXPECT_EQ(adapter, nullptr) << pdl << " " << c.id;
                continue;
            }
            ASSERT_NE(adapter, nullptr) << pdl << " " << c.id;
            EXPECT_EQ(typeid(*adapter), *c.owner) << pdl << " " << c.id;
        }
    }
    // The generic adapter answers 5126 from its feature, not the fixed 516.
    int value = 0;
    EXPECT_EQ(Get(5126, &value), S_OK);
    EXPECT_EQ(value, 12);

    // An id two adapters list is listed twice; the set stays as the first load chose it.
    std::vector<Qvpf::DDMID> ids;
    manager_->GetDdmIds(&ids);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 5126), 2);
    Set("PDLKind", "PS");
    manager_->LoadSettings(nullptr, 4, true, false);
    EXPECT_NE(manager_->FindDdmAdapter(5153), nullptr);
}

// The tray composition adapter follows the model family of "*ModelID:" (its low four bits cleared).
TEST_F(DeviceModelMgrDdmTest, TheModelFamilyChoosesTheTrayCompositionAdapter)
{
    const struct {
        const char* prefix;
        const std::type_info* owner;
    } cases[] = {
        {"*ModelID: 0x7C5\n", &typeid(Qvpf::CDdmAdpt_TrayModuleSelect_Kisyu)},
        {"*ModelID: 2144\n", &typeid(Qvpf::CDdmAdpt_TrayModuleSelect_Kisyu)},
        {"*ModelID: 0x7E0\n", &typeid(Qvpf::CDdmAdpt_TrayModuleSelect)},
        {"*ModelID: none\n", &typeid(Qvpf::CDdmAdpt_TrayModuleSelect)},
        {"", &typeid(Qvpf::CDdmAdpt_TrayModuleSelect)},
    };
    for (const auto& c : cases) {
        Make("PCL", c.prefix);
        Qvpf::CDdmAdapter* adapter = manager_->FindDdmAdapter(4357);
        ASSERT_NE(adapter, nullptr) << c.prefix;
        EXPECT_EQ(typeid(*adapter), *c.owner) << c.prefix;
    }
}

}  // namespace
}  // namespace qvtest
