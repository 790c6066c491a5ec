// "qvhost plugin" on the installed sample printer: the rendering plug-in loaded through its COM entry and
// enabled as the print core does it, and what the core sees of it.
#include <filesystem>
#include <map>
#include <sstream>

#include "support/SamplePrinter.h"

namespace qvtest {
namespace {

class PluginCommandTest : public SamplePrinterTest {
protected:
    void SetUp() override
    {
        SamplePrinterTest::SetUp();
        // The host's TrueType faces are the root's own (none), not the machine's.
        std::string out;
        ASSERT_EQ(RunHost(root_.Path(), "platform set screen.systemfonts 0", &out), 0) << out;
    }

    // The listing as name -> value (a name holds no space; a value may); a name listed twice keeps its last value.
    std::map<std::string, std::string> Listing(const std::string& args, int expectedCode = 0)
    {
        std::string out;
        EXPECT_EQ(RunHost(root_.Path(), "plugin 'QV Sample' " + args, &out), expectedCode) << out;
        std::map<std::string, std::string> pairs;
        std::stringstream in(out);
        for (std::string line; std::getline(in, line);) {
            const size_t space = line.find(' ');
            if (space != std::string::npos) pairs[line.substr(0, space)] = line.substr(space + 1);
        }
        return pairs;
    }
};

TEST_F(PluginCommandTest, ListsWhatTheCoreSeesOfTheSamplesPlugIn)
{
    auto l = Listing("");
    EXPECT_EQ(l["GetInfo.signature"], "0x51565046");
    EXPECT_EQ(l["GetInfo.version"], "0x69060000");
    EXPECT_EQ(l["GetInfo.helpers"], "0x00000001");
    EXPECT_EQ(l["EnableDriver.version"], "0x00010000");
    EXPECT_EQ(l["EnableDriver.hooks"], "21");
    EXPECT_EQ(l["hook.1"], "DrvAlphaBlend");
    EXPECT_EQ(l["hook.4"], "DrvFillPath");
    EXPECT_EQ(l["hook.21"], "DrvEscape");
    EXPECT_EQ(l.count("hook.22"), 0u);
    // Letter at 600 dpi with the sample's margins of 200/1200 inch on every side.
    EXPECT_EQ(l["GDIINFO.szlPhysSize.cx"], "5100");
    EXPECT_EQ(l["GDIINFO.szlPhysSize.cy"], "6600");
    EXPECT_EQ(l["GDIINFO.ulLogPixelsX"], "600");
    // The adjustment the core asks before EnablePDEV is the size GDIINFO then carries.
    EXPECT_EQ(l["adjustment.paperWidth"], l["GDIINFO.szlPhysSize.cx"]);
    EXPECT_EQ(l["adjustment.paperHeight"], l["GDIINFO.szlPhysSize.cy"]);
    EXPECT_EQ(l["adjustment.printableWidth"], l["GDIINFO.ulHorzRes"]);
    EXPECT_EQ(l["adjustment.printableHeight"], l["GDIINFO.ulVertRes"]);
    EXPECT_EQ(l["paper.input.keyword"], "\"Letter\"");
    EXPECT_EQ(l["printable.paperWidth"], "2159");
    EXPECT_EQ(l["printable.paperHeight"], "2794");
    EXPECT_EQ(l["DEVINFO.lfDefaultFont.lfFaceName"], "\"Courier\"");
    EXPECT_EQ(l["DEVINFO.hpalDefault"], "set");
    EXPECT_EQ(l.count("fonts.records"), 0u);
}

TEST_F(PluginCommandTest, TheTransparencyMethodChoosesTheBlendingFlags)
{
    const struct {
        const char* method;
        const char* flags;
    } cases[] = {
        {"Type1", "0x000124EB"},
        {"Type2", "0x0001A4EB"},
        {"Type3", "0x0000A4EB"},
        {"Type4", "0x000024EB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Listing(std::string("TransparentProcessMethod=") + c.method)["DriverDMS"], c.flags) << c.method;
}

// The substitution table the printing preferences keep names the printer font the user chose, and the plug-in
// prints in it; a face without an entry is asked for with its own pitch and family, so that the monospaced face
// gets the monospaced printer font and a sans serif one the sans serif font. The sample's Courier is font number 1,
// Helvetica 2; a bold face asks for weight 700, which the code's style nibble carries (0x7_).
TEST_F(PluginCommandTest, TheUsersTableEntryIsThePrinterFontUsed)
{
    const std::string fonts = root_.Path() + "/drive_c/Windows/Fonts";
    std::filesystem::create_directories(fonts);
    for (const char* f : {"DejaVuSerif-Bold.ttf", "DejaVuSansMono.ttf", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf"})
        std::filesystem::copy_file(std::string("/usr/share/fonts/truetype/dejavu/") + f, fonts + "/" + f);
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(),
                      "fontsub 'QV Sample' set 'DejaVu Serif Bold=Courier (printer)' 'DejaVu Sans=Courier (printer)'",
                      &out),
              0)
        << out;
    auto l = Listing(
        "--substitute 'DejaVu Serif Bold' --substitute 'DejaVu Sans' --substitute 'DejaVu Sans Mono' "
        "--substitute 'DejaVu Sans Bold'");
    EXPECT_EQ(l["substitute.1.code"], "0x0071");  // the table's Courier, bold
    EXPECT_EQ(l["substitute.2.code"], "0x0001");  // the table's Courier, not the sans serif Helvetica
    EXPECT_EQ(l["substitute.3.code"], "0x0001");  // no entry: the fixed-pitch modern font
    EXPECT_EQ(l["substitute.4.code"], "0x0072");  // no entry: the swiss font, bold
}

TEST_F(PluginCommandTest, ListsTheDeviceFontsAndTheSubstitutesAskedFor)
{
    auto l = Listing("--fonts --substitute Courier --substitute 'Courier New,bold,italic'");
    // Four font records; with no TrueType face on the host none is shadowed, so all are published.
    EXPECT_EQ(l["fonts.records"], "4");
    EXPECT_EQ(l["fonts.published"], "4");
    EXPECT_EQ(l["font.1.number"], "1");
    EXPECT_EQ(l["font.1.face"], "Courier");
    EXPECT_EQ(l["font.1.published"], "yes");
    EXPECT_EQ(l["substitute.1.face"], "Courier");
    EXPECT_EQ(l["substitute.1.code"].rfind("0x", 0), 0u) << l["substitute.1.code"];
    EXPECT_EQ(l["substitute.2.face"], "Courier New,bold,italic");
    EXPECT_EQ(l.count("substitute.2.code"), 1u);

    std::string out;
    EXPECT_EQ(RunHost(root_.Path(), "plugin 'QV Sample' --substitute ,bold", &out), 2) << out;
    EXPECT_EQ(RunHost(root_.Path(), "plugin 'QV Sample' Nothing=At", &out), 1) << out;
}

}  // namespace
}  // namespace qvtest
