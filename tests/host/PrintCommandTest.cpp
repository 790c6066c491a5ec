// "qvhost print" on the installed sample printer: the job's settings as an application's, the document through
// the print core to the rendering plug-in, the job's file or port, the lines it prints and its exit codes.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "host/rkq/Raster.h"
#include "printpdf/PdfPrint.h"
#include "support/Psnr.h"
#include "support/SamplePdf.h"
#include "support/SamplePrinter.h"
#include "support/TcpListener.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

class PrintCommandTest : public SamplePrinterTest {
protected:
    void SetUp() override
    {
        SamplePrinterTest::SetUp();
        std::string out;
        // Equal inputs give equal bytes only under a clock that stands still.
        ASSERT_EQ(RunHost(root_.Path(), "platform set clock.fixed 2026-12-15T10:00:00", &out), 0) << out;
        // A page with nothing drawn on it: the job's frame alone.
        blank_ = root_.Path() + "/blank.pdf";
        std::ofstream(blank_, std::ios::binary) << MakePdf({""}, 595, 842);
    }

    int Print(const std::string& args, std::string* out) { return RunHost(root_.Path(), "print " + args, out); }

    static std::string Bytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The output line that names the file, or "" when there is none.
    static std::string LineOf(const std::string& out, const std::string& file)
    {
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(file + " ", 0) == 0) return line;
        return {};
    }

    std::string blank_;
};

TEST_F(PrintCommandTest, ABlankPageIsPrintedToTheFileWithOneLinePerJob)
{
    const std::string file = root_.Path() + "/out.rkq";
    std::string out;
    ASSERT_EQ(Print("'QV Sample' '" + blank_ + "' -o '" + file + "' PaperSize=A4", &out), 0) << out;
    const std::string bytes = Bytes(file);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(LineOf(out, file), file + " " + std::to_string(bytes.size())) << out;
    EXPECT_FALSE(fs::exists(file + ".2"));
    // The job begins with the block that "qvhost pjl --render" gives for the same settings and names.
    std::string header;
    ASSERT_EQ(RunHost(root_.Path(), "pjl 'QV Sample' --render --doc blank.pdf PaperSize=A4", &header), 0) << header;
    ASSERT_FALSE(header.empty());
    EXPECT_EQ(bytes.substr(0, header.size()), header);

    // The same inputs give the same bytes; another submitting user gives others (the job carries its owner).
    const std::string again = root_.Path() + "/again.rkq";
    ASSERT_EQ(Print("'QV Sample' '" + blank_ + "' -o '" + again + "' PaperSize=A4", &out), 0) << out;
    EXPECT_EQ(Bytes(again), bytes);
    const std::string other = root_.Path() + "/other.rkq";
    ASSERT_EQ(Print("'QV Sample' '" + blank_ + "' -o '" + other + "' --user someoneelse PaperSize=A4", &out), 0)
        << out;
    EXPECT_NE(Bytes(other), bytes);
    EXPECT_NE(Bytes(other).find("someoneelse"), std::string::npos);
}

// The document's number in a sequence is a setting of the job: the rendering plug-in reads it from the job's
// settings into the header's document-number attribute, as "qvhost pjl" shows it.
TEST_F(PrintCommandTest, TheDocumentNumberTravelsWithTheJob)
{
    const std::string file = root_.Path() + "/numbered.rkq";
    std::string out;
    ASSERT_EQ(Print("'QV Sample' '" + blank_ + "' -o '" + file + "' PaperSize=A4 NumberInSequence=7", &out), 0)
        << out;
    const std::string bytes = Bytes(file);
    EXPECT_NE(bytes.find("@PJL SET JOBATTR=\"@MDOC=7\"\n"), std::string::npos);
    EXPECT_EQ(bytes.find("@MDOC=1"), std::string::npos);
    std::string header;
    ASSERT_EQ(RunHost(root_.Path(), "pjl 'QV Sample' --render --doc blank.pdf PaperSize=A4 NumberInSequence=7",
                      &header),
              0)
        << header;
    EXPECT_EQ(bytes.substr(0, header.size()), header);
}

// A poster from the command line: the page is written once for each sheet of the grid the settings choose, each
// sheet a page of its own; the sheets of a 2 x 1 poster are turned against the page.
TEST_F(PrintCommandTest, APosterPrintsOneSheetForEachTile)
{
    struct Case {
        const char* grid;
        size_t sheets;
    } cases[] = {{"2x2", 4}, {"3x3", 9}, {"1x2", 2}};
    for (const Case& c : cases) {
        const std::string file = root_.Path() + "/poster.rkq";
        std::string out;
        ASSERT_EQ(Print("'QV Sample' '" + blank_ + "' -o '" + file +
                            "' PaperSize=A4 PageLayout=Poster PosterMode=" + c.grid,
                        &out),
                  0)
            << out;
        ASSERT_EQ(RunHost(root_.Path(), "rkq dump '" + file + "'", &out), 0) << out;
        size_t begins = 0, ends = 0;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("Ec ", 0) == 0) ++begins;
            if (line == "ED") ++ends;
        }
        EXPECT_EQ(begins, c.sheets) << c.grid << "\n" << out;
        EXPECT_EQ(ends, c.sheets) << c.grid;
    }
}

// Crop marks switched on from the command line: each sheet of a 2 x 2 poster of A4 gets the twelve mark lines at
// the edges of its printable area, 2 pixels wide and dashed. The sample's A4 paper has margins of 4.2 mm, so at the
// sample's 600 dpi its printable area is 201.6 x 288.6 mm: X = 4762 and Y = 6817 pixels. The lines lie 2 pixels in
// (the bottom edge at 6817 - 2 = 6815, the right at 4762 - 2 = 4760) and are 10 mm (236 pixels) long; the middle
// ones are centred on 4762 / 2 = 2381 across and 6817 / 2 = 3408 down.
TEST_F(PrintCommandTest, CropMarksOfAPosterAreDrawnOnEachSheet)
{
    const std::string file = root_.Path() + "/marks.rkq";
    std::string out;
    ASSERT_EQ(Print("'QV Sample' '" + blank_ + "' -o '" + file +
                        "' PaperSize=A4 PageLayout=Poster PosterMode=2x2 PosterCropMarks=On",
                    &out),
              0)
        << out;
    std::string dump;
    ASSERT_EQ(RunHost(root_.Path(), "rkq dump '" + file + "'", &dump), 0) << dump;
    // Each stroke as its start, its one relative step and the stroke: "x1 y1 x2 y2" in pixels.
    std::vector<std::vector<std::string>> sheets;
    std::vector<std::string> widths;
    std::istringstream lines(dump);
    std::string from;
    int dx = 0, dy = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string code;
        words >> code;
        if (code == "Ec") sheets.emplace_back();
        if (code == "AD") widths.push_back(line);
        if (code == "BB") {
            int x = 0, y = 0;
            words >> x >> y;
            from = std::to_string(x) + " " + std::to_string(y);
            dx = dy = 0;
        }
        if (code == "B0") {
            int count = 0;
            words >> count >> dx >> dy;
            EXPECT_EQ(count, 1) << line;
        }
        if (code == "BD" && !sheets.empty()) {
            std::istringstream start(from);
            int x = 0, y = 0;
            start >> x >> y;
            sheets.back().push_back(from + " " + std::to_string(x + dx) + " " + std::to_string(y + dy));
        }
    }
    const std::vector<std::string> marks = {"2 6815 238 6815", "2 6815 2 6579",       "2 2 238 2",
                                            "2 2 2 238",       "4760 6815 4524 6815", "4760 6815 4760 6579",
                                            "4760 2 4524 2",   "4760 2 4760 238",     "2263 6815 2499 6815",
                                            "2263 2 2499 2",   "2 3526 2 3290",       "4760 3526 4760 3290"};
    ASSERT_EQ(sheets.size(), 4u) << dump;
    for (const auto& sheet : sheets) EXPECT_EQ(sheet, marks) << dump;
    EXPECT_EQ(widths, std::vector<std::string>(4, "AD 2")) << dump;

    // Off, as the sample's default is, the sheets carry no strokes.
    ASSERT_EQ(Print("'QV Sample' '" + blank_ + "' -o '" + file + "' PaperSize=A4 PageLayout=Poster PosterMode=2x2",
                    &out),
              0)
        << out;
    ASSERT_EQ(RunHost(root_.Path(), "rkq dump '" + file + "'", &dump), 0) << dump;
    EXPECT_EQ(dump.find("\nBD\n"), std::string::npos) << dump;
}

