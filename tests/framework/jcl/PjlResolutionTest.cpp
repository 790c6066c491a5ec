#include "framework/jcl/PjlResolution.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "framework/jcl/PjlCommandFactory.h"
#include "support/PjlFixture.h"

namespace {

using namespace Qvpf;

// A setting and its current option; settings a case does not name do not exist, so they do not read.
using Settings = std::initializer_list<std::pair<const char*, const char*>>;

class PjlResolutionTest : public qvtest::RootedTest {
protected:
    // What one command writes for a job of the PDL and type on a fresh manager with just these settings.
    template <typename Command>
    static std::string Run(Settings settings, DWORD pdl = kPdlPclXl, const char* jobType = nullptr)
    {
        qvtest::PjlModelMgr manager;
        for (const auto& [feature, option] : settings) manager.AddFeature(feature, {option});
        CJobInfoRecord record;
        record.SetManager(&manager);
        if (jobType) {
            EXPECT_TRUE(record.SetString(kJobType, jobType));
        }
        Command command(&manager, &record);
        std::string out;
        command.Run(&out, pdl);
        return out;
    }
};

std::string SetLine(const std::string& name, const std::string& value)
{
    return "@PJL SET " + name + "=" + value + "\n";
}
std::string ResolutionAttr(const std::string& code, const std::string& value)
{
    return "@PJL SET JOBATTR=\"@" + code + "=" + value + "\"\n";
}
// The lines of a matched row: resolution, bits, IMAGEADAPT (empty for none), DRDM, DDQM (empty for none).
std::string Row(const char* dpi, const char* bits, const char* adapt, const char* render, const char* quality = "")
{
    std::string lines = SetLine("RESOLUTION", dpi) + SetLine("BITSPERPIXEL", bits);
    if (*adapt) lines += SetLine("IMAGEADAPT", adapt);
    lines += ResolutionAttr("DRDM", render);
    if (*quality) lines += ResolutionAttr("DDQM", quality);
    return lines;
}

TEST_F(PjlResolutionTest, RowsByImagerAndSettings)
{
    struct Case {
        const char* imager;
        const char* quality;  // nullptr: the setting does not read
        const char* color;
        const char* halftone;
        const char* guarantee;
        std::string expected;
    };
    const Case cases[] = {
        // Standard colour prints: eight bits, or one bit when the print is guaranteed.
        {"Halvor", "Standard", "Auto", "On", "Off", Row("600", "8", "ON", "RASTER")},
        {"TRMLaser", "Standard", "Auto", "On", "Off", Row("300", "8", "ON", "TRMFAST")},
        {"TRMLaser", "Standard", "Auto", "On", "On", Row("600", "1", "OFF", "RASTER")},
        {"TRMLED", "Standard", "DualColorBlue", "Off", "Off", Row("300", "8", "ON", "TRMFAST")},
        {"Halvor", "Standard", "DualColorMagenta", "Off", "On", Row("600", "1", "OFF", "RASTER")},
        {"ZERO", "Standard", "Auto", "On", "Off", Row("600", "8", "ON", "RASTER", "STANDARD")},
        // Grey: ZERO drops to one bit without halftone, HalvorV2 keeps eight.
        {"ZERO", "Standard", "Gray", "Off", "Off", Row("600", "1", "ON", "RASTER", "STANDARD")},
        {"HalvorV2", "Standard", "Gray", "Off", "Off", Row("600", "8", "ON", "RASTER", "STANDARD")},
        {"ZERO", "Standard", "Gray", "On", "Off", Row("600", "8", "ON", "RASTER", "STANDARD")},
        {"TRMLED", "Standard", "Gray", "Off", "On", Row("600", "1", "OFF", "RASTER")},
        // An unreadable output colour counts as grey.
        {"Halvor", "Standard", nullptr, "Off", "On", Row("600", "1", "OFF", "RASTER")},
        {"Mono", "Standard", nullptr, "On", "Off", Row("600", "1", "ON", "RASTER")},
        // High quality adapts the image whatever the guarantee says.
        {"Halvor", "HighQuality", "Auto", "On", "On", Row("600", "8", "ON", "RASTER")},
        {"TRMLED", "HighQuality", "Gray", "Off", "On", Row("300", "8", "ON", "TRMQUALITY")},
        {"HalvorV2", "HighQuality", "Auto", "On", "On", Row("600", "8", "ON", "RASTER", "STANDARD")},
        {"Mono", "HighResolution", "Auto", "On", "Off", Row("1200", "1", "ON", "RASTER")},
        {"TRMLaser", "HighResolution", "Gray", "Off", "On", Row("1200", "1", "OFF", "RASTER")},
        {"ZERO", "HighResolution", "DualColorRed", "On", "On", Row("1200", "1", "OFF", "RASTER", "STANDARD")},
        // Half speed only on the imagers that have a row for it.
        {"ZERO", "HalfSpeed", "Auto", "On", "On", Row("600", "8", "OFF", "RASTER", "HIGHQUALITY")},
        {"HalvorV2", "HalfSpeed", "Gray", "Off", "Off", Row("600", "8", "ON", "RASTER", "HIGHQUALITY")},
        {"Halvor", "HalfSpeed", "Auto", "On", "Off", ""},
        {"TRMLED", "HalfSpeed", "Auto", "On", "Off", ""},
        {"Mono", "HalfSpeed", "Gray", "On", "Off", ""},
        // Monochrome printers have no row for colour or for high quality.
        {"Mono", "Standard", "Auto", "On", "Off", ""},
        {"Mono", "Standard", "DualColorRed", "On", "Off", ""},
        {"Mono", "HighQuality", "Gray", "On", "Off", ""},
        // A class 0 matches no row, not even one that accepts any class.
        {"Halvor", "Standard", "Color", "On", "Off", ""},
        {"Halvor", "Standard", "Auto", "On", nullptr, ""},
        {"Halvor", "Standard", "Gray", nullptr, "Off", ""},
        {"ZERO", "HighResolution", "Auto", nullptr, "Off", ""},
        {"ZERO", "HighResolution", "Auto", "On", "Maybe", ""},
        {"ZERO", "Draft", "Auto", "On", "Off", ""},
        {"ZERO", nullptr, "Auto", "On", "Off", ""},
        // An imager without a table.
        {"Color", "Standard", "Auto", "On", "Off", ""},
        {"halvor", "Standard", "Auto", "On", "Off", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.imager) + " " + (c.quality ? c.quality : "-") + " " + (c.color ? c.color : "-") +
                     " " + (c.halftone ? c.halftone : "-") + " " + (c.guarantee ? c.guarantee : "-"));
        qvtest::PjlModelMgr manager;
        manager.AddFeature("pfsst_ImagerType", {c.imager});
        manager.AddFeature("BarcodeMode", {"Off"});
        if (c.quality) manager.AddFeature("ImageQuality", {c.quality});
        if (c.color) manager.AddFeature("OutputColor", {c.color});
        if (c.halftone) manager.AddFeature("HalftonePrint", {c.halftone});
        if (c.guarantee) manager.AddFeature("GuaranteePrint", {c.guarantee});
        CJobInfoRecord record;
        record.SetManager(&manager);
        CPJLCommand_Resolution command(&manager, &record);
        std::string out;
        command.Run(&out, kPdlPclXl);
        EXPECT_EQ(out, c.expected);
    }
}

