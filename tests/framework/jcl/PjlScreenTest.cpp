/*
 * Checks which screen and colour-processing lines two PJL commands write into the job header,
 * given the printer's imager type and the print settings. Table-driven cases start from one base
 * colour job, change a few settings and compare the whole output text, so a missing, extra or
 * reordered line fails. Other tests cover barcode mode, the languages and job types that get no
 * lines, and the factory. One test skips the commands and walks the lookup tables themselves,
 * trying combinations of setting classes to show that row order can't matter.
 */
#include "framework/jcl/PjlScreen.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/PjlFixture.h"

namespace {

using namespace Qvpf;

// A setting of a case: the option, or nullptr for a setting the model does not have.
using Change = std::pair<const char*, const char*>;

// Builds the settings of a case and the text expected for it. The helpers are static and keep no
// state, so a case can call them while its table is being initialised; commands are run through
// the inherited fixture.
class PjlScreenTest : public qvtest::PjlTest {
protected:
    // A colour job of recommended adjustment at standard quality without guarantee, changed by the case.
    static std::vector<std::pair<std::string, std::string>> Settings(const char* imager,
                                                                     const std::vector<Change>& changes)
    {
        // These defaults are part of every expected number below: with imager Halvor and no
        // changes they give screen 5 and colour numbers 24, 24, 25. Changing a default shifts the
        // meaning of each case that doesn't name that setting.
        std::map<std::string, std::string> settings = {
            {"ImageAdjustmentMode", "Recommended"},
            {"GraphicsMode", "General"},
            {"OutputColor", "Auto"},
            {"ImageQuality", "Standard"},
            {"ImageType", "Standard"},
            {"Screen", "Auto"},
            {"GuaranteePrint", "Off"},
            {"HalftonePrint", "On"},
        };
        // A null imager leaves the feature out altogether, which is how the cases with no readable
        // imager type are made.
        if (imager) settings["pfsst_ImagerType"] = imager;
        // Changes are applied in order over the defaults, so a later change to the same feature
        // wins. A feature outside the defaults, such as EcoLoomPrint or BarcodeMode, is simply
        // added, and erasing one that isn't there does nothing.
        for (const auto& [feature, option] : changes) {
            if (option) settings[feature] = option;
            else settings.erase(feature);
        }
        // Copying out of the map gives one entry per feature, sorted by name, so a changed setting
        // can't appear twice with two options.
        return {settings.begin(), settings.end()};
    }
    // Expected text of one job attribute. Attr("TSCR", 5) gives @PJL SET JOBATTR="@TSCR=5" and a
    // line feed.
    static std::string Attr(const std::string& code, uint32_t value)
    {
        // Zero stands for a line that must not be written, so it yields no text instead of "=0".
        return value ? "@PJL SET JOBATTR=\"@" + code + "=" + std::to_string(value) + "\"\n" : "";
    }
    // The three screen lines in the order the command must write them, as the cases compare the
    // full string. Screens(3, 6, 5) expects TSCR=3, then GSCR=6, then ISCR=5.
    static std::string Screens(uint32_t t, uint32_t g, uint32_t i)
    {
        return Attr("TSCR", t) + Attr("GSCR", g) + Attr("ISCR", i);
    }
    // Shorthand for the common case of one number in the three lines: Screens(5) equals Screens(5,
    // 5, 5).
    static std::string Screens(uint32_t all) { return Screens(all, all, all); }
    // The three colour numbers come first and the three under-colour removal numbers after them,
    // not in pairs. The last three default to 0, so Colors(3, 3, 4) expects three lines and no
    // TUCR, GUCR or IUCR at all.
    static std::string Colors(uint32_t t, uint32_t g, uint32_t i, uint32_t tu = 0, uint32_t gu = 0, uint32_t iu = 0)
    {
        return Attr("TCPR", t) + Attr("GCPR", g) + Attr("ICPR", i) + Attr("TUCR", tu) + Attr("GUCR", gu) +
               Attr("IUCR", iu);
    }
};

// One row of the two imager tests: what differs from the base job, and the text that must come
// out. The language stays last with a default, so that a row names it just when it isn't PCL XL.
struct ScreenCase {
    const char* imager;
    std::vector<Change> changes;
    std::string expected;
    DWORD pdl = kPdlPclXl;
};

// Runs the screen command once per case. To read a row, lay its changes over the base job:
// HalvorV2 with ImageType Presentation still has Screen Auto, guarantee Off and standard quality,
// so it expects 3, 6, 5. Adding Screen Standard to that same job moves it to a different row, with
// 5 in the three lines.
TEST_F(PjlScreenTest, ScreensByImagerType)
{
    // No lines whatever: the settings match no row, or the imager has no table.
    const std::string none;
    const ScreenCase cases[] = {
        // Halvor, recommended colour: the screen picks s1, s2 or s3 (5, 3, 6).
        {"Halvor", {}, Screens(5)},
        {"Halvor", {{"Screen", "Standard"}}, Screens(5)},
        {"Halvor", {{"Screen", "Fineness"}}, Screens(3)},
        {"Halvor", {{"Screen", "Gradation"}}, Screens(6)},
        {"Halvor", {{"ImageType", "Photo"}, {"ImageQuality", "HalfSpeed"}}, Screens(5)},
        {"Halvor", {{"ImageType", "Off"}}, none},
        // Guaranteed printing at standard quality; at high quality guarantee counts as off; at half speed it
        // has no screen.
        {"Halvor", {{"GuaranteePrint", "On"}, {"Screen", "Gradation"}}, Screens(1)},
        {"Halvor", {{"GuaranteePrint", "On"}, {"ImageQuality", "HighQuality"}}, Screens(5)},
        {"Halvor", {{"GuaranteePrint", nullptr}, {"ImageQuality", "HighQuality"}}, Screens(5)},
        {"Halvor", {{"GuaranteePrint", "On"}, {"ImageQuality", "HalfSpeed"}}, none},
        {"Halvor", {{"GuaranteePrint", nullptr}}, none},
        // High resolution.
        {"Halvor", {{"ImageQuality", "HighResolution"}}, Screens(2)},
        {"Halvor", {{"ImageQuality", "HighResolution"}, {"Screen", "Gradation"}}, Screens(2)},
        {"Halvor",
         {{"ImageQuality", "HighResolution"}, {"Screen", "Fineness"}, {"GuaranteePrint", "On"}},
         Screens(11)},
        // CAD treats screen Auto as Fineness.
        {"Halvor", {{"ImageType", "CAD"}}, Screens(3)},
        {"Halvor", {{"ImageType", "CAD"}, {"Screen", "Standard"}}, Screens(5)},
        {"Halvor", {{"ImageType", "CAD"}, {"ImageQuality", "HighResolution"}}, Screens(11)},
        {"Halvor", {{"ImageType", "CAD"}, {"ImageQuality", "HighResolution"}, {"Screen", "Standard"}}, Screens(2)},
        // Grey, other adjustments and dual colour accept every image type, "Off" too.
        {"Halvor", {{"OutputColor", "Gray"}, {"ImageType", "Off"}}, Screens(5)},
        {"Halvor", {{"OutputColor", nullptr}, {"ImageType", "Off"}, {"Screen", "Fineness"}}, Screens(3)},
        {"Halvor", {{"OutputColor", "Color"}}, none},
        {"Halvor", {{"ImageAdjustmentMode", "ICMAdjustment"}, {"ImageType", "Off"}}, Screens(5)},
        {"Halvor", {{"ImageAdjustmentMode", "CMSAdjustment"}, {"Screen", "Gradation"}}, Screens(6)},
        {"Halvor", {{"ImageAdjustmentMode", "ComplementaryColorConversion"}, {"OutputColor", "Gray"}}, none},
        {"Halvor",
         {{"ImageAdjustmentMode", "ComplementaryColorConversion"}, {"OutputColor", "DualColorCyan"}},
         Screens(5)},
        {"Halvor", {{"ImageAdjustmentMode", nullptr}}, none},
        {"Halvor", {{"HalftonePrint", nullptr}}, none},
        // Toner-saving print turns screen Auto into Fineness, and only Auto.
        {"Halvor", {{"EcoLoomPrint", "On"}}, Screens(3)},
        {"Halvor", {{"EcoLoomPrint", "On"}, {"Screen", "Gradation"}}, Screens(6)},
        {"Halvor", {{"EcoLoomPrint", "Off"}}, Screens(5)},
        {"Halvor", {{"EcoLoomPrint", "On"}, {"Screen", nullptr}}, none},
        // RKQ reads the graphics mode first.
        {"Halvor", {}, Screens(5), kPdlRkq},
        {"Halvor",
         {{"GraphicsMode", "Expert"}, {"ImageAdjustmentMode", "ICMAdjustment"}, {"ImageType", "Off"}},
         Screens(5),
         kPdlRkq},
        {"Halvor", {{"GraphicsMode", "Expert"}}, none, kPdlRkq},  // "Recommended" is no expert method
        {"Halvor", {{"GraphicsMode", "Custom"}}, none, kPdlRkq},
        {"Halvor", {{"GraphicsMode", nullptr}}, none, kPdlRkq},
        {"TRMLED", {{"Screen", "Gradation"}}, Screens(6)},
        // TRMLaser: s1 4, s2 4, s3 6.
        {"TRMLaser", {}, Screens(4)},
        {"TRMLaser", {{"Screen", "Fineness"}}, Screens(4)},
        {"TRMLaser", {{"Screen", "Gradation"}, {"OutputColor", "Gray"}}, Screens(6)},
        {"TRMLaser", {{"GuaranteePrint", "On"}}, Screens(1)},
        {"TRMLaser", {{"ImageQuality", "HighResolution"}, {"Screen", "Fineness"}}, Screens(11)},
        // HalvorV2: presentations with screen Auto have screens of their own.
        {"HalvorV2", {{"ImageType", "Presentation"}}, Screens(3, 6, 5)},
        {"HalvorV2", {{"ImageType", "Presentation"}, {"Screen", "Standard"}}, Screens(5)},
        {"HalvorV2", {{"ImageType", "Presentation"}, {"Screen", "Fineness"}}, Screens(3)},
        {"HalvorV2", {{"ImageType", "Presentation"}, {"GuaranteePrint", "On"}}, Screens(1)},
        {"HalvorV2", {{"ImageType", "Presentation"}, {"ImageQuality", "HighResolution"}}, Screens(2)},
        {"HalvorV2", {{"ImageType", "Presentation"}, {"OutputColor", "Gray"}}, Screens(5)},
        {"HalvorV2", {{"ImageType", "Web"}}, Screens(5)},
        {"Halvor", {{"ImageType", "Presentation"}}, Screens(5)},
        // ZERO: grey screens need halftone printing; without it standard quality prints with screen 1.
        {"ZERO", {{"ImageType", "Presentation"}}, Screens(3, 6, 5)},
        {"ZERO", {{"OutputColor", "Gray"}}, Screens(5)},
        {"ZERO", {{"OutputColor", "Gray"}, {"HalftonePrint", "Off"}}, Screens(1)},
        {"ZERO", {{"OutputColor", "Gray"}, {"HalftonePrint", "Off"}, {"Screen", "Gradation"}}, Screens(1)},
        {"ZERO", {{"OutputColor", "Gray"}, {"HalftonePrint", "Off"}, {"ImageQuality", "HighQuality"}}, none},
        {"ZERO", {{"OutputColor", "Gray"}, {"HalftonePrint", "Off"}, {"GuaranteePrint", "On"}}, Screens(1)},
        {"ZERO",
         {{"OutputColor", "Gray"},
          {"HalftonePrint", "Off"},
          {"ImageQuality", "HighResolution"},
          {"Screen", "Fineness"}},
         Screens(11)},
        {"ZERO", {{"HalftonePrint", "Off"}, {"Screen", "Fineness"}}, Screens(3)},
        // Mono: recommended grey only; screens Auto and Standard keep the printer's own.
        {"Mono", {{"OutputColor", "Gray"}, {"Screen", "Fineness"}}, Screens(2)},
        {"Mono", {{"OutputColor", nullptr}, {"Screen", "Gradation"}}, Screens(1)},
        {"Mono", {{"OutputColor", "Gray"}}, none},
        {"Mono", {{"OutputColor", "Gray"}, {"Screen", "Standard"}, {"GuaranteePrint", "On"}}, none},
        {"Mono", {{"OutputColor", "Gray"}, {"ImageQuality", "HighResolution"}}, Screens(2)},
        {"Mono", {{"OutputColor", "Gray"}, {"ImageQuality", "HighResolution"}, {"Screen", "Fineness"}}, Screens(11)},
        {"Mono", {{"Screen", "Fineness"}}, none},
        {"Mono", {{"OutputColor", "Gray"}, {"Screen", "Fineness"}, {"ImageAdjustmentMode", "ICMAdjustment"}}, none},
        // Imager types without tables.
        {"Color", {}, none},
        {"halvor", {}, none},
        {nullptr, {}, none},
    };
    // The changes are spelled out in the failure message because many rows share an expected text,
    // which alone wouldn't tell them apart. A null imager or option is shown as "-", since
    // building a std::string from a null pointer is undefined.
    for (const auto& c : cases) {
        std::string trace = std::string(c.imager ? c.imager : "-") + (c.pdl == kPdlRkq ? " RKQ" : " PCL");
        for (const auto& [feature, option] : c.changes)
            trace += std::string(" ") + feature + "=" + (option ? option : "-");
        // A failed EXPECT doesn't end the loop, so one run reports each case that differs.
        EXPECT_EQ(RunOn<CPJLCommand_Screen>(Settings(c.imager, c.changes), c.pdl), c.expected) << trace;
    }
}

// Same scheme as the screen test, for colour processing. The base Halvor job expects 24, 24, 25
// twice, for colour and for under-colour removal. With the guarantee On it expects 3, 3, 4 and no
// removal lines. Raising the quality to HighQuality as well brings back the first six numbers,
// because the guarantee then counts as off.
TEST_F(PjlScreenTest, ColorProcessingByImagerType)
{
    const std::string none;
    const ScreenCase cases[] = {
        // The standard table, recommended colour, per image type.
        {"Halvor", {}, Colors(24, 24, 25, 24, 24, 25)},
        {"Halvor", {{"ImageType", "Presentation"}}, Colors(26, 26, 27, 26, 26, 27)},
        {"Halvor", {{"ImageType", "Photo"}}, Colors(22, 22, 22, 22, 22, 22)},
        {"Halvor", {{"ImageType", "Web"}, {"ImageQuality", "HalfSpeed"}}, Colors(23, 23, 23, 23, 23, 23)},
        {"Halvor", {{"ImageType", "POP"}}, Colors(32, 32, 32, 32, 32, 32)},
        {"Halvor", {{"ImageType", "CAD"}, {"ImageQuality", "HighQuality"}}, Colors(36, 36, 36, 36, 36, 36)},
        {"Halvor", {{"ImageType", "Off"}}, none},
        // Guaranteed printing and high resolution take the guaranteed numbers, without under-colour removal.
        {"Halvor", {{"GuaranteePrint", "On"}}, Colors(3, 3, 4)},
        {"Halvor", {{"ImageQuality", "HighResolution"}, {"ImageType", "POP"}}, Colors(11, 11, 11)},
        {"Halvor",
         {{"ImageQuality", "HighResolution"}, {"GuaranteePrint", "On"}, {"ImageType", "CAD"}},
         Colors(13, 13, 13)},
        {"Halvor", {{"GuaranteePrint", "On"}, {"ImageQuality", "HalfSpeed"}}, none},
        // As for the screens, high quality guarantees nothing.
        {"Halvor", {{"GuaranteePrint", "On"}, {"ImageQuality", "HighQuality"}}, Colors(24, 24, 25, 24, 24, 25)},
        {"Halvor", {{"GuaranteePrint", nullptr}}, none},
        // Other adjustments and dual colour; no half-speed row.
        {"Halvor", {{"ImageAdjustmentMode", "ICMAdjustment"}, {"ImageType", "Off"}}, Colors(29, 29, 22, 29, 29, 22)},
        {"Halvor", {{"ImageAdjustmentMode", "CMSAdjustment"}, {"GuaranteePrint", "On"}}, Colors(8, 8, 1)},
        {"Halvor", {{"ImageAdjustmentMode", "CMSAdjustment"}, {"ImageQuality", "HalfSpeed"}}, none},
        {"Halvor", {{"ImageAdjustmentMode", "ComplementaryColorConversion"}}, Colors(28, 28, 28, 28, 28, 28)},
        {"Halvor",
         {{"ImageAdjustmentMode", "ComplementaryColorConversion"}, {"ImageQuality", "HighResolution"}},
         Colors(7, 7, 7)},
        {"Halvor",
         {{"OutputColor", "DualColorGreen"}, {"ImageAdjustmentMode", "ICMAdjustment"}},
         Colors(28, 28, 28, 28, 28, 28)},
        {"Halvor", {{"OutputColor", "DualColorMagenta"}, {"ImageQuality", "HalfSpeed"}}, none},
        // Grey, an unread and an unlisted colour have no colour processing.
        {"Halvor", {{"OutputColor", "Gray"}}, none},
        {"Halvor", {{"OutputColor", nullptr}}, none},
        {"Halvor", {{"OutputColor", "Color"}}, none},
        {"Halvor",
         {{"GraphicsMode", "Expert"}, {"ImageAdjustmentMode", "CMSAdjustment"}},
         Colors(29, 29, 22, 29, 29, 22),
         kPdlRkq},
        {"Halvor", {{"GraphicsMode", "Expert"}}, none, kPdlRkq},
        {"TRMLED", {{"ImageType", "Photo"}}, Colors(22, 22, 22, 22, 22, 22)},
        {"TRMLaser", {}, Colors(24, 24, 25, 24, 24, 25)},
        {"HalvorV2", {{"ImageType", "Presentation"}}, Colors(26, 26, 27, 26, 26, 27)},
        // The ZERO table.
        {"ZERO", {}, Colors(3, 3, 4, 3, 3, 4)},
        {"ZERO", {{"ImageType", "Photo"}}, Colors(1, 1, 1, 1, 1, 1)},
        {"ZERO", {{"ImageType", "CAD"}, {"GuaranteePrint", "On"}}, Colors(13, 13, 13)},
        {"ZERO", {{"ImageAdjustmentMode", "ICMAdjustment"}}, Colors(8, 8, 1, 8, 8, 1)},
        {"ZERO", {{"OutputColor", "DualColorBlue"}}, Colors(7, 7, 7, 7, 7, 7)},
        // No colour table.
        {"Mono", {}, none},
        {"Mono", {{"OutputColor", "Gray"}}, none},
        {"Color", {}, none},
        {nullptr, {}, none},
    };
    // The trace names the language too, as the same settings can give different results in PCL XL
    // and RKQ.
    for (const auto& c : cases) {
        std::string trace = std::string(c.imager ? c.imager : "-") + (c.pdl == kPdlRkq ? " RKQ" : " PCL");
        for (const auto& [feature, option] : c.changes)
            trace += std::string(" ") + feature + "=" + (option ? option : "-");
        EXPECT_EQ(RunOn<CPJLCommand_ColorProcessing>(Settings(c.imager, c.changes), c.pdl), c.expected) << trace;
    }
}

// Barcode mode must win before the imager type is looked at: a missing imager and Mono, which has
// no colour table, still get colour number 14. The output colour keeps a say in the colour lines,
// since Gray and an unread colour get none, while screen 12 is written in every case here.
TEST_F(PjlScreenTest, BarcodeModeOverridesTheTables)
{
    struct Case {
        const char* imager;
        const char* outputColor;
        std::string colors;
    };
    // "Color" matches nothing in the ordinary tables but does get 14 here, so barcode mode must
    // not reuse their colour classes unchanged.
    const Case cases[] = {
        {nullptr, "Auto", Colors(14, 14, 14)},
        {"Mono", "Color", Colors(14, 14, 14)},
        {"Halvor", "DualColorRed", Colors(14, 14, 14)},
        {"Halvor", "Gray", ""},
        {"Halvor", nullptr, ""},
    };
    for (const auto& c : cases) {
        // A null output colour goes through as a removal, so the setting is absent from the job,
        // not present with an empty option.
        const auto settings = Settings(c.imager, {{"BarcodeMode", "On"}, {"OutputColor", c.outputColor}});
        EXPECT_EQ(RunOn<CPJLCommand_Screen>(settings), Screens(12));
        EXPECT_EQ(RunOn<CPJLCommand_ColorProcessing>(settings, kPdlRkq), c.colors)
            << (c.imager ? c.imager : "-") << " " << (c.outputColor ? c.outputColor : "-");
    }
    // Any other barcode mode leaves the tables to decide.
    const auto off = Settings("Halvor", {{"BarcodeMode", "on"}});
    // The option is compared with case: lowercase "on" isn't barcode mode, and the Halvor base job
    // gets its usual screen 5.
    EXPECT_EQ(RunOn<CPJLCommand_Screen>(off), Screens(5));
}

// Settings that would otherwise write lines are used throughout, so that an empty result can come
// from nothing but the language or the job type.
TEST_F(PjlScreenTest, NothingForPostScriptFaxOrForms)
{
    // Barcode mode is the strongest setting to try here, as it writes screens even without an
    // imager type. PostScript must suppress it too.
    const auto settings = Settings("Halvor", {{"BarcodeMode", "On"}});
    EXPECT_EQ(RunOn<CPJLCommand_Screen>(settings, kPdlPostScript), "");
    EXPECT_EQ(RunOn<CPJLCommand_ColorProcessing>(settings, kPdlPostScript), "");
    // From here on the settings go into the fixture itself, because the job type is set on its
    // record and the two have to be seen by the same command run.
    for (const auto& [feature, option] : Settings("Halvor", {})) Set(feature, option);
    // The baseline before a job type is set: both commands do write with these settings. Without
    // it the empty results below would prove little.
    EXPECT_EQ(Run<CPJLCommand_Screen>() + Run<CPJLCommand_ColorProcessing>(),
              Screens(5) + Colors(24, 24, 25, 24, 24, 25));
    // The two outputs are joined, so one comparison shows that neither command wrote anything.
    for (const char* type : {"Fax", "Form"}) {
        SetMember(kJobType, type);
        EXPECT_EQ(Run<CPJLCommand_Screen>(kPdlRkq) + Run<CPJLCommand_ColorProcessing>(kPdlRkq), "") << type;
    }
    // Replaces "Form", which the loop left in the record, and shows that merely having a job type
    // doesn't silence the command.
    SetMember(kJobType, "SecurePrint");
    EXPECT_EQ(Run<CPJLCommand_Screen>(kPdlRkq), Screens(5));
}

// Each combination of classes, 0 included, is accepted by at most one row of every table, so that the
// order of the rows never decides.
TEST_F(PjlScreenTest, NoTwoRowsAcceptTheSameClasses)
{
    // The classes are 0 or a single bit, so that a row's mask can accept several at once. The
    // lists give 5 * 4 * 5 * 8 * 3 = 2400 combinations for a colour table, and 2400 * 5 * 3 =
    // 36000 for a screen table. A class value added to the tables has to be added here as well, or
    // its combinations go untested.
    const std::vector<uint16_t> adjustments = {0, 1, 2, 4, 8}, colors = {0, 1, 2, 4}, qualities = {0, 1, 2, 4, 8},
                                types = {0, 1, 2, 4, 8, 16, 32, 64}, screens = {0, 1, 2, 4, 8}, onOff = {0, 1, 2};
    // A row accepts a job when every mask shares a bit with the class at the same position. Mask 3
    // accepts classes 1 and 2 but not 4, and class 0 fails against any mask, even 0xFF. The number
    // of classes sets how many masks are read, so a row must have at least that many.
    auto accepts = [](const auto& masks, const auto& classes) {
        for (size_t i = 0; i < std::size(classes); ++i)
            if ((masks[i] & classes[i]) == 0) return false;
        return true;
    };
    for (const char* imager : {"Halvor", "TRMLaser", "HalvorV2", "ZERO", "Mono"}) {
        SCOPED_TRACE(imager);
        const auto screenTable = PjlScreenTable(imager);
        const auto colorTable = PjlColorTable(imager);
        // An empty table would pass the overlap checks below without testing a thing.
        ASSERT_FALSE(screenTable.empty());
        // Mono must have no colour table, so its colour count stays 0 in the loops; the other
        // imagers share one fixed table size.
        EXPECT_EQ(colorTable.size(), std::string(imager) == "Mono" ? 0u : kPjlColorTableRows);
        for (uint16_t a : adjustments)
            for (uint16_t c : colors)
                for (uint16_t q : qualities)
                    for (uint16_t t : types)
                        for (uint16_t g : onOff) {
                            // The order must be that of the masks in a colour row. Screen and
                            // halftone classes have no place in it, so this check sits outside the
                            // two inner loops.
                            const uint16_t colorClasses[] = {a, c, q, t, g};
                            int colorMatches = 0;
                            for (const auto& row : colorTable) colorMatches += accepts(row.masks, colorClasses);
                            // ASSERT ends the test at the first overlap; with thousands of
                            // combinations, EXPECT could bury it in repeats. The printed classes
                            // identify the combination.
                            ASSERT_LE(colorMatches, 1) << a << " " << c << " " << q << " " << t << " " << g;
                            for (uint16_t s : screens)
                                for (uint16_t h : onOff) {
                                    // Screen rows put the screen class between the image type and
                                    // the last two on/off classes. Swapping entries here would
                                    // still compile and would test the wrong masks.
                                    const uint16_t classes[] = {a, c, q, t, s, g, h};
                                    int matches = 0;
                                    for (const auto& row : screenTable) matches += accepts(row.masks, classes);
                                    ASSERT_LE(matches, 1)
                                        << a << " " << c << " " << q << " " << t << " " << s << " " << g << " " << h;
                                }
                        }
    }
    // TRMLED uses the very same table as Halvor, not a copy, which is why the loop above leaves it
    // out. If it ever gets a table of its own, add it to that loop.
    EXPECT_EQ(PjlScreenTable("TRMLED").data(), PjlScreenTable("Halvor").data());
    EXPECT_TRUE(PjlScreenTable("Color").empty());
    EXPECT_TRUE(PjlColorTable("").empty());
}

// The factory function goes by the command's name and returns null for one that isn't its own, so
// a caller has to check the result before using it.
TEST_F(PjlScreenTest, FactoryBuildsBothCommands)
{
    EXPECT_NE(CreateScreenCommand("CPJLCommand_Screen", &manager_, &record_), nullptr);
    EXPECT_NE(CreateScreenCommand("CPJLCommand_ColorProcessing", &manager_, &record_), nullptr);
    EXPECT_EQ(CreateScreenCommand("CPJLCommand_RenderMode", &manager_, &record_), nullptr);
}

}  // namespace
