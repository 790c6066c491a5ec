// "qvhost watermark" on the sample printer: the printer's own watermarks and the user's, each run reading what the
// run before it kept.
#include <gtest/gtest.h>

#include <string>

#include "support/SamplePrinter.h"

namespace qvtest {
namespace {

class WatermarkCommandTest : public SamplePrinterTest {
protected:
    int Run(const std::string& args, std::string* out)
    {
        return RunHost(root_.Path(), "watermark 'QV Sample' " + args, out);
    }
};

TEST_F(WatermarkCommandTest, ListSaveShowAndDelete)
{
    std::string out;
    ASSERT_EQ(Run("list", &out), 0) << out;
    EXPECT_EQ(out, "predefined CONFIDENTIAL\npredefined Date and Time\npredefined Sample Logo\n");

    ASSERT_EQ(Run("select CONFIDENTIAL", &out), 0) << out;
    EXPECT_EQ(out, "selected \"CONFIDENTIAL\"\n");
    // The pairs are made first: the saved watermark is the predefined one turned to 30 degrees.
    ASSERT_EQ(Run("save Mine wmAngle=30", &out), 0) << out;
    EXPECT_EQ(out, "saved new \"Mine\"\n");
    ASSERT_EQ(Run("list", &out), 0) << out;
    EXPECT_EQ(out, "predefined CONFIDENTIAL\npredefined Date and Time\npredefined Sample Logo\nuser Mine\n");
    ASSERT_EQ(Run("show", &out), 0) << out;
    for (const char* line :
         {"name=Mine\n", "type=Text\n", "text=CONFIDENTIAL\n", "angle=30\n", "border=Circle\n",
          "color=0x0000FF (red 255, green 0, blue 0)\n", "position=Center\n", "repeatOnWholePage=Off\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
    EXPECT_NE(out.find("font=Arial, height 72, width 0, weight 700,"), std::string::npos) << out;

    // Another watermark, then the saved one again: its stored settings come back.
    ASSERT_EQ(Run("select 'Date and Time'", &out), 0) << out;
    ASSERT_EQ(Run("select Mine", &out), 0) << out;
    ASSERT_EQ(Run("show", &out), 0) << out;
    EXPECT_NE(out.find("angle=30\n"), std::string::npos) << out;

    ASSERT_EQ(Run("delete Mine", &out), 0) << out;
    EXPECT_EQ(out, "deleted \"Mine\"; no watermark is selected\n");
    ASSERT_EQ(Run("show", &out), 0) << out;
    EXPECT_NE(out.find("name=\ntype=Text\ntext=\n"), std::string::npos) << out;
    ASSERT_EQ(Run("list", &out), 0) << out;
    EXPECT_EQ(out.find("user"), std::string::npos) << out;
}

TEST_F(WatermarkCommandTest, RefusalsAndUsage)
{
    std::string out;
    EXPECT_EQ(Run("save CONFIDENTIAL", &out), 1);
    EXPECT_EQ(out, "\"CONFIDENTIAL\" is one of the printer's own watermarks and cannot be saved over\n");
    EXPECT_EQ(Run("delete CONFIDENTIAL", &out), 1);
    EXPECT_EQ(out, "no user watermark named \"CONFIDENTIAL\" (the printer's own cannot be deleted)\n");
    EXPECT_EQ(Run("select Nowhere", &out), 1);
    EXPECT_EQ(out, "no watermark named \"Nowhere\"; no watermark is selected\n");
    // Three places: a fourth new name is refused, and nothing of it is kept.
    for (const char* name : {"A", "B", "C"}) ASSERT_EQ(Run(std::string("save ") + name, &out), 0) << out;
    EXPECT_EQ(Run("save D", &out), 1);
    EXPECT_EQ(out, "no place for \"D\": the user's watermarks are full (3 places)\n");
    ASSERT_EQ(Run("save B wmDensity=50", &out), 0) << out;
    EXPECT_EQ(out, "saved \"B\"\n") << "a stored name is saved again in its place";
    ASSERT_EQ(Run("list", &out), 0) << out;
    EXPECT_NE(out.find("user A\nuser B\nuser C\n"), std::string::npos) << out;
    // A change the settings refuse changes nothing.
    EXPECT_EQ(Run("select CONFIDENTIAL wmAngle=abc", &out), 1) << out;

    EXPECT_EQ(Run("frobnicate", &out), 2);
    EXPECT_NE(out.find("unknown subcommand 'frobnicate'"), std::string::npos) << out;
    EXPECT_EQ(Run("save", &out), 2);
    EXPECT_EQ(Run("save ''", &out), 2);
    EXPECT_EQ(Run("list notapair", &out), 2);
    EXPECT_EQ(RunHost(root_.Path(), "watermark 'QV Sample'", &out), 2);
    EXPECT_EQ(RunHost(root_.Path(), "watermark Nobody list", &out), 1);
    EXPECT_EQ(out, "no printer named \"Nobody\"\n");
}

}  // namespace
}  // namespace qvtest
