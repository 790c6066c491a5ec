// The job options of a render record over a data manager whose answers the tests set: the edge cases of the
// rules, settings that cannot be read, a second run after a change, and the direct-fax record fillers with a
// destination list whose count lies.
#include "render/job/JobOptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "render/color/ColorSetup.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "support/RenderDescriptionFixture.h"
#include "support/RenderRecordFixture.h"

namespace {

using Qvrend::LoadJobOptions;

// Default data-stream version for Load. It lies above the version limits probed below (0x01010701,
// 0x01020000 and 0x01020014), so version-dependent fields are in play unless a test passes an
// older value.
constexpr uint32_t kNewest = 0x01020018;
// Load hands over only the addresses of these two constants. The tests vary whether the pointers
// are null and never the contents.
const DEVMODEW kAnyDevmode{};
const int kAnySettings = 0;

// Each test edits the fake manager's answers, runs Load and reads the fields back from the record.
// The manager, the record and the device object come from the base fixture, so a test may load the
// same record several times and see what one run leaves for the next.
class JobOptions : public qvtest::RenderRecordTest {
protected:
    // The base set-up has to run first. The answers below describe a job with every optional
    // feature off, so a test changes only the items its rule depends on. Items that matter only
    // once a switch is on, such as tray numbers or header positions, are left for the test that
    // turns the switch on.
    void SetUp() override
    {
        RenderRecordTest::SetUp();
        // Every item the options read, at a plain job's value: one copy, simplex, colour, nothing else on.
        for (Qvpf::DDMID id :
             {18,   1320, 1289, 4129, 5153, 5126, 295,  321,  296,  1285, 446,   1288, 1286, 1287, 336, 339,  1313,
              441,  262,  1334, 1350, 4103, 1293, 1294, 404,  332,  405,  406,   383,  387,  326,  344, 8206, 1312,
              1339, 1343, 1330, 445,  1296, 1297, 1298, 1299, 1300, 1301, 29253, 465,  1328, 1340, 379})
            manager_.values[id] = 0;
        manager_.values[12] = 1;
        // Item 16 must not be 0 here: a zero makes the load return -1, and the tests that assert a
        // result of 0 would stop at their first load.
        manager_.values[16] = 1;
        manager_.values[270] = 2;
        manager_.texts = {{297, u""}, {299, u""}, {340, u""}};
        // The keys carry the leading asterisk and the trailing colon. A test that turns a
        // capability on must use exactly the same spelling, or it adds a second entry and leaves
        // this one at False.
        manager_.globals = {{"*CapSupport_CONST_BOXPRINT:", "False"},
                            {"*CapSupport_INTERPOSER_BY_PDL:", "False"},
                            {"*CapSupport_VJCL_BKTP:", "False"},
                            {"*CapSupport_COMBO_BKLT_FINISHING:", "False"},
                            {"*CapSupport_SWITCH_BOOKLET_HEADERFOOTER:", "False"}};
    }
    // Passes both settings pointers or neither. The case with only one of them is built by calling
    // LoadJobOptions directly in the host-copies test.
    int Load(uint32_t version = kNewest, bool both = true)
    {
        return LoadJobOptions(record_, version, both ? &kAnySettings : nullptr, both ? &kAnyDevmode : nullptr);
    }
    // Gives the device object a fresh document info that carries only the job type. Ownership
    // moves to the device object, so a later call replaces the earlier info. The return type is
    // void because a fatal googletest assertion can be used only in a void function.
    void SetJobType(const char* type)
    {
        auto info = std::make_unique<Qvrend::DocumentInfoBase>();
        ASSERT_TRUE(info->jobInfo.SetString(Qvpf::kJobType, type));
        pdev_.SetDocumentInfo(std::move(info));
    }
};

TEST_F(JobOptions, ColourModes)
{
    struct Case {
        int item270;
        int nearGray;
        // Expected mode: 0 is automatic, 1 comes from item value 1, and 2 is colour.
        uint32_t colorMode;
    };
    // 3 is automatic only with near gray as gray; an unknown value is automatic too.
    const Case cases[] = {{1, 0, 1}, {2, 0, 2}, {3, 1, 0}, {3, 0, 2}, {7, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.item270) + " " + std::to_string(c.nearGray));
        manager_.values[270] = c.item270;
        manager_.values[1289] = c.nearGray;
        EXPECT_EQ(Load(), 0);
        EXPECT_EQ(record_->colorMode, c.colorMode);
        EXPECT_EQ(record_->nearGrayAsGray, static_cast<uint32_t>(c.nearGray));
    }
}

TEST_F(JobOptions, FewColourCountingOnlyInAutomaticModeWithAKnownKind)
{
    manager_.values[270] = 3;
    manager_.values[1289] = 1;
    manager_.values[4129] = 1;
    manager_.values[5153] = 1;
    // The item packs two values: the low byte is the limit and the high byte the kind. 0x0208
    // therefore gives limit 8 and kind 2.
    manager_.values[5126] = 0x0208;
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(record_->pageColorCounting, 1u);
    EXPECT_EQ(record_->pageColorCountLimit, 8u);
    EXPECT_EQ(record_->pageColorCountKind, 2u);
    // Kind 3 is not accepted, so counting goes off although the mode is still automatic and both
    // switches are still on.
    manager_.values[5126] = 0x0308;
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(record_->pageColorCounting, 0u);
    // The high byte is now 1 instead of the rejected 3, and the mode is fixed to colour. Counting
    // has to stay off outside automatic mode.
    manager_.values[5126] = 0x0105;
    manager_.values[270] = 2;  // colour
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(record_->pageColorCounting, 0u);
}

