// "qvhost settings" on two printers installed from the sample model folder, one on the Unidrv core and one
// on the PostScript core: the model description's features, then each core's own, then the public DEVMODE's
// fields, each with its current option.
#include <signal.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "framework/description/DXDSingleton.h"
#include "framework/settings/SettingsStore.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Spooler.h"
#include "support/ChildProcess.h"
#include "support/SamplePrinter.h"
#include "windows.h"

namespace qvtest {
namespace {

class SettingsCommandTest : public SamplePrinterTest {
protected:
    void SetUp() override
    {
        SamplePrinterTest::SetUp();
        std::string out;
        ASSERT_EQ(RunHost(root_.Path(), "printer add 'QV Sample PS' --core ps --model '" + root_.Path() + "/model'",
                          &out),
                  0)
            << out;
    }
};

// The description's features in description order: the defaults of the sample description (its Duplex default
// is DuplexLongEdge; the Unidrv driver's pre-configuration makes it None). UserPassword has no default; no form is
// selected yet. The paper is the one the DEVMODE holds, which both cores default to Letter (the GPD's and the PPD's
// default), not the description's A4.
std::string DescriptionPart(const std::string& duplex)
{
    return "RESDLL=StringRes\nPaperSize=Letter\nSelectedFormName=\nSelectedFormType=Fixed\n"
           "pfsst_DisplayUserSize=On\nDisplayOversizedPaper=On\nPaperType_CustomForm=Plain\nCustomPageWidth=2100\n"
           "CustomPageLength=2970\nDuplex=" +
           duplex + "\nColorMode=Color\nCopies=1\nno current option: UserPassword\n";
}
// The finishing features further down the description's order.
constexpr char kFinishingPart[] = "\nMediaType=Plain\nStaple=None\nOutputBin=Standard\n";

TEST_F(SettingsCommandTest, EachCoreAddsItsOwnFeaturesAfterTheDescriptionsOnce)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample'", &out), 0) << out;
    // The GPD's PaperSize, Duplex, ColorMode, MediaType and InputBin are the description's features of those names
    // (InputBin by its "*GPDKeywordMap:").
    const std::string unidrv = DescriptionPart("None");
    EXPECT_EQ(out.substr(0, unidrv.size()), unidrv);
    EXPECT_NE(out.find(kFinishingPart), std::string::npos) << out;
    EXPECT_NE(out.find("HalftonePrint=On\nOrientation=PORTRAIT\nResolution=600dpi\n"), std::string::npos) << out;

    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample PS'", &out), 0) << out;
    // The PPD's own features from its defaults; its Duplex and MediaType are the description's, its PageSize and
    // InputSlot are the description's PaperSize and InputBin (mapped by "*PPDKeywordMap:"), and its "%"-features
    // are not listed.
    const std::string postscript = DescriptionPart("DuplexLongEdge");
    EXPECT_EQ(out.substr(0, postscript.size()), postscript);
    EXPECT_NE(out.find(kFinishingPart), std::string::npos) << out;
    EXPECT_NE(out.find("HalftonePrint=On\nOptionTray3=False\nOptionTray4=False\nInstalledMemory=512MB\n"
                       "Resolution=600dpi\nColorModel=CMYK\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find('%'), std::string::npos) << out;
}

TEST_F(SettingsCommandTest, PublicDevmodeFieldsFollowTheListedFeatures)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample'", &out), 0) << out;
    size_t resolution = out.find("Resolution=600dpi\n");
    size_t collate = out.find("\nCollate=");
    size_t copies = out.find("\nCopies=1\n");
    ASSERT_NE(resolution, std::string::npos) << out;
    EXPECT_NE(collate, std::string::npos) << out;
    EXPECT_GT(collate, resolution) << out;
    // A field the description also defines is listed once, as the description's feature.
    EXPECT_EQ(out.find("\nCopies=", copies + 1), std::string::npos) << out;
}

// A feature that the driver keeps in the user's printer-property area: what the printer-properties sheet saved
// in one process is what the next qvhost run reads.
TEST_F(SettingsCommandTest, SavedUserDefaultsAreReadByTheNextRun)
{
    std::ofstream(qvp::MapPath(qvp::DriverFolder()) + "/qvsample.dxd", std::ios::app)
        << "\n*Feature: Memo\n{\n    *OEMDataType: EXTERNAL\n    *Featuretype: PRINTER_PROPERTY\n    *DataType: CHAR(16)\n    *DefaultOption: empty\n}\n";
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample'", &out), 0) << out;
    EXPECT_NE(out.find("\nMemo=empty\n"), std::string::npos) << out;

    HANDLE printer = nullptr;
    // The printer's identity in printer data, which names the user's key, is made by a save with full access.
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"QV Sample"), &printer, &access));
    {
        auto* description = Qvpf::CDXDSingleton::GetInstance()->GetDescription(printer);
        ASSERT_NE(description, nullptr);
        Qvpf::CPrinterDriverSettingsStore store(description, printer, nullptr);
        ASSERT_EQ(store.SetValue(nullptr, 0, "Memo", "kept"), S_OK);
        EXPECT_TRUE(store.Save(printer, 0));  // the printer-properties sheet: the user's key
    }
    ClosePrinter(printer);
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample'", &out), 0) << out;
    EXPECT_NE(out.find("\nMemo=kept\n"), std::string::npos) << out;
    // The other printer of the model keeps its own settings.
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample PS'", &out), 0) << out;
    EXPECT_EQ(out.find("Memo=kept"), std::string::npos) << out;
}

