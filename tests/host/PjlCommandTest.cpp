// "qvhost pjl" on the sample printer: the header and trailer bytes of a print job under each page description
// language, compared with golden files, hostile names, and the errors of the command.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <regex>
#include <string>

#include "support/SamplePrinter.h"

namespace qvtest {
namespace {

class PjlCommandTest : public SamplePrinterTest {
protected:
    void SetUp() override
    {
        SamplePrinterTest::SetUp();
        std::string out;
        ASSERT_EQ(RunHost(root_.Path(), "platform set clock.fixed 2027-03-14T09:26:53", &out), 0) << out;
        ASSERT_EQ(RunHost(root_.Path(), "platform set clock.tzoffset 60", &out), 0) << out;
    }
    // qvhost pjl with the arguments; what it wrote to standard output alone, byte for byte.
    int Pjl(const std::string& args, std::string* out)
    {
        const std::string cmd =
            "QVPLATFORM_ROOT='" + root_.Path() + "' '" + BinDir() + "/qvhost' pjl " + args + " 2>/dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return -1;
        std::array<char, 4096> buffer;
        out->clear();
        size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) out->append(buffer.data(), n);
        const int status = pclose(p);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// The job-owner helper's host-address attribute names this machine's address, which no golden can hold.
std::string WithoutHostAddress(const std::string& header)
{
    static const std::regex address("@PJL SET JOBATTR=\"[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+\"");
    return std::regex_replace(header, address, "@PJL SET JOBATTR=\"{host address}\"");
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each golden holds the exact bytes of a header and its trailer; QV_UPDATE_GOLDEN=1 rewrites them (each line
// of a rewritten golden is then checked by hand before it is committed). Each language is shown under the
// sample's defaults and under a second state that turns on as many of its lines as the sample allows: a held
// job, another tray, paper and colour, several copies, finishing, booklets and perfect binding, and a
// document name outside ASCII.
TEST_F(PjlCommandTest, SampleHeadersUnderEachLanguage)
{
    struct Case {
        const char* file;
        const char* doc;
        const char* settings;
    };
    const Case cases[] = {
        {"pjl-ps.bin", "Quarterly report.pdf", "PDLKind=PS"},
        {"pjl-pcl.bin", "Quarterly report.pdf", "PDLKind=PCL"},
        {"pjl-rkq.bin", "Quarterly report.pdf", "PDLKind=RKQ pfsst_RQ4520=On WBTOName='Tokyo Office' RMKDName=Kazuo"},
        // A delayed job whose time has passed today, bound with a glued cover, with billing ids chosen.
        {"pjl-ps-2.bin", "Ausgaben Übersicht.pdf",
         "PDLKind=PS JobType=DelayedPrint DelayedPrintTime=2063 AccountIDSelection=BillingID "
         "PageLayout=Booklet BookletLayout=On BindEdge=RightBottom Divide=AutoSubsets SquareFold=On Strength=Strong "
         "BookletTrim=On TrimWidth=150 OffsetStacking=OffsetPerJob TabMarginShift=Shift "
         "OutputOption=FaceUpReverse DeviceSidePreview=On LineWeightAdjustment=1 pfsst_MixSizeSettingPattern=Second "
         "EnablePerfectBinding=True FinishingSize=A5 BodyPaperSize=A4 CoverPaperSize=A3 BindingPosition=RightBind CutMethod=CutMinForeEdge "
         "CoverPaperPrintingOptions=FrontOnly CoverPaperType=Coated1 CoverPaperColor=Auto CoverPaperTray=Tray2 "
         "EnableImagePositionShift=True ImagePositionShift_Height=3 ImagePositionShift_Width=-4 "
         "EnableTrimAngleShift_Fore=True TrimAngleShift_Fore=2 EnableCoverPositionShift=True "
         "CoverPositionShift_Vertical=5 CoverPositionShift_Horizontal=-6"},
        // A secure job with its pass code: another tray, paper and colour, three collated copies on both sides
        // bound on the long edge, two staples and two holes on the left, the side tray in reverse order.
        {"pjl-pcl-2.bin", "Ausgaben Übersicht.pdf",
         "PDLKind=PCL JobType=SecurePrint SecurePrintPasscode=4711 InputBin=Tray2 PaperType=Recycled "
         "BypassPaperType=Thick1 PaperColor=Yellow BypassFeedOrientation=Landscape Copies=3 Duplex=DuplexLongEdge PJLCollate=On "
         "DeviceCollate=True Separators=Tray1 SubstituteTray=Nearest SkipBlankPages=On PJLOutputBin=SIDETRAY "
         "PageOrder=BackToFront StapleInMenu=Staple2 2Staple=P_L_L_T PunchHoleInMenu=2Hole "
         "OffsetStacking=OffsetPerSet OutputOption=Auto InterposerPaperType=TabStock LineWeightAdjustment=-2"},
        // A sample job in UTF-8: a folded and trimmed booklet in subsets, transparency inserts with printed
        // slip sheets, accounting off, and the two name attributes in Japanese.
        {"pjl-rkq-2.bin", "四半期報告書.pdf",
         "PDLKind=RKQ pfsst_PJLUTF8=On JobType=SamplePrint AccountingSystem=None PageLayout=Booklet "
         "BookletFinishing=FoldAndStaple Divide=AutoSubsets MaxBookletNumber=MaxBookletNum_10 "
         "BindEdge=RightBottom ZFoldHalfSheet=On ZFoldHalfSheetOrientation=RightBind SquareFold=On "
         "Strength=Stronger BookletTrim=On OffsetStacking=OffsetPerJob OHPInsertEnabled=On OHPInsertPrint=Printed "
         "OHPPaperTray=Tray3 BannerSheet=StartPage DeviceSidePreview=Device pfsst_RQ4520=On "
         "WBTOName='東京オフィス' RMKDName='山田'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string header;
        ASSERT_EQ(Pjl("'QV Sample' --doc '" + std::string(c.doc) + "' --user ann --host WS7 " + c.settings, &header),
                  0);
        header = WithoutHostAddress(header);
        const std::string golden = SourceDir() + "/tests/host/golden/" + c.file;
        if (const char* update = std::getenv("QV_UPDATE_GOLDEN"); update && std::string(update) == "1") {
            std::ofstream(golden, std::ios::binary | std::ios::trunc) << header;
            continue;
        }
        EXPECT_EQ(header, ReadFile(golden));
    }
}

TEST_F(PjlCommandTest, HostileNamesAddNoCommand)
{
    // A document and user name that try to end their line, and one that holds the universal exit sequence.
    std::string header;
    ASSERT_EQ(Pjl("'QV Sample' PDLKind=PCL --doc \"$(printf 'Report\\042\\r\\n@PJL SET COPIES=99')\" "
                  "--user \"$(printf 'ann\\033%%-12345X@PJL EOJ')\" --host \"$(printf 'WS7\\n@PJL RESET')\"",
                  &header),
              0);
    const std::string trailer = "\x1b%-12345X@PJL EOJ\n";
    ASSERT_GT(header.size(), trailer.size() + 9);
    EXPECT_EQ(header.substr(header.size() - trailer.size()), trailer);
    const std::string body = header.substr(9, header.size() - trailer.size() - 9);
    EXPECT_EQ(body.find('\x1b'), std::string::npos);
    EXPECT_EQ(body.find('\r'), std::string::npos);
    for (size_t at = 0; at < body.size();) {
        const size_t end = body.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = body.substr(at, end - at);
        // Every line is one the header is made of: a setting, the job's mode, its language or one of the
        // PCL header's comments (date, time, document name).
        EXPECT_TRUE(line.rfind("@PJL SET ", 0) == 0 || line.rfind("@PJL JOB MODE=", 0) == 0 ||
                    line.rfind("@PJL ENTER LANGUAGE=", 0) == 0 || line.rfind("@PJL COMMENT DATE=", 0) == 0 ||
                    line.rfind("@PJL COMMENT TIME=", 0) == 0 || line.rfind("@PJL COMMENT DNAME=", 0) == 0)
            << line;
        at = end + 1;
    }
    EXPECT_NE(body.find("@PJL SET JOBATTR=\"@LUNA=ann?%-12345X@PJL EOJ\"\n"), std::string::npos) << body;
}

TEST_F(PjlCommandTest, PostScriptHeaderKeepsHostileNamesOutOfTheJobInformationBlock)
{
    std::string header;
    ASSERT_EQ(Pjl("'QV Sample' PDLKind=PS --doc \"$(printf 'Report\\r\\n@PJL COMMENT QVJOBINFO END\\r\\n')\" "
                  "--user \"$(printf 'ann\\n@PJL COMMENT QVJOBINFO END')\" --host \"$(printf 'WS7\\033%%-12345X')\"",
                  &header),
              0);
    // The block is whole: VERSION, BEGIN, its lines, and one END line, which a stored form file's reader finds
    // as the text after a line feed; every line of the header ends with CR LF.
    const std::string end = "\n@PJL COMMENT QVJOBINFO END\r\n";
    const size_t at = header.find(end);
    ASSERT_NE(at, std::string::npos) << header;
    EXPECT_EQ(header.find(end, at + 1), std::string::npos) << header;
    const size_t begin = header.find("\r\n@PJL COMMENT QVJOBINFO VERSION=1.5.0\r\n@PJL COMMENT QVJOBINFO BEGIN\r\n");
    ASSERT_NE(begin, std::string::npos) << header;
    EXPECT_LT(begin, at);
    for (size_t i = 0; i < header.size(); ++i) {
        if (header[i] == '\n') {
            EXPECT_TRUE(i > 0 && header[i - 1] == '\r') << i;
        }
        if (header[i] == '\r') {
            EXPECT_TRUE(i + 1 < header.size() && header[i + 1] == '\n') << i;
        }
    }
    // The universal exit sequence opens the header and the trailer, and nowhere else.
    EXPECT_EQ(std::count(header.begin(), header.end(), '\x1b'), 2) << header;
}

// The sample lets a host name hold the printable ASCII characters (20 to 7E) but the quotation mark (22) and the
// backslash (5C); a name holding any other goes to the printer as "UnknownHost".
TEST_F(PjlCommandTest, HostNamesOutsideTheSamplesCharactersAreReplaced)
{
    const struct {
        const char* host;  // a printf format
        const char* sent;
    } cases[] = {
        {"PC1", "PC1"},
        {"~PC 1", "~PC 1"},           // both ends of the range
        {"PC\\0421", "UnknownHost"},  // "
        {"PC\\1341", "UnknownHost"},  // backslash
        {"PC\\1771", "UnknownHost"},  // DEL, past the range
    };
    for (const auto& c : cases) {
        std::string header;
        ASSERT_EQ(Pjl(std::string("'QV Sample' PDLKind=PCL --host \"$(printf '") + c.host + "')\"", &header), 0)
            << c.host;
        EXPECT_NE(header.find(std::string("\n@PJL SET JOBATTR=\"@CNAM=") + c.sent + "\"\n"), std::string::npos)
            << c.host << "\n"
            << header;
    }
}

TEST_F(PjlCommandTest, Errors)
{
    std::string out;
    EXPECT_EQ(RunHost(root_.Path(), "pjl 'No Such Printer'", &out), 1);
    EXPECT_NE(out.find("No Such Printer"), std::string::npos) << out;
    EXPECT_EQ(RunHost(root_.Path(), "pjl 'QV Sample' NoSuchFeature=On", &out), 1);
    EXPECT_NE(out.find("NoSuchFeature"), std::string::npos) << out;
    EXPECT_EQ(RunHost(root_.Path(), "pjl 'QV Sample' PDLKind=Nope", &out), 1);
    EXPECT_EQ(RunHost(root_.Path(), "pjl", &out), 2);
    // A failed run writes nothing to standard output.
    EXPECT_EQ(Pjl("'QV Sample' PDLKind=Nope", &out), 1);
    EXPECT_EQ(out, "");
}

// Special-pages records in the dialog's layout: a 4-byte count, the records, the end byte.
std::string SpecialPagesFile(const std::string& path, std::initializer_list<std::string> records, bool end = true)
{
    std::string blob(4, '\0');
    blob[0] = static_cast<char>(records.size());
    for (const auto& r : records) blob += r;
    if (end) blob += '\0';
    std::ofstream(path, std::ios::binary | std::ios::trunc) << blob;
    return path;
}

std::string U16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// kind, 14, option, size, colour, type, cover printing, inserter, units, length, width
std::string CoverRecord(char kind, unsigned size, char printing, char inserter = 0, unsigned length = 0,
                        unsigned width = 0)
{
    return std::string{kind, 14, 1} + U16(size) + std::string{0, 0, printing, inserter, 0} + U16(length) + U16(width);
}

// 3, 17, position, size, colour, type, inserter, units, count, after page, length, width
std::string InsertRecord(char position, unsigned afterPage, char inserter = 0)
{
    return std::string{3, 17, position} + U16(0) + std::string{0, 0, inserter, 0} + U16(1) + U16(afterPage) + U16(0) +
           U16(0);
}

std::string ExceptionRecord(unsigned first, unsigned last)
{
    return std::string{4, 16} + U16(0) + std::string{2, 1, 1, 0} + U16(first) + U16(last) + U16(0) + U16(0);
}

// The ticket of the sample's vocabulary, line by line (joined with CR LF), as the printer expects it.
std::string TicketOf(std::initializer_list<const char*> entryLines)
{
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<qjtf version=\"1.0\" cpss-version=\"2.06\" xml:lang=\"en-US\">\r\n\t<job-template-attributes>";
    for (const char* line : entryLines) text += std::string("\r\n") + line;
    return text + "\r\n\t</job-template-attributes>\r\n</qjtf>";
}

TEST_F(PjlCommandTest, RenderHeaderBeginsWithTheSpecialPagesTicket)
{
    const std::string args = "'QV Sample' --render --user ann --host WS7 PDLKind=PCL ";
    std::string header;
    ASSERT_EQ(Pjl(args, &header), 0);
    header = WithoutHostAddress(header);
    ASSERT_EQ(header.rfind("\x1b%-12345X@PJL", 0), 0u);
    // The render header has no trailer.
    EXPECT_EQ(header.find("@PJL EOJ"), std::string::npos);
    const std::string dir = root_.Path() + "/";
    struct Case {
        const char* what;
        std::string file;
        const char* settings;
        std::string ticket;  // empty: the header alone
    };
    const Case cases[] = {
        {"front cover, A4 white plain, printed on the front",
         SpecialPagesFile(dir + "front.bin", {CoverRecord(1, 0, 1)}), "",
         TicketOf({"\t\t<cover-front syntax=\"collection\">",
                   "\t\t\t<cover-type syntax=\"keyword\">print-front</cover-type>",
                   "\t\t\t<media-col syntax=\"collection\">",
                   "\t\t\t\t<media-type syntax=\"keyword\">stationery</media-type>",
                   "\t\t\t\t<media-color syntax=\"keyword\">white</media-color>",
                   "\t\t\t\t<media-size syntax=\"collection\">",
                   "\t\t\t\t\t<x-dimension syntax=\"integer\">21000</x-dimension>",
                   "\t\t\t\t\t<y-dimension syntax=\"integer\">29700</y-dimension>", "\t\t\t\t</media-size>",
                   "\t\t\t</media-col>", "\t\t</cover-front>"})},
        {"booklet drops the back cover; inserter On; position Before; custom size",
         SpecialPagesFile(dir + "booklet.bin",
                          {CoverRecord(1, 3, 2, 0, 2970, 2100), CoverRecord(2, 0, 0), InsertRecord(1, 5, 1)}),
         "BookletLayout=On",
         TicketOf({"\t\t<cover-front syntax=\"collection\">",
                   "\t\t\t<cover-type syntax=\"keyword\">print-both</cover-type>",
                   "\t\t\t<media-col syntax=\"collection\">",
                   "\t\t\t\t<media-type syntax=\"keyword\">stationery</media-type>",
                   "\t\t\t\t<media-color syntax=\"keyword\">white</media-color>",
                   "\t\t\t\t<media-size syntax=\"collection\">",
                   "\t\t\t\t\t<x-dimension syntax=\"integer\">21000</x-dimension>",
                   "\t\t\t\t\t<y-dimension syntax=\"integer\">29700</y-dimension>",
                   "\t\t\t\t</media-size>",
                   "\t\t\t</media-col>",
                   "\t\t</cover-front>",
                   "\t\t<insert-sheet syntax=\"1setOf\">",
                   "\t\t\t<value syntax=\"collection\">",
                   "\t\t\t\t<insert-after-page-number syntax=\"integer\">0</insert-after-page-number>",
                   "\t\t\t\t<insert-count syntax=\"integer\">1</insert-count>",
                   "\t\t\t\t<media-col syntax=\"collection\">",
                   "\t\t\t\t\t<media-type syntax=\"name\">interposer</media-type>",
                   "\t\t\t\t</media-col>",
                   "\t\t\t</value>",
                   "\t\t</insert-sheet>"})},
        {"an exception on recycled blue paper, long edge",
         SpecialPagesFile(dir + "exception.bin", {ExceptionRecord(2, 4)}), "",
         TicketOf({"\t\t<page-overrides syntax=\"1setOf\">",
                   "\t\t\t<value syntax=\"collection\">",
                   "\t\t\t\t<input-documents syntax=\"1setOf\">",
                   "\t\t\t\t\t<value syntax=\"rangeOfInteger\">",
                   "\t\t\t\t\t\t<lower-bound syntax=\"integer\">1</lower-bound>",
                   "\t\t\t\t\t\t<upper-bound syntax=\"integer\">1</upper-bound>",
                   "\t\t\t\t\t</value>",
                   "\t\t\t\t</input-documents>",
                   "\t\t\t\t<pages syntax=\"1setOf\">",
                   "\t\t\t\t\t<value syntax=\"rangeOfInteger\">",
                   "\t\t\t\t\t\t<lower-bound syntax=\"integer\">2</lower-bound>",
                   "\t\t\t\t\t\t<upper-bound syntax=\"integer\">4</upper-bound>",
                   "\t\t\t\t\t</value>",
                   "\t\t\t\t</pages>",
                   "\t\t\t\t<sides syntax=\"keyword\">two-sided-long-edge</sides>",
                   "\t\t\t\t<media-col syntax=\"collection\">",
                   "\t\t\t\t\t<media-type syntax=\"keyword\">stationery-recycled</media-type>",
                   "\t\t\t\t\t<media-color syntax=\"keyword\">blue</media-color>",
                   "\t\t\t\t\t<media-size syntax=\"collection\">",
                   "\t\t\t\t\t\t<x-dimension syntax=\"integer\">21000</x-dimension>",
                   "\t\t\t\t\t\t<y-dimension syntax=\"integer\">29700</y-dimension>",
                   "\t\t\t\t\t</media-size>",
                   "\t\t\t\t</media-col>",
                   "\t\t\t</value>",
                   "\t\t</page-overrides>"})},
        {"a zero length byte", SpecialPagesFile(dir + "zero.bin", {InsertRecord(0, 5).replace(1, 1, 1, '\0')}), "",
         ""},
        {"an unknown kind", SpecialPagesFile(dir + "kind.bin", {std::string(14, '\x07')}), "", ""},
        {"no end byte", SpecialPagesFile(dir + "open.bin", {CoverRecord(1, 0, 1)}, false), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out;
        ASSERT_EQ(Pjl(args + "pfsst_QJTF_SpecialPages=ON --special-pages '" + c.file + "' " + c.settings, &out), 0);
        out = WithoutHostAddress(out);
        if (std::string(c.settings).empty()) {
            EXPECT_EQ(out, c.ticket + header);
        } else {
            // Booklet settings change the PJL part as well; the ticket comes first all the same.
            EXPECT_EQ(out.substr(0, c.ticket.size()), c.ticket);
            EXPECT_EQ(out.find("\x1b%-12345X@PJL"), c.ticket.size());
        }
    }
    // The switch must be exactly "ON".
    std::string out;
    ASSERT_EQ(Pjl(args + "--special-pages '" + dir + "front.bin'", &out), 0);
    EXPECT_EQ(WithoutHostAddress(out), header);
    EXPECT_EQ(RunHost(root_.Path(), "pjl 'QV Sample' --special-pages '" + dir + "front.bin'", &out), 2);
    EXPECT_EQ(RunHost(root_.Path(), "pjl 'QV Sample' --render --special-pages '" + dir + "missing.bin'", &out), 2);
}

}  // namespace
}  // namespace qvtest