// Every refusal exits 1 and leaves no file; misuse of the command line exits 2.
TEST_F(PrintCommandTest, RefusalsExitOneAndLeaveNoFile)
{
    const std::string file = root_.Path() + "/out.rkq";
    const std::string notPdf = root_.Path() + "/not.pdf";
    std::ofstream(notPdf) << "this is no PDF";
    struct Case {
        std::string args;
        int code;
        const char* says;
    } const cases[] = {
        {"'No Such Printer' '" + blank_ + "'", 1, "No Such Printer"},
        {"'QV Sample' '" + root_.Path() + "/missing.pdf'", 1, "no file"},
        {"'QV Sample' '" + notPdf + "'", 1, "cannot be printed"},
        {"'QV Sample' '" + blank_ + "' NoSuchFeature=On", 1, "no feature \"NoSuchFeature\""},
        {"'QV Sample' '" + blank_ + "' PaperSize=NoSuchPaper", 1, "no option \"NoSuchPaper\""},
        // Stapling A5 paper is refused by the sample's rules, whatever the message's answer.
        {"'QV Sample' '" + blank_ + "' PaperSize=A5 Staple=Corner --answer ok", 1, "no setting is changed"},
        {"'QV Sample' '" + blank_ + "' --devmode '" + root_.Path() + "/missing.dm'", 1, "cannot read"},
        {"'QV Sample'", 2, "needs a printer and a PDF file"},
        {"'QV Sample' '" + blank_ + "' --user 'a\\b'", 2, "no name may hold"},
        {"'QV Sample' '" + blank_ + "' --host ABCDEFGHIJKLMNOP", 2, "1 to 15 characters"},
        {"'QV Sample' '" + blank_ + "' --answer maybe", 2, "maybe"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(Print(c.args + " -o '" + file + "'", &out), c.code) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out;
        EXPECT_FALSE(fs::exists(file)) << c.args;
    }
}

// Without -o the job goes to the printer's port; a port that takes nothing fails the print.
TEST_F(PrintCommandTest, TheJobGoesToThePrintersPortOrFails)
{
    std::string out;
    Listener listener;
    ASSERT_EQ(RunHost(root_.Path(),
                      "printer add Net --model '" + root_.Path() +
                          "/model' --port 127.0.0.1:" + std::to_string(listener.Port()),
                      &out),
              0)
        << out;
    ASSERT_EQ(Print("Net '" + blank_ + "' PaperSize=A4", &out), 0) << out;
    const std::string received = listener.Received();
    EXPECT_FALSE(received.empty());
    EXPECT_EQ(LineOf(out, "127.0.0.1:" + std::to_string(listener.Port())),
              "127.0.0.1:" + std::to_string(listener.Port()) + " " + std::to_string(received.size()))
        << out;

    ASSERT_EQ(RunHost(root_.Path(),
                      "printer add Gone --model '" + root_.Path() +
                          "/model' --port 127.0.0.1:" + std::to_string(UnusedLoopbackPort()),
                      &out),
              0)
        << out;
    EXPECT_EQ(Print("Gone '" + blank_ + "' PaperSize=A4", &out), 1) << out;
}

// What the printer's port saw ends a failed print's line, as a port monitor tells of a failed job: nobody listens,
// or the printer takes a part of the job and closes the connection. Exit 1 and no other output.
TEST_F(PrintCommandTest, AFailedPortSaysWhatThePrinterDid)
{
    std::string out;
    const std::string refused = "127.0.0.1:" + std::to_string(UnusedLoopbackPort());
    ASSERT_EQ(RunHost(root_.Path(), "printer add Gone --model '" + root_.Path() + "/model' --port " + refused, &out),
              0)
        << out;
    EXPECT_EQ(Print("Gone '" + blank_ + "' PaperSize=A4", &out), 1) << out;
    EXPECT_EQ(out.rfind("qvhost print: " + blank_ + ": ", 0), 0u) << out;
    const std::string says = "the printer at " + refused + " refused the connection; nothing was sent\n";
    EXPECT_EQ(out.substr(out.size() - std::min(out.size(), says.size())), says) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;

    PrinterEndListener early(PrinterEndListener::kReadPartAndClose, 100);
    const std::string port = "127.0.0.1:" + std::to_string(early.Port());
    ASSERT_EQ(RunHost(root_.Path(), "printer add Early --model '" + root_.Path() + "/model' --port " + port, &out), 0)
        << out;
    EXPECT_EQ(Print("Early '" + blank_ + "' PaperSize=A4", &out), 1) << out;
    EXPECT_EQ(out.rfind("qvhost print: " + blank_ + ": ", 0), 0u) << out;
    EXPECT_NE(out.find("the printer closed the connection after "), std::string::npos) << out;
    EXPECT_NE(out.find(" sent to " + port + ")\n"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

// The rendering plug-in's refusal reaches the user with its reason, with the debug log off: a model whose default
// printer font (setting 384) names none of its published fonts cannot have a PDEV, and says why.
TEST_F(PrintCommandTest, APlugInsRefusalSaysWhy)
{
    const std::string model = root_.Path() + "/nofont";
    fs::copy(root_.Path() + "/model", model, fs::copy_options::recursive);
    std::string text = Bytes(model + "/qvsample.dxd");
    const std::string courier = "*Name: \"Courier\"\n        *DdmMap: 1\n";
    const size_t at = text.find(courier);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, courier.size(), "*Name: \"Courier\"\n        *DdmMap: 99\n");
    std::ofstream(model + "/qvsample.dxd", std::ios::trunc) << text;
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "printer add NoFont --model '" + model + "'", &out), 0) << out;
    const std::string why =
        "the rendering plug-in's EnablePDEV failed (0x80004005): the default device font cannot be made\n";
    EXPECT_EQ(RunHost(root_.Path(), "escape NoFont 21", &out), 1);
    EXPECT_EQ(out, "qvhost escape: " + why);
    const std::string file = root_.Path() + "/out.rkq";
    EXPECT_EQ(Print("NoFont '" + blank_ + "' -o '" + file + "'", &out), 1);
    EXPECT_EQ(out, "qvhost print: " + blank_ + ": " + why);
    EXPECT_FALSE(fs::exists(file));
}

// A document that cannot be printed as it is ends the print with exit 1, one line naming the document, the page
// where it applies and the reason, and no file: a user password, or a file cut short whose second page's data end
// early and whose third page is gone. A file with only an owner password prints, as PDF readers print it; so does
// one whose cross-reference table is broken, once the reader has rebuilt it, with one warning line.
TEST_F(PrintCommandTest, UnreadableDocumentsAreRefusedWithTheirReason)
{
    const std::string documents = SourceDir() + "/tests/host/documents/";
    std::vector<std::string> pages(3);
    for (int page = 0; page < 3; ++page)
        for (int line = 0; line < 40; ++line)
            pages[size_t(page)] += "BT /F1 10 Tf 40 " + std::to_string(800 - 18 * line) + " Td (Page " +
                                   std::to_string(page + 1) + ", line " + std::to_string(line + 1) + ") Tj ET\n";
    const std::string whole = MakePdf(pages, 595, 842);
    // Objects 5 and 6 are the first page and its content, 7 and 8 the second's, 9 and 10 the third's.
    const size_t second = whole.find("\n8 0 obj\n");
    ASSERT_NE(second, std::string::npos);
    const std::string cut = root_.Path() + "/cut.pdf";
    std::ofstream(cut, std::ios::binary) << whole.substr(0, second + pages[1].size() / 2);
    std::string broken = whole;
    const size_t start = broken.rfind("startxref\n");
    broken.replace(start, std::string::npos, "startxref\n17\n%%EOF\n");
    const std::string repaired = root_.Path() + "/repaired.pdf";
    std::ofstream(repaired, std::ios::binary) << broken;

    const std::string file = root_.Path() + "/out.rkq";
    struct Case {
        std::string document;
        const char* says;  // the line after "qvhost print: DOCUMENT"
    } const refused[] = {
        {documents + "user-password.pdf", " cannot be printed: the document needs a password\n"},
        {cut, ": page 2 cannot be read: "},
    };
    for (const Case& c : refused) {
        std::string out;
        EXPECT_EQ(Print("'QV Sample' '" + c.document + "' -o '" + file + "' PaperSize=A4", &out), 1) << out;
        EXPECT_EQ(out.rfind("qvhost print: " + c.document + c.says, 0), 0u) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_FALSE(fs::exists(file)) << c.document;
    }

    std::string out;
    ASSERT_EQ(Print("'QV Sample' '" + documents + "owner-password.pdf' -o '" + file + "' PaperSize=A4", &out), 0)
        << out;
    EXPECT_EQ(out, LineOf(out, file) + "\n");
    ASSERT_EQ(RunHost(root_.Path(), "rkq dump '" + file + "'", &out), 0) << out;
    EXPECT_NE(out.find("\nDM "), std::string::npos) << "the page's glyphs are drawn";

    fs::remove(file);
    ASSERT_EQ(Print("'QV Sample' '" + repaired + "' -o '" + file + "' PaperSize=A4", &out), 0) << out;
    EXPECT_NE(LineOf(out, file), "") << out;
    EXPECT_NE(out.find("qvhost print: " + repaired + ": the file is damaged and was repaired as it was read"),
              std::string::npos)
        << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
}

// A landscape page on portrait paper is placed as it is and loses what lies beyond the paper's right edge: one
// warning for the document names the first such page and the share cut off (an A4 page turned: 1 - 595 / 842 of
// it, 29 %), and the orientation that prints it whole, which does.
TEST_F(PrintCommandTest, ALandscapePageOnPortraitPaperIsNamedOnce)
{
    const std::string pdf = root_.Path() + "/wide.pdf";
    std::ofstream(pdf, std::ios::binary)
        << MakePdf({"0 0 1 rg 0 0 842 595 re f\n", "0 0 1 rg 0 0 842 595 re f\n"}, 842, 595);
    const std::string file = root_.Path() + "/wide.rkq";
    std::string out;
    ASSERT_EQ(Print("'QV Sample' '" + pdf + "' -o '" + file + "' PaperSize=A4", &out), 0) << out;
    // The warning goes to standard error as the print goes on, the job's line to standard output at its end.
    EXPECT_EQ(out, "qvhost print: " + pdf +
                       ": page 1 is landscape on portrait paper: 29 % is cut off; Orientation=Landscape prints it "
                       "whole\n" +
                       LineOf(out, file) + "\n");
    ASSERT_EQ(Print("'QV Sample' '" + pdf + "' -o '" + file + "' PaperSize=A4 Orientation=Landscape", &out), 0)
        << out;
    EXPECT_EQ(out, LineOf(out, file) + "\n");
    // A portrait page fits A4 as it is.
    ASSERT_EQ(Print("'QV Sample' '" + blank_ + "' -o '" + file + "' PaperSize=A4", &out), 0) << out;
    EXPECT_EQ(out, LineOf(out, file) + "\n");
}

// The text of a PDF prints: each distinct glyph of "Hello" is sent once and every one is placed, as the dump of
// the job shows.
TEST_F(PrintCommandTest, TextOfADocumentPrintsAsGlyphs)
{
    const std::string pdf = root_.Path() + "/hello.pdf";
    std::ofstream(pdf, std::ios::binary) << MakePdf({"BT /F1 24 Tf 0 0 0 rg 72 700 Td (Hello) Tj ET\n"}, 595, 842);
    const std::string file = root_.Path() + "/hello.rkq";
    std::string out;
    ASSERT_EQ(Print("'QV Sample' '" + pdf + "' -o '" + file + "' PaperSize=A4", &out), 0) << out;
    ASSERT_EQ(RunHost(root_.Path(), "rkq dump '" + file + "'", &out), 0) << out;
    size_t stored = 0, placed = 0, records = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const std::string code = line.substr(0, 3);
        stored += code == "DH " || code == "DL ";
        placed += code == "DI " || code == "DM " || code == "Di " || code == "Dm ";
        records += line.rfind("glyph ", 0) == 0;
    }
    // The document's font (the core's Helvetica, not TrueType) has no resident stand-in: H, e, l and o are stored
    // once each in the printer's glyph memory, with one record each, and placed five times.
    EXPECT_EQ(stored, 4u) << out;
    EXPECT_EQ(records, 4u) << out;
    EXPECT_EQ(placed, 5u) << out;
}

