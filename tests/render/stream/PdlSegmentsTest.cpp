#include "render/stream/PdlSegments.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "qvplatform/MessageBoxes.h"
#include "qvplatform/Platform.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/PdlOperatorLayer.h"
#include "render/stream/PdlOutputStream.h"
#include "render/stream/SpoolFile.h"
#include "render/support/TempFiles.h"
#include "support/FileSizeLimit.h"
#include "support/SampleManager.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace qvtest {
namespace {

using namespace Qvrend;

constexpr char16_t kSegmentKeyRoot[] = u"Software\\Segment Test\\";

std::string SegmentTestBytes(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + seed + i / 251) & 0xFF);
    return s;
}

std::string SegmentReadHostFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a replay writes for each record in these tests: "<kind:length>" followed by the record's data.
int WriteRecordStandIn(void*, PdlOutputStream* stream, const SegmentRecordHeader& header, const uint8_t* data)
{
    std::string text = "<" + std::to_string(header.kind) + ":" + std::to_string(header.length) + ">";
    if (PdlWriteBytes(stream, static_cast<uint32_t>(text.size()), text.data()) < 0) return -1;
    return PdlWriteBytes(stream, header.length, data) < 0 ? -1 : 0;
}

class PdlSegmentsTest : public RootedTest {
protected:
    void SetUp() override
    {
        PdlInitStream(&stream_, nullptr);
        pdev_ = CreateRenderPdev(nullptr, nullptr);
        ASSERT_NE(pdev_, nullptr);
        pdev_->dataStream = &stream_;
        pdev_->jobFlags = kJobOutputBegun;
        std::copy(std::begin(kSegmentKeyRoot), std::end(kSegmentKeyRoot), pdev_->tempKeyRoot);
        ASSERT_EQ(PdlOpenOutputFile(&stream_, u"C:\\direct.bin"), 0);
        qvp::ClearMessageBoxLog();
    }
    void TearDown() override
    {
        qvp::SetMessageBoxAnswers({});
        qvp::SetMessageBoxAnswerer({});
        if (stream_.outputFile != INVALID_HANDLE_VALUE) CloseHandle(stream_.outputFile);
        PdlResetStream(&stream_);
        FreeRenderPdev(pdev_);
    }
    // Closes the output file and answers what it holds.
    std::string CloseOutput(const std::u16string& path = u"C:\\direct.bin")
    {
        EXPECT_EQ(PdlCloseOutputFile(&stream_), 0);
        return SegmentReadHostFile(qvp::MapPath(path));
    }
    std::string SpoolBytes() const { return SegmentReadHostFile(qvp::MapPath(stream_.spool.name)); }
    bool Listed(const std::u16string& path) const
    {
        std::u16string listed = path;
        std::replace(listed.begin(), listed.end(), u'\\', u'/');
        const std::u16string key = std::u16string(kSegmentKeyRoot) + u"TempFile\\" + listed;
        HKEY h = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
        RegCloseKey(h);
        return true;
    }
    // Records one page as item `index` with bytes and records in the order given; the same written directly
    // (records as their stand-ins) goes to *direct.
    void RecordPage(uint32_t index, uint32_t kinds, std::string* direct)
    {
        ASSERT_EQ(PdlSegmentItemBegin(pdev_, index, 2, kinds, 1, 4, 7), 0);
        const std::string page = SegmentTestBytes(5000 + index, index);
        const std::string setup = SegmentTestBytes(60, 100 + index);
        ASSERT_EQ(PdlWriteBytes(&stream_, 100, page.data()), 100);
        ASSERT_EQ(PdlWriteSegmentRecord(&stream_, kRecordPageSetup, 60, setup.data()), 0);
        ASSERT_EQ(PdlWriteBytes(&stream_, 4900 + index, page.data() + 100), static_cast<int>(4900 + index));
        ASSERT_EQ(PdlWriteSegmentRecord(&stream_, kRecordED, 0, nullptr), 0);
        ASSERT_EQ(PdlSegmentItemEnd(pdev_, index), 0);
        *direct += page.substr(0, 100) + "<0:60>" + setup + page.substr(100) + "<2:0>";
    }

    PdlOutputStream stream_{};
    RenderPdev* pdev_ = nullptr;
};

TEST_F(PdlSegmentsTest, ItemWithoutRecordsReplaysAllItsBytes)
{
    ASSERT_EQ(PdlSegmentBegin(pdev_, 5, 1), 0);
    ASSERT_EQ(PdlWriteBytes(&stream_, 4, "head"), 4);  // before the item: goes to the output
    ASSERT_EQ(PdlSegmentItemBegin(pdev_, 5, 1, kSegmentRecordsFB, 0, 16, 0), 0);
    EXPECT_EQ(stream_.outputMode, kPdlModeSegment);
    const std::string page = SegmentTestBytes(3010, 1);
    ASSERT_EQ(PdlWriteBytes(&stream_, 10, page.data()), 10);
    ASSERT_EQ(PdlWriteBytes(&stream_, 3000, page.data() + 10), 3000);
    ASSERT_EQ(PdlSegmentItemEnd(pdev_, 5), 0);
    EXPECT_EQ(stream_.outputMode, kPdlModePrinter);
    EXPECT_EQ(pdev_->segmentItemCount, 1);
    EXPECT_EQ(pdev_->segmentState, kSegmentSetOpen);
    const auto* dir = reinterpret_cast<const SegmentDirectoryEntry*>(stream_.segmentDirectory.entries);
    EXPECT_EQ(dir->start, 0);
    EXPECT_EQ(dir->end, 3010);
    EXPECT_EQ(dir->firstRecord, -1);
    EXPECT_EQ(SpoolBytes(), page);

    stream_.outputMode = kPdlModeFile;
    ASSERT_EQ(PdlBeginReplay(&stream_, 5), 0);
    EXPECT_EQ(PdlCopySegmentBytes(&stream_), 3010);
    SegmentRecordHeader header{};
    EXPECT_EQ(PdlReadRecordHeader(&stream_, &header), kRecordEndOfItem);
    EXPECT_EQ(stream_.segmentMode, kSegmentIdle);
    // And once more through the whole replay.
    ASSERT_EQ(PdlReplaySegmentItem(&stream_, 5, nullptr, nullptr), 0);
    EXPECT_EQ(CloseOutput(), "head" + page + page);
}

