/*
 * Checks the job information block by its text. Helpers build a record, feed it pages, close it
 * with the job's facts, collect what the writer puts out call by call and split that into items
 * without their prefix. The order matters: pages go in before FinishQvJobInfo, and the block is
 * written after it. A record can be filled again once its block has been written to the end, and
 * one test relies on that. The last two tests leave the block aside and check the page table and
 * the universal exit sequence by themselves.
 */
#include "render/output/QvJobInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Qvrend;

// The trailing space belongs to the prefix, so an item starts right at its keyword. The prefix has
// 23 characters; sizeof counts 24 with the terminating zero, hence the "- 1" where it is cut off.
constexpr char kQvPrefix[] = "@PJL COMMENT QVJOBINFO ";

// The whole block through a buffer of the size: every call must end on a whole line.
std::string QvBlock(QvJobInfoData* record, size_t size = 1 << 20, int* calls = nullptr)
{
    std::string text;
    std::vector<char> buffer(size);
    // Starting at 1 gets the writer called at least once; after that the writer's own answer
    // decides whether another call follows.
    int more = 1, count = 0;
    while (more) {
        const int placed = WriteQvJobInfoComments(record, buffer.data(), buffer.size(), &more, nullptr);
        EXPECT_GT(placed, 0);
        // EXPECT_GT only records a failure and goes on. Without this exit, a result of 0 or -1
        // would index before the buffer, and a flag left set would keep the loop running.
        if (placed <= 0) break;
        EXPECT_EQ(buffer[placed - 1], '\n');
        // Appended by the returned length, so nothing depends on a terminating zero in the buffer.
        text.append(buffer.data(), static_cast<size_t>(placed));
        ++count;
    }
    if (calls) *calls = count;
    return text;
}

// The item texts of a block, in order.
std::vector<std::string> QvItems(const std::string& block)
{
    std::vector<std::string> items;
    size_t at = 0;
    while (at < block.size()) {
        // Relies on the last line ending in '\n', which QvBlock checks: with no line end left,
        // find gives npos, and npos + 1 wraps around to 0.
        const size_t end = block.find('\n', at);
        std::string line = block.substr(at, end - at);
        // rfind with position 0 can match only at the start of the line, which makes it a "starts
        // with" test.
        EXPECT_EQ(line.rfind(kQvPrefix, 0), 0u) << line;
        items.push_back(line.substr(sizeof(kQvPrefix) - 1));
        at = end + 1;
    }
    return items;
}

bool QvHas(const std::vector<std::string>& items, const std::string& item)
{
    return std::find(items.begin(), items.end(), item) != items.end();
}

// Serves mostly to show that a line is absent whatever its value, where QvHas needs the complete
// item.
bool QvHasPrefix(const std::vector<std::string>& items, const std::string& start)
{
    return std::any_of(items.begin(), items.end(), [&](const std::string& i) { return i.rfind(start, 0) == 0; });
}

// Lengths are in tenths of a millimetre: 2100 x 2970 is listed as 210.0X297.0. With the default
// mark state the page is listed as COLOR, with mark state 0 as EMPTY.
QvPageFacts A4Page(uint32_t markState = 2, uint16_t bin = 1)
{
    QvPageFacts page;
    page.paperWidth = 2100;
    page.paperLength = 2970;
    page.pageMarkState = markState;
    page.colorMode = 2;
    page.pageInputBin = bin;
    return page;
}

std::unique_ptr<QvJobInfoData> QvRecord()
{
    std::unique_ptr<QvJobInfoData> record;
    EXPECT_EQ(CreateQvJobInfo(&record), 0);
    return record;
}

// Gives the items of a fresh record, so nothing carries over between jobs. The form registration
// flag has to reach AddQvJobInfoPage as well, because it changes how pages are recorded before the
// job's facts arrive.
std::vector<std::string> QvItemsOf(const QvJobFacts& job, int pages = 0)
{
    auto record = QvRecord();
    for (int i = 0; i < pages; ++i) EXPECT_EQ(AddQvJobInfoPage(record.get(), A4Page(), job.formRegistrationJob), 0);
    FinishQvJobInfo(record.get(), job);
    return QvItems(QvBlock(record.get()));
}

