// The public DEVMODE synchronisation: each step's rules over a manager whose values the test sets, the
// composite operations over the real manager on the sample under both cores, and the answers without a
// source.
#include "framework/settings/ModifyDevmode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/description/DXDSingleton.h"
#include "framework/model/DeviceModelMgr.h"
#include "framework/settings/DMLiteAccess.h"
#include "host/model/BoundManager.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "support/CoreFixture.h"
#include "support/DescriptionFixture.h"
#include "support/MapDeviceModelMgr.h"
#include "support/SampleFiles.h"
#include "support/TempRoot.h"
#include "win/spooler.h"

namespace Qvpf {
namespace {

using Values = std::map<std::string, std::string>;

// A manager of named values: every given name is a feature that takes any text, except those in refused.
class ValuesMgr : public qvtest::MapDeviceModelMgr {
public:
    void Given(const Values& values)
    {
        for (const auto& [name, value] : values) {
            if (GetFeatureType(name.c_str()) == 0) AddFeature(name, {value});
            SetCurrent(name, value);
        }
    }
    bool Accepts(PCSTR feature, PCSTR) override
    {
        return feature && GetFeatureType(feature) != 0 && !refused.count(feature);
    }
    std::string Value(const std::string& name)
    {
        std::string v;
        return SUCCEEDED(GetOption(name, &v)) ? v : "(none)";
    }
    // The values of the given names, for comparing a whole state.
    Values State(const Values& names)
    {
        Values state;
        for (const auto& [name, unused] : names) state[name] = Value(name);
        return state;
    }

