// The predefined and the user's watermarks and the list over both, on the sample printer with a fresh registry,
// and the definitions' readers over a small model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/constraints/CstHandler.h"
#include "framework/facade/DataMgr.h"
#include "framework/facade/LayoutHandler.h"
#include "framework/settings/CurrentUserRegAccess.h"
#include "framework/util/TextConversion.h"
#include "support/MapDeviceModelMgr.h"
#include "support/SampleManager.h"
#include "ui/watermark/WaterMarkList.h"
#include "ui/watermark/WaterMarkPreDef.h"
#include "ui/watermark/WaterMarkUserDef.h"
#include "win/fonts.h"
#include "win/registry.h"

namespace qvtest {
namespace {

using Qvui::CWaterMarkList;
using Qvui::CWaterMarkPreDef;
using Qvui::CWaterMarkUserDef;

// The order matters: the tests compare whole vectors, so these names must come back in exactly
// this sequence, ahead of the user's own.
const std::vector<std::u16string> kSampleNames = {u"CONFIDENTIAL", u"Date and Time", u"Sample Logo"};
// The sample's per-user root and the store below it.
const std::u16string kStoreKey = u"Software\\QV Sample Printer\\WaterMark";

// A data manager over a manager, with the printer's constraint rules and layout, as a sheet has them.
struct SheetData {
    // The constraint handler and the layout are both ready before the data manager is given their
    // addresses. The manager comes in as a raw pointer, so whoever builds a sheet keeps it alive
    // for as long as the sheet is used.
    SheetData(Qvpf::CDeviceDescription_PlugIn* description, Qvpf::IDeviceModelMgr* manager)
    {
        cst = Qvpf::CCstHandler::Create(description, manager);
        layout.Initialize(description, manager);
        data.SetDeviceModelMgr(manager);
        data.SetCstHandler(cst.get());
        data.SetLayoutHandler(&layout);
    }
    // Members are destroyed in reverse order, so the data manager goes first, while the handler
    // and the layout it was pointed at still exist. Moving it up would turn that round.
    std::unique_ptr<Qvpf::CCstHandler> cst;
    Qvpf::CLayoutHandler layout;
    Qvpf::CDataMgr data;
};

class WatermarkSampleTest : public SampleManagerTest {
protected:
    // The base SetUp comes first because the steps after it use printer_, description_ and
    // Manager(). The list is fetched last, since Instance needs a finished data manager. A null
    // list ends SetUp with a fatal failure, so the test body does not run.
    void SetUp() override
    {
        SampleManagerTest::SetUp();
        Manager().SetPrinter(printer_);
        sheet_ = std::make_unique<SheetData>(description_, &Manager());
        list_ = CWaterMarkList::Instance(Data());
        ASSERT_NE(list_, nullptr);
    }
    Qvpf::CDataMgr* Data() { return &sheet_->data; }
    std::string Option(const std::string& feature)
    {
        // A failed read gives a text that matches none of the expected options. An empty string
        // would not do, because "" is the expected value of wmName and wmText after a reset.
        std::string option;
        return SUCCEEDED(Data()->GetOption(feature, &option)) ? option : "(failed)";
    }
    std::u16string Wide(const std::string& feature)
    {
        // The result code is not checked here. The preset text shows up in the comparison if the
        // read leaves it untouched.
        std::u16string text = u"(failed)";
        Data()->GetOption(feature, &text);
        return text;
    }
    LOGFONTW Font()
    {
        // The font starts zeroed and length goes in as the buffer's size. A failed read is
        // reported here, but the test goes on with whatever the structure holds.
        LOGFONTW font{};
        DWORD length = sizeof font;
        EXPECT_EQ(Data()->GetOptionBinary("wmLogfont", reinterpret_cast<BYTE*>(&font), &length), S_OK);
        return font;
    }
    void Set(const std::string& feature, const std::string& option)
    {
        // A fatal assertion in a helper returns only from the helper. The calling test is marked
        // as failed but continues with the old setting.
        ASSERT_EQ(Data()->SetOption(feature, option), S_OK) << feature << "=" << option;
    }
    std::vector<std::u16string> Names()
    {
        std::vector<std::u16string> names;
        EXPECT_EQ(list_->EnumNames(&names), S_OK);
        return names;
    }
    static DWORD Order(const std::u16string& name)
    {
        // Reads the registry directly instead of asking the store, so the tests see what was
        // really written. Each UTF-16 unit of the name becomes four hex digits in the key: "a" is
        // 0061 and "A" is 0041. Registry key names ignore case, and the digits keep those two
        // apart. 0xFFFFFFFF remains when there is no such value.
        DWORD order = 0xFFFFFFFF;
        Qvpf::CCurrentUserRegAccess(kStoreKey + u"\\" + Qvpf::WideToHexText(name)).GetDword(u"Order", &order);
        return order;
    }

