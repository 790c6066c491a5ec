/*
 * Checks two stages of turning a byte blob of special pages into XML ticket text: parsing the
 * bytes into entries, and building the ticket from the blob with words taken from a device
 * description. The blob helpers write records by hand, so a test can corrupt a single byte at a
 * known offset. The parser tests need no manager. The ticket tests share a fixture whose
 * constructor registers the vocabulary, and they go through its Ticket helper, where text left
 * unchanged means that no ticket was made. Vocabulary or settings changed inside a test must
 * therefore be set before the Ticket call that relies on them.
 */
#include "framework/jcl/QjtfTicket.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "support/PjlFixture.h"

namespace {

using namespace Qvpf;
using Blob = std::vector<BYTE>;

// Records in the special-pages layout: a 4-byte element count, the records, the end byte.
Blob SpBlob(std::initializer_list<Blob> records, bool endByte = true)
{
    // Only the low byte of the count is filled, so the helper can describe at most 255 records.
    // The first record begins at offset 4, which puts its length byte at offset 5; the tests below
    // that corrupt a length depend on this.
    Blob blob = {static_cast<BYTE>(records.size()), 0, 0, 0};
    for (const Blob& r : records) blob.insert(blob.end(), r.begin(), r.end());
    // Leaving the end byte out gives a blob whose records are complete but whose list is not
    // closed.
    if (endByte) blob.push_back(0);
    return blob;
}

// Two-byte fields are stored low byte first: 0x0105 becomes 05 01.
BYTE SpLo(unsigned v) { return static_cast<BYTE>(v & 0xFF); }
BYTE SpHi(unsigned v) { return static_cast<BYTE>(v >> 8); }

// Cover record of 14 bytes for kind 1 (front) or 2 (back). The second byte is the record's own
// length, counting the kind and length bytes too, and has to match the bytes listed here. The
// custom length is stored before the custom width.
Blob SpCover(BYTE kind, unsigned size, BYTE color, BYTE type, BYTE printing, BYTE inserter = 0, unsigned length = 0,
             unsigned width = 0)
{
    return {kind,     14,       1, SpLo(size),   SpHi(size),   color,       type,
            printing, inserter, 0, SpLo(length), SpHi(length), SpLo(width), SpHi(width)};
}

// Insert record of 17 bytes, kind 3. The parameters are not in record order: the count is stored
// at offset 9, ahead of the page number at offset 11. The inserter is at offset 7 here but at
// offset 8 in a cover.
Blob SpInsert(BYTE position, unsigned afterPage, unsigned count, unsigned size = 0, BYTE inserter = 0)
{
    return {3,           17,          position,        SpLo(size),      SpHi(size), 0, 0, inserter, 0,
            SpLo(count), SpHi(count), SpLo(afterPage), SpHi(afterPage), 0,          0, 0, 0};
}

// Exception record of 16 bytes, kind 4. Paper size, colour and type stay 0; a test that needs
// others writes to the bytes itself.
Blob SpException(unsigned first, unsigned last, BYTE sides)
{
    return {4, 16, 0, 0, 0, 0, sides, 0, SpLo(first), SpHi(first), SpLo(last), SpHi(last), 0, 0, 0, 0};
}

// Joins the lines with CR LF and puts none after the last one, so an expected ticket ends right
// after its closing tag.
std::string QjtfLines(std::initializer_list<const char*> lines)
{
    std::string text;
    for (const char* line : lines) text += std::string(text.empty() ? "" : "\r\n") + line;
    return text;
}

TEST(SpecialPagesBlob, ParsesRecordsAndRefusesInvalidOnes)
{
    struct Case {
        const char* what;
        Blob blob;
        size_t records;
        // A refused blob and one with only the end byte both return 0 records. The entry count
        // tells them apart: 0 for the first, 1 for the second.
        size_t entries;  // with the end entry; none for a blob that is refused
    };
    // Offset 5 is the length byte of the first record, after the 4-byte count and the kind.
    Blob zeroLength = SpBlob({SpInsert(0, 5, 1)});
    zeroLength[5] = 0;
    // A cover takes 14 bytes, so 13 is the largest length that is still too short.
    Blob shortLength = SpBlob({SpCover(1, 0, 0, 0, 0)});
    shortLength[5] = 13;
    Blob padded = SpBlob({SpException(1, 2, 0)});
    padded[5] = 18;  // two bytes of padding after the record
    // The record fills offsets 4 to 19, so the padding goes in at 20, before the end byte. The
    // declared length 18 is 16 + 2 and leads the parser straight to the end byte; a parser that
    // stepped by the kind's fixed size would read 0xEE as the next kind.
    padded.insert(padded.begin() + 4 + 16, {0xEE, 0xEE});
    Blob truncated = SpBlob({SpInsert(0, 1, 1)}, false);
    // The blob shrinks from 4 + 17 = 21 bytes to 18, while the record still claims to run up to
    // offset 21.
    truncated.resize(truncated.size() - 3);
    const Case cases[] = {
        {"four records",
         SpBlob({SpInsert(0, 1, 1), SpCover(2, 0, 0, 0, 0), SpException(1, 3, 1), SpCover(1, 0, 0, 0, 0)}), 4, 5},
        {"a length byte of 0 never advances", zeroLength, 0, 0},
        {"a length byte below the kind's size", shortLength, 0, 0},
        {"padding after a record is skipped", padded, 1, 2},
        {"an unknown kind", SpBlob({Blob{5, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}), 0, 0},
        {"no end byte", SpBlob({SpCover(1, 0, 0, 0, 0)}, false), 0, 0},
        {"a record cut short", truncated, 0, 0},
        {"only the end byte", SpBlob({}), 0, 1},
        {"the count alone", Blob{1, 0, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<SpecialPageEntry> entries;
        // The "no end byte" case holds one complete record and still expects no entries, so a
        // refusal also drops what was parsed before the fault was found.
        EXPECT_EQ(ParseSpecialPagesBlob(&entries, c.blob.data(), c.blob.size()), c.records) << c.what;
        EXPECT_EQ(entries.size(), c.entries) << c.what;
        if (c.entries) {
            EXPECT_EQ(entries.back().kind, SpecialPage_End) << c.what;
        }
    }
}

TEST(SpecialPagesBlob, FieldsComeFromTheirOffsets)
{
    // The high and low bytes of the two-byte values differ, so swapped bytes or a neighbouring
    // offset would show up as a wrong number.
    const Blob blob = SpBlob({SpInsert(1, 0x0105, 0x0203, 0x0302, 7), SpException(0x1234, 0x2345, 2),
                              SpCover(2, 0x0403, 9, 8, 6, 5, 2970, 2100)});
    std::vector<SpecialPageEntry> e;
    // An assertion rather than an expectation, because the lines below index three entries.
    ASSERT_EQ(ParseSpecialPagesBlob(&e, blob.data(), blob.size()), 3u);
    EXPECT_EQ(e[0].insertPosition, 1);
    EXPECT_EQ(e[0].insertAfterPage, 0x0105);
    EXPECT_EQ(e[0].insertCount, 0x0203);
    EXPECT_EQ(e[0].paperSize, 0x0302);
    EXPECT_EQ(e[0].inserter, 7);
    EXPECT_EQ(e[1].firstPage, 0x1234);
    EXPECT_EQ(e[1].lastPage, 0x2345);
    EXPECT_EQ(e[1].sides, 2);
    // An exception record carries no inserter, so the entry must hold the marker for none and not
    // 0, which is a value that a record can contain.
    EXPECT_EQ(e[1].inserter, kNoInserter);
    EXPECT_EQ(e[2].kind, SpecialPage_BackCover);
    EXPECT_EQ(e[2].paperSize, 0x0403);
    EXPECT_EQ(e[2].paperColor, 9);
    EXPECT_EQ(e[2].paperType, 8);
    EXPECT_EQ(e[2].coverPrinting, 6);
    EXPECT_EQ(e[2].inserter, 5);
    EXPECT_EQ(e[2].customLength, 2970);
    EXPECT_EQ(e[2].customWidth, 2100);
}

// A description with a small QJTF vocabulary: paper type 0 plain, colour 0 white, sides 1 long edge, cover
// printing 1, sizes 0 A4 and 3 custom, inserter 1 "On", insert position 1 "Before".
class QjtfTicketTest : public qvtest::PjlTest {
protected:
    // A record holds numbers, and the ticket needs words. For paper type and colour the link has
    // two steps: "*Value:" in the SP feature turns 0 into an option name, and the feature without
    // the prefix gives that name its syntax and value, so type 0 leads to "Plain" and then to
    // "stationery". Both features must use the same option name. Sides, cover printing and the A4
    // size keep number and words in one feature.
    QjtfTicketTest()
    {
        auto& m = manager_;
        m.AddFeature("PaperType", {"Plain"});
        m.AddFeature("SPPaperType", {"Plain"});
        m.SetOptionText("SPPaperType", "Plain", "*Value:", "0");
        m.SetOptionText("PaperType", "Plain", "*QJTFSyntax:", "keyword");
        m.SetOptionText("PaperType", "Plain", "*QJTFValue:", "stationery");
        m.AddFeature("PaperColor", {"White"});
        m.AddFeature("SPPaperColor", {"White"});
        m.SetOptionText("SPPaperColor", "White", "*Value:", "0");
        m.SetOptionText("PaperColor", "White", "*QJTFSyntax:", "keyword");
        m.SetOptionText("PaperColor", "White", "*QJTFValue:", "white");
        m.AddFeature("Duplex", {"DuplexLongEdge"});
        m.SetOptionText("Duplex", "DuplexLongEdge", "*Value:", "1");
        m.SetOptionText("Duplex", "DuplexLongEdge", "*QJTFSyntax:", "keyword");
        m.SetOptionText("Duplex", "DuplexLongEdge", "*QJTFValue:", "two-sided-long-edge");
        m.AddFeature("CoverPrintingOptions", {"PrintFront"});
        m.SetOptionText("CoverPrintingOptions", "PrintFront", "*Value:", "1");
        m.SetOptionText("CoverPrintingOptions", "PrintFront", "*QJTFSyntax:", "keyword");
        m.SetOptionText("CoverPrintingOptions", "PrintFront", "*QJTFValue:", "print-front");
        m.AddFeature("SPPaperSize", {"A4", "SpecifySize"});
        m.SetOptionText("SPPaperSize", "A4", "*Value:", "0");
        m.SetOptionText("SPPaperSize", "A4", "*QJTFSyntax:", "integer");
        m.SetOptionText("SPPaperSize", "A4", "*QJTFValue:", "(21000,29700)");
        // This size has no QJTF value of its own; its dimensions come from the length and width in
        // the record.
        m.SetOptionText("SPPaperSize", "SpecifySize", "*Value:", "3");
        m.AddFeature("SPTray8Inserter", {"Off", "On"});
        m.SetOptionText("SPTray8Inserter", "Off", "*Value:", "0");
        m.SetOptionText("SPTray8Inserter", "On", "*Value:", "1");
        m.AddFeature("InsertOptions", {"After", "Before"});
        m.SetOptionText("InsertOptions", "After", "*Value:", "0");
        m.SetOptionText("InsertOptions", "Before", "*Value:", "1");
    }

    // The ticket of the blob, or "(none)" when BuildSpecialPagesTicket made none.
    std::string Ticket(const Blob& blob)
    {
        // The result of the build is not looked at here. The placeholder shows whether the text
        // was written, which also checks that a refusal does not touch the caller's string.
        holder_.manager = &manager_;
        std::string text = "(none)";
        BuildSpecialPagesTicket(&holder_, &text, blob.size(), blob.data());
        return text;
    }

    SpecialPagesTicketHolder holder_;
};

// The lines two tabs deep: the containers of the entries.
std::vector<std::string> QjtfContainers(const std::string& text)
{
    std::vector<std::string> lines;
    // The pattern ends in "<" directly after two tabs, so deeper lines, which have a third tab
    // there, do not match. Skipping 4 characters passes CR, LF and both tabs, and the piece kept
    // runs from "<" up to the next CR.
    for (size_t at = text.find("\r\n\t\t<"); at != std::string::npos; at = text.find("\r\n\t\t<", at + 1))
        lines.push_back(text.substr(at + 4, text.find_first_of("\r", at + 4) - at - 4));
    return lines;
}

TEST_F(QjtfTicketTest, FrontCoverOnPlainA4)
{
    // Cover printing 1 gives "print-front", and the A4 text "(21000,29700)" is split into the x
    // and y dimensions.
    EXPECT_EQ(Ticket(SpBlob({SpCover(1, 0, 0, 0, 1)})),
              (QjtfLines({"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                          "<qjtf version=\"1.0\" cpss-version=\"2.06\" xml:lang=\"en-US\">",
                          "\t<job-template-attributes>", "\t\t<cover-front syntax=\"collection\">",
                          "\t\t\t<cover-type syntax=\"keyword\">print-front</cover-type>",
                          "\t\t\t<media-col syntax=\"collection\">",
                          "\t\t\t\t<media-type syntax=\"keyword\">stationery</media-type>",
                          "\t\t\t\t<media-color syntax=\"keyword\">white</media-color>",
                          "\t\t\t\t<media-size syntax=\"collection\">",
                          "\t\t\t\t\t<x-dimension syntax=\"integer\">21000</x-dimension>",
                          "\t\t\t\t\t<y-dimension syntax=\"integer\">29700</y-dimension>", "\t\t\t\t</media-size>",
                          "\t\t\t</media-col>", "\t\t</cover-front>", "\t</job-template-attributes>", "</qjtf>"})));
}

TEST_F(QjtfTicketTest, ExceptionWithSidesAndAnUnknownPaper)
{
    // Paper type 9 and colour 9 have no vocabulary and size 1 no name: those elements are left out.
    Blob exception = SpException(3, 7, 1);
    // Offsets here count from the start of the record, as it is not in a blob yet. Bytes 4 and 5
    // hold colour and type, and byte 2 is the low byte of the paper size.
    exception[4] = 9;
    exception[5] = 9;
    exception[2] = 1;
    // With nothing known about the paper, the media-col element is still written, only empty.
    // Sides 1 is in the vocabulary and appears as usual.
    EXPECT_EQ(Ticket(SpBlob({exception})),
              (QjtfLines({"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                          "<qjtf version=\"1.0\" cpss-version=\"2.06\" xml:lang=\"en-US\">",
                          "\t<job-template-attributes>",
                          "\t\t<page-overrides syntax=\"1setOf\">",
                          "\t\t\t<value syntax=\"collection\">",
                          "\t\t\t\t<input-documents syntax=\"1setOf\">",
                          "\t\t\t\t\t<value syntax=\"rangeOfInteger\">",
                          "\t\t\t\t\t\t<lower-bound syntax=\"integer\">1</lower-bound>",
                          "\t\t\t\t\t\t<upper-bound syntax=\"integer\">1</upper-bound>",
                          "\t\t\t\t\t</value>",
                          "\t\t\t\t</input-documents>",
                          "\t\t\t\t<pages syntax=\"1setOf\">",
                          "\t\t\t\t\t<value syntax=\"rangeOfInteger\">",
                          "\t\t\t\t\t\t<lower-bound syntax=\"integer\">3</lower-bound>",
                          "\t\t\t\t\t\t<upper-bound syntax=\"integer\">7</upper-bound>",
                          "\t\t\t\t\t</value>",
                          "\t\t\t\t</pages>",
                          "\t\t\t\t<sides syntax=\"keyword\">two-sided-long-edge</sides>",
                          "\t\t\t\t<media-col syntax=\"collection\">",
                          "\t\t\t\t</media-col>",
                          "\t\t\t</value>",
                          "\t\t</page-overrides>",
                          "\t</job-template-attributes>",
                          "</qjtf>"})));
}

TEST_F(QjtfTicketTest, GroupingAndBookletBackCovers)
{
    // Neighbouring records of the same kind share one container, and a different kind closes it.
    // The first two inserts fall into one insert-sheet, the exception ends it, and the last insert
    // opens a second one, so record order is kept rather than all inserts being collected.
    EXPECT_EQ(QjtfContainers(
                  Ticket(SpBlob({SpInsert(0, 1, 1), SpInsert(0, 2, 1), SpException(1, 1, 1), SpInsert(0, 3, 1)}))),
              (std::vector<std::string>{"<insert-sheet syntax=\"1setOf\">", "</insert-sheet>",
                                        "<page-overrides syntax=\"1setOf\">", "</page-overrides>",
                                        "<insert-sheet syntax=\"1setOf\">", "</insert-sheet>"}));
    // The same blob is used with and without booklet output, so the setting alone explains the
    // difference. The first check has to come before Set, which changes the manager for the rest
    // of the test.
    const Blob covers = SpBlob({SpCover(1, 0, 0, 0, 1), SpCover(2, 0, 0, 0, 1), SpInsert(0, 4, 1)});
    const std::vector<std::string> all = {"<cover-front syntax=\"collection\">", "</cover-front>",
                                          "<cover-back syntax=\"collection\">",  "</cover-back>",
                                          "<insert-sheet syntax=\"1setOf\">",    "</insert-sheet>"};
    EXPECT_EQ(QjtfContainers(Ticket(covers)), all);
    // Booklet output: the back cover after the front cover goes; one that comes first stays.
    Set("BookletFinishing", "Fold");
    EXPECT_EQ(QjtfContainers(Ticket(covers)), (std::vector<std::string>{all[0], all[1], all[4], all[5]}));
    EXPECT_EQ(QjtfContainers(Ticket(SpBlob({SpCover(2, 0, 0, 0, 1)}))), (std::vector<std::string>{all[2], all[3]}));
}

TEST_F(QjtfTicketTest, InsertPositionInserterAndCustomSize)
{
    // With position 1 the ticket says 0 as the page to insert after, although the record names
    // page 5; it is neither 5 nor 5 - 1 = 4. With position 0, checked next, the page number is
    // passed on as it is.
    const std::string before = Ticket(SpBlob({SpInsert(1, 5, 2)}));
    EXPECT_NE(before.find("<insert-after-page-number syntax=\"integer\">0</insert-after-page-number>"
                          "\r\n\t\t\t\t<insert-count syntax=\"integer\">2</insert-count>"),
              std::string::npos)
        << before;
    EXPECT_NE(Ticket(SpBlob({SpInsert(0, 5, 2)})).find("\">5</insert-after-page-number>"), std::string::npos);
    // The interposer feeds the sheet: no size, colour or type even though A4 and white are set.
    const std::string interposer = Ticket(SpBlob({SpInsert(0, 5, 1, 0, 1)}));
    EXPECT_NE(interposer.find("<media-col syntax=\"collection\">\r\n\t\t\t\t\t<media-type syntax=\"name\">interposer"
                              "</media-type>\r\n\t\t\t\t</media-col>"),
              std::string::npos)
        << interposer;
    // Record values are multiplied by ten: width 2100 becomes x 21000 and length 2970 becomes y
    // 29700. The result equals the A4 numbers, but size 3 has no dimensions in the description, so
    // they can only come from the record.
    const std::string custom = Ticket(SpBlob({SpCover(1, 3, 0, 0, 1, 0, 2970, 2100)}));
    EXPECT_NE(custom.find("<x-dimension syntax=\"integer\">21000</x-dimension>\r\n\t\t\t\t\t<y-dimension "
                          "syntax=\"integer\">29700</y-dimension>"),
              std::string::npos)
        << custom;
}

TEST_F(QjtfTicketTest, RefusalsLeaveTheTextAlone)
{
    // Unknown paper only drops its own elements, whereas an unknown cover printing stops the whole
    // ticket.
    EXPECT_EQ(Ticket(SpBlob({SpCover(1, 0, 0, 0, 7)})), "(none)");  // cover printing without vocabulary
    // This blob parses without being refused, but with no special page in it there is nothing to
    // write.
    EXPECT_EQ(Ticket(SpBlob({})), "(none)");
    Blob zero = SpBlob({SpInsert(0, 5, 1)});
    zero[5] = 0;
    EXPECT_EQ(Ticket(zero), "(none)");
}

TEST_F(QjtfTicketTest, DescriptionTextsAreEscaped)
{
    // These calls replace the constructor's values for "Plain". The syntax ends up inside an
    // attribute and the value between tags, so both places are covered; double quotes are escaped
    // in the element text as well.
    manager_.SetOptionText("PaperType", "Plain", "*QJTFValue:", "a<b&c>\"d\"");
    manager_.SetOptionText("PaperType", "Plain", "*QJTFSyntax:", "x\"y");
    EXPECT_NE(Ticket(SpBlob({SpCover(1, 0, 0, 0, 1)}))
                  .find("<media-type syntax=\"x&quot;y\">a&lt;b&amp;c&gt;&quot;d&quot;</media-type>"),
              std::string::npos);
}

TEST_F(QjtfTicketTest, SwitchIsOnOnlyForUpperCaseOn)
{
    // Before the feature has been set at all, the switch counts as off.
    EXPECT_FALSE(IsQJTFSpecialPagesOn(&manager_));
    // The first element names std::pair so that the list's type can be deduced; the bare braces
    // after it convert to that type.
    for (const auto& [option, on] : {std::pair{"ON", true}, {"On", false}, {"OFF", false}}) {
        Set("pfsst_QJTF_SpecialPages", option);
        EXPECT_EQ(IsQJTFSpecialPagesOn(&manager_), on) << option;
    }
}

}  // namespace
