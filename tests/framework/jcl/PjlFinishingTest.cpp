/*
 * Checks the printer job language lines that the finishing commands write for stapling, punching,
 * folding, booklets, trimming and offset stacking. Most tests are tables: a row lists feature and
 * option pairs, RunWith puts them into a new settings manager, builds one command by class name,
 * runs it and compares the whole output. Tests that look at the commands together use the
 * fixture's own manager and record instead, through RunClass, RunAll or the full header. A feature
 * left out of a row is one the command cannot read, and many rows exist to pin down what happens
 * then. The last test class swaps in a sample model whose macros limit offset stacking by paper.
 */
#include "framework/jcl/PjlFinishing.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/jcl/JobInfoRecord.h"
#include "support/PjlFixture.h"
#include "support/SampleManager.h"

namespace {

using Settings = qvtest::PjlSettings;

// The order here fixes the order of the text RunAll joins, so the expected strings of the RunAll
// tests follow it. It is not the order of a real header, where for instance the binding edge comes
// before the booklet layout. A class added here also has to be added to those expected strings.
constexpr const char* kAllCommands[] = {
    "CPJLCommand_Finish",        "CPJLCommand_Staple",        "CPJLCommand_Punch",
    "CPJLCommand_PunchHoles",    "CPJLCommand_Fold",          "CPJLCommand_SquareFold",
    "CPJLCommand_Booklet",       "CPJLCommand_BookletDivide", "CPJLCommand_BookletBindEdge",
    "CPJLCommand_BookletSheets", "CPJLCommand_BookletTrim",   "CPJLCommand_JobOffset",
};

// What the command of the class writes for a normal job of the PDL over a manager holding exactly the
// settings (and, when given, the "PaperDimension" of the "PaperSize" option).
std::string RunWith(const char* className, const Settings& settings, DWORD pdl = Qvpf::kPdlPclXl,
                    int32_t* booklet = nullptr, const int32_t* paperDimension = nullptr)
{
    // A new manager for each call keeps the options of one table row from reaching the next, so a
    // feature missing from the row is really missing.
    qvtest::PjlModelMgr manager;
    for (const auto& [feature, option] : settings) {
        manager.Choose(feature, option);
        // The size hangs on the chosen option of "PaperSize", so a dimension passed without that
        // feature among the settings has no effect. The pointer must lead to two values, which are
        // handed on in the order they are stored.
        if (feature == "PaperSize" && paperDimension)
            manager.SetOptionSize("PaperSize", option, "PaperDimension", paperDimension[0], paperDimension[1]);
    }
    // The record stays as constructed, which is what makes this a normal job; tests of other job
    // types need the fixture's SetMember and RunClass.
    Qvpf::CJobInfoRecord record;
    auto command = Qvpf::CreateFinishingCommand(className, &manager, &record);
    EXPECT_NE(command, nullptr) << className;
    // EXPECT_NE records a failure but does not stop the function, so this return keeps the null
    // command from being run. A row expecting an empty string still fails in that case, because of
    // the expectation above.
    if (!command) return {};
    // The string starts filled so that a command with nothing to write must clear it. If Run left
    // it alone or appended to it, "left over" would show up in the comparison.
    std::string out = "left over";
    command->Run(&out, pdl, booklet);
    return out;
}

// The manager and record belong to the fixture, so settings made by one call stay in force for the
// later calls of the same test. GoogleTest builds a new fixture object for each test, so nothing
// carries over between tests.
class PjlFinishingTest : public qvtest::PjlTest {
protected:
    void Apply(const Settings& settings) { Set(settings); }
    // What the command of the class writes for a job of the PDL.
    std::string RunClass(const char* className, DWORD pdl = Qvpf::kPdlPclXl, int32_t* booklet = nullptr)
    {
        auto command = Qvpf::CreateFinishingCommand(className, &manager_, &record_);
        EXPECT_NE(command, nullptr) << className;
        if (!command) return {};
        std::string out = "left over";
        command->Run(&out, pdl, booklet);
        return out;
    }
    // The concatenated output of every finishing command, in the order above.
    std::string RunAll(DWORD pdl, int32_t* booklet)
    {
        // RunClass gives each command its own string and the joining is done here, because a
        // command replaces what its output string held. A command that writes nothing simply adds
        // nothing.
        std::string all;
        for (const char* name : kAllCommands) all += RunClass(name, pdl, booklet);
        return all;
    }

    // A paper whose size the trim is measured on.
    void SetPaper(const std::string& option, int32_t width, int32_t height)
    {
        // The option is chosen as well as measured. To give a size to a paper that is not the
        // chosen one, call SetOptionSize directly, as the test with A3 does.
        Set("PaperSize", option);
        manager_.SetOptionSize("PaperSize", option, "PaperDimension", width, height);
    }

