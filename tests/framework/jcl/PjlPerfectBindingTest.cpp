// The perfect-binding attributes of the job header, run on chosen settings over a description with the
// fixed-size macros: which jobs get them, the size kinds and sizes, the trim, the cover words and the
// image, trim and cover shifts for each binding edge.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/jcl/JobInfoRecord.h"
#include "framework/jcl/PjlPerfectBinding.h"
#include "support/ConstraintFixture.h"

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

// The fixed sizes: finishing A4 and A5, body A4 and A3, cover A3 unless "CoverSizes" is "None", when the
// macro returns an empty list.
constexpr char kMacros[] =
    "*ConstraintMacro: CM_PaperSize_Fixed_PerfectBinding_FinishingPaper\n{\n*Return: LIST(A4,A5)\n}\n"
    "*ConstraintMacro: CM_PaperSize_Fixed_PerfectBinding_BodyPaper\n{\n*Return: LIST(A4,A3)\n}\n"
    "*ConstraintMacro: CM_PaperSize_Fixed_PerfectBinding_CoverPaper\n{\n"
    "*Switch: CoverSizes\n{\n*Case: None\n{\n*Return: LIST()\n}\n}\n*Return: LIST(A3)\n}\n";

// Fixture for the perfect-binding tests. SetUp builds one complete job that writes all nineteen
// basic attributes, and each test then changes a few settings on manager_ and runs the command
// again. manager_ and description_ come from the base fixture; record_ stays at its defaults
// unless a test sets the job type.
class PerfectBindingTest : public qvtest::ConstraintTest {
protected:
    // The base SetUp runs first, then the description is loaded and its plain pointer handed to
    // the manager. A test that loads another description must hand it over again, since the
    // manager is told of it only through that call.
    void SetUp() override
    {
        ConstraintTest::SetUp();
        LoadDescription(kMacros);
        manager_.SetDeviceDescription(description_.get());
        // Any option but "None" misses the case in the cover macro, so the macro goes on to its
        // last return and the fixed cover sizes are A3.
        Set("CoverSizes", "Some");
        // Dimensions are registered per feature, so a test can change "SpecifySize" for the
        // finishing size alone. They are in thousandths of a millimetre while the attributes carry
        // tenths: 297000 is written as 2970.
        for (const char* feature : {"FinishingSize", "BodyPaperSize", "CoverPaperSize"}) {
            manager_.SetPaper("A4", 210000, 297000, feature);
            manager_.SetPaper("A3", 297000, 420000, feature);
            manager_.SetPaper("A5", 148000, 210000, feature);
            // Given landscape, as a custom size may be: the shorter side still comes first.
            manager_.SetPaper("SpecifySize", 297000, 200000, feature);
        }
        Set("EnablePerfectBinding", "True");
        // With the sides put in order this is 200 x 297 mm, the same length as the A4 body but 10
        // mm narrower. That is what makes the default job come out as "FACE" with an image move of
        // 50 tenths.
        Set("FinishingSize", "SpecifySize");
        Set("BodyPaperSize", "A4");
        Set("CoverPaperSize", "A3");
        Set("CutMethod", "Auto");
        Set("BindingPosition", "RightBind");
        Set("CoverPaperPrintingOptions", "FrontOnly");
        Set("CoverPaperType", "Coated1");
        Set("CoverPaperColor", "Auto");
        Set("CoverPaperTray", "Tray5");
    }

    // The tests set the same feature again and again and count on the last option given being the
    // one in force.
    void Set(const std::string& feature, const std::string& option) { manager_.AddFeature(feature, {option}); }
    // The mark adds to the set and stays there until the test clears or replaces the set; setting
    // an option with Set does not take it away.
    void Unreadable(const std::string& feature) { manager_.unreadable.insert(feature); }

