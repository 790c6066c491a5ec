/*
 * Checks which PJL lines each image quality command writes for a given page description language,
 * job type and set of printer settings. The tests change the fixture's settings and job members,
 * run one command or the whole group through Run, and compare the returned text byte for byte;
 * RunOn takes a list of settings of its own instead. Settings stay in force until they are
 * overwritten or cleared, so the order of the Set calls within a test matters. A missing setting,
 * an unknown keyword and a dimmed function can each lead to a different result, and the tests keep
 * these cases apart.
 */
#include "framework/jcl/PjlImageQuality.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/PjlFixture.h"

namespace {

using namespace Qvpf;

class PjlImageQualityTest : public qvtest::PjlTest {
protected:
    // Every command of the group in the maker's order.
    std::string All(DWORD pdl)
    {
        // The pieces are joined in this fixed order, although the language leaves open in which
        // order the operands of + are evaluated. The expected texts depend on the joined order, so
        // a command added here needs the same place in those texts.
        return Run<CPJLCommand_RenderMode>(pdl) + Run<CPJLCommand_EconoMode>(pdl) +
               Run<CPJLCommand_ImageEnhancement>(pdl) + Run<CPJLCommand_ColorBalance>(pdl) +
               Run<CPJLCommand_BitmapSmoothing>(pdl) + Run<CPJLCommand_Trapping>(pdl) +
               Run<CPJLCommand_MtfCorrection>(pdl) + Run<CPJLCommand_TextSmoothing>(pdl) +
               Run<CPJLCommand_LineSmoothing>(pdl) + Run<CPJLCommand_BarcodeMode>(pdl) +
               Run<CPJLCommand_PrintAsGray>(pdl) + Run<CPJLCommand_GrayGuarantee>(pdl) +
               Run<CPJLCommand_TransparentProcessing>(pdl);
    }
    // Settings under which every command writes.
    void SetEverything()
    {
        Set("OutputColor", "Auto");
        Set("TonerSave", "Light");
        Set("ImageEnhancement", "On");
        Set("AdjustColorBalance", "On");
        // Sent as levels 4 and 1, since 3 is added to each density setting. The ten densities not
        // set here go out as 3, the neutral level.
        Set("HighDensity_Cyan", "1");
        Set("HighDensity_Black", "-2");
        Set("BitmapSmoothing", "On");
        Set("Trapping", "On");
        Set("MTFCorrection", "Off");
        Set("TextSmoothing", "On");
        Set("LineSmoothing", "Off");
        Set("BarcodeMode", "Off");
        Set("PrintAsGray", "On");
        Set("GrayGuaranteed", "TextGraphic");
        Set("pfsst_ImagerType", "Halvor");
        Set("TransparentProcessing", "ROP");
    }
    static std::string Attr(const std::string& code, const std::string& value)
    {
        // The attribute is quoted inside the SET command with an @ before its code. The line ends
        // in a bare LF, which fits PCL and RKQ jobs; PostScript lines end in CR LF and cannot be
        // built with this helper.
        return "@PJL SET JOBATTR=\"@" + code + "=" + value + "\"\n";
    }
    // Each digit is the level of one row of kPjlColorBalance, in the order cyan, magenta, yellow,
    // black, with high, middle and low density for each. Digit 0 is thus high cyan and digit 9
    // high black. The loop reads twelve characters without looking for the end of the text, so a
    // shorter one must not be passed.
    static std::string Balance(const char* values)  // twelve digits, rows 0 to 11
    {
        std::string out;
        for (size_t i = 0; i < 12; ++i) out += Attr(std::string(kPjlColorBalance[i].code), std::string(1, values[i]));
        return out;
    }
};

TEST_F(PjlImageQualityTest, GatesByLanguageAndJobType)
{
    SetEverything();
    const std::string render = "@PJL SET RENDERMODE=COLOR\n";
    const std::string balance = Balance("433333333133");
    const std::string pcl = render + "@PJL SET ECONOMODE=MODE1\n@PJL SET RET=ON\n" + balance + Attr("IREC", "ON") +
                            Attr("TRAP", "ON") + Attr("DSHP", "OFF") + Attr("TGRT", "ON") + Attr("GGRT", "OFF");
    // Kept apart from the first part because the barcode line of an RKQ job falls between the two,
    // after GGRT and before PBLK.
    const std::string tail = Attr("PBLK", "ON") + Attr("GRGU", "TEXTGRAPHICS") + Attr("FSCM", "ROP");

    // PostScript takes the render mode and nothing else of the group, even with all settings in
    // place.
    EXPECT_EQ(All(kPdlPostScript), "@PJL SET RENDERMODE=COLOR\r\n");
    EXPECT_EQ(All(kPdlPclXl), pcl + tail);
    EXPECT_EQ(All(kPdlRkq), pcl + Attr("AOTB", "OFF") + tail);

    // A fax is sent in black: only its black toners are adjusted, and transparent objects still processed.
    SetMember(kJobType, "Fax");
    // The cyan setting of 1 is still in force, yet row 0 goes out as 3: a fax sends its colour
    // rows as neutral and does not leave them out. High black keeps its level 1.
    EXPECT_EQ(All(kPdlRkq), Balance("333333333133") + Attr("FSCM", "ROP"));
    EXPECT_EQ(All(kPdlPostScript), "");
    SetMember(kJobType, "Form");
    // A Form job keeps the render mode in both languages and drops the other lines, colour balance
    // included.
    EXPECT_EQ(All(kPdlRkq), render);
    EXPECT_EQ(All(kPdlPostScript), "@PJL SET RENDERMODE=COLOR\r\n");
    // Every other job type is a print job.
    for (const char* type : {"SecurePrint", "SamplePrint", "DelayedPrint", "SaveToMailBox"}) {
        SetMember(kJobType, type);
        EXPECT_EQ(All(kPdlPclXl), pcl + tail) << type;
    }
}

// Each row sets one option and runs eight commands on it, so the expected text also proves that
// the commands the setting does not belong to stay silent, apart from the render mode. Keywords
// match by exact case: "gray" and "ON" write nothing, just like an unlisted word such as "Darker".
TEST_F(PjlImageQualityTest, KeywordTables)
{
    struct Case {
        const char* setting;
        const char* option;
        std::string expected;  // for a PCL job; RKQ for the barcode mode
    };
    const Case cases[] = {
        {"OutputColor", "Auto", "@PJL SET RENDERMODE=COLOR\n"},
        {"OutputColor", "DualColorRed", "@PJL SET RENDERMODE=COLOR\n"},
        {"OutputColor", "DualColorYellow", "@PJL SET RENDERMODE=COLOR\n"},
        {"OutputColor", "Gray", "@PJL SET RENDERMODE=GRAYSCALE\n"},
        {"OutputColor", "Color", ""},
        {"OutputColor", "gray", ""},
        {"TonerSave", "On", "@PJL SET ECONOMODE=ON\n"},
        {"TonerSave", "Off", "@PJL SET ECONOMODE=OFF\n"},
        {"TonerSave", "Light", "@PJL SET ECONOMODE=MODE1\n"},
        {"TonerSave", "Lighter", "@PJL SET ECONOMODE=MODE2\n"},
        {"TonerSave", "Lightest", "@PJL SET ECONOMODE=MODE3\n"},
        {"TonerSave", "Darker", ""},
        {"Trapping", "On", Attr("TRAP", "ON")},
        {"Trapping", "Off", Attr("TRAP", "OFF")},
        {"Trapping", "ON", ""},
        {"MTFCorrection", "On", Attr("DSHP", "ON")},
        {"TextSmoothing", "Off", Attr("TGRT", "OFF")},
        {"LineSmoothing", "On", Attr("GGRT", "ON")},
        {"LineSmoothing", "Auto", ""},
        {"BarcodeMode", "On", Attr("AOTB", "ON")},
        {"BarcodeMode", "Off", Attr("AOTB", "OFF")},
        {"TransparentProcessing", "Standard", Attr("FSCM", "NORMAL")},
        {"TransparentProcessing", "ROP", Attr("FSCM", "ROP")},
        {"TransparentProcessing", "Automatic", Attr("FSCM", "BOTH")},
        {"TransparentProcessing", "Auto", ""},
    };
    for (const auto& c : cases) {
        const std::vector<std::pair<std::string, std::string>> settings = {{c.setting, c.option}};
        // RKQ serves for the whole table because it is the language in which the barcode mode is
        // written too; the other lines read the same as in a PCL job.
        std::string out =
            RunOn<CPJLCommand_RenderMode>(settings, kPdlRkq) + RunOn<CPJLCommand_EconoMode>(settings, kPdlRkq) +
            RunOn<CPJLCommand_Trapping>(settings, kPdlRkq) + RunOn<CPJLCommand_MtfCorrection>(settings, kPdlRkq) +
            RunOn<CPJLCommand_TextSmoothing>(settings, kPdlRkq) +
            RunOn<CPJLCommand_LineSmoothing>(settings, kPdlRkq) + RunOn<CPJLCommand_BarcodeMode>(settings, kPdlRkq) +
            RunOn<CPJLCommand_TransparentProcessing>(settings, kPdlRkq);
        // Without "OutputColor" the render mode is greyscale (see ModelsWithoutColour).
        if (std::string(c.setting) != "OutputColor") {
            const std::string gray = "@PJL SET RENDERMODE=GRAYSCALE\n";
            // The prefix must be there before it is cut off. On a shorter text the substr below
            // would throw, so the assertion ends the test first.
            ASSERT_EQ(out.substr(0, gray.size()), gray);
            out = out.substr(gray.size());
        }
        EXPECT_EQ(out, c.expected) << c.setting << "=" << c.option;
    }
    // The barcode mode is an RKQ attribute only.
    Set("BarcodeMode", "On");
    EXPECT_EQ(Run<CPJLCommand_BarcodeMode>(kPdlPclXl), "");
}

// No setting is made here. For the render mode missing and unknown are different things: without
// "OutputColor" it writes GRAYSCALE, while an unlisted keyword such as "Color" writes no line.
TEST_F(PjlImageQualityTest, ModelsWithoutColour)
{
    // A model without "OutputColor" prints grey; without the other settings nothing else is written.
    EXPECT_EQ(All(kPdlPclXl), "@PJL SET RENDERMODE=GRAYSCALE\n");
    EXPECT_EQ(All(kPdlPostScript), "@PJL SET RENDERMODE=GRAYSCALE\r\n");
}

// A function that the rules make unselectable is not left out but sent as OFF, whether its setting
// reads On or Off. Each feature passes through the states missing, On, On and dimmed, Off and
// dimmed, Off, and finally Auto.
TEST_F(PjlImageQualityTest, FunctionsTheRulesDimAreSentOff)
{
    struct Case {
        const char* feature;
        std::string on, off;
        bool otherKeywordOff;  // a keyword other than On and Off counts as off
    };
    const Case cases[] = {
        {"ImageEnhancement", "@PJL SET RET=ON\n", "@PJL SET RET=OFF\n", false},
        {"BitmapSmoothing", Attr("IREC", "ON"), Attr("IREC", "OFF"), true},
        {"PrintAsGray", Attr("PBLK", "ON"), Attr("PBLK", "OFF"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feature);
        // Runs the three commands together, so each comparison also shows that the two features
        // not under test write nothing.
        auto run = [&] {
            return Run<CPJLCommand_ImageEnhancement>(kPdlRkq) + Run<CPJLCommand_BitmapSmoothing>(kPdlRkq) +
                   Run<CPJLCommand_PrintAsGray>(kPdlRkq);
        };
        EXPECT_EQ(run(), "");
        Set(c.feature, "On");
        EXPECT_EQ(run(), c.on);
        // The setting still reads On; the dimming alone turns the line to OFF.
        manager_.unselectable.insert(c.feature);
        EXPECT_EQ(run(), c.off);
        Set(c.feature, "Off");
        EXPECT_EQ(run(), c.off);
        // Lifted before the Auto check, since dimming would send OFF and hide how the keyword
        // itself is read.
        manager_.unselectable.clear();
        EXPECT_EQ(run(), c.off);
        Set(c.feature, "Auto");
        EXPECT_EQ(run(), c.otherKeywordOff ? c.off : "");
        // The next feature starts by expecting no text at all, which holds only once this one's
        // setting is gone.
        manager_.ClearCurrent();
    }
}

TEST_F(PjlImageQualityTest, ColorBalance)
{
    // With 3 added, cyan becomes 5, 3 and 2 from high to low, low yellow 6, high black 0 and low
    // black 4. The settings -3 and 3 are the ends of the range, so levels run from 0 to 6.
    Set("HighDensity_Cyan", "2");
    Set("MiddleDensity_Cyan", "0");
    Set("LowDensity_Cyan", "-1");
    Set("LowDensity_Yellow", "3");
    Set("HighDensity_Black", "-3");
    Set("LowDensity_Black", "1");
    // Only with the adjustment on.
    EXPECT_EQ(Run<CPJLCommand_ColorBalance>(), "");
    // The switch matches by exact case, so "on" counts as not switched on.
    Set("AdjustColorBalance", "on");
    EXPECT_EQ(Run<CPJLCommand_ColorBalance>(), "");
    Set("AdjustColorBalance", "On");
    // Unread settings count as no adjustment.
    EXPECT_EQ(Run<CPJLCommand_ColorBalance>(), Balance("532333336034"));
    // Black only on a mono switch; any other switch keeps every row.
    Set("ColorSwitch", "Mono");
    // A mono switch removes the colour rows altogether, unlike a fax, which sends them as 3.
    EXPECT_EQ(Run<CPJLCommand_ColorBalance>(), Attr("AJKH", "0") + Attr("AJKM", "3") + Attr("AJKL", "4"));
    Set("ColorSwitch", "Color");
    EXPECT_EQ(Run<CPJLCommand_ColorBalance>(), Balance("532333336034"));
    EXPECT_EQ(Run<CPJLCommand_ColorBalance>(kPdlPostScript), "");

    // An adjustment the printer has no level for ends the command at its row.
    Set("HighDensity_Magenta", "4");
    EXPECT_EQ(Run<CPJLCommand_ColorBalance>(), Attr("AJCH", "5") + Attr("AJCM", "3") + Attr("AJCL", "2"));
    // Values beyond the range on both sides. The last two are the limits of a 32-bit int: adding 3
    // to the larger one would overflow, so the range check must not depend on such a sum.
    for (const char* value : {"-4", "7", "2147483647", "-2147483648"}) {
        Set("HighDensity_Magenta", value);
        EXPECT_EQ(Run<CPJLCommand_ColorBalance>(), Attr("AJCH", "5") + Attr("AJCM", "3") + Attr("AJCL", "2"))
            << value;
    }
    // A fax never reads its colour rows, so a bad colour row does not stop its black ones.
    SetMember(kJobType, "Fax");
    EXPECT_EQ(Run<CPJLCommand_ColorBalance>(), Balance("333333333034"));
    Set("MiddleDensity_Black", "-9");
    // Middle black is row 10 and fails, which leaves rows 0 to 9. Cutting by length relies on the
    // row lines being equally long: 27 characters each, 270 for ten.
    EXPECT_EQ(Run<CPJLCommand_ColorBalance>(), Balance("333333333034").substr(0, 10 * Attr("AJCH", "3").size()));
}

// The command first needs a readable setting and an imager that has the guarantee, or it writes no
// line. Then it may force OFF: for grey output, and on TRMLED for HighQuality, or for Standard
// with guaranteed printing Off. Only after that is the keyword looked up, so the unknown "Text"
// gives no line on one imager but OFF on TRMLED with HighQuality.
TEST_F(PjlImageQualityTest, GrayGuarantee)
{
    struct Case {
        const char* guaranteed;  // nullptr: the setting does not read
        const char* imager;
        const char* quality;
        const char* guaranteePrint;
        const char* outputColor;
        const char* expected;  // GRGU value, nullptr for no line
    };
    const Case cases[] = {
        {"TextOnly", "Halvor", nullptr, nullptr, "Gray", "OFF"},
        {"TextOnly", "Halvor", nullptr, nullptr, "Auto", "TEXT"},
        {"GraphicOnly", "HalvorV2", "HighQuality", "Off", nullptr, "GRAPHICS"},
        {"TextGraphic", "ZERO", "Standard", "Off", "DualColorRed", "TEXTGRAPHICS"},
        {"Off", "Halvor", nullptr, nullptr, "Auto", "OFF"},
        {"Text", "Halvor", nullptr, nullptr, "Auto", nullptr},
        // Only the TRMLED imager asks image quality and guaranteed printing.
        {"TextOnly", "TRMLED", "HighQuality", "On", "Auto", "OFF"},
        {"TextOnly", "TRMLED", "Standard", "On", "Auto", "TEXT"},
        {"TextOnly", "TRMLED", "Standard", "Off", "Auto", "OFF"},
        {"TextOnly", "TRMLED", "Standard", nullptr, "Auto", "TEXT"},
        {"TextOnly", "TRMLED", "HighResolution", "Off", "Auto", "TEXT"},
        {"TextOnly", "TRMLED", nullptr, "Off", "Auto", "TEXT"},
        {"Text", "TRMLED", "HighQuality", "On", "Auto", "OFF"},  // turned off before the look-up
        // Imagers without a grey guarantee.
        {"TextOnly", "Mono", nullptr, nullptr, "Auto", nullptr},
        {"TextOnly", "TRMLaser", nullptr, nullptr, "Auto", nullptr},
        {"TextOnly", "halvor", nullptr, nullptr, "Auto", nullptr},
        {"TextOnly", nullptr, nullptr, nullptr, "Auto", nullptr},
        {nullptr, "Halvor", nullptr, nullptr, "Auto", nullptr},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> settings;
        // Null fields are left out of the list, so the command meets a setting that does not read.
        // That matters on TRMLED: with Standard quality a missing "GuaranteePrint" still gives
        // TEXT, while Off gives OFF.
        if (c.guaranteed) settings.emplace_back("GrayGuaranteed", c.guaranteed);
        if (c.imager) settings.emplace_back("pfsst_ImagerType", c.imager);
        if (c.quality) settings.emplace_back("ImageQuality", c.quality);
        if (c.guaranteePrint) settings.emplace_back("GuaranteePrint", c.guaranteePrint);
        if (c.outputColor) settings.emplace_back("OutputColor", c.outputColor);
        EXPECT_EQ(RunOn<CPJLCommand_GrayGuarantee>(settings), c.expected ? Attr("GRGU", c.expected) : "")
            << (c.guaranteed ? c.guaranteed : "-") << " " << (c.imager ? c.imager : "-") << " "
            << (c.quality ? c.quality : "-") << " " << (c.guaranteePrint ? c.guaranteePrint : "-");
    }
}

TEST_F(PjlImageQualityTest, FactoryBuildsEveryCommand)
{
    // The factory matches names at run time, so a command it does not know would still compile;
    // the message tells which name came back null.
    for (const char* name : {"CPJLCommand_RenderMode", "CPJLCommand_EconoMode", "CPJLCommand_ImageEnhancement",
                             "CPJLCommand_ColorBalance", "CPJLCommand_BitmapSmoothing", "CPJLCommand_Trapping",
                             "CPJLCommand_MtfCorrection", "CPJLCommand_TextSmoothing", "CPJLCommand_LineSmoothing",
                             "CPJLCommand_BarcodeMode", "CPJLCommand_PrintAsGray", "CPJLCommand_GrayGuarantee",
                             "CPJLCommand_TransparentProcessing"})
        EXPECT_NE(CreateImageQualityCommand(name, &manager_, &record_), nullptr) << name;
    // A name from outside the group gives null, not some default command.
    EXPECT_EQ(CreateImageQualityCommand("CPJLCommand_Screen", &manager_, &record_), nullptr);
}

}  // namespace