TEST(QvJobInfo, JobWithoutPages)
{
    QvJobFacts job;
    // The expected PDL version shows the lower three bytes in decimal: 0x02, 0x00, 0x18 give
    // 2.0.24. The top byte 0x01 does not appear.
    job.specVersion = 0x01020018;
    // Comparing the whole list fixes the order too, and shows that a job without pages has neither
    // a PHYSICALPAGES line nor a page list.
    EXPECT_EQ(QvItemsOf(job), (std::vector<std::string>{"VERSION=1.5.0",
                                                        "BEGIN",
                                                        "PDLTYPE=PDL[KOLMI]:VERSION[2.0.24]",
                                                        "JOBTYPE=PRINT",
                                                        "STOREDJOBTYPE=IMMEDIATE",
                                                        "JOBCOPIES=1",
                                                        "PAGECOPIES=1",
                                                        "DUPLEXTYPE=SIMPLEX",
                                                        "COLORMODE=COLOR",
                                                        "NUP=1",
                                                        "POSTER=1",
                                                        "BOOKLETTYPE=TYPE[NOBOOKLET]",
                                                        "PAGEORDER=1TON",
                                                        "STAPLE=OFF",
                                                        "PUNCH=OFF",
                                                        "SLIPSHEET=NOSLIPSHEET",
                                                        "TONERSAVE=OFF",
                                                        "ESTIMATEDSHEETS=0",
                                                        "WM=OFF",
                                                        "END"}));
}

TEST(QvJobInfo, PageLinesAndEmptyPages)
{
    auto record = QvRecord();
    // Bin 3 is listed as INTRAY[2], so the bin number is translated, not copied. The custom size
    // adds the asterisk before the measures.
    QvPageFacts custom = A4Page(2, 3);
    custom.customSize = true;
    custom.paperWidth = 1480;  // landscape: the shorter side comes first all the same
    custom.paperLength = 1000;
    custom.pageColorCounting = true;
    custom.pageColorCount = 4;
    // Mark state 0 wins over the colour mode A4Page sets: the line says EMPTY and has no COLORS
    // part. Bin 7 comes out as INTRAY[0].
    QvPageFacts empty = A4Page(0, 7);
    empty.layoutDuplexKind = 2;
    ASSERT_EQ(AddQvJobInfoPage(record.get(), custom, false), 0);
    ASSERT_EQ(AddQvJobInfoPage(record.get(), empty, false), 0);
    FinishQvJobInfo(record.get(), QvJobFacts{});
    const auto items = QvItems(QvBlock(record.get()));
    // Two pages were added, but the empty one is not counted.
    EXPECT_TRUE(QvHas(items, "PHYSICALPAGES=1"));
    EXPECT_TRUE(QvHas(items, "PAGEINFO=SIZE[*100.0X148.0]:MODE[COLOR]:COLORS[4]:INTRAY[2]:DUPLEX[SIMPLEX]"));
    EXPECT_TRUE(QvHas(items, "PAGEINFO=SIZE[210.0X297.0]:MODE[EMPTY]:INTRAY[0]:DUPLEX[DUPLEX]"));

    // Only empty pages: no physical pages, but each page is listed.
    auto blank = QvRecord();
    ASSERT_EQ(AddQvJobInfoPage(blank.get(), A4Page(0), false), 0);
    FinishQvJobInfo(blank.get(), QvJobFacts{});
    const auto blankItems = QvItems(QvBlock(blank.get()));
    EXPECT_TRUE(QvHas(blankItems, "PHYSICALPAGES=0"));
    EXPECT_TRUE(QvHas(blankItems, "PAGEINFOBEGIN"));
    EXPECT_TRUE(QvHas(blankItems, "PAGEINFO=SIZE[210.0X297.0]:MODE[EMPTY]:INTRAY[1]:DUPLEX[SIMPLEX]"));
}

