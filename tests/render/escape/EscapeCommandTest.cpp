// "qvhost escape" and the escape options of "qvhost print" on the installed sample printer: the lines and exit
// codes of the steps, and a hand-over file or stream that changes the job as the document events would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/jcl/JobInfoRecord.h"
#include "support/SamplePdf.h"
#include "support/SamplePrinter.h"

namespace qvtest {
namespace {

// Four bytes of a number, little-endian.
std::string EscLe32(uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}

// A stream of {id, data} records as the document events write it.
std::string EscRecordStream(const std::vector<std::pair<uint32_t, std::string>>& records)
{
    std::string s =
        EscLe32(0xFFFFFFFE) + EscLe32(12) + EscLe32(0x10000) + EscLe32(uint32_t(records.size())) + EscLe32(0);
    for (const auto& [id, data] : records) {
        s += EscLe32(id) + EscLe32(static_cast<uint32_t>(data.size())) + data;
        while (s.size() % 4) s.push_back('\0');
    }
    return s + EscLe32(0xFFFFFFFF) + EscLe32(0);
}

class EscapeCommandTest : public SamplePrinterTest {
protected:
    void SetUp() override
    {
        SamplePrinterTest::SetUp();
        std::string out;
        ASSERT_EQ(RunHost(root_.Path(), "platform set clock.fixed 2026-12-15T10:00:00", &out), 0) << out;
        blank_ = root_.Path() + "/blank.pdf";
        std::ofstream(blank_, std::ios::binary) << MakePdf({""}, 595, 842);
    }
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = root_.Path() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string Bytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Prints the blank page to a file of that name; its bytes, empty when the print failed.
    std::string PrintBlank(const std::string& name, const std::string& more)
    {
        const std::string file = root_.Path() + "/" + name;
        std::string out;
        EXPECT_EQ(RunHost(root_.Path(), "print 'QV Sample' '" + blank_ + "' -o '" + file + "' " + more, &out), 0)
            << out;
        return Bytes(file);
    }

    std::string blank_;
};

// Each step gives "CODE RESULT [OUTPUT-HEX]": the code as written, the result signed, the whole zero-filled output.
TEST_F(EscapeCommandTest, StepsGiveOneLineEach)
{
    const std::string input = Write("query.bin", std::string("\x02\0\0\0\0\0\0\0", 8));
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(),
                      "escape 'QV Sample' 8:6a445051 8:6f445051 QPDo QPDm:0200000000000000:8 "
                      "QPDm:020000000000000000000000:4 1364214893:0600000000000000:8 QPDl:01000000 "
                      "0x5150446C:0100000000000000 QPDm:@" +
                          input + ":8 QPDm:0300000000000000:0",
                      &out),
              0)
        << out;
    // QPDm is 0x5150446D = 1364214893; the DEVMODE's size is only asked for (no output).
    const std::string expected =
        "8 1\n"
        "8 0\n"
        "QPDo 0\n"
        "QPDm 8 0000000000000000\n"
        "QPDm -1 00000000\n"
        "1364214893 8 0000000000000000\n"
        "QPDl -1\n"
        "0x5150446C 1\n"
        "QPDm 8 0200000000000000\n";
    ASSERT_EQ(out.substr(0, expected.size()), expected) << out;
    EXPECT_EQ(out.rfind("QPDm ", expected.size()), expected.size()) << out;

    struct Case {
        std::string args;
        int code;
    };
    const Case cases[] = {{"'QV Sample'", 2},
                          {"'QV Sample' QPD", 2},
                          {"'QV Sample' QPDm:ABCD", 2},
                          {"'QV Sample' QPDm:abc", 2},
                          {"'QV Sample' 0x1FFFFFFFF", 2},
                          {"'QV Sample' QPDm::x", 2},
                          {"'QV Sample' QPDm:@/no/such/file", 2},
                          {"'No Such Printer' QPDo", 1},
                          {"'QV Sample' ColorMode=Nothing QPDo", 1}};
    for (const Case& c : cases) EXPECT_EQ(RunHost(root_.Path(), "escape " + c.args, &out), c.code) << c.args << out;
}

// A hand-over file for the unannounced job changes its settings and its job record, and the header shows them:
// the job equals one printed with the same setting from the sheet, and carries the handed-over user name.
TEST_F(EscapeCommandTest, AHandOverFileChangesTheJob)
{
    const std::string pairs("Duplex\0DuplexLongEdge\0\0", 23);
    const std::string plain = PrintBlank("plain.rkq", "");
    const std::string duplex = PrintBlank("duplex.rkq", "Duplex=DuplexLongEdge");
    ASSERT_FALSE(plain.empty());
    ASSERT_NE(plain, duplex);
    const std::string settings = Write("settings.qds", EscRecordStream({{0x2001, pairs}}));
    EXPECT_EQ(PrintBlank("handed.rkq", "--handover '" + settings + "'"), duplex);
    // The same stream sent by escape after the start of an announced job.
    EXPECT_EQ(PrintBlank("streamed.rkq", "--stream '" + settings + "'"), duplex);

    Qvpf::CJobInfoRecord record;
    record.SetUtf8(true);
    record.Reset();
    ASSERT_TRUE(record.SetString(Qvpf::kUserName, "handedover"));
    std::vector<BYTE> blob(record.GetBlobSize());
    ASSERT_EQ(record.Serialize(blob.data(), blob.size()), blob.size());
    const std::string job = Write("job.qds", EscRecordStream({{0x1002, std::string(blob.begin(), blob.end())}}));
    EXPECT_NE(PrintBlank("owner.rkq", "--handover '" + job + "'").find("handedover"), std::string::npos);
    EXPECT_EQ(plain.find("handedover"), std::string::npos);
}

// Escapes at their points of the job: before the start the job is not announced, after it it was started.
TEST_F(EscapeCommandTest, PrintSendsEscapesAtTheirPoints)
{
    const std::string file = root_.Path() + "/out.rkq";
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(),
                      "print 'QV Sample' '" + blank_ + "' -o '" + file +
                          "' --escape page-1=QPDm:0600000000000000:8 --escape before-start=QPDl:0100000000000000 "
                          "--escape after-start=QPDm:0200000000000000:8",
                      &out),
              0)
        << out;
    EXPECT_EQ(out.substr(0, out.find(file)), "QPDl 1\nQPDm 8 0000000000000000\nQPDm 8 0100000000000000\n") << out;
    const char* bad[] = {"--escape start=QPDo", "--escape page-0=QPDo", "--escape QPDo", "--stream /no/such/file",
                         "--stream a --handover b"};
    for (const char* b : bad)
        EXPECT_EQ(RunHost(root_.Path(), "print 'QV Sample' '" + blank_ + "' " + b, &out), 2) << b << out;
}

}  // namespace
}  // namespace qvtest