TEST_F(PjlResolutionTest, BarcodeModeWritesItsFixedRaster)
{
    const std::string barcode = SetLine("RESOLUTION", "600") + SetLine("BITSPERPIXEL", "1") +
                                SetLine("IMAGEADAPT", "ON") + ResolutionAttr("DRDM", "RASTER");
    // The quality settings do not count; "Color" would match no row.
    auto settings = [](const char* imager) {
        return Run<CPJLCommand_Resolution>({{"pfsst_ImagerType", imager},
                                            {"BarcodeMode", "On"},
                                            {"ImageQuality", "HighResolution"},
                                            {"OutputColor", "Color"}},
                                           kPdlRkq);
    };
    EXPECT_EQ(settings("ZERO"), barcode + ResolutionAttr("DDQM", "STANDARD"));
    EXPECT_EQ(settings("HalvorV2"), barcode + ResolutionAttr("DDQM", "STANDARD"));
    EXPECT_EQ(settings("Halvor"), barcode);
    EXPECT_EQ(settings("Unlisted"), barcode);
    // Without an imager type nothing at all, not even in barcode mode.
    EXPECT_EQ(Run<CPJLCommand_Resolution>({{"BarcodeMode", "On"}}), "");
}

TEST_F(PjlResolutionTest, LanguagesAndJobTypesWithoutResolution)
{
    const Settings halvor = {{"pfsst_ImagerType", "Halvor"},
                             {"ImageQuality", "Standard"},
                             {"OutputColor", "Auto"},
                             {"HalftonePrint", "On"},
                             {"GuaranteePrint", "Off"}};
    const std::string lines = Row("600", "8", "ON", "RASTER");
    EXPECT_EQ(Run<CPJLCommand_Resolution>(halvor, kPdlRkq), lines);
    EXPECT_EQ(Run<CPJLCommand_Resolution>(halvor, kPdlRkq, "SecurePrint"), lines);
    EXPECT_EQ(Run<CPJLCommand_Resolution>(halvor, kPdlPostScript), "");
    EXPECT_EQ(Run<CPJLCommand_Resolution>(halvor, kPdlPclXl, "Fax"), "");
    EXPECT_EQ(Run<CPJLCommand_Resolution>(halvor, kPdlPclXl, "Form"), "");
}