TEST_F(PdlSegmentsTest, RecordsOfEveryKindAreLinkedByTheirDistances)
{
    pdev_->overlayMode = 1;
    ASSERT_EQ(PdlSegmentBegin(pdev_, 0, 4), 0);
    ASSERT_EQ(PdlSegmentItemBegin(pdev_, 0, 1, kSegmentRecordsPageSetup | 0x02, 0, 16, 0), 0);
    // Overlay mode ORs its kinds in: 0x06 | 0x36, where adding would have given 0x3C.
    EXPECT_EQ(pdev_->segmentState, 0x8037u);
    const std::string setup = SegmentTestBytes(60, 2), matrix = SegmentTestBytes(72, 3);
    ASSERT_EQ(PdlWriteBytes(&stream_, 2, "AB"), 2);
    ASSERT_EQ(PdlWriteSegmentRecord(&stream_, kRecordPageSetup, 60, setup.data()), 0);
    ASSERT_EQ(PdlWriteSegmentRecord(&stream_, kRecordFB, 0, nullptr), 0);
    ASSERT_EQ(PdlWriteSegmentRecord(&stream_, kRecordED, 0, nullptr), 0);
    ASSERT_EQ(PdlWriteBytes(&stream_, 2, "CD"), 2);
    ASSERT_EQ(PdlWriteSegmentRecord(&stream_, kRecordPageMatrix, 72, matrix.data()), 0);
    ASSERT_EQ(PdlWriteSegmentRecord(&stream_, kRecordAR, 0, nullptr), 0);
    ASSERT_EQ(PdlSegmentItemEnd(pdev_, 0), 0);
    EXPECT_EQ(pdev_->segmentState, kSegmentSetOpen);

    // "AB" 0-1; page set-up at 2 (next at 2 + 8 + 60 = 70); "FB" at 70, "ED" at 78 right after it (8);
    // "CD" at 86; the matrix at 88 (78 + 10); "AR" at 168 (88 + 80), the last; the item ends at 176.
    const std::string expected = std::string("AB") + std::string("\x00\x00\x3C\x00\x44\x00\x00\x00", 8) + setup +
                                 std::string("\x01\x00\x00\x00\x08\x00\x00\x00", 8) +
                                 std::string("\x02\x00\x00\x00\x0A\x00\x00\x00", 8) + "CD" +
                                 std::string("\x03\x00\x48\x00\x50\x00\x00\x00", 8) + matrix +
                                 std::string("\x04\x00\x00\x00\x00\x00\x00\x00", 8);
    ASSERT_EQ(SpoolBytes(), expected);
    const auto* dir = reinterpret_cast<const SegmentDirectoryEntry*>(stream_.segmentDirectory.entries);
    EXPECT_EQ(dir->firstRecord, 2);
    EXPECT_EQ(dir->end, 176);

    stream_.outputMode = kPdlModeFile;
    ASSERT_EQ(PdlReplaySegmentItem(&stream_, 0, WriteRecordStandIn, nullptr), 0);
    EXPECT_EQ(CloseOutput(), "AB<0:60>" + setup + "<1:0><2:0>CD<3:72>" + matrix + "<4:0>");
}

