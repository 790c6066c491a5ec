/*
 * Tests features whose current option or default is worked out from other features, locale and
 * system settings, paper sizes or the driver's pre-configuration file. A test fills a fake manager
 * with the options of other features and a fake model with stored values, builds the feature over
 * both and compares the text that comes back. Several features hold the first default they
 * compute, so a setting has to be made before the first query, and a changed setting shows only in
 * a new feature object. The last fixture adds a printer with a configuration file to show its
 * entries winning over the country rules.
 */
#include "framework/features/Feature_Derived.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "framework/features/Feature_System.h"
#include "qvplatform/Platform.h"
#include "support/DescriptionFixture.h"
#include "support/FakeDeviceModel.h"
#include "support/MapDeviceModelMgr.h"
#include "support/PaperModelMgr.h"
#include "support/TempRoot.h"

namespace {

using qvtest::FakeDeviceModel;

// Features made here keep working on manager_ and models_, so they must not outlive the fixture.
// Tests hold them as locals, which are destroyed first.
class DerivedFeatureTest : public qvtest::RootedTest {
protected:
    void SetUp() override { own_ = models_.Add(0); }

    template <class T>
    std::unique_ptr<T> Make(const std::string& name)
    {
        // The name serves twice: the feature is told it, and it selects the node in the own model,
        // so stored values and attributes must be entered under that same name.
        return std::make_unique<T>(&manager_, &models_, name.c_str(), own_->Node(name), 0);
    }
    // Gives other features of the manager these current options.
    void Set(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        // Each feature gets a one-entry option list, which makes that entry the current one.
        // Setting a name again replaces its option, while features not named keep theirs.
        for (const auto& [feature, option] : values) manager_.AddFeature(feature, {option});
    }
    // The result code is checked without stopping the test. A null option becomes an empty string,
    // so a failing call can be compared like any other.
    static std::string Current(Qvpf::CFeature* feature, HRESULT expected = S_OK)
    {
        PCSTR option = nullptr;
        EXPECT_EQ(feature->GetCurrentOption(&option), expected);
        return option ? option : "";
    }
    static std::string Default(Qvpf::CFeature* feature)
    {
        DWORD type = 0, size = 0;
        PBYTE value = nullptr;
        // A failed query and a value of another type both give "<fail>", which no test expects, so
        // either one shows up as a mismatch in the caller.
        if (feature->GetAttribute("DefaultOption", &type, &value, &size) != S_OK || type != 5) return "<fail>";
        std::string text = reinterpret_cast<char*>(value);
        // The reported size counts the terminating zero: "Kai" has to come with size 4.
        EXPECT_EQ(size, text.size() + 1);
        return text;
    }

