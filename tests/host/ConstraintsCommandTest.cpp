// "qvhost constraints" on the installed sample printer: the sample's constraint arrays, its macro and its
// paper-size comparisons, explained and resolved through the engine over the printer's device-model manager. The
// driver's pre-configuration keeps the 2-sided setting shown, so "feature Duplex SHOW" is always there, and the
// custom form dialog's save button is dimmed while no form was changed ("feature CustomFormSaveButton DIMOUT").
#include "support/SamplePrinter.h"

namespace qvtest {
namespace {

using ConstraintsCommandTest = SamplePrinterTest;

TEST_F(ConstraintsCommandTest, ExplainsResolvesAndShowsTheStates)
{
    struct Case {
        const char* args;
        const char* expected;
    } cases[] = {
        // Envelope paper: the media follows silently, and the envelope media makes it one-sided.
        {"Duplex=DuplexLongEdge PaperSize=Envelope",
         "explain SILENTCHANGE\nresolve true\nsolution Duplex=None\nsolution MediaType=Envelope\n"
         "solution PaperSize=Envelope\nfeature CustomFormSaveButton DIMOUT\nfeature Duplex SHOW\noption PaperSize=Envelope SILENTCHANGE\n"},
        // The macro allows only envelope media on envelope paper; the staple is dimmed there.
        {"PaperSize=Envelope Duplex=DuplexLongEdge MediaType=Envelope",
         "explain CHANGE\nresolve true\nsolution Duplex=None\nsolution MediaType=Envelope\nfeature CustomFormSaveButton DIMOUT\nfeature Duplex SHOW\n"
         "feature Staple DIMOUT\noption MediaType=Envelope CHANGE\noption MediaType=Plain NOTALLOW\n"
         "option MediaType=Thick NOTALLOW\noption MediaType=Transparency NOTALLOW\n"},
        {"OutputBin=FaceUp Staple=Corner",
         "explain SELECTIONCHANGE\nresolve true\nsolution OutputBin=Standard\nsolution Staple=Corner\n"
         "feature CustomFormSaveButton DIMOUT\nfeature Duplex SHOW\noption Staple=Corner SELECTIONCHANGE\noption Staple=DualLeft SELECTIONCHANGE\n"},
        {"Staple=Corner OutputBin=FaceUp",
         "explain SELECTION\nresolve true\nsolution OutputBin=FaceUp\nsolution Staple=None\nfeature CustomFormSaveButton DIMOUT\nfeature Duplex SHOW\n"
         "option OutputBin=FaceUp SELECTION\n"},
        // A marked option does not constrain the change.
        {"PaperSize=A3 Duplex=DuplexShortEdge",
         "explain NORMAL\nresolve true\nsolution Duplex=DuplexShortEdge\nfeature CustomFormSaveButton DIMOUT\nfeature Duplex SHOW\n"
         "option Duplex=DuplexShortEdge MARKED\n"},
        // A5 is narrower than the stapler takes.
        {"PaperSize=A5 Staple=Corner",
         "explain NOTALLOW\nresolve false\nfeature CustomFormSaveButton DIMOUT\nfeature Duplex SHOW\noption Staple=Corner NOTALLOW\n"
         "option Staple=DualLeft NOTALLOW\n"},
        // One-sided printing is marked on envelopes. A marked option asks for nothing: the change is set as
        // it is (a checked option used to be reported as CHECKED, a kind whose action refuses every change).
        {"PaperSize=Envelope Duplex=None",
         "explain NORMAL\nresolve true\nsolution Duplex=None\nfeature CustomFormSaveButton DIMOUT\nfeature Duplex SHOW\nfeature Staple DIMOUT\n"
         "option Duplex=None MARKED\n"},
        // Dimmed outranks the narrow-paper refusal of the same change; the whole feature is dimmed, so the
        // sheet does not change it at all.
        {"PaperSize=Envelope Staple=Corner",
         "explain DIMOUT\nresolve false\nreason \"Staple\" is DIMOUT with the current settings\nfeature CustomFormSaveButton DIMOUT\nfeature Duplex "
         "SHOW\nfeature Staple DIMOUT\noption Staple=Corner DIMOUT\noption Staple=DualLeft DIMOUT\n"},
        {"MediaType=Transparency Staple=None",
         "explain NORMAL\nresolve true\nsolution Staple=None\nfeature CustomFormSaveButton DIMOUT\nfeature Duplex SHOW\nfeature Staple HIDE\n"},
        {"PaperSize=A3 MediaType=Transparency",
         "explain HIDE\nresolve false\nfeature CustomFormSaveButton DIMOUT\nfeature Duplex SHOW\noption MediaType=Transparency HIDE\n"
         "option MediaType=Envelope NOTALLOW\noption MediaType=Thick SILENTCHANGE\n"},
        // Thick paper: the forced array moves the output face up and refuses the face-down tray.
        {"MediaType=Thick",
         "explain SILENTCHANGE\nresolve true\nsolution MediaType=Thick\nsolution OutputBin=FaceUp\n"
         "feature CustomFormSaveButton DIMOUT\nfeature Duplex SHOW\noption MediaType=Envelope NOTALLOW\noption MediaType=Thick SILENTCHANGE\n"},
        // The face-up tray is marked for thick paper (it used to be SHOW, which as the kind of a change
        // refused choosing the very tray the rules send thick paper to). A refused change lists no solution.
        {"MediaType=Thick OutputBin=FaceUp OutputBin=Standard",
         "explain NOTALLOW\nresolve false\nfeature CustomFormSaveButton DIMOUT\nfeature Duplex SHOW\n"
         "option OutputBin=FaceUp MARKED\noption OutputBin=Standard NOTALLOW\n"},
        {"MediaType=Thick OutputBin=FaceUp",
         "explain NORMAL\nresolve true\nsolution OutputBin=FaceUp\nfeature CustomFormSaveButton DIMOUT\nfeature Duplex SHOW\n"
         "option OutputBin=FaceUp MARKED\noption OutputBin=Standard NOTALLOW\n"},
        // Face up with a staple: the mark does not hide the rule that the stapler is behind the face-down tray.
        {"MediaType=Thick Staple=Corner OutputBin=FaceUp",
         "explain SELECTION\nresolve true\nsolution OutputBin=FaceUp\nsolution Staple=None\nfeature CustomFormSaveButton DIMOUT\nfeature Duplex SHOW\n"
         "option OutputBin=FaceUp MARKED\noption OutputBin=Standard NOTALLOW\n"},
        // The macro's first switch finds A5 but no case for colour; its second switch finds no staple, so
        // its own default allows film. In black and white the inner case refuses it.
        {"PaperSize=A5 MediaType=Transparency",
         "explain NORMAL\nresolve true\nsolution MediaType=Transparency\nfeature CustomFormSaveButton DIMOUT\nfeature Duplex SHOW\n"
         "option MediaType=Envelope NOTALLOW\noption MediaType=Thick SILENTCHANGE\n"},
        {"PaperSize=A5 ColorMode=Mono MediaType=Transparency",
         "explain NOTALLOW\nresolve false\nfeature CustomFormSaveButton DIMOUT\nfeature Duplex SHOW\noption MediaType=Transparency NOTALLOW\n"
         "option MediaType=Envelope NOTALLOW\noption MediaType=Thick SILENTCHANGE\n"},
        {"Staple=Corner MediaType=Transparency",
         "explain NOTALLOW\nresolve false\nfeature CustomFormSaveButton DIMOUT\nfeature Duplex SHOW\noption MediaType=Transparency NOTALLOW\n"
         "option MediaType=Envelope NOTALLOW\noption MediaType=Thick SILENTCHANGE\n"},
        {"UserPassword=secret Copies=999",
         "explain NORMAL\nresolve true\nsolution Copies=999\nfeature CustomFormSaveButton DIMOUT\nfeature Duplex SHOW\n"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(RunHost(root_.Path(), std::string("constraints 'QV Sample' ") + c.args, &out), 0) << c.args;
        EXPECT_EQ(out, c.expected) << c.args;
    }
}

// Under the PostScript core the paper sizes are the PPD's, in points: A5 (420 pt, 148.2 mm) is narrower than
// the stapler's 182 mm, A4 (595 pt, 209.9 mm) is not. The Unidrv driver's pre-configuration is not there, so
// Duplex keeps its normal state.
TEST_F(ConstraintsCommandTest, PaperSizesComeFromThePostScriptCore)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "printer add 'QV Sample PS' --core ps --model '" + root_.Path() + "/model'",
                      &out),
              0)
        << out;
    struct Case {
        const char* args;
        const char* expected;
    } cases[] = {
        {"PaperSize=A5 Staple=Corner",
         "explain NOTALLOW\nresolve false\nfeature CustomFormSaveButton DIMOUT\noption Staple=Corner NOTALLOW\n"
         "option Staple=DualLeft NOTALLOW\n"},
        {"PaperSize=A4 Staple=Corner",
         "explain NORMAL\nresolve true\nsolution Staple=Corner\nfeature CustomFormSaveButton DIMOUT\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunHost(root_.Path(), std::string("constraints 'QV Sample PS' ") + c.args, &out), 0) << c.args;
        EXPECT_EQ(out, c.expected) << c.args;
    }
}

TEST_F(ConstraintsCommandTest, UnknownNamesAndMisuseFail)
{
    struct Case {
        const char* args;
        int code;
        const char* message;
    } cases[] = {
        {"'QV Sample' Punch=On", 1, "the printer has no feature \"Punch\""},
        {"'QV Sample' PaperSize=B4", 1, "feature \"PaperSize\" has no option \"B4\""},
        {"'QV Sample' PaperSize=B4 Duplex=None", 1, "feature \"PaperSize\" has no option \"B4\""},
        {"'QV Sample' Copies=1000", 1, "feature \"Copies\" has no option \"1000\""},
        {"Nobody Duplex=None", 1, "no printer named \"Nobody\""},
        {"'QV Sample'", 2, "usage: qvhost constraints"},
        {"'QV Sample' Duplex", 2, "\"Duplex\" is not FEATURE=OPTION"},
        {"'QV Sample' =None", 2, "\"=None\" is not FEATURE=OPTION"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(RunHost(root_.Path(), std::string("constraints ") + c.args, &out), c.code) << c.args;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.args << "\n" << out;
        EXPECT_EQ(out.find("resolve true\n"), std::string::npos) << c.args;
        EXPECT_EQ(out.find("resolve false\n"), std::string::npos) << c.args;
    }
}

}  // namespace
}  // namespace qvtest