// A duplex value of 0 is reported through the return value, but it does not cut the load short. A
// caller that gets -1 still holds a record with its other options filled in.
TEST_F(JobOptions, DuplexZeroFailsButFillsEverythingElse)
{
    manager_.values[16] = 0;
    manager_.values[12] = 4;
    manager_.values[295] = 4;
    manager_.values[1320] = 1;
    // 7 is a marker that differs from the 2 a valid duplex setting produces below, so it shows
    // that the failing load does not write the field.
    record_->jobDuplex = 7;
    EXPECT_EQ(Load(), -1);
    EXPECT_EQ(record_->jobDuplex, 7u);  // left as it was
    EXPECT_EQ(record_->copies, 4u);
    EXPECT_EQ(record_->jobNupCount, 4u);
    EXPECT_EQ(record_->tonerSave, 1u);
    EXPECT_EQ(record_->qvJobInfoOn, 1u);
    // Both two-sided settings give the same record value, 2. The difference between 2 and 3 is not
    // kept in this field.
    for (int duplex : {2, 3}) {
        manager_.values[16] = duplex;
        EXPECT_EQ(Load(), 0);
        EXPECT_EQ(record_->jobDuplex, 2u);
    }
}

TEST_F(JobOptions, NupCountsAndWhatNupSwitchesOff)
{
    // Pairs of setting and resulting count. 2, 9 and 32 are taken as they are, while 6, 64 and 0
    // are not accepted counts and fall back to one page per sheet.
    const std::pair<int, uint16_t> cases[] = {{2, 2}, {6, 1}, {9, 9}, {32, 32}, {64, 1}, {0, 1}};
    for (const auto& [item, count] : cases) {
        manager_.values[295] = item;
        ASSERT_EQ(Load(), 0);
        EXPECT_EQ(record_->jobNupCount, count) << item;
    }
    // N-up above 1 takes the per-page paper and tray away; a single page keeps them.
    manager_.values[262] = 267;
    manager_.values[295] = 4;
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(record_->outputSizeSameAsPage, 0u);
    EXPECT_EQ(record_->perPageTray, 0u);
    manager_.values[295] = 1;
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(record_->outputSizeSameAsPage, 1u);
    EXPECT_EQ(record_->perPageTray, 1u);
}

TEST_F(JobOptions, MailboxJobsOfABoxPrintModelHaveNoBookletCoversOrInserts)
{
    // The job asks for a booklet, a front cover from tray 3, a back cover and an insert sheet at
    // page 5. The inserter capability is on as well, so only the box-print capability can take
    // these away.
    manager_.values[321] = 2;  // booklet
    manager_.values[404] = 1;
    manager_.values[407] = 3;
    manager_.values[405] = 1;
    manager_.values[406] = 1;
    manager_.values[1834] = 5;
    manager_.globals["*CapSupport_INTERPOSER_BY_PDL:"] = "True";
    SetJobType("SaveToMailBox");
    for (const char* box : {"True", "False"}) {
        SCOPED_TRACE(box);
        manager_.globals["*CapSupport_CONST_BOXPRINT:"] = box;
        ASSERT_EQ(Load(), 0);
        EXPECT_EQ(record_->jobOutputType, 3u);
        // The expectation runs against the capability: a box-print model (True) loses the
        // features, and a model without it (False) keeps them for the same mailbox job.
        const uint32_t on = std::strcmp(box, "False") == 0 ? 1 : 0;
        EXPECT_EQ(record_->bookletOn, on);
        EXPECT_EQ(record_->coverMode, on ? 2u : 0u);  // a cover tray without the first-page switch: blank cover
        EXPECT_EQ(record_->backCoverOn, on);
        EXPECT_EQ(record_->insertSheetsOn, on);
        EXPECT_EQ(record_->perPageDuplex, 0u);
    }
}

TEST_F(JobOptions, JobTypes)
{
    // The type is compared exactly. A different letter case or a trailing space makes it unknown,
    // and an unknown type counts as a normal print, 0.
    const std::pair<const char*, uint32_t> cases[] = {
        {"NormalPrint", 0},   {"SecurePrint", 1},   {"SamplePrint", 2},  {"DelayedPrint", 5},
        {"SaveToMailBox", 3}, {"savetomailbox", 0}, {"NormalPrint ", 0},
    };
    for (const auto& [type, value] : cases) {
        SetJobType(type);
        ASSERT_EQ(Load(), 0);
        EXPECT_EQ(record_->jobOutputType, value) << type;
    }
    // With no document info at all there is no type to compare, and the job again counts as a
    // normal print.
    pdev_.SetDocumentInfo(nullptr);
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(record_->jobOutputType, 0u);
}

