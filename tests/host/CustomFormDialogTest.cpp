// The custom paper size dialog of the sample printer, as a person uses it: opened from the Paper tab of the
// printing preferences (and from the device settings' page of the printer sheet), driven by "qvhost ui" scripts,
// with the stored forms set up and checked through "qvhost forms". Until the size fields learn millimetres they
// show and take tenths of a millimetre. Every run that ends with 0 or 1 also left no window, image list, icon,
// registry key or other handle open: the command fails with 2 otherwise.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/Golden.h"
#include "support/SamplePrinter.h"
#include "support/ScreenFont.h"
#include "support/TempRoot.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// Opens the dialog from the Paper tab of the preferences.
constexpr char kOpenCustomForm[] =
    "tab \"Paper\"\nclick @BTN_T003_CustomPaperSize\nexpect window \"Custom Paper Size\"\n";
// Closes the dialog and the sheet with Cancel.
constexpr char kCancelDialogAndSheet[] = "press \"Cancel\"\npress \"Cancel\"\n";

int RunCustomFormScript(const std::string& root, const std::string& args, const std::string& script, std::string* out)
{
    const std::string file = root + "/script.txt";
    std::ofstream(file) << script;
    return RunHost(root, "ui 'QV Sample' " + args + " --script '" + file + "'", out);
}

std::string StoredForms(const std::string& root)
{
    std::string out;
    EXPECT_EQ(RunHost(root, "forms 'QV Sample' list", &out), 0) << out;
    return out;
}

// The lines expected in this order in the text.
void ExpectLinesInOrder(const std::string& text, const std::vector<std::string>& lines)
{
    size_t from = 0;
    for (const auto& line : lines) {
        const size_t at = text.find(line, from);
        EXPECT_NE(at, std::string::npos) << line << " after " << from << " in\n" << text;
        if (at != std::string::npos) from = at + line.size();
    }
}

// Gives the default margins left and right of the model's description 500 tenths of a millimetre each.
void WidenDefaultMargins(const std::string& description)
{
    std::stringstream text;
    text << std::ifstream(description).rdbuf();
    std::string s = text.str();
    for (const char* feature : {"*Feature: Margins_Left\n", "*Feature: Margins_Right\n"}) {
        const size_t block = s.find(feature);
        ASSERT_NE(block, std::string::npos) << feature;
        const size_t value = s.find("*DefaultOption: 42", block);
        ASSERT_NE(value, std::string::npos) << feature;
        s.replace(value, std::string("*DefaultOption: 42").size(), "*DefaultOption: 500");
    }
    std::ofstream(description) << s;
}

class CustomFormDialogTest : public SamplePrinterTest {};

