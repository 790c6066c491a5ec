// The paper, tray and media commands of the job header, each run on chosen settings: which jobs they write
// for, the tray, paper-type and colour words, and the settings that decide between lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/jcl/JobInfoRecord.h"
#include "framework/jcl/PjlPaper.h"
#include "support/ConstraintFixture.h"

namespace {

// Language numbers handed to Run. A plain 0 in the tests is PostScript, for which these commands
// write nothing.
constexpr DWORD kPaperPcl = 1;
constexpr DWORD kPaperRkq = 2;

// Expected line of a command that writes a quoted job attribute. LF is the line end throughout,
// since just PCL and RKQ jobs get these lines.
std::string PaperAttr(const std::string& code, const std::string& value)
{
    return "@PJL SET JOBATTR=\"@" + code + "=" + value + "\"\n";
}
// Expected line of a command that sets a plain PJL variable, without quotes: DUPLEX and ON give
// @PJL SET DUPLEX=ON.
std::string Var(const std::string& name, const std::string& value) { return "@PJL SET " + name + "=" + value + "\n"; }

// Runs commands by class name through the factory. The manager's unreadable set makes the named
// settings fail to read, and its reads record shows which ones a command asked for. Both keep
// their content until a test changes them, so loops over cases clear them first.
class PaperCommandTest : public qvtest::RootedTest {
protected:
    // Makes the option the setting's current one; the setting then reads.
    void Set(const std::string& feature, const std::string& option) { manager_.AddFeature(feature, {option}); }
    void SetJobType(const std::string& type) { ASSERT_TRUE(record_.SetString(Qvpf::kJobType, type)); }

    // An unknown class name is reported and then gives an empty string, so the null pointer is not
    // used. An empty result without that report means that the command wrote nothing.
    std::string Run(const char* className, DWORD pdl = kPaperPcl)
    {
        std::unique_ptr<Qvpf::CPJLCommand> command = Qvpf::CreatePaperCommand(className, &manager_, &record_);
        EXPECT_NE(command, nullptr) << className;
        if (!command) return {};
        std::string out;
        command->Run(&out, pdl);
        return out;
    }