// The host repeats the pages itself only when four things hold: more than one copy, collation
// wanted, a device that does not collate, and both settings pointers present. Rows two to five of
// the table each break one of these conditions.
TEST_F(JobOptions, HostCopiesNeedCopiesCollationAndBothArguments)
{
    struct Case {
        int copies;
        int collate;
        int deviceCollates;  // setting item 8206
        bool both;
        uint32_t hostCopies;
        uint16_t recordCopies;
    };
    const Case cases[] = {
        {3, 1, 0, true, 1, 3},
        {1, 1, 0, true, 0, 1},
        {3, 0, 0, true, 0, 3},
        {3, 1, 1, true, 0, 3},
        {3, 1, 0, false, 0, 3},
        // Copies below one count as one: no job that replays its pages no time at all.
        {0, 1, 0, true, 0, 1},
        {-2, 1, 0, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.copies) + " " + std::to_string(c.collate) + " " +
                     std::to_string(c.deviceCollates) + " " + std::to_string(c.both));
        manager_.values[12] = c.copies;
        manager_.values[18] = c.collate;
        manager_.values[8206] = c.deviceCollates;
        ASSERT_EQ(Load(kNewest, c.both), 0);
        EXPECT_EQ(record_->hostCopies, c.hostCopies);
        // No other reason for storing the job is on in these rows, so the stored-job flag has to
        // follow the host copies exactly.
        EXPECT_EQ(record_->storedJob, c.hostCopies);
        // The copy count stays at 3 even when the host makes the copies. Code that uses it must
        // look at hostCopies too, or it could multiply the copies twice.
        EXPECT_EQ(record_->copies, c.recordCopies);
    }
    // One settings argument alone is not enough.
    manager_.values[12] = 3;
    manager_.values[18] = 1;
    manager_.values[8206] = 0;
    ASSERT_EQ(LoadJobOptions(record_, kNewest, &kAnySettings, nullptr), 0);
    EXPECT_EQ(record_->hostCopies, 0u);
    // Another stored-job reason keeps the job stored.
    manager_.values[1312] = 1;
    ASSERT_EQ(Load(kNewest, false), 0);
    EXPECT_EQ(record_->storedJob, 1u);
    EXPECT_EQ(record_->reverseOrder, 1u);
}

// The staple code comes from the staple item together with six named options. The rows change
// these a few at a time, so comparing neighbouring rows shows what a single option does.
TEST_F(JobOptions, StapleCodes)
{
    struct Case {
        int item;
        const char* orientation;
        const char* nup;
        const char* staple;
        const char* mixSize;
        const char* pattern;
        const char* bind;
        uint16_t code;
    };
    // The first four rows show that 2Up turns the sheet. Landscape 2Up and portrait 4Up both give
    // 0x0103, while portrait 2Up and landscape 1Up both give 0x0203. The Staple4 rows differ only
    // in the mixed size: A4 gives 0x0A0A and Tabloid gives 0x0B0B. In the last row, item 0x0102
    // comes out unchanged.
    const Case cases[] = {
        {0x0306, "Landscape", "2Up", "Staple1", "A4", "First", "Pattern1", 0x0103},
        {0x0306, "Portrait", "4Up", "Staple1", "A4", "First", "Pattern1", 0x0103},
        {0x0306, "Portrait", "2Up", "Staple1", "A4", "First", "Pattern1", 0x0203},
        {0x0306, "Landscape", "1Up", "Staple1", "A4", "First", "Pattern1", 0x0203},
        {0x0606, "Portrait", "1Up", "Staple1", "A4", "First", "Pattern1", 0x0103},
        {0x0606, "Landscape", "1Up", "Staple2", "A4", "First", "Pattern1", 0x0202},
        {0x0707, "Portrait", "1Up", "Staple2", "B4", "First", "Pattern1", 0x0303},
        {0x0707, "Landscape", "1Up", "Staple4", "A4", "First", "Pattern1", 0x0A0A},
        {0x0707, "Landscape", "1Up", "Staple4", "Tabloid", "First", "Pattern1", 0x0B0B},
        {0x0606, "Portrait", "1Up", "Staple3", "A4", "First", "Pattern1", 0x0606},
        {0x0606, "Portrait", "1Up", "Staple1", "A3", "Second", "Pattern1", 0x0103},
        {0x0606, "Portrait", "1Up", "Staple2", "A4", "Second", "Pattern1", 0x0101},
        {0x0606, "Portrait", "1Up", "Staple1", "A4", "Second", "Pattern1", 0x0104},
        {0x0606, "Portrait", "1Up", "Staple1", "8KAI", "Second", "Pattern2", 0x0203},
        {0x0606, "Portrait", "1Up", "Staple1", "A4", "Second", "Pattern2", 0x0103},
        {0x0102, "Portrait", "1Up", "Staple1", "A4", "First", "Pattern1", 0x0102},
    };
    // The codes are worked out only with this extension on. It and the fit option stay fixed, so
    // they play no part in the differences between rows.
    manager_.options["pfsst_PJLJobInfoCommentExtention"] = "On";
    manager_.options["FitToOrientation"] = "On";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.item) + " " + c.orientation + " " + c.nup + " " + c.staple + " " + c.mixSize +
                     " " + c.pattern + " " + c.bind);
        manager_.values[326] = c.item;
        manager_.options["Orientation"] = c.orientation;
        manager_.options["MultipleUp"] = c.nup;
        manager_.options["StapleInMenu"] = c.staple;
        manager_.options["MixPageSize_RM"] = c.mixSize;
        manager_.options["pfsst_MixSizeSettingPattern"] = c.pattern;
        manager_.options["BindPosition"] = c.bind;
        ASSERT_EQ(Load(), 0);
        EXPECT_EQ(record_->stapleCode, c.code);
        EXPECT_EQ(record_->stapleEdgeCode, c.item);  // the setting as read stays beside it
    }
}