// The dialog opens on the fields of a new form (A4's size, to be added), the unit beside its sizes and nothing to
// delete; a saved form is stored as a shared form, selected in the list with its size (in millimetres for a
// metric user), and leaves nothing more to save.
TEST_F(CustomFormDialogTest, ANewFormIsSavedSharedAndSelected)
{
    InstallTestScreenFont();
    const std::string folder = root_.Path() + "/pictures";
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "platform set locale.imeasure 0", &out), 0) << out;
    ASSERT_EQ(RunCustomFormScript(root_.Path(), "DOCPROP --png '" + folder + "'",
                                  std::string(kOpenCustomForm) +
                                      "expect @SPN_D052_CustomFormWidth text \"2100\"\n"
                                      "expect @SPN_D052_CustomFormLength text \"2970\"\n"
                                      "expect #2527 text \"0.1 mm\"\n"
                                      "expect #2527 visible\n"
                                      "expect #2529 text \"0.1 mm\"\n"
                                      "expect #2529 visible\n"
                                      "expect @EDT_D052_CustomFormName text \"User Size\"\n"
                                      "expect @CHK_D052_AddCustomForm checked\n"
                                      "expect @CHK_D052_ShareCustomForm checked\n"
                                      "expect @BTN_D052_SaveCustomForm disabled\n"
                                      "expect @BTN_D052_DeleteCustomForm disabled\n"
                                      "type @EDT_D052_CustomFormName \"Ticket\"\n"
                                      "type @SPN_D052_CustomFormWidth \"1000\"\n"
                                      "type @SPN_D052_CustomFormLength \"2000\"\n"
                                      "expect @BTN_D052_SaveCustomForm enabled\n"
                                      "press \"Save\"\n"
                                      "expect @BTN_D052_SaveCustomForm disabled\n"
                                      "expect @BTN_D052_DeleteCustomForm enabled\n"
                                      "expect @CHK_D052_AddCustomForm unchecked\n"
                                      "expect @TXT_D052_CustomFormSizeInfo text \"Ticket (100 x 200 mm)\"\n"
                                      "dump @LST_D052_CustomFormListView\n"
                                      "png custom-form\n" +
                                      kCancelDialogAndSheet,
                                  &out),
              1)
        << out;
    // The one row: no text in the icon column, the name, and the size column (the description's size without
    // its parentheses).
    EXPECT_NE(out.find("WS_TABSTOP|LVS_REPORT"), std::string::npos) << out;
    EXPECT_NE(out.find("row 0 \"\" \"Ticket\" \"100 x 200 mm\" selected focused"), std::string::npos) << out;
    EXPECT_NE(out.find("column \"Name\""), std::string::npos) << out;
    EXPECT_NE(out.find("column \"Size\""), std::string::npos) << out;
    // Cancelling the sheet keeps the form: forms are not settings.
    const std::string forms = StoredForms(root_.Path());
    EXPECT_NE(forms.find("common QVC_"), std::string::npos) << forms;
    EXPECT_NE(forms.find(" \"Ticket\" 100000 x 200000\n"), std::string::npos) << forms;
    ExpectLikeGolden(folder + "/001-custom-form.png", SourceDir() + "/tests/host/golden/custom-form.png");
}

// More stored forms than the list shows: the list's vertical bar shows, and the dump tells its range and page.
TEST_F(CustomFormDialogTest, ALongFormListShowsItsScrollBar)
{
    InstallTestScreenFont();
    std::string out;
    for (int i = 1; i <= 10; ++i)
        ASSERT_EQ(RunHost(root_.Path(), "forms 'QV Sample' add 'Form " + std::to_string(100 + i) + "' 100000 200000",
                          &out),
                  0)
            << out;
    const std::string folder = root_.Path() + "/pictures";
    ASSERT_EQ(RunCustomFormScript(root_.Path(), "DOCPROP --png '" + folder + "'",
                                  std::string(kOpenCustomForm) + "png forms\ndump @LST_D052_CustomFormListView\n" +
                                      kCancelDialogAndSheet,
                                  &out),
              1)
        << out;
    const size_t line = out.find("SysListView32 #20484 ");
    ASSERT_NE(line, std::string::npos) << out;
    const std::string list = out.substr(line, out.find('\n', line) - line);
    EXPECT_NE(list.find("WS_VSCROLL"), std::string::npos) << list;
    EXPECT_NE(list.find(" vscroll=0/0..9/"), std::string::npos) << list;
    EXPECT_NE(out.find("row 9 \"\" \"Form 110\""), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(folder + "/001-forms.png"));
}