    // Every finishing setting chosen, so that each command has a line to write.
    void ChooseEverything()
    {
        // The values are picked to be told apart in the output: "1Staple" gives STAPLE=TOPLEFT,
        // while the punch edge is read from "2Staple" and gives PUNCH=LEFT. "BiFoldMutiple" must
        // keep this spelling, since the Fold table shows that "BiFoldMultiple" writes no line.
        // "OffsetPerJob" is chosen although folding and booklet finishing override it, so that the
        // override is tested too.
        Apply({{"Finisher", "CFinisher"},
               {"StapleInMenu", "Staple1"},
               {"1Staple", "P_TL_L_TR"},
               {"PunchHoleInMenu", "2Hole"},
               {"2Staple", "P_L_L_T"},
               {"FoldingType", "BiFoldMutiple"},
               {"SquareFold", "On"},
               {"Strength", "Normal"},
               {"PageLayout", "Booklet"},
               {"BookletFinishing", "FoldAndStaple"},
               {"Divide", "AutoSubsets"},
               {"MaxBookletNumber", "MaxBookletNum_15"},
               {"BindEdge", "LeftTop"},
               {"BookletTrim", "On"},
               {"StandardPaperSize", "PaperSize"},
               {"TrimWidth", "100"},
               {"OffsetStacking", "OffsetPerJob"}});
        // Without a measured paper the trim command writes nothing. A4 with the trim width of 100
        // gives 2970 / 2 - 100 = 1385, the @TRMR value expected in the tests below.
        SetPaper("A4", 210000, 297000);
    }
};

// Twelve commands give thirteen lines because the offset command writes two, the mode and the
// distance. Both printer languages tested here must give identical text with "\n" line ends.
TEST_F(PjlFinishingTest, PrinterLanguageJobsGetEveryLine)
{
    ChooseEverything();
    // The value comes back unchanged as @BKTP=7; with a null pointer that line would be missing.
    int32_t booklet = 7;
    // The fold rules offset stacking out.
    const std::string expected =
        "@PJL SET FINISH=ON\n"
        "@PJL SET STAPLE=TOPLEFT\n"
        "@PJL SET PUNCH=LEFT\n"
        "@PJL SET JOBATTR=\"@PNHN=TWO\"\n"
        "@PJL SET JOBATTR=\"@FOLD=BIFOLDMULTIOUTSIDE\"\n"
        "@PJL SET JOBATTR=\"@SQFD=LEVEL3\"\n"
        "@PJL SET JOBATTR=\"@BKLT=AUTODIVIDE\"\n"
        "@PJL SET JOBATTR=\"@BKDN=15\"\n"
        "@PJL SET JOBATTR=\"@BKSG=LEFT\"\n"
        "@PJL SET JOBATTR=\"@BKTP=7\"\n"
        "@PJL SET JOBATTR=\"@TRMR=1385\"\n"
        "@PJL SET JOBOFFSET=OFF\n"
        "@PJL SET JOBATTR=\"@OCSN=0\"\n";
    EXPECT_EQ(RunAll(Qvpf::kPdlPclXl, &booklet), expected);
    // This second run uses the same manager and record, so it would also fail if the first run had
    // changed a setting the commands depend on.
    EXPECT_EQ(RunAll(Qvpf::kPdlRkq, &booklet), expected);
}

// The lines end in "\r\n" here, against "\n" for the other languages. The fold still turns offset
// stacking off although no fold line is written, so the offset command looks at the setting and
// not at the output of the fold command.
TEST_F(PjlFinishingTest, PostScriptJobsGetOnlySquareFoldTrimAndOffset)
{
    ChooseEverything();
    int32_t booklet = 7;
    EXPECT_EQ(RunAll(Qvpf::kPdlPostScript, &booklet),
              "@PJL SET JOBATTR=\"@SQFD=LEVEL3\"\r\n"
              "@PJL SET JOBATTR=\"@TRMR=1385\"\r\n"
              "@PJL SET JOBOFFSET=OFF\r\n"
              "@PJL SET JOBATTR=\"@OCSN=0\"\r\n");
}

// The maker runs the finishing commands at their places in the header: the finisher lines after the
// output bin, the booklet lines after the copies, the offset pair before the input tray.
TEST_F(PjlFinishingTest, TheMakerWritesTheLinesInHeaderOrder)
{
    ChooseEverything();
    int32_t booklet = 7;
    // Keeps the lines that contain one of the keys, in header order. A line is added once per key
    // it contains, so a new key must not also occur in a line that another key already matches.
    // The keys are plain substrings, which is why "STAPLE=" also picks up the QVJOBINFO comment
    // lines of a PostScript header.
    auto finishingLines = [](const std::vector<std::string>& lines) {
        std::vector<std::string> mine;
        for (const auto& line : lines)
            for (const char* key : {"FINISH=", "STAPLE=", "PUNCH=", "@PNHN=", "@FOLD=", "@SQFD=", "@BKLT=", "@BKDN=",
                                    "@BKSG=", "@TRMR=", "JOBOFFSET=", "@OCSN="})
                if (line.find(key) != std::string::npos) mine.push_back(line);
        return mine;
    };
    // The header takes its language from this setting, whereas RunAll is given the language as an
    // argument.
    Set("PDLKind", "PCL");
    // Comparing whole vectors checks order and completeness at once. The order differs from
    // kAllCommands: the binding edge precedes the booklet layout, and the trim precedes the square
    // fold.
    EXPECT_EQ(finishingLines(Lines(Header(&booklet))), (std::vector<std::string>{
                                                           "@PJL SET FINISH=ON",
                                                           "@PJL SET STAPLE=TOPLEFT",
                                                           "@PJL SET PUNCH=LEFT",
                                                           "@PJL SET JOBATTR=\"@PNHN=TWO\"",
                                                           "@PJL SET JOBATTR=\"@FOLD=BIFOLDMULTIOUTSIDE\"",
                                                           "@PJL SET JOBATTR=\"@BKSG=LEFT\"",
                                                           "@PJL SET JOBATTR=\"@BKLT=AUTODIVIDE\"",
                                                           "@PJL SET JOBATTR=\"@BKDN=15\"",
                                                           "@PJL SET JOBATTR=\"@TRMR=1385\"",
                                                           "@PJL SET JOBATTR=\"@SQFD=LEVEL3\"",
                                                           "@PJL SET JOBOFFSET=OFF",
                                                           "@PJL SET JOBATTR=\"@OCSN=0\"",
                                                       }));
    // BKTP, left out above, comes earlier: after the banner and job-control attributes.
    const std::string header = Header(&booklet);
    // If the @BKTP line were missing, find would return npos, the largest possible value, and the
    // comparison would fail. That FINISH= is present has already been checked by the list above.
    EXPECT_LT(header.find("@BKTP=7"), header.find("FINISH=ON"));
    // Only the language changes and the other choices stay. Stapling and punching now show up only
    // as QVJOBINFO comments, and the offset pair moves ahead of the trim and the square fold.
    Set("PDLKind", "PS");
    EXPECT_EQ(finishingLines(Lines(Header(&booklet))), (std::vector<std::string>{
                                                           "@PJL SET JOBOFFSET=OFF",
                                                           "@PJL SET JOBATTR=\"@OCSN=0\"",
                                                           "@PJL SET JOBATTR=\"@TRMR=1385\"",
                                                           "@PJL SET JOBATTR=\"@SQFD=LEVEL3\"",
                                                           "@PJL COMMENT QVJOBINFO STAPLE=ON",
                                                           "@PJL COMMENT QVJOBINFO PUNCH=ON",
                                                       }));
}

TEST_F(PjlFinishingTest, FaxAndFormJobsGetNoFinishing)
{
    // With everything chosen, an empty result can only come from the job type and not from a
    // missing setting.
    ChooseEverything();
    int32_t booklet = 7;
    for (const char* type : {"Fax", "Form"}) {
        // The type is set before RunAll, which builds new commands on each call, so each language
        // is tested with the type of the current round.
        SetMember(Qvpf::kJobType, type);
        for (DWORD pdl : {Qvpf::kPdlPostScript, Qvpf::kPdlPclXl, Qvpf::kPdlRkq})
            EXPECT_EQ(RunAll(pdl, &booklet), "") << type << " " << pdl;
    }
    // The other job types finish as a normal job does.
    SetMember(Qvpf::kJobType, "SecurePrint");
    // This checks only that something is written; it does not compare the lines with those of a
    // normal job.
    EXPECT_NE(RunAll(Qvpf::kPdlPclXl, &booklet), "");
}

TEST_F(PjlFinishingTest, OtherClassesAreNotBuiltHere)
{
    // Class names are matched whole and with their case: "CPJLCommand_finish" differs from a known
    // name in one letter and still gives null. A caller therefore has to check the result before
    // running it, as RunWith does.
    EXPECT_EQ(Qvpf::CreateFinishingCommand("CPJLCommand_UEL", &manager_, &record_), nullptr);
    EXPECT_EQ(Qvpf::CreateFinishingCommand("CPJLCommand_finish", &manager_, &record_), nullptr);
    EXPECT_EQ(Qvpf::CreateFinishingCommand("", &manager_, &record_), nullptr);
}

// One table row. The expected text is the complete output including line ends, and an empty string
// means that the command writes nothing.
struct FinishingCase {
    const char* what;
    Settings settings;
    const char* expected;
};

// Runs one class over the rows, always as a kPdlPclXl job, so expected lines end in "\n". A
// failing row is reported by its description and the remaining rows still run. The booklet pointer
// matters only to the class that writes @BKTP.
void RunCases(const char* className, const std::vector<FinishingCase>& cases, int32_t* booklet = nullptr)
{
    for (const auto& c : cases)
        EXPECT_EQ(RunWith(className, c.settings, Qvpf::kPdlPclXl, booklet), c.expected) << c.what;
}

TEST_F(PjlFinishingTest, Finish)
{
    // The finisher is asked first: unreadable gives no line, and "None" gives NONE even with
    // stapling chosen. With a finisher present, one of the four settings away from its default is
    // enough for ON, and a missing setting counts as default.
    RunCases("CPJLCommand_Finish",
             {
                 {"no finisher setting", {{"StapleInMenu", "Staple1"}}, ""},
                 {"finisher not installed",
                  {{"Finisher", "None"}, {"StapleInMenu", "Staple1"}},
                  "@PJL SET FINISH=NONE\n"},
                 {"everything at its default",
                  {{"Finisher", "CFinisher"},
                   {"StapleInMenu", "Off"},
                   {"PunchHoleInMenu", "None"},
                   {"FoldingType", "Off"},
                   {"ZFoldHalfSheet", "Off"}},
                  "@PJL SET FINISH=NONE\n"},
                 {"settings the model lacks count as defaults",
                  {{"Finisher", "CFinisher"}},
                  "@PJL SET FINISH=NONE\n"},
                 {"stapling", {{"Finisher", "CFinisher"}, {"StapleInMenu", "Staple2"}}, "@PJL SET FINISH=ON\n"},
                 {"punching", {{"Finisher", "CFinisher"}, {"PunchHoleInMenu", "2Hole"}}, "@PJL SET FINISH=ON\n"},
                 {"folding",
                  {{"Finisher", "CFinisher"}, {"FoldingType", "BiFoldSingleInside"}},
                  "@PJL SET FINISH=ON\n"},
                 {"half-sheet Z-fold", {{"Finisher", "CFinisher"}, {"ZFoldHalfSheet", "On"}}, "@PJL SET FINISH=ON\n"},
             });
}

TEST_F(PjlFinishingTest, StaplePunchAndHoles)
{
    // The menu choice decides which position feature is read: "Staple2" looks in "2Staple", and
    // without a position there no line is written. "Off" differs from that, as it writes an
    // explicit NONE.
    RunCases("CPJLCommand_Staple",
             {
                 // The saddle stitch of a stapled bi-fold does not ask where the staples go.
                 {"stapled bi-fold", {{"FoldingType", "BiFoldAndStapleMultiple"}}, "@PJL SET STAPLE=SADDLE\n"},
                 {"other folds ask the mapper",
                  {{"FoldingType", "BiFoldMutiple"}, {"StapleInMenu", "Staple2"}, {"2Staple", "P_T_L_R"}},
                  "@PJL SET STAPLE=TOPDUAL\n"},
                 {"stapling off is written", {{"StapleInMenu", "Off"}}, "@PJL SET STAPLE=NONE\n"},
                 {"no position", {{"StapleInMenu", "Staple2"}}, ""},
             });
    // The menu says whether to punch and "2Staple" says on which edge, so "4Hole" with "P_R_L_B"
    // gives RIGHT. A position alone, without the menu, writes nothing.
    RunCases("CPJLCommand_Punch",
             {
                 {"punching off is written", {{"PunchHoleInMenu", "None"}}, "@PJL SET PUNCH=NONE\n"},
                 {"edge", {{"PunchHoleInMenu", "4Hole"}, {"2Staple", "P_R_L_B"}}, "@PJL SET PUNCH=RIGHT\n"},
                 {"no menu", {{"2Staple", "P_R_L_B"}}, ""},
             });
    // This command reads the same menu as the punch command but treats "None" differently:
    // PUNCH=NONE is written there, while no hole count is written here.
    RunCases("CPJLCommand_PunchHoles",
             {
                 {"count", {{"PunchHoleInMenu", "CoilPunch"}}, "@PJL SET JOBATTR=\"@PNHN=COIL\"\n"},
                 {"punching off writes no count", {{"PunchHoleInMenu", "None"}}, ""},
             });
}

TEST_F(PjlFinishingTest, Fold)
{
    // The half-sheet Z-fold is tried first and wins only when it is "On" and its side is
    // "LeftBind" or "RightBind". Otherwise the folding type decides, so "TopBind" with folding
    // "Off" ends as @FOLD=OFF. Keywords must match exactly, and an unknown one writes no line
    // instead of OFF.
    RunCases("CPJLCommand_Fold",
             {
                 {"off", {{"FoldingType", "Off"}}, "@PJL SET JOBATTR=\"@FOLD=OFF\"\n"},
                 {"bi-fold inside",
                  {{"FoldingType", "BiFoldSingleInside"}},
                  "@PJL SET JOBATTR=\"@FOLD=BIFOLDINSIDE\"\n"},
                 {"bi-fold outside",
                  {{"FoldingType", "BiFoldSingleOutside"}},
                  "@PJL SET JOBATTR=\"@FOLD=BIFOLDOUTSIDE\"\n"},
                 {"bi-fold multiple",
                  {{"FoldingType", "BiFoldMutiple"}},
                  "@PJL SET JOBATTR=\"@FOLD=BIFOLDMULTIOUTSIDE\"\n"},
                 {"stapled bi-fold",
                  {{"FoldingType", "BiFoldAndStapleMultiple"}},
                  "@PJL SET JOBATTR=\"@FOLD=BIFOLDMULTIOUTSIDE\"\n"},
                 {"C-fold inside",
                  {{"FoldingType", "CTriFoldSingleInside"}},
                  "@PJL SET JOBATTR=\"@FOLD=LETTERCFOLDINSIDE\"\n"},
                 {"C-fold outside",
                  {{"FoldingType", "CTriFoldSingleOutside"}},
                  "@PJL SET JOBATTR=\"@FOLD=LETTERCFOLDOUTSIDE\"\n"},
                 {"Z-fold inside",
                  {{"FoldingType", "ZTriFoldSingleInside"}},
                  "@PJL SET JOBATTR=\"@FOLD=LETTERZFOLDINSIDE\"\n"},
                 {"Z-fold outside",
                  {{"FoldingType", "ZTriFoldSingleOutside"}},
                  "@PJL SET JOBATTR=\"@FOLD=LETTERZFOLDOUTSIDE\"\n"},
                 {"unknown folding type", {{"FoldingType", "BiFoldMultiple"}}, ""},
                 {"nothing readable", {}, ""},
                 {"half-sheet Z-fold, left, wins over the folding type",
                  {{"ZFoldHalfSheet", "On"},
                   {"ZFoldHalfSheetOrientation", "LeftBind"},
                   {"FoldingType", "BiFoldSingleInside"}},
                  "@PJL SET JOBATTR=\"@FOLD=ZFOLDLEFT\"\n"},
                 {"half-sheet Z-fold, right",
                  {{"ZFoldHalfSheet", "On"}, {"ZFoldHalfSheetOrientation", "RightBind"}},
                  "@PJL SET JOBATTR=\"@FOLD=ZFOLDRIGHT\"\n"},
                 {"half-sheet Z-fold, other side falls through",
                  {{"ZFoldHalfSheet", "On"}, {"ZFoldHalfSheetOrientation", "TopBind"}, {"FoldingType", "Off"}},
                  "@PJL SET JOBATTR=\"@FOLD=OFF\"\n"},
                 {"half-sheet Z-fold, side unreadable, falls through",
                  {{"ZFoldHalfSheet", "On"}, {"FoldingType", "ZTriFoldSingleInside"}},
                  "@PJL SET JOBATTR=\"@FOLD=LETTERZFOLDINSIDE\"\n"},
                 {"half-sheet Z-fold off",
                  {{"ZFoldHalfSheet", "Off"}, {"ZFoldHalfSheetOrientation", "LeftBind"}, {"FoldingType", "Off"}},
                  "@PJL SET JOBATTR=\"@FOLD=OFF\"\n"},
             });
}

TEST_F(PjlFinishingTest, SquareFold)
{
    // The strengths run from "Weaker" as LEVEL1 to "Stronger" as LEVEL5. A strength is needed only
    // when the fold is on; if it is then unreadable or unknown, even by case as in "normal", the
    // line is left out and no default level is used.
    RunCases("CPJLCommand_SquareFold",
             {
                 {"off", {{"SquareFold", "Off"}, {"Strength", "Normal"}}, "@PJL SET JOBATTR=\"@SQFD=OFF\"\n"},
                 {"stronger",
                  {{"SquareFold", "On"}, {"Strength", "Stronger"}},
                  "@PJL SET JOBATTR=\"@SQFD=LEVEL5\"\n"},
                 {"strong", {{"SquareFold", "On"}, {"Strength", "Strong"}}, "@PJL SET JOBATTR=\"@SQFD=LEVEL4\"\n"},
                 {"normal", {{"SquareFold", "On"}, {"Strength", "Normal"}}, "@PJL SET JOBATTR=\"@SQFD=LEVEL3\"\n"},
                 {"weak", {{"SquareFold", "On"}, {"Strength", "Weak"}}, "@PJL SET JOBATTR=\"@SQFD=LEVEL2\"\n"},
                 {"weaker", {{"SquareFold", "On"}, {"Strength", "Weaker"}}, "@PJL SET JOBATTR=\"@SQFD=LEVEL1\"\n"},
                 {"any keyword but Off folds",
                  {{"SquareFold", "Yes"}, {"Strength", "Weak"}},
                  "@PJL SET JOBATTR=\"@SQFD=LEVEL2\"\n"},
                 {"unknown strength", {{"SquareFold", "On"}, {"Strength", "normal"}}, ""},
                 {"strength unreadable", {{"SquareFold", "On"}}, ""},
                 {"square fold unreadable", {{"Strength", "Normal"}}, ""},
             });
}

TEST_F(PjlFinishingTest, BookletLayoutAndFinishing)
{
    // Per case: the BKLT, BKDN and BKSG lines together.
    struct BookletCase {
        const char* what;
        Settings settings;
        // For these three fields a null pointer means that no line is expected, while an empty
        // string means a line with nothing after the "=".
        const char* bklt;
        const char* bkdn;
        const char* bksg;
    };
    const Settings on = {{"PageLayout", "Booklet"}, {"BookletFinishing", "FoldAndStaple"}};
    // Works on a copy, so the shared base stays as it is for the next row. The additions go after
    // the base settings and are applied after them.
    auto with = [&](Settings more) {
        Settings s = on;
        s.insert(s.end(), more.begin(), more.end());
        return s;
    };
    // A layout other than "Booklet", or finishing "Off", gives BKLT=OFF and silences the other two
    // commands. Otherwise "Divide" picks the source of BKDN: automatic subsets take the text after
    // the last '_', so "Max_Booklet_20" gives 20, and custom subsets take "SheetsPerSubsets",
    // where 99 is written and 100 is dropped. The binding edge does not depend on "Divide": an
    // unknown keyword there loses the BKLT line but keeps BKSG=LEFT.
    const BookletCase cases[] = {
        {"another layout",
         {{"PageLayout", "None"},
          {"Divide", "AutoSubsets"},
          {"MaxBookletNumber", "MaxBookletNum_15"},
          {"BindEdge", "LeftTop"}},
         "OFF",
         nullptr,
         nullptr},
        {"booklet finishing off",
         {{"PageLayout", "Booklet"},
          {"BookletFinishing", "Off"},
          {"Divide", "AutoSubsets"},
          {"MaxBookletNumber", "MaxBookletNum_15"},
          {"BindEdge", "LeftTop"}},
         "OFF",
         nullptr,
         nullptr},
        {"no subsets", with({{"Divide", "NoSubsets"}, {"BindEdge", "RightBottom"}}), "NONEDIVIDE", nullptr, "RIGHT"},
        {"automatic subsets", with({{"Divide", "AutoSubsets"}, {"MaxBookletNumber", "MaxBookletNum_15"}}),
         "AUTODIVIDE", "15", nullptr},
        {"automatic subsets, the number after the last '_'",
         with({{"Divide", "AutoSubsets"}, {"MaxBookletNumber", "Max_Booklet_20"}}), "AUTODIVIDE", "20", nullptr},
        {"automatic subsets, no '_'", with({{"Divide", "AutoSubsets"}, {"MaxBookletNumber", "15"}}), "AUTODIVIDE",
         nullptr, nullptr},
        {"automatic subsets, '_' at the end",
         with({{"Divide", "AutoSubsets"}, {"MaxBookletNumber", "MaxBookletNum_"}}), "AUTODIVIDE", "", nullptr},
        {"automatic subsets, most unreadable", with({{"Divide", "AutoSubsets"}}), "AUTODIVIDE", nullptr, nullptr},
        {"custom subsets", with({{"Divide", "CustomSubsets"}, {"SheetsPerSubsets", "15"}, {"BindEdge", "LeftTop"}}),
         "MANUALDIVIDE", "15", "LEFT"},
        {"custom subsets, largest two-digit count", with({{"Divide", "CustomSubsets"}, {"SheetsPerSubsets", "99"}}),
         "MANUALDIVIDE", "99", nullptr},
        {"custom subsets, count too wide for the printer",
         with({{"Divide", "CustomSubsets"}, {"SheetsPerSubsets", "100"}}), "MANUALDIVIDE", nullptr, nullptr},
        {"custom subsets, count unreadable", with({{"Divide", "CustomSubsets"}}), "MANUALDIVIDE", nullptr, nullptr},
        {"unknown divide keyword", with({{"Divide", "Subsets"}, {"BindEdge", "LeftTop"}}), nullptr, nullptr, "LEFT"},
        {"unknown binding edge", with({{"Divide", "NoSubsets"}, {"BindEdge", "Top"}}), "NONEDIVIDE", nullptr,
         nullptr},
        // Unreadable layout and finishing settings count as a booklet with finishing.
        {"layout and finishing unreadable",
         {{"Divide", "CustomSubsets"}, {"SheetsPerSubsets", "4"}, {"BindEdge", "LeftTop"}},
         "MANUALDIVIDE",
         "4",
         "LEFT"},
    };
    // Builds the expected line from a code and a value: "BKDN" with "15" gives the @BKDN=15
    // attribute line, and a null value gives an empty string.
    auto line = [](const char* code, const char* value) {
        return value ? "@PJL SET JOBATTR=\"@" + std::string(code) + "=" + value + "\"\n" : std::string();
    };
    for (const auto& c : cases) {
        // Each of the three commands runs over its own new manager, so none can rely on another
        // having run before it.
        EXPECT_EQ(RunWith("CPJLCommand_Booklet", c.settings), line("BKLT", c.bklt)) << c.what;
        EXPECT_EQ(RunWith("CPJLCommand_BookletDivide", c.settings), line("BKDN", c.bkdn)) << c.what;
        EXPECT_EQ(RunWith("CPJLCommand_BookletBindEdge", c.settings), line("BKSG", c.bksg)) << c.what;
    }
}

TEST_F(PjlFinishingTest, BookletSheets)
{
    // A negative number shows that the value is written as a signed number and passed through
    // without a range check.
    int32_t booklet = -3;
    // A fold over several sheets is required, so an unreadable folding type writes nothing. Layout
    // and divide only exclude: another layout or custom subsets suppress the line, while
    // unreadable ones let it through. Booklet finishing has no say here, unlike in the layout
    // command.
    RunCases("CPJLCommand_BookletSheets",
             {
                 {"multi-sheet bi-fold booklet",
                  {{"PageLayout", "Booklet"}, {"Divide", "AutoSubsets"}, {"FoldingType", "BiFoldMutiple"}},
                  "@PJL SET JOBATTR=\"@BKTP=-3\"\n"},
                 {"booklet finishing off does not matter",
                  {{"PageLayout", "Booklet"},
                   {"BookletFinishing", "Off"},
                   {"FoldingType", "BiFoldAndStapleMultiple"}},
                  "@PJL SET JOBATTR=\"@BKTP=-3\"\n"},
                 {"layout and divide unreadable",
                  {{"FoldingType", "BiFoldAndStapleMultiple"}},
                  "@PJL SET JOBATTR=\"@BKTP=-3\"\n"},
                 {"another layout", {{"PageLayout", "None"}, {"FoldingType", "BiFoldMutiple"}}, ""},
                 {"custom subsets", {{"Divide", "CustomSubsets"}, {"FoldingType", "BiFoldMutiple"}}, ""},
                 {"single-sheet fold", {{"FoldingType", "BiFoldSingleInside"}}, ""},
                 {"folding unreadable", {{"PageLayout", "Booklet"}}, ""},
             },
             &booklet);
    // Without a booklet value (the user-interface plug-in's maker) nothing is written.
    EXPECT_EQ(RunWith("CPJLCommand_BookletSheets", {{"FoldingType", "BiFoldMutiple"}}), "");
}

TEST_F(PjlFinishingTest, BookletTrim)
{
    struct TrimCase {
        const char* what;
        Settings settings;
        // Two values, or none. The long edge may stand in either place, as the landscape row
        // shows.
        std::vector<int32_t> dimension;  // none: the paper has no dimension
        const char* expected;
    };
    // "StandardPaperSize" does not hold a paper itself; its option is the name of the feature to
    // read the paper from. The trim width is left out so that each row supplies its own, or tests
    // its absence.
    const Settings a4 = {{"BookletTrim", "On"}, {"StandardPaperSize", "PaperSize"}, {"PaperSize", "A4"}};
    auto with = [&](Settings more) {
        Settings s = a4;
        s.insert(s.end(), more.begin(), more.end());
        return s;
    };
    // The dimension is in thousandths of a millimetre and the result in tenths: the long edge is
    // rounded to tenths, halved, and reduced by the trim width. A result of zero or less writes no
    // line, as with 1485 - 1485 = 0 or 1485 - 1500 = -15. "Off" is the exception: it writes 0 and
    // needs neither paper nor width.
    const TrimCase cases[] = {
        // (297000 + 50) / 100 = 2970, halved 1485, less 100.
        {"A4", with({{"TrimWidth", "100"}}), {210000, 297000}, "@PJL SET JOBATTR=\"@TRMR=1385\"\n"},
        {"landscape dimension, long edge first",
         with({{"TrimWidth", "100"}}),
         {297000, 210000},
         "@PJL SET JOBATTR=\"@TRMR=1385\"\n"},
        // (297050 + 50) / 100 = 2971, halved (truncating) 1485.
        {"rounding to tenths", with({{"TrimWidth", "0"}}), {210000, 297050}, "@PJL SET JOBATTR=\"@TRMR=1485\"\n"},
        {"trim width takes all", with({{"TrimWidth", "1485"}}), {210000, 297000}, ""},
        {"trim width beyond", with({{"TrimWidth", "1500"}}), {210000, 297000}, ""},
        {"trim width unreadable", a4, {210000, 297000}, ""},
        {"trimming off", {{"BookletTrim", "Off"}}, {}, "@PJL SET JOBATTR=\"@TRMR=0\"\n"},
        {"trimming unreadable",
         {{"StandardPaperSize", "PaperSize"}, {"PaperSize", "A4"}, {"TrimWidth", "100"}},
         {210000, 297000},
         ""},
        {"paper without a dimension", with({{"TrimWidth", "100"}}), {}, ""},
        // The largest size a dimension holds does not overflow: (2147483647 + 50) / 100 = 21474836, halved.
        {"largest dimension", with({{"TrimWidth", "0"}}), {0, 2147483647}, "@PJL SET JOBATTR=\"@TRMR=10737418\"\n"},
        {"negative dimension", with({{"TrimWidth", "0"}}), {-210000, -297000}, ""},
        {"size feature unreadable",
         {{"BookletTrim", "On"}, {"PaperSize", "A4"}, {"TrimWidth", "100"}},
         {210000, 297000},
         ""},
        {"size feature names a feature that does not read",
         {{"BookletTrim", "On"}, {"StandardPaperSize", "OutputPaperSize"}, {"PaperSize", "A4"}, {"TrimWidth", "100"}},
         {210000, 297000},
         ""},
    };
    // An empty vector is turned into a null pointer explicitly, because data() of an empty vector
    // need not be null and RunWith would then read two values that do not exist.
    for (const auto& c : cases)
        EXPECT_EQ(RunWith("CPJLCommand_BookletTrim", c.settings, Qvpf::kPdlPclXl, nullptr,
                          c.dimension.empty() ? nullptr : c.dimension.data()),
                  c.expected)
            << c.what;
}

TEST_F(PjlFinishingTest, BookletTrimMeasuresThePaperTheSizeFeatureNames)
{
    // "StandardPaperSize" names "OutputPaperSize", whose A3 is measured in "PaperSize".
    Apply({{"BookletTrim", "On"},
           {"StandardPaperSize", "OutputPaperSize"},
           {"OutputPaperSize", "A3"},
           {"TrimWidth", "50"}});
    // A4 is the chosen "PaperSize" on purpose: had the command measured it instead of A3, the
    // result would be 1485 - 50 = 1435 and the test would fail.
    SetPaper("A4", 210000, 297000);
    // SetOptionSize is called directly because SetPaper would also choose A3 as the "PaperSize",
    // and the two papers could no longer be told apart.
    manager_.SetOptionSize("PaperSize", "A3", "PaperDimension", 297000, 420000);
    // (420000 + 50) / 100 = 4200, halved 2100, less 50.
    EXPECT_EQ(Run<Qvpf::CPJLCommand_BookletTrim>(), "@PJL SET JOBATTR=\"@TRMR=2050\"\n");
}

TEST_F(PjlFinishingTest, JobOffset)
{
    // The same pair is expected when offset stacking is "None" and when another setting rules it
    // out, so the output does not show which of the two applied.
    const char* off = "@PJL SET JOBOFFSET=OFF\n@PJL SET JOBATTR=\"@OCSN=0\"\n";
    // The side tray, booklet finishing or a fold turns the offset off whatever stacking is chosen.
    // Otherwise pages and copies write a distance from their own feature, so "OffsetPerCollate"
    // takes 2 from "CollateOffset" and ignores the 3 in "PageOffset"; sets and jobs write the mode
    // alone. An unreadable distance still writes "@OCSN=" with nothing after it. Unreadable
    // booklet finishing does not block the offset, although the booklet layout command counts it
    // as finishing.
    RunCases("CPJLCommand_JobOffset",
             {
                 {"per page",
                  {{"OffsetStacking", "OffsetPerPage"}, {"PageOffset", "3"}},
                  "@PJL SET JOBOFFSET=PAGES\n@PJL SET JOBATTR=\"@OCSN=3\"\n"},
                 {"per page, distance unreadable",
                  {{"OffsetStacking", "OffsetPerPage"}},
                  "@PJL SET JOBOFFSET=PAGES\n@PJL SET JOBATTR=\"@OCSN=\"\n"},
                 {"per collated copy",
                  {{"OffsetStacking", "OffsetPerCollate"}, {"CollateOffset", "2"}, {"PageOffset", "3"}},
                  "@PJL SET JOBOFFSET=COPIES\n@PJL SET JOBATTR=\"@OCSN=2\"\n"},
                 {"none", {{"OffsetStacking", "None"}, {"PageOffset", "3"}}, off},
                 {"per set", {{"OffsetStacking", "OffsetPerSet"}, {"PageOffset", "3"}}, "@PJL SET JOBOFFSET=SET\n"},
                 {"per job", {{"OffsetStacking", "OffsetPerJob"}}, "@PJL SET JOBOFFSET=ON\n"},
                 {"unknown stacking", {{"OffsetStacking", "OffsetPerSheet"}}, ""},
                 {"stacking unreadable", {{"BookletFinishing", "Off"}}, ""},
                 {"side tray", {{"OffsetStacking", "OffsetPerJob"}, {"OutputBin", "SideTray"}}, off},
                 {"another tray",
                  {{"OffsetStacking", "OffsetPerJob"}, {"OutputBin", "FaceUp"}},
                  "@PJL SET JOBOFFSET=ON\n"},
                 {"booklet finishing", {{"OffsetStacking", "OffsetPerSet"}, {"BookletFinishing", "Fold"}}, off},
                 {"booklet finishing off",
                  {{"OffsetStacking", "OffsetPerSet"}, {"BookletFinishing", "Off"}, {"FoldingType", "Off"}},
                  "@PJL SET JOBOFFSET=SET\n"},
                 {"folding", {{"OffsetStacking", "OffsetPerPage"}, {"FoldingType", "BiFoldAndStapleMultiple"}}, off},
                 // Without a model description no macro limits the paper.
                 {"paper without macros",
                  {{"OffsetStacking", "OffsetPerJob"},
                   {"InputBin", "Tray1"},
                   {"PaperType", "Thick"},
                   {"OutputPaperSize", "SameAsPaperSize"},
                   {"PaperSize", "A5"}},
                  "@PJL SET JOBOFFSET=ON\n"},
             });
}

// Offset stacking limited by the sample model's macros: its stacker shifts plain and recycled paper of
// A4, Letter and A3.
class PjlFinishingSampleTest : public qvtest::SampleManagerTest {
protected:
    // Settings stay in the manager after the call, so a later call has to name only what changes.
    // The record and the command are new each time.
    std::string Offset(const Settings& settings)
    {
        // A feature or option that the sample model does not accept is reported here by name, so
        // it is not mistaken for a wrong offset line.
        for (const auto& [feature, option] : settings)
            EXPECT_EQ(Manager().SetOption(feature, option), S_OK) << feature;
        Qvpf::CJobInfoRecord record;
        Qvpf::CPJLCommand_JobOffset command(&Manager(), &record);
        std::string out;
        command.Run(&out, Qvpf::kPdlPclXl);
        return out;
    }
};

TEST_F(PjlFinishingSampleTest, OffsetStackingFollowsThePaperMacros)
{
    const std::string on = "@PJL SET JOBOFFSET=ON\n";
    const std::string off = "@PJL SET JOBOFFSET=OFF\n@PJL SET JOBATTR=\"@OCSN=0\"\n";
    // The calls build on each other and must keep their order: offset per job, set here, holds to
    // the end of the test.
    EXPECT_EQ(Offset({{"OffsetStacking", "OffsetPerJob"}, {"PaperSize", "A4"}, {"PaperType", "Plain"}}), on);
    EXPECT_EQ(Offset({{"PaperType", "Thick"}}), off);
    // Going back to an allowed paper type turns the offset on again, so the next call, with A5,
    // tests the size alone.
    EXPECT_EQ(Offset({{"PaperType", "Recycled"}}), on);
    EXPECT_EQ(Offset({{"PaperSize", "A5"}}), off);
    // "PaperSize" is still A5 here, so the offset comes back on because the output size decides
    // when it names a paper of its own.
    EXPECT_EQ(Offset({{"OutputPaperSize", "A3"}}), on);
    // "SameAsPaperSize" leads back to "PaperSize", which still holds A5 from two calls before, and
    // so the offset is off again.
    EXPECT_EQ(Offset({{"OutputPaperSize", "SameAsPaperSize"}}), off);
}

}  // namespace