TEST_F(PdlSegmentsTest, ReplayedPagesEqualDirectOutputAndTheTablesGrow)
{
    // Capacity 2 for five pages: both tables grow, keeping what they hold.
    ASSERT_EQ(PdlSegmentBegin(pdev_, 10, 2), 0);
    std::string direct[5];
    for (uint32_t i = 0; i < 5; ++i) {
        RecordPage(10 + i, kSegmentRecordsPageSetup | kSegmentRecordsED, &direct[i]);
        uint8_t info[32];
        std::fill(std::begin(info), std::end(info), static_cast<uint8_t>(0xA0 + i));
        ASSERT_EQ(PdlStoreSegmentInfo(pdev_, info, 1000 + i, 10 + i), 0);
    }
    EXPECT_EQ(stream_.segmentTable.capacity, 6);
    EXPECT_EQ(stream_.segmentDirectory.capacity, 6);
    // Last page first, as a reverse-order job replays them.
    stream_.outputMode = kPdlModeFile;
    std::string expected;
    for (int i = 4; i >= 0; --i) {
        ASSERT_EQ(PdlReplaySegmentItem(&stream_, 10 + i, WriteRecordStandIn, nullptr), 0);
        expected += direct[i];
        uint8_t info[32] = {};
        uint32_t value = 0;
        ASSERT_EQ(PdlLoadSegmentInfo(pdev_, info, &value, 10 + i), 0);
        EXPECT_EQ(info[31], 0xA0 + i);
        EXPECT_EQ(value, 1000u + i);
        SegmentEntry entry{};
        ASSERT_EQ(PdlGetSegmentEntry(&stream_, 10 + i, &entry), 0);
        EXPECT_EQ(entry.pageColorMode, 2u);
        EXPECT_EQ(entry.colorUsage.active, 1);
        EXPECT_EQ(entry.colorUsage.capacity, 4);
        EXPECT_EQ(entry.colorUsage.mode, 7);
        EXPECT_EQ(entry.colorUsage.colors[15], 0xFFFFFF);
    }
    EXPECT_EQ(CloseOutput(), expected);
    EXPECT_EQ(PdlReplaySegmentItem(&stream_, 15, nullptr, nullptr), -1);  // never recorded
    EXPECT_EQ(PdlReplaySegmentItem(&stream_, 9, nullptr, nullptr), -1);
}

// A page drawn through the operator layer gives the same bytes recorded and replayed as drawn directly.
TEST_F(PdlSegmentsTest, ReplayedOperatorsEqualDirectOutput)
{
    PdlLayerOptions options;
    options.specVersion = 0x01020008;
    PdlOperatorLayer* layer = PdlOpCreateLayer(&stream_, options);
    ASSERT_NE(layer, nullptr);
    // A path long enough to be split, glyph runs, and the page end as a record.
    std::vector<PdlPoint> points;
    for (int i = 0; i < 70000; ++i) points.push_back({(100 + i % 700) * 16, (200 + (i * 7) % 900) * 16 + (i % 3)});
    const uint16_t codes[] = {0x41, 0x42, 0x43, 0x44};
    const float advance = 11.0f;
    static const uint8_t kED[] = {0x45, 0x44};
    auto draw = [&] {
        ASSERT_EQ(PdlOpResetState(layer), 0);
        ASSERT_EQ(PdlOpMoveTo(layer, {1600, 3200}), 0);
        ASSERT_EQ(PdlOpPolyLineTo(layer, points.size(), points.data()), 0);
        for (int run = 0; run < 200; ++run)
            ASSERT_EQ(PdlOpDrawGlyphs(layer, {100 + run, 300 + 2 * run}, 4, codes, 0, &advance), 0);
    };
    draw();
    ASSERT_EQ(PdlWriteBytes(&stream_, 2, kED), 2);
    ASSERT_EQ(PdlFlush(&stream_), 0);
    const std::string direct = SegmentReadHostFile(qvp::MapPath(u"C:\\direct.bin"));
    ASSERT_GT(direct.size(), 70000u * 2);

    ASSERT_EQ(PdlSegmentBegin(pdev_, 0, 1), 0);
    ASSERT_EQ(PdlSegmentItemBegin(pdev_, 0, 0, kSegmentRecordsED, 0, 16, 0), 0);
    draw();
    ASSERT_EQ(PdlWriteSegmentRecord(&stream_, kRecordED, 0, nullptr), 0);
    ASSERT_EQ(PdlSegmentItemEnd(pdev_, 0), 0);
    stream_.outputMode = kPdlModeFile;
    auto writeED = [](void*, PdlOutputStream* stream, const SegmentRecordHeader& header, const uint8_t*) {
        return header.kind == kRecordED && PdlWriteBytes(stream, 2, kED) == 2 ? 0 : -1;
    };
    ASSERT_EQ(PdlReplaySegmentItem(&stream_, 0, writeED, nullptr), 0);
    PdlOpFree(layer);
    const std::string both = CloseOutput();
    ASSERT_EQ(both.size(), 2 * direct.size());
    EXPECT_TRUE(both.compare(direct.size(), direct.size(), direct) == 0);
}