    std::set<std::string> refused;
};

class ModifyDevmodeTest : public qvtest::RootedTest {
protected:
    // The values after one step, with the step's answer.
    struct Outcome {
        bool result;
        Values after;
    };
    template <typename Step>
    Outcome Run(const Values& given, Step step, CoreKind core = CoreKind::Unidrv)
    {
        ValuesMgr mgr;
        mgr.Given(given);
        CModifyDevmode modify(&mgr, nullptr, core);
        bool result = step(modify);
        return {result, mgr.State(given)};
    }
    static Values With(Values values, const Values& changes)
    {
        for (const auto& [k, v] : changes) values[k] = v;
        return values;
    }
    static void Country(const char* code) { qvp::SetSetting("locale.icountry", code); }
};

TEST_F(ModifyDevmodeTest, TrueTypeOptionFollowsTheFontSettingAndBack)
{
    struct Case {
        const char* country;
        const char* name;
        Values given;
        bool result;
        Values changes;
    };
    const Values pcl = {{"PDLKind", "PCL"}, {"TTOption", "SubDev"}, {"TrueTypeFont", "UsePrinterFont"}};
    const Case cases[] = {
        {"1", "TTOption", With(pcl, {{"TrueTypeFont", "UseTrueTypeFont"}}), true, {{"TTOption", "Bitmap"}}},
        {"1", "TTOption", With(pcl, {{"TTOption", "Bitmap"}}), true, {{"TTOption", "SubDev"}}},
        {"7", "TTOption", pcl, true, {{"TTOption", "Bitmap"}}},         // Russia: printer fonts lack the glyphs
        {"30", "TTOption", With(pcl, {{"PDLKind", "RKQ"}}), true, {}},  // Greece, but not PCL
        {"1", "TrueTypeFont", pcl, true, {}},
        {"1",
         "TrueTypeFont",
         With(pcl, {{"TrueTypeFont", "UseTrueTypeFont"}}),
         true,
         {{"TrueTypeFont", "UseTrueTypeFontReplacePrinterFont"}}},
        {"1", "TrueTypeFont", With(pcl, {{"TTOption", "Download"}}), true, {{"TrueTypeFont", "UseTrueTypeFont"}}},
        // In Russia under PCL the bitmap option is set first, so the font setting follows it.
        {"7", "TrueTypeFont", pcl, true, {{"TTOption", "Bitmap"}, {"TrueTypeFont", "UseTrueTypeFont"}}},
        {"1", "Other", pcl, false, {}},
        {"1", "TTOption", {{"TTOption", "SubDev"}}, false, {}},  // no partner
    };
    for (const Case& c : cases) {
        Country(c.country);
        Outcome o = Run(c.given, [&](CModifyDevmode& m) { return m.SyncTrueTypeOption(c.name); });
        EXPECT_EQ(o.result, c.result) << c.name << " in " << c.country;
        EXPECT_EQ(o.after, With(c.given, c.changes)) << c.name << " in " << c.country;
    }
}

TEST_F(ModifyDevmodeTest, InputBinFollowsThePublicSourceOnlyWhenTheApplicationChooses)
{
    struct Case {
        const char* name;
        Values given;
        bool result;
        Values changes;
    };
    const Values app = {{"PaperTraySelectionMethod", "Application"},
                        {"InputBin", "Tray1"},
                        {"DefaultSource", "Tray2"}};
    const Case cases[] = {
        {"InputBin", app, true, {{"InputBin", "Tray2"}}},
        {"DefaultSource", app, true, {{"DefaultSource", "Tray1"}}},
        {"InputBin", With(app, {{"DefaultSource", "FormSource"}}), true, {}},
        {"DefaultSource", With(app, {{"InputBin", "FormSource"}}), true, {{"DefaultSource", "FormSource"}}},
        {"InputBin", With(app, {{"PaperTraySelectionMethod", "Printer"}}), true, {}},
        {"Other", app, true, {}},
        {"InputBin", {{"InputBin", "Tray1"}, {"DefaultSource", "Tray2"}}, false, {}},  // no selection method
        {"InputBin", {{"PaperTraySelectionMethod", "Application"}, {"InputBin", "Tray1"}}, false, {}},
    };
    for (const Case& c : cases) {
        Outcome o = Run(c.given, [&](CModifyDevmode& m) { return m.SyncInputBin(c.name); });
        EXPECT_EQ(o.result, c.result) << c.name;
        EXPECT_EQ(o.after, With(c.given, c.changes)) << c.name;
    }
}

TEST_F(ModifyDevmodeTest, ColourManagementMethodAndItsField)
{
    struct Case {
        Values given;
        const char* method;
    };
    const Values base = {{"ICMMethod", "Device"}, {"DMFields", "1"}, {"ImageAdjustmentMode", "ICMAdjustment"}};
    const Case cases[] = {
        {With(base, {{"PDLKind", "RKQ"}, {"GraphicsMode", "General"}}), "None"},
        {With(base, {{"PDLKind", "PCL"}, {"GraphicsMode", "General"}}), "System"},
        {With(base, {{"PDLKind", "RKQ"}, {"GraphicsMode", "Photo"}}), "System"},
        {With(base, {{"ImageAdjustmentMode", "Manual"}}), "None"},
    };
    for (const Case& c : cases) {
        Outcome o = Run(c.given, [](CModifyDevmode& m) { return m.SyncICMMethod(); });
        EXPECT_TRUE(o.result);
        EXPECT_EQ(o.after["ICMMethod"], c.method);
        EXPECT_EQ(o.after["DMFields"], std::to_string(0x800001));
    }
    EXPECT_FALSE(Run({{"DMFields", "0"}}, [](CModifyDevmode& m) { return m.SyncICMMethod(); }).result);
}

TEST_F(ModifyDevmodeTest, ColourModeFromTheOutputColour)
{
    struct Case {
        Values given;
        bool result;
        Values changes;
    };
    const Values base = {{"OutputColor", "Color"},
                         {"LimitColorMode", "Off"},
                         {"HalftonePrint", "Off"},
                         {"ColorMode", "Color"}};
    const Case cases[] = {
        {With(base, {{"LimitColorMode", "On"}}), true, {{"OutputColor", "Gray"}, {"ColorMode", "Mono"}}},
        {With(base, {{"LimitColorMode", "On"}, {"HalftonePrint", "On"}}), true, {{"OutputColor", "Gray"}}},
        {With(base, {{"OutputColor", "Gray"}, {"ColorMode", "Color"}}), true, {{"ColorMode", "Mono"}}},
        {With(base, {{"ColorMode", "Mono"}}), true, {{"ColorMode", "Color"}}},
        // The application names the colour: gray is mono whatever the halftone setting.
        {With(base, {{"OutputColor", "Gray"}, {"HalftonePrint", "On"}, {"ApplicationSpecifyDmColor", "On"}}),
         true,
         {{"ColorMode", "Mono"}}},
        {{{"OutputColor", "Gray"}, {"ColorMode", "Color"}}, false, {}},  // no halftone setting
    };
    for (const Case& c : cases) {
        Outcome o = Run(c.given, [](CModifyDevmode& m) { return m.UpdateColorMode(); });
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.after, With(c.given, c.changes));
    }
}

TEST_F(ModifyDevmodeTest, TheApplicationsColourReachesTheOutputColour)
{
    struct Case {
        Values given;
        Values changes;
    };
    const std::string color = std::to_string(DM_COLOR);
    const Values base = {{"ApplicationSpecifyDmColor", "On"},
                         {"LimitColorMode", "Off"},
                         {"OutputColor", "Auto"},
                         {"DMFields", color},
                         {"ColorMode", "Mono"},
                         {"HalftonePrint", "Off"},
                         {"ColorSwitch", "Color"}};
    const Case cases[] = {
        {base, {{"OutputColor", "Gray"}}},
        {With(base, {{"DMFields", "0"}}), {}},                                // the application did not name a colour
        {With(base, {{"OutputColor", "Gray"}, {"ColorMode", "Color"}}), {}},  // gray is not overridden ...
        {With(base,
              {{"OutputColor", "Gray"}, {"ColorMode", "Color"}, {"AppSpecifiedColorWhenOutputColorGray", "On"}}),
         {{"OutputColor", "Auto"}}},  // ... unless the setting allows it
        {With(base, {{"OutputColor", "Gray"},
                     {"ColorMode", "Color"},
                     {"AppSpecifiedColorWhenOutputColorGray", "On"},
                     {"ColorSwitch", "Mono"}}),
         {}},
        // The application may not choose: the driver's colour is put into the public field instead.
        {With(base, {{"ApplicationSpecifyDmColor", "Off"}}), {{"ColorMode", "Color"}}},
        {With(base, {{"ApplicationSpecifyDmColor", "Off"}, {"IsSetByPrintTicket", "True"}}),
         {{"OutputColor", "Gray"}}},
        {With(base, {{"LimitColorMode", "On"}}),
         {{"ApplicationSpecifyDmColor", "Off"}, {"OutputColor", "Gray"}, {"ColorMode", "Mono"}}},
    };
    for (const Case& c : cases) {
        Outcome o = Run(c.given, [](CModifyDevmode& m) { return m.ApplyDmColor(); });
        EXPECT_TRUE(o.result);
        EXPECT_EQ(o.after, With(c.given, c.changes));
    }
}

TEST_F(ModifyDevmodeTest, ZoomAndCollateFlags)
{
    const std::string scaleAndCollate = std::to_string(DM_SCALE | DM_COLLATE | DM_COPIES);
    Outcome o = Run({{"ApplyZoomToApplication", "Off"}, {"DMFields", scaleAndCollate}},
                    [](CModifyDevmode& m) { return m.SyncApplyZoom(); });
    EXPECT_TRUE(o.result);
    EXPECT_EQ(o.after["DMFields"], std::to_string(DM_COLLATE | DM_COPIES));
    o = Run({{"ApplyZoomToApplication", "On"}, {"DMFields", "0"}},
            [](CModifyDevmode& m) { return m.SyncApplyZoom(); });
    EXPECT_EQ(o.after["DMFields"], std::to_string(DM_SCALE));
    EXPECT_FALSE(Run({{"DMFields", "0"}}, [](CModifyDevmode& m) { return m.SyncApplyZoom(); }).result);

    struct Case {
        Values given;
        bool result;
        DWORD fields;
    };
    const DWORD in = DM_COLLATE | DM_COPIES;
    const Values off = {{"Collate", "Off"}, {"MetafileSpool", "False"}, {"DMFields", std::to_string(in)}};
    const Case cases[] = {
        {off, true, DM_COPIES},
        {With(off, {{"Collate", "On"}}), true, in},
        {With(off, {{"MetafileSpool", "True"}}), true, in},
        {{{"Collate", "Off"}, {"DMFields", std::to_string(in)}}, false, in},  // no metafile-spooling setting
    };
    for (const Case& c : cases) {
        Outcome r = Run(
            c.given, [](CModifyDevmode& m) { return m.SyncCollate(nullptr, nullptr); }, CoreKind::PostScript);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.after["DMFields"], std::to_string(c.fields));
    }
}

