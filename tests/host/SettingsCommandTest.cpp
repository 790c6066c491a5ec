// "qvhost settings" on two printers installed from the sample model folder, one on the Unidrv core and one
// on the PostScript core: the model description's features, then each core's own, then the public DEVMODE's
// fields, each with its current option.
#include <fstream>

#include "framework/description/DXDSingleton.h"
#include "framework/settings/SettingsStore.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Spooler.h"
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
// is LongEdge; the Unidrv driver's pre-configuration makes it None). UserPassword and SelectedFormName have no
// default. The paper is the one the DEVMODE holds, which both cores default to Letter (the GPD's and the PPD's
// default), not the description's A4.
std::string DescriptionPart(const std::string& duplex)
{
    return "RESDLL=StringRes\nPaperSize=Letter\nno current option: SelectedFormName\nSelectedFormType=Fixed\n"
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
    // The GPD's PaperSize, Duplex, ColorMode and MediaType are the description's features of those names.
    const std::string unidrv = DescriptionPart("None");
    EXPECT_EQ(out.substr(0, unidrv.size()), unidrv);
    EXPECT_NE(out.find(kFinishingPart), std::string::npos) << out;
    EXPECT_NE(out.find("DocumentTag=none\nOrientation=PORTRAIT\nInputBin=AUTO\nResolution=600dpi\n"),
              std::string::npos)
        << out;

    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample PS'", &out), 0) << out;
    // The PPD's own features from its defaults; its Duplex and MediaType are the description's, its PageSize is
    // the description's PaperSize (mapped by "*PPDKeywordMap:"), and its "%"-features are not listed.
    const std::string postscript = DescriptionPart("LongEdge");
    EXPECT_EQ(out.substr(0, postscript.size()), postscript);
    EXPECT_NE(out.find(kFinishingPart), std::string::npos) << out;
    // The description's "InstalledMemory" stands for the PPD's feature of that name.
    EXPECT_NE(out.find("DocumentTag=none\nOptionTray3=False\nOptionTray4=False\n"
                       "InputSlot=Auto\nResolution=600dpi\nColorModel=CMYK\n"),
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

TEST_F(SettingsCommandTest, UnknownPrinterAndMisuseFail)
{
    std::string out;
    EXPECT_EQ(RunHost(root_.Path(), "settings Nobody", &out), 1);
    EXPECT_NE(out.find("no printer named \"Nobody\""), std::string::npos) << out;
    EXPECT_EQ(RunHost(root_.Path(), "settings", &out), 2);
    EXPECT_EQ(RunHost(root_.Path(), "settings 'QV Sample' Extra", &out), 2);
}

// Changes go through the constraint actions as the settings dialogs make them. On the PostScript printer
// the description's Duplex default is LongEdge: envelope paper takes envelope media with it, and envelope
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
        {"settings 'QV Sample PS' PaperSize=Envelope Duplex=LongEdge", "2-Sided Printing cannot be set to"},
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