    // Creates a new command for each run, so nothing held in a command can pass from one run to
    // the next. EXPECT_NE does not stop the function, hence the second test of the pointer before
    // it is used; a null command yields empty text as well as the failure.
    std::string RunText(DWORD pdl = 1)
    {
        std::unique_ptr<Qvpf::CPJLCommand> command =
            Qvpf::CreatePerfectBindingCommand("CPJLCommand_PerfectBinding", &manager_, &record_);
        EXPECT_NE(command, nullptr);
        std::string out;
        if (command) command->Run(&out, pdl);
        return out;
    }
    // The attributes written, in order; a line of another form fails the test.
    Attributes Run(DWORD pdl = 1)
    {
        // Takes the text apart line by line. For the line @PJL SET JOBATTR="@PBBW=2100" the lead
        // is 19 characters, the equals sign is at 23 and the closing quote at 28, which gives the
        // code "PBBW" and the value "2100".
        const std::string text = RunText(pdl);
        const std::string lead = "@PJL SET JOBATTR=\"@";
        // The closing quote is part of the terminator, so a value may be empty and is cut off
        // before the quote. Only PDL 0 ends its lines with a carriage return and a line feed; the
        // others use the line feed alone.
        const std::string end = pdl == 0 ? "\"\r\n" : "\"\n";
        Attributes attributes;
        for (size_t at = 0; at < text.size();) {
            const size_t stop = text.find(end, at);
            // The lead has an equals sign of its own, so the search has to start behind it.
            const size_t equals = text.find('=', at + lead.size());
            // A line with no equals sign is caught by the last test: find then gives npos, which
            // is greater than any real stop. An equals sign that belongs to a later line is caught
            // the same way.
            if (text.compare(at, lead.size(), lead) != 0 || stop == std::string::npos || equals > stop) {
                // ADD_FAILURE records the failure and carries on, so the break is needed: the
                // positions cannot be used for cutting, and the loop would not advance.
                ADD_FAILURE() << "not an attribute line: " << text.substr(at);
                break;
            }
            attributes.emplace_back(text.substr(at + lead.size(), equals - at - lead.size()),
                                    text.substr(equals + 1, stop - equals - 1));
            at = stop + end.size();
        }
        return attributes;
    }
    // The value of one attribute; "(none)" when it is not written.
    static std::string Value(const Attributes& attributes, const std::string& code)
    {
        // Gives the first match. An attribute written with an empty value returns "", which the
        // tests keep apart from "(none)", an attribute that was left out.
        for (const auto& [c, v] : attributes)
            if (c == code) return v;
        return "(none)";
    }

    Qvpf::CJobInfoRecord record_;
};

TEST_F(PerfectBindingTest, WritesEveryAttributeInOrderForEachPdl)
{
    // The whole list is compared, so order and count matter as well as values. ISXO is half the
    // difference of body and finishing width, (2100 - 2000) / 2 = 50, and ISXT is its opposite.
    const Attributes expected = {
        {"PBRE", "RIGHT"},       {"PBTC", "FACE"},        {"PBBP", "FORMALSIZE"}, {"PBBW", "2100"},
        {"PBBH", "2970"},        {"PBTP", "CUSTOM"},      {"PBTW", "2000"},       {"PBTH", "2970"},
        {"PBCI", "OUTSIDE"},     {"PBCP", "FORMALSIZE"},  {"PBCH", "2970"},       {"PBCW", "4200"},
        {"PBCQ", "COATEDPAPER"}, {"PBCC", "UNSPECIFIED"}, {"PBCT", ""},           {"ISXO", "50"},
        {"ISXT", "-50"},         {"ISYO", "0"},           {"ISYT", "0"},
    };
    EXPECT_EQ(Run(1), expected);
    EXPECT_EQ(Run(2), expected);
    // PDL 0 differs only in the line ends, which Run takes off, so the same list is expected.
    EXPECT_EQ(Run(0), expected);
    // The same question twice gives the same answer: nothing is kept between runs.
    EXPECT_EQ(Run(1), expected);
}

TEST_F(PerfectBindingTest, NothingForFaxAndFormJobsOrWithoutPerfectBinding)
{
    for (const char* type : {"Fax", "Form"}) {
        // An assertion rather than an expectation: if the type were not stored, the run would be
        // judged under the wrong job type.
        ASSERT_TRUE(record_.SetString(Qvpf::kJobType, type));
        EXPECT_EQ(RunText(), "") << type;
    }
    ASSERT_TRUE(record_.SetString(Qvpf::kJobType, "SecurePrint"));
    // Another job type still gets the attributes, which shows that the empty texts above came from
    // the types "Fax" and "Form".
    EXPECT_NE(RunText(), "");
    // The switch is compared with its case, so only "True" turns perfect binding on.
    Set("EnablePerfectBinding", "true");
    EXPECT_EQ(RunText(), "");
    Unreadable("EnablePerfectBinding");
    EXPECT_EQ(RunText(), "");
    // The factory answers to its own command name and gives null for another.
    EXPECT_EQ(Qvpf::CreatePerfectBindingCommand("CPJLCommand_Duplex", &manager_, &record_), nullptr);
}