    // Held by pointer because it can be built only after the base SetUp has supplied the
    // description and the manager.
    std::unique_ptr<SheetData> sheet_;
    // Not owned: Instance hands the same list to every caller with the same model, so the fixture
    // does not delete it.
    CWaterMarkList* list_ = nullptr;
};

// Applying a definition replaces the current settings. Each part therefore first applies something
// different, so that a value left over from before cannot pass for a written one.
TEST_F(WatermarkSampleTest, PredefinedDefinitionsAreWrittenIntoTheSettings)
{
    CWaterMarkPreDef* preDef = list_->PreDef();
    EXPECT_EQ(preDef->GetNames(), kSampleNames);
    EXPECT_EQ(preDef->Count(), 3u);
    EXPECT_EQ(preDef->Capacity(), 3u);
    EXPECT_FALSE(preDef->Contains(u"confidential"));

    // The grey 8421504 (0x808080) goes in first. The 255 expected after CONFIDENTIAL is also the
    // setting's default, so without this step an Apply that skipped the colour would go unnoticed.
    ASSERT_EQ(preDef->Apply(Data(), u"Date and Time"), S_OK);
    EXPECT_EQ(Option("wmColor"), "8421504");
    ASSERT_EQ(preDef->Apply(Data(), u"CONFIDENTIAL"), S_OK);
    EXPECT_EQ(Wide("wmName"), u"CONFIDENTIAL");
    EXPECT_EQ(Option("wmType"), "Text");
    EXPECT_EQ(Wide("wmText"), u"CONFIDENTIAL");
    EXPECT_EQ(Option("wmColor"), "255");
    EXPECT_EQ(Option("wmAngle"), "45");
    EXPECT_EQ(Option("wmBorder"), "Circle");
    EXPECT_EQ(Option("wmPosition"), "Center");
    const LOGFONTW font = Font();
    EXPECT_EQ(font.lfHeight, 72);
    EXPECT_EQ(font.lfWeight, 700);
    // VARIABLE_PITCH is 0x02 and FF_SWISS is 0x20, so the two flags together give 0x22.
    EXPECT_EQ(font.lfPitchAndFamily, 0x22) << "VARIABLE_PITCH|FF_SWISS";
    EXPECT_EQ(std::u16string(font.lfFaceName), u"Arial");

    // The logo leaves its colour and angle out: the settings' defaults (255 and 0) stand in.
    ASSERT_EQ(preDef->Apply(Data(), u"Date and Time"), S_OK);
    // With the angle at 30 and the colour still grey from the definition above, the 0 and 255
    // below can only come from the logo's Apply.
    Set("wmAngle", "30");
    ASSERT_EQ(preDef->Apply(Data(), u"Sample Logo"), S_OK);
    EXPECT_EQ(Option("wmType"), "Bitmap");
    EXPECT_EQ(Wide("wmBitmap"), u"qvsample_wm.bmp");
    EXPECT_EQ(Option("wmColor"), "255");
    EXPECT_EQ(Option("wmAngle"), "0");
    EXPECT_EQ(Option("wmDensity"), "40");

    // A name that is only the user's: nothing is written.
    ASSERT_EQ(list_->Save(Data(), u"Mine"), S_OK);
    // Both values are read after the save and just before the failing call, so an Apply that wrote
    // a part before giving up would show.
    const std::string before = Option("wmType");
    const std::u16string name = Wide("wmName");
    EXPECT_EQ(preDef->Apply(Data(), u"Mine"), E_FAIL);
    EXPECT_EQ(Wide("wmName"), name);
    EXPECT_EQ(Option("wmType"), before);
}

// Checks the stored form of a watermark value by value, then the way back from the registry into
// the settings.
TEST_F(WatermarkSampleTest, UserStoreValuesAndTheirTypes)
{
    ASSERT_EQ(list_->Select(Data(), u"CONFIDENTIAL"), S_OK);
    ASSERT_EQ(list_->UserDef()->Save(Data(), u"Proof"), S_OK);
    // "Proof" is five units, 0050 0072 006f 006f 0066, which makes a key name of twenty digits.
    Qvpf::CCurrentUserRegAccess entry(kStoreKey + u"\\00500072006f006f0066");
    ASSERT_TRUE(entry.KeyExists());
    std::vector<std::u16string> values;
    ASSERT_TRUE(entry.EnumValueNames(&values));
    // Fourteen settings and Order. The watermark's name is not among the values, because the key's
    // own name carries it. With this count and the table below, the set is exact: an added setting
    // needs a row here.
    EXPECT_EQ(values.size(), 15u);
    const struct {
        const char16_t* name;
        DWORD type;
    } kinds[] = {{u"Order", REG_DWORD},      {u"wmType", REG_SZ},
                 {u"wmText", REG_SZ},        {u"wmBitmap", REG_SZ},
                 {u"wmTimeFormat", REG_SZ},  {u"wmLogfont", REG_BINARY},
                 {u"wmColor", REG_DWORD},    {u"wmAngle", REG_DWORD},
                 {u"wmDensity", REG_DWORD},  {u"wmScale", REG_DWORD},
                 {u"wmPosition", REG_SZ},    {u"wmHorizontal", REG_DWORD},
                 {u"wmVertical", REG_DWORD}, {u"wmRepeatOnWholePage", REG_SZ},
                 {u"wmBorder", REG_SZ}};
    // Numbers are stored as REG_DWORD, options and texts as REG_SZ, and the font as one REG_BINARY
    // block.
    for (const auto& k : kinds) {
        DWORD type = 0;
        std::vector<BYTE> bytes;
        ASSERT_TRUE(entry.Read(k.name, &type, &bytes, 4096)) << Qvpf::WideToUtf8(k.name);
        EXPECT_EQ(type, k.type) << Qvpf::WideToUtf8(k.name);
    }
    EXPECT_EQ(Order(u"Proof"), 0u);
    std::u16string text;
    ASSERT_TRUE(entry.GetString(u"wmBorder", &text));
    EXPECT_EQ(text, u"Circle");
    DWORD angle = 0;
    ASSERT_TRUE(entry.GetDword(u"wmAngle", &angle));
    EXPECT_EQ(angle, 45u);

    // Loading it back over other settings.
    ASSERT_EQ(list_->Select(Data(), u""), S_OK);
    // Selecting the empty name puts the defaults in place. The Circle read after the next Select
    // must therefore come from the registry.
    EXPECT_EQ(Option("wmBorder"), "Off");
    ASSERT_EQ(list_->Select(Data(), u"Proof"), S_OK);
    EXPECT_EQ(Wide("wmName"), u"Proof");
    EXPECT_EQ(Option("wmBorder"), "Circle");
    EXPECT_EQ(Font().lfWeight, 700);
    // E_FAIL does not mean that nothing changed: Proof's Circle has already given way to the
    // default when the call returns.
    EXPECT_EQ(list_->Select(Data(), u"Nowhere"), E_FAIL);
    EXPECT_EQ(Option("wmBorder"), "Off") << "a name found nowhere leaves the defaults";
}

TEST_F(WatermarkSampleTest, OrderSurvivesDeletionAndAFullStoreRefuses)
{
    CWaterMarkUserDef* user = list_->UserDef();
    EXPECT_EQ(user->Count(), 0u);
    EXPECT_FALSE(user->Exists(u"a"));
    // The sample allows three user watermarks, so these three fill the store. Each new one takes
    // the next order, 0, 1 and 2.
    for (const char16_t* name : {u"a", u"A", u"b"}) ASSERT_EQ(list_->Save(Data(), name), S_OK);
    EXPECT_EQ(user->Count(), 3u) << "a and A are two watermarks";
    EXPECT_EQ(Order(u"a"), 0u);
    EXPECT_EQ(Order(u"A"), 1u);
    EXPECT_EQ(Order(u"b"), 2u);
    // Full: a new name is refused and nothing is written; a stored name is saved again in its place.
    EXPECT_EQ(list_->Save(Data(), u"c"), E_FAIL);
    // 0063 is "c" in the key's hex form. The refusal has to come before the key is created, or an
    // empty entry would appear in later listings.
    EXPECT_FALSE(Qvpf::CCurrentUserRegAccess(kStoreKey + u"\\0063").KeyExists());
    EXPECT_EQ(user->Count(), 3u);
    // The angle is changed so that saving again has something new to write. The entry keeps its
    // order of 1 and needs no free place, even though the store is full.
    Set("wmAngle", "33");
    EXPECT_EQ(list_->Save(Data(), u"A"), S_OK);
    EXPECT_EQ(Order(u"A"), 1u);

    // Removing order 0 closes the gap: "A" moves from 1 to 0 and "b" from 2 to 1. In the joined
    // list the user's names follow the predefined ones in that order.
    EXPECT_EQ(list_->Delete(Data(), u"a"), S_OK);
    EXPECT_EQ(Order(u"A"), 0u);
    EXPECT_EQ(Order(u"b"), 1u);
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"CONFIDENTIAL", u"Date and Time", u"Sample Logo", u"A", u"b"}));
    // Deletion fails for a name already gone, for the empty name and for a predefined one.
    EXPECT_EQ(list_->Delete(Data(), u"a"), E_FAIL);
    EXPECT_EQ(list_->Delete(Data(), u""), E_FAIL);
    EXPECT_EQ(list_->Delete(Data(), u"CONFIDENTIAL"), E_FAIL);
}