TEST_F(JobOptions, ExtendedItemsOffLeaveTheFinishingCodesCleared)
{
    manager_.values[326] = 0x0306;
    manager_.values[344] = 0x0606;
    manager_.values[445] = 2;
    manager_.values[1330] = 1;
    // Assigning the whole map drops other named options, so the expected codes depend on these six
    // names and the items above.
    manager_.options = {{"pfsst_PJLJobInfoCommentExtention", "On"},
                        {"FoldingType", "BiFoldAndStapleMultiple"},
                        {"Orientation", "Landscape"},
                        {"MultipleUp", "1Up"},
                        {"StapleInMenu", "Staple1"},
                        {"PunchHoleInMenu", "2Holes"}};
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(record_->saddleStitch, 1u);
    EXPECT_EQ(record_->stapleCode, 0x0203);
    EXPECT_EQ(record_->punchEdgeCode, 0x0202);  // landscape
    EXPECT_EQ(record_->punchHoleKind, 2u);
    EXPECT_EQ(record_->mixedSizeKind, 2u);
    // The same record loaded again without the extension: nothing of the first run stays.
    manager_.options["pfsst_PJLJobInfoCommentExtention"] = "Off";
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(record_->jobInfoExtended, 0u);
    EXPECT_EQ(record_->saddleStitch, 0u);
    EXPECT_EQ(record_->stapleCode, 0u);
    EXPECT_EQ(record_->punchEdgeCode, 0u);
    EXPECT_EQ(record_->punchHoleKind, 0u);
    EXPECT_EQ(record_->mixedSizeKind, 0u);
    // The plain on flags for staple and punch do not depend on the extension. They follow items
    // 326 and 344, which are still set, while the detailed codes are back at zero.
    EXPECT_EQ(record_->stapleOn, 1u);
    EXPECT_EQ(record_->punchOn, 1u);
}

TEST_F(JobOptions, PunchAndMixedSizeCodes)
{
    struct Case {
        const char* mixSize;
        const char* pattern;
        const char* fit;
        const char* orientation;
        int mixed;  // setting item 1330
        uint16_t punch;
        uint32_t mixedKind;
    };
    // The punch item is 0x0606 in every row. Rows two and three differ only in the fit option:
    // with it on, landscape gives 0x0101 and kind 3, and with it off 0x0202 and kind 2. The last
    // row keeps fit on but uses the First pattern, and the kind drops back to 2.
    const Case cases[] = {
        {"A3", "First", "Off", "Portrait", 0, 0x0303, 1},
        {"A4", "Second", "On", "Landscape", 1, 0x0101, 3},
        {"A4", "Second", "Off", "Landscape", 1, 0x0202, 2},
        {"A4", "First", "On", "Portrait", 1, 0x0101, 2},
    };
    manager_.values[344] = 0x0606;
    manager_.options["pfsst_PJLJobInfoCommentExtention"] = "On";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mixSize) + " " + c.pattern + " " + c.fit + " " + c.orientation);
        manager_.options["MixPageSize_RM"] = c.mixSize;
        manager_.options["pfsst_MixSizeSettingPattern"] = c.pattern;
        manager_.options["FitToOrientation"] = c.fit;
        manager_.options["Orientation"] = c.orientation;
        manager_.values[1330] = c.mixed;
        ASSERT_EQ(Load(), 0);
        EXPECT_EQ(record_->punchEdgeCode, c.punch);
        EXPECT_EQ(record_->mixedSizeKind, c.mixedKind);
    }
}

TEST_F(JobOptions, PrintModesByVersion)
{
    manager_.values[1293] = 1;
    manager_.values[1294] = 0;
    // One below the first version that carries the print modes. Both fields then hold all ones for
    // "not given", which must stay distinct from 0, since 0 is a real setting, as printModeB shows
    // at the next version.
    ASSERT_EQ(Load(0x01010700), 0);
    EXPECT_EQ(record_->printModeA, 0xFFFFFFFFu);
    EXPECT_EQ(record_->printModeB, 0xFFFFFFFFu);
    ASSERT_EQ(Load(0x01010701), 0);
    EXPECT_EQ(record_->printModeA, 1u);
    EXPECT_EQ(record_->printModeB, 0u);
    EXPECT_EQ(record_->specVersion, 0x01010701u);
}

TEST_F(JobOptions, PosterTiles)
{
    struct Case {
        int item;
        uint32_t on;
        uint16_t columns, rows;
    };
    // The tile counts cannot be read straight from the item's bytes. 258 is 0x0102 and gives two
    // columns and one row, but 260 is 0x0104 and gives one column and four rows. 261 is no known
    // layout and turns the poster off.
    const Case cases[] = {{258, 1, 2, 1}, {260, 1, 1, 4}, {514, 1, 2, 2}, {1028, 1, 4, 4}, {261, 0, 1, 1}};
    manager_.values[321] = 1;
    manager_.values[1285] = 1;
    for (const Case& c : cases) {
        manager_.values[296] = c.item;
        ASSERT_EQ(Load(), 0);
        EXPECT_EQ(record_->posterOn, c.on) << c.item;
        // When the poster is off, the tile fields are not part of the promise, so the 1 and 1 in
        // the last row are not compared.
        if (c.on) {
            EXPECT_EQ(record_->posterColumns, c.columns) << c.item;
            EXPECT_EQ(record_->posterRows, c.rows) << c.item;
            EXPECT_EQ(record_->posterMarks, 1u);
        }
    }
}