TEST_F(PerfectBindingTest, ASettingThatCannotBeHadSuppressesEveryAttribute)
{
    for (const char* feature : {"FinishingSize", "BodyPaperSize", "CoverPaperSize", "CutMethod", "BindingPosition"}) {
        // Assigning replaces the whole set, so exactly one feature is missing in each round.
        manager_.unreadable = {feature};
        EXPECT_EQ(RunText(), "") << feature;
    }
    manager_.unreadable.clear();
    Set("BodyPaperSize", "Letter");  // no dimension
    EXPECT_EQ(RunText(), "");
    // Puts back a size that has dimensions, so that the next empty result can come only from the
    // description.
    Set("BodyPaperSize", "A4");
    LoadDescription("*ConstraintMacro: CM_PaperSize_Fixed_PerfectBinding_BodyPaper\n{\n*Return: LIST(A4)\n}\n");
    manager_.SetDeviceDescription(description_.get());
    EXPECT_EQ(RunText(), "");  // no macro for the finishing size
}

TEST_F(PerfectBindingTest, SizeKindsFollowTheFixedSizeMacros)
{
    // Each size is looked up in the list of its own macro: A5 is fixed for finishing and A3 for
    // the body, but A4 is not in the cover list and becomes "CUSTOM".
    Set("FinishingSize", "A5");
    Set("BodyPaperSize", "A3");
    Set("CoverPaperSize", "A4");
    Attributes a = Run();
    EXPECT_EQ(Value(a, "PBTP"), "FORMALSIZE");
    EXPECT_EQ(Value(a, "PBBP"), "FORMALSIZE");
    EXPECT_EQ(Value(a, "PBCP"), "CUSTOM");
    // On the cover the shorter side goes into PBCH and the longer into PBCW, the other way round
    // from the body and finishing sizes, where the width is the shorter side.
    EXPECT_EQ(Value(a, "PBCH"), "2100");
    EXPECT_EQ(Value(a, "PBCW"), "2970");
    Set("CoverPaperSize", "A3");
    Set("CoverSizes", "None");  // the macro's list is empty
    EXPECT_EQ(Value(Run(), "PBCP"), "CUSTOM");
}

TEST_F(PerfectBindingTest, TrimmingFromTheCutMethodOrTheSizes)
{
    struct Case {
        const char* cut;
        const char* finishing;
        int32_t width, length;  // of "SpecifySize", thousandths of a millimetre
        const char* expected;
    };
    // "Auto" compares the finishing size with the A4 body, 2100 x 2970 tenths. Equal sizes give
    // "OFF", a smaller width alone "FACE", and both sides smaller "FULLBLEED"; a smaller length
    // alone, or a side larger than the body, leaves the line out. The named cuts give their word
    // whatever the sizes, as the A3 and A4 rows show, and an unknown method writes an empty value.
    const Case cases[] = {
        {"Auto", "A4", 0, 0, "OFF"},
        {"Auto", "SpecifySize", 200000, 297000, "FACE"},
        {"Auto", "SpecifySize", 200000, 280000, "FULLBLEED"},
        {"Auto", "SpecifySize", 210000, 280000, "(none)"},
        {"Auto", "A3", 0, 0, "(none)"},
        {"Auto", "SpecifySize", 200000, 300000, "(none)"},
        {"CutMinForeEdge", "A3", 0, 0, "FACE"},
        {"CutMinThreeEdges", "A4", 0, 0, "FULLBLEED"},
        {"None", "A4", 0, 0, ""},
        {"auto", "A4", 0, 0, ""},
    };
    for (const Case& c : cases) {
        Set("CutMethod", c.cut);
        Set("FinishingSize", c.finishing);
        // A width of zero means the row uses a paper with the dimensions already registered.
        if (c.width) manager_.SetPaper("SpecifySize", c.width, c.length, "FinishingSize");
        const Attributes a = Run();
        EXPECT_EQ(Value(a, "PBTC"), c.expected) << c.cut << " " << c.finishing << " " << c.width << "x" << c.length;
        // A trim left out makes the list one shorter, while an empty value still counts as a line.
        // The expected text is turned into a string because comparing two char pointers would
        // compare addresses.
        EXPECT_EQ(a.size(), std::string(c.expected) == "(none)" ? 18u : 19u);
    }
}

