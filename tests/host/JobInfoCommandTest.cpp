// "qvhost jobinfo" on the sample printer: a print job's record filled and shown, written as a blob and read
// back, and blobs that are refused.
#include <gtest/gtest.h>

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
    EXPECT_EQ(RunHost(root_.Path(), "jobinfo 'QV Sample' --host " + std::string(61, 'h'), &out), 1) << out;
    EXPECT_EQ(RunHost(root_.Path(), "jobinfo 'QV Sample' Copies", &out), 2) << out;
    EXPECT_EQ(RunHost(root_.Path(), "jobinfo --read x 'QV Sample'", &out), 2) << out;
    EXPECT_EQ(RunHost(root_.Path(), "jobinfo 'No Such Printer'", &out), 1) << out;
}

}  // namespace
}  // namespace qvtest