// The option a listing shows for a feature, "<none>" when it lists none.
std::string OptionIn(const std::string& listing, const std::string& feature)
{
    const std::string start = "\n" + feature + "=";
    const size_t at = ("\n" + listing).find(start);
    if (at == std::string::npos) return "<none>";
    const size_t from = at + start.size() - 1;
    return listing.substr(from, listing.find('\n', from) - from);
}

// What one run changes, the next run reads. The printing preferences (the default scope) keep the user's
// document settings in his default DEVMODE: the core's part and the plug-in's private part. The printer
// properties keep the printer's own settings in printer data, and the printer's default DEVMODE, which a
// user without a DEVMODE of his own starts from.
TEST_F(SettingsCommandTest, ChangesAreKeptForTheNextRun)
{
    const struct {
        const char* printer;
        const char* change;
        const char* feature;
        const char* kept;
    } cases[] = {
        {"QV Sample", "Staple=Corner", "Staple", "Corner"},
        {"QV Sample", "PaperSize=A3", "PaperSize", "A3"},
        {"QV Sample", "CustomPageWidth=2000", "CustomPageWidth", "2000"},
        {"QV Sample", "DisplayOversizedPaper=Off --scope printer", "DisplayOversizedPaper", "Off"},
        {"QV Sample PS", "OutputBin=FaceUp --scope printer", "OutputBin", "FaceUp"},
    };
    std::string out;
    for (const auto& c : cases) {
        ASSERT_EQ(RunHost(root_.Path(), std::string("settings '") + c.printer + "' " + c.change + " </dev/null",
                          &out),
                  0)
            << c.change << "\n"
            << out;
        EXPECT_EQ(OptionIn(out, c.feature), c.kept) << c.change;
    }
    // Every change stays, the earlier ones too; the other printer keeps its own settings.
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample'", &out), 0) << out;
    for (const auto& c : cases)
        if (std::string(c.printer) == "QV Sample") EXPECT_EQ(OptionIn(out, c.feature), c.kept) << out;
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample PS'", &out), 0) << out;
    EXPECT_EQ(OptionIn(out, "OutputBin"), "FaceUp") << out;
    EXPECT_EQ(OptionIn(out, "Staple"), "None") << out;
    EXPECT_EQ(OptionIn(out, "DisplayOversizedPaper"), "On") << out;
}

// A custom form chosen as the paper stays the paper, with its own size, in the listing of the change and in
// every later run, on both cores and in both scopes: a local form (paper number 256 and its size in tenths of a
// millimetre) and a common one (its number in the spooler's list: after the 118 built-in forms, 119).
TEST_F(SettingsCommandTest, AChosenCustomFormIsThePaperInLaterRuns)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "forms 'QV Sample' add Card 100000 150000", &out), 0) << out;
    ASSERT_EQ(RunHost(root_.Path(), "forms 'QV Sample' add 'Shared Sheet' 120000 180000 --common", &out), 0) << out;
    ASSERT_EQ(RunHost(root_.Path(), "printer add 'Uni Two' --model '" + root_.Path() + "/model'", &out), 0) << out;
    ASSERT_EQ(RunHost(root_.Path(), "printer add 'PS Two' --core ps --model '" + root_.Path() + "/model'", &out), 0)
        << out;
    using Lines = std::vector<std::pair<const char*, const char*>>;
    const Lines local = {{"PaperSize", "QVL_1"}, {"SelectedFormName", "Card"}, {"SelectedFormType", "Local"},
                         {"dmPaperSize", "256"}, {"PaperWidth", "1000"},       {"PaperLength", "1500"}};
    const Lines common = {{"PaperSize", "QVC_119"},
                          {"SelectedFormName", "Shared Sheet"},
                          {"SelectedFormType", "Common"},
                          {"dmPaperSize", "119"}};
    const struct {
        const char* printer;
        const char* change;
        const Lines& expected;
    } cases[] = {
        {"QV Sample", "PaperSize=QVL_1", local},
        {"PS Two", "PaperSize=QVL_1 --scope printer", local},
        {"Uni Two", "PaperSize=QVC_119 --scope printer", common},
        {"QV Sample PS", "PaperSize=QVC_119", common},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.printer) + ": " + c.change;
        ASSERT_EQ(RunHost(root_.Path(), std::string("settings '") + c.printer + "' " + c.change + " </dev/null",
                          &out),
                  0)
            << what << "\n"
            << out;
        for (const auto& [feature, option] : c.expected) EXPECT_EQ(OptionIn(out, feature), option) << what;
        ASSERT_EQ(RunHost(root_.Path(), std::string("settings '") + c.printer + "'", &out), 0) << out;
        for (const auto& [feature, option] : c.expected)
            EXPECT_EQ(OptionIn(out, feature), option) << what << ", later";
    }
}