TEST_F(PerfectBindingTest, CoverWords)
{
    struct Case {
        const char* feature;
        const char* option;  // null: not readable
        const char* code;
        const char* expected;
    };
    // An unreadable setting leaves its line out in every group. An unknown option does so for the
    // printed side, the paper type and the colour, but for the tray the line is written with an
    // empty value.
    const Case cases[] = {
        {"CoverPaperPrintingOptions", "None", "PBCI", "OFF"},
        {"CoverPaperPrintingOptions", "BackOnly", "PBCI", "INSIDE"},
        {"CoverPaperPrintingOptions", "Both", "PBCI", "BOTH"},
        {"CoverPaperPrintingOptions", "Outside", "PBCI", "(none)"},
        {"CoverPaperPrintingOptions", nullptr, "PBCI", "(none)"},
        {"CoverPaperType", "Coated", "PBCQ", "COATEDPAPER"},
        {"CoverPaperType", "Thick1", "PBCQ", "THICK"},
        {"CoverPaperType", "EnvelopeBackside", "PBCQ", "(none)"},
        {"CoverPaperType", "Other", "PBCQ", "OTHER"},
        {"CoverPaperType", nullptr, "PBCQ", "(none)"},
        {"CoverPaperColor", "Goldenrod", "PBCC", "GOLDENROD"},
        {"CoverPaperColor", "Custom05", "PBCC", "CUSTOM5"},
        {"CoverPaperColor", "Purple", "PBCC", "(none)"},
        {"CoverPaperColor", nullptr, "PBCC", "(none)"},
        {"CoverPaperTray", "Auto", "PBCT", "AUTO"},
        {"CoverPaperTray", "Tray4HC", "PBCT", "INTRAY4"},
        {"CoverPaperTray", "Bypass", "PBCT", "INTRAY5"},
        {"CoverPaperTray", "Tray6A3HCF35", "PBCT", "INTRAY6"},
        {"CoverPaperTray", "PerfectBindingTray", "PBCT", "INTRAY9"},
        {"CoverPaperTray", "Tray8", "PBCT", ""},
        {"CoverPaperTray", "NoSeparators", "PBCT", ""},
        {"CoverPaperTray", nullptr, "PBCT", "(none)"},
    };
    for (const Case& c : cases) {
        // Clears the mark of an earlier row, so that at most one feature is unreadable at a time
        // and the rows do not depend on their order.
        manager_.unreadable.clear();
        if (c.option) Set(c.feature, c.option);
        else Unreadable(c.feature);
        EXPECT_EQ(Value(Run(), c.code), c.expected) << c.feature << " " << (c.option ? c.option : "-");
    }
}