// The printer's cached DC_COLLATE answer: a printer that collates keeps the public flag.
TEST_F(ModifyDevmodeTest, ACachedCollateAnswerKeepsTheFlag)
{
    qvp::ScopedPrinter printer = qvtest::InstallDescribedPrinter(u"QV Collate", "collate", "*ModelName: \"C\"\n");
    ASSERT_NE(printer, nullptr);
    const Values off = {{"Collate", "Off"}, {"MetafileSpool", "False"}, {"DMFields", std::to_string(DM_COLLATE)}};
    auto step = [&](CModifyDevmode& m) { return m.SyncCollate(nullptr, printer.get()); };

    EXPECT_EQ(Run(off, step, CoreKind::PostScript).after["DMFields"], "0");  // nothing cached
    for (DWORD answer : {0u, 1u}) {
        ASSERT_EQ(SetPrinterDataExW(printer.get(),
                                    u"PrinterDriverData\\DriverSettings\\Capabilities\\DC_COLLATE_LOCALMACHINE",
                                    u"Result", REG_DWORD, reinterpret_cast<const BYTE*>(&answer), sizeof answer),
                  static_cast<DWORD>(ERROR_SUCCESS));
        Outcome o = Run(off, step, CoreKind::PostScript);
        EXPECT_TRUE(o.result);
        EXPECT_EQ(o.after["DMFields"], answer ? std::to_string(DM_COLLATE) : "0") << answer;
    }
}

