// "qvhost pjl" on the sample printer: the header and trailer bytes of a print job under each page description
// language, compared with golden files, hostile names, and the errors of the command.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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
// of a rewritten golden is then checked by hand before it is committed).
TEST_F(PjlCommandTest, SampleHeadersUnderEachLanguage)
{
    struct Case {
        const char* file;
        const char* settings;
    };
    const Case cases[] = {
        {"pjl-ps.bin", "PDLKind=PS"},
        {"pjl-pcl.bin", "PDLKind=PCL"},
        {"pjl-rkq.bin", "PDLKind=RKQ pfsst_RQ4520=On WBTOName='Tokyo Office' RMKDName=Kazuo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string header;
        ASSERT_EQ(Pjl("'QV Sample' --doc 'Quarterly report.pdf' --user ann --host WS7 " + std::string(c.settings),
                      &header),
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
        if (header[i] == '\n') EXPECT_TRUE(i > 0 && header[i - 1] == '\r') << i;
        if (header[i] == '\r') EXPECT_TRUE(i + 1 < header.size() && header[i + 1] == '\n') << i;
    }
    // The universal exit sequence opens the header and the trailer, and nowhere else.
    EXPECT_EQ(std::count(header.begin(), header.end(), '\x1b'), 2) << header;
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

}  // namespace
}  // namespace qvtest