TEST(QvJobInfo, SmallBufferGivesTheSameTextAsALargeOne)
{
    // Builds a new record at each call, so the small and the large buffer each read a block from
    // its beginning.
    auto pages200 = [] {
        auto record = QvRecord();
        for (int i = 0; i < 200; ++i) EXPECT_EQ(AddQvJobInfoPage(record.get(), A4Page(), false), 0);
        FinishQvJobInfo(record.get(), QvJobFacts{});
        return record;
    };
    auto record = pages200();
    int calls = 0;
    const std::string small = QvBlock(record.get(), 513, &calls);
    // The temporary record lives until the end of this full expression, so the pointer stays valid
    // throughout QvBlock.
    const std::string large = QvBlock(pages200().get());
    EXPECT_EQ(small, large);
    // 16000 / 513 is 31 in integers. A page line takes 98 bytes with its line end, so at most five
    // fit in 513 bytes and the 200 pages alone need 40 calls.
    EXPECT_GT(calls, 200 * 80 / 513);
    // The 23 are the 20 lines of a job without pages plus PHYSICALPAGES, PAGEINFOBEGIN and
    // PAGEINFOEND.
    EXPECT_EQ(std::count(large.begin(), large.end(), '\n'), 200 + 23);
    // A line that cannot fit an empty buffer is an error, not an endless series of empty calls.
    char tiny[20];
    int more = 0;
    // 20 bytes cannot hold even the 23 characters of the prefix.
    EXPECT_EQ(WriteQvJobInfoComments(record.get(), tiny, sizeof tiny, &more, nullptr), -1);
}

