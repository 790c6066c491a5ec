#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/SamplePrinter.h"

namespace {

using qvtest::RunHost;

class DevcapsCommandTest : public qvtest::SamplePrinterTest {
protected:
    std::string Ask(const std::string& args, int expected = 0)
    {
        std::string out;
        EXPECT_EQ(RunHost(root_.Path(), "devcaps 'QV Sample' " + args, &out), expected) << out;
        return out;
    }
};

// One item per line, as the description's papers give them: "*DdmMap:" numbers, display names, sizes in
// tenths of a millimetre, rounded (A4 is 9921 x 14031 in 1200ths of an inch: 209.9945 x 296.9895 mm).
TEST_F(DevcapsCommandTest, ListsOneItemPerLine)
{
    EXPECT_NE(Ask("DC_PAPERS").find("9\n1\n8\n11\n27\n256\n"), std::string::npos);
    EXPECT_NE(Ask("DC_PAPERNAMES").find("A4 (210 x 297 mm)\nLetter (8.5 x 11 in)\n"), std::string::npos);
    EXPECT_NE(Ask("3").find("2100 2970\n"), std::string::npos);  // DC_PAPERSIZE by its number
    EXPECT_NE(Ask("DC_MAXEXTENT").find("2970 4200\n"), std::string::npos);
    EXPECT_NE(Ask("DC_ENUMRESOLUTIONS").find("600 600\n1200 1200\n"), std::string::npos);
    // The description's paper sources by their "*DdmMap:" numbers (DMBIN_AUTO, the four trays, DMBIN_MANUAL).
    EXPECT_NE(Ask("DC_BINS").find("7\n257\n258\n259\n260\n4\n"), std::string::npos);
    EXPECT_NE(Ask("DC_COLORDEVICE").find("1\n"), std::string::npos);
    Ask("DC_NOSUCH", 2);
    std::string out;
    EXPECT_EQ(RunHost(root_.Path(), "devcaps 'No Such Printer' DC_PAPERS", &out), 1);
}

// After the printer's entries are stored (its installation's set-up stores them), a repeat needs no model; the
// device query's flag and a change of forms make a refresh of the changed answers due, and only then.
TEST_F(DevcapsCommandTest, CacheAnswersARepeatUntilTheFormsChange)
{
    EXPECT_NE(Ask("DC_DUPLEX").find("first pass"), std::string::npos);
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "forms 'QV Sample' add Caps 100000 150000 --common", &out), 0) << out;
    EXPECT_NE(Ask("refresh").find("refreshed"), std::string::npos);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const std::string duplex = Ask("DC_DUPLEX");
    EXPECT_NE(duplex.find("first pass: answered without the device model\n1\n"), std::string::npos) << duplex;
    EXPECT_NE(Ask("DC_PAPERS").find("first pass"), std::string::npos);
    EXPECT_NE(Ask("refresh --changed").find("no refresh needed"), std::string::npos);

    ASSERT_EQ(RunHost(root_.Path(), "forms 'QV Sample' add Caps2 100000 150000 --common", &out), 0) << out;
    EXPECT_NE(Ask("DC_PAPERS").find("second pass"), std::string::npos);
    EXPECT_NE(Ask("refresh --changed").find("refreshed"), std::string::npos);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const std::string papers = Ask("DC_PAPERNAMES");
    EXPECT_NE(papers.find("first pass"), std::string::npos);
    // The form's name with its size, as the sample labels its papers.
    EXPECT_NE(papers.find("Caps2 (3.9 x 5.9 in)\n"), std::string::npos) << papers;
}

// A setting saved for the printer gives it a default DEVMODE, which a refresh then works over: the duplex unit is
// still read and kept, and so is every other entry.
TEST_F(DevcapsCommandTest, RefreshOverThePrintersDefaultDevmodeKeepsWhatTheModelAnswers)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample' DisplayOversizedPaper=Off --scope printer", &out), 0)
        << out;
    const std::string refreshed = Ask("refresh");
    EXPECT_NE(refreshed.find("refreshed\n"), std::string::npos) << refreshed;
    EXPECT_EQ(refreshed.find("not kept"), std::string::npos) << refreshed;
    const std::string duplex = Ask("DC_DUPLEX");
    EXPECT_NE(duplex.find("first pass: answered without the device model\n1\n"), std::string::npos) << duplex;
}

}  // namespace