// An 8-page booklet on A4: each page shows its number as the gray of a 200-point square at its centre (255 - 28 x
// the number) and a 50-point black mark centred 125 points below its top. Two pages go on each side of a sheet,
// each turned a quarter and shrunk to a half (A5) of it; drawn back at 72 dpi, the portrait sheet's lower half is
// the left half of the landscape sheet turned upright (its pages' tops to the left of the portrait sheet), its upper
// half the right one. Face-up output, bound on the left, starts with the innermost sheet: the sides hold 4|5, 6|3,
// 2|7 and 8|1, left|right, so that the folded stack reads 1 to 8.
TEST_F(PrintCommandTest, ABookletPutsEachPageOnItsHalfOfTheRightSheetSide)
{
    std::vector<std::string> contents;
    for (int page = 1; page <= 8; ++page) {
        const int gray = 255 - 28 * page;
        char fill[96];
        std::snprintf(fill, sizeof fill, "%.4f g 197.5 321 200 200 re f 0 g 272.5 692 50 50 re f\n", gray / 255.0);
        contents.push_back(fill);
    }
    const std::string pdf = root_.Path() + "/eight.pdf", file = root_.Path() + "/booklet.rkq";
    std::ofstream(pdf, std::ios::binary) << MakePdf(contents, 595, 842);
    std::string out;
    ASSERT_EQ(Print("'QV Sample' '" + pdf + "' -o '" + file + "' PaperSize=A4 PageLayout=Booklet", &out), 0) << out;
    const std::string pages = root_.Path() + "/pages";
    ASSERT_EQ(RunHost(root_.Path(), "rkq render '" + file + "' -o '" + pages + "' --printer 'QV Sample' --dpi 72",
                      &out),
              0)
        << out;
    const int sides[4][2] = {{4, 5}, {6, 3}, {2, 7}, {8, 1}};
    for (int side = 0; side < 4; ++side) {
        SCOPED_TRACE("side " + std::to_string(side + 1));
        std::vector<uint8_t> rgb;
        int width = 0, height = 0;
        char name[32];
        std::snprintf(name, sizeof name, "/page-%03d.png", side + 1);
        ASSERT_TRUE(ReadPngRgb(pages + name, &rgb, &width, &height));
        ASSERT_EQ(width, 595);
        ASSERT_EQ(height, 842);
        auto at = [&](int x, int y) { return rgb.data() + (size_t(y) * width + x) * 3; };
        // The halves' centres lie 421 / 2 points above and below the sheet's middle.
        for (int half = 0; half < 2; ++half) {
            const int page = sides[side][half], y = half == 0 ? 631 : 210;
            const uint8_t* centre = at(297, y);
            const int gray = 255 - 28 * page;
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(centre[c], gray, 10) << "page " << page << " half " << half;
            // The mark 125 x 0.7 points from the page's top, which points to the sheet's left; nothing where a page
            // turned the other way would have it.
            EXPECT_LT(at(90, y)[0], 40) << "page " << page;
            EXPECT_GT(at(505, y)[0], 240) << "page " << page;
        }
    }
    EXPECT_FALSE(fs::exists(pages + "/page-005.png"));
}