TEST(QvJobInfo, JobValueLines)
{
    // Entries of present must match an item completely; entries of absent are only the start of
    // one, so that no value of that line gets through.
    struct Case {
        const char* what;
        QvJobFacts job;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    std::vector<Case> cases;
    // Each case starts from default facts and changes only what it is about. A generic parameter
    // takes the different lambda types directly, and change runs at once, before the case is
    // stored.
    auto add = [&](const char* what, auto change, std::vector<std::string> present, std::vector<std::string> absent) {
        QvJobFacts job;
        change(job);
        cases.push_back({what, job, present, absent});
    };
    // Division 1 needs a sheet threshold: without one the BOOKLETTYPE line is left out altogether,
    // and the next case shows it with 5.
    add("booklet, division 1 without threshold", [](QvJobFacts& j) { j.bookletOn = true, j.bookletDivision = 1; },
        {"DUPLEXTYPE=TUMBLE"}, {"BOOKLETTYPE="});
    add("booklet, division 1 threshold 5",
        [](QvJobFacts& j) { j.bookletOn = true, j.bookletDivision = 1, j.bookletDivisionSheets = 5; },
        {"BOOKLETTYPE=TYPE[AUTODIVIDE]:THRESHOLD[5]"}, {});
    add("booklet undivided", [](QvJobFacts& j) { j.bookletOn = true; }, {"BOOKLETTYPE=TYPE[NONEDIVIDE]"}, {});
    // Uncollated copies count per page, collated ones per job, and copies made by the host appear
    // in neither line.
    add("copies uncollated", [](QvJobFacts& j) { j.copies = 3; }, {"JOBCOPIES=1", "PAGECOPIES=3"}, {});
    add("copies collated", [](QvJobFacts& j) { j.copies = 3, j.collate = true; }, {"JOBCOPIES=3", "PAGECOPIES=1"},
        {});
    add("host copies", [](QvJobFacts& j) { j.copies = 3, j.hostCopies = true; }, {"JOBCOPIES=1", "PAGECOPIES=1"}, {});
    add("copies 0 count as 1", [](QvJobFacts& j) { j.copies = 0, j.sheetsBegun = 2; },
        {"JOBCOPIES=1", "PAGECOPIES=1", "ESTIMATEDSHEETS=2"}, {});
    add("one simplex sheet", [](QvJobFacts& j) { j.sheetsBegun = 1; }, {"ESTIMATEDSHEETS=1"}, {});
    // Sheets times copies: 2 x 2 = 4.
    add("two duplex sheets, two copies",
        [](QvJobFacts& j) { j.sheetsBegun = 2, j.copies = 2, j.layoutDuplexKind = 2; },
        {"ESTIMATEDSHEETS=4", "DUPLEXTYPE=DUPLEX"}, {});
    // Each sheet is multiplied by the poster's tiles: 1 x 2 x 2 = 4.
    add("2 x 2 poster",
        [](QvJobFacts& j) { j.posterOn = true, j.posterRows = 2, j.posterColumns = 2, j.sheetsBegun = 1; },
        {"POSTER=4", "ESTIMATEDSHEETS=4"}, {});
    // Three sheets and the cover page make 4; the two copies do not multiply a direct fax.
    add("direct fax with a cover page",
        [](QvJobFacts& j) { j.directFax = true, j.faxCoverPage = true, j.sheetsBegun = 3, j.copies = 2; },
        {"JOBTYPE=DIRECTFAX", "ESTIMATEDSHEETS=4"}, {"STAPLE=", "PUNCH="});
    // A booklet sheet takes four pages, so 9 pages round up to 3 sheets, and two copies make 6.
    add("booklet sheets from pages", [](QvJobFacts& j) { j.bookletOn = true, j.physicalPageCount = 9, j.copies = 2; },
        {"ESTIMATEDSHEETS=6"}, {});
    add("logical pages within 16 bits",
        [](QvJobFacts& j) { j.logicalPageCountValid = true, j.logicalPageCount = 65535; }, {"LOGICALPAGES=65535"},
        {});
    // One past the 16-bit maximum, the line is dropped; a wrapped count of 0 never shows.
    add("logical pages overflowing",
        [](QvJobFacts& j) { j.logicalPageCountValid = true, j.logicalPageCount = 65536; }, {}, {"LOGICALPAGES="});
    add("automatic colour with dual colour", [](QvJobFacts& j) { j.dualColor = 1; }, {"COLORMODE=BICOLOR", "WM=OFF"},
        {});
    add("deferred fax, security marked",
        [](QvJobFacts& j) { j.directFax = true, j.faxDeferred = true, j.securityMarking = 2; },
        {"STOREDJOBTYPE=DELAY", "WM=ON"}, {});
    // Shared by the next two cases, which differ only in jobInfoExtended, so that flag alone
    // decides whether these lines appear. PUNCH=ON is not one of them and stays with the flag off.
    auto extended = [](QvJobFacts& j) {
        j.nupCount = 2, j.nupOrder = 1, j.stapleCode = 0x0103, j.punchOn = true, j.punchHoleKind = 2,
        j.punchEdgeCode = 0x0303, j.mixedSizeKind = 2, j.bindMarginEdge = 1, j.redTextEmphasis = 1,
        j.sheetOrientation = 3;
    };
    const std::vector<std::string> extendedLines = {"ORIENTATION=LANDSCAPE",
                                                    "NUPEX=RIGHTTODOWN",
                                                    "SADDLESTAPLE=OFF",
                                                    "STAPLEEX=TOPLEFT",
                                                    "PUNCHEX=HOLES[THREE]:LOCATION[LEFT]",
                                                    "MIXEDSIZETYPE=TYPE1",
                                                    "BINDMARGIN=LEFT",
                                                    "CUD=ON"};
    add("extended items off", extended, {"PUNCH=ON"},
        {"ORIENTATION=", "NUPEX=", "SADDLESTAPLE=", "STAPLEEX=", "PUNCHEX=", "MIXEDSIZETYPE=", "BINDMARGIN=",
         "CUD="});
    add("extended items on", [&](QvJobFacts& j) { extended(j), j.jobInfoExtended = true; }, extendedLines, {});
    // The extended items are on here, so it is the unknown code that suppresses the line.
    add("staple code 0x0306 is unknown", [](QvJobFacts& j) { j.jobInfoExtended = true, j.stapleCode = 0x0306; }, {},
        {"STAPLEEX="});
    for (const Case& c : cases) {
        const auto items = QvItemsOf(c.job);
        for (const auto& item : c.present) EXPECT_TRUE(QvHas(items, item)) << c.what << ": " << item;
        for (const auto& start : c.absent) EXPECT_FALSE(QvHasPrefix(items, start)) << c.what << ": " << start;
    }
}

TEST(QvJobInfo, FormRegistrationRecordsOnePage)
{
    QvJobFacts job;
    job.formRegistrationJob = true;
    job.sheetsBegun = 3;
    // Three pages go in, but one is counted and listed, and the three sheets begun still give an
    // estimate of 0. The block is also shorter: it has no VERSION line and no copy or finishing
    // lines.
    EXPECT_EQ(QvItemsOf(job, 3),
              (std::vector<std::string>{"BEGIN", "PDLTYPE=PDL[KOLMI]:VERSION[0.0.0]", "JOBTYPE=FORMREGISTRATION",
                                        "COLORMODE=COLOR", "PHYSICALPAGES=1", "ESTIMATEDSHEETS=0", "PAGEINFOBEGIN",
                                        "PAGEINFO=SIZE[210.0X297.0]:MODE[COLOR]:COLORS[0]:INTRAY[1]:DUPLEX[SIMPLEX]",
                                        "PAGEINFOEND", "END"}));
}

TEST(QvJobInfo, EachJobSetListsItsOwnPages)
{
    auto record = QvRecord();
    ASSERT_EQ(AddQvJobInfoPage(record.get(), A4Page(2, 1), false), 0);
    ASSERT_EQ(AddQvJobInfoPage(record.get(), A4Page(2, 1), false), 0);
    FinishQvJobInfo(record.get(), QvJobFacts{});
    const auto first = QvItems(QvBlock(record.get()));
    EXPECT_TRUE(QvHas(first, "PHYSICALPAGES=2"));
    // Added only after the first block was written to its end. Its bin 3 gives INTRAY[2], which
    // tells it apart from the first set's pages with INTRAY[1].
    ASSERT_EQ(AddQvJobInfoPage(record.get(), A4Page(2, 3), false), 0);
    FinishQvJobInfo(record.get(), QvJobFacts{});
    const auto second = QvItems(QvBlock(record.get()));
    EXPECT_TRUE(QvHas(second, "PHYSICALPAGES=1"));
    // The "=" keeps PAGEINFOBEGIN and PAGEINFOEND out of the count.
    EXPECT_EQ(std::count_if(second.begin(), second.end(),
                            [](const std::string& i) { return i.rfind("PAGEINFO=", 0) == 0; }),
              1);
    EXPECT_TRUE(QvHas(second, "PAGEINFO=SIZE[210.0X297.0]:MODE[COLOR]:COLORS[0]:INTRAY[2]:DUPLEX[SIMPLEX]"));
    // A third set without pages has no page lines.
    FinishQvJobInfo(record.get(), QvJobFacts{});
    const auto third = QvItems(QvBlock(record.get()));
    // Without the "=" this covers the begin and end lines of the list too.
    EXPECT_FALSE(QvHasPrefix(third, "PAGEINFO"));
    EXPECT_FALSE(QvHasPrefix(third, "PHYSICALPAGES"));
}

TEST(QvJobInfo, PageTableGrowsInChunks)
{
    QvJobInfoPageTable table;
    EXPECT_EQ(table.Capacity(), 100u);
    for (uint32_t i = 1; i <= 1700; ++i) {
        QvJobInfoPage* page = table.Add();
        ASSERT_NE(page, nullptr);
        // Marks each page with its own number, so that Select can be checked for returning exactly
        // the page asked for.
        page->inputTray = i;
    }
    EXPECT_EQ(table.Count(), 1700u);
    EXPECT_EQ(table.Capacity(), 1700u);
    EXPECT_EQ(table.ChunkCount(), 2u);
    // Numbers count from 1. The closing 2 goes back to an early page after the last one, so
    // selection must not depend on moving forward.
    for (size_t n : {1u, 1600u, 1601u, 1700u, 2u}) EXPECT_EQ(table.Select(n)->inputTray, n);
    EXPECT_EQ(table.Select(1701), nullptr);
    EXPECT_EQ(table.Select(0), nullptr);
}

TEST(QvJobInfo, UniversalExit)
{
    char buffer[16] = {};
    EXPECT_EQ(WriteUEL(buffer, sizeof buffer), 9);
    // Ten bytes are compared: the escape character, the eight characters after it, and a zero. The
    // explicit lengths keep that zero in both strings.
    EXPECT_EQ(std::string(buffer, 10), std::string("\x1B%-12345X\0", 10));
    // Nine bytes would hold the sequence but leave no room for a zero after it, and the call is
    // refused.
    EXPECT_EQ(WriteUEL(buffer, 9), -310);
}

}  // namespace
