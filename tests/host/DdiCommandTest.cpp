// "qvhost ddi" through the real program on the sample printer and on a bare surface.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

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

// A one-page Letter PDF whose text "ABC" at 72 points (blue, at 72 700) is in a Type 3 font: glyph A describes a
// shape only ("d1", a square of the whole em), glyph B paints itself (a red triangle over the em), glyph C is an
// image mask over the em (8 x 8 samples, as bitmap fonts are made).
std::string Type3Pdf()
{
    const std::string content = "BT /T3 72 Tf 0 0 1 rg 72 700 Td (ABC) Tj ET\n";
    auto stream = [](const std::string& body) {
        return "<< /Length " + std::to_string(body.size()) + " >>\nstream\n" + body + "endstream";
    };
    return PdfOf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /T3 5 "
         "0 R >> >> >>",
         stream(content),
         "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
         "/CharProcs << /sq 6 0 R /tri 7 0 R /img 8 0 R >> /Encoding << /Type /Encoding /Differences [65 /sq "
         "/tri /img] >> /FirstChar 65 /LastChar 67 /Widths [1000 1000 1000] >>",
         stream("1000 0 0 0 1000 1000 d1\n0 0 1000 1000 re f\n"),
         stream("1000 0 d0\n1 0 0 rg 0 0 m 1000 0 l 500 1000 l h f\n"),
         stream("1000 0 0 0 1000 1000 d1\nq 1000 0 0 1000 0 0 cm BI /W 8 /H 8 /IM true /BPC 1 ID "
                "\x0f\x0f\x0f\x0f\xf0\xf0\xf0\xf0 EI Q\n")});
}

// Each glyph of a Type 3 font reaches the driver as its drawing does, as an application's GDI output of it would:
// a filled path for a path, a masked blit for an image mask. A shape-only glyph paints in the text's colour, the
// coloured one in its own. On the Letter page at 600 dpi, less the printable offset of 100 pixels, the ems lie
// from 66.67 to 666.67 down and from 500 across, 600 pixels each (the image's pixels cover what the em touches).
TEST_F(DdiCommandTest, Type3GlyphsReachTheDriverAsTheirDrawing)
{
    const std::string pdf = root_.Path() + "/type3.pdf";
    std::ofstream(pdf, std::ios::binary) << Type3Pdf();
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "ddi 'QV Sample' '" + pdf + "'", &out), 0) << out;
    const char* expected[] = {
        "DrvFillPath path[figures=1 points=4 beziers=0 closed=1 bounds=(500.00,66.6",
        "1100.00,666.6",
        ")] clip=rect(0,0,4900,6400) brush=solid(0x0000ff) ",
        "DrvFillPath path[figures=1 points=3 beziers=0 closed=1 bounds=(1100.00,66.6",
        "1700.00,666.6",
        ")] clip=rect(0,0,4900,6400) brush=solid(0xff0000) ",
        "DrvBitBlt dst=(1699,66,2300,667) src=none mask=601x601/1bpp clip=rect(0,0,4900,6400) brush=solid(0x0000ff) ",
    };
    size_t at = 0;
    for (const char* part : expected) {
        at = out.find(part, at);
        ASSERT_NE(at, std::string::npos) << part << "\n" << out;
    }
    EXPECT_EQ(out.find("DrvTextOut"), std::string::npos) << out;
}

// A document's embedded TrueType font reaches the driver under the names its program gives (the family, which
// the recording plug-in shows, and the face, family and style, as an application selects the font and the
// printer's substitution table names it), not under the document's PostScript name "DejaVuSerif-Bold".
TEST_F(DdiCommandTest, AnEmbeddedFontIsNamedAsItsProgramNamesItself)
{
    const std::string pdf = root_.Path() + "/embedded.pdf";
    const std::string text =
        EmbeddedFontPdf("/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf", "ABCDEF+DejaVuSerif-Bold", "Hi");
    ASSERT_FALSE(text.empty());
    std::ofstream(pdf, std::ios::binary) << text;
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "ddi 'QV Sample' '" + pdf + "'", &out), 0) << out;
    EXPECT_NE(out.find(" face=\"DejaVu Serif\" type=truetype] \"Hi\""), std::string::npos) << out;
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