// TrueType text as the job's "TTOption" says: with "SubDev" the face prints in the printer font the substitution
// table names for it (printer-font runs, no glyph of the face stored), with "Download" and "Bitmap" as the face's
// own glyphs stored in the printer (no printer-font run).
TEST_F(PrintCommandTest, TrueTypeTextPrintsAsTheTrueTypeOptionSays)
{
    const std::string pdf = root_.Path() + "/serif.pdf";
    const std::string text =
        EmbeddedFontPdf("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", "DejaVuSerif", "Serif text");
    ASSERT_FALSE(text.empty());
    std::ofstream(pdf, std::ios::binary) << text;
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "fontsub 'QV Sample' set 'DejaVu Serif=Courier (printer)'", &out), 0) << out;
    struct Case {
        const char* option;
        bool printerFont;
    } cases[] = {{"SubDev", true}, {"Download", false}, {"Bitmap", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const std::string file = root_.Path() + "/serif.rkq";
        ASSERT_EQ(Print("'QV Sample' '" + pdf + "' -o '" + file + "' PaperSize=A4 TTOption=" + c.option, &out), 0)
            << out;
        ASSERT_EQ(RunHost(root_.Path(), "rkq dump '" + file + "'", &out), 0) << out;
        size_t runs = 0, stored = 0;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            runs += line.rfind("DD ", 0) == 0;
            stored += line.rfind("DL ", 0) == 0 || line.rfind("DH ", 0) == 0;
        }
        EXPECT_EQ(runs > 0, c.printerFont) << out;
        EXPECT_EQ(stored > 0, !c.printerFont) << out;
    }
}

// Four pages on one sheet: each page shows its number as the gray of a 200-point square at its centre (255 - 50 x
// the number). The sheet holds the pages shrunk to a half, left to right and top to bottom, so that drawn back at
// 72 dpi each square's centre lies at the centre of its quarter of the sheet; the job's trailer says 4 pages a sheet.
TEST_F(PrintCommandTest, FourPagesPrintOnOneSheetInTheirQuarters)
{
    std::vector<std::string> contents;
    for (int page = 1; page <= 4; ++page) {
        char fill[64];
        std::snprintf(fill, sizeof fill, "%.4f g 197.5 321 200 200 re f\n", (255 - 50 * page) / 255.0);
        contents.push_back(fill);
    }
    const std::string pdf = root_.Path() + "/four.pdf", file = root_.Path() + "/four.rkq";
    std::ofstream(pdf, std::ios::binary) << MakePdf(contents, 595, 842);
    std::string out;
    ASSERT_EQ(Print("'QV Sample' '" + pdf + "' -o '" + file + "' PaperSize=A4 MultipleUp=4Up", &out), 0) << out;
    ASSERT_EQ(RunHost(root_.Path(), "rkq dump '" + file + "'", &out), 0) << out;
    size_t begins = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) begins += line.rfind("Ec ", 0) == 0;
    EXPECT_EQ(begins, 1u) << out;
    EXPECT_NE(out.find("trailer @PJL COMMENT QVJOBINFO NUP=4\n"), std::string::npos) << out;

    const std::string pages = root_.Path() + "/pages";
    ASSERT_EQ(RunHost(root_.Path(), "rkq render '" + file + "' -o '" + pages + "' --printer 'QV Sample' --dpi 72",
                      &out),
              0)
        << out;
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadPngRgb(pages + "/page-001.png", &rgb, &width, &height));
    ASSERT_EQ(width, 595);
    ASSERT_EQ(height, 842);
    const int centres[4][2] = {{149, 210}, {446, 210}, {149, 631}, {446, 631}};
    for (int page = 1; page <= 4; ++page) {
        const uint8_t* centre = rgb.data() + (size_t(centres[page - 1][1]) * width + centres[page - 1][0]) * 3;
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(centre[c], 255 - 50 * page, 10) << "page " << page;
    }
    EXPECT_FALSE(fs::exists(pages + "/page-002.png"));
}

// A printed page drawn back by the print-file reader at 72 dpi, so that a pixel is a point of the A4 paper from its
// top-left corner, where the core places the document's page.
class PrintedPageTest : public PrintCommandTest {
protected:
    struct Page {
        std::vector<uint8_t> rgb;
        int width = 0, height = 0;
        const uint8_t* At(int x, int y) const { return rgb.data() + (size_t(y) * width + x) * 3; }
        bool Ink(int x, int y) const { return At(x, y)[0] < 128 && At(x, y)[1] < 128 && At(x, y)[2] < 128; }
    };

    // Prints the objects as an A4 PDF with the pairs, keeps the job's dump and draws its page back at dpi.
    Page PrintAndDraw(const std::vector<std::string>& objects, const std::string& pairs, std::string* dump,
                      int dpi = 72)
    {
        Page page;
        const std::string pdf = PagePdf(), file = root_.Path() + "/page.rkq";
        const std::string pages = root_.Path() + "/pages";
        std::ofstream(pdf, std::ios::binary | std::ios::trunc) << PdfOf(objects);
        std::string out;
        EXPECT_EQ(Print("'QV Sample' '" + pdf + "' -o '" + file + "' PaperSize=A4 " + pairs, &out), 0) << out;
        EXPECT_EQ(RunHost(root_.Path(), "rkq dump '" + file + "'", dump), 0) << *dump;
        std::filesystem::remove_all(pages);
        EXPECT_EQ(RunHost(root_.Path(),
                          "rkq render '" + file + "' -o '" + pages + "' --printer 'QV Sample' --dpi " +
                              std::to_string(dpi),
                          &out),
                  0)
            << out;
        EXPECT_TRUE(ReadPngRgb(pages + "/page-001.png", &page.rgb, &page.width, &page.height)) << out;
        if (dpi == 72) {
            EXPECT_EQ(page.width, 595);
        }
        return page;
    }
    // The PDF that PrintAndDraw prints.
    std::string PagePdf() const { return root_.Path() + "/page.pdf"; }

