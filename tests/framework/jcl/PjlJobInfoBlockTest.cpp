/*
 * Tests the QVJOBINFO comment lines that CPJLCommand_QvJobInfo puts out for a job, and the
 * function that works out how the printed sheet lies. A test describes a job as a list of feature
 * and option pairs; a fresh manager is filled from it, the command runs, and its text is compared
 * whole or cut down to the values of one key. The block tests share no state, because each call
 * builds its own manager, record and command. The header test instead uses the fixture's own
 * manager and record, and checks where the block sits in a full header.
 */
#include "framework/jcl/PjlJobInfoBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "framework/jcl/PjlCommandFactory.h"
#include "support/PjlFixture.h"

namespace {

using namespace Qvpf;

using Settings = std::vector<std::pair<std::string, std::string>>;

// The settings with those of the second list put in: a feature already listed takes the new option.
Settings With(Settings base, const Settings& more)
{
    // The search runs anew for each setting, so the iterator never outlives a push_back, and a
    // feature named twice in the second list ends with its later option. Each feature thus stays
    // listed once: Copies=3 overlaid with Copies=5 and Collate=On gives Copies=5, Collate=On. The
    // base is taken by value, so shared constants such as kPrintJob stay as they are.
    for (const auto& setting : more) {
        auto it = std::find_if(base.begin(), base.end(), [&](const auto& s) { return s.first == setting.first; });
        if (it != base.end()) it->second = setting.second;
        else base.push_back(setting);
    }
    return base;
}

Settings Without(Settings base, const std::string& feature)
{
    // Removes every entry of that feature; a feature that is not listed leaves the list unchanged.
    std::erase_if(base, [&](const auto& s) { return s.first == feature; });
    return base;
}

// Turns a settings list into what the tests compare: the whole block, the values of one key, or
// the sheet orientation. The helpers are static and build their own objects, so rows of a table
// cannot influence one another.
class PjlJobInfoBlockTest : public qvtest::PjlTest {
protected:
    // The block one command writes for a job of the PDL on a manager holding exactly these settings.
    static std::string Block(const Settings& settings, DWORD pdl = kPdlPostScript)
    {
        // The record and the command are both given the address of this manager. It is declared
        // before them and therefore destroyed after them; keep that order.
        qvtest::PjlModelMgr manager;
        // Each feature gets a list with a single option, the chosen one. A feature missing from
        // the settings is never added, which is how the tests stand for a setting that cannot be
        // read.
        for (const auto& [feature, option] : settings) manager.AddFeature(feature, {option});
        CJobInfoRecord record;
        record.SetManager(&manager);
        CPJLCommand_QvJobInfo command(&manager, &record);
        // Starts empty, so a command that writes nothing for a language shows up as an empty
        // string.
        std::string out;
        command.Run(&out, pdl);
        return out;
    }
    // The values of the block's lines for the key, in their order.
    static std::vector<std::string> Values(const Settings& settings, const std::string& key)
    {
        // The closing equals sign keeps keys apart that begin alike: STAPLE does not pick up
        // STAPLEEX lines, nor NUP the NUPEX ones.
        const std::string prefix = "@PJL COMMENT QVJOBINFO " + key + "=";
        std::vector<std::string> values;
        // With a start position of 0, rfind can match only at the very beginning, so this is a
        // prefix test. The key appearing later in a line, perhaps inside a value, does not count.
        for (const auto& line : Lines(Block(settings)))
            if (line.rfind(prefix, 0) == 0) values.push_back(line.substr(prefix.size()));
        // No matching line gives an empty list, while a line with nothing after the equals sign
        // gives one empty string. Comparing whole lists therefore also catches a line written
        // twice.
        return values;
    }
    // Asks QvJobInfoOrientation directly instead of reading the ORIENTATION line, so that UNKNOWN
    // can be seen as well; in the block that answer shows only as a missing line.
    static std::string Orientation(const Settings& settings)
    {
        qvtest::PjlModelMgr manager;
        for (const auto& [feature, option] : settings) manager.AddFeature(feature, {option});
        // The record is null here: the orientation has to come from the manager's features alone.
        CPJLCommand command(&manager, nullptr);
        return QvJobInfoOrientation(&command);
    }
};

// Spells out the expected text with prefix and CR LF on each line, so an exact comparison with
// Block also checks the terminators and the order of the lines.
std::string InfoLines(std::initializer_list<std::string> items)
{
    std::string text;
    for (const auto& item : items) text += "@PJL COMMENT QVJOBINFO " + item + "\r\n";
    return text;
}

// A print job with every setting the main lines need and none of the extension's. Tests overlay or
// remove single entries, so changing an option here changes the expected text of the whole-block
// and the fax and form tests.
const Settings kPrintJob = {
    {"OutputPSLevel", "3"},       {"JobType", "Normal"},       {"Copies", "3"},
    {"Collate", "Off"},           {"DeviceCollate", "True"},   {"BookletLayout", "Off"},
    {"Duplex", "DuplexLongEdge"}, {"OutputColor", "Auto"},     {"MultipleUp", "2Up"},
    {"PageLayout", "None"},       {"StapleInMenu", "Staple1"}, {"PunchHoleInMenu", "2Hole"},
};
// Settings of every extension line, for a landscape page on a 2-up sheet.
const Settings kExtension = {
    {"ImageOrder", "Converse_Horz"}, {"1Staple", "P_TR_L_BR"},
    {"2Staple", "P_T_L_R"},          {"FoldingType", "Off"},
    {"Orientation", "Landscape"},    {"ImageRotation", "Off"},
    {"EnableMixSizePrint", "False"}, {"MarginShiftPosition", "Portrait_Left"},
};

// Pins the order of the block: main lines, then the extension lines if they are switched on, then
// END. The expected text is kept in two pieces so that the extension can be put between them.
TEST_F(PjlJobInfoBlockTest, WholeBlockWithAndWithoutTheExtension)
{
    // Copies=3 with Collate=Off on a collating device becomes JOBCOPIES=1 and PAGECOPIES=3: the
    // count moves to the page copies. The long-edge duplex setting gives DUPLEX, and the Auto
    // colour setting gives COLOR.
    const std::string printed =
        InfoLines({"VERSION=1.5.0", "BEGIN", "PDLTYPE=PDL[POSTSCRIPT]:VERSION[3]", "JOBTYPE=PRINT", "JOBCOPIES=1",
                   "PAGECOPIES=3", "DUPLEXTYPE=DUPLEX", "COLORMODE=COLOR", "NUP=2", "BOOKLETTYPE=TYPE[NOBOOKLET]",
                   "STAPLE=ON", "PUNCH=ON"});
    const std::string end = InfoLines({"END"});
    // The extension's settings alone add nothing while it is off.
    EXPECT_EQ(Block(With(kPrintJob, kExtension)), printed + end);
    // An explicit Off must give the same text as a switch that is not there at all.
    EXPECT_EQ(Block(With(With(kPrintJob, kExtension), {{"pfsst_PJLJobInfoCommentExtention", "Off"}})), printed + end);
    // The page is Landscape, yet ORIENTATION says PORTRAIT, because two pages on a sheet turn it.
    // STAPLEEX and PUNCHEX need both groups of settings: Staple1 and 2Hole come from kPrintJob,
    // the positions from kExtension.
    EXPECT_EQ(Block(With(With(kPrintJob, kExtension), {{"pfsst_PJLJobInfoCommentExtention", "On"}})),
              printed +
                  InfoLines({"NUPEX=LEFTTOUP", "STAPLEEX=TOPRIGHT", "SADDLESTAPLE=OFF",
                             "PUNCHEX=HOLES[TWO]:LOCATION[TOP]", "ORIENTATION=PORTRAIT", "MIXEDSIZETYPE=NONE",
                             "BINDMARGIN=LEFT"}) +
                  end);
    // Nothing at all for the other languages.
    EXPECT_EQ(Block(kPrintJob, kPdlPclXl), "");
    EXPECT_EQ(Block(kPrintJob, kPdlRkq), "");
    // With no setting readable only the fixed lines remain.
    EXPECT_EQ(Block({}), InfoLines({"VERSION=1.5.0", "BEGIN", "END"}));
}

// Compares whole blocks for the two job types that drop lines, so an extra copies, duplex,
// booklet, staple or punch line fails the test although kPrintJob holds settings for all of them.
TEST_F(PjlJobInfoBlockTest, FaxAndFormJobsCarryNoCopiesSidesOrFinishing)
{
    const Settings extension = With(kExtension, {{"pfsst_PJLJobInfoCommentExtention", "On"}});
    // The pairs deduce to two character pointers each, so both elements have one type although the
    // literals differ in length.
    for (const auto& [type, value] : {std::pair{"Fax", "DIRECTFAX"}, std::pair{"Form", "FORMREGISTRATION"}}) {
        SCOPED_TRACE(type);
        const Settings job = With(kPrintJob, {{"JobType", type}});
        const std::string head = InfoLines({"VERSION=1.5.0", "BEGIN", "PDLTYPE=PDL[POSTSCRIPT]:VERSION[3]",
                                            std::string("JOBTYPE=") + value, "COLORMODE=COLOR", "NUP=2"});
        // Starts without the extension for the exact comparison; the extension settings are
        // overlaid only afterwards.
        Settings plain = job;
        EXPECT_EQ(Block(plain), head + InfoLines({"END"}));
        // The extension lines do not depend on the job type.
        plain = With(plain, extension);
        EXPECT_EQ(Values(plain, "NUPEX"), std::vector<std::string>{"LEFTTOUP"});
        EXPECT_EQ(Values(plain, "BINDMARGIN"), std::vector<std::string>{"LEFT"});
        // kPrintJob has Staple1, which gives STAPLE=ON for a print job, so the empty result comes
        // from the job type and not from a missing setting.
        EXPECT_TRUE(Values(plain, "STAPLE").empty());
    }
    // An unreadable job type is no print job either way: the lines stay, no JOBTYPE line.
    const Settings untyped = Without(kPrintJob, "JobType");
    EXPECT_TRUE(Values(untyped, "JOBTYPE").empty());
    EXPECT_EQ(Values(untyped, "PAGECOPIES"), std::vector<std::string>{"3"});
    // Normal is not the only type reported as PRINT; SecurePrint is too.
    EXPECT_EQ(Values(With(untyped, {{"JobType", "SecurePrint"}}), "JOBTYPE"), std::vector<std::string>{"PRINT"});
}

// Runs each row on a manager holding nothing but that row's settings, so a row also shows which
// settings a line needs. BookletLayout=On gives TUMBLE even against Duplex=None, while
// BookletLayout=Off without a Duplex setting gives no DUPLEXTYPE line.
TEST_F(PjlJobInfoBlockTest, ValuesOfTheMainLines)
{
    using V = std::vector<std::string>;
    // One row: the settings, the key to look up and the values of its lines. An empty expected
    // list means that the line must not be written.
    struct Case {
        Settings settings;
        const char* key;
        V expected;
    };
    // For three copies on a collating device, Collate=Off gives 1 job copy of 3 page copies and
    // Collate=On gives 3 of 1; without device collation both are 1. With Copies or DeviceCollate
    // missing, the line looked up is left out. For automatic division the threshold is the number
    // ending the option name, so MaxBookletNum_15 gives 15 and Max_Num_7 gives 7; Fifteen has
    // none, and only the THRESHOLD part drops out. For custom subsets the sheet count is used as
    // it stands.
    const Case cases[] = {
        {{{"Copies", "3"}, {"Collate", "Off"}, {"DeviceCollate", "True"}}, "JOBCOPIES", {"1"}},
        {{{"Copies", "3"}, {"Collate", "Off"}, {"DeviceCollate", "True"}}, "PAGECOPIES", {"3"}},
        {{{"Copies", "3"}, {"Collate", "On"}, {"DeviceCollate", "True"}}, "JOBCOPIES", {"3"}},
        {{{"Copies", "3"}, {"Collate", "On"}, {"DeviceCollate", "True"}}, "PAGECOPIES", {"1"}},
        {{{"Copies", "3"}, {"Collate", "On"}, {"DeviceCollate", "False"}}, "JOBCOPIES", {"1"}},
        {{{"Copies", "3"}, {"Collate", "On"}, {"DeviceCollate", "False"}}, "PAGECOPIES", {"1"}},
        {{{"Copies", "3"}, {"Collate", "Off"}}, "PAGECOPIES", {}},
        {{{"Collate", "Off"}, {"DeviceCollate", "True"}}, "JOBCOPIES", {}},
        {{{"Duplex", "None"}}, "DUPLEXTYPE", {"SIMPLEX"}},
        {{{"Duplex", "DuplexShortEdge"}}, "DUPLEXTYPE", {"TUMBLE"}},
        {{{"Duplex", "None"}, {"BookletLayout", "On"}}, "DUPLEXTYPE", {"TUMBLE"}},
        {{{"BookletLayout", "On"}}, "DUPLEXTYPE", {"TUMBLE"}},
        {{{"BookletLayout", "Off"}}, "DUPLEXTYPE", {}},
        {{{"OutputColor", "Gray"}}, "COLORMODE", {"GRAYSCALE"}},
        {{{"OutputColor", "DualColorCyan"}}, "COLORMODE", {"BICOLOR"}},
        {{{"OutputColor", "DualColorYellow"}}, "COLORMODE", {"BICOLOR"}},
        {{{"OutputColor", "Color"}}, "COLORMODE", {"UNICOLOR"}},
        {{{"MultipleUp", "16Up"}}, "NUP", {"16"}},
        {{{"MultipleUp", "6Up"}}, "NUP", {"6"}},
        {{{"MultipleUp", "8Up"}}, "NUP", {"1"}},
        {{{"MultipleUp", "32Up"}}, "NUP", {"1"}},
        {{{"MultipleUp", "None"}}, "NUP", {"1"}},
        {{{"PageLayout", "Poster"}}, "BOOKLETTYPE", {"TYPE[NOBOOKLET]"}},
        {{{"PageLayout", "Booklet"}}, "BOOKLETTYPE", {}},
        {{{"PageLayout", "Booklet"}, {"Divide", "NoSubsets"}}, "BOOKLETTYPE", {"TYPE[NONEDIVIDE]"}},
        {{{"PageLayout", "Booklet"}, {"Divide", "AutoSubsets"}, {"MaxBookletNumber", "MaxBookletNum_15"}},
         "BOOKLETTYPE",
         {"TYPE[AUTODIVIDE]:THRESHOLD[15]"}},
        {{{"PageLayout", "Booklet"}, {"Divide", "AutoSubsets"}, {"MaxBookletNumber", "Max_Num_7"}},
         "BOOKLETTYPE",
         {"TYPE[AUTODIVIDE]:THRESHOLD[7]"}},
        {{{"PageLayout", "Booklet"}, {"Divide", "AutoSubsets"}, {"MaxBookletNumber", "Fifteen"}},
         "BOOKLETTYPE",
         {"TYPE[AUTODIVIDE]"}},
        {{{"PageLayout", "Booklet"}, {"Divide", "AutoSubsets"}}, "BOOKLETTYPE", {"TYPE[AUTODIVIDE]"}},
        {{{"PageLayout", "Booklet"}, {"Divide", "CustomSubsets"}, {"SheetsPerSubsets", "12"}},
         "BOOKLETTYPE",
         {"TYPE[MANUALDIVIDE]:THRESHOLD[12]"}},
        {{{"PageLayout", "Booklet"}, {"Divide", "CustomSubsets"}}, "BOOKLETTYPE", {"TYPE[MANUALDIVIDE]"}},
        {{{"StapleInMenu", "Off"}}, "STAPLE", {"OFF"}},
        {{{"StapleInMenu", "Staple2"}}, "STAPLE", {"ON"}},
        {{{"PunchHoleInMenu", "None"}}, "PUNCH", {"OFF"}},
        {{{"PunchHoleInMenu", "CoilPunch"}}, "PUNCH", {"ON"}},
        {{{"OutputPSLevel", "2"}}, "PDLTYPE", {"PDL[POSTSCRIPT]:VERSION[2]"}},
    };
    // The message adds the row's index, counted from 0, and its key, since a failure would
    // otherwise report only this shared line.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Values(cases[i].settings, cases[i].key), cases[i].expected) << i << " " << cases[i].key;
}

// Covers the lines that appear only with the extension switched on. Not all vanish without
// settings: on an empty list MIXEDSIZETYPE is still written as NONE, while SADDLESTAPLE is left
// out.
TEST_F(PjlJobInfoBlockTest, ValuesOfTheExtensionLines)
{
    using V = std::vector<std::string>;
    // Same row layout as for the main lines; the rows leave out the extension switch, which the
    // loop adds.
    struct Case {
        Settings settings;
        const char* key;
        V expected;
    };
    // A missing ImageOrder counts as Regular_Horz, but an unlisted one such as Diagonal drops
    // NUPEX. TYPE2 needs mixed sizes enabled, the Second pattern and FitToOrientation=On; with
    // mixed sizes enabled the other rows give TYPE1. Landscape margins are reported after a
    // quarter turn: top becomes LEFT, right TOP, bottom RIGHT and left BOTTOM. The Landscape
    // staple row fits the same turn, L_TL giving BOTTOMLEFT. A Poster layout forces BINDMARGIN to
    // OFF, whereas for a Booklet the margin setting must still be present.
    const Case cases[] = {
        {{{"MultipleUp", "2Up"}, {"ImageOrder", "Regular_Horz"}}, "NUPEX", {"RIGHTTODOWN"}},
        {{{"MultipleUp", "2Up"}}, "NUPEX", {"RIGHTTODOWN"}},
        {{{"MultipleUp", "2Up"}, {"ImageOrder", "Regular_Vert"}}, "NUPEX", {}},
        {{{"MultipleUp", "8Up"}, {"ImageOrder", "Regular_Horz"}}, "NUPEX", {"RIGHTTHENDOWN"}},
        {{{"MultipleUp", "4Up"}, {"ImageOrder", "Regular_Vert"}}, "NUPEX", {"DOWNTHENRIGHT"}},
        {{{"MultipleUp", "6Up"}, {"ImageOrder", "Converse_Horz"}}, "NUPEX", {"LEFTTHENDOWN"}},
        {{{"MultipleUp", "32Up"}, {"ImageOrder", "Converse_Vert"}}, "NUPEX", {"DOWNTHENLEFT"}},
        {{{"MultipleUp", "9Up"}}, "NUPEX", {"RIGHTTHENDOWN"}},
        {{{"MultipleUp", "16Up"}, {"ImageOrder", "Diagonal"}}, "NUPEX", {}},
        {{{"MultipleUp", "None"}, {"ImageOrder", "Regular_Horz"}}, "NUPEX", {}},
        {{{"MultipleUp", "2Up"}, {"PageLayout", "Poster"}}, "NUPEX", {}},
        {{{"ImageOrder", "Regular_Horz"}}, "NUPEX", {}},
        {{{"StapleInMenu", "Off"}, {"1Staple", "P_TR_L_BR"}}, "STAPLEEX", {}},
        {{{"StapleInMenu", "Staple1"}, {"1Staple", "P_TL_L_TL"}, {"Orientation", "Landscape"}},
         "STAPLEEX",
         {"BOTTOMLEFT"}},
        {{{"FoldingType", "BiFoldAndStapleMultiple"}}, "SADDLESTAPLE", {"ON"}},
        {{{"FoldingType", "BiFoldSingleInside"}}, "SADDLESTAPLE", {"OFF"}},
        {{}, "SADDLESTAPLE", {}},
        {{{"PunchHoleInMenu", "4Hole"}, {"2Staple", "P_R_L_B"}}, "PUNCHEX", {"HOLES[FOUR]:LOCATION[RIGHT]"}},
        {{{"PunchHoleInMenu", "None"}, {"2Staple", "P_R_L_B"}}, "PUNCHEX", {}},
        {{{"PunchHoleInMenu", "2Hole"}}, "PUNCHEX", {}},
        {{}, "MIXEDSIZETYPE", {"NONE"}},
        {{{"EnableMixSizePrint", "False"}, {"pfsst_MixSizeSettingPattern", "Second"}, {"FitToOrientation", "On"}},
         "MIXEDSIZETYPE",
         {"NONE"}},
        {{{"EnableMixSizePrint", "True"}, {"pfsst_MixSizeSettingPattern", "Second"}, {"FitToOrientation", "On"}},
         "MIXEDSIZETYPE",
         {"TYPE2"}},
        {{{"EnableMixSizePrint", "True"}, {"pfsst_MixSizeSettingPattern", "First"}, {"FitToOrientation", "On"}},
         "MIXEDSIZETYPE",
         {"TYPE1"}},
        {{{"EnableMixSizePrint", "True"}, {"pfsst_MixSizeSettingPattern", "Second"}}, "MIXEDSIZETYPE", {"TYPE1"}},
        {{{"MarginShiftPosition", "NoShift"}}, "BINDMARGIN", {"OFF"}},
        {{{"MarginShiftPosition", "Landscape_Top"}}, "BINDMARGIN", {"LEFT"}},
        {{{"MarginShiftPosition", "Landscape_Bottom"}}, "BINDMARGIN", {"RIGHT"}},
        {{{"MarginShiftPosition", "Portrait_Top"}}, "BINDMARGIN", {"TOP"}},
        {{{"MarginShiftPosition", "Landscape_Right"}}, "BINDMARGIN", {"TOP"}},
        {{{"MarginShiftPosition", "Landscape_Left"}}, "BINDMARGIN", {"BOTTOM"}},
        {{{"MarginShiftPosition", "Portrait_Right"}}, "BINDMARGIN", {"RIGHT"}},
        {{{"MarginShiftPosition", "Portrait_Left"}, {"PageLayout", "Poster"}}, "BINDMARGIN", {"OFF"}},
        {{{"MarginShiftPosition", "Middle"}, {"PageLayout", "Booklet"}}, "BINDMARGIN", {"OFF"}},
        {{{"MarginShiftPosition", "Middle"}}, "BINDMARGIN", {}},
        {{{"PageLayout", "Booklet"}}, "BINDMARGIN", {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Without the switch no extension line is written, and the rows expecting none would pass
        // without testing anything.
        const Settings settings = With(cases[i].settings, {{"pfsst_PJLJobInfoCommentExtention", "On"}});
        EXPECT_EQ(Values(settings, cases[i].key), cases[i].expected) << i << " " << cases[i].key;
    }
}

// Follows the sheet from page orientation through pages per sheet, booklet binding and image
// rotation. Orientation and MultipleUp are both needed, and a booklet also needs a known BindEdge;
// otherwise the answer is UNKNOWN.
TEST_F(PjlJobInfoBlockTest, OrientationOfThePrintedSheet)
{
    // The expected text is the function's return value, including UNKNOWN, which is not written as
    // a line.
    struct Case {
        Settings settings;
        const char* expected;
    };
    // Booklet example: a Portrait page with one page per sheet bound LeftTop gives LANDSCAPE. A
    // Landscape page at 2Up gives the same, since 2Up first turns it to portrait. Binding
    // RightBottom instead of LeftTop turns the result by 180 degrees, so LANDSCAPE becomes
    // ROTATEDLANDSCAPE, and a matching ImageRotation does the same. ImageRotation=Portrait or
    // Landscape acts only on pages of that orientation, All on both.
    const Case cases[] = {
        {{{"Orientation", "Portrait"}, {"MultipleUp", "None"}}, "PORTRAIT"},
        {{{"Orientation", "Landscape"}, {"MultipleUp", "None"}}, "LANDSCAPE"},
        {{{"Orientation", "Square"}, {"MultipleUp", "None"}}, "UNKNOWN"},
        {{{"MultipleUp", "None"}}, "UNKNOWN"},
        // N-up: 2, 6, 8 and 32 pages turn the sheet, 4, 9 and 16 do not.
        {{{"Orientation", "Landscape"}, {"MultipleUp", "2Up"}}, "PORTRAIT"},
        {{{"Orientation", "Portrait"}, {"MultipleUp", "2Up"}}, "LANDSCAPE"},
        {{{"Orientation", "Portrait"}, {"MultipleUp", "8Up"}}, "LANDSCAPE"},
        {{{"Orientation", "Portrait"}, {"MultipleUp", "4Up"}}, "PORTRAIT"},
        {{{"Orientation", "Landscape"}, {"MultipleUp", "9Up"}}, "LANDSCAPE"},
        {{{"Orientation", "Portrait"}}, "UNKNOWN"},
        {{{"MultipleUp", "2Up"}}, "UNKNOWN"},
        // A page neither portrait nor landscape does not tell how the sheet lies.
        {{{"Orientation", "Square"}, {"MultipleUp", "2Up"}}, "UNKNOWN"},
        // The printer core's option names count as the description's: four pages keep the sheet upright, two
        // turn it.
        {{{"Orientation", "PORTRAIT"}, {"MultipleUp", "4Up"}}, "PORTRAIT"},
        {{{"Orientation", "LANDSCAPE_CC90"}, {"MultipleUp", "2Up"}}, "PORTRAIT"},
        {{{"BookletLayout", "On"}, {"Orientation", "Square"}, {"MultipleUp", "2Up"}, {"BindEdge", "LeftTop"}},
         "UNKNOWN"},
        // Turned by 180 degrees.
        {{{"Orientation", "Landscape"}, {"MultipleUp", "2Up"}, {"ImageRotation", "All"}}, "ROTATEDPORTRAIT"},
        {{{"Orientation", "Landscape"}, {"MultipleUp", "None"}, {"ImageRotation", "Landscape"}}, "ROTATEDLANDSCAPE"},
        {{{"Orientation", "Landscape"}, {"MultipleUp", "None"}, {"ImageRotation", "Portrait"}}, "LANDSCAPE"},
        {{{"Orientation", "Portrait"}, {"MultipleUp", "None"}, {"ImageRotation", "All"}}, "ROTATEDPORTRAIT"},
        {{{"Orientation", "Portrait"}, {"MultipleUp", "None"}, {"ImageRotation", "Off"}}, "PORTRAIT"},
        {{{"Orientation", "Portrait"}, {"ImageRotation", "All"}}, "UNKNOWN"},
        // Booklets: the binding edge and the page orientation.
        {{{"BookletLayout", "On"}, {"Orientation", "Portrait"}, {"MultipleUp", "None"}, {"BindEdge", "LeftTop"}},
         "LANDSCAPE"},
        {{{"BookletLayout", "On"}, {"Orientation", "Landscape"}, {"MultipleUp", "None"}, {"BindEdge", "LeftTop"}},
         "ROTATEDPORTRAIT"},
        {{{"BookletLayout", "On"}, {"Orientation", "Portrait"}, {"MultipleUp", "None"}, {"BindEdge", "RightBottom"}},
         "ROTATEDLANDSCAPE"},
        {{{"BookletLayout", "On"}, {"Orientation", "Landscape"}, {"MultipleUp", "None"}, {"BindEdge", "RightBottom"}},
         "PORTRAIT"},
        {{{"BookletLayout", "On"}, {"Orientation", "Landscape"}, {"MultipleUp", "2Up"}, {"BindEdge", "LeftTop"}},
         "LANDSCAPE"},
        {{{"BookletLayout", "On"},
          {"Orientation", "Portrait"},
          {"MultipleUp", "None"},
          {"BindEdge", "LeftTop"},
          {"ImageRotation", "Portrait"}},
         "ROTATEDLANDSCAPE"},
        {{{"BookletLayout", "On"}, {"Orientation", "Portrait"}, {"MultipleUp", "None"}}, "UNKNOWN"},
        {{{"BookletLayout", "On"}, {"Orientation", "Portrait"}, {"BindEdge", "LeftTop"}}, "UNKNOWN"},
        {{{"BookletLayout", "On"}, {"MultipleUp", "None"}, {"BindEdge", "LeftTop"}}, "UNKNOWN"},
        {{{"BookletLayout", "On"}, {"Orientation", "Portrait"}, {"MultipleUp", "None"}, {"BindEdge", "Centre"}},
         "UNKNOWN"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(Orientation(cases[i].settings), cases[i].expected) << i;
        // The line is left out when the orientation is unknown.
        const auto values =
            Values(With(cases[i].settings, {{"pfsst_PJLJobInfoCommentExtention", "On"}}), "ORIENTATION");
        // Checks only whether the line is present; the orientation itself was compared above.
        EXPECT_EQ(values.empty(), std::string(cases[i].expected) == "UNKNOWN") << i;
    }
}

// Feeds option texts containing line breaks, an escape character and whole PJL commands through
// the block, then values near and beyond the length limit. Control characters must not end a line
// early, and an overlong value must not be cut short.
TEST_F(PjlJobInfoBlockTest, HostileSettingsStayInsideTheirCommentLine)
{
    // The hex escape in the Copies value ends at the percent sign, which is no hex digit, so it is
    // the single character 0x1B. The SheetsPerSubsets text imitates the block's own END line.
    const Settings hostile = {
        {"OutputPSLevel", "3\r\n@PJL SET COPIES=99"},
        {"JobType", "Normal"},
        {"Copies", "2\x1b%-12345X@PJL EOJ"},
        {"Collate", "Off"},
        {"DeviceCollate", "True"},
        {"PageLayout", "Booklet"},
        {"Divide", "CustomSubsets"},
        {"SheetsPerSubsets", "5\n@PJL COMMENT QVJOBINFO END"},
        {"pfsst_PJLJobInfoCommentExtention", "On"},
        {"MarginShiftPosition", "NoShift"},
    };
    const std::string block = Block(hostile);
    EXPECT_EQ(block.find('\x1b'), std::string::npos);
    // Only the terminators are line breaks; every line belongs to the block, and END is its last line, once.
    const auto lines = Lines(block);
    // Adds two characters, CR and LF, for each line. The sum equals the block's size only if
    // splitting removed exactly that much. It is an assertion because the checks below rely on
    // these lines.
    ASSERT_EQ(block.size(), [&] {
        size_t size = 0;
        for (const auto& line : lines) size += line.size() + 2;
        return size;
    }());
    for (const auto& line : lines) {
        EXPECT_EQ(line.rfind("@PJL COMMENT QVJOBINFO ", 0), 0u) << line;
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    }
    // The searched text has 27 characters counting its leading line feed, and the final CR LF adds
    // 2, hence 29. As find returns the first match, a hit at this place also shows that no earlier
    // line starts with END.
    EXPECT_EQ(block.find("\n@PJL COMMENT QVJOBINFO END"), block.size() - 29);
    // Each control character becomes one question mark, so CR LF turns into two and the rest of
    // the text survives inside the value.
    EXPECT_EQ(Values(hostile, "PDLTYPE"), std::vector<std::string>{"PDL[POSTSCRIPT]:VERSION[3??@PJL SET COPIES=99]"});
    EXPECT_EQ(Values(hostile, "PAGECOPIES"), std::vector<std::string>{"2?%-12345X@PJL EOJ"});
    EXPECT_EQ(Values(hostile, "BOOKLETTYPE"),
              std::vector<std::string>{"TYPE[MANUALDIVIDE]:THRESHOLD[5?@PJL COMMENT QVJOBINFO END]"});

    // A value too long for the line buffer leaves its line out whole; the others stay.
    const Settings longCopies = {{"Copies", std::string(1100, '7')}, {"Collate", "Off"}, {"DeviceCollate", "True"}};
    // JOBCOPIES is 1 because of Collate=Off, whatever the length of Copies, so it shows that the
    // block goes on when the neighbouring line is dropped.
    EXPECT_EQ(Values(longCopies, "JOBCOPIES"), std::vector<std::string>{"1"});
    EXPECT_TRUE(Values(longCopies, "PAGECOPIES").empty());
    // The prefix takes 34 characters, leaving 989 digits for a line of 1023 characters before its
    // CR LF, which must arrive uncut. The 1100 digits above would make 1134.
    const std::string fits(1023 - std::string("@PJL COMMENT QVJOBINFO PAGECOPIES=").size(), '7');
    EXPECT_EQ(Values({{"Copies", fits}, {"Collate", "Off"}, {"DeviceCollate", "True"}}, "PAGECOPIES"),
              std::vector<std::string>{fits});
}

// Adds nothing to the fixture and only gives the header test a suite name of its own. Settings go
// through the fixture's Set, and Header builds the text from them.
class PjlJobInfoHeaderTest : public qvtest::PjlTest {};

// Looks for the block inside a complete PostScript header, checks its neighbours, and then makes
// sure that the headers for PCL and RKQ do not contain it.
TEST_F(PjlJobInfoHeaderTest, PostScriptHeadersCarryTheBlockBeforeTheTail)
{
    Set("OutputColor", "Gray");
    Set("OutputOption", "FaceDown");
    Set("PDLKind", "PS");
    const std::string header = Header();
    // Of the three settings only OutputColor has a line in the block; the other two serve the rest
    // of the header.
    const std::string block = InfoLines({"VERSION=1.5.0", "BEGIN", "COLORMODE=GRAYSCALE", "END"});
    const size_t at = header.find(block);
    // Must stop the test here: with no match the position is the largest size_t value, and the
    // less-than check below would hold for a block that is not there.
    ASSERT_NE(at, std::string::npos) << header;
    // After the delivery face, before the language switch.
    EXPECT_LT(header.find("@PJL SET JOBATTR=\"@FACE=DOWN\"\r\n"), at) << header;
    EXPECT_GT(header.find("@PJL ENTER LANGUAGE="), at) << header;
    for (const char* pdl : {"PCL", "RKQ"}) {
        // The colour setting stays in place, so the language alone makes the block disappear.
        Set("PDLKind", pdl);
        EXPECT_EQ(Header().find("QVJOBINFO"), std::string::npos) << pdl;
    }
    EXPECT_NE(CreatePjlCommand("CPJLCommand_QvJobInfo", &manager_, &record_), nullptr);
    // The block's own factory function answers null for the name of another command, while the
    // general one above knows the block's command by name.
    EXPECT_EQ(CreateJobInfoBlockCommand("CPJLCommand_Resolution", &manager_, &record_), nullptr);
}

}  // namespace