TEST_F(ModifyDevmodeTest, PaperSteps)
{
    // The custom size follows the public width and length only for "SpecifySize".
    const Values custom = {{"PaperSize", "SpecifySize"},
                           {"PaperWidth", "1000"},
                           {"PaperLength", "2000"},
                           {"CustomPageWidth", "0"},
                           {"CustomPageLength", "0"}};
    Outcome o = Run(custom, [](CModifyDevmode& m) { return m.SyncCustomPageSize(); });
    EXPECT_TRUE(o.result);
    EXPECT_EQ(o.after, With(custom, {{"CustomPageWidth", "1000"}, {"CustomPageLength", "2000"}}));
    o = Run(With(custom, {{"PaperSize", "A4"}}), [](CModifyDevmode& m) { return m.SyncCustomPageSize(); });
    EXPECT_EQ(o.after["CustomPageWidth"], "0");

    // Setting the paper again keeps the width and length flags when paper information is taken over.
    const Values paper = {{"PaperSize", "A4"}, {"ChangePaperInfoHandling", "On"}, {"DMFields", "2"}};
    o = Run(paper, [](CModifyDevmode& m) { return m.SyncPaperSize(); });
    EXPECT_TRUE(o.result);
    EXPECT_EQ(o.after["DMFields"], std::to_string(2 | DM_PAPERLENGTH | DM_PAPERWIDTH));
    o = Run(With(paper, {{"ChangePaperInfoHandling", "Off"}}), [](CModifyDevmode& m) { return m.SyncPaperSize(); });
    EXPECT_EQ(o.after["DMFields"], "2");

    ValuesMgr refusing;
    refusing.Given(paper);
    refusing.refused = {"PaperSize"};
    CModifyDevmode modify(&refusing, nullptr, CoreKind::Unidrv);
    EXPECT_FALSE(modify.SyncPaperSize());
    EXPECT_FALSE(modify.ReselectPaperSize());
    EXPECT_EQ(refusing.Value("DMFields"), "2");
}

TEST_F(ModifyDevmodeTest, PaperSizeForAPublicPaperNumber)
{
    ValuesMgr mgr;
    mgr.AddFeature("PaperSize", {"Letter", "A4Other", "A4"});
    mgr.SetOptionText("PaperSize", "Letter", "FormID", "1");
    mgr.SetOptionSize("PaperSize", "Letter", "PaperDimension", 215900, 279400);
    mgr.SetOptionText("PaperSize", "A4Other", "FormID", "9");
    mgr.SetOptionSize("PaperSize", "A4Other", "PaperDimension", 210000, 290000);
    mgr.SetOptionText("PaperSize", "A4", "FormID", "65545");  // 9 in its low 16 bits
    mgr.SetOptionSize("PaperSize", "A4", "PaperDimension", 210000, 297000);
    CModifyDevmode modify(&mgr, nullptr, CoreKind::Unidrv);

    struct Case {
        const char* width;
        const char* length;
        uint16_t number;
        const char* option;
    };
    const Case cases[] = {
        {"2100", "2970", 9, "A4"},     {"2100", "2969", 9, "-"}, {"2100", "2900", 9, "A4Other"},
        {"2159", "2794", 1, "Letter"}, {"2100", "2970", 1, "-"},
    };
    for (const Case& c : cases) {
        mgr.Given({{"PaperWidth", c.width}, {"PaperLength", c.length}});
        std::string option;
        EXPECT_EQ(modify.FindPaperSizeForDmPaper(c.number, &option) ? option : "-", c.option)
            << c.number << " " << c.width << "x" << c.length;
    }
}