    // MuPDF's own drawing of a PDF's first page on a paper of the printed page's size at dpi.
    static Page Reference(const std::string& pdf, const Page& printed, int dpi)
    {
        Page page;
        std::vector<BYTE> rgb;
        std::string error;
        EXPECT_TRUE(qvp::pdf::RenderReference(pdf, 1, {dpi, dpi}, {printed.width, printed.height}, &rgb, &error))
            << error;
        page.rgb.assign(rgb.begin(), rgb.end());
        page.width = printed.width;
        page.height = printed.height;
        return page;
    }

    // The objects of one A4 page (objects 1 to 4) with the given content and resources; further objects follow.
    static std::vector<std::string> A4Page(const std::string& content, const std::string& resources)
    {
        return {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << " + resources +
                    " >> >>",
                "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream"};
    }

    // A pixel of the printed page and its colour, each component to within 3.
    struct Probe {
        int x, y;
        uint8_t rgb[3];
    };
    // Prints the objects under each way the printer takes transparency and checks the probed pixels.
    void ExpectColoursUnderEachMethod(const std::vector<std::string>& objects, std::span<const Probe> probes)
    {
        for (const char* method : {"Type1", "Type2", "Type3", "Type4"}) {
            SCOPED_TRACE(method);
            std::string dump;
            const Page page = PrintAndDraw(objects, std::string("TransparentProcessMethod=") + method, &dump);
            ASSERT_EQ(page.height, 842);
            for (const Probe& p : probes)
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(page.At(p.x, p.y)[c], p.rgb[c], 3)
                        << "(" << p.x << ", " << p.y << ") component " << c;
        }
    }

    static size_t CountOps(const std::string& dump, const std::string& code)
    {
        size_t n = 0;
        std::istringstream lines(dump);
        for (std::string line; std::getline(lines, line);) n += line == code || line.rfind(code + " ", 0) == 0;
        return n;
    }
};

// A "T" of the TrueType font that the sample's printer font stands in for prints as a printer-font run and is
// drawn back upright: its ink stands on the baseline, the bar at the top across the whole glyph, the stem alone
// below it.
TEST_F(PrintedPageTest, PrinterFontTextStandsUprightOnItsBaseline)
{
    std::ifstream in(SourceDir() + "/tests/fonts/DejaVuSans.ttf", std::ios::binary);
    const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(program.empty());
    // 72-point "T" with its baseline 100 points below the top of the page, from 100 points in.
    std::vector<std::string> objects =
        A4Page("BT /F1 72 Tf 0 0 0 rg 100 742 Td (T) Tj ET\n", "/Font << /F1 5 0 R >>");
    objects.push_back(
        "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 84 /LastChar 84 /Widths [610] "
        "/Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>");
    objects.push_back(
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 "
        "/Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 7 0 R >>");
    objects.push_back("<< /Length " + std::to_string(program.size()) + " /Length1 " + std::to_string(program.size()) +
                      " >>\nstream\n" + program + "\nendstream");
    std::string dump;
    const Page page = PrintAndDraw(objects, "", &dump);
    ASSERT_EQ(page.height, 842);
    // A run of the printer's font, not glyphs of the document's.
    EXPECT_EQ(CountOps(dump, "DA"), 1u) << dump;
    EXPECT_EQ(CountOps(dump, "DD") + CountOps(dump, "Dd") + CountOps(dump, "DC") + CountOps(dump, "Dc"), 1u) << dump;
    EXPECT_EQ(CountOps(dump, "DH") + CountOps(dump, "DL") + CountOps(dump, "DE"), 0u) << dump;

    // The ink's box around the glyph's place.
    int left = 1000, right = -1, top = 1000, bottom = -1;
    for (int y = 20; y < 200; ++y)
        for (int x = 60; x < 220; ++x)
            if (page.Ink(x, y)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "no ink";
    // On the baseline, a cap height (0.729 em, 52 points) tall; upside down it would hang below the baseline.
    EXPECT_NEAR(bottom, 100, 3);
    EXPECT_NEAR(top, 100 - 52, 4);
    const int width = right - left + 1, height = bottom - top + 1;
    EXPECT_GT(width, 30);
    auto inkInRow = [&](int y) {
        int n = 0;
        for (int x = left; x <= right; ++x) n += page.Ink(x, y);
        return n;
    };
    // The bar: the top rows are inked across most of the glyph; the stem: the bottom half's rows only narrowly.
    int widest = 0;
    for (int y = top; y < top + height / 8; ++y) widest = std::max(widest, inkInRow(y));
    EXPECT_GT(widest, width * 3 / 4);
    for (int y = top + height / 2; y <= bottom; ++y) EXPECT_LT(inkInRow(y), width / 3) << "row " << y;
}

// Every page of a text manual, printed at 600 dpi and drawn back at 100 dpi, stands beside MuPDF's own drawing of
// the document at 100 dpi at 25 dB or more: the glyphs' thin stems and hyphens show as the share of the pixel they
// cover, as MuPDF's anti-aliased drawing shows them, instead of vanishing where a sample missed them.
TEST_F(PrintCommandTest, AManualDrawnBackAt100DpiStandsBesideTheReader)
{
    const std::string manual = SourceDir() + "/tests/host/documents/manual.pdf";
    const std::string file = root_.Path() + "/manual.rkq", pages = root_.Path() + "/manual";
    std::string out;
    ASSERT_EQ(Print("'QV Sample' '" + manual + "' -o '" + file + "' PaperSize=A4 Resolution=600dpi", &out), 0) << out;
    ASSERT_EQ(RunHost(root_.Path(), "rkq render '" + file + "' -o '" + pages + "' --printer 'QV Sample' --dpi 100",
                      &out),
              0)
        << out;
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        std::vector<uint8_t> drawn, reference;
        int width = 0, height = 0;
        char name[32];
        std::snprintf(name, sizeof name, "/page-%03d.png", page);
        ASSERT_TRUE(ReadPngRgb(pages + name, &drawn, &width, &height));
        std::string error;
        ASSERT_TRUE(qvp::pdf::RenderReference(manual, page, {100, 100}, {width, height}, &reference, &error))
            << error;
        EXPECT_GE(PsnrRgb(drawn, reference, width, {0, 0, width, height}), 25);
    }
}