    qvtest::MapDeviceModelMgr manager_;
    qvtest::FakeModelContainer models_;
    FakeDeviceModel* own_ = nullptr;
};

TEST_F(DerivedFeatureTest, FunctionSettingsSummarisesFinishing)
{
    struct Case {
        // The array behind this list lives as long as the table because the member is initialised
        // directly by aggregate braces. With a constructor taking the list, it would be gone
        // before the loop runs.
        std::initializer_list<std::pair<const char*, const char*>> settings;
        const char* expected;
    };
    // Rows with several settings pin down the precedence. Combinations with offset stacking come
    // first, then punch beats staple, staple beats folding, and FoldingType beats ZFoldHalfSheet.
    // Covers and separators count only with the interposer as their tray, so a front cover from
    // Tray1 adds nothing. "None", "Off" and "False" count as not set.
    const Case cases[] = {
        {{}, "FS_Default"},
        {{{"OffsetStacking", "Shift"}, {"PunchHoleInMenu", "2Holes"}, {"ZFoldHalfSheet", "On"}},
         "FS_ZFold_Punch_Offset"},
        {{{"OffsetStacking", "Shift"}, {"PunchHoleInMenu", "2Holes"}}, "FS_Punch_Offset"},
        {{{"OffsetStacking", "Shift"}, {"ZFoldHalfSheet", "On"}}, "FS_ZFold_Offset"},
        {{{"OffsetStacking", "Shift"}, {"PunchHoleInMenu", "None"}}, "FS_Offset"},
        {{{"OffsetStacking", "None"}, {"PunchHoleInMenu", "2Holes"}, {"StapleInMenu", "Left"}}, "FS_Punch"},
        {{{"StapleInMenu", "Left"}, {"FoldingType", "BiFoldMutiple"}}, "FS_Staple"},
        {{{"StapleInMenu", "Off"}, {"FoldingType", "BiFoldAndStapleMultiple"}}, "FS_SaddleStaple"},
        {{{"FoldingType", "BiFoldMutiple"}}, "FS_BiFold"},
        {{{"FoldingType", "ZTriFoldSingleOutside"}, {"ZFoldHalfSheet", "On"}}, "FS_CFold"},
        {{{"FoldingType", "None"}, {"ZFoldHalfSheet", "On"}}, "FS_ZFold"},
        {{{"AddFrontCover", "On"},
          {"FrontCoverTray", "Tray1"},
          {"InsertSeparators", "True"},
          {"SeparatorTray", "Interposer"}},
         "FS_Interposer"},
        {{{"AddBackCover", "On"}, {"BackCoverTray", "Tray1"}, {"Stacker", "True"}}, "FS_HCStacker"},
        {{{"Stacker", "False"}}, "FS_Default"},
    };
    for (const Case& c : cases) {
        // A fresh manager for each row keeps the options of earlier rows from leaking into the
        // summary.
        qvtest::MapDeviceModelMgr manager;
        for (const auto& [name, option] : c.settings) manager.AddFeature(name, {option});
        Qvpf::CFeature_FunctionSettings feature(&manager, &models_, "FunctionSettings",
                                                own_->Node("FunctionSettings"), 0);
        EXPECT_EQ(Current(&feature), c.expected);
    }

    // In a DEVMODE the stored value is read.
    own_->current["FunctionSettings"] = "FS_Staple";
    auto feature = Make<Qvpf::CFeature_FunctionSettings>("FunctionSettings");
    DEVMODEW devmode{};
    PCSTR option = nullptr;
    // The fixture's manager holds no finishing features, so a computed summary would be
    // "FS_Default". "FS_Staple" can only be the model's stored value.
    ASSERT_EQ(feature->GetCurrentOptionFor(&devmode, sizeof devmode, &option), S_OK);
    EXPECT_STREQ(option, "FS_Staple");
}

TEST_F(DerivedFeatureTest, TrueTypeFontDefaultFollowsTheUserCountryForPcl)
{
    // "Download" is the description's own default. It differs from every expected value in the
    // table, so a PCL row that fell through to it would fail.
    own_->featureAttributes[{"TTOption", "DefaultOption"}] = "Download";
    own_->featureAttributes[{"TrueTypeFont", "DefaultOption"}] = "Download";
    Set({{"PDLKind", "PCL"}});
    struct Case {
        const char* country;
        const char* feature;
        const char* expected;
    };
    // Country "49" appears twice because the answer also depends on the feature's name: the same
    // choice is spelled "SubDev" for one and "UseTrueTypeFontReplacePrinterFont" for the other.
    const Case cases[] = {
        {"7", "TTOption", "Bitmap"},
        {"30", "TrueTypeFont", "UseTrueTypeFont"},
        {"49", "TTOption", "SubDev"},
        {"49", "TrueTypeFont", "UseTrueTypeFontReplacePrinterFont"},
    };
    for (const Case& c : cases) {
        qvp::SetSetting("locale.icountry", c.country);
        // A new object for each row is needed, since the default of the previous one is already
        // fixed.
        auto feature = Make<Qvpf::CFeature_TrueTypeFont>(c.feature);
        EXPECT_EQ(Default(feature.get()), c.expected) << c.country << " " << c.feature;
        // Held once computed.
        qvp::SetSetting("locale.icountry", c.country == std::string("7") ? "49" : "7");
        // The country has been switched to one that gives another answer, for instance from "7" to
        // "49", yet the first result must stay.
        EXPECT_EQ(Default(feature.get()), c.expected);
    }

    Set({{"PDLKind", "PostScript"}});
    auto feature = Make<Qvpf::CFeature_TrueTypeFont>("TTOption");
    // The last row left the country at "7", which under PCL would give "Bitmap". With PostScript
    // the country is ignored and the description's default comes through.
    EXPECT_EQ(Default(feature.get()), "Download");
}

TEST_F(DerivedFeatureTest, LocaleAndSettingDefaults)
{
    qvp::SetSetting("locale.imeasure", "0");
    auto units = Make<Qvpf::CFeature_Units>("Units");
    auto binding = Make<Qvpf::CFeature_Units>("PerfectBindingUnits");
    EXPECT_EQ(Default(units.get()), "Millimeter");
    // Both names must be queried before the measure changes, because the value is fixed by the
    // first query and not by construction.
    EXPECT_EQ(Default(binding.get()), "Millimeter");
    qvp::SetSetting("locale.imeasure", "1");
    EXPECT_EQ(Default(units.get()), "Millimeter");  // held
    // The temporary feature lives until the end of this statement, and Default returns a copy of
    // the text, so nothing refers to it afterwards.
    EXPECT_EQ(Default(Make<Qvpf::CFeature_Units>("Units").get()), "Inches");

    // Computed anew on every query; a feature that cannot be read counts as not set.
    auto preview = Make<Qvpf::CFeature_PreviewInColor>("wmPreviewInColor");
    // Neither colour feature exists in the manager yet, and that counts as colour.
    EXPECT_EQ(Default(preview.get()), "On");
    Set({{"OutputColor", "Gray"}});
    EXPECT_EQ(Default(preview.get()), "Off");
    Set({{"OutputColor", "Color"}, {"ColorSwitch", "Mono"}});
    // Either feature alone is enough to turn the preview off: OutputColor is back to "Color", but
    // ColorSwitch is "Mono".
    EXPECT_EQ(Default(preview.get()), "Off");
    Set({{"ColorSwitch", "Auto"}});
    // Only ColorSwitch was replaced. OutputColor is still "Color" from the step before, so nothing
    // speaks against colour any more.
    EXPECT_EQ(Default(preview.get()), "On");

    // Without a pre-configuration that shows it, independent scaling is off whatever is stored.
    own_->current["IndependentScaling"] = "On";
    auto scaling = Make<Qvpf::CFeature_IndependentScaling>("IndependentScaling");
    EXPECT_EQ(Current(scaling.get()), "Off");
}

TEST_F(DerivedFeatureTest, ZoomFitsThePaperToTheOutputPaperWhileTheApplicationZoomIsOff)
{
    // This manager can hold paper measurements, so the test uses it in place of the fixture's
    // manager_ and builds the feature by hand instead of through Make.
    qvtest::PaperModelMgr m;
    m.Set("PDLKind", "RKQ");
    // Sizes are in micrometres: 210000 x 297000 is 210 x 297 mm.
    for (auto [paper, width, length] : {std::tuple{"A4", 210000, 297000}, std::tuple{"A3", 297000, 420000}}) {
        m.SetSize("PaperSize", paper, "PaperDimension", width, length);
        m.SetRect("PaperSize", paper, "ImageableArea", 4000, length - 4000, width - 4000, 4000);
    }
    m.SetText("PaperSize", "A4", "*PrintableOrigin:", "PAIR(96, 96)");
    // A3 has half the origin in its second direction: 48/1200 inch is 1016 micrometres, so its
    // printable length is 420000 - 2 * 1016 = 417968.
    m.SetText("PaperSize", "A3", "*PrintableOrigin:", "PAIR(96, 48)");
    m.Set("PaperSize", "A4");
    m.Set("OutputPaperSize", "A3");
    m.Set("ApplicationZoom", "Off");
    // The stored "100" is the answer for the case where the application zoom is on. It must not
    // show through while the zoom is computed.
    own_->current["SpecifyZoomValue"] = "100";
    Qvpf::CFeature_SpecifyZoomValue zoom(&m, &models_, "SpecifyZoomValue", own_->Node("SpecifyZoomValue"), 0);
    // Origins of 96/1200 inch (2.032 mm) on each side: A4 prints 205936 x 292936, A3 292936 x 417968;
    // 292936 / 205936 gives 142 %, 417968 / 292936 gives 142 %.
    EXPECT_EQ(Current(&zoom), "142");
    DEVMODEW devmode{};
    PCSTR option = nullptr;
    // Unlike the finishing summary, the zoom is computed for a DEVMODE as well, and the stored
    // "100" is passed over.
    ASSERT_EQ(zoom.GetCurrentOptionFor(&devmode, sizeof devmode, &option), S_OK);
    EXPECT_STREQ(option, "142");

    m.Set("OutputPaperSize", "Unmeasured");
    // An output paper without measurements makes the read fail instead of falling back to the
    // stored value.
    Current(&zoom, E_FAIL);
    m.Set("ApplicationZoom", "On");
    // The output paper is still unmeasured, so success here shows that the papers are not
    // consulted once the application zoom is on.
    EXPECT_EQ(Current(&zoom), "100");
}

TEST_F(DerivedFeatureTest, RegionalPaperDefaultsFollowTheUserCountry)
{
    qvp::SetSetting("locale.icountry", "852");
    auto regional = Make<Qvpf::CFeature_RegionalPaperSetting>("RegionalPaperSetting");
    auto sw = Make<Qvpf::CFeature_SwitchPaperSize>("SwitchPaperSize");
    // Both defaults must be read before the country changes, or there would be no held value to
    // check.
    EXPECT_EQ(Default(regional.get()), "Kai");
    EXPECT_EQ(Default(sw.get()), "GCO");
    qvp::SetSetting("locale.icountry", "3");  // no row
    EXPECT_EQ(Default(sw.get()), "GCO");      // held
    // A country without a row is no error: each feature has its own general default, here
    // "Legal13" and, below, "Taiwan".
    EXPECT_EQ(Default(Make<Qvpf::CFeature_RegionalPaperSetting>("RegionalPaperSetting").get()), "Legal13");
    EXPECT_EQ(Default(Make<Qvpf::CFeature_SwitchPaperSize>("SwitchPaperSize").get()), "Taiwan");
}

TEST_F(DerivedFeatureTest, MarginShiftPositionIgnoresTheLockOnlyForPlainReadsAndWrites)
{
    // The lock takes three parts: a customized driver, the "NotChange" flag and the customized
    // default "Left". The stored "Top" differs from it, so each read shows which source answered.
    manager_.customizedDriver = true;
    own_->featureAttributes[{"MarginShiftPosition", "*CustomizeFlag:"}] = "NotChange";
    own_->featureAttributes[{"MarginShiftPosition", "*CustomizedDefault:"}] = "Left";
    own_->current["MarginShiftPosition"] = "Top";
    auto feature = Make<Qvpf::CFeature_MarginShiftPosition>("MarginShiftPosition");
    EXPECT_EQ(Current(feature.get()), "Top");
    DWORD result = 0;
    EXPECT_EQ(feature->SetCurrentOption("Right", &result), S_OK);
    EXPECT_EQ(own_->current["MarginShiftPosition"], "Right");
    PCSTR option = nullptr;
    ASSERT_EQ(feature->GetCurrentOptionFor(nullptr, 0, &option), S_OK);
    // The model holds "Right" by now, so "Left" can only be the locked value.
    EXPECT_STREQ(option, "Left");
    PRINT_FEATURE_OPTION pair = {"MarginShiftPosition", "Top"};
    DWORD written = 0;
    // S_FALSE passes a SUCCEEDED test, so a caller has to compare with S_OK to notice that the
    // lock was in the way.
    EXPECT_EQ(feature->SetCurrentOptionFor(nullptr, 0, FALSE, &pair, 1, &written, &result), S_FALSE);
}

TEST_F(DerivedFeatureTest, SystemFeatures)
{
    Qvpf::CFeature_OSType os(&manager_, &models_, "OSType", 0);
    struct Case {
        const char* version;
        const char* expected;
    };
    // Version 6.3 still counts as "WindowsVista". A version older than 5.0 has no option, and the
    // null in its row stands for a failing read.
    const Case cases[] = {{"5.0.2195", "Windows2000"},        {"5.1.2600", "WindowsXP"},
                          {"5.2.3790", "Windows2003"},        {"6.3.9600", "WindowsVista"},
                          {"10.0.19045", "Windows10OrLater"}, {"4.0.1381", nullptr}};
    for (const Case& c : cases) {
        // One object serves all rows, so the version has to be looked up on every read and not
        // held like the locale defaults.
        qvp::SetSetting("os.version", c.version);
        EXPECT_EQ(Current(&os, c.expected ? S_OK : E_FAIL), c.expected ? c.expected : "") << c.version;
    }
    PCSTR* options = nullptr;
    DWORD count = 0;
    ASSERT_EQ(os.GetOptionList(&options, &count, 0), S_OK);
    // Five is the number of rows above that have an option; the unknown version adds none.
    EXPECT_EQ(count, 5u);

    Qvpf::CFeature_CPUType cpu(&manager_, &models_, "CPUType", 0);
#if defined(__x86_64__)
    EXPECT_EQ(Current(&cpu), "AMD64");
#else
    Current(&cpu, E_FAIL);  // an architecture the feature does not know
#endif

    Qvpf::CFeature_PluginType plugin(&manager_, &models_, "PluginType", 0);
    // The plug-in type follows the container's flag at the time of the call, so flipping it
    // changes the answer of the same object.
    EXPECT_EQ(Current(&plugin), "UniDrv");
    models_.unidrv = false;
    EXPECT_EQ(Current(&plugin), "PScript");
    ASSERT_EQ(plugin.GetOptionList(&options, &count, 0), S_OK);
    // The list must be known to have two entries before the second one is read.
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(options[1], "UniDrv");
    DWORD result = 0;
    // The type is a fact about the driver and cannot be chosen, not even by writing an option from
    // its own list.
    EXPECT_EQ(plugin.SetCurrentOption("UniDrv", &result), E_FAIL);
}

}  // namespace

