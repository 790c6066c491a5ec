// "qvhost ddm" on the installed sample printer: its settings read and written by number, as the rendering
// plug-in's data manager answers them, under each page description language.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/SamplePrinter.h"

namespace qvtest {
namespace {

using DdmCommandTest = SamplePrinterTest;

TEST_F(DdmCommandTest, ReadsValuesByNumberUnderEachPdlKind)
{
    struct Case {
        const char* args;
        int code;
        const char* expected;
    } cases[] = {
        // The sample's defaults under PCL: Smoothing "On" (1), ImageShift 0, few-colour printing off, the fixed
        // 516, no separator sheets, no centre margin; id 0 and an id nobody owns fail.
        {"PDLKind=PCL get 289 4101 5153 5126 1313 1291 0 7777", 1,
         "289 1\n4101 0\n5153 0\n5126 516\n1313 0\n1291 0\n0 error 0x80004005\n7777 error 0x80004005\n"},
        {"PDLKind=PCL Smoothing=Strong ImageShift=-12 SeparatorOptions=Printed CenterMargin=Auto get 289 4101 1313 441 "
         "1292",
         0, "289 2\n4101 -12\n1313 1\n441 1\n1292 1\n"},
        // The sample's own language is RKQ: its defaults have no separator or centre-margin adapter.
        {"get 289 1313 1291", 1, "289 1\n1313 error 0x80004005\n1291 error 0x80004005\n"},
        // Under PostScript there is no few-colour adapter; under RKQ no separator adapter.
        {"PDLKind=PS get 5153 5126 1313", 1, "5153 error 0x80004005\n5126 error 0x80004005\n1313 0\n"},
        {"PDLKind=RKQ get 5153 1313", 1, "5153 1\n1313 error 0x80004005\n"},
        // The sample's image compression, "Photo": JPEG for photographs, the row codec for the other images.
        {"get 330", 0, "330 2\n"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(RunHost(root_.Path(), std::string("ddm 'QV Sample' ") + c.args, &out), c.code) << c.args;
        EXPECT_EQ(out, c.expected) << c.args;
    }
}

// The public DEVMODE's items and the N-up count that the rendering plug-in reads by number are the sample's
// features: each follows its feature, as the data manager ("get") and as the plug-in's resolver ("item") answer
// it, with the DEVMODE field's own values (DMBIN_*, DMCOLOR_*, DMTT_*, DMCOLLATE_*, DMMEDIA_* and the core's
// numbers of the model's own trays and paper types).
TEST_F(DdmCommandTest, DevmodeItemsFollowTheSamplesFeatures)
{
    struct Case {
        const char* pair;
        int id;
        int value;
    } cases[] = {
        {"Copies=1", 12, 1},
        {"Copies=7", 12, 7},
        {"InputBin=Auto", 13, 7},
        {"InputBin=Tray2", 13, 258},
        {"InputBin=Bypass", 13, 4},
        {"ColorMode=Color", 15, 2},
        {"ColorMode=Mono", 15, 1},
        {"TTOption=SubDev", 17, 3},
        {"TTOption=Bitmap", 17, 1},
        {"TTOption=Download", 17, 2},
        {"TTOption=DownloadOutline", 17, 4},
        {"Collate=On", 18, 1},
        {"Collate=Off", 18, 0},
        {"MediaType=Plain", 24, 1},
        {"MediaType=Transparency", 24, 2},
        {"MediaType=Thick", 24, 257},
        {"MultipleUp=None", 295, 1},
        {"MultipleUp=2Up", 295, 2},
        {"MultipleUp=4Up", 295, 4},
    };
    for (const Case& c : cases) {
        const std::string id = std::to_string(c.id), value = std::to_string(c.value);
        std::string out;
        EXPECT_EQ(RunHost(root_.Path(), "ddm 'QV Sample' " + std::string(c.pair) + " get " + id, &out), 0) << out;
        EXPECT_EQ(out, id + " " + value + "\n") << c.pair;
        // For the plug-in items 12 to 18 are signed 16-bit numbers (kind 2), 24 a 32-bit one (kind 5) and 295 an
        // unsigned 16-bit one (kind 3).
        const std::string kind = c.id == 295 ? " 3 2 " : c.id == 24 ? " 5 4 " : " 2 2 ";
        EXPECT_EQ(RunHost(root_.Path(), "ddm 'QV Sample' " + std::string(c.pair) + " item " + id, &out), 0) << out;
        EXPECT_EQ(out, id + kind + value + "\n") << c.pair;
    }
    // The same mapping under the PostScript core, whose cores' features the description names otherwise.
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(),
                      "printer add 'QV Sample PS' --model '" + SourceDir() + "/models/qvsample' --core ps", &out),
              0)
        << out;
    EXPECT_EQ(RunHost(root_.Path(), "ddm 'QV Sample PS' ColorMode=Mono TTOption=Bitmap MultipleUp=2Up get 15 17 295",
                      &out),
              0);
    EXPECT_EQ(out, "15 1\n17 1\n295 2\n");
}

TEST_F(DdmCommandTest, ReadsTextsIntoBuffersOfTheirCapacity)
{
    std::string out;
    EXPECT_EQ(RunHost(root_.Path(), "ddm 'QV Sample' text 4100", &out), 0);
    EXPECT_EQ(out, "4100 \"Sample\"\n");
    EXPECT_EQ(RunHost(root_.Path(), R"(ddm 'QV Sample' 'JobComment=say "hi" \o/' text 4100 289)", &out), 1);
    // Quotes and backslashes escaped; an id that is no text has no capacity and fails.
    EXPECT_EQ(out, "4100 \"say \\\"hi\\\" \\\\o/\"\n289 error 0x80004005\n");
}

TEST_F(DdmCommandTest, SetsValuesAndListsWhatChanged)
{
    std::string out;
    EXPECT_EQ(RunHost(root_.Path(), "ddm 'QV Sample' PDLKind=PCL set 1313 1 289 2 5126 0 4101 -7", &out), 0);
    // Listed by name; the fixed value is ignored, not stored. The separator adapter is the PCL one's.
    EXPECT_EQ(out, "5126 ignored\nImageShift=-7\nSeparatorOptions=Blank\nSmoothing=Strong\n");
    EXPECT_EQ(RunHost(root_.Path(), "ddm 'QV Sample' PDLKind=PCL set 289 9 441 1", &out), 1);
    EXPECT_EQ(out, "289 error 0x80004005\nSeparatorOptions=Printed\n");
}

// The sample model copied into a folder of the root with "*RMColorDevice:" set to the kind, and installed
// under the name.
void InstallVariant(const std::string& root, const std::string& name, const std::string& kind)
{
    std::string model = root + "/" + name + "-model";
    std::filesystem::copy(SourceDir() + "/models/qvsample", model, std::filesystem::copy_options::recursive);
    std::ifstream in(model + "/qvsample.dxd");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::string line = "*RMColorDevice: " + kind + "\n";
    size_t old = text.find("*RMColorDevice:");
    if (old != std::string::npos) text.replace(old, text.find('\n', old) + 1 - old, line);
    else text.insert(text.find("*ModelID:"), line);
    std::ofstream(model + "/qvsample.dxd") << text;
    std::string out;
    ASSERT_EQ(RunHost(root, "printer add '" + name + "' --model '" + model + "'", &out), 0) << out;
}

TEST_F(DdmCommandTest, ItemsAnswerThroughTheRenderSideUnderEitherModelVariant)
{
    // 23 (the ICM intent), 5150 and 8205 are not answered by the sample's manager: the model variant's defaults
    // answer. 296 and 289 come from the description's mappings; 29253 and 29244 are not listed (kind and
    // size of the call, or 3 and 0); a structure wider than 8 bytes is "not set".
    const std::string items = "item 23 5150 8205 296 29253:5:4 29244 289:1:4 304:9:92";
    // The monochrome variant is a driver of the same name with other files: it gets a platform root of its own.
    const std::string monoRoot = root_.Path() + "/mono-root";
    std::filesystem::create_directories(monoRoot);
    std::filesystem::permissions(monoRoot, std::filesystem::perms::owner_all);
    InstallVariant(monoRoot, "QV Mono", "BW");
    struct Case {
        std::string root;
        std::string printer;
        std::string expected;
    } cases[] = {
        {root_.Path(), "QV Sample",
         "23 5 4 1\n5150 6 8 \"\"\n8205 5 4 16908296\n296 3 2 514\n29253 5 4 0\n29244 3 0 10000\n289 1 4 1\n"
         "304 9 92 -\n"},
        {monoRoot, "QV Mono",
         "23 5 4 1\n5150 6 8 \"UnknownUser\"\n8205 5 4 16845060\n296 3 2 514\n29253 5 4 0\n29244 3 0 10000\n"
         "289 1 4 1\n304 9 92 -\n"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(RunHost(c.root, "ddm '" + c.printer + "' " + items, &out), 0) << out;
        EXPECT_EQ(out, c.expected) << c.printer;
    }
    std::string out;
    EXPECT_EQ(RunHost(root_.Path(), "ddm 'QV Sample' PosterMode=4x4 Divide=CustomSubsets item 296 446", &out), 0);
    EXPECT_EQ(out, "296 3 2 1028\n446 8 1 2\n");
}

TEST_F(DdmCommandTest, CapabilitiesFollowTheDescription)
{
    std::string out;
    EXPECT_EQ(RunHost(root_.Path(), "ddm 'QV Sample' caps 0x10000 8192 0x400 0x800 0xFFFF0024 0xffff0035 7", &out),
              0);
    EXPECT_EQ(out, "0x10000 true\n8192 false\n0x400 true\n0x800 false\n0xFFFF0024 true\n0xffff0035 false\n7 false\n");
}

TEST_F(DdmCommandTest, MisuseIsAUsageError)
{
    for (const char* args :
         {"", "'QV Sample'", "'QV Sample' get", "'QV Sample' read 1", "'QV Sample' get 65536", "'QV Sample' get x",
          "'QV Sample' set 289", "'QV Sample' set 289 4294967296", "'QV Sample' item", "'QV Sample' item 1x",
          "'QV Sample' item 1:2", "'QV Sample' item 1:2:x", "'QV Sample' item 70000", "'QV Sample' caps",
          "'QV Sample' caps zz"}) {
        std::string out;
        EXPECT_EQ(RunHost(root_.Path(), std::string("ddm ") + args, &out), 2) << args << "\n" << out;
    }
    std::string out;
    EXPECT_EQ(RunHost(root_.Path(), "ddm 'No Such' get 1", &out), 1) << out;
    EXPECT_EQ(RunHost(root_.Path(), "ddm 'QV Sample' NoFeature=X get 1", &out), 1) << out;
    EXPECT_EQ(RunHost(root_.Path(), "ddm 'No Such' item 1", &out), 1) << out;
    EXPECT_EQ(RunHost(root_.Path(), "ddm 'QV Sample' PosterMode=9x9 caps 1", &out), 1) << out;
}

}  // namespace
}  // namespace qvtest
