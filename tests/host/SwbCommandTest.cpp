// "qvhost swb" and "qvhost fontsub" on the installed sample printer, with the security-marking stand-in
// installed by qvhost itself.
#include <fstream>

#include "qvplatform/Platform.h"
#include "support/SamplePrinter.h"

namespace qvtest {
namespace {

using SwbCommandTest = SamplePrinterTest;

TEST_F(SwbCommandTest, InstallsTheProductAndAsksItAboutThePrinter)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "swb 'QV Sample' check", &out), 1) << out;  // not installed
    EXPECT_NE(out.find("could not check"), std::string::npos) << out;
    ASSERT_EQ(RunHost(root_.Path(), "swb install 'QV Sample'", &out), 0) << out;
    ASSERT_EQ(RunHost(root_.Path(), "swb 'QV Sample' status", &out), 0) << out;
    EXPECT_NE(out.find("interaction: enabled"), std::string::npos) << out;
    const std::string answers = root_.Path() + "/drive_c/Program Files/Velquist/Sealweave Basic/qvswb.ini";
    std::ofstream(answers) << "[Answers]\nIDs=0x0008\nOutputs=3\nConflict=0\nDialogSettings=0A0B\n";
    ASSERT_EQ(RunHost(root_.Path(), "swb 'QV Sample' outputs --block 01", &out), 0) << out;
    EXPECT_EQ(out, "outputs: 3\n");
    // No marking settings yet: nothing to conflict with.
    ASSERT_EQ(RunHost(root_.Path(), "swb 'QV Sample' check", &out), 0) << out;
    EXPECT_EQ(out, "no conflict\n");
    // The dialog's settings are kept; the conflict check and the outputs then use them.
    ASSERT_EQ(RunHost(root_.Path(), "swb 'QV Sample' dialog", &out), 0) << out;
    EXPECT_NE(out.find("marking settings: 0A0B"), std::string::npos) << out;
    ASSERT_EQ(RunHost(root_.Path(), "swb 'QV Sample' check", &out), 1) << out;
    EXPECT_NE(out.find("conflict:"), std::string::npos) << out;
    EXPECT_EQ(RunHost(root_.Path(), "swb 'QV Sample' outputs --block 0Z", &out), 2) << out;
}

TEST_F(SwbCommandTest, FontSubstitutionTableIsResetSetAndKept)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "platform set screen.systemfonts 0", &out), 0) << out;
    const std::string fonts = root_.Path() + "/drive_c/Windows/Fonts";
    std::filesystem::create_directories(fonts);
    for (const char* f : {"DejaVuSans.ttf", "DejaVuSansMono.ttf"})
        std::filesystem::copy_file(std::string("/usr/share/fonts/truetype/dejavu/") + f, fonts + "/" + f);
    ASSERT_EQ(RunHost(root_.Path(), "fontsub 'QV Sample' reset", &out), 0) << out;
    EXPECT_EQ(out, "DejaVu Sans=Helvetica (printer)\nDejaVu Sans Mono=Courier (printer)\n");
    ASSERT_EQ(RunHost(root_.Path(), "fontsub 'QV Sample' set 'DejaVu Sans=Line Printer'", &out), 0) << out;
    EXPECT_EQ(RunHost(root_.Path(), "fontsub 'QV Sample' set 'DejaVu Sans=Nope'", &out), 1) << out;
    ASSERT_EQ(RunHost(root_.Path(), "fontsub 'QV Sample' unset 'DejaVu Sans Mono'", &out), 0) << out;
    // A face name no font can have is refused, and the valid pair beside it is not set either.
    for (const std::string& face : {std::string(5000, 'F'), std::string(32, 'F'), std::string("Bad\001Face")}) {
        EXPECT_EQ(RunHost(root_.Path(),
                          "fontsub 'QV Sample' set 'DejaVu Sans Mono=Line Printer' '" + face + "=Line Printer'",
                          &out),
                  1);
        EXPECT_NE(out.find("is no face name: a face name has 1 to 31 characters and no control character"),
                  std::string::npos)
            << out.substr(0, 200);
        EXPECT_LT(out.size(), 200u);
    }
    // A later run reads the table back; "Line Printer" has no printer name to store, so it comes back empty.
    ASSERT_EQ(RunHost(root_.Path(), "fontsub 'QV Sample'", &out), 0) << out;
    EXPECT_EQ(out, "DejaVu Sans=\n");
}

// The same model on the PostScript core: the choices are the printer's resident fonts (the PPD's "*Font"
// entries, through an information context of the printer), and the table, which the core keeps with the
// printer, is read back by a later run. The Unidrv printer's table stays apart.
TEST_F(SwbCommandTest, PostScriptTableOffersTheResidentFontsAndIsKept)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "printer add 'QV Sample PS' --model '" + root_.Path() + "/model' --core ps",
                      &out),
              0)
        << out;
    ASSERT_EQ(RunHost(root_.Path(), "platform set screen.systemfonts 0", &out), 0) << out;
    const std::string fonts = root_.Path() + "/drive_c/Windows/Fonts";
    std::filesystem::create_directories(fonts);
    for (const char* f : {"DejaVuSans.ttf", "DejaVuSansMono.ttf"})
        std::filesystem::copy_file(std::string("/usr/share/fonts/truetype/dejavu/") + f, fonts + "/" + f);

    ASSERT_EQ(RunHost(root_.Path(), "fontsub 'QV Sample PS' choices", &out), 0) << out;
    EXPECT_NE(out.find("Courier\nHelvetica\nTimes-Roman\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("DejaVu"), std::string::npos) << out;  // screen fonts are no printer fonts
    ASSERT_EQ(RunHost(root_.Path(), "fontsub 'QV Sample PS' set 'DejaVu Sans=Helvetica' 'DejaVu Sans Mono=Courier'",
                      &out),
              0)
        << out;
    EXPECT_EQ(RunHost(root_.Path(), "fontsub 'QV Sample PS' set 'DejaVu Sans=Line Printer'", &out), 1) << out;
    ASSERT_EQ(RunHost(root_.Path(), "fontsub 'QV Sample PS'", &out), 0) << out;
    EXPECT_EQ(out, "DejaVu Sans=Helvetica\nDejaVu Sans Mono=Courier\n");
    ASSERT_EQ(RunHost(root_.Path(), "fontsub 'QV Sample PS' unset 'DejaVu Sans Mono'", &out), 0) << out;
    ASSERT_EQ(RunHost(root_.Path(), "fontsub 'QV Sample PS'", &out), 0) << out;
    EXPECT_EQ(out, "DejaVu Sans=Helvetica\n");
    // The Unidrv printer keeps the default table its installation built, untouched by the changes above.
    ASSERT_EQ(RunHost(root_.Path(), "fontsub 'QV Sample'", &out), 0) << out;
    EXPECT_EQ(out, "DejaVu Sans=Helvetica (printer)\nDejaVu Sans Mono=Courier (printer)\n");
}

}  // namespace
}  // namespace qvtest