// Orders a person or another program left behind: every name is listed, and nothing is placed outside the list.
TEST_F(WatermarkSampleTest, DamagedOrdersListEveryName)
{
    // The names come out by rising order, and equal orders leave x before y. With 1, 1, 0 the z
    // comes first, then x and y; with 2, 0, 7 it is y, x, z, so gaps do no harm. A value such as
    // 99 lies far beyond a list of three and must not be used as an index.
    const struct {
        DWORD x, y, z;
        std::vector<std::u16string> names;
    } cases[] = {
        {5, 5, 99, {u"x", u"y", u"z"}},
        {1, 1, 0, {u"z", u"x", u"y"}},
        {2, 0, 7, {u"y", u"x", u"z"}},
    };
    CWaterMarkUserDef* user = list_->UserDef();
    for (const auto& c : cases) {
        // The keys are written directly and hold nothing but Order, so listing must not depend on
        // the other values. Each pass overwrites the orders of the one before.
        for (auto [name, order] : {std::pair{u"x", c.x}, std::pair{u"y", c.y}, std::pair{u"z", c.z}})
            ASSERT_TRUE(
                Qvpf::CCurrentUserRegAccess(kStoreKey + u"\\" + Qvpf::WideToHexText(name)).SetDword(u"Order", order));
        std::vector<std::u16string> names;
        EXPECT_EQ(user->EnumNames(&names), S_OK);
        EXPECT_EQ(names, c.names) << c.x << " " << c.y << " " << c.z;
    }
    // A deletion numbers those after it from its place on.
    ASSERT_EQ(user->Delete(u"y"), S_OK);
    // The last case left y at 0, x at 2 and z at 7. With y deleted, x and z are numbered afresh as
    // 0 and 1.
    EXPECT_EQ(Order(u"x"), 0u);
    EXPECT_EQ(Order(u"z"), 1u);
    // A value of the wrong type counts as missing.
    ASSERT_TRUE(Qvpf::CCurrentUserRegAccess(kStoreKey + u"\\" + Qvpf::WideToHexText(u"z")).SetString(u"Order", u"0"));
    // z no longer has a usable order, yet it is still listed, after x with its order of 0.
    std::vector<std::u16string> names;
    EXPECT_EQ(user->EnumNames(&names), S_OK);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"x", u"z"}));
}