TEST_F(JobOptions, BookletDivisionAndFinishing)
{
    manager_.values[321] = 2;
    manager_.values[446] = 1;
    // The two division modes read their sheet count from different items: 4364 for mode 1 and 323
    // for mode 2. The different numbers 6 and 9 show which one was used.
    manager_.values[4364] = 6;
    manager_.values[323] = 9;
    manager_.values[465] = 2;
    manager_.globals["*CapSupport_VJCL_BKTP:"] = "True";
    manager_.globals["*CapSupport_COMBO_BKLT_FINISHING:"] = "True";
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(record_->bookletOn, 1u);
    EXPECT_EQ(record_->bookletDivision, 1u);
    EXPECT_EQ(record_->bookletDivisionSheets, 6u);
    EXPECT_EQ(record_->bookletFinishing, 1u);
    // Device finishing of a booklet also holds back the job header.
    EXPECT_EQ(record_->deferJobHeader, 1);
    // Manual division: its own sheet count, and no device finishing.
    manager_.values[446] = 2;
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(record_->bookletDivisionSheets, 9u);
    EXPECT_EQ(record_->bookletFinishing, 0u);
    // A division value other than the known 1 and 2 counts as no division.
    manager_.values[446] = 5;
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(record_->bookletDivision, 0u);
}

TEST_F(JobOptions, CoversInsertsAndASecondRunAfterAChange)
{
    manager_.globals["*CapSupport_INTERPOSER_BY_PDL:"] = "True";
    manager_.values[404] = 1;
    manager_.values[407] = 4;
    // The first-page switch makes the cover a printed one, mode 1, when the tray is an ordinary
    // one such as 4.
    manager_.values[1340] = 1;
    manager_.values[405] = 1;
    manager_.values[408] = 6;
    manager_.values[406] = 1;
    manager_.values[409] = 2;
    // Twenty consecutive items hold the insert pages. Subtracting 1830 gives each its own value:
    // item 1834 holds 4 and lands in slot 0, and item 1853 holds 23 and lands in slot 19.
    for (Qvpf::DDMID id = 1834; id <= 1853; ++id) manager_.values[id] = id - 1830;
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(record_->coverMode, 1u);
    EXPECT_EQ(record_->coverTray, 4);
    EXPECT_EQ(record_->backCoverOn, 1u);
    EXPECT_EQ(record_->backCoverTray, 6);
    EXPECT_EQ(record_->insertSheetsOn, 1u);
    EXPECT_EQ(record_->insertSheetTray, 2);
    EXPECT_EQ(record_->insertSheetPages[0], 4u);
    EXPECT_EQ(record_->insertSheetPages[19], 23u);
    // The cover tray 264 gives a blank cover.
    manager_.values[407] = 264;
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(record_->coverMode, 2u);
    // The settings change before the first page: nothing of the first run stays.
    manager_.values[404] = manager_.values[405] = manager_.values[406] = 0;
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(record_->backCoverOn, 0u);
    EXPECT_EQ(record_->insertSheetsOn, 0u);
    EXPECT_EQ(record_->insertSheetPages[0], 0u);
    // Without the inserter, setting 332: a blank cover only from data-stream version 0x01020000.
    manager_.globals["*CapSupport_INTERPOSER_BY_PDL:"] = "False";
    manager_.values[332] = 2;
    manager_.values[333] = 3;
    ASSERT_EQ(Load(0x01020000), 0);
    EXPECT_EQ(record_->coverMode, 2u);
    EXPECT_EQ(record_->coverTray, 3);
    // The highest value below 0x01020000. The same settings no longer give a cover.
    ASSERT_EQ(Load(0x0101FFFF), 0);
    EXPECT_EQ(record_->coverMode, 0u);
}

TEST_F(JobOptions, HeadersAndFooters)
{
    // The six header and footer slots follow the switches 1296 to 1301 in order. Switch 1297 is
    // slot 1 with its position in item 352, and switch 1301 is slot 5 with its position in item
    // 356.
    manager_.values[1297] = 1;
    manager_.values[352] = 7;
    manager_.values[1301] = 1;
    manager_.values[356] = 2;
    manager_.values[321] = 2;
    manager_.values[295] = 1;
    manager_.globals["*CapSupport_SWITCH_BOOKLET_HEADERFOOTER:"] = "True";
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(record_->headerFooterOn, 1u);
    // 0xFFFF marks a slot whose switch is off, so that it cannot be taken for position 0.
    const uint16_t positions[6] = {0xFFFF, 7, 0xFFFF, 0xFFFF, 0xFFFF, 2};
    for (int n = 0; n < 6; ++n) EXPECT_EQ(record_->headerFooterPositions[n], positions[n]) << n;
    EXPECT_EQ(record_->bookletHeaderFooter, 1u);
    // The booklet form of headers and footers holds only at one page per side. Two-up turns it off
    // although the booklet and the capability are still set.
    manager_.values[295] = 2;
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(record_->bookletHeaderFooter, 0u);
}