// A change that the chosen sheet does not keep is refused and nothing is saved.
TEST_F(SettingsCommandTest, AChangeTheScopeDoesNotKeepIsRefused)
{
    const struct {
        const char* args;
        int code;
        const char* says;
    } cases[] = {
        {"DisplayOversizedPaper=Off Staple=Corner", 1,
         "\"DisplayOversizedPaper\" is not kept by the printing preferences (--scope printer keeps it)"},
        {"Staple=Corner RESDLL=LayoutRes --scope printer", 1, "\"RESDLL\" is not kept by the printer properties"},
        {"--scope printer", 2, "--scope needs a FEATURE=OPTION change"},
        {"Staple=Corner --scope everyone", 2, "--scope"},
    };
    std::string out;
    for (const auto& c : cases) {
        EXPECT_EQ(RunHost(root_.Path(), std::string("settings 'QV Sample' ") + c.args + " </dev/null", &out), c.code)
            << c.args << "\n"
            << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out;
    }
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample'", &out), 0) << out;
    EXPECT_EQ(OptionIn(out, "DisplayOversizedPaper"), "On") << out;
    EXPECT_EQ(OptionIn(out, "Staple"), "None") << out;
    EXPECT_EQ(OptionIn(out, "RESDLL"), "StringRes") << out;
}

// Two runs that change different settings of one printer at the same moment both keep their change: in the
// same printer-data block (printer scope) and in the same DEVMODE (user scope).
TEST_F(SettingsCommandTest, TwoRunsAtOnceKeepBothChanges)
{
    const struct {
        const char* one;
        const char* other;
    } rounds[] = {
        {"pfsst_DisplayUserSize=Off --scope printer", "DisplayOversizedPaper=Off --scope printer"},
        {"Copies=3", "CustomPageWidth=2000"},
        {"pfsst_DisplayUserSize=On --scope printer", "DisplayOversizedPaper=On --scope printer"},
        {"Copies=7", "CustomPageWidth=1500"},
    };
    for (const auto& r : rounds) {
        int codes[2] = {-1, -1};
        std::string outs[2];
        std::thread first([&] {
            codes[0] = RunHost(root_.Path(), std::string("settings 'QV Sample' ") + r.one + " </dev/null", &outs[0]);
        });
        codes[1] = RunHost(root_.Path(), std::string("settings 'QV Sample' ") + r.other + " </dev/null", &outs[1]);
        first.join();
        EXPECT_EQ(codes[0], 0) << outs[0];
        EXPECT_EQ(codes[1], 0) << outs[1];
    }
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample'", &out), 0) << out;
    EXPECT_EQ(OptionIn(out, "pfsst_DisplayUserSize"), "On") << out;
    EXPECT_EQ(OptionIn(out, "DisplayOversizedPaper"), "On") << out;
    EXPECT_EQ(OptionIn(out, "Copies"), "7") << out;
    EXPECT_EQ(OptionIn(out, "CustomPageWidth"), "1500") << out;
}