TEST_F(PerfectBindingTest, ImagePositionByBindingEdge)
{
    struct Case {
        const char* binding;
        const char* cut;
        const char* finishing;  // body A4, 2100 wide
        const char* height;     // null: image shift off
        const char* width;
        std::vector<std::string> expected;  // ISXO, ISXT, ISYO, ISYT
    };
    // With "Auto" the base is half of body width less finishing width, here 50. RightBind gives 50
    // + 20 = 70 and LeftBind -50 + 20 = -30, with the height shift in both Y values. For TopBind
    // and "Bottom" the two shifts change places: the height is subtracted in X and the width goes
    // to Y. The rows with a named cut have no base, so TopBind with height 10 gives -10. ISXT is
    // the opposite of ISXO throughout.
    const Case cases[] = {
        {"RightBind", "Auto", "SpecifySize", nullptr, nullptr, {"50", "-50", "0", "0"}},
        {"LeftBind", "Auto", "SpecifySize", nullptr, nullptr, {"-50", "50", "0", "0"}},
        {"TopBind", "Auto", "SpecifySize", nullptr, nullptr, {"-50", "50", "0", "0"}},
        {"TopBind", "CutMinForeEdge", "SpecifySize", "10", "20", {"-10", "10", "20", "20"}},
        {"RightBind", "Auto", "SpecifySize", "10", "20", {"70", "-70", "10", "10"}},
        {"LeftBind", "Auto", "SpecifySize", "-10", "20", {"-30", "30", "-10", "-10"}},
        {"Bottom", "CutMinThreeEdges", "SpecifySize", "3", "4", {"-3", "3", "4", "4"}},
        // The finishing size wider than the body gives a negative half.
        {"LeftBind", "Auto", "A3", nullptr, nullptr, {"435", "-435", "0", "0"}},
        // Shifts at the ends of the integer range are written exactly.
        {"RightBind", "Auto", "SpecifySize", "0", "2147483647", {"2147483697", "-2147483697", "0", "0"}},
        {"TopBind", "Auto", "SpecifySize", "-2147483648", "0", {"2147483598", "-2147483598", "0", "0"}},
    };
    for (const Case& c : cases) {
        Set("BindingPosition", c.binding);
        Set("CutMethod", c.cut);
        Set("FinishingSize", c.finishing);
        Set("EnableImagePositionShift", c.height ? "True" : "False");
        // With the shift off, 99 is stored all the same; it would show up in the results if the
        // switch were not obeyed.
        Set("ImagePositionShift_Height", c.height ? c.height : "99");
        Set("ImagePositionShift_Width", c.width ? c.width : "99");
        const Attributes a = Run();
        EXPECT_EQ((std::vector<std::string>{Value(a, "ISXO"), Value(a, "ISXT"), Value(a, "ISYO"), Value(a, "ISYT")}),
                  c.expected)
            << c.binding << " " << c.cut << " " << c.finishing << " " << (c.height ? c.height : "-");
    }
    // Switched on, an unreadable shift leaves out all four lines.
    Set("EnableImagePositionShift", "True");
    // Only the width is missing, yet the first and the last of the four lines are both gone.
    Unreadable("ImagePositionShift_Width");
    EXPECT_EQ(Value(Run(), "ISXO"), "(none)");
    EXPECT_EQ(Value(Run(), "ISYT"), "(none)");
}

TEST_F(PerfectBindingTest, TrimAndCoverShifts)
{
    // The shift values differ in their digits, so each expected number can be traced to its
    // setting and a swap or a wrong sign shows.
    Set("EnableFinishingSizeShift", "True");
    Set("FinishingSizeShift_HeadTail", "-3");
    Set("FinishingSizeShift_Fore", "+4");
    Set("EnableTrimAngleShift_HeadTail", "True");
    Set("TrimAngleShift_Head", "5");
    Set("TrimAngleShift_Tail", "-6");
    Set("EnableTrimAngleShift_Fore", "True");
    Set("TrimAngleShift_Fore", "7");
    Set("EnableTrimPositionShift", "True");
    Set("TrimPositionShift_HeadTail", "-8");
    Set("EnableCoverPositionShift", "True");
    Set("CoverPositionShift_Vertical", "9");
    Set("CoverPositionShift_Horizontal", "-2");

    struct Case {
        const char* binding;
        std::vector<std::string> expected;  // PBAT, PBAB, PBAF, PBAV, PBAX, PBAY
    };
    // RightBind exchanges head and tail, so PBAT gets the tail's -6, and it reverses the signs of
    // the fore and position trims. For the cover, RightBind reverses the horizontal shift and
    // LeftBind the vertical one, while TopBind reverses both and exchanges them: PBAX is -9 from
    // the vertical 9. An empty binding edge takes the trims of LeftBind and the cover shifts of
    // RightBind.
    const Case cases[] = {
        {"RightBind", {"-6", "5", "-7", "8", "2", "9"}},
        {"LeftBind", {"5", "-6", "7", "-8", "-2", "-9"}},
        {"TopBind", {"5", "-6", "7", "-8", "-9", "2"}},
        {"", {"5", "-6", "7", "-8", "2", "9"}},
    };
    for (const Case& c : cases) {
        Set("BindingPosition", c.binding);
        const Attributes a = Run();
        EXPECT_EQ((std::vector<std::string>{Value(a, "PBAT"), Value(a, "PBAB"), Value(a, "PBAF"), Value(a, "PBAV"),
                                            Value(a, "PBAX"), Value(a, "PBAY")}),
                  c.expected)
            << c.binding;
        // The finished-size shift is written as it stands, before the image position.
        EXPECT_EQ(Value(a, "PBAH"), "-3");
        // The plus sign survives, so this value is copied as text and not read as a number and
        // written again.
        EXPECT_EQ(Value(a, "PBAW"), "+4");
        // Fifteen attributes from PBRE to PBCT come first, so the finished-size pair is at 15 and
        // 16 and the image position starts at 17. The places hold only while PBTC is written, as
        // it is with the default sizes.
        EXPECT_EQ(a[15].first, "PBAH");
        EXPECT_EQ(a[17].first, "ISXO");
        EXPECT_EQ(a.back().first, "PBAY");
    }

    // Each shift follows its own switch: a missing value drops its own lines only.
    Unreadable("TrimAngleShift_Tail");
    // One missing value takes the whole pair with it: PBAY goes too, although the vertical shift
    // can be read.
    Unreadable("CoverPositionShift_Horizontal");
    Set("EnableTrimPositionShift", "Off");
    // The lowest 32-bit integer has no positive counterpart in 32 bits. RightBind, set on the next
    // line, reverses the sign, so the expected 2147483648 needs a wider type for the sum.
    Set("TrimAngleShift_Fore", "-2147483648");
    Set("BindingPosition", "RightBind");
    Attributes a = Run();
    EXPECT_EQ(Value(a, "PBAT"), "(none)");
    EXPECT_EQ(Value(a, "PBAB"), "(none)");
    EXPECT_EQ(Value(a, "PBAF"), "2147483648");
    EXPECT_EQ(Value(a, "PBAV"), "(none)");
    EXPECT_EQ(Value(a, "PBAX"), "(none)");
    EXPECT_EQ(Value(a, "PBAY"), "(none)");
    EXPECT_EQ(Value(a, "PBAH"), "-3");
    // The head and tail value is still readable, but the finished-size shift is written as a pair
    // or not at all.
    Unreadable("FinishingSizeShift_Fore");
    EXPECT_EQ(Value(Run(), "PBAH"), "(none)");
}