namespace {

// Defaults and display from the driver's pre-configuration file.
class PreConfiguredFeatureTest : public qvtest::DescriptionTest {};

TEST_F(PreConfiguredFeatureTest, PreConfigurationComesBeforeLocaleAndCountry)
{
    // Each entry steers one feature below: the font entry gives "UsePrinterFont", the paper
    // setting "Inch", the enforced switch "Taiwan", and the display entry lets the stored scaling
    // through.
    WriteDriverFile("model.cfg",
                    "[DEFAULT]\nFont_subst.default=2\nPaper_Setting.default=4\n"
                    "Paper_Switch_8K16K.enforced=0\nIndependentScaling.display=show\n");
    HANDLE printer = AddPrinter("Configured", "Configured Driver", {"model.cfg"});
    qvtest::MapDeviceModelMgr manager;
    manager.SetPrinter(printer);
    // PCL is the case in which the country decides the font default, so the file has a country
    // rule to override.
    manager.AddFeature("PDLKind", {"PCL"});
    qvtest::FakeModelContainer models;
    FakeDeviceModel* own = models.Add(0);
    own->current["IndependentScaling"] = "On";
    qvp::SetSetting("locale.icountry", "852");

    auto defaultOf = [](Qvpf::CFeature& feature) {
        DWORD type = 0, size = 0;
        PBYTE value = nullptr;
        return feature.GetAttribute("DefaultOption", &type, &value, &size) == S_OK
                   ? std::string(reinterpret_cast<char*>(value))
                   : std::string("<fail>");
    };
    // "TTOption" asks under the name "TrueTypeFont".
    Qvpf::CFeature_TrueTypeFont font(&manager, &models, "TTOption", own->Node("TTOption"), 0);
    EXPECT_EQ(defaultOf(font), "UsePrinterFont");
    Qvpf::CFeature_RegionalPaperSetting regional(&manager, &models, "RegionalPaperSetting",
                                                 own->Node("RegionalPaperSetting"), 0);
    // Country "852" alone would give "Kai".
    EXPECT_EQ(defaultOf(regional), "Inch");
    Qvpf::CFeature_SwitchPaperSize sw(&manager, &models, "SwitchPaperSize", own->Node("SwitchPaperSize"), 0);
    EXPECT_EQ(defaultOf(sw), "Taiwan");  // the country alone would give "GCO"
    Qvpf::CFeature_IndependentScaling scaling(&manager, &models, "IndependentScaling",
                                              own->Node("IndependentScaling"), 0);
    PCSTR option = nullptr;
    ASSERT_EQ(scaling.GetCurrentOption(&option), S_OK);
    // Without the display entry this same stored "On" would be answered as "Off".
    EXPECT_STREQ(option, "On");
}

}  // namespace