// Colours stay colours under the sample's default output colour: a red and a blue rectangle, and an image of a
// red and a blue pixel, come back red and blue, not grey.
TEST_F(PrintedPageTest, RedAndBlueStayInColour)
{
    const std::string pixels("\xFF\x00\x00\x00\x00\xFF", 6);
    std::vector<std::string> objects =
        A4Page("q 1 0 0 rg 100 700 80 40 re f 0 0 1 rg 200 700 80 40 re f Q\nq 180 0 0 60 100 600 cm /Im1 Do Q\n",
               "/XObject << /Im1 5 0 R >>");
    objects.push_back(
        "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length 6 "
        ">>\nstream\n" +
        pixels + "\nendstream");
    std::string dump;
    const Page page = PrintAndDraw(objects, "", &dump);
    ASSERT_EQ(page.height, 842);
    auto isRed = [&](int x, int y) {
        return page.At(x, y)[0] > 200 && page.At(x, y)[1] < 60 && page.At(x, y)[2] < 60;
    };
    auto isBlue = [&](int x, int y) {
        return page.At(x, y)[0] < 60 && page.At(x, y)[1] < 60 && page.At(x, y)[2] > 200;
    };
    // The rectangles: 842 - 740 = 102 to 142 from the top.
    EXPECT_TRUE(isRed(140, 122));
    EXPECT_TRUE(isBlue(240, 122));
    // The image: 182 to 242 from the top, its left pixel red, its right one blue.
    EXPECT_TRUE(isRed(145, 212));
    EXPECT_TRUE(isBlue(235, 212));
}

// An image drawn mirrored or turned prints so in its own place. Copies of a 2 x 2 image (red and blue above, green
// and black below), 100 x 60 points: as it is at (100, 82) from the top left, mirrored left to right at (250, 82),
// top to bottom at (100, 282), and both ways at (250, 282); turned a quarter turn counter-clockwise, 60 x 100
// points at (400, 82), and turned and mirrored at (400, 282).
TEST_F(PrintedPageTest, MirroredAndTurnedImagesPrintSoInTheirPlace)
{
    const std::string pixels("\xFF\x00\x00\x00\x00\xFF\x00\xFF\x00\x00\x00\x00", 12);
    std::vector<std::string> objects = A4Page(
        "q 100 0 0 60 100 700 cm /Im1 Do Q\nq -100 0 0 60 350 700 cm /Im1 Do Q\n"
        "q 100 0 0 -60 100 560 cm /Im1 Do Q\nq -100 0 0 -60 350 560 cm /Im1 Do Q\n"
        "q 0 100 -60 0 460 660 cm /Im1 Do Q\nq 0 100 60 0 400 460 cm /Im1 Do Q\n",
        "/XObject << /Im1 5 0 R >>");
    objects.push_back(
        "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length 12 "
        ">>\nstream\n" +
        pixels + "\nendstream");
    std::string dump;
    const Page page = PrintAndDraw(objects, "", &dump);
    ASSERT_EQ(page.height, 842);
    auto colour = [&](int x, int y) {
        const uint8_t* c = page.At(x, y);
        auto high = [](uint8_t v) { return v > 200; };
        auto low = [](uint8_t v) { return v < 60; };
        if (high(c[0]) && low(c[1]) && low(c[2])) return 'R';
        if (low(c[0]) && high(c[1]) && low(c[2])) return 'G';
        if (low(c[0]) && low(c[1]) && high(c[2])) return 'B';
        if (low(c[0]) && low(c[1]) && low(c[2])) return 'K';
        if (high(c[0]) && high(c[1]) && high(c[2])) return 'W';
        return '?';
    };
    const struct {
        int left, top, width, height;
        const char* quarters;  // top left, top right, bottom left, bottom right
    } copies[] = {{100, 82, 100, 60, "RBGK"},  {250, 82, 100, 60, "BRKG"}, {100, 282, 100, 60, "GKRB"},
                  {250, 282, 100, 60, "KGBR"}, {400, 82, 60, 100, "BKRG"}, {400, 282, 60, 100, "KBGR"}};
    for (const auto& c : copies) {
        std::string seen;
        const int w = c.width, h = c.height;
        for (int y : {c.top + h / 4, c.top + 3 * h / 4})
            for (int x : {c.left + w / 4, c.left + 3 * w / 4}) seen += colour(x, y);
        EXPECT_EQ(seen, c.quarters) << "the copy at (" << c.left << ", " << c.top << ")";
        // Just outside its place, the paper.
        EXPECT_EQ(colour(c.left - 3, c.top + h / 4), 'W');
        EXPECT_EQ(colour(c.left + w + 3, c.top + h / 4), 'W');
        EXPECT_EQ(colour(c.left + w / 4, c.top - 3), 'W');
        EXPECT_EQ(colour(c.left + w / 4, c.top + h + 3), 'W');
    }
}

