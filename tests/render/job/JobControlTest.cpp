// The job control's pieces on a render record whose settings the test gives: the job-log comments, the
// identification lines and the trailer written into a file, the booklet sheet count, the dual-colour bits and
// the page matrix of a page of one cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "qvplatform/Platform.h"
#include "render/job/JobControl.h"
#include "render/job/PageControl.h"
#include "render/stream/PdlOperatorLayer.h"
#include "render/stream/PdlOutputStream.h"
#include "render/stream/PdlSegments.h"
#include "support/RenderRecordFixture.h"
#include "windows.h"

namespace {

using namespace Qvrend;

class JobControlPieces : public qvtest::RenderRecordTest {
protected:
    void SetUp() override
    {
        RenderRecordTest::SetUp();
        qvp::SetSetting("os.version", "6.2.9200");
        qvp::SetSetting("clock.fixed", "2026-03-01T10:20:30Z");
        PdlInitStream(&stream_, nullptr);
        ASSERT_EQ(PdlOpenOutputFile(&stream_, u"C:\\pieces.bin"), 0);
        PdlLayerOptions options;
        options.specVersion = 0x01020000;
        record_->dataStream = &stream_;
        record_->operatorLayer = PdlOpCreateLayer(&stream_, options);
        ASSERT_NE(record_->operatorLayer, nullptr);
    }
    void TearDown() override
    {
        PdlOpFree(record_->operatorLayer);
        record_->operatorLayer = nullptr;
        record_->dataStream = nullptr;
        if (stream_.outputFile != INVALID_HANDLE_VALUE) CloseHandle(stream_.outputFile);
    }
    std::string Written()
    {
        EXPECT_EQ(PdlFlush(&stream_), 0);
        std::ifstream in(qvp::MapPath(u"C:\\pieces.bin"), std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string fresh = all.substr(taken_);
        taken_ = all.size();
        return fresh;
    }

    PdlOutputStream stream_{};
    size_t taken_ = 0;
};

TEST_F(JobControlPieces, IdentificationLinesFollowTheClampedVersionAndTheSystem)
{
    struct Case {
        int version;
        const char* first;
    } cases[] = {
        {0x01010500, "%QVRKQ-1.5.1%\n"},
        {0x01010903, "%QVRKQ-1.9.3%\n"},
        {0x01030000, "%QVRKQ-2.0.24%\n"},
    };
    for (const Case& c : cases) {
        manager_.values[8205] = c.version;
        ResetDdmCache(record_, false);
        ASSERT_EQ(PdlWriteHeaderLines(record_), 0);
        EXPECT_EQ(Written(), std::string(c.first) + "%WINNT-6.2,RKQDRV-6906.1%\n") << std::hex << c.version;
    }
}

TEST_F(JobControlPieces, TheTrailerWithoutJobInformationIsEighteenBytes)
{
    ASSERT_EQ(WriteJobControlBlock(record_, /*begin=*/false), 0);
    EXPECT_EQ(Written(), "\x1b%-12345X@PJL EOJ\n");
}

TEST_F(JobControlPieces, JobLogCommentsAreCutIntoPiecesOfAtMost255Bytes)
{
    // Restarting the clock without a message writes nothing.
    ASSERT_EQ(WriteJobLogComment(record_, nullptr, kLogRestartClock), 0);
    EXPECT_EQ(Written(), "");
    // The message is cut to 261 bytes: with the quotes and the elapsed time 268 bytes, as 255 and 13.
    const std::u16string message(400, u'x');
    ASSERT_EQ(WriteJobLogComment(record_, message.c_str(), kLogElapsed), 0);
    const std::string bytes = Written();
    ASSERT_EQ(bytes.size(), 2u + 1 + 255 + 2 + 1 + 13);
    EXPECT_EQ(bytes.substr(0, 3), std::string("EP\xff", 3));
    EXPECT_EQ(bytes.substr(3, 6), "\"[0ms]");
    EXPECT_EQ(bytes.substr(258, 3), std::string("EP\x0d", 3));
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "x\"");
}

TEST_F(JobControlPieces, FormAndFontNamesAreDeclaredWithTheirFirstNineCharacters)
{
    manager_.texts[338] = u"FORMNAME123";
    manager_.texts[340] = u"Mincho";
    ASSERT_EQ(EmitFormName(record_), 0);
    EXPECT_EQ(Written(), std::string("EE\x00\x09"
                                     "FORMNAME1",
                                     13));
    ASSERT_EQ(EmitDefaultFontDeclaration(record_), 0);
    EXPECT_EQ(Written(), std::string("EH\x00\x01\x00\x06"
                                     "Mincho",
                                     12));
}

TEST_F(JobControlPieces, OutputResolutionComesFromTheChosenItemAndDefaultsTo200)
{
    manager_.values[348] = 600;
    manager_.values[14] = 300;
    ResetDdmCache(record_, false);
    EXPECT_EQ(GetOutputResolution(record_), 600);
    manager_.values[386] = 1;
    ResetDdmCache(record_, false);
    EXPECT_EQ(GetOutputResolution(record_), 300);
    manager_.values[14] = 0;
    ResetDdmCache(record_, false);
    EXPECT_EQ(GetOutputResolution(record_), 200);
    EXPECT_EQ(GetOutputResolution(nullptr), 200);
}

TEST_F(JobControlPieces, TheColourOfRecordedPagesCountsTheirColours)
{
    record_->jobFlags = kJobStarted | kJobOutputBegun;
    ASSERT_EQ(PdlSegmentBegin(record_, 0, 2), 0);
    // Two recorded pages: one with three colours, one with two of which one is new.
    const int32_t colours[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0x0000FF, 0xFFFF00, 0}};
    const uint16_t counts[2] = {3, 2};
    for (uint32_t item = 0; item < 2; ++item) {
        ASSERT_EQ(PdlSegmentItemBegin(record_, item, 0, kSegmentRecordsPageSetup, 1, 15, 0), 0);
        record_->pageColorMode = 2;
        record_->pageColorUsage.count = counts[item];
        std::copy(colours[item], colours[item] + counts[item], record_->pageColorUsage.colors);
        ASSERT_EQ(PdlSegmentItemEnd(record_, item), 0);
    }
    struct Case {
        uint32_t item, other, kind;
        uint8_t colour;
    } cases[] = {
        {0, kNoItem, 0, 0x32},                   // three colours counted
        {1, kNoItem, 0, 0x22}, {0, 1, 0, 0x42},  // printed together: four different colours
        {0, kNoItem, 1, 1},                      // the kind fixes the byte
        {0, kNoItem, 3, 3},    {kNoItem, kNoItem, 0, 1}, {kNoItem, kNoItem, 2, 2},
    };
    for (const Case& c : cases) {
        uint8_t colour = 0;
        ASSERT_EQ(DeterminePageColor(record_, &colour, c.item, c.other, c.kind), 0);
        EXPECT_EQ(colour, c.colour) << c.item << " " << c.other << " " << c.kind;
    }
    // The same item twice is refused.
    EXPECT_EQ(ReplayPage(record_, 0, kReplayPageBegin, 0, 0, -1), -1);
    ASSERT_EQ(PdlSegmentEnd(record_), 0);
}

