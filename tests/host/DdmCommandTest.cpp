// "qvhost ddm" on the installed sample printer: its settings read and written by number, as the rendering
// plug-in's data manager answers them, under each page description language.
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
        // The sample's defaults: Smoothing "On" (1), ImageShift 0, few-colour printing off under PCL, the fixed
        // 516, no separator sheets, no centre margin; id 0 and an id nobody owns fail.
        {"get 289 4101 5153 5126 1313 1291 0 7777", 1,
         "289 1\n4101 0\n5153 0\n5126 516\n1313 0\n1291 0\n0 error 0x80004005\n7777 error 0x80004005\n"},
        {"Smoothing=Strong ImageShift=-12 SeparatorOptions=Printed CenterMargin=Auto get 289 4101 1313 441 1292", 0,
         "289 2\n4101 -12\n1313 1\n441 1\n1292 1\n"},
        // Under PostScript there is no few-colour adapter; under RKQ no separator adapter.
        {"PDLKind=PS get 5153 5126 1313", 1, "5153 error 0x80004005\n5126 error 0x80004005\n1313 0\n"},
        {"PDLKind=RKQ get 5153 1313", 1, "5153 1\n1313 error 0x80004005\n"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(RunHost(root_.Path(), std::string("ddm 'QV Sample' ") + c.args, &out), c.code) << c.args;
        EXPECT_EQ(out, c.expected) << c.args;
    }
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
    EXPECT_EQ(RunHost(root_.Path(), "ddm 'QV Sample' set 1313 1 289 2 5126 0 4101 -7", &out), 0);
    // Listed by name; the fixed value is ignored, not stored.
    EXPECT_EQ(out, "5126 ignored\nImageShift=-7\nSeparatorOptions=Blank\nSmoothing=Strong\n");
    EXPECT_EQ(RunHost(root_.Path(), "ddm 'QV Sample' set 289 9 441 1", &out), 1);
    EXPECT_EQ(out, "289 error 0x80004005\nSeparatorOptions=Printed\n");
}

TEST_F(DdmCommandTest, MisuseIsAUsageError)
{
    for (const char* args : {"", "'QV Sample'", "'QV Sample' get", "'QV Sample' read 1", "'QV Sample' get 65536",
                             "'QV Sample' get x", "'QV Sample' set 289", "'QV Sample' set 289 4294967296"}) {
        std::string out;
        EXPECT_EQ(RunHost(root_.Path(), std::string("ddm ") + args, &out), 2) << args << "\n" << out;
    }
    std::string out;
    EXPECT_EQ(RunHost(root_.Path(), "ddm 'No Such' get 1", &out), 1) << out;
    EXPECT_EQ(RunHost(root_.Path(), "ddm 'QV Sample' NoFeature=X get 1", &out), 1) << out;
}

}  // namespace
}  // namespace qvtest