// Sessions on a printer that may hold stored forms: what they set up, the script, the status, the lines the
// command prints in order, and the forms stored afterwards (exactly).
TEST_F(CustomFormDialogTest, SessionsSaveReplaceDeleteAndChooseForms)
{
    const struct {
        const char* name;
        std::vector<std::string> setup;  // qvhost commands before the session
        std::string args;
        std::string script;
        int status;
        std::vector<std::string> lines;
        std::string forms;
        bool wideMargins = false;              // the default margins ("Margins_Left", "Margins_Right") 50 mm each
        std::vector<std::string> absent = {};  // lines the command must not print
    } kCases[] = {
        {"a form wider than long is turned upright and not saved",
         {},
         "DOCPROP",
         std::string(kOpenCustomForm) +
             "type @EDT_D052_CustomFormName \"Wide\"\n"
             "type @SPN_D052_CustomFormWidth \"2970\"\n"
             "type @SPN_D052_CustomFormLength \"2100\"\n"
             "press \"Save\"\n"
             "expect window \"Paper size\"\n"
             "press \"OK\"\n"
             "expect @SPN_D052_CustomFormWidth text \"2100\"\n"
             "expect @SPN_D052_CustomFormLength text \"2970\"\n" +
             kCancelDialogAndSheet,
         1,
         {"result CANCEL\n"},
         ""},
        {"OK with a form wider than long turns it upright and keeps the dialog open",
         {},
         "DOCPROP",
         std::string(kOpenCustomForm) +
             "type @SPN_D052_CustomFormWidth \"2970\"\n"
             "type @SPN_D052_CustomFormLength \"2100\"\n"
             "press \"OK\"\n"
             "expect window \"Paper size\"\n"
             "press \"OK\"\n"
             "expect window \"Custom Paper Size\"\n"
             "expect @SPN_D052_CustomFormWidth text \"2100\"\n"
             "expect @SPN_D052_CustomFormLength text \"2970\"\n" +
             kCancelDialogAndSheet,
         1,
         {"result CANCEL\n"},
         ""},
        {"a shared name the spooler uses in another case is refused with the focus on the name",
         {},
         "DOCPROP",
         std::string(kOpenCustomForm) +
             "type @EDT_D052_CustomFormName \"a4\"\n"
             "press \"Save\"\n"
             "expect window \"Name not accepted\"\n"
             "press \"OK\"\n"
             "key End\n"
             "key 9\n"
             "expect @EDT_D052_CustomFormName text \"a49\"\n" +
             kCancelDialogAndSheet,
         1,
         {"result CANCEL\n"},
         ""},
        {"saving under a stored name replaces the form after the question",
         {"forms 'QV Sample' add Ticket 100000 200000 --common"},
         "DOCPROP",
         std::string(kOpenCustomForm) +
             "type @EDT_D052_CustomFormName \"Ticket\"\n"
             "type @SPN_D052_CustomFormWidth \"1200\"\n"
             "type @SPN_D052_CustomFormLength \"2000\"\n"
             "press \"Save\"\n"
             "expect window \"Replace the form\"\n"
             "press \"Yes\"\n"
             "expect @SPN_D052_CustomFormWidth text \"1200\"\n" +
             kCancelDialogAndSheet,
         1,
         {"result CANCEL\n"},
         "\"Ticket\" 120000 x 200000\n"},
        {"answering no keeps the stored form",
         {"forms 'QV Sample' add Ticket 100000 200000 --common"},
         "DOCPROP",
         std::string(kOpenCustomForm) +
             "type @EDT_D052_CustomFormName \"Ticket\"\n"
             "type @SPN_D052_CustomFormWidth \"1200\"\n"
             "press \"Save\"\n"
             "expect window \"Replace the form\"\n"
             "press \"No\"\n" +
             kCancelDialogAndSheet,
         1,
         {"result CANCEL\n"},
         "\"Ticket\" 100000 x 200000\n"},
        // A model whose margins for papers without an entry of their own add up to 100 mm in width: a new
        // per-user form is added without a check, but a replacement must be wider than the margins.
        {"a replacement narrower than its paper's margins is refused with the focus on the width",
         {},
         "DOCPROP",
         std::string(kOpenCustomForm) +
             "uncheck @CHK_D052_ShareCustomForm\n"
             "type @EDT_D052_CustomFormName \"Ticket\"\n"
             "type @SPN_D052_CustomFormWidth \"950\"\n"
             "type @SPN_D052_CustomFormLength \"2000\"\n"
             "press \"Save\"\n"
             "type @EDT_D052_CustomFormName \"Ticket\"\n"
             "type @SPN_D052_CustomFormWidth \"960\"\n"
             "press \"Save\"\n"
             "expect window \"Replace the form\"\n"
             "press \"Yes\"\n"
             "expect window \"Paper too small\"\n"
             "press \"OK\"\n"
             "key End\n"
             "key Backspace\n"
             "key 5\n"
             "expect @SPN_D052_CustomFormWidth text \"965\"\n" +
             kCancelDialogAndSheet,
         1,
         {"result CANCEL\n"},
         "local QVL_1 \"Ticket\" 95000 x 200000\n",
         true},
        {"deleting the only form leaves the list without a tab stop and the focus on the next field",
         {"forms 'QV Sample' add Solo 100000 200000"},
         "DOCPROP",
         std::string(kOpenCustomForm) +
             "select @LST_D052_CustomFormListView 0\n"
             "expect @EDT_D052_CustomFormName text \"Solo\"\n"
             "press \"Delete\"\n"
             "expect window \"Delete the form\"\n"
             "press \"Yes\"\n"
             "key 9\n"
             "expect @EDT_D052_CustomFormName text \"9User Size\"\n"
             "dump @LST_D052_CustomFormListView\n" +
             kCancelDialogAndSheet,
         1,
         {"SysListView32 #20484 \"\" WS_BORDER|LVS_REPORT|", "rows=0", "result CANCEL\n"},
         ""},
        {"clicking beside the rows clears the fields to a new form's",
         {"forms 'QV Sample' add Solo 100000 200000"},
         "DOCPROP",
         std::string(kOpenCustomForm) +
             "select @LST_D052_CustomFormListView 0\n"
             "expect @SPN_D052_CustomFormWidth text \"1000\"\n"
             "click @LST_D052_CustomFormListView\n"
             "expect @EDT_D052_CustomFormName text \"User Size\"\n"
             "expect @SPN_D052_CustomFormWidth text \"2100\"\n"
             "expect @SPN_D052_CustomFormLength text \"2970\"\n" +
             kCancelDialogAndSheet,
         1,
         {"result CANCEL\n"},
         "local QVL_1 \"Solo\" 100000 x 200000\n"},
        {"OK without a stored form and without a new one to save asks, and takes the typed size as the custom "
         "paper size",
         {},
         "DOCPROP",
         std::string(kOpenCustomForm) + "uncheck @CHK_D052_AddCustomForm\n"
                                        "type @SPN_D052_CustomFormWidth \"1500\"\n"
                                        "type @SPN_D052_CustomFormLength \"2500\"\n"
                                        "press \"OK\"\n"
                                        "expect window \"No stored form\"\n"
                                        "press \"Cancel\"\n"
                                        "expect window \"Custom Paper Size\"\n"
                                        "press \"OK\"\n"
                                        "expect window \"No stored form\"\n"
                                        "press \"OK\"\n"
                                        "press \"OK\"\n",
         0,
         {"result OK\n", "changed PaperSize=SpecifySize\n", "changed CustomPageWidth=1500\n",
          "changed CustomPageLength=2500\n"},
         ""},
        {"OK on a stored form makes it the paper",
         {"forms 'QV Sample' add Solo 100000 200000"},
         "DOCPROP",
         std::string(kOpenCustomForm) + "select @LST_D052_CustomFormListView 0\n"
                                        "press \"OK\"\n"
                                        "press \"OK\"\n",
         0,
         {"result OK\n", "changed PaperSize=QVL_1\n", "changed SelectedFormName=Solo\n"},
         "local QVL_1 \"Solo\" 100000 x 200000\n"},
        // Shared forms are not offered as papers while the printer hides custom forms ("Show Custom Forms"
        // off): the dialog still lists them, and OK on one says so and keeps the dialog open, the paper as it was
        // (not the paper size's default).
        {"OK on a stored form that the paper size does not offer says so and keeps the paper",
         {"forms 'QV Sample' add Ticket 100000 200000 --common",
          "settings 'QV Sample' pfsst_DisplayUserSize=Off --scope printer", "settings 'QV Sample' PaperSize=A4"},
         "DOCPROP",
         std::string(kOpenCustomForm) +
             "select @LST_D052_CustomFormListView 0\n"
             "expect @EDT_D052_CustomFormName text \"Ticket\"\n"
             "press \"OK\"\n"
             "expect window \"Custom Form\"\n"
             "expect message \"\\\"Ticket\\\" cannot be chosen as the paper: the printer's "
             "settings do not offer it. Choose another form, or show custom forms in the "
             "printer properties.\"\n"
             "press \"OK\"\n"
             "expect window \"Custom Paper Size\"\n"
             "press \"Cancel\"\n"
             "press \"OK\"\n",
         0,
         {"result OK\n"},
         "\"Ticket\" 100000 x 200000\n",
         false,
         {"changed PaperSize"}},
        // The first session on a new printer: the sheet's settings gain the public DEVMODE only after the
        // plug-in made its default part, and the saved form still becomes the paper.
        {"OK after a save makes the saved form the paper",
         {},
         "DOCPROP",
         std::string(kOpenCustomForm) + "type @EDT_D052_CustomFormName \"Short\"\n"
                                        "type @SPN_D052_CustomFormWidth \"2000\"\n"
                                        "type @SPN_D052_CustomFormLength \"2500\"\n"
                                        "press \"Save\"\n"
                                        "press \"OK\"\n"
                                        "expect window \"QV Sample Printing Preferences\"\n"
                                        "press \"OK\"\n",
         0,
         {"result OK\n", "changed SelectedFormName=Short\n", "changed SelectedFormType=Common\n",
          "changed dmPaperSize=", "changed PaperLength=2500\n", "changed PaperWidth=2000\n"},
         "\"Short\" 200000 x 250000\n"},
        // "Save as a New Form" ticked: OK keeps the typed form as the save button would, and chooses it; no
        // question about a stored form.
        {"OK with a new form to save saves it and makes it the paper",
         {},
         "DOCPROP",
         std::string(kOpenCustomForm) + "type @EDT_D052_CustomFormName \"Card\"\n"
                                        "type @SPN_D052_CustomFormWidth \"1500\"\n"
                                        "type @SPN_D052_CustomFormLength \"2500\"\n"
                                        "press \"OK\"\n"
                                        "expect window \"QV Sample Printing Preferences\"\n"
                                        "press \"OK\"\n",
         0,
         {"result OK\n", "changed SelectedFormName=Card\n", "changed dmPaperSize=", "changed PaperWidth=1500\n"},
         "\"Card\" 150000 x 250000\n"},
        {"OK with a new form whose name the store refuses says why and keeps the dialog open",
         {},
         "DOCPROP",
         std::string(kOpenCustomForm) +
             "type @EDT_D052_CustomFormName \"a4\"\n"
             "press \"OK\"\n"
             "expect window \"Name not accepted\"\n"
             "press \"OK\"\n"
             "expect window \"Custom Paper Size\"\n" +
             kCancelDialogAndSheet,
         1,
         {"result CANCEL\n"},
         ""},
        {"delete is dimmed while no stored form is shown",
         {"forms 'QV Sample' add Solo 100000 200000"},
         "DOCPROP",
         std::string(kOpenCustomForm) +
             "expect @BTN_D052_DeleteCustomForm disabled\n"
             "select @LST_D052_CustomFormListView 0\n"
             "expect @BTN_D052_DeleteCustomForm enabled\n"
             "click @LST_D052_CustomFormListView\n"
             "expect @EDT_D052_CustomFormName text \"User Size\"\n"
             "expect @BTN_D052_DeleteCustomForm disabled\n" +
             kCancelDialogAndSheet,
         1,
         {"result CANCEL\n"},
         "local QVL_1 \"Solo\" 100000 x 200000\n"},
        {"a name beginning with a blank is refused and the last one put back",
         {},
         "DOCPROP",
         std::string(kOpenCustomForm) +
             "type @EDT_D052_CustomFormName \"Card\"\n"
             "click @SPN_D052_CustomFormWidth\n"
             "type @EDT_D052_CustomFormName \" x\"\n"
             "click @SPN_D052_CustomFormWidth\n"
             "expect window \"Entry too long\"\n"
             "press \"OK\"\n"
             "expect @EDT_D052_CustomFormName text \"Card\"\n" +
             kCancelDialogAndSheet,
         1,
         {"result CANCEL\n"},
         ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempRoot root;
        std::string out;
        fs::copy(SourceDir() + "/models/qvsample", root.Path() + "/model", fs::copy_options::recursive);
        if (c.wideMargins) WidenDefaultMargins(root.Path() + "/model/qvsample_customform.dxdt");
        ASSERT_EQ(RunHost(root.Path(), "printer add 'QV Sample' --model '" + root.Path() + "/model'", &out), 0)
            << out;
        ASSERT_EQ(RunHost(root.Path(), "platform set shell.record-programs 1", &out), 0) << out;
        for (const auto& command : c.setup) ASSERT_EQ(RunHost(root.Path(), command, &out), 0) << command << out;
        EXPECT_EQ(RunCustomFormScript(root.Path(), c.args, c.script, &out), c.status) << out;
        ExpectLinesInOrder(out, c.lines);
        for (const auto& line : c.absent) EXPECT_EQ(out.find(line), std::string::npos) << line << " in\n" << out;
        const std::string forms = StoredForms(root.Path());
        if (c.forms.empty()) EXPECT_EQ(forms, "") << forms;
        else EXPECT_NE(forms.find(c.forms), std::string::npos) << forms;
        EXPECT_EQ(std::count(forms.begin(), forms.end(), '\n'), c.forms.empty() ? 0 : 1) << forms;
    }
}

// A replaced form is checked against the margins of the margin entry whose paper it is named after: the
// printer's first entry (A4) has 60 mm left and right, kept at the printer's scope before any sheet opened; a
// per-user form named "A4" must then be wider than 120 mm, while "Ticket", which names no entry's paper, takes
// the default margins (4.2 mm each). A new form is added without a check.
TEST_F(CustomFormDialogTest, AReplacementIsCheckedAgainstTheMarginsOfThePaperItIsNamedAfter)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(),
                      "settings 'QV Sample' MarginsEntry1_Left=600 MarginsEntry1_Right=600 --scope printer", &out),
              0)
        << out;
    ASSERT_EQ(ListedOption(out, "MarginsEntry1_PaperSize"), "A4") << out;
    const std::string addAndReplace =
        "type @EDT_D052_CustomFormName \"NAME\"\n"
        "type @SPN_D052_CustomFormWidth \"1000\"\n"
        "type @SPN_D052_CustomFormLength \"2000\"\n"
        "press \"Save\"\n"
        "type @EDT_D052_CustomFormName \"NAME\"\n"
        "type @SPN_D052_CustomFormWidth \"1100\"\n"
        "press \"Save\"\n"
        "expect window \"Replace the form\"\n"
        "press \"Yes\"\n";
    auto named = [&](const std::string& name) {
        std::string text = addAndReplace;
        for (size_t at; (at = text.find("NAME")) != std::string::npos;) text.replace(at, 4, name);
        return text;
    };
    EXPECT_EQ(RunCustomFormScript(root_.Path(), "DOCPROP",
                                  std::string(kOpenCustomForm) + "uncheck @CHK_D052_ShareCustomForm\n" +
                                      named("Ticket") + "expect window \"Custom Paper Size\"\n" + named("A4") +
                                      "expect window \"Paper too small\"\n"
                                      "press \"OK\"\n"
                                      "key End\n"
                                      "key Backspace\n"
                                      "key 5\n"
                                      "expect @SPN_D052_CustomFormWidth text \"1105\"\n" +
                                      kCancelDialogAndSheet,
                                  &out),
              1)
        << out;
    const std::string forms = StoredForms(root_.Path());
    EXPECT_NE(forms.find(" \"Ticket\" 110000 x 200000\n"), std::string::npos) << forms;
    EXPECT_NE(forms.find(" \"A4\" 100000 x 200000\n"), std::string::npos) << forms;
}

