// "qvhost jobinfo" on the sample printer: a print job's record filled and shown, written as a blob and read
// back, and blobs that are refused.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "support/SamplePrinter.h"

namespace qvtest {
namespace {

class JobInfoCommandTest : public SamplePrinterTest {};

TEST_F(JobInfoCommandTest, FilledRecordShowsTheJobAndReadsBackFromItsBlob)
{
    std::string shown;
    ASSERT_EQ(RunHost(root_.Path(), "jobinfo 'QV Sample' --doc 'Budget \"2027\".xls' --user Ann --host ws7", &shown),
              0)
        << shown;
    EXPECT_NE(shown.find("2 document: \"Budget \\\"2027\\\".xls\"\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("3 user: \"Ann\"\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("4 printer: \"QV Sample\"\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("5 host: \"ws7\"\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("8 n-up: 1\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("17 job type: \"NormalPrint\"\n"), std::string::npos) << shown;

    const std::string blob = root_.Path() + "/job.bin";
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(),
                      "jobinfo 'QV Sample' --doc 'Budget \"2027\".xls' --user Ann --host ws7 -o '" + blob + "'",
                      &out),
              0)
        << out;
    std::string read;
    ASSERT_EQ(RunHost(root_.Path(), "jobinfo --read '" + blob + "'", &read), 0) << read;
    // The same members; the written job was the printer's second.
    EXPECT_EQ(read.substr(0, read.find('\n') + 1), "1 job id: 2\n");
    EXPECT_EQ(read.substr(read.find('\n')), shown.substr(shown.find('\n')));
}

TEST_F(JobInfoCommandTest, DamagedBlobsAndBadUseAreRefused)
{
    const std::string blob = root_.Path() + "/job.bin";
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "jobinfo 'QV Sample' -o '" + blob + "'", &out), 0) << out;
    std::string bytes;
    {
        std::ifstream in(blob, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string cut = root_.Path() + "/cut.bin";
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() - 1);
    EXPECT_EQ(RunHost(root_.Path(), "jobinfo --read '" + cut + "'", &out), 1) << out;
    EXPECT_NE(out.find("is no job information blob"), std::string::npos) << out;
    EXPECT_EQ(RunHost(root_.Path(), "jobinfo 'QV Sample' Copies", &out), 2) << out;
    EXPECT_EQ(RunHost(root_.Path(), "jobinfo --read x 'QV Sample'", &out), 2) << out;
    EXPECT_EQ(RunHost(root_.Path(), "jobinfo 'No Such Printer'", &out), 1) << out;
}

// Names longer than their member are cut at a character boundary, as the record's own fills cut them: the host
// member holds 60 bytes, the user member 1,024.
TEST_F(JobInfoCommandTest, LongNamesAreCutToTheirMembers)
{
    std::string accented = "h";
    for (int i = 0; i < 30; ++i) accented += "\xC3\xA9";  // 61 bytes of UTF-8
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(),
                      "jobinfo 'QV Sample' pfsst_PJLUTF8=On --user " + std::string(1100, 'u') + " --host '" +
                          accented + "'",
                      &out),
              0)
        << out;
    EXPECT_NE(out.find("3 user: \"" + std::string(1024, 'u') + "\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("5 host: \"" + accented.substr(0, 59) + "\"\n"), std::string::npos) << out;
    ASSERT_EQ(RunHost(root_.Path(), "jobmonitor install", &out), 0) << out;
    for (const char* command : {"pjl 'QV Sample'", "jobmonitor 'QV Sample'"}) {
        EXPECT_EQ(RunHost(root_.Path(),
                          std::string(command) + " --user " + std::string(1100, 'u') + " --host " +
                              std::string(300, 'h'),
                          &out),
                  0)
            << command << ": " << out;
    }
}

// A blob may come from anywhere: its texts are shown with their control bytes escaped, never sent raw to the
// terminal. The blob carries the pass code, so its file is its owner's alone, also when it replaces another.
TEST_F(JobInfoCommandTest, ReadShowsControlBytesEscapedAndTheBlobFileIsPrivate)
{
    const std::string blob = root_.Path() + "/job.bin";
    std::ofstream(blob) << "old";
    ASSERT_EQ(chmod(blob.c_str(), 0644), 0);
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(),
                      "jobinfo 'QV Sample' --doc \"$(printf 'a\\033[2Jb\\r\\nc\\001\\177d')\" -o '" + blob + "'",
                      &out),
              0)
        << out;
    struct stat st {};
    ASSERT_EQ(stat(blob.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(RunHost(root_.Path(), "jobinfo --read '" + blob + "'", &out), 0) << out;
    EXPECT_NE(out.find("2 document: \"a\\e[2Jb\\r\\nc\\x01\\x7fd\"\n"), std::string::npos) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    EXPECT_EQ(out.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace qvtest