TEST_F(PdlSegmentsTest, RefusedCallsChangeNothing)
{
    EXPECT_EQ(PdlSegmentItemBegin(pdev_, 0, 0, kSegmentRecordsFB, 0, 0, 0), -1);  // no set
    // Mode 2 without an item being recorded: the bytes have nowhere to go and do not count as written.
    ASSERT_EQ(PdlSetOutputMode(&stream_, kPdlModeSegment), 0);
    EXPECT_EQ(PdlWriteBytes(&stream_, 3000, std::string(3000, 'x').data()), -1);
    ASSERT_EQ(PdlSetOutputMode(&stream_, kPdlModeFile), 0);
    pdev_->jobFlags = 0;
    EXPECT_EQ(PdlSegmentBegin(pdev_, 0, 2), -1);  // output not begun
    pdev_->jobFlags = kJobOutputBegun;
    ASSERT_EQ(PdlSegmentBegin(pdev_, 3, 2), 0);
    const std::u16string spool = stream_.spool.name;
    EXPECT_EQ(PdlSegmentBegin(pdev_, 3, 2), -1);                                  // a set is open
    EXPECT_EQ(PdlSegmentItemBegin(pdev_, 4, 0, kSegmentRecordsFB, 0, 0, 0), -1);  // not base + count
    EXPECT_EQ(PdlSegmentItemBegin(pdev_, 3, 0, 0, 0, 0, 0), -1);                  // no kinds
    EXPECT_EQ(PdlSegmentItemBegin(pdev_, 3, 0, 0x41, 0, 0, 0), -1);               // kinds outside 0x3E
    EXPECT_EQ(pdev_->segmentState, kSegmentSetOpen);
    EXPECT_EQ(stream_.outputMode, kPdlModeFile);
    EXPECT_EQ(stream_.segmentCount, 0);

    ASSERT_EQ(PdlSegmentItemBegin(pdev_, 3, 0, kSegmentRecordsFB, 0, 0, 0), 0);
    EXPECT_EQ(PdlSegmentItemBegin(pdev_, 3, 0, kSegmentRecordsFB, 0, 0, 0), -1);  // one is open
    EXPECT_EQ(PdlBeginReplay(&stream_, 3), -1);                                   // recording
    ASSERT_EQ(PdlWriteBytes(&stream_, 3, "abc"), 3);
    // A record longer than its 16-bit length field, or without its data, leaves the item as it was.
    const std::string big(0x10000, 'r');
    EXPECT_EQ(PdlWriteSegmentRecord(&stream_, kRecordPageSetup, 0x10000, big.data()), -1);
    EXPECT_EQ(PdlWriteSegmentRecord(&stream_, kRecordPageSetup, 60, nullptr), -1);
    EXPECT_EQ(stream_.firstRecord, -1);
    // The set stays while an item is open.
    EXPECT_EQ(PdlSegmentEnd(pdev_), -1);
    EXPECT_EQ(pdev_->segmentState & kSegmentItemOpen, kSegmentItemOpen);
    EXPECT_TRUE(std::filesystem::exists(qvp::MapPath(spool)));
    EXPECT_EQ(PdlSegmentItemEnd(pdev_, 4), -1);  // not the open item
    ASSERT_EQ(PdlSegmentItemEnd(pdev_, 3), 0);
    EXPECT_EQ(PdlSegmentItemEnd(pdev_, 3), 0);  // none open: nothing to do
    EXPECT_EQ(pdev_->segmentItemCount, 1);
    // Replay writes to the output; in mode 2 it would write into the file it reads.
    stream_.outputMode = kPdlModeSegment;
    EXPECT_EQ(PdlBeginReplay(&stream_, 3), -1);
    stream_.outputMode = kPdlModeFile;

    EXPECT_TRUE(Listed(spool));
    ASSERT_EQ(PdlSegmentEnd(pdev_), 0);
    EXPECT_EQ(pdev_->segmentState, 0u);
    EXPECT_FALSE(std::filesystem::exists(qvp::MapPath(spool)));
    EXPECT_FALSE(Listed(spool));
    EXPECT_EQ(stream_.segmentTable.entries, nullptr);
    EXPECT_EQ(PdlSegmentEnd(pdev_), 0);  // no set: nothing to do

    // The last indices: an item whose end would make the 16-bit count wrap is refused.
    ASSERT_EQ(PdlStartSegmentSet(&stream_, 0xFFFE, 1), 0);
    ASSERT_EQ(PdlStartSegmentItem(&stream_, 0xFFFE), 0);
    ASSERT_EQ(PdlFinishSegmentItem(&stream_), 0);
    EXPECT_EQ(PdlStartSegmentItem(&stream_, 0xFFFF), -1);
    EXPECT_EQ(stream_.segmentCount, 1);
    EXPECT_EQ(PdlEndSegmentSet(&stream_), 0);
    EXPECT_EQ(CloseOutput(), "");
}

TEST_F(PdlSegmentsTest, SpoolReadsAndSeeksStayInsideTheSize)
{
    SpoolFile& spool = stream_.spool;
    ASSERT_EQ(SpoolFileInit(&spool, false, nullptr, kSegmentKeyRoot), 0);
    ASSERT_EQ(SpoolFileCreate(&spool), 0);
    const std::string bytes = SegmentTestBytes(20, 4);
    ASSERT_EQ(SpoolFileWrite(&spool, bytes.data(), 20), 20);
    EXPECT_EQ(SpoolFileTell(&spool), 20);
    ASSERT_EQ(SpoolFileSeek(&spool, 15), 15);
    char out[10] = {};
    EXPECT_EQ(SpoolFileRead(&spool, out, 10), -1);
    EXPECT_EQ(spool.position, 15u);
    EXPECT_EQ(SpoolFileRead(&spool, out, 5), 5);
    EXPECT_EQ(std::string(out, 5), bytes.substr(15));
    EXPECT_EQ(SpoolFileSeek(&spool, 21), -1);
    EXPECT_EQ(SpoolFileSeek(&spool, -1), -1);
    EXPECT_EQ(SpoolFileSeekEnd(&spool), 20);
    EXPECT_EQ(SpoolFileRead(&spool, out, 1), -1);
    EXPECT_EQ(SpoolFileWrite(&spool, nullptr, 0), 0);
    EXPECT_EQ(SpoolFileWrite(&spool, nullptr, 1), -1);
    // Written over in the middle: the size stays the highest position written.
    ASSERT_EQ(SpoolFileSeek(&spool, 2), 2);
    ASSERT_EQ(SpoolFileWrite(&spool, "xy", 2), 2);
    EXPECT_EQ(SpoolFileTell(&spool), 20);
    const std::u16string name = spool.name;
    EXPECT_TRUE(Listed(name));
    ASSERT_EQ(SpoolFileDelete(&spool), 0);
    EXPECT_FALSE(Listed(name));
    EXPECT_EQ(SpoolFileRead(&spool, out, 1), -1);
    EXPECT_EQ(SpoolFileTell(&spool), -1);
}

