// "qvhost describe" on the installed sample printer: feature and option display names come from the
// model's resource bundle through the description model.
#include "support/SamplePrinter.h"

namespace qvtest {
namespace {

using DescribeCommandTest = SamplePrinterTest;

TEST_F(DescribeCommandTest, FeaturesShowDisplayNamesFromTheBundleAndDefaults)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "describe 'QV Sample'", &out), 0) << out;
    // PaperSize has no "*Name:": its display name can only come from string 2010 of the bundle.
    // Its default follows the user's country (the platform's default locale is the United States: Letter).
    EXPECT_NE(out.find("PaperSize: \"Paper Size\", default Letter\n"), std::string::npos) << out;
    // The driver's pre-configuration makes one-sided printing the default.
    EXPECT_NE(out.find("Duplex: \"2-Sided Printing\", default None\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Copies: \"Copies\", default 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("UserPassword: \"Password\"\n"), std::string::npos) << out;
}

TEST_F(DescribeCommandTest, OneFeatureListsItsOptions)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "describe 'QV Sample' ColorMode", &out), 0) << out;
    EXPECT_EQ(out, "ColorMode: \"Color Mode\", default Color\n"
                   "  Color: \"Color\" (default)\n"
                   "  Mono: \"Black and White\"\n");
}

TEST_F(DescribeCommandTest, UnknownPrinterOrFeatureFailsClearly)
{
    std::string out;
    EXPECT_EQ(RunHost(root_.Path(), "describe 'QV Sample' NoSuchFeature", &out), 1);
    EXPECT_NE(out.find("no feature \"NoSuchFeature\""), std::string::npos) << out;
    EXPECT_EQ(RunHost(root_.Path(), "describe Nobody", &out), 1);
    EXPECT_NE(out.find("no printer named \"Nobody\""), std::string::npos) << out;
    EXPECT_EQ(RunHost(root_.Path(), "describe", &out), 2);
}

}  // namespace
}  // namespace qvtest
