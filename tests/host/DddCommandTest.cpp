// "qvhost ddd build" and "qvhost ddd dump" through the real program: a source round trip, the sample printer's
// installed pair, and bad input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/SamplePrinter.h"
#include "support/TempRoot.h"

namespace {

// The fixture for tests that start from a source text: each test writes its files below `root_`,
// runs the command on them through `RunHost`, and judges it by its exit status and printed text.
class DddCommandTest : public qvtest::RootedTest {
protected:
    // Returns the full path, ready for a command line. A directory in `name` must already exist,
    // since opening an `ofstream` doesn't create one; an existing file is overwritten.
    std::string WriteFile(const std::string& name, const std::string& text)
    {
        std::string path = root_.Path() + "/" + name;
        // Binary mode keeps the bytes as given. The unnamed stream closes at the end of this
        // statement, so the text is on disk before a command reads it.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

// Whether the lines appear in the listing in this order (other lines may come between them).
::testing::AssertionResult ListsInOrder(const std::string& listing, const std::vector<std::string>& lines)
{
    // The added newline lets the first line of the listing match like the others: each search
    // wants a newline on both sides, so that "property.1.0=7" can't match inside a longer line.
    const std::string text = "\n" + listing;
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = text.find("\n" + line + "\n", at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "missing or out of order: " << line << "\n" << listing;
        // Leaves `at` on the newline that ends the match, because it is also the one that opens
        // the next line. In "\na\nb\n", finding "a" at 0 gives 0 + 1 + 1 = 2, the newline before
        // "b"; one further and a directly following line would be missed.
        at = found + line.size() + 1;
    }
    return ::testing::AssertionSuccess();
}

TEST_F(DddCommandTest, ASourceComesBackThroughThePair)
{
    // The entries refer to each other by id: the paper's size 1 and margins 2 are the two size
    // pairs, and its name is string 5 of a library. The entries marked "cdd" go to the second file
    // of the pair, so both files take part in the round trip.
    const std::string source = WriteFile("trip.json", R"({
  "format": "qvddd/1",
  "header": {"first": "Trip", "version": "RT:2.3.4", "level": 1280, "model": "Round Trip"},
  "properties": {"1": 7, "3": [5, 6], "13": {"bytes": "a1b2"}, "27": [3], "28": ["FORMS.RES"], "35": ["trip_res.dll"]},
  "sizePairs": [{"id": 1, "first": [2100, 2970], "second": [2101, 2969]},
                {"id": 2, "first": [42, 43], "second": [44, 45], "file": "cdd"}],
  "papers": [{"id": 9, "name": {"library": 1, "id": 5}, "attribute": 1, "size": 1, "printable": 1, "margins": 2,
              "code1": 9, "code2": 2, "bypassRule": 2, "bypassRange": 1, "code3": 3}],
  "bins": [{"id": 257, "name": "Tray \"1\"", "sizePair": 2, "code": 257, "keys": [9, 1], "values": [1, 2],
            "usable": 1, "secondText": "T1", "file": "cdd"}],
  "fonts": [{"id": 1, "name": "Courier", "secondText": "C", "faces": ["Courier New", "Courier"], "data": "0102",
             "number": 4, "values": [{"kind": 2, "value": -5}, {"kind": 6, "text": "x"}, {"kind": 1, "value": 1}]}]
})");
    // Must come before the next call, which writes into this directory.
    std::filesystem::create_directories(root_.Path() + "/out");
    // Puts the library named in property 35 beside the pair, so that the dump can turn the paper's
    // name into "Paper Five".
    WriteFile("out/trip_res.dll", R"({"format": "qvresources/1", "strings": {"5": "Paper Five"}})");
    std::string out;
    ASSERT_EQ(qvtest::RunHost(root_.Path(), "ddd build '" + source + "' -o '" + root_.Path() + "/out'", &out), 0)
        << out;
    EXPECT_NE(out.find("trip.ddd"), std::string::npos) << out;
    ASSERT_EQ(qvtest::RunHost(root_.Path(), "ddd dump '" + root_.Path() + "/out/trip.ddd'", &out), 0) << out;
    // The dump shows resolved values, not the source's references: margins 2 comes out as
    // 42x43,44x45. The index in brackets is the position counted from 1, not the id, so the bin
    // with id 257 is bin[1]. The version loses its "RT:" prefix, and a paper that names no file
    // lands in the ddd.
    EXPECT_TRUE(ListsInOrder(out, {
                                      "ddd.first=\"Trip\"",
                                      "ddd.version=2.3.4",
                                      "ddd.level=1280",
                                      "ddd.model=\"Round Trip\"",
                                      "ddd.base=\"trip.cdd\"",
                                      "cdd.version=2.3.4",
                                      "property.1.count=1",
                                      "property.1.0=7",
                                      "property.3.count=2",
                                      "property.3.0=5",
                                      "property.3.1=6",
                                      "property.13.0=hex:a1b2",
                                      "property.27.count=1",
                                      "property.27.0=3",
                                      "property.28.0=\"FORMS.RES\"",
                                      "property.35.0=\"trip_res.dll\"",
                                      "bin[1].id=257",
                                      "bin[1].file=cdd",
                                      "bin[1].name=\"Tray \\\"1\\\"\"",
                                      "bin[1].sizepair=42x43,44x45",
                                      "bin[1].code=257",
                                      "bin[1].keys=9,1",
                                      "bin[1].values=1,2",
                                      "bin[1].usable=1",
                                      "bin[1].secondText=\"T1\"",
                                      "sizepair[1].id=1",
                                      "sizepair[1].pairs=2100x2970,2101x2969",
                                      "sizepair[2].file=cdd",
                                      "paper[1].id=9",
                                      "paper[1].file=ddd",
                                      "paper[1].name=\"Paper Five\"",
                                      "paper[1].attribute=1",
                                      "paper[1].size=2100x2970,2101x2969",
                                      "paper[1].margins=42x43,44x45",
                                      "paper[1].printable=2100x2970,2101x2969",
                                      "paper[1].code1=9",
                                      "paper[1].code2=2",
                                      "paper[1].bypassRule=2",
                                      "paper[1].bypassRange=2100x2970,2101x2969",
                                      "paper[1].code3=3",
                                      "font[1].name=\"Courier\"",
                                      "font[1].secondText=\"C\"",
                                      "font[1].faces=\"Courier New\",\"Courier\"",
                                      "font[1].aliases=",
                                      "font[1].dataLength=2",
                                      "font[1].number=4",
                                      "font[1].value[0]=2:-5",
                                      "font[1].value[1]=6:\"x\"",
                                      "font[1].value[2]=1:1",
                                  }));
    // The source has no media, so the listing must not contain such an entry either.
    EXPECT_EQ(out.find("media["), std::string::npos) << out;
}

TEST_F(DddCommandTest, BadSourcesAndPairsAreRefused)
{
    struct Case {
        const char* source;
        const char* message;
    };
    // Each message is a fragment the output must contain, mostly the path of the faulty value,
    // with indexes counted from 0 unlike the dump's. Among the faults: an id of 70000, beyond 16
    // bits; one width for the two characters 2 to 3; a key that code page 1252 cannot express; and
    // a font with both data and a body.
    const Case cases[] = {
        {R"({"format": "other"})", "qvddd/1"},
        {R"({"format": "qvddd/1"})", "header"},
        {R"({"format": "qvddd/1", "header": {"version": "x:1.0.0"}, "papers": [{"id": 70000}]})", "papers[0].id"},
        {R"({"format": "qvddd/1", "header": {}, "properties": {"0": 1}})", "properties.0"},
        {R"({"format": "qvddd/1", "header": {}, "properties": {"1": [1, 2]}})", "properties.1"},
        {R"({"format": "qvddd/1", "header": {"model": "0123456789012345678901234567890123456789012345678901234567890123"}})",
         "header.model"},
        {R"({"format": "qvddd/1", "header": {"level": 1024}, "fonts": [{"values": [{"kind": 9, "value": 1}]}]})",
         "fonts[0].values[0]"},
        {R"({"format": "qvddd/1", "header": {}, "bins": [{"name": {"library": 1}}]})", "bins[0].name"},
        {R"({"format": "qvddd/1", "header": {}, "fonts": [{"data": "00", "body": {}}]})", "both"},
        {R"({"format": "qvddd/1", "header": {}, "fonts": [{"body": {"first": 2, "last": 3, "widths": [1]}}]})",
         "fonts[0].body.widths"},
        {R"({"format": "qvddd/1", "header": {}, "fonts": [{"body": {"number": "12G"}}]})", "fonts[0].body.number"},
        {R"({"format": "qvddd/1", "header": {}, "fonts": [{"body": {"key": "\u5e73", "codePage": 1252}}]})",
         "fonts[0].body.key"},
        {"not json", "parse"},
    };
    for (const Case& c : cases) {
        const std::string source = WriteFile("bad.json", c.source);
        std::string out;
        EXPECT_EQ(qvtest::RunHost(root_.Path(), "ddd build '" + source + "' -o '" + root_.Path() + "/bad'", &out), 1)
            << c.source;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.source << "\n" << out;
    }
    std::string out;
    // Status 2 stands for a command line that lacks an argument, here the output directory and
    // then the file to dump; a well-formed command that fails on its input, such as a file that
    // doesn't exist, ends with 1.
    EXPECT_EQ(qvtest::RunHost(root_.Path(), "ddd build only.json", &out), 2) << out;
    EXPECT_EQ(qvtest::RunHost(root_.Path(), "ddd dump", &out), 2) << out;
    EXPECT_EQ(qvtest::RunHost(root_.Path(), "ddd dump '" + root_.Path() + "/none.ddd'", &out), 1) << out;
    // A pair whose directory lies beyond the file: the header and properties are listed, then the failure.
    const std::string source = WriteFile("short.json", R"({"format": "qvddd/1", "header": {"version": "x:1.0.0"},
        "sizePairs": [{"id": 1}]})");
    ASSERT_EQ(qvtest::RunHost(root_.Path(), "ddd build '" + source + "' -o '" + root_.Path() + "/short'", &out), 0);
    // Opening for both reading and writing keeps the built file's contents; an output stream alone
    // would empty it.
    std::fstream ddd(root_.Path() + "/short/short.ddd", std::ios::in | std::ios::out | std::ios::binary);
    ddd.seekp(224);
    // Read as a little-endian 32-bit number these bytes are 0x7FFFFFF0, an offset of almost 2 GB
    // and so far past the end of this small file.
    ddd.write("\xF0\xFF\xFF\x7F", 4);
    // Writes out the buffered bytes before the command opens the file; otherwise it could still
    // see the intact pair.
    ddd.close();
    EXPECT_EQ(qvtest::RunHost(root_.Path(), "ddd dump '" + root_.Path() + "/short/short.ddd'", &out), 1) << out;
    // Property 41 is listed although the source sets no properties, so the build adds it. The
    // failure shows as a status on bin[1], though the source has no bins.
    EXPECT_TRUE(ListsInOrder(out, {"ddd.version=1.0.0", "property.41.count=1", "bin[1].status=1"}));
}

using DddSampleTest = qvtest::SamplePrinterTest;

// No build runs here: the dump reads the pair already in the driver directory, named by its
// Windows path.
TEST_F(DddSampleTest, TheSamplePrinterHasItsPairWithResourceTexts)
{
    std::string out;
    ASSERT_EQ(qvtest::RunHost(root_.Path(), "ddd dump 'C:\\Windows\\System32\\spool\\drivers\\x64\\3\\qvsample.ddd'",
                              &out),
              0)
        << out;
    // Sizes are in tenths of a millimetre: 2159x2794 is 215.9 x 279.4 mm, the Letter format. The
    // expected entries come from both files of the pair, such as bin[5] and paper[6] from the cdd.
    EXPECT_TRUE(ListsInOrder(out, {
                                      "ddd.level=1280",
                                      "ddd.model=\"QV Sample Printer\"",
                                      "property.27.count=2",
                                      "property.28.0=\"QVFORMS.RES\"",
                                      "property.35.0=\"qvsample_res.dll\"",
                                      "bin[1].id=7",
                                      "bin[1].name=\"Auto Select\"",
                                      "bin[5].file=cdd",
                                      "media[1].name=\"Plain\"",
                                      "paper[1].name=\"A4 (210 x 297 mm)\"",
                                      "paper[2].size=2159x2794,2159x2794",
                                      "paper[6].id=262",
                                      "paper[6].file=cdd",
                                      "paper[6].name=\"Custom Size\"",
                                      "font[1].name=\"Courier\"",
                                      "font[1].faces=\"Courier New\",\"Courier\"",
                                      "font[3].secondText=\"Sample model of the printer-driver system\"",
                                  }));
}

}  // namespace