TEST_F(PdlSegmentsTest, DamagedOrTruncatedSpoolFileFailsTheReplay)
{
    ASSERT_EQ(PdlSegmentBegin(pdev_, 0, 4), 0);
    std::string direct;
    RecordPage(0, kSegmentRecordsPageSetup | kSegmentRecordsED, &direct);
    RecordPage(1, kSegmentRecordsPageSetup | kSegmentRecordsED, &direct);
    stream_.outputMode = kPdlModeFile;
    const std::string host = qvp::MapPath(stream_.spool.name);
    const std::string good = SpoolBytes();
    // Item 0: 100 bytes, the set-up record at 100 (distance 68 + 4900 bytes = 4968), "ED" at 5068.
    auto patch = [&](size_t at, std::string bytes) {
        std::fstream f(host, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(at));
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    struct Case {
        const char* what;
        size_t at;
        std::string bytes;
    };
    const Case cases[] = {
        {"distance past the item", 104, std::string("\xFF\xFF\x00\x00", 4)},
        {"distance inside the record's own data", 104, std::string("\x10\x00\x00\x00", 4)},
        {"length past the item", 102, std::string("\xF0\xFF", 2)},
        {"last record's length past the item", 5068 + 2, std::string("\x09\x00", 2)},
    };
    for (const Case& c : cases) {
        patch(c.at, c.bytes);
        EXPECT_EQ(PdlReplaySegmentItem(&stream_, 0, WriteRecordStandIn, nullptr), -1) << c.what;
        EXPECT_EQ(stream_.segmentMode, kSegmentIdle) << c.what;
        patch(0, good);
    }
    // Whole again, item 1 replays; then the file is cut inside item 1 behind the job's back.
    ASSERT_EQ(PdlReplaySegmentItem(&stream_, 1, WriteRecordStandIn, nullptr), 0);
    ASSERT_EQ(truncate(host.c_str(), static_cast<off_t>(good.size() - 100)), 0);
    EXPECT_EQ(PdlReplaySegmentItem(&stream_, 1, WriteRecordStandIn, nullptr), -1);
    EXPECT_EQ(PdlReplaySegmentItem(&stream_, 0, WriteRecordStandIn, nullptr), 0);
}

// Operators are built straight among the spool file's waiting bytes. The one that finds them full and the disk
// full too, with no one to answer, fails and leaves nothing; the file keeps the bytes that reached it.
TEST_F(PdlSegmentsTest, RecordedOperatorThatFindsTheDiskFullFails)
{
    PdlLayerOptions options;
    options.specVersion = 0x01020008;
    PdlOperatorLayer* layer = PdlOpCreateLayer(&stream_, options);
    ASSERT_NE(layer, nullptr);
    const uint16_t codes[] = {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48};
    const float advance = 12.0f;
    // "DC", x 100, y 200, one advance of 12, 16 bytes of codes: 27 bytes a run.
    std::string run = "DC";
    run += std::string("\x00\x64\x00\xC8\x01\x00\x0C\x00\x10", 9);
    for (uint16_t code : codes) run += {'\0', static_cast<char>(code)};
    ASSERT_EQ(run.size(), 27u);
    ASSERT_EQ(PdlSegmentBegin(pdev_, 0, 1), 0);
    ASSERT_EQ(PdlSegmentItemBegin(pdev_, 0, 0, kSegmentRecordsED, 0, 16, 0), 0);
    size_t sent = 0;
    {
        FileSizeLimit limit(1000);
        while (sent <= kSpoolPendingBytes / 27 && PdlOpDrawGlyphs(layer, {100, 200}, 8, codes, 0, &advance) == 0)
            ++sent;
        // The runs waited until the buffer was all but full; the next one could not be written.
        EXPECT_LE(sent * 27, kSpoolPendingBytes);
        EXPECT_GT((sent + 2) * 27, kSpoolPendingBytes);
        EXPECT_EQ(PdlOpDrawGlyphs(layer, {100, 200}, 8, codes, 0, &advance), -1);
    }
    EXPECT_TRUE(qvp::MessageBoxLog().empty());
    EXPECT_EQ(stream_.spool.writable, 0u);
    std::string runs;
    for (size_t i = 0; i < sent; ++i) runs += run;
    EXPECT_EQ(SpoolBytes(), runs.substr(0, 1000));
    EXPECT_EQ(PdlSegmentItemEnd(pdev_, 0), -1);
    PdlOpFree(layer);
}

TEST_F(PdlSegmentsTest, FullDiskIsAFailedJobWithEveryByteOnce)
{
    ASSERT_EQ(PdlSegmentBegin(pdev_, 0, 4), 0);
    const std::string first = SegmentTestBytes(kPdlBufferSize, 5), block = SegmentTestBytes(3000, 6);
    // Longer than the appends that wait, in pieces of 2,000 bytes.
    const std::string large = SegmentTestBytes((kSpoolPendingBytes / 2000 + 8) * 2000, 7);
    {
        FileSizeLimit limit(1000);
        // The user frees space, then answers OK.
        qvp::SetMessageBoxAnswerer([&](const qvp::MessageBoxRecord&) {
            limit.Lift();
            return qvp::MessageBoxAnswer{IDOK};
        });
        // The page's bytes reach the file at its end: 1,000 bytes fit, the rest follows after OK.
        ASSERT_EQ(PdlSegmentItemBegin(pdev_, 0, 0, kSegmentRecordsFB, 0, 0, 0), 0);
        ASSERT_EQ(PdlWriteBytes(&stream_, kPdlBufferSize, first.data()), static_cast<int>(kPdlBufferSize));
        ASSERT_EQ(PdlWriteBytes(&stream_, 3000, block.data()), 3000);
        EXPECT_TRUE(qvp::MessageBoxLog().empty());
        EXPECT_EQ(PdlSegmentItemEnd(pdev_, 0), 0);
        EXPECT_EQ(qvp::MessageBoxLog().size(), 1u);
        // A page longer than the bytes that wait: the disk fills while they go out in the middle of it.
        limit.Set(kPdlBufferSize + 3000 + 500);
        ASSERT_EQ(PdlSegmentItemBegin(pdev_, 1, 0, kSegmentRecordsFB, 0, 0, 0), 0);
        for (size_t at = 0; at < large.size(); at += 2000)
            ASSERT_EQ(PdlWriteBytes(&stream_, 2000, large.data() + at), 2000);
        EXPECT_EQ(qvp::MessageBoxLog().size(), 2u);
        EXPECT_EQ(PdlSegmentItemEnd(pdev_, 1), 0);
    }
    EXPECT_EQ(SpoolBytes(), first + block + large);
    auto box = qvp::MessageBoxLog().front();
    EXPECT_EQ(box.style, static_cast<UINT>(MB_OKCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND));
    EXPECT_NE(box.text.find(u"\nCドライブ"), std::u16string::npos);  // the built-in text, drive C

    // No one to answer: the page fails at its end, and the spool file is given up for the job.
    qvp::SetMessageBoxAnswerer({});
    qvp::ClearMessageBoxLog();
    const size_t before = SpoolBytes().size();
    {
        FileSizeLimit limit(before + 10);
        ASSERT_EQ(PdlSegmentItemBegin(pdev_, 2, 0, kSegmentRecordsFB, 0, 0, 0), 0);
        EXPECT_EQ(PdlWriteBytes(&stream_, 3000, block.data()), 3000);
        EXPECT_EQ(PdlSegmentItemEnd(pdev_, 2), -1);
    }
    EXPECT_TRUE(qvp::MessageBoxLog().empty());
    EXPECT_EQ(stream_.spool.writable, 0u);
    EXPECT_EQ(SpoolBytes().size(), before + 10);
    ASSERT_EQ(PdlSegmentItemBegin(pdev_, 3, 0, kSegmentRecordsFB, 0, 0, 0), -1);
    stream_.outputMode = kPdlModeFile;
    EXPECT_EQ(PdlReplaySegmentItem(&stream_, 0, nullptr, nullptr), -1);
    EXPECT_EQ(PdlSegmentEnd(pdev_), 0);
}

// Appends wait in the spool file's buffer; one that finds it full sends the waiting bytes up to a boundary of
// the file's pieces (kSpoolWriteChunk), or of its pages when that leaves too little room, and keeps the rest
// waiting, or sends all of them when even that leaves too little room. Items of sizes around the buffer's and
// a page's, through both ways of appending, reach the file once and in order; small appends after them go out
// in whole pieces again.
TEST_F(PdlSegmentsTest, AppendsOfAnySizeReachTheSpoolFileOnceAndInOrder)
{
    constexpr uint32_t kFull = kSpoolPendingBytes;
    ASSERT_EQ(PdlSegmentBegin(pdev_, 0, 2), 0);
    ASSERT_EQ(PdlSegmentItemBegin(pdev_, 0, 0, kSegmentRecordsFB, 0, 0, 0), 0);
    std::string expected;
    unsigned seed = 0;
    const auto fileSize = [this] {
        struct stat written {};
        EXPECT_EQ(stat(qvp::MapPath(stream_.spool.name).c_str(), &written), 0);
        return static_cast<size_t>(written.st_size);
    };
    // Small appends until the buffer overflows once (2,162,000 bytes wait when the 1,082nd comes): the first
    // piece goes to the file; the rest waits with the new one.
    for (uint32_t i = 0; i <= kFull / 2000; ++i) {
        const std::string piece = SegmentTestBytes(2000, ++seed);
        ASSERT_EQ(PdlWriteBytes(&stream_, 2000, piece.data()), 2000);
        expected += piece;
    }
    EXPECT_EQ(fileSize(), size_t{kSpoolWriteChunk});
    EXPECT_EQ(stream_.spool.pendingCount, expected.size() - kSpoolWriteChunk);
    // Then sizes just below and above a page and the buffer, some built in the stream's room.
    constexpr uint32_t kPage = kSpoolWriteAlign;
    const uint32_t sizes[] =
        {1,         kPage - 1, kPage + 1, kFull - 1, 3, kFull / 2 + 5, kFull / 2 + 7, kFull - kPage,
         2 * kPage, kFull - 5, 17};
    bool inRoom = false;
    for (uint32_t n : sizes) {
        const std::string piece = SegmentTestBytes(n, ++seed);
        inRoom = !inRoom;
        if (inRoom) {
            uint8_t* room = PdlReserve(&stream_, n);
            ASSERT_NE(room, nullptr) << n;
            std::memcpy(room, piece.data(), n);
            PdlCommit(&stream_, n);
        } else {
            ASSERT_EQ(PdlWriteBytes(&stream_, n, piece.data()), static_cast<int>(n));
        }
        expected += piece;
    }
    // The bytes that wait now begin anywhere in a piece; when small appends fill the buffer again, those up to
    // the end of a piece go out.
    const size_t before = fileSize();
    while (fileSize() == before) {
        const std::string piece = SegmentTestBytes(2000, ++seed);
        ASSERT_EQ(PdlWriteBytes(&stream_, 2000, piece.data()), 2000);
        expected += piece;
    }
    EXPECT_EQ(fileSize() % kSpoolWriteChunk, 0u);
    EXPECT_EQ(PdlSegmentItemEnd(pdev_, 0), 0);
    const std::string spooled = SpoolBytes();
    EXPECT_EQ(spooled.size(), expected.size());
    EXPECT_TRUE(spooled == expected);
    EXPECT_TRUE(qvp::MessageBoxLog().empty());
    EXPECT_EQ(PdlSegmentEnd(pdev_), 0);
}

TEST_F(PdlSegmentsTest, WriteFailureTextFillsOnlyTheDriveLetter)
{
    struct Case {
        const char16_t* format;
        const char16_t* file;
        const char16_t* text;
    };
    const Case cases[] = {
        {u"Drive %c is full.", u"d:\\tmp\\QVP1.tmp", u"Drive D is full."},
        {u"Drive %c is full.", u"C:\\tmp\\QVP1.tmp", u"Drive C is full."},
        {u"Drive %c is full.", u"\\\\server\\QVP1.tmp", u"Drive   is full."},
        {u"Drive %c is full.", u"", u"Drive   is full."},
        {u"%s %d %n 100%% %c%c %", u"e:x", u"%s %d %n 100%% EE %"},
        {u"1:%c", u"1:\\x", u"1: "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatSpoolWriteFailureText(c.format, c.file), c.text) << qvp::ToUtf8(c.format);

    // The model's own text, where "%c" stands too.
    std::filesystem::create_directories(root_.Path() + "/drive_c/drv");
    std::filesystem::copy_file(SourceDir() + "/models/qvsample/qvsample_res.json",
                               root_.Path() + "/drive_c/drv/qvsample_res.dll");
    // The bundle's picture files lie beside it.
    std::filesystem::copy_file(SourceDir() + "/models/qvsample/customform_shared.bmp",
                               root_.Path() + "/drive_c/drv/customform_shared.bmp");
    HMODULE strings = LoadLibraryExW(u"C:\\drv\\qvsample_res.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(strings, nullptr);
    SpoolFile spool{};
    SpoolFileInit(&spool, false, strings, kSegmentKeyRoot);
    std::u16string name = u"c:\\spool.tmp";
    std::copy(name.begin(), name.end(), spool.name);
    qvp::SetMessageBoxAnswers({{IDOK}});
    EXPECT_EQ(SpoolFileWriteErrorBox(&spool), IDOK);
    ASSERT_EQ(qvp::MessageBoxLog().size(), 1u);
    EXPECT_EQ(qvp::MessageBoxLog()[0].caption, u"Write Error");
    EXPECT_EQ(qvp::MessageBoxLog()[0].text,
              u"The print job file could not be written.\nMake sure drive C has enough free space.\n\nChoose OK to "
              u"try again, or Cancel to stop printing.");
    EXPECT_EQ(SpoolFileWriteErrorBox(nullptr), IDCANCEL);
    FreeLibrary(strings);
}

TEST_F(PdlSegmentsTest, NoTempFileFailsTheSetCleanly)
{
    WCHAR folder[MAX_PATH + 1] = {}, windows[MAX_PATH + 1] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, folder), 0u);
    ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH + 1), 0u);
    ASSERT_TRUE(CreateDirectoryW(u"C:\\gone", nullptr));
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\gone"));
    for (const std::u16string& path : {std::u16string(folder), std::u16string(windows)}) {
        std::string host = qvp::MapPath(path);
        while (!host.empty() && host.back() == '/') host.pop_back();
        std::filesystem::remove_all(host);
        std::ofstream(host) << "not a folder";
    }
    std::filesystem::remove_all(qvp::MapPath(u"C:\\gone"));
    EXPECT_EQ(PdlSegmentBegin(pdev_, 0, 2), -1);
    EXPECT_EQ(pdev_->segmentState, 0u);
    EXPECT_EQ(stream_.segmentTable.entries, nullptr);
    EXPECT_EQ(stream_.segmentDirectory.entries, nullptr);
    EXPECT_EQ(stream_.spool.name[0], u'\0');
    EXPECT_EQ(stream_.outputMode, kPdlModeFile);
}