// A watermark counts as modified when the current settings differ from its stored values. The test
// selects "Mine" after saving it, so that the comparison is made against the user's entry and not
// the predefined one.
TEST_F(WatermarkSampleTest, ModifiedFieldByField)
{
    ASSERT_EQ(list_->Select(Data(), u"CONFIDENTIAL"), S_OK);
    ASSERT_EQ(list_->Save(Data(), u"Mine"), S_OK);
    ASSERT_EQ(list_->Select(Data(), u"Mine"), S_OK);
    EXPECT_FALSE(list_->IsUserModified(Data()));
    // Every option here must differ from what was saved, such as an angle of -30 against 45, or
    // the change would not be seen. These thirteen and the font below are the fourteen stored
    // settings.
    const struct {
        const char* feature;
        const char* option;
    } changes[] = {{"wmType", "TimeStamp"},  {"wmText", "Other"},   {"wmBitmap", "C:\\x.bmp"},
                   {"wmTimeFormat", "Date"}, {"wmColor", "0"},      {"wmAngle", "-30"},
                   {"wmDensity", "20"},      {"wmScale", "50"},     {"wmPosition", "Top"},
                   {"wmHorizontal", "10"},   {"wmVertical", "-10"}, {"wmRepeatOnWholePage", "On"},
                   {"wmBorder", "Square"}};
    for (const auto& c : changes) {
        // Each change is taken back before the next one, so every field is tested alone. The
        // second check also shows that the answer is worked out from the values and does not stay
        // set after an edit.
        const std::string before = Option(c.feature);
        Set(c.feature, c.option);
        EXPECT_TRUE(list_->IsUserModified(Data())) << c.feature;
        Set(c.feature, before);
        EXPECT_FALSE(list_->IsUserModified(Data())) << c.feature;
    }
    // The font is binary, so it cannot go through the table. Changing one member of the structure
    // is enough to count as a modification.
    LOGFONTW font = Font();
    font.lfItalic = 1;
    ASSERT_EQ(Data()->SetOptionBinary("wmLogfont", reinterpret_cast<BYTE*>(&font), sizeof font), S_OK);
    EXPECT_TRUE(list_->IsUserModified(Data()));
    // With reload set, the stored definition wins: the italic edit is dropped and the settings
    // match the store again.
    EXPECT_EQ(list_->SyncUserDefinition(Data(), /*reload=*/true), S_OK);
    EXPECT_FALSE(list_->IsUserModified(Data()));
    EXPECT_EQ(Font().lfItalic, 0);

    // A predefined watermark is never modified, whatever its settings.
    ASSERT_EQ(list_->Select(Data(), u"CONFIDENTIAL"), S_OK);
    // The angle now differs from the definition's 45, but there is no user entry to compare with
    // or to write to. That is also why the sync below fails.
    Set("wmAngle", "10");
    EXPECT_FALSE(list_->IsUserModified(Data()));
    EXPECT_EQ(list_->SyncUserDefinition(Data(), false), E_FAIL);
}

