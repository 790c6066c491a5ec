// "qvhost describe" on the installed sample printer: feature and option display names come from the
// model's resource bundle through the description model.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

// The description files merge in order and the later default wins; the administrator's pre-configuration is read
// after all of them, so its default wins over theirs. Without it the layout file's "DuplexLongEdge" stands in the
// description, while a new user's 2-sided printing, the core's own feature, is the core's default "None".
TEST_F(DescribeCommandTest, ThePreConfiguredDefaultWinsOverTheDescriptionFilesDefault)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "describe 'QV Sample' Duplex", &out), 0) << out;
    EXPECT_EQ(out.substr(0, out.find('\n')), "Duplex: \"2-Sided Printing\", default None") << out;
    ASSERT_EQ(RunHost(root_.Path(), "settings 'QV Sample'", &out), 0) << out;
    EXPECT_EQ(ListedOption(out, "Duplex"), "None") << "what a new user gets is what the description says";

    TempRoot other;
    const std::string model = other.Path() + "/model";
    std::filesystem::copy(SourceDir() + "/models/qvsample", model, std::filesystem::copy_options::recursive);
    std::string config;
    {
        std::ifstream in(model + "/qvsample.cfg", std::ios::binary);
        config.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string line = "Duplex.default=none_duplex\n";
    ASSERT_NE(config.find(line), std::string::npos);
    config.erase(config.find(line), line.size());
    std::ofstream(model + "/qvsample.cfg", std::ios::binary | std::ios::trunc) << config;
    ASSERT_EQ(RunHost(other.Path(), "printer add 'QV Sample' --model '" + model + "'", &out), 0) << out;
    ASSERT_EQ(RunHost(other.Path(), "describe 'QV Sample' Duplex", &out), 0) << out;
    EXPECT_EQ(out.substr(0, out.find('\n')), "Duplex: \"2-Sided Printing\", default DuplexLongEdge") << out;
    ASSERT_EQ(RunHost(other.Path(), "settings 'QV Sample'", &out), 0) << out;
    EXPECT_EQ(ListedOption(out, "Duplex"), "None") << "the core's own default";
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
