// "qvhost dxd dump" through the real program: the sample model, several files, failures and misuse.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "qvplatform/Platform.h"
#include "qvplatform/Spooler.h"
#include "support/TempRoot.h"

namespace {

class DxdCommandTest : public qvtest::RootedTest {
protected:
    std::string Write(const std::string& name, const std::string& text)
    {
        std::string path = root_.Path() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(DxdCommandTest, DumpsTheSampleModel)
{
    // Run from the source folder with the path as a person types it.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(qvtest::SourceDir());
    std::string out;
    int code = qvtest::RunHost(root_.Path(), "dxd dump models/qvsample/qvsample.dxd", &out);
    // The layout file and the special-pages file are also description files of the model on their own;
    // reading them again after the main file must change nothing.
    std::string again;
    int againCode = qvtest::RunHost(root_.Path(),
                                    "dxd dump models/qvsample/qvsample.dxd models/qvsample/qvsample_ui.dxdt "
                                    "models/qvsample/qvsample_sp.dxdt",
                                    &again);
    std::filesystem::current_path(previous);
    ASSERT_EQ(code, 0) << out;
    EXPECT_EQ(againCode, 0);
    EXPECT_EQ(again, out);
    // Top-level entries, a block, an option block two levels down, a define and the included layout.
    EXPECT_NE(out.find("*DXDSpecVersion: 1.0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("*Feature: PaperSize\n  *InputType: PickOne\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  *Option: A4\n    *Name: A4 (210 x 297 mm)\n    *rcNameID: RESDLL.StringRes.2011\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("*LayoutHierarchy: DOCPROP\n  *Tab: TAB_T013_Basic\n  *Tab: TAB_T002_Finishing\n"),
              std::string::npos)
        << out;
    // The layout file's block for Duplex merges into the feature and its default wins.
    EXPECT_NE(out.find("*Feature: Duplex\n  *InputType: PickOne\n  *Name: 2-Sided Printing\n"
                       "  *DefaultOption: DuplexLongEdge\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("\n*Feature: Duplex\n", out.find("\n*Feature: Duplex\n") + 1), std::string::npos) << out;
}

TEST_F(DxdCommandTest, LaterFilesAreAddedAndBytesEscaped)
{
    std::string first = Write("a.dxd", "*Feature: F\r\n{\r\n*DefaultOption: A\r\n}\r\n");
    std::string second = Write("b.dxd", "*Feature: F\r\n{\r\n*DefaultOption: \"B\\\xe9\t\"\r\n}\r\n*Other: x\r\n");
    std::string out;
    ASSERT_EQ(qvtest::RunHost(root_.Path(), "dxd dump '" + first + "' '" + second + "'", &out), 0) << out;
    EXPECT_EQ(out, "*Feature: F\n  *DefaultOption: B\\x5c\\xe9\\x09\n*Other: x\n");
}

TEST_F(DxdCommandTest, FailuresPrintTheMessageAndExitOne)
{
    std::string bad = Write("bad.dxd", "*A: x\n}\n");
    std::string out;
    // The output holds both streams: the message is all there is, and no tree was printed.
    EXPECT_EQ(qvtest::RunHost(root_.Path(), "dxd dump '" + bad + "'", &out), 1);
    EXPECT_EQ(out, bad + ", line 2: too many close braces\n");

    std::string good = Write("good.dxd", "*A: x\n");
    EXPECT_EQ(qvtest::RunHost(root_.Path(), "dxd dump '" + good + "' '" + root_.Path() + "/none.dxd'", &out), 1);
    EXPECT_EQ(out, root_.Path() + "/none.dxd is not found\n");
}

TEST_F(DxdCommandTest, WindowsPathsNameFilesUnderThePlatformRoot)
{
    std::filesystem::create_directories(root_.Path() + "/drive_c/Drivers");
    Write("drive_c/Drivers/model.dxd", "*A: x\r\n*Include: Part.dxdt\r\n");
    Write("drive_c/Drivers/part.dxdt", "*B: y\r\n");  // found without regard to case
    std::string out;
    ASSERT_EQ(qvtest::RunHost(root_.Path(), "dxd dump 'C:\\Drivers\\model.dxd'", &out), 0) << out;
    EXPECT_EQ(out, "*A: x\n*B: y\n");
    EXPECT_EQ(qvtest::RunHost(root_.Path(), "dxd dump 'C:\\Drivers\\none.dxd'", &out), 1);
    EXPECT_EQ(out, "C:\\Drivers\\none.dxd is not found\n");
}

TEST_F(DxdCommandTest, Misuse)
{
    std::string out;
    EXPECT_EQ(qvtest::RunHost(root_.Path(), "dxd", &out), 2);
    EXPECT_NE(out.find("missing subcommand"), std::string::npos) << out;
    EXPECT_EQ(qvtest::RunHost(root_.Path(), "dxd dump", &out), 2);
    EXPECT_NE(out.find("at least one description file"), std::string::npos) << out;
    EXPECT_EQ(qvtest::RunHost(root_.Path(), "dxd frobnicate x", &out), 2);
    EXPECT_NE(out.find("unknown subcommand 'frobnicate'"), std::string::npos) << out;
}

TEST_F(DxdCommandTest, ImageOfTheSampleDumpsAsItsText)
{
    const std::string sample = qvtest::SourceDir() + "/models/qvsample/qvsample.dxd";
    const std::string image = root_.Path() + "/qvsample.dxdc";
    std::string out, text, binary;
    ASSERT_EQ(qvtest::RunHost(root_.Path(), "dxd image '" + sample + "' -o '" + image + "'", &out), 0) << out;
    EXPECT_NE(out.find("wrote " + image + ": "), std::string::npos) << out;
    ASSERT_EQ(qvtest::RunHost(root_.Path(), "dxd dump '" + sample + "'", &text), 0) << text;
    ASSERT_EQ(qvtest::RunHost(root_.Path(), "dxd dump '" + image + "'", &binary), 0) << binary;
    EXPECT_EQ(binary, text);
    EXPECT_EQ(qvtest::RunHost(root_.Path(), "dxd image '" + sample + "'", &out), 2);
    EXPECT_NE(out.find("missing -o OUT"), std::string::npos) << out;
}

TEST_F(DxdCommandTest, ImageOfRepeatedPlainEntriesDumpsAsItsText)
{
    const std::string text = Write("slots.dxd", "*Feature: F\n*Slot: a { }\n*Slot: b\n*Feature: F\n*Slot: c\n");
    const std::string image = root_.Path() + "/slots.dxdc";
    std::string out, fromText, fromImage;
    ASSERT_EQ(qvtest::RunHost(root_.Path(), "dxd image '" + text + "' -o '" + image + "'", &out), 0) << out;
    ASSERT_EQ(qvtest::RunHost(root_.Path(), "dxd dump '" + text + "'", &fromText), 0) << fromText;
    ASSERT_EQ(qvtest::RunHost(root_.Path(), "dxd dump '" + image + "'", &fromImage), 0) << fromImage;
    EXPECT_EQ(fromText, "*Feature: F\n*Slot: a\n*Slot: b\n*Slot: c\n");
    EXPECT_EQ(fromImage, fromText);
}

TEST_F(DxdCommandTest, LoadsTheInstalledSamplePrinterThenUsesItsCache)
{
    // The sample model as installed; files later steps add get stand-ins while they are missing.
    const std::string model = root_.Path() + "/model";
    std::filesystem::copy(qvtest::SourceDir() + "/models/qvsample", model, std::filesystem::copy_options::recursive);
    for (const char* f : {"qvsample.gpd", "qvsample.ppd"})
        if (!std::filesystem::exists(model + "/" + f)) std::ofstream(model + "/" + f) << "stand-in\n";
    std::string out;
    ASSERT_EQ(qvtest::RunHost(root_.Path(), "printer add 'QV Sample' --model '" + model + "'", &out), 0) << out;
    // The printer's set-up at installation (the plug-in's printer event) parsed it already.
    ASSERT_EQ(qvtest::RunHost(root_.Path(), "dxd load 'QV Sample'", &out), 0) << out;
    EXPECT_EQ(out, "description of \"QV Sample\": from the cache, 649 features\n");
    // A change to any description file of the printer, the layout file too, forces a new parse.
    std::ofstream(qvp::MapPath(qvp::DriverFolder()) + "/qvsample_ui.dxdt", std::ios::app) << "\r\n";
    ASSERT_EQ(qvtest::RunHost(root_.Path(), "dxd load 'QV Sample'", &out), 0) << out;
    EXPECT_EQ(out, "description of \"QV Sample\": parsed, 649 features\n");
    EXPECT_EQ(qvtest::RunHost(root_.Path(), "dxd load 'No Such'", &out), 1);
    EXPECT_EQ(out, "no printer named \"No Such\"\n");
}

}  // namespace