TEST_F(JobOptions, DualColourAndNamedSettings)
{
    manager_.options = {{"DualColorPrint", "On"},
                        {"OutputColor", "DualColorGreen"},
                        {"DualColorMode", "Saturation"},
                        {"UniversalEmphasisPrint", "ShadeRedTextDark"},
                        {"TransparentProcessMethod", "Type2"}};
    ASSERT_EQ(Load(0x01020014), 0);
    EXPECT_EQ(record_->dualColor, 3u);
    EXPECT_EQ(record_->dualColorMode, 1u);
    EXPECT_EQ(record_->dualColorCommand, 1u);
    EXPECT_EQ(record_->redTextEmphasis, 2u);
    EXPECT_EQ(record_->transparencyMethod, 3u);
    // The colour and the dual-colour mode are still named in the options. With the main switch
    // off, both fields must go back to 0 regardless.
    manager_.options["DualColorPrint"] = "Off";
    manager_.options["TransparentProcessMethod"] = "Type9";
    ASSERT_EQ(Load(0x01020013), 0);
    EXPECT_EQ(record_->dualColor, 0u);
    EXPECT_EQ(record_->dualColorMode, 0u);
    EXPECT_EQ(record_->dualColorCommand, 0u);
    EXPECT_EQ(record_->transparencyMethod, 3u);  // an unknown method leaves the field
}

TEST_F(JobOptions, TheColourSetUpTakesTheDualColourOfTheOptions)
{
    // The colour set-up below reads settings beyond those of the job options. They are answered
    // with 0 so that dual colour is the only thing that changes between the two passes.
    for (Qvpf::DDMID id : {273, 274, 275, 276, 277, 278,  279,  280,  281,  282,  283, 284,
                           285, 286, 287, 288, 291, 1303, 1304, 1305, 1314, 1326, 1327})
        manager_.values[id] = 0;
    manager_.options = {{"DualColorPrint", "On"}, {"OutputColor", "DualColorBlue"}};
    for (const bool on : {true, false}) {
        manager_.options["DualColorPrint"] = on ? "On" : "Off";
        // The order matters: the load writes the dual-colour choice into the record, and the
        // colour set-up then takes it from there.
        ASSERT_EQ(Load(), 0);
        Qvrend::ColorState* state = nullptr;
        ASSERT_EQ(Qvrend::InitColorConversion(&state, record_, nullptr, nullptr, nullptr), 0);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->dualColor != nullptr, on);
        // Each pass makes its own state, which has to be released before the next pass starts with
        // a null pointer again.
        Qvrend::FreeColorConversion(state);
    }
}

TEST_F(JobOptions, SettingsThatCannotBeReadCountAsOff)
{
    // The named settings the printer lacks match nothing, and a printer without staple or punch settings does
    // neither.
    record_->swbJobFlag = 1;
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(record_->stapleOn, 0u);
    EXPECT_EQ(record_->punchOn, 0u);
    EXPECT_EQ(record_->redTextEmphasis, 0u);
    EXPECT_EQ(record_->jobInfoExtended, 0u);
    EXPECT_EQ(record_->securityMarking, 0u);
    // Security marking needs the setting and the job's marking data.
    manager_.values[1339] = 1;
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(record_->securityMarking, 1u);
    // Marking is a further reason to store the job, beside host copies and reverse order, and it
    // holds back the job header too.
    EXPECT_EQ(record_->storedJob, 1u);
    EXPECT_EQ(record_->deferJobHeader, 1);
}

TEST_F(JobOptions, StampsSlipSheetsAndSwitches)
{
    // A stamp needs both texts, items 297 and 299. With the two filled in, the stamp switches and
    // the option value 5 from item 1287 take effect.
    manager_.texts[297] = u"CONFIDENTIAL";
    manager_.texts[299] = u"Arial";
    manager_.values[1288] = 0;
    manager_.values[1286] = 1;
    manager_.values[1287] = 5;
    manager_.values[1313] = 1;
    manager_.values[441] = 1;
    manager_.values[336] = 1;
    manager_.values[339] = 1;
    manager_.texts[340] = u"S";
    manager_.values[1343] = 2;
    manager_.values[29253] = 7;
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(record_->stampKindA, 0u);
    EXPECT_EQ(record_->stampKindB, 1u);
    EXPECT_EQ(record_->stampFirstPageOnly, 1u);
    EXPECT_EQ(record_->stampOption, 5u);
    EXPECT_EQ(record_->slipSheet, 2u);
    EXPECT_EQ(record_->formRegistrationJob, 1u);
    EXPECT_EQ(record_->defaultFontSet, 1u);
    EXPECT_EQ(record_->overlayMode, 2u);
    EXPECT_EQ(record_->pageEdgeCheck, 0u);
    EXPECT_EQ(record_->clipBlitToRect, 1u);  // any non-zero value switches the clip crop on
    // One stamp text empty: no stamp, and a second run clears the stamp fields.
    manager_.texts[299] = u"";
    manager_.values[441] = 0;
    manager_.values[29253] = 0;
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(record_->clipBlitToRect, 0u);
    EXPECT_EQ(record_->stampKindB, 0u);
    EXPECT_EQ(record_->stampOption, 0u);
    // Item 1313 is still on. By itself it gives slip-sheet value 1, and item 441 had raised it to
    // 2 in the first run.
    EXPECT_EQ(record_->slipSheet, 1u);
}