    qvtest::AttributeMgr manager_;
    Qvpf::CJobInfoRecord record_;
};

// The twelve commands of the family. A command added here also needs settings in the next test
// under which it writes a line for both PCL and RKQ.
constexpr const char* kAllCommands[] = {
    "CPJLCommand_AutoTraySwitch", "CPJLCommand_InputTray",   "CPJLCommand_BypassPaperType",
    "CPJLCommand_PaperType",      "CPJLCommand_MediaColor",  "CPJLCommand_PaperDirection",
    "CPJLCommand_Duplex",         "CPJLCommand_SlipSheet",   "CPJLCommand_Separators",
    "CPJLCommand_SubstituteTray", "CPJLCommand_ImageExtend", "CPJLCommand_SkipBlankPages",
};

TEST_F(PaperCommandTest, CommandsWriteOnlyForPclAndRkqJobsOfTheirJobTypes)
{
    // Settings under which every command writes a line for a normal PCL job.
    Set("pfsst_DeviceType", "Printer");
    // A numbered tray is needed here, because "Auto" gives no input tray line.
    Set("InputBin", "Tray1");
    Set("BypassPaperType", "Plain");
    Set("PaperType", "Plain");
    Set("PaperColor", "White");
    Set("BypassFeedOrientation", "Portrait");
    Set("Duplex", "None");
    // The slip sheet command decides by SeparatorOptions for PCL and by OHPInsertEnabled for RKQ.
    // Both are set because the loops below run under both languages.
    Set("SeparatorOptions", "None");
    Set("OHPInsertEnabled", "Off");
    Set("Separators", "Tray1");
    Set("SubstituteTray", "Printer");
    Set("Margins", "Standard");
    Set("SkipBlankPages", "On");

    for (const char* name : kAllCommands) {
        EXPECT_FALSE(Run(name, kPaperPcl).empty()) << name;
        // The settings are the same as in the line before, so the language alone silences the
        // command.
        EXPECT_EQ(Run(name, 0), "") << name << " for PostScript";
    }
    SetJobType("Fax");
    for (const char* name : kAllCommands) {
        const std::string out = Run(name, kPaperRkq);
        // Comparing emptiness with this flag checks both directions: these two must write for a
        // fax job, and the other ten must not.
        const bool faxToo = std::string(name) == "CPJLCommand_ImageExtend" ||
                            std::string(name) == "CPJLCommand_SkipBlankPages";
        EXPECT_EQ(out.empty(), !faxToo) << name << " for a fax job";
    }
    SetJobType("Form");
    for (const char* name : kAllCommands) EXPECT_EQ(Run(name, kPaperPcl), "") << name << " for a form job";
    // A secure job is treated like a normal one, so all twelve write again, this time for RKQ.
    SetJobType("SecurePrint");
    for (const char* name : kAllCommands) EXPECT_FALSE(Run(name, kPaperRkq).empty()) << name << " for a secure job";

    EXPECT_EQ(Qvpf::CreatePaperCommand("CPJLCommand_Staple", &manager_, &record_), nullptr);
    // Class names are compared exactly, so a difference in case gives null just as an unknown name
    // does.
    EXPECT_EQ(Qvpf::CreatePaperCommand("cpjlcommand_duplex", &manager_, &record_), nullptr);
}

// One setting feeds two lines. The tray switch is on for exactly "Auto" and off for everything
// else, while the input tray line is written for the trays that have a word and left out for the
// others.
TEST_F(PaperCommandTest, InputBinGivesTraySwitchAndInputTray)
{
    struct Case {
        const char* bin;
        const char* trch;
        const char* inpt;  // null: no line
    };
    // An ending after the tray number does not change the word: "Tray3HC" gives INTRAY3 and
    // "Tray6A3HCF31" gives INTRAY6. Tray5 and Tray8 have no word here, although the separator
    // command further down does know them.
    const Case cases[] = {
        {"Auto", "ON", nullptr},
        {"Tray1", "OFF", "INTRAY1"},
        {"Tray2", "OFF", "INTRAY2"},
        {"Tray3HC", "OFF", "INTRAY3"},
        {"Tray4HC", "OFF", "INTRAY4"},
        {"Tray5", "OFF", nullptr},
        {"Tray6A3HCF31", "OFF", "INTRAY6"},
        {"Tray7A3", "OFF", "INTRAY7"},
        {"Tray8", "OFF", nullptr},
        {"Bypass", "OFF", nullptr},
        {"AUTO", "OFF", nullptr},
        {"tray1", "OFF", nullptr},
        {"PerfectBindingTray", "OFF", nullptr},
    };
    // The input tray line depends on these two settings as well. Without the device type each case
    // would come out empty.
    Set("pfsst_DeviceType", "Printer");
    Set("PaperType", "Plain");
    for (const Case& c : cases) {
        Set("InputBin", c.bin);
        EXPECT_EQ(Run("CPJLCommand_AutoTraySwitch"), PaperAttr("TRCH", c.trch)) << c.bin;
        EXPECT_EQ(Run("CPJLCommand_InputTray"), c.inpt ? PaperAttr("INPT", c.inpt) : "") << c.bin;
    }
}

TEST_F(PaperCommandTest, InputTrayNeedsAPrinterAndAPaperTypeOtherThanNone)
{
    // The steps add one condition at a time, so each expectation shows the effect of the setting
    // just before it.
    Set("InputBin", "Tray2");
    EXPECT_EQ(Run("CPJLCommand_InputTray"), "");  // no device type
    Set("pfsst_DeviceType", "Copier");
    EXPECT_EQ(Run("CPJLCommand_InputTray"), "");
    Set("pfsst_DeviceType", "Printer");
    EXPECT_EQ(Run("CPJLCommand_InputTray"), PaperAttr("INPT", "INTRAY2"));  // paper type unreadable
    Set("PaperType", "None");
    // "None" suppresses the tray line, yet it is a value of its own for the paper type command,
    // which writes OFF.
    EXPECT_EQ(Run("CPJLCommand_InputTray"), "");
    EXPECT_EQ(Run("CPJLCommand_PaperType"), PaperAttr("APSP", "OFF"));
    // The paper type goes back to a usable value, so the empty tray line can come from the
    // unreadable bin alone.
    manager_.unreadable.insert("InputBin");
    Set("PaperType", "Plain");
    EXPECT_EQ(Run("CPJLCommand_InputTray"), "");
    // Without any input bin the tray switch is off.
    EXPECT_EQ(Run("CPJLCommand_AutoTraySwitch"), PaperAttr("TRCH", "OFF"));
}

TEST_F(PaperCommandTest, PaperTypeWords)
{
    // The same option is given to both settings, because the two commands share their words with
    // one exception: "EnvelopeBackside" has a word for the bypass tray and none for the other
    // command.
    struct Case {
        const char* option;
        const char* apsp;  // null: no line
        const char* msip;
    };
    // Options match exactly: "plain", "Plain " with a trailing blank and the bare "Thick" give no
    // line. The word can differ a good deal from the option, as "Custom_PaperType05" gives USER5
    // without the zero and "PlainBackside" gives USED.
    const Case cases[] = {
        {"None", "OFF", "OFF"},
        {"Thick1", "THICK", "THICK"},
        {"Thick2", "SUPERTHICK", "SUPERTHICK"},
        {"Thick1Backside", "THICKSIDE2", "THICKSIDE2"},
        {"PlainBackside", "USED", "USED"},
        {"Coated", "COATEDPAPER", "COATEDPAPER"},
        {"Coated1", "COATEDPAPER", "COATEDPAPER"},
        {"Coated1Backside", "COATEDPAPERREV", "COATEDPAPERREV"},
        {"Envelope", "ENVELOPE", "ENVELOPE"},
        {"EnvelopeBackside", nullptr, "ENVELOPEREV"},
        {"Glossy", "EXLUSTERPAPER", "EXLUSTERPAPER"},
        {"Custom_PaperType05", "USER5", "USER5"},
        {"Thick2S1_PrePrinted", "PREPRINTEDTHICK2S1", "PREPRINTEDTHICK2S1"},
        {"Other", "OTHER", "OTHER"},
        {"Thick", nullptr, nullptr},
        {"plain", nullptr, nullptr},
        {"Plain ", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        Set("PaperType", c.option);
        Set("BypassPaperType", c.option);
        EXPECT_EQ(Run("CPJLCommand_PaperType"), c.apsp ? PaperAttr("APSP", c.apsp) : "") << c.option;
        EXPECT_EQ(Run("CPJLCommand_BypassPaperType"), c.msip ? PaperAttr("MSIP", c.msip) : "") << c.option;
    }
    // An unreadable setting counts like an unknown option and not like "None", so no OFF is
    // written.
    manager_.unreadable = {"PaperType", "BypassPaperType"};
    EXPECT_EQ(Run("CPJLCommand_PaperType"), "");
    EXPECT_EQ(Run("CPJLCommand_BypassPaperType"), "");
}

TEST_F(PaperCommandTest, MailboxJobsTurnPaperTypeAndDuplexOff)
{
    // Booklet and long-edge duplex would both turn duplex on for another job type. The mailbox job
    // overrides them but still writes both lines, with LONGEDGE as the binding.
    SetJobType("SaveToMailBox");
    Set("PaperType", "Thick1");
    Set("PageLayout", "Booklet");
    Set("Duplex", "DuplexLongEdge");
    EXPECT_EQ(Run("CPJLCommand_PaperType"), PaperAttr("APSP", "OFF"));
    EXPECT_EQ(Run("CPJLCommand_Duplex", kPaperRkq), Var("DUPLEX", "OFF") + Var("BINDING", "LONGEDGE"));
    // The OFF does not depend on reading the paper type, so it stays when the setting fails.
    manager_.unreadable = {"PaperType", "Duplex", "PageLayout"};
    EXPECT_EQ(Run("CPJLCommand_PaperType"), PaperAttr("APSP", "OFF"));
}

TEST_F(PaperCommandTest, DuplexAndBinding)
{
    struct Case {
        const char* pageLayout;  // null: not readable
        const char* duplex;
        const char* mixedSizes;
        std::string expected;
    };
    // "Booklet" wins over Duplex and binds at the short edge, without the ADJ ending even when
    // mixed sizes are on. Otherwise Duplex names the edge, and mixed sizes turn LONGEDGE into
    // LONGEDGEADJ; an unreadable mixed-size setting counts as off. An unknown or unreadable Duplex
    // drops both lines, while an unreadable layout just counts as no booklet.
    const Case cases[] = {
        {"Booklet", "None", "True", Var("DUPLEX", "ON") + Var("BINDING", "SHORTEDGE")},
        {nullptr, "None", "True", Var("DUPLEX", "OFF") + Var("BINDING", "LONGEDGE")},
        {"None", "DuplexLongEdge", "False", Var("DUPLEX", "ON") + Var("BINDING", "LONGEDGE")},
        {"None", "DuplexLongEdge", "True", Var("DUPLEX", "ON") + Var("BINDING", "LONGEDGEADJ")},
        {"Poster", "DuplexShortEdge", "True", Var("DUPLEX", "ON") + Var("BINDING", "SHORTEDGEADJ")},
        {"None", "DuplexShortEdge", nullptr, Var("DUPLEX", "ON") + Var("BINDING", "SHORTEDGE")},
        {"None", "LongEdge", "True", ""},
        {"booklet", nullptr, "True", ""},
    };
    for (const Case& c : cases) {
        // A null entry of an earlier case would otherwise keep its setting unreadable. Each
        // setting below is stored first and then marked, so a null case differs from an empty but
        // readable one.
        manager_.unreadable.clear();
        Set("PageLayout", c.pageLayout ? c.pageLayout : "");
        if (!c.pageLayout) manager_.unreadable.insert("PageLayout");
        Set("Duplex", c.duplex ? c.duplex : "");
        if (!c.duplex) manager_.unreadable.insert("Duplex");
        Set("EnableMixSizePrint", c.mixedSizes ? c.mixedSizes : "");
        if (!c.mixedSizes) manager_.unreadable.insert("EnableMixSizePrint");
        EXPECT_EQ(Run("CPJLCommand_Duplex"), c.expected)
            << (c.pageLayout ? c.pageLayout : "-") << " " << (c.duplex ? c.duplex : "-");
    }
    // With "None" the mixed-size setting is not asked for.
    manager_.unreadable.clear();
    Set("PageLayout", "None");
    Set("Duplex", "None");
    // The record of reads is cleared after the settings are made, so it holds what this one run
    // asks for. The text that the run returns is of no interest here.
    manager_.reads.clear();
    Run("CPJLCommand_Duplex");
    EXPECT_EQ(manager_.reads.count("EnableMixSizePrint"), 0u);
}

TEST_F(PaperCommandTest, SlipSheetsBetweenCopiesAndTransparencies)
{
    // Each row fills the settings of both languages, so it also shows which ones are ignored: RKQ
    // goes by the two OHPInsert settings and PCL by SeparatorOptions.
    struct Case {
        DWORD pdl;
        const char* copies;  // null: not readable
        const char* ohpEnabled;
        const char* ohpPrint;
        const char* separatorOptions;
        const char* ohpTray;
        std::string expected;
    };
    // More than one copy writes OFF before anything else counts, and an unreadable count is
    // treated like one copy. Then "Printed" gives COPY and "Blank" gives BLANK, and an unknown
    // word drops both lines. The feeder line follows a COPY or BLANK if the tray has a word:
    // "Tray6HCF2" gives TRAY6 and "Bypass" gives SMH, but Tray5, Tray8 and an unreadable tray
    // leave the first line alone.
    const Case cases[] = {
        {kPaperRkq, "3", "On", "Printed", "Printed", "Tray1", Var("SLIPSHEET", "OFF")},
        {kPaperPcl, "2", "On", "Printed", "Printed", "Tray1", Var("SLIPSHEET", "OFF")},
        {kPaperRkq, "1", "On", "Printed", "None", "Tray2",
         Var("SLIPSHEET", "COPY") + Var("SLIPSHEETFEEDER", "TRAY2")},
        {kPaperRkq, nullptr, "On", "Blank", "None", "Bypass",
         Var("SLIPSHEET", "BLANK") + Var("SLIPSHEETFEEDER", "SMH")},
        {kPaperRkq, "1", "Off", "Printed", "Printed", "Tray1", Var("SLIPSHEET", "OFF")},
        {kPaperRkq, "1", "On", "Other", "Printed", "Tray1", ""},
        {kPaperRkq, "1", "Maybe", "Printed", "Printed", "Tray1", ""},
        {kPaperRkq, "1", "On", "Printed", "None", "Tray5", Var("SLIPSHEET", "COPY")},
        {kPaperRkq, "1", "On", "Printed", "None", "Tray8", Var("SLIPSHEET", "COPY")},
        {kPaperRkq, "1", "On", "Printed", "None", "Auto", Var("SLIPSHEET", "COPY") + Var("SLIPSHEETFEEDER", "AUTO")},
        {kPaperPcl, "1", "On", "Printed", "None", "Tray1", Var("SLIPSHEET", "OFF")},
        {kPaperPcl, "1", "Off", "Off", "Blank", "Tray6HCF2",
         Var("SLIPSHEET", "BLANK") + Var("SLIPSHEETFEEDER", "TRAY6")},
        {kPaperPcl, nullptr, "Off", "Off", "Printed", "Tray3HC",
         Var("SLIPSHEET", "COPY") + Var("SLIPSHEETFEEDER", "TRAY3")},
        {kPaperPcl, "1", "Off", "Off", "Sometimes", "Tray1", ""},
        {kPaperPcl, "1", "On", "Printed", "Printed", nullptr, Var("SLIPSHEET", "COPY")},
    };
    for (const Case& c : cases) {
        manager_.unreadable.clear();
        Set("Copies", c.copies ? c.copies : "");
        if (!c.copies) manager_.unreadable.insert("Copies");
        Set("OHPInsertEnabled", c.ohpEnabled);
        Set("OHPInsertPrint", c.ohpPrint);
        Set("SeparatorOptions", c.separatorOptions);
        Set("OHPPaperTray", c.ohpTray ? c.ohpTray : "");
        // An unreadable tray removes the feeder line and not the slip sheet line itself.
        if (!c.ohpTray) manager_.unreadable.insert("OHPPaperTray");
        EXPECT_EQ(Run("CPJLCommand_SlipSheet", c.pdl), c.expected)
            << c.pdl << " " << (c.copies ? c.copies : "-") << " " << c.ohpEnabled << " " << c.ohpPrint << " "
            << c.separatorOptions << " " << (c.ohpTray ? c.ohpTray : "-");
    }
}

TEST_F(PaperCommandTest, PaperDirectionOfTheBypassTray)
{
    struct Case {
        const char* feed;  // null: not readable
        const char* orientation;
        const char* expected;  // null: no line
    };
    // With LR, RL or an unreadable feed direction, portrait gives LEF and landscape gives SEF. TB,
    // BT and an empty but readable value swap the two, so empty and unreadable are different
    // cases. The orientation must be exactly "Portrait" or "Landscape", or no line is written.
    const Case cases[] = {
        {nullptr, "Portrait", "LEF"}, {nullptr, "Landscape", "SEF"}, {"LR", "Portrait", "LEF"},
        {"RL", "Landscape", "SEF"},   {"TB", "Portrait", "SEF"},     {"BT", "Landscape", "LEF"},
        {"", "Portrait", "SEF"},      {"LR", "portrait", nullptr},   {"LR", "ReversePortrait", nullptr},
    };
    for (const Case& c : cases) {
        manager_.unreadable.clear();
        Set("pfsst_FeedDirection", c.feed ? c.feed : "");
        if (!c.feed) manager_.unreadable.insert("pfsst_FeedDirection");
        Set("BypassFeedOrientation", c.orientation);
        EXPECT_EQ(Run("CPJLCommand_PaperDirection"), c.expected ? Var("PAPERDIRECTION", c.expected) : "")
            << (c.feed ? c.feed : "-") << " " << c.orientation;
    }
    // There is no default for the orientation, in contrast to the feed direction.
    manager_.unreadable = {"BypassFeedOrientation"};
    EXPECT_EQ(Run("CPJLCommand_PaperDirection"), "");
}

TEST_F(PaperCommandTest, SeparatorTrayAndSubstitution)
{
    // Tray5 and Tray8 have words here but none in the input tray command, so the two lists cannot
    // be merged. Having no separators is spelled "NoSeparators"; the plain "None" is unknown and
    // writes nothing.
    const std::pair<const char*, const char*> separators[] = {
        {"NoSeparators", "NONE"}, {"Tray1", "INTRAY1"}, {"Tray5", "INTRAY5"}, {"Tray6A3", "INTRAY6"},
        {"Tray8", "INTRAY8"},     {"Auto", nullptr},    {"Bypass", nullptr},  {"None", nullptr},
    };
    for (const auto& [option, word] : separators) {
        Set("Separators", option);
        EXPECT_EQ(Run("CPJLCommand_Separators"), word ? PaperAttr("SPRT", word) : "") << option;
    }

    // The words do not follow from the option names: "Display" gives OFF, while an option "Off" is
    // unknown and gives no line.
    const std::pair<const char*, const char*> substitutes[] = {
        {"Printer", "AUTO"},     {"Display", "OFF"},        {"BypassTray", "SMH"}, {"Nearest", "NEAR2"},
        {"EqualLarger", "BIG1"}, {"EqualNearest", nullptr}, {"Larger", nullptr},   {"Off", nullptr},
    };
    // Keeps the tab margin shift out of the way, because it would override every row of the table.
    Set("TabMarginShift", "NoShift");
    for (const auto& [option, word] : substitutes) {
        Set("SubstituteTray", option);
        EXPECT_EQ(Run("CPJLCommand_SubstituteTray"), word ? PaperAttr("SPSE", word) : "") << option;
    }
    // A tab margin shift takes the bypass tray whatever the substitution says, readable or not.
    Set("TabMarginShift", "Shift5mm");
    // "EqualNearest" has no word of its own, as the table shows, so the SMH below comes from the
    // shift.
    Set("SubstituteTray", "EqualNearest");
    EXPECT_EQ(Run("CPJLCommand_SubstituteTray"), PaperAttr("SPSE", "SMH"));
    manager_.unreadable = {"SubstituteTray"};
    EXPECT_EQ(Run("CPJLCommand_SubstituteTray"), PaperAttr("SPSE", "SMH"));
    // With neither setting readable there is nothing to decide by, and the line is left out.
    manager_.unreadable = {"SubstituteTray", "TabMarginShift"};
    EXPECT_EQ(Run("CPJLCommand_SubstituteTray"), "");
}

TEST_F(PaperCommandTest, ImageExtensionBlankPagesAndMediaColor)
{
    struct Case {
        const char* margins;  // null: not readable
        const char* tabShift;
        const char* expected;
    };
    // A readable Margins decides alone: "Standard" stays STANDARD despite a tab shift, and the
    // unknown "Wide" gives no line without falling back. If it cannot be read, the tab shift
    // decides, with EXTEND for a shift and STANDARD for "NoShift". If both fail there is no line.
    const Case cases[] = {
        {"Standard", "Shift5mm", "STANDARD"}, {"None", "NoShift", "EXTEND"},   {"Wide", "NoShift", nullptr},
        {nullptr, "NoShift", "STANDARD"},     {nullptr, "Shift5mm", "EXTEND"}, {nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        manager_.unreadable.clear();
        Set("Margins", c.margins ? c.margins : "");
        if (!c.margins) manager_.unreadable.insert("Margins");
        Set("TabMarginShift", c.tabShift ? c.tabShift : "");
        if (!c.tabShift) manager_.unreadable.insert("TabMarginShift");
        EXPECT_EQ(Run("CPJLCommand_ImageExtend"), c.expected ? PaperAttr("IEXT", c.expected) : "")
            << (c.margins ? c.margins : "-") << " " << (c.tabShift ? c.tabShift : "-");
    }

    // Unlike most commands here, this one has a default: an unreadable setting still writes OFF,
    // and so does anything that is not exactly "On", such as "on" below.
    manager_.unreadable = {"SkipBlankPages"};
    EXPECT_EQ(Run("CPJLCommand_SkipBlankPages"), PaperAttr("SBKP", "OFF"));
    manager_.unreadable.clear();
    for (const auto& [option, word] : {std::pair{"On", "ON"}, {"Off", "OFF"}, {"on", "OFF"}}) {
        Set("SkipBlankPages", option);
        EXPECT_EQ(Run("CPJLCommand_SkipBlankPages", kPaperRkq), PaperAttr("SBKP", word)) << option;
    }

    // "Auto" is a known option and writes UNKNOWN, whereas a colour outside the list, or one in
    // the wrong case, writes no line. A custom colour loses its leading zero: "Custom03" gives
    // CUSTOM3.
    for (const auto& [option, word] : {std::pair<const char*, const char*>{"White", "WHITE"},
                                       {"Goldenrod", "GOLDENROD"},
                                       {"Custom03", "CUSTOM3"},
                                       {"Auto", "UNKNOWN"},
                                       {"Other", "OTHER"},
                                       {"Purple", nullptr},
                                       {"white", nullptr}}) {
        Set("PaperColor", option);
        EXPECT_EQ(Run("CPJLCommand_MediaColor"), word ? Var("MEDIACOLOR", word) : "") << option;
    }
}

}  // namespace