TEST_F(JobControlPieces, AReplayThatFailsGivesTheStateCacheBack)
{
    record_->jobFlags = kJobStarted | kJobOutputBegun;
    record_->operatorLayer->state.valid = 1;
    // No recorded item 5: the replay fails at once.
    ASSERT_EQ(PdlSegmentBegin(record_, 0, 1), 0);
    EXPECT_EQ(ReplaySegment(record_, 5, kReplayPageBegin, 1, -1), -1);
    EXPECT_EQ(record_->operatorLayer->state.valid, 1);
    ASSERT_EQ(PdlSegmentEnd(record_), 0);
}

TEST(JobControlValues, FormNamesMustNameAFileInTheFormFolder)
{
    struct Case {
        const char16_t* name;
        bool plain;
    } cases[] = {
        {u"FORM1", true}, {u"my form", true}, {u"", false},       {u"..", false},   {u"..\\x", false},
        {u"a\\b", false}, {u"a/b", false},    {u"C:form", false}, {u"a..b", false}, {u"\u00A5x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsPlainFormName(c.name), c.plain) << std::string(c.name, c.name + 3);
}

// A name that is no plain file name (or none) leaves the form without its copy, and the job goes on.
TEST_F(JobControlPieces, TheFormFolderIsMadeAndANameOutsideItGetsNoCopy)
{
    manager_.texts[1829] = u"C:\\Forms\\Kept";
    for (const char16_t* name : {u"..\\..\\evil", u""}) {
        manager_.texts[338] = name;
        EXPECT_EQ(OpenFormFile(record_), 0);
        EXPECT_NE(stream_.messageId, kPdlFormFolderWriteFailureTextId);
    }
    EXPECT_TRUE(std::filesystem::is_directory(qvp::MapPath(u"C:\\Forms\\Kept")));
    EXPECT_FALSE(std::filesystem::exists(qvp::MapPath(u"C:\\evil.frm")));
    // A plain name goes on; the stream writes to a file here, not to the printer, so no copy is opened.
    manager_.texts[338] = u"FORM1";
    EXPECT_EQ(OpenFormFile(record_), 0);
    EXPECT_EQ(stream_.messageId, kPdlFormFolderWriteFailureTextId);
}

TEST_F(JobControlPieces, TheBypassAndManualTraysFeedOnlyPapersThatMayGoThroughThem)
{
    PaperGeometry plain{}, bypassable{};
    bypassable.bypass = 1;
    struct Case {
        const PaperGeometry* paper;
        int bin;
        bool usable;
    } cases[] = {
        {&plain, 7, false},  {&bypassable, 7, true}, {nullptr, 7, true}, {&plain, 4, false},
        {nullptr, 4, false}, {&bypassable, 4, true}, {&plain, 1, true},  {nullptr, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPaperSourceUsable(record_, c.paper, c.bin), c.usable) << c.bin << " " << (c.paper == &plain);
    // A duplex back side is needed only on a back-side position of a reversed job.
    record_->jobDuplex = 2;
    record_->job.sheetSide = 1;
    EXPECT_FALSE(NeedsDuplexBackface(record_, 0));
    record_->reverseOrder = 1;
    EXPECT_TRUE(NeedsDuplexBackface(record_, 0));
    record_->job.sheetSide = 0;
    EXPECT_FALSE(NeedsDuplexBackface(record_, 1));
}

TEST(JobControlValues, BookletSideCountCountsRecordedPagesAndNeverWraps)
{
    EXPECT_EQ(BookletSideCount(1, 0, 9), 6);  // (8 + 4) div 4 x 2
    EXPECT_EQ(BookletSideCount(1, 1, 9), 5);  // (8 + 6) div 4 x 2 - 1
    EXPECT_EQ(BookletSideCount(1, 0, 1), 2);
    // No page recorded: no sheets, not a count from 0 - 1.
    EXPECT_EQ(BookletSideCount(1, 0, 0), 0);
    EXPECT_EQ(BookletSideCount(1, 1, 0), 0);
    EXPECT_EQ(BookletSideCount(0, 0, 9), 0);
}

TEST(JobControlValues, DualColorBitsOfEachColour)
{
    const uint8_t expected[] = {0x00, 0x01, 0x04, 0x02, 0x08, 0x10, 0x20, 0x00};
    for (uint32_t colour = 0; colour < 8; ++colour) EXPECT_EQ(DualColorBits(colour, 0), expected[colour]) << colour;
    // Magenta with the full-tone mode: "EJ" 02 50.
    EXPECT_EQ(DualColorBits(5, 1), 0x50);
}

// Where the matrix takes an application point, in points.
void Apply(const float m[6], float x, float y, float* px, float* py)
{
    *px = x * m[0] + y * m[2] + m[4];
    *py = x * m[1] + y * m[3] + m[5];
}

TEST(JobControlValues, OneCellPageMatrixPlacesThePrintableAreaOnTheOutputPaper)
{
    // 200 x 300 mm with its printable area 10 mm in at the sides and 20 mm at top and bottom, at 254 dpi (a
    // pixel per tenth of a millimetre).
    PageLayout layout{};
    layout.paper = {0, 2000, 3000, 1800, 2600, 100, 200, {0, 0}, 100, 100, 200, 200, 0, 0};
    layout.outputPaper = layout.paper;
    layout.resolutionX = layout.resolutionY = 254;
    constexpr float kPt = 72.0f / 254.0f;
    struct Case {
        const char* what;
        uint32_t landscape;
        PaperGeometry output;
        uint32_t placement;
        float x, y;    // application pixels
        float px, py;  // sheet pixels, from its bottom left corner
    } cases[] = {
        // Portrait on the same paper: the printable corner stays 10 mm in and 20 mm below the top.
        {"portrait origin", 0, layout.paper, 0, 0, 0, 100, 2800},
        {"portrait far corner", 0, layout.paper, 0, 1800, 2600, 1900, 200},
        // Landscape: the page's printable area (260 x 180 mm) turned onto the portrait sheet.
        {"landscape origin", 1, layout.paper, 0, 0, 0, 100, 200},
        {"landscape along x", 1, layout.paper, 0, 2600, 0, 100, 2800},
        {"landscape along y", 1, layout.paper, 0, 0, 1800, 1900, 200},
        // A smaller printable area on the output paper (30 mm and 40 mm in, 140 x 220 mm): scaled by 7/9 to
        // fit its width, centred in its length.
        {"offset origin",
         0,
         {0, 2000, 3000, 1400, 2200, 300, 400, {0, 0}, 300, 300, 400, 400, 0, 0},
         4,
         0,
         0,
         300,
         2600 - 88.8889f},
        {"offset far corner",
         0,
         {0, 2000, 3000, 1400, 2200, 300, 400, {0, 0}, 300, 300, 400, 400, 0, 0},
         4,
         1800,
         2600,
         1700,
         2600 - 88.8889f - 2022.2222f},
    };
    for (const Case& c : cases) {
        PageLayout l = layout;
        // One page per side: a landscape page lies in a turned cell.
        l.landscape = l.nupLandscape = l.cellsRotated = c.landscape;
        l.outputPaper = c.output;
        l.placement = c.placement;
        float m[6];
        ASSERT_EQ(LayoutPageMatrix({}, m, l, 0, 0), 0) << c.what;
        float px = 0, py = 0;
        Apply(m, c.x, c.y, &px, &py);
        EXPECT_NEAR(px, c.px * kPt, 0.01) << c.what;
        EXPECT_NEAR(py, c.py * kPt, 0.01) << c.what;
    }
    float m[6];
    EXPECT_EQ(LayoutPageMatrix({}, m, layout, 0, 2), -1);
    PageLayout none = layout;
    none.resolutionX = 0;
    EXPECT_EQ(LayoutPageMatrix({}, m, none, 0, 0), -1);
}

TEST(JobControlValues, ThePlacementOfABackSideIsMirroredAcrossTheBindingEdge)
{
    PageLayout layout{};
    layout.paper = {0, 2000, 3000, 1800, 2600, 100, 200, {0, 0}, 100, 100, 200, 200, 0, 0};
    // The output's printable area is the paper's whole width: 200 pixels are free across, none along.
    layout.outputPaper = {0, 2000, 3000, 2000, 2600, 0, 200, {0, 0}, 0, 0, 200, 200, 0, 0};
    layout.resolutionX = layout.resolutionY = 254;
    layout.placement = 1;  // top right
    constexpr float kPt = 72.0f / 254.0f;
    struct Case {
        uint32_t duplexKind;
        uint32_t side;
        float originX;  // sheet pixels of the page's printable corner
    } cases[] = {
        {2, 0, 200},  // front: on the right
        {2, 1, 0},    // back of a long-edge sheet: top right becomes top left
        {1, 1, 200},  // back of a short-edge sheet: top right becomes bottom right
        {0, 1, 200},  // simplex: no back side
    };
    for (const Case& c : cases) {
        layout.duplexKind = c.duplexKind;
        float m[6];
        ASSERT_EQ(LayoutPageMatrix({}, m, layout, 0, c.side), 0);
        float px = 0, py = 0;
        Apply(m, 0, 0, &px, &py);
        EXPECT_NEAR(px, c.originX * kPt, 0.01) << c.duplexKind << " " << c.side;
        EXPECT_NEAR(py, 2800 * kPt, 0.01) << c.duplexKind << " " << c.side;
    }
}

}  // namespace
