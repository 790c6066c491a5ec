// "qvhost print" on the installed sample printer: the job's settings as an application's, the document through
// the print core to the rendering plug-in, the job's file or port, the lines it prints and its exit codes.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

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

}  // namespace
}  // namespace qvtest