TEST_F(PdlSegmentsTest, PageStateOfATwoColourPageKeepsModeZeroUnlessCounted)
{
    ASSERT_EQ(PdlSegmentBegin(pdev_, 0, 1), 0);
    PageColorUsage usage{};
    usage.mode = 2;
    struct Case {
        uint32_t dualColor;
        uint32_t flag;
        uint32_t stored;
    };
    const Case cases[] = {{0, 0, 2}, {3, 0, 0}, {3, 1, 2}};
    for (const Case& c : cases) {
        pdev_->dualColor = c.dualColor;
        usage.active = static_cast<int32_t>(c.flag);
        ASSERT_EQ(PdlStoreSegmentPageState(pdev_, 2, &usage, 0), 0);
        SegmentEntry entry{};
        ASSERT_EQ(PdlGetSegmentEntry(&stream_, 0, &entry), 0);
        EXPECT_EQ(entry.pageColorMode, c.stored) << c.dualColor << "/" << c.flag;
        EXPECT_EQ(entry.colorUsage.mode, 2);
    }
    EXPECT_EQ(PdlStoreSegmentPageState(pdev_, 2, &usage, 1), -1);  // past the capacity
}

// Two printers of different models, whose driver-data keys differ, with a job each in this process.
class SegmentKeyRootTest : public SampleManagerTest {
protected:
    void SetUp() override
    {
        SampleManagerTest::SetUp();
        std::ifstream in(DriverPath("qvsample.dxd"), std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::string from = "*RegSubKey: \"QV Sample Printer\"";
        ASSERT_NE(text.find(from), std::string::npos);
        text.replace(text.find(from), from.size(), "*RegSubKey: \"QV Other Printer\"");
        std::ofstream(DriverPath("qvother.dxd"), std::ios::binary) << text;
        other_ = AddPrinter("QV Other", "QV Other Printer", {"qvother.dxd", "qvsample.cfg", "qvsample_res.dll"});
        ASSERT_NE(other_, nullptr);
    }
    static bool ListedUnder(const std::u16string& root, std::u16string path)
    {
        std::replace(path.begin(), path.end(), u'\\', u'/');
        HKEY h = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (root + u"TempFile\\" + path).c_str(), 0, KEY_READ, &h) !=
            ERROR_SUCCESS)
            return false;
        RegCloseKey(h);
        return true;
    }
    HANDLE other_ = nullptr;
};

