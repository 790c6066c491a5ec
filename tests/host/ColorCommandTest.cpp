// "qvhost color" on the installed sample printer: the colour state a job would have and its usage errors.
#include "support/SamplePrinter.h"

namespace qvtest {
namespace {

using ColorCommandTest = SamplePrinterTest;

TEST_F(ColorCommandTest, ShowsTheSetUpFlagsAndEachColour)
{
    const struct {
        const char* args;
        int code;
        const char* expected;  // stdout, or the start of the error text
    } cases[] = {
        // The sample gives none of the colour corrections a setting of its own: nothing is built, and each
        // colour is shown without transform lines.
        {"'QV Sample' FF0000 80807f", 0, "flags 0x0000\ncolor FF0000\ncolor 80807F\n"},
        {"'QV Sample' ProfileInputImage=Monitor", 0, "flags 0x0000\n"},
        // In grey the colour mode item is 1 (black and white) and the sample's threshold and gray detection are
        // off: graphics keep their colour, images become gray ink ((g x 151 + b x 28 + r x 77) >> 8, inverted):
        // 808080 gives 128, ink 7F; FE0000 gives 254 x 77 >> 8 = 76, ink B3.
        {"'QV Sample' OutputColor=Gray --convert image 808080 FE0000", 0,
         "flags 0x0000\ncolor 808080\nimage gray 7F\ncolor FE0000\nimage gray B3\n"},
        // In the sample's default colour, with no correction, images keep their colours.
        {"'QV Sample' --convert image 808080 FE0000", 0,
         "flags 0x0000\ncolor 808080\nimage 808080\ncolor FE0000\nimage FE0000\n"},
        {"'QV Sample' --convert graphics FE0000", 0, "flags 0x0000\ncolor FE0000\ngraphics FE0000\n"},
        {"'QV Sample' --convert paint FE0000", 2, "qvhost color: --convert takes text, graphics or image"},
        {"'QV Sample' GG0000", 2, "qvhost color: a colour is six hexadecimal digits RRGGBB"},
        {"'QV Sample' 12345", 2, "qvhost color: a colour is six hexadecimal digits RRGGBB"},
        {"", 2, "qvhost color: color needs a printer name"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(RunHost(root_.Path(), std::string("color ") + c.args, &out), c.code) << c.args;
        if (c.code == 0) EXPECT_EQ(out, c.expected) << c.args;
        else EXPECT_NE(out.find(c.expected), std::string::npos) << c.args << ": " << out;
    }
    std::string out;
    EXPECT_EQ(RunHost(root_.Path(), "color 'No Such Printer' FF0000", &out), 1) << out;
}

}  // namespace
}  // namespace qvtest