TEST_F(WatermarkSampleTest, PostScriptTransparencyGoesBehindForAPicture)
{
    // The user's entry is a copy of the logo, so its type is Bitmap.
    ASSERT_EQ(list_->Select(Data(), u"Sample Logo"), S_OK);
    ASSERT_EQ(list_->Save(Data(), u"Logo"), S_OK);
    Set("PDLKind", "PS");
    // The same load has two outcomes, depending on what was current before it. Coming from the
    // text watermark, Transparency turns into Background; coming from another bitmap, it stays.
    // The option is set again in each pass because the first one changes it.
    for (const char* current : {"CONFIDENTIAL", "Sample Logo"}) {
        ASSERT_EQ(list_->Select(Data(), Qvpf::Utf8ToWide(current)), S_OK);
        Set("WatermarkOptions", "Transparency");
        ASSERT_EQ(list_->UserDef()->Load(Data(), u"Logo"), S_OK);
        EXPECT_EQ(Option("WatermarkOptions"), std::string(current) == "CONFIDENTIAL" ? "Background" : "Transparency")
            << current;
    }
}

TEST_F(WatermarkSampleTest, CountsAndCapacities)
{
    EXPECT_EQ(Names(), kSampleNames) << "an empty store lists the predefined names";
    // Three user places and the three predefined names make the maximum of six. GetCount below
    // gives the names present instead: 3 + 2 = 5.
    EXPECT_EQ(list_->GetUserCapacity(Data()), 3u);
    EXPECT_EQ(list_->GetMaxCount(Data()), 6u);
    for (const char16_t* name : {u"One", u"Two"}) ASSERT_EQ(list_->Save(Data(), name), S_OK);
    EXPECT_EQ(list_->GetCount(), 5u);
    EXPECT_TRUE(list_->Exists(u"One"));
    EXPECT_TRUE(list_->IsUserDefined(u"One"));
    EXPECT_TRUE(list_->IsPredefined(u"Sample Logo"));

    // A predefined name is never saved, and nothing is written.
    EXPECT_EQ(list_->Save(Data(), u"CONFIDENTIAL"), E_FAIL);
    EXPECT_EQ(list_->Save(Data(), u""), E_FAIL);
    // Asks the user store itself, because the joined list would find the predefined name in any
    // case.
    EXPECT_FALSE(list_->UserDef()->Exists(u"CONFIDENTIAL"));
    EXPECT_EQ(list_->GetCount(), 5u);
}

// Starts from CONFIDENTIAL so that the type's companions, such as the Circle border, the angle of
// 45 and the bold font, are off their defaults before the deletion.
TEST_F(WatermarkSampleTest, DeletingTheSelectedOneResetsTheEditSettings)
{
    ASSERT_EQ(list_->Select(Data(), u"CONFIDENTIAL"), S_OK);
    for (const auto& [feature, option] :
         std::vector<std::pair<std::string, std::string>>{{"wmColor", "65280"},
                                                          {"wmScale", "150"},
                                                          {"wmHorizontal", "30"},
                                                          {"wmRepeatOnWholePage", "On"}})
        Set(feature, option);
    // Makes "Mine" the current name. The reset belongs to deleting the watermark that is selected,
    // so the name has to match.
    ASSERT_EQ(Data()->SetOption("wmName", std::u16string(u"Mine")), S_OK);
    ASSERT_EQ(list_->Save(Data(), u"Mine"), S_OK);
    ASSERT_EQ(list_->Delete(Data(), u"Mine"), S_OK);
    // Every setting of the edit dialog's layout, with the colour and the font it adds, holds its default.
    const struct {
        const char* feature;
        const char* option;
    } defaults[] = {{"wmName", ""},           {"wmType", "Text"},
                    {"wmText", ""},           {"wmTimeFormat", "DateAndTime"},
                    {"wmBitmap", ""},         {"wmScale", "100"},
                    {"wmAngle", "0"},         {"wmDensity", "100"},
                    {"wmPosition", "Center"}, {"wmHorizontal", "0"},
                    {"wmVertical", "0"},      {"wmRepeatOnWholePage", "Off"},
                    {"wmBorder", "Off"},      {"wmColor", "255"}};
    for (const auto& d : defaults) EXPECT_EQ(Option(d.feature), d.option) << d.feature;
    // CONFIDENTIAL's font had a weight of 700, so 400 shows that the binary setting was reset
    // along with the others.
    EXPECT_EQ(Font().lfWeight, 400) << "the description's default font";
    EXPECT_FALSE(list_->IsUserDefined(u"Mine"));
}