TEST_F(SegmentKeyRootTest, TwoPrintersJobsKeepTheirOwnKeyRoots)
{
    const std::u16string sampleRoot = u"Software\\QV Sample Printer\\", otherRoot = u"Software\\QV Other Printer\\";
    // What an earlier job of each printer left behind.
    WCHAR leftSample[MAX_PATH], leftOther[MAX_PATH];
    ASSERT_TRUE(CreateTempFileName(leftSample));
    ASSERT_TRUE(CreateTempFileName(leftOther));
    ASSERT_EQ(TrackTempFile(sampleRoot.c_str(), leftSample), 0);
    ASSERT_EQ(TrackTempFile(otherRoot.c_str(), leftOther), 0);

    struct Job {
        PdlOutputStream stream{};
        RenderPdev* pdev = nullptr;
    } jobs[2];
    const HANDLE printers[2] = {printer_, other_};
    for (int i = 0; i < 2; ++i) {
        PdlInitStream(&jobs[i].stream, nullptr);
        jobs[i].pdev = CreateRenderPdev(printers[i], nullptr);
        ASSERT_NE(jobs[i].pdev, nullptr);
        jobs[i].pdev->dataStream = &jobs[i].stream;
        jobs[i].pdev->jobFlags = kJobOutputBegun;
    }
    // The sample printer's job starts first; its start cleans up under its own root only.
    ASSERT_EQ(PdlOpenPrinterOutput(jobs[0].pdev, printer_), 0);
    EXPECT_EQ(std::u16string(jobs[0].pdev->tempKeyRoot), sampleRoot);
    EXPECT_FALSE(std::filesystem::exists(qvp::MapPath(leftSample)));
    EXPECT_TRUE(std::filesystem::exists(qvp::MapPath(leftOther)));
    ASSERT_EQ(PdlOpenPrinterOutput(jobs[1].pdev, other_), 0);
    EXPECT_EQ(std::u16string(jobs[1].pdev->tempKeyRoot), otherRoot);
    EXPECT_FALSE(std::filesystem::exists(qvp::MapPath(leftOther)));
    EXPECT_FALSE(ListedUnder(otherRoot, leftOther));

    // The first job records after the second one started: its spool file is still listed under its root.
    ASSERT_EQ(PdlSegmentBegin(jobs[1].pdev, 0, 1), 0);
    ASSERT_EQ(PdlSegmentBegin(jobs[0].pdev, 0, 1), 0);
    const std::u16string first = jobs[0].stream.spool.name, second = jobs[1].stream.spool.name;
    EXPECT_TRUE(ListedUnder(sampleRoot, first));
    EXPECT_FALSE(ListedUnder(otherRoot, first));
    EXPECT_TRUE(ListedUnder(otherRoot, second));
    EXPECT_FALSE(ListedUnder(sampleRoot, second));
    for (Job& job : jobs) {
        EXPECT_EQ(PdlSegmentEnd(job.pdev), 0);
        PdlCloseStream(&job.stream);
        PdlResetStream(&job.stream);
        FreeRenderPdev(job.pdev);
    }
    EXPECT_FALSE(ListedUnder(sampleRoot, first));
    EXPECT_FALSE(ListedUnder(otherRoot, second));
}

}  // namespace
}  // namespace qvtest
