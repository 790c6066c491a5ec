// "qvhost settings" on two printers installed from the sample model folder, one on the Unidrv core and one
// on the PostScript core: the model description's features, then each core's own, then the public DEVMODE's
// fields, each with its current option.
#include <signal.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/description/DXDSingleton.h"
#include "framework/settings/SettingsStore.h"
#include "framework/util/TextConversion.h"
#include "host/model/BoundManager.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "qvplatform/Spooler.h"
#include "support/ChildProcess.h"
#include "support/NowhereOnDisk.h"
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

// The description's features in description order, with their defaults. 2-sided printing, colour, orientation,
// resolution and paper type are the cores' features, whose defaults are one-sided, colour, portrait, 600 dpi and
// plain paper, under the description's own option names whichever core answers; the paper is the one the DEVMODE
// holds, which both cores default to Letter (the GPD's and the PPD's default), not the description's A4.
// No form is selected yet, the device settings' button has its one state, and the document's password is empty.
// TrueType text is substituted; collation is the Unidrv core's feature, off, and under the PostScript core the
// public DEVMODE's field, listed after the features.
constexpr char kDescriptionStart[] =
    "RESDLL=StringRes\nPaperSize=Letter\nSelectedFormName=\nSelectedFormType=Fixed\n"
    "pfsst_DisplayUserSize=On\npfsst_UseToolTip=Standard\nDisplayOversizedPaper=On\nDeviceSettings=Closed\nPaperType_CustomForm=None\n"
    "CustomPageWidth=2100\nCustomPageLength=2970\nDuplex=None\nColorMode=Color\nOrientation=Portrait\nResolution=600dpi\nCopies=1\n"
    "TTOption=SubDev\n";
constexpr char kDescriptionEnd[] = "UserPassword=\nMediaType=Plain\nStaple=None\nOutputBin=Standard\n";
const std::string kDescriptionPart = std::string(kDescriptionStart) + "Collate=Off\n" + kDescriptionEnd;
const std::string kDescriptionPartPs = std::string(kDescriptionStart) + kDescriptionEnd;

TEST_F(SettingsCommandTest, EachCoreAddsItsOwnFeaturesAfterTheDescriptionsOnce)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample'", &out), 0) << out;
    // The GPD's PaperSize, Duplex, ColorMode, Orientation, Resolution, MediaType and InputBin are the description's
    // features that map them, so the core adds none of its own after the description's last.
    EXPECT_EQ(out.substr(0, kDescriptionPart.size()), kDescriptionPart);
    EXPECT_NE(out.find("WaterMarkDefaultList=Confidential\nDMFields="), std::string::npos) << out;
    EXPECT_EQ(out.find("PORTRAIT"), std::string::npos) << out;

    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample PS'", &out), 0) << out;
    // The PPD's own features from its defaults; its PageSize, Duplex, ColorModel, Resolution, "%PageOrientation",
    // MediaType and InputSlot are the description's features that map them, and its "%"-features are not listed.
    EXPECT_EQ(out.substr(0, kDescriptionPartPs.size()), kDescriptionPartPs);
    EXPECT_NE(out.find(
                  "WaterMarkDefaultList=Confidential\nOptionTray3=False\nOptionTray4=False\nInstalledMemory=512MB\n"
                  "DMFields="),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("ColorModel="), std::string::npos) << out;
    EXPECT_EQ(out.find('%'), std::string::npos) << out;
}