// Under the sample's image compression, "Photo" by default, a photograph goes as JPEG and comes back within a few
// levels of its colours; "Lossless" sends it by the row codec, "Off" as its 64 x 48 x 3 bytes. The image is a
// gradient (red 4 a column, green 5 a row, blue 128) 256 x 192 points at 100 points from the top left.
TEST_F(PrintedPageTest, PhotographsGoAsJpegUnderTheSamplesDefault)
{
    std::string pixels;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) pixels += {char(x * 4), char(y * 5), char(128)};
    std::vector<std::string> objects = A4Page("q 256 0 0 192 100 550 cm /Im1 Do Q\n", "/XObject << /Im1 5 0 R >>");
    objects.push_back(
        "<< /Type /XObject /Subtype /Image /Width 64 /Height 48 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " +
        std::to_string(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream");
    const struct {
        const char* setting;
        const char* header;
        int tolerance;
    } cases[] = {
        {nullptr, "fmt=5 bpc=8 method=4 ", 12},
        {"Lossless", "fmt=4 bpc=8 method=8 ", 0},
        {"Off", "fmt=4 bpc=8 method=1 bytes=9216\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "default");
        std::string out;
        if (c.setting) {
            ASSERT_EQ(RunHost(root_.Path(),
                              std::string("settings 'QV Sample' ImageCompression=") + c.setting + " --scope printer",
                              &out),
                      0)
                << out;
        }
        std::string dump;
        const Page page = PrintAndDraw(objects, "", &dump);
        ASSERT_EQ(page.height, 842);
        EXPECT_NE(dump.find(std::string("w=64 h=48 mask=1 src=2 ") + c.header), std::string::npos) << dump;
        // The middles of a few of the image's pixels, each 4 points square.
        for (const auto& [x, y] : {std::pair{8, 6}, std::pair{32, 24}, std::pair{56, 40}, std::pair{20, 44}}) {
            const uint8_t* got = page.At(100 + x * 4 + 2, 100 + y * 4 + 2);
            EXPECT_NEAR(got[0], x * 4, c.tolerance) << x << "," << y;
            EXPECT_NEAR(got[1], y * 5, c.tolerance) << x << "," << y;
            EXPECT_NEAR(got[2], 128, c.tolerance) << x << "," << y;
        }
    }
}

// An image turned or skewed prints as the document draws it: drawn back by the print-file reader, it matches MuPDF's
// own drawing of the document over its bounds. Copies of a 4 x 4 image of red, blue, green and black quarters,
// 120 x 80 points about their centres: upright, turned 30, 90 and 135 degrees counter-clockwise, skewed by half its
// height, and a stencil mask of three red quarters turned 30 degrees. At 100 dpi the print and MuPDF's drawing differ
// only along the edges, by a pixel where they round them apart (a correct print scores 20 to 28 dB); the copies
// drawn upright into their bounds, as turned images printed before, score 2 to 7 dB where they are turned or
// skewed.
TEST_F(PrintedPageTest, TurnedAndSkewedImagesPrintAsTheDocumentDrawsThem)
{
    constexpr int kDpi = 100;
    constexpr double kBound = 15;  // dB
    struct Copy {
        const char* name;
        double degrees, skew, centreX, centreY;
        bool mask;
    };
    const Copy copies[] = {{"upright", 0, 0, 150, 720, false},     {"30 degrees", 30, 0, 400, 720, false},
                           {"90 degrees", 90, 0, 150, 500, false}, {"135 degrees", 135, 0, 400, 480, false},
                           {"skewed", 0, 0.5, 150, 250, false},    {"mask at 30 degrees", 30, 0, 400, 250, true}};
    std::string content, upright;
    std::vector<PixelRect> bounds;
    for (const Copy& c : copies) {
        // The unit square 120 x 80 points, turned about its centre and skewed along its rows.
        const double a = c.degrees * 3.14159265358979 / 180, w = 120, h = 80;
        const double m[4] = {w * std::cos(a), w * std::sin(a), -h * std::sin(a) + c.skew * h, h * std::cos(a)};
        const double e = c.centreX - (m[0] + m[2]) / 2, f = c.centreY - (m[1] + m[3]) / 2;
        const char* image = c.mask ? "/Mk1" : "/Im1";
        char line[160];
        std::snprintf(line, sizeof line, "q %s %.4f %.4f %.4f %.4f %.4f %.4f cm %s Do Q\n", c.mask ? "1 0 0 rg" : "",
                      m[0], m[1], m[2], m[3], e, f, image);
        content += line;
        const double xs[4] = {e, e + m[0], e + m[2], e + m[0] + m[2]},
                     ys[4] = {f, f + m[1], f + m[3], f + m[1] + m[3]};
        const double left = *std::min_element(xs, xs + 4), right = *std::max_element(xs, xs + 4);
        const double bottom = *std::min_element(ys, ys + 4), top = *std::max_element(ys, ys + 4);
        std::snprintf(line, sizeof line, "q %s %.4f 0 0 %.4f %.4f %.4f cm %s Do Q\n", c.mask ? "1 0 0 rg" : "",
                      right - left, top - bottom, left, bottom, image);
        upright += line;
        // The bounds in pixels from the paper's top left corner.
        const int x0 = int(std::floor(left * kDpi / 72)), y0 = int(std::floor((842 - top) * kDpi / 72));
        bounds.push_back(
            {x0, y0, int(std::ceil(right * kDpi / 72)) - x0, int(std::ceil((842 - bottom) * kDpi / 72)) - y0});
    }
    const std::string red("\xFF\x00\x00", 3), blue("\x00\x00\xFF", 3), green("\x00\xFF\x00", 3), black(3, '\0');
    std::string quarters;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) quarters += y < 2 ? (x < 2 ? red : blue) : (x < 2 ? green : black);
    auto document = [&](const std::string& drawing) {
        std::vector<std::string> objects = A4Page(drawing, "/XObject << /Im1 5 0 R /Mk1 6 0 R >>");
        objects.push_back(
            "<< /Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
            "/Length 48 >>\nstream\n" +
            quarters + "\nendstream");
        // Rows of four 1-bit samples, 0 painting: the top half whole, the bottom half's left.
        objects.push_back(
            "<< /Type /XObject /Subtype /Image /Width 4 /Height 4 /ImageMask true /BitsPerComponent 1 /Length 4 "
            ">>\nstream\n" +
            std::string("\x00\x00\x30\x30", 4) + "\nendstream");
        return objects;
    };

    std::string dump;
    const Page printed = PrintAndDraw(document(content), "", &dump, kDpi);
    ASSERT_GT(printed.height, 0);
    const Page reference = Reference(PagePdf(), printed, kDpi);
    const std::string wrongPdf = root_.Path() + "/upright.pdf";
    std::ofstream(wrongPdf, std::ios::binary) << PdfOf(document(upright));
    const Page wrong = Reference(wrongPdf, printed, kDpi);
    for (size_t i = 0; i < std::size(copies); ++i) {
        SCOPED_TRACE(copies[i].name);
        const double score = PsnrRgb(printed.rgb, reference.rgb, printed.width, bounds[i]);
        const double upright = PsnrRgb(wrong.rgb, reference.rgb, printed.width, bounds[i]);
        EXPECT_GT(score, kBound);
        if (copies[i].skew != 0 || (copies[i].degrees != 0 && copies[i].degrees != 90)) {
            EXPECT_LT(upright, kBound);
        }
    }
}

// A half-transparent red square over a blue one prints purple where they overlap and pink over the paper, as the
// document mixes them (red / 2 + blue / 2 is (127.5, 0, 127.5); red / 2 over white (255, 127.5, 127.5)), under each
// way the printer takes transparency; so does a half-transparent red disc over the blue, whose bounds outside the
// disc keep what lies there. Top left corners: the blue square (100, 100), 150 points; the red one (175, 175),
// 150 points; the disc's centre (175, 375), radius 60 points, over a blue square (100, 300), 150 points.
TEST_F(PrintedPageTest, HalfTransparentRedOverBluePrintsPurple)
{
    // A circle of four Bézier quarters about (175, 842 - 375).
    const std::string disc =
        "235 467 m 235 500.1 208.1 527 175 527 c 141.9 527 115 500.1 115 467 c 115 433.9 141.9 407 175 407 c "
        "208.1 407 235 433.9 235 467 c h f\n";
    std::vector<std::string> objects =
        A4Page("0 0 1 rg 100 592 150 150 re f 100 392 150 150 re f\n/Half gs 1 0 0 rg 175 517 150 150 re f\n" + disc,
               "/ExtGState << /Half 5 0 R >>");
    objects.push_back("<< /Type /ExtGState /ca 0.5 >>");
    const Probe probes[] = {
        {210, 210, {128, 0, 128}},    // the squares overlap
        {290, 290, {255, 128, 128}},  // the red square over the paper
        {130, 130, {0, 0, 255}},      // the blue square alone
        {175, 375, {128, 0, 128}},    // the disc's centre over blue
        {122, 322, {0, 0, 255}},      // the disc's bounds outside it, over blue
    };
    ExpectColoursUnderEachMethod(objects, probes);
}

// Type 3 glyphs blend as the document mixes them, whether the text is half transparent or a glyph's own drawing is:
// glyph A describes a shape only ("d1", a square of the whole em) and is shown in red at an alpha of a half; glyph
// B paints itself ("d0") in red at an alpha of a half, shown as opaque text. At 150 points over the blue squares of
// HalfTransparentRedOverBluePrintsPurple, top left corners: A (175, 175), B (175, 375).
TEST_F(PrintedPageTest, HalfTransparentType3GlyphsPrintPurpleOverBlue)
{
    std::vector<std::string> objects = A4Page(
        "0 0 1 rg 100 592 150 150 re f 100 392 150 150 re f\n"
        "q /Half gs BT /T3 150 Tf 1 0 0 rg 175 517 Td (A) Tj ET Q\n"
        "BT /T3 150 Tf 0 0 0 rg 175 317 Td (B) Tj ET\n",
        "/ExtGState << /Half 5 0 R >> /Font << /T3 6 0 R >>");
    objects.push_back("<< /Type /ExtGState /ca 0.5 >>");
    objects.push_back(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /sq 7 0 R /own 8 0 R >> /Encoding << /Type /Encoding /Differences [65 /sq /own] >> "
        "/FirstChar 65 /LastChar 66 /Widths [1000 1000] /Resources << /ExtGState << /Half 5 0 R >> >> >>");
    for (const std::string glyph :
         {"1000 0 0 0 1000 1000 d1\n0 0 1000 1000 re f\n", "1000 0 d0\n/Half gs 1 0 0 rg 0 0 1000 1000 re f\n"})
        objects.push_back("<< /Length " + std::to_string(glyph.size()) + " >>\nstream\n" + glyph + "endstream");
    const Probe probes[] = {
        {210, 210, {128, 0, 128}},    // glyph A over blue
        {290, 290, {255, 128, 128}},  // glyph A over the paper
        {130, 130, {0, 0, 255}},      // the blue square alone
        {210, 410, {128, 0, 128}},    // glyph B over blue
        {290, 490, {255, 128, 128}},  // glyph B over the paper
        {130, 330, {0, 0, 255}},      // the blue square alone
    };
    ExpectColoursUnderEachMethod(objects, probes);
}

// A green image whose soft mask keeps only its left half, over a yellow rectangle, under each way the printer
// takes transparency: green on the left, the yellow shows through on the right, nothing turns black.
TEST_F(PrintedPageTest, TransparentPartsOfImagesShowWhatLiesUnderThem)
{
    const std::string green = [] {
        std::string p;
        for (int i = 0; i < 16; ++i) p += std::string("\x00\xC0\x00", 3);
        return p;
    }();
    // Four rows of 255 255 0 0: the left half opaque, the right half transparent.
    const std::string mask = [] {
        std::string m;
        for (int i = 0; i < 4; ++i) m += std::string("\xFF\xFF\x00\x00", 4);
        return m;
    }();
    std::vector<std::string> objects =
        A4Page("q 1 1 0 rg 90 590 220 120 re f Q\nq 200 0 0 100 100 600 cm /Im1 Do Q\n", "/XObject << /Im1 5 0 R >>");
    objects.push_back(
        "<< /Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 6 0 R "
        "/Length 48 >>\nstream\n" +
        green + "\nendstream");
    objects.push_back(
        "<< /Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 16 "
        ">>\nstream\n" +
        mask + "\nendstream");
    // In overlay mode the masked transfer reaches the page through the engine, which hands the plug-in the image's
    // opaque pixels (the alpha blend of "Type1" stretched, the colour key of "Type3" as it is); the merged page
    // shows the same.
    const std::pair<const char*, const char*> runs[] = {{"Type1", ""},
                                                        {"Type2", ""},
                                                        {"Type3", ""},
                                                        {"Type4", ""},
                                                        {"Type1", " OverlayMode=On Duplex=None"},
                                                        {"Type3", " OverlayMode=On Duplex=None"}};
    for (const auto& [method, more] : runs) {
        SCOPED_TRACE(std::string(method) + more);
        std::string dump;
        const Page page = PrintAndDraw(objects, std::string("TransparentProcessMethod=") + method + more, &dump);
        ASSERT_EQ(page.height, 842);
        // The image lies 142 to 242 from the top, 100 to 300 from the left; the rectangle 10 points around it.
        int greenPixels = 0, yellowPixels = 0, other = 0;
        for (int y = 150; y < 235; ++y)
            for (int x = 105; x < 295; ++x) {
                if (x >= 195 && x < 205) continue;  // the mask's edge
                const uint8_t* c = page.At(x, y);
                const bool isGreen = c[0] < 60 && c[1] > 150 && c[2] < 60;
                const bool isYellow = c[0] > 200 && c[1] > 200 && c[2] < 60;
                if (x < 200 ? isGreen : isYellow) (x < 200 ? greenPixels : yellowPixels)++;
                else ++other;
            }
        EXPECT_EQ(other, 0) << "green " << greenPixels << ", yellow " << yellowPixels;
        EXPECT_GT(greenPixels, 0);
        EXPECT_GT(yellowPixels, 0);
        // The yellow around the image is untouched.
        const uint8_t* around = page.At(95, 140);
        EXPECT_TRUE(around[0] > 200 && around[1] > 200 && around[2] < 60);
    }
}

// Overlay mode from the command line: the sample's merge component puts the page over the sample's form (a band of
// (200, 220, 255) across the top 70 points of the sheet), and the printer gets one image of the A5 page at 600 dpi.
// The page is a red rectangle from 300 to 400 points across and 15 to 150 points down.
TEST_F(PrintCommandTest, AnOverlayJobPrintsThePageOverTheForm)
{
    const std::string pdf = root_.Path() + "/red.pdf";
    std::ofstream(pdf, std::ios::binary) << MakePdf({"1 0 0 rg 300 445 100 135 re f"}, 420, 595);
    const std::string file = root_.Path() + "/overlay.rkq";
    std::string out;
    ASSERT_EQ(Print("'QV Sample' '" + pdf + "' -o '" + file + "' PaperSize=A5 OverlayMode=On", &out), 0) << out;
    const std::string bytes = Bytes(file);
    ASSERT_EQ(RunHost(root_.Path(), "rkq dump '" + file + "'", &out), 0) << out;
    // A5 is 1480 x 2100 tenths of a millimetre: 3496 x 4960 pixels at 600 dpi, three bytes each.
    EXPECT_NE(out.find("Cq x=0 y=0 m=[1 0 0 1 0 0] w=3496 h=4960 mask=1 src=2 fmt=4 bpc=8 method=1 bytes=52020480"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("CG"), std::string::npos) << "nothing is drawn beside the merged image";

    qvrkq::RasterOptions options;
    options.dpi = 30;
    options.paperSize = [](uint8_t) { return std::optional<qvrkq::SheetSize>(qvrkq::SheetSize{148, 210}); };
    std::vector<qvrkq::RasterPage> pages;
    qvrkq::RasterizeStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), options,
                           [&](int, const qvrkq::RasterPage& page) { pages.push_back(page); });
    ASSERT_EQ(pages.size(), 1u);
    const auto pixel = [&](double xPoints, double yPoints) {
        const auto x = static_cast<size_t>(xPoints * 30 / 72), y = static_cast<size_t>(yPoints * 30 / 72);
        const uint8_t* p = &pages[0].rgb[(y * pages[0].width + x) * 3];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    // Red over the band, red alone, the band alone, the paper.
    EXPECT_EQ(pixel(350, 40), (std::vector<int>{200, 0, 0}));
    EXPECT_EQ(pixel(350, 110), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(pixel(100, 40), (std::vector<int>{200, 220, 255}));
    EXPECT_EQ(pixel(100, 300), (std::vector<int>{255, 255, 255}));

    // Without its component the job is refused and nothing is written.
    const std::string cfg = root_.Path() + "/drive_c/Windows/System32/spool/drivers/x64/3/qvsample.cfg";
    std::string text = Bytes(cfg);
    const size_t at = text.find("MergeLibrary=qvfmerge.dll");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 25, "MergeLibrary=gone.dll");
    std::ofstream(cfg, std::ios::trunc) << text;
    fs::remove(file);
    EXPECT_EQ(Print("'QV Sample' '" + pdf + "' -o '" + file + "' PaperSize=A5 OverlayMode=On", &out), 1) << out;
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace qvtest