TEST_F(WatermarkSampleTest, PreviewAndEditDialogSettings)
{
    Set("PaperSize", "A3");
    Set("Orientation", "Landscape");
    // Set to Off so that the On below can only come from the call. Paper size and orientation are
    // copied from the sheet's own settings into the preview's.
    Set("wmPreviewInColor", "Off");
    Qvui::LoadWatermarkPreviewSettings(Data());
    EXPECT_EQ(Option("wmPreviewInColor"), "On");
    EXPECT_EQ(Option("wmPreviewPaperSize"), "A3");
    EXPECT_EQ(Option("wmPreviewOrientation"), "Landscape");

    ASSERT_EQ(list_->Select(Data(), u"Sample Logo"), S_OK);
    // Opening the dialog returns the list it works on, keeps the current name in wmOldName and
    // marks the dialog as open.
    EXPECT_EQ(Qvui::OpenEditWatermarkDialog(Data()), list_);
    EXPECT_EQ(Wide("wmOldName"), u"Sample Logo");
    EXPECT_EQ(Option("IsOpenWatermarkDialog"), "True");
}

// A second printer of another model in the same process: its own definitions and its own registry root.
TEST_F(WatermarkSampleTest, TwoModelsKeepTwoStores)
{
    // Binary mode keeps the line ends as they are, so the copied driver files differ from the
    // sample's only in the replaced texts.
    auto read = [&](const std::string& name) {
        std::ifstream in(DriverPath(name), std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    };
    // Replaces the first occurrence only. A text that is not found fails the test, and the input
    // comes back unchanged.
    auto replace = [](std::string text, const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // Two changes make a second model: another registry subkey for the user's store, and another
    // include for the predefined definitions. The configuration file, the resources and the GPD
    // stay the sample's.
    std::string main = read("qvsample.dxd");
    main = replace(main, "*RegSubKey: \"QV Sample Printer\"", "*RegSubKey: \"QV Other Printer\"");
    main = replace(main, "*Include: qvsample_watermark.dxdt", "*Include: qvother_watermark.dxdt");
    WriteDriverFile("qvother.dxd", main);
    WriteDriverFile("qvother_watermark.dxdt",
                    replace(read("qvsample_watermark.dxdt"), "*Name: \"CONFIDENTIAL\"", "*Name: \"SECRET\""));
    HANDLE other = AddPrinter("QV Other", "QV Other Printer", {"qvother.dxd", "qvsample.cfg", "qvsample_res.dll"});
    Qvpf::CDeviceDescription_PlugIn* otherDescription = loader_.GetDescription(other);
    ASSERT_NE(otherDescription, nullptr);
    std::string error;
    // Declared before the sheet that uses its manager, so it is destroyed after it.
    auto bound = qvhost::BoundManager::Open(otherDescription, other, qvp::CoreKind::Unidrv,
                                            qvp::ImportHostPath(DriverPath("qvsample.gpd")), &error);
    ASSERT_NE(bound, nullptr) << error;
    ASSERT_EQ(bound->Manager().Initialize(1), S_OK);
    bound->Manager().SetPrinter(other);
    SheetData otherSheet(otherDescription, &bound->Manager());

    // Threads asking at once for the new model's list all get the one list.
    std::vector<CWaterMarkList*> seen(8, nullptr);
    {
        std::vector<std::thread> threads;
        for (auto& slot : seen)
            threads.emplace_back([&slot, &otherSheet] { slot = CWaterMarkList::Instance(&otherSheet.data); });
        // Joining makes the threads' writes visible here and ends their use of otherSheet before
        // the slots are read.
        for (auto& thread : threads) thread.join();
    }
    CWaterMarkList* otherList = CWaterMarkList::Instance(&otherSheet.data);
    ASSERT_NE(otherList, nullptr);
    for (CWaterMarkList* one : seen) EXPECT_EQ(one, otherList);
    EXPECT_NE(otherList, list_);
    EXPECT_EQ(CWaterMarkList::Instance(Data()), list_) << "the same printer's model keeps its list";
    EXPECT_EQ(otherList->PreDef()->GetNames(),
              (std::vector<std::u16string>{u"SECRET", u"Date and Time", u"Sample Logo"}));
    EXPECT_EQ(list_->PreDef()->GetNames(), kSampleNames);
    // The store's path follows the model's own subkey, so a watermark saved for one printer does
    // not appear in the other's list.
    EXPECT_EQ(otherList->UserDef()->StoreKey(), u"Software\\QV Other Printer\\WaterMark");
    ASSERT_EQ(otherList->Save(&otherSheet.data, u"Theirs"), S_OK);
    EXPECT_TRUE(otherList->IsUserDefined(u"Theirs"));
    EXPECT_FALSE(list_->IsUserDefined(u"Theirs"));
}

// The definitions' readers over a small model: names and their attributes as the raw form gives them.
class DefinitionsModelMgr : public MapDeviceModelMgr {
public:
    using MapDeviceModelMgr::GetOptionAttribute;
    // The raw "*Name:", "*Text:", "*Bitmap:" and "*FontFaceName:" of the list's options as UTF-16.
    std::map<std::pair<std::string, std::string>, std::u16string> wide;
    // Answers only for the definitions' list and passes every other request to the base class. The
    // data pointer leads into the string held in the map, so it stays valid only while that entry
    // is unchanged.
    HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR key, DWORD* type, PBYTE* data, DWORD* size) override
    {
        // The null checks come first because building a std::string from a null pointer is
        // undefined.
        if (feature && option && key && data && std::string(feature) == Qvui::kWaterMarkDefaultList) {
            auto it = wide.find({option, key});
            if (it != wide.end()) {
                if (type) *type = kADT_UNICODE;
                *data = reinterpret_cast<PBYTE>(it->second.data());
                // The size is in bytes and includes the closing zero: "One" gives (3 + 1) × 2 = 8.
                if (size) *size = static_cast<DWORD>((it->second.size() + 1) * sizeof(char16_t));
                return S_OK;
            }
        }
        return MapDeviceModelMgr::GetOptionAttribute(feature, option, key, type, data, size);
    }
};

class WatermarkDefinitionsTest : public RootedTest {
protected:
    void SetUp() override
    {
        // The five options cover the naming rules: C repeats A's name, D has none, and E differs
        // from A only in case.
        manager_.AddFeature(Qvui::kWaterMarkDefaultList, {"A", "B", "C", "D", "E"});
        for (const auto& [option, name] : std::vector<std::pair<std::string, std::u16string>>{{"A", u"One"},
                                                                                              {"B", u"Two"},
                                                                                              {"C", u"One"},
                                                                                              {"E", u"one"}})
            manager_.wide[{option, "*Name:"}] = name;
        manager_.wide[{"A", "*Text:"}] = u"first";
        manager_.wide[{"C", "*Text:"}] = u"second";
        // Longer than lfFaceName, which has 32 units including the closing zero, so the copy has
        // to be cut at 31.
        manager_.wide[{"A", "*FontFaceName:"}] = std::u16string(40, u'f');
        for (const auto& [key, value] :
             std::vector<std::pair<std::string, std::string>>{{"*FontWeight:", "FW_BOLD"},
                                                              {"*FontItalic:", "true"},
                                                              {"*FontUnderline:", "True"},
                                                              {"*FontPitchAndFamily:", "||FF_ROMAN||"},
                                                              {"*FontClipPrecision:", "CLIP_LH_ANGLES|CLIP_MASK"},
                                                              {"*FontCharSet:", "SHIFTJIS_CHARSET"},
                                                              {"*FontHeight:", " -24pt"}})
            manager_.SetOptionText(Qvui::kWaterMarkDefaultList, "A", key, value);
        for (const char* f : {"wmName", "wmText", "wmBitmap", "wmLogfont", "wmAngle"}) manager_.AddTextFeature(f);
        // Option A has no "*Angle:", so reading its angle has to fall back to this 15.
        manager_.featureAttributes[{"wmAngle", "DefaultOption"}] = "15";
        data_.SetDeviceModelMgr(&manager_);
    }
    // Declared before data_, so it outlives the data manager that holds its address.
    DefinitionsModelMgr manager_;
    Qvpf::CDataMgr data_;
};

TEST_F(WatermarkDefinitionsTest, NamesFontsAndDefaults)
{
    CWaterMarkPreDef preDef(&data_, Qvui::kWaterMarkDefaultList);
    EXPECT_EQ(preDef.GetNames(), (std::vector<std::u16string>{u"One", u"Two", u"one"}))
        << "the first of a duplicate wins; an option without a name is left out";
    EXPECT_EQ(preDef.GetAttributeWide(&data_, "A", "*Text:"), u"first");
    EXPECT_EQ(preDef.GetAttributeInt(&data_, "A", "*Angle:"), 15) << "the setting's default";
    EXPECT_EQ(preDef.GetAttributeInt(&data_, "A", "*FontWidth:"), 0) << "a font key has no default";

    LOGFONTW font{};
    // The height text " -24pt" shows that leading blanks are skipped and reading stops at the
    // first character that is no digit. The clip flags combine as 0x10 | 0x0F = 0x1F.
    preDef.ReadFont(&data_, "A", &font);
    EXPECT_EQ(font.lfHeight, -24);
    EXPECT_EQ(font.lfWeight, 700);
    EXPECT_EQ(font.lfItalic, 0) << "\"true\" is not \"True\"";
    EXPECT_EQ(font.lfUnderline, 1);
    EXPECT_EQ(font.lfPitchAndFamily, 0x10);
    EXPECT_EQ(font.lfClipPrecision, 0x1F);
    EXPECT_EQ(font.lfCharSet, 128);
    EXPECT_EQ(std::u16string(font.lfFaceName), std::u16string(31, u'f')) << "the face keeps its first 31 units";

    ASSERT_EQ(preDef.Apply(&data_, u"One"), S_OK);
    std::u16string text;
    ASSERT_EQ(data_.GetOption("wmText", &text), S_OK);
    EXPECT_EQ(text, u"first") << "the earlier option defines the name";
    // Matches neither "One" nor "one", because the comparison is exact.
    EXPECT_EQ(preDef.Apply(&data_, u"ONE"), E_FAIL);
}

TEST_F(WatermarkDefinitionsTest, ConstantsAndFlags)
{
    // The two parsers work on their text alone, so they can be tested without a data manager.
    CWaterMarkPreDef preDef(nullptr, Qvui::kWaterMarkDefaultList);
    EXPECT_EQ(preDef.Count(), 0u) << "no data manager, no names";
    // LookupConstant takes the whole text as one name or number; ParseFlags splits it at each bar
    // and combines the pieces. So "VARIABLE_PITCH|FF_SWISS" is 0 as a constant and 2 | 32 = 34 as
    // flags. Names must match exactly, blanks and case included, and an unknown or empty piece
    // adds nothing. Numbers too large for an int stop at its limits.
    const struct {
        const char* text;
        int constant;
        int flags;
    } cases[] = {
        {"FW_BOLD", 700, 700},
        {"700", 700, 700},
        {"fw_bold", 0, 0},
        {"FW_ULTRALIGHT", 200, 200},
        {"FW_DEMIBOLD", 600, 600},
        {"MAC_CHARSET", 77, 77},
        {"OEM_CHARSET", 255, 255},
        {"OUT_PS_ONLY_PRECIS", 10, 10},
        {"CLIP_DFA_DISABLE", 64, 64},
        {"CLIP_DFA_OVERRIDE", 64, 64},
        {"CLIP_MASK", 15, 15},
        {"CLEARTYPE_QUALITY", 5, 5},
        {"FF_SWISS", 32, 32},
        {"VARIABLE_PITCH|FF_SWISS", 0, 34},
        {"||FF_ROMAN||", 0, 16},
        {"FF_ROMAN|VARIABLE_PITCH", 0, 18},
        {"FF_ROMAN | VARIABLE_PITCH", 0, 0},
        {"", 0, 0},
        {"|", 0, 0},
        {"true", 0, 0},
        {"  -12abc", -12, -12},
        {"+7", 7, 7},
        {"99999999999999999999", 2147483647, 2147483647},
        {"-99999999999999999999", -2147483647 - 1, -2147483647 - 1},
        {"FW_BOLD ", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(preDef.LookupConstant(c.text), c.constant) << '"' << c.text << '"';
        EXPECT_EQ(preDef.ParseFlags(c.text), c.flags) << '"' << c.text << '"';
    }
}

TEST_F(WatermarkDefinitionsTest, NoWatermarkOptionsAllowNoUserWatermark)
{
    // Nothing is stored under this key, so the calls below meet a store that was never written.
    CWaterMarkUserDef user(u"Software\\Nowhere\\WaterMark");
    EXPECT_EQ(user.Capacity(&data_), 0u) << "no \"Watermark\" feature";
    manager_.AddFeature("Watermark", {});
    // An empty option list must give 0, not a count that drops below zero. With "None" and one
    // more option there is room for one watermark.
    EXPECT_EQ(user.Capacity(&data_), 0u) << "a \"Watermark\" feature without options";
    manager_.AddFeature("Watermark", {"None", "One"});
    EXPECT_EQ(user.Capacity(&data_), 1u);
    // The old entry shows that the result is cleared even when there is nothing to list, and that
    // this case still counts as success.
    std::vector<std::u16string> names{u"stale"};
    EXPECT_EQ(user.EnumNames(&names), S_OK);
    EXPECT_TRUE(names.empty()) << "a store key that does not exist lists nothing";
    EXPECT_EQ(user.Count(), 0u);
    EXPECT_EQ(user.Delete(u"x"), E_FAIL);
    EXPECT_EQ(user.Load(&data_, u"x"), E_FAIL);
}

}  // namespace
}  // namespace qvtest