TEST_F(ModifyDevmodeTest, WithoutASourceEveryStepFailsButTheCustomSize)
{
    CModifyDevmode modify(nullptr, nullptr, CoreKind::Unidrv);
    std::string text;
    int number = 0;
    EXPECT_EQ(modify.GetValueText("PaperSize", &text), E_FAIL);
    EXPECT_EQ(modify.GetValueInt("DMFields", &number), E_FAIL);
    EXPECT_EQ(modify.SetValueText("PaperSize", "A4"), E_FAIL);
    EXPECT_EQ(modify.SetValueInt("DMFields", 1), E_FAIL);
    EXPECT_FALSE(modify.SyncTrueTypeOption("TTOption"));
    EXPECT_FALSE(modify.SyncInputBin("InputBin"));
    EXPECT_FALSE(modify.SyncICMMethod());
    EXPECT_FALSE(modify.UpdateColorMode());
    EXPECT_FALSE(modify.ApplyDmColor());
    EXPECT_FALSE(modify.SyncApplyZoom());
    EXPECT_FALSE(modify.SyncCollate(nullptr, nullptr));
    EXPECT_TRUE(modify.SyncCustomPageSize());
    EXPECT_FALSE(modify.SyncPaperSize());
    EXPECT_FALSE(modify.ReselectPaperSize());
    EXPECT_FALSE(modify.FindPaperSizeForDmPaper(9, &text));
    EXPECT_FALSE(modify.ApplyPublicDevmode());
    EXPECT_FALSE(modify.UpdatePublicDevmode());
}

// A lite access whose values the test sets and whose customization lock refuses every change (S_FALSE).
class LockedLite : public CDMLiteAccess {
public:
    LockedLite() : CDMLiteAccess(nullptr, nullptr, nullptr, nullptr, nullptr, CoreKind::Unidrv) {}
    HRESULT GetFeatureValue(const std::string& feature, std::string* option) override
    {
        auto it = values.find(feature);
        if (it == values.end()) return E_FAIL;
        *option = it->second;
        return S_OK;
    }
    HRESULT GetFeatureValueInt(const std::string& feature, int32_t* value) override
    {
        auto it = values.find(feature);
        if (it == values.end()) return E_FAIL;
        *value = std::stoi(it->second);
        return S_OK;
    }
    HRESULT SetFeatureValue(const std::string&, const std::string&) override { return S_FALSE; }
    HRESULT SetFeatureValueInt(const std::string&, int32_t) override { return S_FALSE; }
    Values values;
};

// A change that the administrator's lock refused did not happen: the step that needed it fails.
TEST_F(ModifyDevmodeTest, AChangeRefusedByALockFailsTheStep)
{
    LockedLite lite;
    lite.values = {{"TrueTypeFont", "UseTrueTypeFont"},
                   {"TTOption", "SubDev"},
                   {"PDLKind", "PCL"},
                   {"ApplyZoomToApplication", "On"},
                   {"DMFields", "0"}};
    CModifyDevmode modify(nullptr, &lite, CoreKind::Unidrv);
    EXPECT_EQ(modify.SetValueText("TTOption", "Bitmap"), E_FAIL);
    EXPECT_FALSE(modify.SyncTrueTypeOption("TTOption"));
    EXPECT_FALSE(modify.SyncApplyZoom());
    int fields = -1;
    EXPECT_EQ(modify.GetValueInt("DMFields", &fields), S_OK);
    EXPECT_EQ(fields, 0);
    // Nothing to change is no failure.
    lite.values["TTOption"] = "Bitmap";
    EXPECT_TRUE(modify.SyncTrueTypeOption("TTOption"));
}

// The composite operations run every step even after one failed, and AND the results.
TEST_F(ModifyDevmodeTest, CompositeOperationsRunEveryStep)
{
    Country("1");
    const Values unidrv = {
        {"PDLKind", "PCL"},      {"TrueTypeFont", "UseTrueTypeFont"},
        {"TTOption", "SubDev"},  {"ImageAdjustmentMode", "ICMAdjustment"},
        {"ICMMethod", "None"},   {"DMFields", "0"},
        {"OutputColor", "Gray"}, {"HalftonePrint", "Off"},
        {"ColorMode", "Color"},  {"ApplyZoomToApplication", "On"},
        {"PaperSize", "A4"},
        // no "PaperTraySelectionMethod": the input-bin step fails
    };
    Outcome o = Run(unidrv, [](CModifyDevmode& m) { return m.ApplyPublicDevmode(); });
    EXPECT_FALSE(o.result);
    EXPECT_EQ(o.after, With(unidrv, {{"TTOption", "Bitmap"},
                                     {"ICMMethod", "System"},
                                     {"ColorMode", "Mono"},
                                     {"DMFields", std::to_string(DM_ICMMETHOD | DM_SCALE)}}));

    o = Run(With(unidrv, {{"PaperTraySelectionMethod", "Printer"}}),
            [](CModifyDevmode& m) { return m.ApplyPublicDevmode(); });
    EXPECT_TRUE(o.result);

    // Under the PostScript core only collation and the paper are synchronised.
    const Values ps = {{"Collate", "Off"},
                       {"MetafileSpool", "False"},
                       {"DMFields", std::to_string(DM_COLLATE)},
                       {"PaperSize", "A4"},
                       {"TrueTypeFont", "UseTrueTypeFont"},
                       {"TTOption", "SubDev"}};
    o = Run(
        ps, [](CModifyDevmode& m) { return m.ApplyPublicDevmode(); }, CoreKind::PostScript);
    EXPECT_TRUE(o.result);
    EXPECT_EQ(o.after, With(ps, {{"DMFields", "0"}}));
}