TEST_F(SettingsCommandTest, PublicDevmodeFieldsFollowTheListedFeatures)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample PS'", &out), 0) << out;
    size_t lastListed = out.find("\nWaterMarkDefaultList=Confidential\n");
    size_t collate = out.find("\nCollate=");
    size_t copies = out.find("\nCopies=1\n");
    ASSERT_NE(lastListed, std::string::npos) << out;
    EXPECT_NE(collate, std::string::npos) << out;
    EXPECT_GT(collate, lastListed) << out;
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
        EXPECT_EQ(ListedOption(out, c.feature), c.kept) << c.change;
    }
    // Every change stays, the earlier ones too; the other printer keeps its own settings.
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample'", &out), 0) << out;
    for (const auto& c : cases)
        if (std::string(c.printer) == "QV Sample") {
            EXPECT_EQ(ListedOption(out, c.feature), c.kept) << out;
        }
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample PS'", &out), 0) << out;
    EXPECT_EQ(ListedOption(out, "OutputBin"), "FaceUp") << out;
    EXPECT_EQ(ListedOption(out, "Staple"), "None") << out;
    EXPECT_EQ(ListedOption(out, "DisplayOversizedPaper"), "On") << out;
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
        for (const auto& [feature, option] : c.expected) EXPECT_EQ(ListedOption(out, feature), option) << what;
        ASSERT_EQ(RunHost(root_.Path(), std::string("settings '") + c.printer + "'", &out), 0) << out;
        for (const auto& [feature, option] : c.expected)
            EXPECT_EQ(ListedOption(out, feature), option) << what << ", later";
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
    EXPECT_EQ(ListedOption(out, "DisplayOversizedPaper"), "On") << out;
    EXPECT_EQ(ListedOption(out, "Staple"), "None") << out;
    EXPECT_EQ(ListedOption(out, "RESDLL"), "StringRes") << out;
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
    EXPECT_EQ(ListedOption(out, "pfsst_DisplayUserSize"), "On") << out;
    EXPECT_EQ(ListedOption(out, "DisplayOversizedPaper"), "On") << out;
    EXPECT_EQ(ListedOption(out, "Copies"), "7") << out;
    EXPECT_EQ(ListedOption(out, "CustomPageWidth"), "1500") << out;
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
        const std::string nowCopies = ListedOption(out, "Copies"),
                          nowOversized = ListedOption(out, "DisplayOversizedPaper");
        EXPECT_TRUE(nowCopies == copies || nowCopies == nextCopies) << i << ": " << nowCopies;
        EXPECT_TRUE(nowOversized == oversized || nowOversized == nextOversized) << i << ": " << nowOversized;
        copies = nowCopies;
        oversized = nowOversized;
    }
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample' Copies=99 --scope printer </dev/null", &out), 0) << out;
    EXPECT_EQ(ListedOption(out, "Copies"), "99") << out;
}

