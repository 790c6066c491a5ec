// "qvhost ddi" through the real program on the sample printer and on a bare surface.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/SamplePdf.h"
#include "support/SamplePrinter.h"

namespace qvtest {
namespace {

class DdiCommandTest : public SamplePrinterTest {
protected:
    std::string Sample() const { return SourceDir() + "/models/qvsample/sample.pdf"; }
};

// On the printer's page (Letter at 600 dpi by the sample GPD's defaults: 5100 x 6600 pixels of paper, of which
// the printable area, 9800 x 12800 / 1200 in, is the surface of 4900 x 6400 pixels) the recording plug-in sees
// the document's calls; no job reaches the printer's port.
TEST_F(DdiCommandTest, PrintsTheCallsOnThePrintersPage)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "ddi 'QV Sample' '" + Sample() + "'", &out), 0) << out;
    EXPECT_NE(out.find("DrvStartDoc doc=\"sample.pdf\" job=0 surface=4900x6400\n"), std::string::npos) << out;
    EXPECT_NE(out.find("DrvTextOut text[glyphs=9 "), std::string::npos) << out;
    EXPECT_NE(out.find("\"Hello DDI\""), std::string::npos) << out;
    EXPECT_NE(out.find("DrvStretchBlt "), std::string::npos) << out;
    EXPECT_NE(out.find("DrvSendPage\nDrvEndDoc flags=0\n"), std::string::npos) << out;
}

// The page's top left corner lies on the paper's, which is minus the printable offset (100, 100) on the
// surface: an inch square at the corner of a Letter page (72 pt, 600 pixels) arrives at (-100, -100) to
// (500, 500), under the surface's clip.
TEST_F(DdiCommandTest, ThePagesCornerLiesOnThePapersCorner)
{
    std::string pdf = root_.Path() + "/corner.pdf", out;
    std::ofstream(pdf, std::ios::binary) << MakePdf({"0 0 0 rg 0 720 72 72 re f\n"}, 612, 792);
    ASSERT_EQ(RunHost(root_.Path(), "ddi 'QV Sample' '" + pdf + "'", &out), 0) << out;
    EXPECT_NE(out.find("DrvFillPath path[figures=1 points=4 beziers=0 closed=1 bounds=(-100.00,-100.00,500.00,"
                       "500.00)] clip=rect(0,0,4900,6400) "),
              std::string::npos)
        << out;
}

// --png draws the page with the engine's fallbacks alone: the plug-in gets no drawing call, and the PNG file
// appears.
TEST_F(DdiCommandTest, PngDrawsThePageThroughTheFallbacks)
{
    std::string dir = root_.Path() + "/pages", out;
    ASSERT_EQ(RunHost(root_.Path(), "ddi --surface 400x300@144 '" + Sample() + "' --png '" + dir + "'", &out), 0)
        << out;
    EXPECT_EQ(out.find("DrvFillPath"), std::string::npos) << out;
    EXPECT_GT(std::filesystem::file_size(dir + "/page-1.png"), 100u);
}

TEST_F(DdiCommandTest, MisuseAndBadFiles)
{
    std::string bad = root_.Path() + "/bad.pdf", out;
    std::ofstream(bad) << "not a PDF";
    struct Case {
        std::string args;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {"ddi --surface 400x300 '" + Sample() + "'", 2, "--surface takes WxH@DPI"},
        {"ddi 'QV Sample'", 2, "give PRINTER FILE.pdf"},
        {"ddi 'QV Sample' '" + Sample() + "' --pages 3-1", 2, "last page"},
        {"ddi --surface 400x300@144 '" + bad + "'", 1, "cannot read"},
        {"ddi Nobody '" + Sample() + "'", 1, "no printer \"Nobody\""},
        {"ddi 'QV Sample' '" + Sample() + "' --pages 2", 1, "no page 2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunHost(root_.Path(), c.args, &out), c.code) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.text), std::string::npos) << c.args << "\n" << out;
    }
}

}  // namespace
}  // namespace qvtest