// The number of copies the settings hold goes into dmCopies, marked valid, where the public part has the field and
// the field can hold the number; the DEVMODE is left as it was otherwise.
TEST_F(ModifyDevmodeTest, CopiesReachThePublicFieldWhereItCanHoldThem)
{
    const struct {
        const char* name;
        const char* copies;  // null: no "Copies" setting
        WORD dmSize;
        bool result;
        SHORT dmCopies;
        DWORD dmFields;
    } kCases[] = {
        {"seven", "7", sizeof(DEVMODEW), true, 7, DM_COPIES | DM_ORIENTATION},
        {"the most a SHORT holds", "32767", sizeof(DEVMODEW), true, 32767, DM_COPIES | DM_ORIENTATION},
        {"none", "0", sizeof(DEVMODEW), false, 1, DM_ORIENTATION},
        {"negative", "-3", sizeof(DEVMODEW), false, 1, DM_ORIENTATION},
        {"more than a SHORT holds", "40000", sizeof(DEVMODEW), false, 1, DM_ORIENTATION},
        {"no setting", nullptr, sizeof(DEVMODEW), true, 1, DM_ORIENTATION},
        // An older public part that ends before dmCopies (at byte 86) has no field to write.
        {"a public part without the field", "7", 80, false, 1, DM_ORIENTATION},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ValuesMgr mgr;
        if (c.copies) mgr.Given({{"Copies", c.copies}});
        DEVMODEW dm{};
        dm.dmSize = c.dmSize;
        dm.dmFields = DM_ORIENTATION;
        dm.dmCopies = 1;
        mgr.SetPublicDevmode(&dm);
        CModifyDevmode modify(&mgr, nullptr, CoreKind::Unidrv);
        EXPECT_EQ(modify.SyncCopies(), c.result);
        EXPECT_EQ(dm.dmCopies, c.dmCopies);
        EXPECT_EQ(dm.dmFields, c.dmFields);
    }
    // The printer's sheet has no public DEVMODE: nothing to keep in step.
    ValuesMgr mgr;
    mgr.Given({{"Copies", "7"}});
    CModifyDevmode modify(&mgr, nullptr, CoreKind::Unidrv);
    EXPECT_TRUE(modify.SyncCopies());
}

// The sample printer through the real manager, under each core: the public paper fields follow the paper
// feature and the reverse, the colour mode follows the output colour, and collation follows its rules.
class SampleModifyTest : public qvtest::DescriptionTest, public ::testing::WithParamInterface<qvp::CoreKind> {
protected:
    void SetUp() override
    {
        DescriptionTest::SetUp();
        CopySample(qvtest::kSampleMainDescription);
        for (const char* f : qvtest::kSampleDescriptionIncludes) CopySample(f);
        for (const char* f : {"qvsample.cfg", "qvsample.gpd", "qvsample.ppd"}) CopySample(f);
        // The colour and spooling settings the synchronisation reads, which the sample itself does not have.
        std::ofstream(DriverPath("qvsample.dxd"), std::ios::app) << R"(
*Feature: OutputColor
{
    *InputType: PickOne
    *DefaultOption: Auto
    *Option: Auto
    *Option: Color
    *Option: Gray
}
*Feature: HalftonePrint
{
    *InputType: PickOne
    *DefaultOption: Off
    *Option: Off
    *Option: On
}
*Feature: MetafileSpool
{
    *InputType: PickOne
    *DefaultOption: False
    *Option: False
    *Option: True
}
)";
        std::filesystem::copy_file(qvtest::SourceDir() + "/models/qvsample/qvsample_res.json",
                                   DriverPath("qvsample_res.dll"));
        // The bundle's picture files lie beside it.
        std::filesystem::copy_file(qvtest::SourceDir() + "/models/qvsample/customform_shared.bmp",
                                   DriverPath("customform_shared.bmp"));
        printer_ = AddPrinter("QV Sample", "QV Sample Printer", {"qvsample.dxd", "qvsample.cfg", "qvsample_res.dll"});
        description_ = loader_.GetDescription(printer_);
        ASSERT_NE(description_, nullptr);
        std::string error;
        const char* core = GetParam() == qvp::CoreKind::Unidrv ? "qvsample.gpd" : "qvsample.ppd";
        bound_ = qvhost::BoundManager::Open(description_, printer_, GetParam(), qvp::ImportHostPath(DriverPath(core)),
                                            &error);
        ASSERT_NE(bound_, nullptr) << error;
        ASSERT_EQ(Manager().Initialize(1), S_OK);
    }

    CDeviceModelMgr& Manager() { return bound_->Manager(); }
    DEVMODEW& Public() { return *bound_->Core().Devmode(); }
    CoreKind Core() const { return GetParam() == qvp::CoreKind::Unidrv ? CoreKind::Unidrv : CoreKind::PostScript; }
    std::string Option(const char* feature)
    {
        std::string option;
        return SUCCEEDED(Manager().GetOption(std::string(feature), &option)) ? option : "(failed)";
    }

    HANDLE printer_ = nullptr;
    CDXDSingleton loader_;
    CDeviceDescription_PlugIn* description_ = nullptr;
    std::unique_ptr<qvhost::BoundManager> bound_;
};