// Every feature that a settings sheet of the sample shows is kept by the scope that sheet saves in: the
// printing preferences (DOCPROP) in the user's scope, the device settings (DEVPROP) in the printer's. The
// features come from the sheet's layout, so a feature added to a sheet later is covered as well.
class SheetSettingsTest : public SettingsCommandTest {
protected:
    // The features the sheet's controls show, in layout order, with every feature a switched control may show.
    std::vector<std::string> SheetFeatures(const std::string& printer, const char* sheet)
    {
        std::string out;
        EXPECT_EQ(RunHost(root_.Path(), "layout '" + printer + "' " + sheet, &out), 0) << out;
        std::vector<std::string> features;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            const size_t colon = line.find(": ");
            if (colon == std::string::npos) continue;
            std::string shown = line.substr(colon + 2);
            const std::string choice = "(by the settings, one of ";
            if (const size_t at = shown.find(choice); at != std::string::npos) {
                std::istringstream list(shown.substr(at + choice.size(), shown.rfind(')') - at - choice.size()));
                for (std::string name; std::getline(list >> std::ws, name, ',');) features.push_back(name);
            } else {
                features.push_back(shown);
            }
        }
        return features;
    }
    // An option of the feature other than its current one: the first other option it lists, else the next
    // number, else a short text; empty for a feature that lists its current option alone (a button's action),
    // which has nothing to keep.
    std::string AnotherOption(const std::string& printer, const std::string& feature, const std::string& current)
    {
        std::string out;
        EXPECT_EQ(RunHost(root_.Path(), "describe '" + printer + "' " + feature, &out), 0) << out;
        std::istringstream lines(out);
        std::string line;
        std::getline(lines, line);
        bool listed = false;
        while (std::getline(lines, line)) {
            const std::string option = line.substr(2, line.find(':') - 2);
            listed = true;
            if (option != current) return option;
        }
        if (listed) return {};
        int32_t number = 0;
        if (Qvpf::ParseSigned(current.c_str(), &number)) return std::to_string(number + 1);
        return "kept7";
    }
    // A manager in this process over what the printer keeps for the user, as a plug-in gets it.
    std::unique_ptr<qvhost::BoundManager> KeptSettings(const std::string& printer, HANDLE handle)
    {
        auto* description = Qvpf::CDXDSingleton::GetInstance()->GetDescription(handle);
        EXPECT_NE(description, nullptr);
        const bool postscript = printer == "QV Sample PS";
        std::string error;
        auto bound = qvhost::BoundManager::Open(description, handle,
                                                postscript ? qvp::CoreKind::PostScript : qvp::CoreKind::Unidrv,
                                                qvp::ImportHostPath(qvp::MapPath(qvp::DriverFolder()) +
                                                                    (postscript ? "/qvsample.ppd" : "/qvsample.gpd")),
                                                &error);
        EXPECT_NE(bound, nullptr) << error;
        if (bound) {
            EXPECT_EQ(bound->Manager().Initialize(1), S_OK);
        }
        return bound;
    }

    // Sets each feature of the sheet to another option in the scope, then finds it kept by the next run. A
    // listing that protects the value shows it as "(protected)"; such a value is read from what is kept.
    void EachShownFeatureIsKept(const std::string& printer, const char* sheet, const char* scope)
    {
        const std::vector<std::string> features = SheetFeatures(printer, sheet);
        EXPECT_GE(features.size(), 2u) << sheet;
        std::string listing;
        ASSERT_EQ(RunHost(root_.Path(), "settings '" + printer + "'", &listing), 0) << listing;
        for (const std::string& feature : features) {
            const std::string option = AnotherOption(printer, feature, ListedOption(listing, feature));
            if (option.empty()) continue;
            std::string out;
            EXPECT_EQ(RunHost(root_.Path(),
                              "settings '" + printer + "' '" + feature + "=" + option + "' --scope " + scope +
                                  " </dev/null",
                              &out),
                      0)
                << printer << " " << feature << "=" << option << "\n"
                << out;
            ASSERT_EQ(RunHost(root_.Path(), "settings '" + printer + "'", &listing), 0) << listing;
            std::string kept = ListedOption(listing, feature);
            if (kept == "(protected)") {
                qvp::ScopedPrinter handle;
                ASSERT_TRUE(OpenPrinterW(qvp::ToUtf16(printer).c_str(), qvp::Out(handle), nullptr));
                auto bound = KeptSettings(printer, handle.get());
                ASSERT_NE(bound, nullptr);
                EXPECT_EQ(bound->Manager().GetOption(feature, &kept), S_OK) << feature;
            }
            EXPECT_EQ(kept, option) << printer << " " << sheet << " " << feature;
        }
    }
};

TEST_F(SheetSettingsTest, EveryFeatureASheetShowsIsKeptInItsScope)
{
    // The two printers keep their settings apart, so that they are set at the same time.
    std::thread postscript([&] {
        EachShownFeatureIsKept("QV Sample PS", "DOCPROP", "user");
        EachShownFeatureIsKept("QV Sample PS", "DEVPROP", "printer");
    });
    EachShownFeatureIsKept("QV Sample", "DOCPROP", "user");
    EachShownFeatureIsKept("QV Sample", "DEVPROP", "printer");
    postscript.join();

    // The core's features travel in the public DEVMODE's fields too: 2-sided printing on the long edge
    // (DMDUP_VERTICAL), black and white (DMCOLOR_MONOCHROME), and thick paper, 257 under both cores (the GPD
    // gives it that option id; the PPD's paper types count from DMMEDIA_USER, 256, and thick is its second).
    for (const char* printer : {"QV Sample", "QV Sample PS"}) {
        qvp::ScopedPrinter handle;
        ASSERT_TRUE(OpenPrinterW(qvp::ToUtf16(printer).c_str(), qvp::Out(handle), nullptr));
        auto bound = KeptSettings(printer, handle.get());
        ASSERT_NE(bound, nullptr);
        const DEVMODEW* dm = bound->Manager().GetPublicDevmode();
        ASSERT_NE(dm, nullptr);
        EXPECT_EQ(dm->dmDuplex, DMDUP_VERTICAL) << printer;
        EXPECT_EQ(dm->dmColor, DMCOLOR_MONOCHROME) << printer;
        EXPECT_EQ(dm->dmMediaType, 257u) << printer;
    }
}