// A run killed at any moment of its work, its save included, leaves settings the next run reads: each the
// value before or the value it was saving, and the next save is not kept waiting by the killed one's lock.
TEST_F(SettingsCommandTest, ARunKilledWhileSavingLeavesTheSettingsReadable)
{
    std::string out;
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(RunHost(root_.Path(),
                      "settings 'QV Sample' Copies=2 DisplayOversizedPaper=Off --scope printer </dev/null", &out),
              0)
        << out;
    const auto span = std::chrono::steady_clock::now() - begin;
    std::string copies = "2", oversized = "Off";
    for (int i = 0; i < 4; ++i) {
        const std::string nextCopies = std::to_string(10 + i), nextOversized = i % 2 ? "Off" : "On";
        const pid_t pid =
            qvtest::StartHost(root_.Path(), {"settings", "QV Sample", "Copies=" + nextCopies,
                                             "DisplayOversizedPaper=" + nextOversized, "--scope", "printer"});
        ASSERT_GT(pid, 0);
        // Spread over the second half of a run, where the save is.
        std::this_thread::sleep_for(span * (8 + 2 * i) / 16);
        kill(pid, SIGKILL);
        qvtest::WaitChild(pid);
        ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample'", &out), 0) << out;
        const std::string nowCopies = OptionIn(out, "Copies"), nowOversized = OptionIn(out, "DisplayOversizedPaper");
        EXPECT_TRUE(nowCopies == copies || nowCopies == nextCopies) << i << ": " << nowCopies;
        EXPECT_TRUE(nowOversized == oversized || nowOversized == nextOversized) << i << ": " << nowOversized;
        copies = nowCopies;
        oversized = nowOversized;
    }
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample' Copies=99 --scope printer </dev/null", &out), 0) << out;
    EXPECT_EQ(OptionIn(out, "Copies"), "99") << out;
}

TEST_F(SettingsCommandTest, UnknownPrinterAndMisuseFail)
{
    std::string out;
    EXPECT_EQ(RunHost(root_.Path(), "settings Nobody", &out), 1);
    EXPECT_NE(out.find("no printer named \"Nobody\""), std::string::npos) << out;
    EXPECT_EQ(RunHost(root_.Path(), "settings", &out), 2);
    EXPECT_EQ(RunHost(root_.Path(), "settings 'QV Sample' Extra", &out), 2);
}

// Changes go through the constraint actions as the settings dialogs make them. On the PostScript printer
// the description's Duplex default is DuplexLongEdge: envelope paper takes envelope media with it, and envelope
// media takes printing on one side.
TEST_F(SettingsCommandTest, AChangeCarriesItsConsequencesIntoTheListing)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample PS' PaperSize=Envelope </dev/null", &out), 0) << out;
    EXPECT_NE(out.find("\nPaperSize=Envelope\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nMediaType=Envelope\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nDuplex=None\n"), std::string::npos) << out;
}

// Staple=Corner while the face-up tray is chosen moves the paper to the standard tray.
TEST_F(SettingsCommandTest, ASelectionChangeCommitsItsSolution)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample' OutputBin=FaceUp Staple=Corner --answer yes </dev/null",
                      &out),
              0)
        << out;
    EXPECT_NE(out.find("\nStaple=Corner\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nOutputBin=Standard\n"), std::string::npos) << out;
}

// A change the rules refuse exits 1 after its message and lists nothing: the change before it is taken back
// with it. (Staples need paper at least B5 wide; envelopes are printed one-sided.)
TEST_F(SettingsCommandTest, ARefusedChangeShowsWhyAndChangesNothing)
{
    const struct {
        const char* command;
        const char* says;
    } cases[] = {
        {"settings 'QV Sample' PaperSize=A5 Staple=Corner --answer ok", "Staple cannot be set to"},
        {"settings 'QV Sample PS' PaperSize=Envelope Duplex=DuplexLongEdge", "2-Sided Printing cannot be set to"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(RunHost(root_.Path(), std::string(c.command) + " </dev/null", &out), 1) << c.command << "\n" << out;
        EXPECT_NE(out.find("== Setting conflict ==\n"), std::string::npos) << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        EXPECT_NE(out.find("\nanswer: OK"), std::string::npos) << out;
        EXPECT_NE(out.find("was refused; no setting is changed"), std::string::npos) << out;
        EXPECT_EQ(out.find("PaperSize="), std::string::npos) << out;
    }
}

TEST_F(SettingsCommandTest, BadChangesAndAnswersFail)
{
    const struct {
        const char* args;
        int code;
        const char* says;
    } cases[] = {
        {"settings 'QV Sample' NoSuch=On", 1, "the printer has no feature \"NoSuch\""},
        {"settings 'QV Sample' Staple=Sideways", 1, "feature \"Staple\" has no option \"Sideways\""},
        {"settings 'QV Sample' =On", 2, "is not FEATURE=OPTION"},
        {"settings 'QV Sample' Staple=Corner --answer maybe", 2, "--answer takes yes, no, ok or cancel"},
        {"settings 'QV Sample' --answer yes", 2, "--answer needs a FEATURE=OPTION change"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(RunHost(root_.Path(), std::string(c.args) + " </dev/null", &out), c.code) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out;
    }
}

}  // namespace
}  // namespace qvtest