TEST_P(SampleModifyTest, PublicPaperFollowsThePaperFeature)
{
    ASSERT_EQ(Manager().SetOption(std::string("PaperSize"), std::string("A5")), S_OK);
    ASSERT_EQ(Public().dmPaperSize, DMPAPER_A5);
    // An application writes another paper into the public DEVMODE; applying the settings puts it back.
    Public().dmPaperSize = DMPAPER_LETTER;
    CModifyDevmode modify(&Manager(), nullptr, Core());
    modify.ApplyPublicDevmode();
    EXPECT_EQ(Public().dmPaperSize, DMPAPER_A5);
    EXPECT_EQ(Option("PaperSize"), "A5");
}

// The copies the sheet shows (the description's "Copies", kept in the private part) reach dmCopies when the
// settings are applied, under either core.
TEST_P(SampleModifyTest, CopiesReachThePublicDevmodeWhenTheSettingsAreApplied)
{
    Public().dmCopies = 1;
    Public().dmFields &= ~DWORD{DM_COPIES};
    ASSERT_EQ(Manager().SetOption(std::string("Copies"), 7), S_OK);
    EXPECT_EQ(Public().dmCopies, 1) << "the description's feature is not the public field";
    CModifyDevmode modify(&Manager(), nullptr, Core());
    modify.ApplyPublicDevmode();
    EXPECT_EQ(Public().dmCopies, 7);
    EXPECT_NE(Public().dmFields & DM_COPIES, 0u);
    EXPECT_EQ(Option("Copies"), "7");
}

TEST_P(SampleModifyTest, ThePaperOfTheLastMergeReachesThePaperFeature)
{
    ASSERT_EQ(Manager().SetOption(std::string("PaperSize"), std::string("A5")), S_OK);
    // The last merge brought A4 from the application, with its size in tenths of a millimetre as the core
    // measures it, rounded: the GPD's A4 is 9921 x 14031 in 1200ths of an inch (209.9945 x 296.9895 mm), the
    // PPD's 595 x 842 points (209.903 x 297.039 mm).
    Manager().SetDevmodePaperSize(DMPAPER_A4, 1);
    Public().dmPaperWidth = Core() == CoreKind::Unidrv ? 2100 : 2099;
    Public().dmPaperLength = 2970;
    CModifyDevmode modify(&Manager(), nullptr, Core());
    modify.UpdatePublicDevmode();
    EXPECT_EQ(Option("PaperSize"), "A4");
    EXPECT_EQ(Public().dmPaperSize, DMPAPER_A4);

    // Without DM_PAPERSIZE in that merge the feature keeps its paper.
    ASSERT_EQ(Manager().SetOption(std::string("PaperSize"), std::string("A5")), S_OK);
    Manager().SetDevmodePaperSize(DMPAPER_A4, 0);
    CModifyDevmode again(&Manager(), nullptr, Core());
    again.UpdatePublicDevmode();
    EXPECT_EQ(Option("PaperSize"), "A5");
}