// The features whose option cannot be read (the sample's two texts that only name parentheses, the public ICM
// fields that a fresh DEVMODE leaves at 0, which no option stands for) are left out of the listing and named
// once, in one line after it; a change's listing leaves them out without a word.
TEST_F(SettingsCommandTest, TheFeaturesWithoutAnOptionAreNamedOnceInTheListingAlone)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample'", &out), 0) << out;
    const std::string line = "\nno current option: Parentheses_Left, Parentheses_Right, ICMMethod, ICMIntent\n";
    const std::size_t at = out.find(line);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.find("no current option", at + line.size()), std::string::npos) << "said once: " << out;
    EXPECT_EQ(at + line.size(), out.size()) << "after the listing: " << out;
    EXPECT_EQ(out.find("ICMMethod="), std::string::npos) << out;

    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample' Copies=2 </dev/null", &out), 0) << out;
    EXPECT_NE(out.find("\nCopies=2\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("no current option"), std::string::npos) << out;
}

TEST_F(SettingsCommandTest, UnknownPrinterAndMisuseFail)
{
    std::string out;
    EXPECT_EQ(RunHost(root_.Path(), "settings Nobody", &out), 1);
    EXPECT_NE(out.find("no printer named \"Nobody\""), std::string::npos) << out;
    EXPECT_EQ(RunHost(root_.Path(), "settings", &out), 2);
    EXPECT_EQ(RunHost(root_.Path(), "settings 'QV Sample' Extra", &out), 2);
}

// Secrets are never listed: the user's pass code and the administrator's SNMP community show as "(protected)" in the
// listing after the change and in later ones, for the user who set them and for another user who is no
// administrator (who has no pass code of her own, so hers is empty); and no file under the root holds either.
TEST_F(SettingsCommandTest, SecretsAreListedAsProtectedForEveryUser)
{
    const std::string password = "Walrus-4711", community = "Sekrit-0815";
    auto expectHidden = [&](const std::string& out, const std::string& mailbox) {
        EXPECT_NE(out.find("\nMailboxPassword=" + mailbox + "\n"), std::string::npos) << out;
        EXPECT_NE(out.find("\nCommunityName=(protected)\n"), std::string::npos) << out;
        EXPECT_EQ(out.find(password), std::string::npos) << out;
        EXPECT_EQ(out.find(community), std::string::npos) << out;
    };
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample' CommunityName=" + community + " --scope printer", &out), 0)
        << out;
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample' MailboxPassword=" + password, &out), 0) << out;
    expectHidden(out, "(protected)");
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample'", &out), 0) << out;
    expectHidden(out, "(protected)");

    ASSERT_EQ(RunHost(root_.Path(), "platform set user.name ann", &out), 0) << out;
    ASSERT_EQ(RunHost(root_.Path(), "platform set user.admin 0", &out), 0) << out;
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample'", &out), 0) << out;
    expectHidden(out, "");
    ExpectNowhereOnDisk(root_.Path(), password);
    ExpectNowhereOnDisk(root_.Path(), community);
}

// Changes go through the constraint actions as the settings dialogs make them. While printing on both sides,
// envelope paper takes envelope media with it, and envelope media takes printing on one side.
TEST_F(SettingsCommandTest, AChangeCarriesItsConsequencesIntoTheListing)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample PS' Duplex=DuplexLongEdge PaperSize=Envelope </dev/null",
                      &out),
              0)
        << out;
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
        // Numbers and texts outside the limits of their features.
        {"settings 'QV Sample' Copies=1000", 1,
         "feature \"Copies\" takes a whole number from 1 to 999, not \"1000\""},
        {"settings 'QV Sample' HFFontSize=5 --scope printer", 1,
         "feature \"HFFontSize\" takes a whole number from 6 to 72, not \"5\""},
        {"settings 'QV Sample' MailboxNumber=123456", 1, "takes at most 5 characters, not \"123456\""},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(RunHost(root_.Path(), std::string(c.args) + " </dev/null", &out), c.code) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out;
    }
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample'", &out), 0) << out;
    EXPECT_NE(out.find("\nCopies=1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nHFFontSize=10\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace qvtest