TEST_F(JobOptions, TwoRecordsOfDifferentModelsKeepTheirOwnOptions)
{
    // The second manager starts as a copy and differs in two items only. It is declared before the
    // device object that uses it, so it is destroyed after it.
    qvtest::FakeDdmManager other;
    other.values = manager_.values;
    other.texts = manager_.texts;
    other.globals = manager_.globals;
    other.values[270] = 1;
    other.values[295] = 16;
    Qvrend::COemPDEVUni otherPdev{nullptr, nullptr};
    otherPdev.AttachDataManager(&other);
    Qvrend::RenderPdev* otherRecord = Qvrend::CreateRenderPdev(nullptr, &otherPdev);
    ASSERT_NE(otherRecord, nullptr);
    otherPdev.SetRenderPdev(otherRecord);
    // Set up like a new record, with a cache that is emptied and not filled, so its answers have
    // to come from its own manager.
    Qvrend::ResetDdmCache(otherRecord, /*fill=*/false);
    ASSERT_EQ(Load(), 0);
    ASSERT_EQ(LoadJobOptions(otherRecord, 0x01010904, nullptr, nullptr), 0);
    // The first record is checked only after the second one has been loaded. State shared between
    // the two would show up here as the other model's values.
    EXPECT_EQ(record_->colorMode, 2u);
    EXPECT_EQ(record_->jobNupCount, 1u);
    EXPECT_EQ(otherRecord->colorMode, 1u);
    EXPECT_EQ(otherRecord->jobNupCount, 16u);
    EXPECT_EQ(record_->specVersion, kNewest);
}

// A destination list: the header with its count, subject and comment, and entries whose first word is their
// index and whose name field holds "N<index>".
std::vector<BYTE> FaxList(uint16_t count, size_t entries, const std::u16string& subject)
{
    // The buffer size depends on the real number of entries, while the header stores the count it
    // is given. The two can disagree on purpose. The vector is zero-filled, so texts shorter than
    // their fields end in a terminator without one being written.
    std::vector<BYTE> list(Qvrend::kFaxListHeaderSize + entries * Qvrend::kFaxListEntrySize);
    std::memcpy(list.data() + Qvrend::kFaxListCountOffset, &count, 2);
    // The copy is limited to the field. A subject of exactly kFaxSubjectChars units fills it
    // completely and leaves no terminator, which the cut-off test relies on.
    std::memcpy(list.data() + Qvrend::kFaxListSubjectOffset, subject.data(),
                std::min<size_t>(subject.size() * 2, Qvrend::kFaxSubjectChars * 2));
    const std::u16string comment = u"Please call";
    std::memcpy(list.data() + Qvrend::kFaxListCommentOffset, comment.data(), comment.size() * 2);
    for (size_t i = 0; i < entries; ++i) {
        BYTE* entry = list.data() + Qvrend::kFaxListHeaderSize + i * Qvrend::kFaxListEntrySize;
        const uint16_t index = static_cast<uint16_t>(i);
        std::memcpy(entry, &index, 2);
        // The name ends in a single digit, so the helper works for up to ten entries: entry 1 is
        // named N1.
        const std::u16string name = u"N" + std::u16string(1, static_cast<char16_t>(u'0' + i));
        std::memcpy(entry + 262, name.data(), name.size() * 2);
    }
    return list;
}

TEST_F(JobOptions, DestinationsAreReadWithinTheListsSize)
{
    // The list says five destinations but carries two.
    std::vector<BYTE> list = FaxList(5, 2, u"Quarterly report");
    record_->faxJobSetList = list.data();
    // The size in bytes is what keeps reads inside the buffer, since the count in the header may
    // promise more than is there.
    record_->faxJobSetListSize = static_cast<uint32_t>(list.size());
    Qvrend::JobSetRecord set{};
    // Destinations are numbered from 0, so index 1 is the second and last one the buffer really
    // holds.
    ASSERT_EQ(Qvrend::GetJobSetRecord(record_, 1, &set), 0);
    uint16_t index = 0;
    std::memcpy(&index, set.entry, 2);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(set.entry + 262)), u"N1");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(set.subject)), u"Quarterly report");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(set.comment)), u"Please call");
    // Index 2 is below the stated count of 5, but its entry would start at the end of the buffer.
    // Index 5 already fails against the count.
    EXPECT_EQ(Qvrend::GetJobSetRecord(record_, 2, &set), -1);
    EXPECT_EQ(Qvrend::GetJobSetRecord(record_, 5, &set), -1);
    // A list shorter than its header, and one whose count is below the index.
    record_->faxJobSetListSize = Qvrend::kFaxListHeaderSize - 1;
    EXPECT_EQ(Qvrend::GetJobSetRecord(record_, 0, &set), -1);
    std::vector<BYTE> one = FaxList(1, 3, u"x");
    // The opposite disagreement: three entries are present, but the count says one. Index 1 would
    // fit in the buffer and is still refused. This call returns 1 for success and 0 for failure,
    // unlike the 0 and -1 of GetJobSetRecord.
    EXPECT_EQ(Qvrend::GetHeaderFooterItem(one.data(), one.size(), 0, set.entry), 1);
    EXPECT_EQ(Qvrend::GetHeaderFooterItem(one.data(), one.size(), 1, set.entry), 0);
    record_->faxJobSetList = nullptr;
    EXPECT_EQ(Qvrend::GetJobSetRecord(record_, 0, &set), -1);
}

TEST_F(JobOptions, ASubjectWithoutTerminatorIsCutAtItsField)
{
    std::vector<BYTE> list = FaxList(1, 1, std::u16string(Qvrend::kFaxSubjectChars, u'S'));
    record_->faxJobSetList = list.data();
    record_->faxJobSetListSize = static_cast<uint32_t>(list.size());
    Qvrend::JobSetRecord set{};
    ASSERT_EQ(Qvrend::GetJobSetRecord(record_, 0, &set), 0);
    // The last unit gives way to the terminator, so one character fewer than the field size
    // survives.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(set.subject)),
              std::u16string(Qvrend::kFaxSubjectChars - 1, u'S'));
    // The comment comes from its own offset and is not disturbed by a subject that fills its field
    // up to the end.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(set.comment)), u"Please call");
}