TEST_P(SampleModifyTest, ColourAndCollationFollowTheirFeatures)
{
    CModifyDevmode modify(&Manager(), nullptr, Core());
    if (Core() == CoreKind::Unidrv) {
        ASSERT_EQ(Manager().SetOption(std::string("OutputColor"), std::string("Gray")), S_OK);
        EXPECT_TRUE(modify.UpdateColorMode());
        EXPECT_EQ(Option("ColorMode"), "Mono");
        // The colour mode is the core's, and so the public DEVMODE's.
        EXPECT_EQ(Public().dmColor, DMCOLOR_MONOCHROME);
        ASSERT_EQ(Manager().SetOption(std::string("OutputColor"), std::string("Color")), S_OK);
        EXPECT_TRUE(modify.UpdateColorMode());
        EXPECT_EQ(Option("ColorMode"), "Color");
        EXPECT_EQ(Public().dmColor, DMCOLOR_COLOR);
        return;
    }
    // PostScript: an uncollated job without metafile spooling loses DM_COLLATE.
    ASSERT_EQ(Manager().SetOption(std::string("Collate"), std::string("Off")), S_OK);
    Public().dmFields |= DM_COLLATE;
    EXPECT_TRUE(modify.ApplyPublicDevmode());
    EXPECT_EQ(Public().dmFields & DM_COLLATE, 0u);
    ASSERT_EQ(Manager().SetOption(std::string("MetafileSpool"), std::string("True")), S_OK);
    Public().dmFields |= DM_COLLATE;
    EXPECT_TRUE(modify.ApplyPublicDevmode());
    EXPECT_NE(Public().dmFields & DM_COLLATE, 0u);
}

// Over the lite DEVMODE access, as the DevMode operations use it after a merge: the core's own settings and the
// public fields of the DEVMODE pair are read and written without a device model.
TEST_P(SampleModifyTest, OverTheLiteAccessTheCoresSettingsAreUsed)
{
    qvp::ComPtr<IPrintCoreHelper> helper;
    if (Core() == CoreKind::Unidrv) helper.Attach(bound_->Core().CreateUniHelper());
    else helper.Attach(bound_->Core().CreatePSHelper());
    ASSERT_TRUE(helper);
    DEVMODEW* devmode = &Public();
    const DWORD size = devmode->dmSize + devmode->dmDriverExtra;
    CDMLiteAccess lite(printer_, description_, devmode, nullptr, helper.get(), Core());
    ASSERT_TRUE(lite.LoadItemTables(false));
    CModifyDevmode modify(nullptr, &lite, Core());

    // The paper is set again through the core, which writes the public paper number.
    const PRINT_FEATURE_OPTION a5{Core() == CoreKind::Unidrv ? "PaperSize" : "PageSize", "A5"};
    DWORD written = 0, result = 0;
    ASSERT_EQ(helper->SetOptions(devmode, size, FALSE, &a5, 1, &written, &result), S_OK);
    devmode->dmPaperSize = DMPAPER_LETTER;
    EXPECT_TRUE(modify.ReselectPaperSize());
    EXPECT_EQ(devmode->dmPaperSize, DMPAPER_A5);

    // Collation off: the core's metafile spooling keeps DM_COLLATE, without it the flag goes.
    devmode->dmCollate = DMCOLLATE_FALSE;
    for (const char* spooling : {"True", "False"}) {
        const PRINT_FEATURE_OPTION pair{"%MetafileSpooling", spooling};
        if (Core() == CoreKind::PostScript) {
            ASSERT_EQ(helper->SetOptions(devmode, size, FALSE, &pair, 1, &written, &result), S_OK);
        }
        devmode->dmFields |= DM_COLLATE;
        EXPECT_TRUE(modify.SyncCollate(helper.get(), nullptr)) << spooling;
        // The GPD core has no metafile-spooling setting, which counts as off.
        const bool kept = Core() == CoreKind::PostScript && std::string(spooling) == "True";
        EXPECT_EQ((devmode->dmFields & DM_COLLATE) != 0, kept) << spooling;
    }
    // Without the core helper the plug-in's "MetafileSpool" feature answers; it is stored nowhere the lite
    // access reads, so the step fails and leaves the flag.
    devmode->dmFields |= DM_COLLATE;
    EXPECT_FALSE(modify.SyncCollate(nullptr, nullptr));
    EXPECT_NE(devmode->dmFields & DM_COLLATE, 0u);
}

INSTANTIATE_TEST_SUITE_P(BothCores, SampleModifyTest,
                         ::testing::Values(qvp::CoreKind::Unidrv, qvp::CoreKind::PostScript), [](const auto& info) {
                             return std::string(info.param == qvp::CoreKind::Unidrv ? "Unidrv" : "PostScript");
                         });

}  // namespace
}  // namespace Qvpf
