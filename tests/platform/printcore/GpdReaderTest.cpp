// The GPD reader: the subset it takes and the errors it gives for malformed descriptions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "printcore/CoreModel.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "support/TempRoot.h"

namespace {

using qvp::printcore::DescriptionError;
using qvp::printcore::ReadGpdText;

// Returns the reader's message, or a text that contains none of the expected messages, so input
// that is wrongly accepted fails the comparison. Exceptions of other types are not caught and fail
// the test.
std::string ErrorOf(const std::string& text)
{
    try {
        ReadGpdText("bad.gpd", text);
    } catch (const DescriptionError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(GpdReader, ReadsFeaturesOptionsNamesDefaultsAndPaperGeometry)
{
    // The text mixes the accepted forms: braces on the same line or the next, comments on their
    // own or after an entry, and a brace inside quotes that must not count as a block.
    auto m = ReadGpdText("t.gpd",
                         "*% a comment\n"
                         "*MasterUnits: PAIR(600, 600)\n"
                         "*Feature: PaperSize { *Name: \"Paper\" *DefaultOption: A4\n"
                         "  *Option: LETTER { *PageDimensions: PAIR(5100, 6600) }\n"
                         "  *Option: A4\n"
                         "  {\n"
                         "    *PageDimensions: PAIR(4960, 7016)\n"
                         "    *PrintableOrigin: PAIR(100, 50)\n"
                         "    *PrintableArea: PAIR(4760, 6900) *% trailing comment\n"
                         "    *Command: CmdSelect { *Cmd: \"{not a brace}\" }\n"
                         "  }\n"
                         "}\n"
                         "*Feature: Orientation { *rcNameID: =ORIENTATION_DISPLAY\n"
                         "  *Option: PORTRAIT { *rcNameID: =PORTRAIT_DISPLAY }\n"
                         "  *Option: LANDSCAPE_CC90 { *rcNameID: 1234 }\n"
                         "}\n");
    ASSERT_EQ(m->features.size(), 2u);
    EXPECT_EQ(m->features[1].displayName, u"Orientation");
    // A named display constant is turned into its text, while a bare number would need a resource
    // DLL.
    EXPECT_EQ(m->features[1].options[0].displayName, u"Portrait");
    EXPECT_EQ(m->features[1].options[1].displayName, u"LANDSCAPE_CC90") << "no resource DLL: the keyword";
    const auto& f = m->features[0];
    EXPECT_EQ(f.displayName, u"Paper");
    // The default is an index into the options, and A4 is the second one although the default is
    // named before any option.
    EXPECT_EQ(f.defaultIndex, 1u);
    ASSERT_EQ(f.options.size(), 2u);
    EXPECT_EQ(f.options[0].displayName, u"Letter");  // a system paper's own name
    // 4960 x 7016 units of 1/600 inch in microns (209973.3, 297010.7), rounded; the area counts up from the lower
    // edge.
    EXPECT_EQ(f.options[1].paper.cx, 209973);
    EXPECT_EQ(f.options[1].paper.cy, 297011);
    // One unit is 25400 / 600 microns. Left is 100 units (4233) and right 100 + 4760 (205740).
    // Counted from the lower edge, top is 7016 - 50 = 6966 units (294894) and bottom 6966 - 6900 =
    // 66 (2794).
    EXPECT_EQ(f.options[1].imageable.left, 4233);
    EXPECT_EQ(f.options[1].imageable.top, 294894);
    EXPECT_EQ(f.options[1].imageable.right, 205740);
    EXPECT_EQ(f.options[1].imageable.bottom, 2794);
    EXPECT_EQ(f.options[1].publicValue, 9);  // DMPAPER_A4
}

TEST(GpdReader, MalformedInputNamesFileLineAndProblem)
{
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"*Feature: A\n{\n *Option: X\n {\n }\n", "bad.gpd:1: block is not closed"},
        {"}\n", "bad.gpd:1: '}' without an open block"},
        {"*Feature: A\n{\n}\n*Option: X\n", "bad.gpd:4: *Option: outside a *Feature: block"},
        {"*Feature: A\n{\n *DefaultOption: Y\n *Option: X { }\n}\n", "bad.gpd:3: *DefaultOption: Y is not an option"},
        {"*Feature: A\n{\n *Option: X\n {\n  *PageDimensions: PAIR(10, )\n }\n}\n",
         "bad.gpd:5: *PageDimensions: of option X"},
        {"*Feature: A\n{\n *Name: \"open\n}\n", "bad.gpd:3: quoted text is not closed"},
        {"*Switch: PaperSize\n{\n}\n", "bad.gpd:1: *Switch: conditional blocks are not supported"},
        {"Feature: A\n", "bad.gpd:1: '*' expected"},
        {"*Feature A\n", "bad.gpd:1: ':' expected"},
        {"*Feature: A\n*Option: X\n", "bad.gpd:1: '{' expected after *Feature:"},
        {"*Feature: A\n{\n}\n", "bad.gpd:1: feature A has no options"},
        {"*Feature: A\n{\n *Option: X { }\n *Option: X { }\n}\n", "bad.gpd:4: option X of feature A is defined twice"},
        {"*Feature: A\n{\n *Option: X { *Constraints: B.Y }\n}\n", "bad.gpd:3: unknown feature B"},
        {"*MasterUnits: PAIR(10, 10)\n*Feature: A { *Option: X { } }\n", "bad.gpd:1: *MasterUnits: must lie between"},
        {"\n*Include: \"missing.gpi\"\n", "bad.gpd:2: *Include: missing.gpi cannot be opened"},
        {"", "bad.gpd:0: no *Feature: entries"},
    };
    for (const auto& c : cases) {
        std::string err = ErrorOf(c.text);
        EXPECT_NE(err.find(c.expected), std::string::npos) << "input:\n" << c.text << "\nerror: " << err;
    }
}

TEST(GpdReader, IncludesAreReadRelativeToTheIncludingFileAndMayNotLoop)
{
    qvtest::TempRoot root;
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before it is read.
    std::ofstream(root.Path() + "/main.gpd") << "*Include: \"part.gpi\"\n*Feature: B { *Option: Y { } }\n";
    std::ofstream(root.Path() + "/part.gpi") << "*Feature: A { *Option: X { } }\n";
    auto m = qvp::printcore::ReadGpd(root.Path() + "/main.gpd");
    // Included entries take the place of the include line, so A comes before the including file's
    // own B.
    ASSERT_EQ(m->features.size(), 2u);
    EXPECT_EQ(m->features[0].keyword, "A");

    std::ofstream(root.Path() + "/loop.gpd") << "*Include: \"loop.gpd\"\n";
    try {
        // The reader must notice the loop and throw; otherwise it would include the file without
        // end.
        qvp::printcore::ReadGpd(root.Path() + "/loop.gpd");
        FAIL() << "a file that includes itself was read";
    } catch (const DescriptionError& e) {
        EXPECT_NE(std::string(e.what()).find("includes itself"), std::string::npos) << e.what();
    }
}

// Included files lie in the core file's folder or below it, whatever the include names: a description cannot
// make the core read anything else.
TEST(GpdReader, IncludesStayInTheCoreFilesFolder)
{
    qvtest::TempRoot root;
    // The core file lies one level below the root, so outside.gpi exists but is out of its folder,
    // and a refusal cannot be put down to a missing file.
    const std::string folder = root.Path() + "/model";
    std::filesystem::create_directories(folder + "/sub");
    std::ofstream(root.Path() + "/outside.gpi") << "*Feature: Outside { *Option: X { } }\n";
    // The path is relative to the including file in sub and leads up to model itself, which is
    // still allowed. Backslashes separate folders as slashes do.
    std::ofstream(folder + "/sub/part.gpi") << "*Include: \"..\\beside.gpi\"\n*Feature: A { *Option: X { } }\n";
    std::ofstream(folder + "/beside.gpi") << "*Feature: B { *Option: X { } }\n";
    struct {
        std::string include;
        std::string error;  // empty: read
    } cases[] = {
        {"sub\\part.gpi", ""},  // below, and back up to the folder itself
        {"sub/../beside.gpi", ""},
        {"..\\outside.gpi", "*Include: ..\\outside.gpi is not inside the folder of the core file"},
        {"sub\\..\\..\\outside.gpi", "*Include: sub\\..\\..\\outside.gpi is not inside the folder of the core file"},
        {root.Path() + "/outside.gpi", "is not inside the folder of the core file"},
        {"/etc/passwd", "*Include: /etc/passwd is not inside the folder of the core file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.include);
        std::ofstream(folder + "/main.gpd", std::ios::trunc)
            << "*Include: \"" << c.include << "\"\n*Feature: M { *Option: Y { } }\n";
        try {
            auto m = qvp::printcore::ReadGpd(folder + "/main.gpd");
            // Reached only when the file was read, so a case that expects an error fails here.
            EXPECT_EQ(c.error, "");
            EXPECT_EQ(m->FindFeature("Outside"), -1);
        } catch (const DescriptionError& e) {
            EXPECT_NE(c.error, "");
            // A message that starts with '*' must directly follow the file and line. The absolute
            // path case gives only the end of its message, so here just the position is checked,
            // and the check below finds the rest.
            EXPECT_NE(std::string(e.what()).find(folder + "/main.gpd:1: " + (c.error[0] == '*' ? c.error : "")),
                      std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

TEST(GpdReader, CreationOverAMalformedFileFailsWithTheReaderMessage)
{
    qvtest::TempRoot root;
    std::string path = root.Path() + "/broken.gpd";
    std::ofstream(path) << "*Feature: A\n{\n *Option: X {\n}\n";
    std::string error;
    auto core = qvp::PrintCore::Open(qvp::CoreKind::Unidrv, qvp::ToUtf16(path), nullptr, 0, 0, &error);
    EXPECT_EQ(core, nullptr);
    EXPECT_NE(error.find(path + ":1:"), std::string::npos) << error;

    // The same string is passed again and must now hold the message for a missing file, not the
    // one left by the malformed file.
    core = qvp::PrintCore::Open(qvp::CoreKind::Unidrv, qvp::ToUtf16(root.Path() + "/none.gpd"), nullptr, 0, 0, &error);
    EXPECT_EQ(core, nullptr);
    EXPECT_NE(error.find("cannot be opened"), std::string::npos) << error;
}

}  // namespace