TEST_F(JobOptions, FaxCoverRecord)
{
    manager_.values[1804] = 1;
    manager_.values[379] = 1;
    manager_.values[1807] = 2;
    manager_.values[1808] = 1;
    manager_.values[1809] = 1;
    // Two texts are longer than their fields on purpose: the header FAXES keeps four characters,
    // and the 40-character recipient name keeps 28.
    manager_.texts = {{1805, u"FAXES"},  {1806, std::u16string(40, u'r')},
                      {1820, u"Sender"}, {1821, u""},
                      {1822, u"+1 555"}, {1823, u"Room 4"}};
    record_->faxJobCount = 1;
    Qvrend::CoverSheetSettings cover;
    // The record starts out full of non-zero bytes. Zeros and terminators found later must
    // therefore have been written by the fill.
    std::memset(&cover, 0x5A, sizeof cover);
    ASSERT_EQ(Qvrend::FillFaxCoverRecord(record_, &cover), 0);
    EXPECT_EQ(cover.layoutVariant, 1u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(cover.headerText)), u"FAXE");
    EXPECT_EQ(cover.recipientFromSettings, 0u);  // one destination
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(cover.recipientName)), std::u16string(28, u'r'));
    EXPECT_EQ(cover.nameSuffix, 2u);
    EXPECT_EQ(cover.secondTextSuffix, 1u);
    EXPECT_EQ(cover.usePrefix, 1u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(cover.senderText1)), u"Sender");
    EXPECT_EQ(cover.senderText2[0], 0);
    // An empty sender text clears the field far beyond its first element, so nothing of the old
    // contents stays behind.
    EXPECT_EQ(cover.senderText2[208], 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(cover.senderText4)), u"Room 4");
    // With more than one destination a single recipient name no longer fits them all, and the flag
    // changes from 0 to 1.
    record_->faxJobCount = 2;
    ASSERT_EQ(Qvrend::FillFaxCoverRecord(record_, &cover), 0);
    EXPECT_EQ(cover.recipientFromSettings, 1u);
}

// The separator paper comes from printer description files and not from the data manager, so these
// tests build on the description fixture.
class SeparatorPaper : public qvtest::RenderDescriptionTest {};

TEST_F(SeparatorPaper, FromPaperRecordNine)
{
    nlohmann::json source = MinimalSource(512);
    // The paper refers to these pairs by id: pair 1 is the sheet size, pair 2 the printable size,
    // and pair 3 the margins.
    source["sizePairs"] = nlohmann::json::array({
        {{"id", 1}, {"first", {2100, 2970}}, {"second", {0, 0}}},
        {{"id", 2}, {"first", {1999, 2868}}, {"second", {0, 0}}},
        {{"id", 3}, {"first", {41, 62}}, {"second", {43, 64}}},
    });
    // The id is 9 because the lookup asks for that paper record, and the same number comes back as
    // the paper code.
    source["papers"] = nlohmann::json::array({{{"id", 9},
                                               {"name", "A4"},
                                               {"attribute", 0},
                                               {"size", 1},
                                               {"printable", 2},
                                               {"margins", 3},
                                               {"code1", 0x1205},
                                               {"code2", 0}}});
    ASSERT_EQ(OpenPair(WritePair(source)), kDescriptionOk);
    Qvrend::RenderPdev* record = Qvrend::CreateRenderPdev(nullptr, nullptr);
    ASSERT_NE(record, nullptr);
    // The record was created without a device object, so the opened descriptions are attached by
    // hand. They belong to the fixture, and the record only points to them.
    record->dddFile = &ddd_;
    record->cddFile = &cdd_;
    Qvrend::PaperGeometry paper{};
    BYTE code = 0;
    // Starts at -1 so that the zeros expected below prove that the call wrote both values.
    int32_t size[2] = {-1, -1};
    ASSERT_EQ(Qvrend::GetSeparatorPaper(record, &paper, &code, size), 0);
    EXPECT_EQ(paper.paperCode, 9);
    EXPECT_EQ(paper.width, 2100);
    EXPECT_EQ(paper.length, 2970);
    EXPECT_EQ(paper.printableWidth, 1999);
    EXPECT_EQ(paper.printableLength, 2868);
    EXPECT_EQ(paper.leftOffset, 51);  // (101 + 1) / 2
    EXPECT_EQ(paper.topOffset, 51);   // (102 + 1) / 2, truncated
    // The margin pair is split in the order left and bottom from its first half, then right and
    // top from its second half.
    EXPECT_EQ(paper.leftMargin, 41);
    EXPECT_EQ(paper.bottomMargin, 62);
    EXPECT_EQ(paper.rightMargin, 43);
    EXPECT_EQ(paper.topMargin, 64);
    // Only the low byte of the paper's first code is handed out: 0x1205 becomes 0x05.
    EXPECT_EQ(code, 0x05);
    EXPECT_EQ(size[0], 0);
    EXPECT_EQ(size[1], 0);
    // Without a description there is no paper.
    record->dddFile = record->cddFile = nullptr;
    EXPECT_EQ(Qvrend::GetSeparatorPaper(record, &paper, nullptr, nullptr), -1);
    Qvrend::FreeRenderPdev(record);
}

}  // namespace
