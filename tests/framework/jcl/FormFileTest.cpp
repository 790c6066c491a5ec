// The form file reader on real files: where the page-description data of a job printed to a file begins
// and ends, what it refuses, and the document name a form registration takes from the file's path.
#include "framework/jcl/FormFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "qvplatform/Platform.h"
#include "support/TempRoot.h"

namespace {

using Qvpf::CQvFormFile;
using Qvpf::FormLayout;

const std::string kUel = "\x1b%-12345X";

class FormFileTest : public qvtest::RootedTest {
protected:
    std::u16string Write(const std::string& bytes)
    {
        const std::string path = root_.Path() + "/form.frm";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return qvp::ToUtf16(path);
    }
};

TEST_F(FormFileTest, FindsDataBetweenLanguageSwitchAndLastExit)
{
    struct Case {
        const char* what;
        std::string bytes;
        FormLayout layout;
        DWORD start, end;  // the bytes to send, worked out from the lengths of the parts
    };
    const std::string longLine(2048, 'x');
    const Case cases[] = {
        // 19 + 12 header bytes; body, EOJ (19 bytes), then the last exit at 54.
        {"@PL> switch, body ends before the last exit",
         kUel + "@PJL JOB\r\n@PL> PCLXL\r\nBODY" + kUel + "@PJL EOJ\r\n" + kUel, FormLayout::kPrinterLanguage, 31,
         54},
        // Binary data may hold NUL bytes before the last exit.
        {"ENTER LANGUAGE switch, NUL in the data",
         std::string("@PJL ENTER LANGUAGE=PCLXL\nAB\0CD", 31) + kUel + "@PJL EOJ\n", FormLayout::kEnterLanguage, 26,
         31},
        // Own trailer after the last exit: everything from the switch to the end is data.
        {"own trailer", "@PJL ENTER LANGUAGE=PS\nB" + kUel + "@PJL EOJ\n@PJL COMMENT QVJOBINFO END\n",
         FormLayout::kOwnTrailer, 23, 69},
        // The trailer line counts only after the last exit.
        {"trailer line before the last exit", "@PJL ENTER LANGUAGE=PS\nB\n@PJL COMMENT QVJOBINFO END\n" + kUel,
         FormLayout::kEnterLanguage, 23, 52},
        {"switch line of 2,048 bytes and CR LF", "@PL>" + longLine.substr(4) + "\r\nDATA" + kUel,
         FormLayout::kPrinterLanguage, 2050, 2054},
        {"other line of 2,048 bytes and LF first", longLine + "\n@PL>\nD" + kUel, FormLayout::kPrinterLanguage, 2054,
         2055},
        // The first switch line ends the scan; a later one is data.
        {"first switch wins", "@PL>A\n@PJL ENTER LANGUAGE=PS\nD" + kUel, FormLayout::kPrinterLanguage, 6, 30},
        {"exit exactly 2,048 bytes from the end", "@PL>\nD" + kUel + std::string(2039, 'e'),
         FormLayout::kPrinterLanguage, 5, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CQvFormFile file;
        ASSERT_TRUE(file.Open(Write(c.bytes), CQvFormFile::kRead, u".frm"));
        ASSERT_TRUE(file.LocatePDL());
        EXPECT_EQ(file.Layout(), c.layout);
        EXPECT_EQ(file.Size(), c.bytes.size());
        EXPECT_EQ(file.DataStart(), c.start);
        EXPECT_EQ(file.DataEnd(), c.end);
    }
}

TEST_F(FormFileTest, RefusesMalformedFiles)
{
    const std::string longLine(2048, 'x');
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"only a header", "@PJL ENTER LANGUAGE=PCLXL\n"},
        {"switch line without its line feed", "@PJL ENTER LANGUAGE=PCLXL"},
        {"no language switch", kUel + "@PJL JOB\nDATA" + kUel},
        {"no universal exit", "@PL>\nDATA\n@PJL EOJ\n"},
        {"cut-off exit in the last bytes", "@PL>\nDATA\x1b%-1234"},
        {"escape as the last byte", "@PL>\nDATA\x1b"},
        // The only exit lies in the job's header, before its data.
        {"exit only before the data", kUel + "@PJL JOB\n@PL>\nDATA WITHOUT EXIT"},
        {"empty data", "@PL>\n" + kUel + "@PJL EOJ\n"},
        {"NUL after the last exit", "@PL>\nDATA" + kUel + std::string("@PJL EOJ\0\n", 10)},
        {"exit 2,049 bytes from the end", "@PL>\nD" + kUel + std::string(2040, 'e')},
        {"line of 2,049 bytes", longLine + "y\n@PL>\nD" + kUel},
        {"2,048 bytes, CR, then no line feed", longLine + "\rX\n@PL>\nD" + kUel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CQvFormFile file;
        ASSERT_TRUE(file.Open(Write(c.bytes), CQvFormFile::kRead, u".frm"));
        EXPECT_FALSE(file.LocatePDL());
        EXPECT_EQ(file.Layout(), FormLayout::kUnknown);
        EXPECT_EQ(file.DataEnd(), 0u);
    }
    CQvFormFile closed;
    EXPECT_FALSE(closed.LocatePDL());
}

// Positions are 32-bit: a file of 4 GiB or more (sparse here) is refused rather than read at wrapped offsets.
TEST_F(FormFileTest, RefusesFileBeyondFourGigabytes)
{
    const std::u16string path = Write("@PL>\nDATA" + kUel);
    std::filesystem::resize_file(qvp::ToUtf8(path), (uint64_t{1} << 32) + 14);
    CQvFormFile file;
    ASSERT_TRUE(file.Open(path, CQvFormFile::kRead, u".frm"));
    EXPECT_FALSE(file.LocatePDL());
}

TEST_F(FormFileTest, DocumentNameDropsFolderAndStoredExtension)
{
    const struct {
        std::u16string path, extension, name;
    } cases[] = {
        {u"C:\\Forms\\Invoice.frm", u".frm", u"Invoice"},
        {u"C:\\Forms\\Invoice.FRM", u".frm", u"Invoice"},
        {u"C:\\Forms\\Invoice.prn", u".frm", u"Invoice.prn"},
        {u"Invoice.frm", u".frm", u"Invoice"},
        {u"C:\\a.frm\\b.frm.txt", u".frm", u"b.frm.txt"},
        {u"C:\\Forms\\.frm", u".frm", u".frm"},
        {u"C:\\Forms\\Letter.form", u".form", u"Letter"},
        {u"C:\\Forms\\Name.frm", u"", u"Name.frm"},
        {u"", u".frm", u""},
    };
    for (const auto& c : cases) {
        CQvFormFile file;
        file.Open(c.path, CQvFormFile::kRead, c.extension);  // the names are kept even when no such file exists
        std::u16string name = u"stale";
        file.GetDocumentName(&name);
        EXPECT_EQ(name, c.name) << qvp::ToUtf8(c.path);
    }
}

}  // namespace