TEST_F(PjlResolutionTest, MatcherTakesTheFirstRowAndSkipsEmptyValues)
{
    qvtest::PjlModelMgr manager;
    CPJLCommand command(&manager, nullptr);
    std::string out;
    command.Run(&out, kPdlPclXl);
    const ResolutionCriteria criteria{/*imageQuality=*/4, /*outputColor=*/1, /*halftone=*/2, /*guarantee=*/2};
    // Resolution and bits 0 and codes without a value write no line of theirs; a row that accepts one class
    // less is passed over, and of two matching rows the first is taken.
    const ResolutionRow rows[] = {
        {4, 1, 2, 1, 1200, 1, 1, 1},
        {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 3, 7},
        {4, 1, 2, 2, 600, 8, 1, 1},
    };
    WriteMatchedResolution(&command, &out, rows, 3, criteria);
    EXPECT_EQ(out, SetLine("IMAGEADAPT", "ON"));
    out.clear();
    WriteMatchedResolution(&command, &out, rows, 0, criteria);
    WriteMatchedResolution(&command, &out, rows, 1, criteria);
    WriteMatchedResolution(&command, &out, rows, 3, ResolutionCriteria{4, 1, 0, 2});
    EXPECT_EQ(out, "");
}

TEST_F(PjlResolutionTest, Gradation)
{
    struct Case {
        Settings settings;
        DWORD pdl;
        const char* jobType;
        std::string expected;
    };
    const Case cases[] = {
        {{{"pfsst_ImagerType", "Halvor"}, {"GradationCorrection", "On"}},
         kPdlPclXl,
         nullptr,
         ResolutionAttr("GREN", "ON")},
        {{{"pfsst_ImagerType", "HalvorV2"}, {"GradationCorrection", "Off"}},
         kPdlRkq,
         nullptr,
         ResolutionAttr("GREN", "OFF")},
        {{{"pfsst_ImagerType", "Halvor"}, {"GradationCorrection", "Auto"}},
         kPdlPclXl,
         nullptr,
         ResolutionAttr("GREN", "OFF")},
        {{{"pfsst_ImagerType", "Halvor"}}, kPdlPclXl, nullptr, ""},
        // An imager that does not read is taken for a Halvor one; others get no line.
        {{{"GradationCorrection", "On"}}, kPdlPclXl, nullptr, ResolutionAttr("GREN", "ON")},
        {{{"pfsst_ImagerType", "TRMLED"}, {"GradationCorrection", "On"}}, kPdlPclXl, nullptr, ""},
        {{{"pfsst_ImagerType", "ZERO"}, {"GuaranteePrint", "On"}}, kPdlPclXl, nullptr, ""},
        // A guaranteed print and the highest resolution turn it off, even without the setting itself.
        {{{"pfsst_ImagerType", "Halvor"}, {"GuaranteePrint", "On"}, {"GradationCorrection", "On"}},
         kPdlPclXl,
         nullptr,
         ResolutionAttr("GREN", "OFF")},
        {{{"ImageQuality", "HighResolution"}}, kPdlPclXl, nullptr, ResolutionAttr("GREN", "OFF")},
        {{{"GuaranteePrint", "Off"}, {"ImageQuality", "HighQuality"}, {"GradationCorrection", "On"}},
         kPdlPclXl,
         nullptr,
         ResolutionAttr("GREN", "ON")},
        // Fax jobs keep it; PostScript and form jobs do not.
        {{{"GradationCorrection", "On"}}, kPdlPclXl, "Fax", ResolutionAttr("GREN", "ON")},
        {{{"GradationCorrection", "On"}}, kPdlPclXl, "Form", ""},
        {{{"GradationCorrection", "On"}}, kPdlPostScript, nullptr, ""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Run<CPJLCommand_Gradation>(cases[i].settings, cases[i].pdl, cases[i].jobType), cases[i].expected);
    }
}