TEST_F(PerfectBindingTest, ShiftTextsWrittenAsTheyStandCannotStartACommand)
{
    Set("EnableFinishingSizeShift", "True");
    // A quote and a line break in the value would end the attribute and begin a line of its own.
    // The quote is written as an apostrophe, and the carriage return and the line feed each as a
    // question mark.
    Set("FinishingSizeShift_HeadTail", "1\"\r\n@PJL SET COPIES=99");
    // The hexadecimal escape ends at the percent sign, which is no hex digit, so the text starts
    // with a single ESC character. It too is written as a question mark.
    Set("FinishingSizeShift_Fore", "\x1b%-12345X@PJL EOJ");
    const Attributes a = Run();
    // Nineteen basic attributes plus the finished-size pair: the text inside the values has added
    // no line.
    ASSERT_EQ(a.size(), 21u);
    EXPECT_EQ(Value(a, "PBAH"), "1'??@PJL SET COPIES=99");
    EXPECT_EQ(Value(a, "PBAW"), "?%-12345X@PJL EOJ");
}

}  // namespace

// The commands over the sample printer's own description and manager: the paper and perfect-binding lines of
// an RKQ header, in the header's order.
#include "framework/jcl/PjlMaker.h"
#include "support/SampleManager.h"

namespace {

// Adds nothing to the sample fixture; the name of its own puts the test in a separate suite.
class SamplePaperHeaderTest : public qvtest::SampleManagerTest {};

// Runs the whole header maker and compares just the paper and perfect-binding lines. A5 is smaller
// than A4 on both sides, hence "FULLBLEED", and RightBind turns the horizontal cover shift of -4
// into PBAX=4. The other shifts are not switched on here, so no lines are expected for them.
TEST_F(SamplePaperHeaderTest, PaperAndPerfectBindingLinesOfTheSample)
{
    for (const auto& [feature, option] :
         std::vector<std::pair<const char*, const char*>>{{"PDLKind", "RKQ"},
                                                          {"EnablePerfectBinding", "True"},
                                                          {"BindingPosition", "RightBind"},
                                                          {"FinishingSize", "A5"},
                                                          {"BodyPaperSize", "A4"},
                                                          {"CoverPaperSize", "A3"},
                                                          {"CoverPaperColor", "Auto"},
                                                          {"EnableCoverPositionShift", "True"},
                                                          {"CoverPositionShift_Vertical", "3"},
                                                          {"CoverPositionShift_Horizontal", "-4"}})
        ASSERT_EQ(Manager().SetOption(std::string(feature), std::string(option)), S_OK) << feature;
    // Left at its defaults, so the header depends on the options set above and on the sample's
    // own.
    Qvpf::CJobInfoRecord record;
    Qvpf::CPJLMaker maker(&Manager(), &record);
    std::string header;
    ASSERT_TRUE(maker.MakeHeader(&header));
    // The lines of this group, in header order: the sample's paper source is "Auto" (the tray switch on). The
    // sample's A4 is 2100 x 2970 tenths (its size in the core's master units, 209.9945 x 296.9895 mm, rounded),
    // A5 1480 x 2100; trimmed automatically, the image moves by (2100 - 1480) / 2.
    const std::vector<std::string> expected = {"TRCH=ON",
                                               "DUPLEX=OFF",
                                               "BINDING=LONGEDGE",
                                               "SPSE=AUTO",
                                               "MSIP=NORMAL",
                                               "APSP=NORMAL",
                                               "IEXT=STANDARD",
                                               "SBKP=OFF",
                                               "SPRT=NONE",
                                               "SLIPSHEET=OFF",
                                               "PAPERDIRECTION=LEF",
                                               "MEDIACOLOR=WHITE",
                                               "PBRE=RIGHT",
                                               "PBTC=FULLBLEED",
                                               "PBBP=FORMALSIZE",
                                               "PBBW=2100",
                                               "PBBH=2970",
                                               "PBTP=FORMALSIZE",
                                               "PBTW=1480",
                                               "PBTH=2100",
                                               "PBCI=OFF",
                                               "PBCP=FORMALSIZE",
                                               "PBCH=2970",
                                               "PBCW=4200",
                                               "PBCQ=THICK",
                                               "PBCC=UNSPECIFIED",
                                               "PBCT=INTRAY9",
                                               "ISXO=310",
                                               "ISXT=-310",
                                               "ISYO=0",
                                               "ISYT=0",
                                               "PBAX=4",
                                               "PBAY=3"};
    // Each code has a space on both sides, the first and last included, so that a search matches
    // whole codes only: SLIPSHEET is not found inside SLIPSHEETFEEDER. The list also names codes
    // missing from the expected lines, such as INPT and PBAH, so that one written unexpectedly
    // makes the comparison fail.
    const std::string codes =
        " TRCH DUPLEX BINDING SPSE MSIP APSP IEXT SBKP SPRT INPT SLIPSHEET SLIPSHEETFEEDER PAPERDIRECTION "
        "MEDIACOLOR PBRE PBTC PBBP PBBW PBBH PBTP PBTW PBTH PBCI PBCP PBCH PBCW PBCQ PBCC PBCT PBAH PBAW ISXO "
        "ISXT ISYO ISYT PBAT PBAB PBAF PBAV PBAX PBAY ";
    std::vector<std::string> ours;
    size_t start = 0;
    // Goes through the header by line feeds; text after the last one is not looked at.
    for (size_t end; (end = header.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = header.substr(start, end - start);
        // The longer lead must be tried first because the shorter one is its beginning. The other
        // way round, an attribute line would keep JOBATTR as its code and be dropped.
        for (const char* lead : {"@PJL SET JOBATTR=\"@", "@PJL SET "})
            if (line.rfind(lead, 0) == 0) {
                line = line.substr(std::string(lead).size());
                break;
            }
        // Takes off the closing quote of an attribute line; the plain SET lines expected here have
        // none.
        if (!line.empty() && line.back() == '"') line.pop_back();
        // The code is the text before the equals sign, or the whole line if there is none. An
        // empty line asks for two spaces in a row, which the list does not contain, so it is
        // skipped.
        if (codes.find(" " + line.substr(0, line.find('=')) + " ") != std::string::npos) ours.push_back(line);
    }
    // Comparing the whole lists also checks the order and shows a line that is missing, added or
    // written twice.
    EXPECT_EQ(ours, expected);
}

}  // namespace