// In the printer sheet the dialog only keeps forms: no OK button, Cancel reads "Close", and nothing is to be
// added until the user asks.
TEST_F(CustomFormDialogTest, ThePrinterSheetsDialogOnlyKeepsForms)
{
    InstallTestScreenFont();
    const std::string folder = root_.Path() + "/pictures";
    std::string out;
    ASSERT_EQ(RunCustomFormScript(root_.Path(), "DEVPROP --png '" + folder + "'",
                                  "click @BTN_T001_DeviceSettings\n"
                                  "click @BTN_C001_CustomPaperSize\n"
                                  "expect window \"Custom Paper Size\"\n"
                                  "expect @CHK_D052_AddCustomForm unchecked\n"
                                  "expect \"Close\" visible\n"
                                  "dump\n"
                                  "png custom-form-device\n"
                                  "press \"Close\"\n"
                                  "press \"Cancel\"\n"
                                  "press \"Cancel\"\n",
                                  &out),
              1)
        << out;
    EXPECT_NE(out.find("  Button #1 \"OK\" WS_DISABLED|WS_TABSTOP|BS_DEFPUSHBUTTON hidden disabled"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  Button #2 \"Close\" WS_TABSTOP|BS_PUSHBUTTON visible enabled"), std::string::npos) << out;
    ExpectLikeGolden(folder + "/001-custom-form-device.png",
                     SourceDir() + "/tests/host/golden/custom-form-device.png");
}

}  // namespace
}  // namespace qvtest