TEST_F(PjlResolutionTest, SharpnessAndEcoMode)
{
    const std::pair<const char*, const char*> sharpness[] = {
        {"None", "1"}, {"Low", "2"}, {"Medium", "3"}, {"High", "4"}, {"Highest", nullptr}, {"none", nullptr},
    };
    for (const auto& [option, value] : sharpness) {
        SCOPED_TRACE(option);
        const std::string expected = value ? ResolutionAttr("IDFT", value) : "";
        EXPECT_EQ(Run<CPJLCommand_Sharpness>({{"Sharpness", option}}, kPdlPclXl), expected);
        EXPECT_EQ(Run<CPJLCommand_Sharpness>({{"Sharpness", option}}, kPdlRkq, "SamplePrint"), expected);
    }
    EXPECT_EQ(Run<CPJLCommand_Sharpness>({}), "");
    EXPECT_EQ(Run<CPJLCommand_Sharpness>({{"Sharpness", "High"}}, kPdlPostScript), "");
    EXPECT_EQ(Run<CPJLCommand_Sharpness>({{"Sharpness", "High"}}, kPdlPclXl, "Fax"), "");
    EXPECT_EQ(Run<CPJLCommand_Sharpness>({{"Sharpness", "High"}}, kPdlPclXl, "Form"), "");

    EXPECT_EQ(Run<CPJLCommand_EcoMode>({{"EcoLoomPrint", "On"}}, kPdlRkq), ResolutionAttr("EMOD", "ON"));
    EXPECT_EQ(Run<CPJLCommand_EcoMode>({{"EcoLoomPrint", "Off"}}, kPdlRkq, "Fax"), ResolutionAttr("EMOD", "OFF"));
    EXPECT_EQ(Run<CPJLCommand_EcoMode>({{"EcoLoomPrint", "Auto"}}, kPdlRkq), "");
    EXPECT_EQ(Run<CPJLCommand_EcoMode>({}, kPdlRkq), "");
    EXPECT_EQ(Run<CPJLCommand_EcoMode>({{"EcoLoomPrint", "On"}}, kPdlRkq, "Form"), "");
    EXPECT_EQ(Run<CPJLCommand_EcoMode>({{"EcoLoomPrint", "On"}}, kPdlPclXl), "");
    EXPECT_EQ(Run<CPJLCommand_EcoMode>({{"EcoLoomPrint", "On"}}, kPdlPostScript), "");
}

class PjlResolutionHeaderTest : public qvtest::PjlTest {};

TEST_F(PjlResolutionHeaderTest, MakerPlacesTheCommands)
{
    Set("PDLKind", "RKQ");
    Set("pfsst_ImagerType", "HalvorV2");
    Set("ImageQuality", "HighResolution");
    Set("OutputColor", "Auto");
    Set("HalftonePrint", "On");
    Set("GuaranteePrint", "Off");
    Set("Sharpness", "Low");
    Set("EcoLoomPrint", "On");
    Set("GradationCorrection", "On");
    const std::string header = Header();
    // Resolution, then (after the grey print's place) eco mode, then gradation and sharpness near the end.
    const std::string lines = Row("1200", "1", "ON", "RASTER", "STANDARD");
    const size_t resolution = header.find(lines);
    const size_t eco = header.find(ResolutionAttr("EMOD", "ON"));
    const size_t gradation = header.find(ResolutionAttr("GREN", "OFF"));
    const size_t sharpness = header.find(ResolutionAttr("IDFT", "2"));
    ASSERT_NE(resolution, std::string::npos) << header;
    EXPECT_LT(resolution, eco) << header;
    EXPECT_LT(eco, gradation) << header;
    EXPECT_LT(gradation, sharpness) << header;
    EXPECT_NE(sharpness, std::string::npos) << header;
    for (const char* name :
         {"CPJLCommand_Resolution", "CPJLCommand_Gradation", "CPJLCommand_Sharpness", "CPJLCommand_EcoMode"})
        EXPECT_NE(CreatePjlCommand(name, &manager_, &record_), nullptr) << name;
    EXPECT_EQ(CreateResolutionCommand("CPJLCommand_QvJobInfo", &manager_, &record_), nullptr);
}

}  // namespace
