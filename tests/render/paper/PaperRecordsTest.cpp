// The papers of a render record and its printable area, over a small description of papers and settings the
// tests set. Expected geometry is worked out from the units: v tenths of a millimetre are
// trunc(v x 100 x 18432 / 25400) in 1/18432 inch, v thousandths trunc(v x 18432 / 25400) (single precision).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/description/DescriptionReader.h"
#include "render/paper/HLPaperUtility.h"
#include "render/paper/PaperRecords.h"
#include "support/PaperRecordFixture.h"

namespace {

using Qvrend::PaperRecord;

// Paper units of the lengths the cases use (tenths of a millimetre unless named).
constexpr LONG kPu0 = 0, kPu20 = 1451, kPu22 = 1596, kPu30 = 2177, kPu979 = 71043, kPu980 = 71115, kPu1000 = 72566,
               kPu1003 = 72784, kPu1480 = 107399, kPu1483 = 107616, kPu2060 = 149487, kPu2100 = 152390,
               kPu2920 = 211895, kPu2930 = 212621, kPu2970 = 215523, kPu4150 = 301152, kPu4200 = 304781;

struct RecordGeometry {
    LONG left, top, right, bottom, width, length;
};

void ExpectRecordGeometry(const PaperRecord& p, const RecordGeometry& g, const char* what)
{
    EXPECT_EQ(p.left, g.left) << what;
    EXPECT_EQ(p.top, g.top) << what;
    EXPECT_EQ(p.right, g.right) << what;
    EXPECT_EQ(p.bottom, g.bottom) << what;
    EXPECT_EQ(p.width, g.width) << what;
    EXPECT_EQ(p.length, g.length) << what;
}

WORD RecordPaperId(const PaperRecord& p) { return p.paper ? p.paper->id : 0; }

using PaperRecords = qvtest::PaperRecordTest;

TEST_F(PaperRecords, AListedPaperTakesItsSpoolerFormAndItsDescriptionMargins)
{
    ASSERT_EQ(Qvrend::LoadPaperRecords(record_), 1);
    const PaperRecord& in = record_->inputPaper;
    EXPECT_STREQ(in.keyword, "A4");
    EXPECT_EQ(std::u16string(in.formName), u"A4");
    // The size from "PaperDimension" (210000 x 297000), the rectangle from the form less left 30, top 20,
    // right 40 and bottom 50.
    ExpectRecordGeometry(in, {kPu30, kPu20, kPu2060, kPu2920, kPu2100, kPu2970}, "input");
    EXPECT_EQ(RecordPaperId(in), 9);
    EXPECT_EQ(in.turned, 0u);
    EXPECT_EQ(in.defaultPaper, 0u);
    // The output paper follows the input paper: a copy holding a description record of its own.
    const PaperRecord& out = record_->outputPaper;
    ExpectRecordGeometry(out, {kPu30, kPu20, kPu2060, kPu2920, kPu2100, kPu2970}, "output");
    EXPECT_EQ(RecordPaperId(out), 9);
    EXPECT_NE(out.paper, in.paper);
}

TEST_F(PaperRecords, LandscapeTurnsOnlyTheInputPaper)
{
    manager_.values[7] = 2;
    ASSERT_EQ(Qvrend::LoadPaperRecords(record_), 1);
    // left = old top, top = W - old right, right = old bottom, bottom = W - old left; width and length swap.
    ExpectRecordGeometry(record_->inputPaper, {kPu20, kPu2100 - kPu2060, kPu2920, kPu2100 - kPu30, kPu2970, kPu2100},
                         "input");
    EXPECT_EQ(record_->inputPaper.turned, 1u);
    ExpectRecordGeometry(record_->outputPaper, {kPu30, kPu20, kPu2060, kPu2920, kPu2100, kPu2970}, "output");
    EXPECT_EQ(record_->outputPaper.turned, 0u);
}

TEST_F(PaperRecords, CustomSizesFollowTheRectangleRules)
{
    struct Case {
        const char* what;
        int width, length;
        const char* unit;  // "*RMUserPaperUnit:", null for none
        RecordGeometry input;
        WORD inputPaper;
        WORD outputPaper;
        uint32_t outputDefault;
    } cases[] = {
        // 1000 is 40 over the largest printable width 960: 20 on each side.
        {"centred", 1000, 1480, "1", {kPu20, kPu0, kPu980, kPu1480, kPu1000, kPu1480}, 262, 262, 0},
        // 43 over: 21 right and 22 left, then the remainders of unit 8 (3 and 3) go to the right and bottom.
        {"unit 8", 1003, 1483, "8", {kPu22, kPu0, kPu979, kPu1480, kPu1003, kPu1483}, 262, 262, 0},
        // Without the unit the custom size cannot be built: the default paper's size and margins stand.
        {"no unit", 1000, 1480, nullptr, {kPu30, kPu20, kPu2060, kPu2920, kPu2100, kPu2970}, 0, 262, 0},
        // 800 lies below the custom paper's smallest width: the output is the default paper.
        {"too narrow for the output", 800, 1480, "1", {kPu0, kPu0, 58053, kPu1480, 58053, kPu1480}, 262, 9, 1},
    };
    for (const Case& c : cases) {
        pdev_.SetRenderPdev(nullptr);
        record_ = Qvrend::CreateRenderPdev(printer_, &pdev_);
        record_->dddFile = &ddd_;
        record_->cddFile = &cdd_;
        pdev_.SetRenderPdev(record_);
        manager_.options["PaperSize"] = "SpecifySize";
        manager_.values[6] = 0x4;
        manager_.values[10] = c.width;
        manager_.values[9] = c.length;
        if (c.unit) manager_.globals["*RMUserPaperUnit:"] = c.unit;
        else manager_.globals.erase("*RMUserPaperUnit:");
        ASSERT_EQ(Qvrend::LoadPaperRecords(record_), 1) << c.what;
        ExpectRecordGeometry(record_->inputPaper, c.input, c.what);
        EXPECT_EQ(RecordPaperId(record_->inputPaper), c.inputPaper) << c.what;
        EXPECT_EQ(RecordPaperId(record_->outputPaper), c.outputPaper) << c.what;
        EXPECT_EQ(record_->outputPaper.defaultPaper, c.outputDefault) << c.what;
    }
}

TEST_F(PaperRecords, OutputPaperCases)
{
    // An output paper of its own, from its settings: A3 with the description's margins.
    manager_.options["OutputPaperSize"] = "A3";
    ASSERT_EQ(Qvrend::LoadPaperRecords(record_), 1);
    ExpectRecordGeometry(record_->outputPaper, {kPu30, kPu20, kPu2930, kPu4150, 215523, kPu4200}, "A3");
    EXPECT_STREQ(record_->outputPaper.keyword, "A3");
    EXPECT_EQ(std::u16string(record_->outputPaper.formName), u"A3");
    EXPECT_EQ(RecordPaperId(record_->outputPaper), 8);

    // A paper of variable size in the description: larger than the default paper, the output is built from
    // the default paper; smaller, it refers to the default paper without geometry of its own.
    struct Case {
        int width, length;
        LONG inputWidth, inputLength;
        RecordGeometry output;
    } cases[] = {
        {300000, 400000, 217700, 290267, {kPu30, kPu20, kPu2060, kPu2920, kPu2100, kPu2970}},
        {200000, 280000, 145133, 203187, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        pdev_.SetRenderPdev(nullptr);
        record_ = Qvrend::CreateRenderPdev(printer_, &pdev_);
        record_->dddFile = &ddd_;
        record_->cddFile = &cdd_;
        pdev_.SetRenderPdev(record_);
        manager_.options = {{"PaperSize", "Free"}, {"OutputPaperSize", "INITIAL"}};
        manager_.optionLists["PaperSize"] = {"A4", "Free"};
        DescribeOption("Free", "100", "", c.width, c.length);
        // The area as the settings list it: top, bottom, right, left in upward coordinates.
        manager_.optionAttributeLists["PaperSize/Free/ImageableArea"] = {"395000", "5000", "295000", "4000"};
        ASSERT_EQ(Qvrend::LoadPaperRecords(record_), 1) << c.width;
        ExpectRecordGeometry(record_->inputPaper, {2902, 3628, 214072, 286639, c.inputWidth, c.inputLength},
                             "free input");
        EXPECT_EQ(RecordPaperId(record_->inputPaper), 100) << c.width;
        ExpectRecordGeometry(record_->outputPaper, c.output, "free output");
        EXPECT_EQ(RecordPaperId(record_->outputPaper), 9) << c.width;
        EXPECT_EQ(record_->outputPaper.defaultPaper, 1u) << c.width;
    }
}

TEST_F(PaperRecords, PaperNumbersAndSizesFromTheSettings)
{
    manager_.optionAttributes["PaperSize/Odd/*DdmMap:"] = "x";
    struct Case {
        const char* paper;
        const char* output;
        uint16_t number;
        uint16_t outputNumber;
        const char* outputKeyword;
    } cases[] = {
        {"A4", "A3", 9, 8, "A3"},         {"SpecifySize", "SpecifySize", 256, 256, "SpecifySize"},
        {"A4", "INITIAL", 9, 267, "A4"},  {"A3", "SameAsPaperSize", 8, 267, "A3"},
        {"Odd", "A4", 0, 9, "A4"},         // a number that is not one
        {"Unlisted", "A4", 256, 9, "A4"},  // no number at all
    };
    for (const Case& c : cases) {
        manager_.options["PaperSize"] = c.paper;
        manager_.options["OutputPaperSize"] = c.output;
        Qvrend::CHLPaperUtility utility(&manager_);
        EXPECT_EQ(utility.GetPaperSizeDdmValue(), c.number) << c.paper;
        EXPECT_EQ(utility.GetOutputPaperSizeDdmValue(), c.outputNumber) << c.output;
        char keyword[32] = {};
        ASSERT_EQ(Qvrend::GetOutputPaperSizeKeyword(&pdev_, keyword), 1);
        EXPECT_STREQ(keyword, c.outputKeyword);
    }
    // Sizes within 1000 thousandths (exclusive) of a listed paper name it.
    Qvrend::CHLPaperUtility utility(&manager_);
    EXPECT_EQ(utility.FindPaperSizeBySize(210500, 296500), 9);
    EXPECT_EQ(utility.FindPaperSizeBySize(211000, 297000), 0);
    EXPECT_EQ(utility.FindPaperSizeBySize(296001, 420999), 8);
    Qvrend::CHLPaperUtility none(nullptr);
    EXPECT_EQ(none.GetPaperSizeDdmValue(), 0);
}

TEST_F(PaperRecords, UserMarginsComeFromTheRowOfThePaper)
{
    manager_.values.erase(6);
    manager_.options.insert({{"SpecifyMargins", "On"},
                             {"dmPaperSize", "9"},
                             {"MarginsEntry1_PaperSize", "NotDefined"},
                             {"MarginsEntry2_PaperSize", "A4"},
                             {"MarginsEntry2_Left", "11"},
                             {"MarginsEntry2_Right", "12"},
                             {"MarginsEntry2_Top", "13"},
                             {"MarginsEntry2_Bottom", "14"},
                             {"Margins_Left", "21"},
                             {"Margins_Right", "22"},
                             {"Margins_Top", "23"},
                             {"Margins_Bottom", "24"}});
    Qvrend::UserPaperMargins m{};
    manager_.options["SpecifyMarginsPaperSize"] = "On";
    ASSERT_EQ(Qvrend::GetUserPaperMargins(&pdev_, &m), 1);
    EXPECT_EQ(m.paperSize, 9);
    EXPECT_EQ(m.paperDdm, 9);
    EXPECT_EQ(m.left, 11);
    EXPECT_EQ(m.bottom, 14);
    // Per-paper margins off: the row for every paper, with the number of a paper the user gives.
    manager_.options["SpecifyMarginsPaperSize"] = "Off";
    ASSERT_EQ(Qvrend::GetUserPaperMargins(&pdev_, &m), 1);
    EXPECT_EQ(m.paperDdm, 256);
    EXPECT_EQ(m.left, 21);
    EXPECT_EQ(m.right, 22);
    EXPECT_EQ(m.top, 23);
    EXPECT_EQ(m.bottom, 24);
    // One margin missing: none counts.
    manager_.options.erase("Margins_Top");
    EXPECT_EQ(Qvrend::GetUserPaperMargins(&pdev_, &m), 0);
    EXPECT_EQ(m.left, 0);
    manager_.options["SpecifyMargins"] = "Off";
    EXPECT_EQ(Qvrend::GetUserPaperMargins(&pdev_, &m), 0);
}

TEST_F(PaperRecords, PrintableArea)
{
    ASSERT_EQ(Qvrend::LoadPaperRecords(record_), 1);
    const Qvrend::UserPaperMargins margins{9, 9, 100, 200, 300, 400};
    struct Case {
        const char* what;
        bool formName;    // "A4" keeps its spooler form
        int orientation;  // setting item 7
        int edge;         // setting item 383
        int fullBleed;    // setting item 473
        int userMargins;  // setting item 387
        Qvrend::PrintableArea area;
    } cases[] = {
        // The form less the margins (2030 x 2900), held to the largest printable size 2000 x 2800.
        {"form", true, 1, 0, 0, 0, {2100, 2970, 2000, 2800, 30, 20}},
        {"edge to edge", true, 1, 1, 0, 0, {2100, 2970, 2100, 2970, 0, 0}},
        {"full bleed", true, 1, 0, 1, 0, {2100, 2970, 2100, 2970, 0, 0}},
        {"user margins", true, 1, 0, 0, 1, {2100, 2970, 1800, 2270, 100, 300}},
        // Without a form the record's own rectangle, centred.
        {"record", false, 1, 0, 0, 0, {2100, 2970, 2030, 2900, 35, 35}},
        // Landscape margins: width less top and bottom, height less left and right.
        {"landscape margins", false, 2, 0, 0, 1, {2100, 2970, 1400, 2670, 400, 100}},
    };
    for (const Case& c : cases) {
        if (c.formName) DescribeOption("A4", "9", "A4", 210000, 297000);
        else manager_.optionAttributes.erase("PaperSize/A4/FormName");
        manager_.values[7] = c.orientation;
        manager_.values[383] = c.edge;
        manager_.values[473] = c.fullBleed;
        manager_.values[387] = c.userMargins;
        Qvrend::ResetDdmCache(record_, /*fill=*/false);
        Qvrend::PrintableArea a{};
        ASSERT_TRUE(Qvrend::ComputePrintableArea(record_, &margins, &a)) << c.what;
        EXPECT_EQ(a.paperWidth, c.area.paperWidth) << c.what;
        EXPECT_EQ(a.paperHeight, c.area.paperHeight) << c.what;
        EXPECT_EQ(a.width, c.area.width) << c.what;
        EXPECT_EQ(a.height, c.area.height) << c.what;
        EXPECT_EQ(a.x, c.area.x) << c.what;
        EXPECT_EQ(a.y, c.area.y) << c.what;
    }
}

TEST_F(PaperRecords, PrintableAreaOfATurnedFormAndItsFailures)
{
    manager_.values[7] = 2;
    ASSERT_EQ(Qvrend::LoadPaperRecords(record_), 1);
    Qvrend::PrintableArea a{};
    ASSERT_TRUE(Qvrend::ComputePrintableArea(record_, nullptr, &a));
    EXPECT_EQ(a.paperWidth, 2970);
    EXPECT_EQ(a.paperHeight, 2100);
    EXPECT_EQ(a.width, 2800);
    EXPECT_EQ(a.height, 2000);
    EXPECT_EQ(a.x, 20);
    EXPECT_EQ(a.y, 30);
    // Margins that leave nothing are not used: the paper's own area stands.
    const Qvrend::UserPaperMargins wide{9, 9, 0, 0, 1500, 1500};
    manager_.values[387] = 1;
    Qvrend::ResetDdmCache(record_, /*fill=*/false);
    ASSERT_TRUE(Qvrend::ComputePrintableArea(record_, &wide, &a));
    EXPECT_EQ(a.width, 2800);
    EXPECT_EQ(a.x, 20);
    // A form that the spooler does not know fails the form-based geometry.
    manager_.optionAttributes["PaperSize/A4/FormName"] = "No Such Form";
    EXPECT_FALSE(Qvrend::ComputePrintableArea(record_, nullptr, &a));
}

TEST_F(PaperRecords, NoPaperAtAllFailsTheRecords)
{
    // A paper without number or size, and a default paper the description does not have.
    manager_.options["PaperSize"] = "Unlisted";
    manager_.attributes["PaperSize/*DefaultOption:"] = "Ghost";
    manager_.optionAttributes["PaperSize/Ghost/*DdmMap:"] = "55";
    EXPECT_EQ(Qvrend::LoadPaperRecords(record_), 0);
}

}  // namespace

namespace {

TEST_F(PaperRecords, DamagedSizesOfTheSettingsAreNotTaken)
{
    const struct {
        const char* what;
        std::vector<std::string> dimension;
        std::vector<std::string> area;
    } cases[] = {
        {"beyond every paper", {"2147483647", "297000"}, {"287000", "10000", "200000", "10000"}},
        {"negative size", {"-210000", "297000"}, {"287000", "10000", "200000", "10000"}},
        {"negative area", {"210000", "297000"}, {"287000", "-2000000000", "200000", "10000"}},
    };
    for (const auto& c : cases) {
        pdev_.SetRenderPdev(nullptr);
        record_ = Qvrend::CreateRenderPdev(printer_, &pdev_);
        record_->dddFile = &ddd_;
        record_->cddFile = &cdd_;
        pdev_.SetRenderPdev(record_);
        manager_.options["PaperSize"] = "Damaged";
        manager_.optionAttributeLists["PaperSize/Damaged/PaperDimension"] = c.dimension;
        manager_.optionAttributeLists["PaperSize/Damaged/ImageableArea"] = c.area;
        // The default paper, A4 of the description, stands instead.
        ASSERT_EQ(Qvrend::LoadPaperRecords(record_), 1) << c.what;
        ExpectRecordGeometry(record_->inputPaper, {kPu30, kPu20, kPu2060, kPu2920, kPu2100, kPu2970}, c.what);
        EXPECT_EQ(record_->inputPaper.defaultPaper, 1u) << c.what;
    }
}

}  // namespace
